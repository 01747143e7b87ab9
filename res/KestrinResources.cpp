/*
 * Builds the program's whole resource table in code and hands out one shared, read-only instance
 * of it. Build fills an empty table section by section, from menus to the version block, and
 * KestrinResources keeps the result in a function-local static that callers read by reference. The
 * texts and pixel data are held as string views, so the table refers to constants and owns no
 * characters. One id may appear in several sections, as IDR_MAINFRAME does, because each section
 * is a list of its own and is searched separately.
 */
#include "KestrinResources.h"

#include "KestrinVersion.h"
#include "Resource.h"
#include "StandardIds.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kestrin {
namespace {

#include "KestrinImages.inc"

// Seven fields separated by line feeds, in the order MFC gives a document template string: window
// title, document name, new-file name, filter name, filter extension, registry type id and
// registry type name. Empty fields keep their line feed, since a field is found by counting them:
// FindStringField(IDR_MAINFRAME, 2) gives "Kestr" and index 5 gives "Kestrin.Document". Dropping
// one of the adjacent line feeds would shift the fields after it.
constexpr std::string_view kDocString = "Kestrin\n\nKestr\n\n\nKestrin.Document\nKestr Document";

// Fills the sections of a local table and returns it by value. Text given to an entry must have
// static storage, such as a literal or a namespace constant: the views outlive this call, so a
// view of a local std::string would dangle once Build returns.
CResourceTable Build() {
    CResourceTable r;

    // Popups and items stand in the order of the lists. The letters after '&' are distinct within
    // the menu bar and within each popup, so a new item needs a letter its popup does not use yet.
    // "\tCtrl+P" in the print item is only display text; the key itself is bound in the
    // accelerator table below, so both must change together.
    r.menus.push_back(
        {IDR_MAINFRAME,
         {
             {"IIRフィルタ(&F)",
              {{ID_COEFF_LOAD, "係数読み込み(&L)"},
               {ID_COEFF_IMPORT, kCoeffImportItem},
               {ID_SAMPLING_FREQ, "サンプリング周波数(&S)"}}},
             {"Waveファイル(&W)",
              {{ID_WAVE_LOAD, "Wave読み込み(&L)"}, {ID_WAVE_SAVE, "Wave書き込み(&S)"}}},
             {"描画(&B)", {{ID_DISP_SWITCH, "表示切替え(&D)"}, {ID_RANGE, "レンジ(&R)"}}},
             {"印刷(&P)",
              {{ID_FILE_PRINT, "印刷(&P)...\tCtrl+P"},
               {ID_FILE_PRINT_PREVIEW, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)"},
               {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀの設定(&R)..."},
               {0, ""},
               {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"}}},
             {"解析(&A)",
              {{ID_ANALYSIS_FREQUENCY, "周波数特性(&F)"},
               {ID_ANALYSIS_IMPULSE, "インパルス応答(&I)"},
               {ID_ANALYSIS_STEP, "ステップ応答(&S)"},
               {ID_ANALYSIS_POLES, "極・零点(&P)"},
               {ID_ANALYSIS_SPECTRUM, "スペクトル(&C)"},
               {ID_ANALYSIS_WAVE, "波形(&W)"},
               {0, ""},
               {ID_ANALYSIS_LOG_AXIS, "対数周波数軸(&L)"},
               {ID_ANALYSIS_UNWRAP, "位相を展開(&U)"},
               {ID_ANALYSIS_SECTIONS, "区間ごとの特性(&E)"},
               {ID_ANALYSIS_ZOOM_ONE, "z = 1 を拡大(&1)"},
               {ID_ANALYSIS_ZOOM_RESET, "拡大を戻す(&Z)"},
               {ID_ANALYSIS_WAVE_AUTOSCALE, "振幅を自動(&M)"},
               {ID_ANALYSIS_WAVE_CHANNEL, "次のチャンネル(&N)"},
               {0, ""},
               {ID_ANALYSIS_CLOSE, "元の表示に戻る(&R)"}}},
             {"再生(&L)",
              {{ID_PLAY_INPUT, "入力を再生(&I)"},
               {ID_PLAY_OUTPUT, "出力を再生(&O)"},
               {ID_PLAY_SWITCH, "入力/出力を切り替え(&T)"},
               {0, ""},
               {ID_PLAY_LOOP, "選択範囲をループ(&L)"},
               {0, ""},
               {ID_PLAY_STOP, "停止(&S)"}}},
             {"表示(&V)",
              {{ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰ(&T)"}, {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"}}},
             {"ﾍﾙﾌﾟ(&H)", {{ID_APP_ABOUT, "Kestrin のﾊﾞｰｼﾞｮﾝ情報(&A)..."}}},
         }});

    // Several commands have two keys, for instance undo with Ctrl+Z and Alt+Backspace, or paste
    // with Ctrl+V and Shift+Insert. Letters can be written as character constants because their
    // virtual-key codes equal upper-case ASCII; a lower-case letter would name a different key.
    // Flags are combined by or: FVIRTKEY | FCONTROL is 0x01 | 0x08 = 0x09.
    r.accelerators.push_back({IDR_MAINFRAME,
                              {
                                  {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
                                  {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
                                  {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                                  {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
                                  {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
                                  {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
                                  {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                                  {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
                                  {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
                                  {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
                                  {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                                  {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
                                  {FVIRTKEY, VK_F6, ID_NEXT_PANE},
                                  {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
                              }});

    // Command texts hold the status-bar prompt, a line feed and the tip: for ID_FILE_NEW, PromptOf
    // returns the part before the line feed and FindStringField with index 1 the part after it.
    // Texts without a line feed, such as the indicators, are returned whole. Ids must stay unique,
    // as a lookup stops at the first match. The sixteen recent-file entries take consecutive ids
    // from ID_FILE_MRU_FILE1 + 0 to + 15.
    r.strings = {
        {IDR_MAINFRAME, kDocString},
        {IDS_APP_TITLE, "Kestrin"},
        {IDS_IDLE_MESSAGE, "ﾚﾃﾞｨ"},
        {ID_FILE_NEW, "新しい文書を作ります\n新規作成"},
        {ID_FILE_OPEN, "既存の文書を開きます\n開く"},
        {ID_FILE_CLOSE, "作業中の文書を閉じます\n閉じる"},
        {ID_FILE_SAVE, "作業中の文書を保存します\n上書き保存"},
        {ID_FILE_SAVE_AS, "作業中の文書に名前を付けて保存します\n名前を付けて保存"},
        {ID_FILE_PAGE_SETUP, "印刷ﾍﾟｰｼﾞのﾚｲｱｳﾄを変更します\nﾍﾟｰｼﾞ設定"},
        {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更\n印刷設定"},
        {ID_FILE_PRINT, "作業中のﾌｧｲﾙを印刷\n印刷"},
        {ID_FILE_PRINT_PREVIEW, "印刷ｲﾒｰｼﾞを表示\n印刷ﾌﾟﾚﾋﾞｭｰ"},
        {ID_FILE_MRU_FILE1 + 0, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 1, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 2, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 3, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 4, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 5, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 6, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 7, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 8, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 9, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 10, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 11, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 12, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 13, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 14, "この文書を開きます"},
        {ID_FILE_MRU_FILE1 + 15, "この文書を開きます"},
        {ID_EDIT_CLEAR, "選択範囲を消去します\n消去"},
        {ID_EDIT_CLEAR_ALL, "すべてを消去します\nすべて消去"},
        {ID_EDIT_COPY, "選択範囲をｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰします\nｺﾋﾟｰ"},
        {ID_EDIT_CUT, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞへ移します\n切り取り"},
        {ID_EDIT_FIND, "指定した文字列を探します\n検索"},
        {ID_EDIT_PASTE, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を挿入します\n貼り付け"},
        {ID_EDIT_REPEAT, "直前の操作を繰り返します\n繰り返し"},
        {ID_EDIT_REPLACE, "文字列を別の文字列に置き換えます\n置換"},
        {ID_EDIT_SELECT_ALL, "文書全体を選択します\nすべて選択"},
        {ID_EDIT_UNDO, "直前の操作を取り消します\n元に戻す"},
        {ID_EDIT_REDO, "取り消した操作をやり直します\nやり直し"},
        {ID_WINDOW_SPLIT, "作業中のｳｨﾝﾄﾞｳを分割します\n分割"},
        {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
        {ID_NEXT_PANE, "次のﾍﾟｲﾝに移ります\n次のﾍﾟｲﾝ"},
        {ID_PREV_PANE, "前のﾍﾟｲﾝに戻ります\n前のﾍﾟｲﾝ"},
        {ID_INDICATOR_EXT, "EXT"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {ID_INDICATOR_OVR, "OVR"},
        {ID_INDICATOR_REC, "REC"},
        {ID_INDICATOR_KANA, "ｶﾅ"},
        {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの 表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
        {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
        {61184, "ｳｨﾝﾄﾞｳのｻｲｽﾞを変更"},
        {61185, "ｳｨﾝﾄﾞｳの位置を変更"},
        {61186, "ｳｨﾝﾄﾞｳを最小化する"},
        {61187, "ｳｨﾝﾄﾞｳを最大化する"},
        {61188, "次のｳｨﾝﾄﾞｳに切り替える"},
        {61189, "前のｳｨﾝﾄﾞｳに切り替える"},
        {61190, "作業中のｳｨﾝﾄﾞｳを閉じ、変更したﾌｧｲﾙの保存を指示"},
        {61202, "ｳｨﾝﾄﾞｳを通常のｻｲｽﾞに戻す"},
        {61203, "ｱﾌﾟﾘｹｰｼｮﾝの切り替え"},
        {IDS_PREVIEW_CLOSE, "印刷ﾌﾟﾚﾋﾞｭｰ ﾓｰﾄﾞの終わり\nﾌﾟﾚﾋﾞｭｰのｷｬﾝｾﾙ"},
    };
    // Beside the table: the prompts of the commands added to the six in their menus.
    r.prompts = {
        {ID_COEFF_IMPORT, "他の形式 (パラメトリック EQ、CamillaDSP、miniDSP、SoX、sos、C 配列など) "
                          "の係数ファイルを読み込みます\n他の形式の係数"},
        {ID_PLAY_INPUT,
         "読み込んだ Wave をカーソルの位置から再生します (Space: 再生/停止)\n入力を再生"},
        {ID_PLAY_OUTPUT,
         "フィルタを通した Wave (書き込まれるとおり) をカーソルの位置から再生します\n出力を再生"},
        {ID_PLAY_SWITCH, "再生中の位置のまま入力と出力を切り替えます\n入力/出力を切り替え"},
        {ID_PLAY_LOOP, "選択範囲 (なければ Wave 全体) を繰り返し再生します\n選択範囲をループ"},
        {ID_PLAY_STOP, "再生を止めます (Space)\n停止"},
    };

    // Item fields are positional: kind, id, text, icon group, x, y, width, height, style. Only the
    // Icon item sets the icon group, and its text stays empty. The version line is joined from
    // adjacent literals at compile time, so KESTRIN_VERSION_SHORT has to be a string literal;
    // SS_NOPREFIX makes an '&' in it appear as a character instead of underlining the next one.
    r.dialogs.push_back(
        {IDD_ABOUTBOX,
         "Kestrinのﾊﾞｰｼﾞｮﾝ情報",
         0,
         0,
         235,
         55,
         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
         "ＭＳ Ｐゴシック",
         9,
         {
             {ControlKind::Icon, IDC_STATIC, {}, IDR_MAINFRAME, 11, 17, 20, 20, SS_ICON},
             {ControlKind::LText, IDC_STATIC, "Kestrin Version " KESTRIN_VERSION_SHORT, 0, 40, 10,
              119, 8, SS_LEFT | SS_NOPREFIX | WS_GROUP},
             {ControlKind::LText, IDC_STATIC, "Copyright (C) the Kestrin developers", 0, 40, 25,
              119, 8, SS_LEFT | WS_GROUP},
             {ControlKind::DefPushButton, IDOK, "OK", 0, 178, 7, 50, 14,
              BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
         }});

    // The settings dialogs and the write-error dialog: the controls in creation order, which
    // is their tab order.
    constexpr std::uint32_t kDialogStyle =
        DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    // The low style bits mean something different for each kind of control: 0x80 is ES_AUTOHSCROLL
    // on an edit field but SS_NOPREFIX on a static text. These sets therefore belong only to the
    // kind they are named for.
    constexpr std::uint32_t kOk = BS_DEFPUSHBUTTON | WS_TABSTOP;
    // BS_PUSHBUTTON is 0, so the value is WS_TABSTOP alone; the item's ControlKind is what tells
    // it from other controls.
    constexpr std::uint32_t kCancel = BS_PUSHBUTTON | WS_TABSTOP;
    // The edit fields are only 25 to 28 units wide; ES_AUTOHSCROLL lets a longer number scroll
    // instead of stopping the input at the right edge.
    constexpr std::uint32_t kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    constexpr std::string_view kCancelText = "ｷｬﾝｾﾙ";
    // WS_GROUP on the first radio button opens a group that runs to the next control carrying it.
    // None follows, so the three buttons exclude one another; a control added after them needs its
    // own WS_GROUP to stay out. Control ids are unique only within a dialog: IDC_RADIO_COEFF and
    // IDC_EDIT_FS are both 1001.
    r.dialogs.push_back(
        {IDD_DLG_DISP,
         "表示切替",
         0,
         0,
         187,
         79,
         kDialogStyle,
         "ＭＳ Ｐゴシック",
         9,
         {
             {ControlKind::DefPushButton, IDOK, "OK", 0, 119, 19, 50, 14, kOk},
             {ControlKind::PushButton, IDCANCEL, kCancelText, 0, 118, 44, 50, 14, kCancel},
             {ControlKind::AutoRadioButton, IDC_RADIO_RESP, "周波数特性", 0, 28, 13, 63, 14,
              BS_AUTORADIOBUTTON | WS_GROUP},
             {ControlKind::AutoRadioButton, IDC_RADIO_COEFF, "係数", 0, 28, 31, 63, 14,
              BS_AUTORADIOBUTTON},
             {ControlKind::AutoRadioButton, IDC_RADIO_WAVE, "入出力特性", 0, 28, 49, 63, 14,
              BS_AUTORADIOBUTTON | WS_TABSTOP},
         }});
    // Labels carry no WS_TABSTOP, so the tab key visits OK, Cancel and then the frequency field,
    // following the list and not the positions on screen.
    r.dialogs.push_back(
        {IDD_DLG_FS,
         "サンプリング周波数",
         0,
         0,
         167,
         80,
         kDialogStyle,
         "ＭＳ Ｐゴシック",
         9,
         {
             {ControlKind::DefPushButton, IDOK, "OK", 0, 21, 47, 50, 14, kOk},
             {ControlKind::PushButton, IDCANCEL, kCancelText, 0, 94, 47, 50, 14, kCancel},
             {ControlKind::LText, IDC_STATIC, "サンプリング周波数 fs =", 0, 18, 21, 80, 14,
              SS_LEFT},
             {ControlKind::EditText, IDC_EDIT_FS, {}, 0, 104, 19, 28, 14, kEdit},
             {ControlKind::LText, IDC_STATIC, "[Hz]", 0, 139, 22, 17, 14, SS_LEFT},
         }});
    // Two fields have the same label, "Y軸 max =", and only the box around them tells them apart.
    // The upper box spans y 7 to 67 and holds the gain maximum and offset, the lower one y 75 to
    // 114 and holds the coefficient maximum. The offset is created last, so tabbing reaches it
    // after the coefficient field; sorting the entries by position would change that order.
    r.dialogs.push_back(
        {IDD_DLG_RNG,
         "レンジ",
         0,
         0,
         183,
         131,
         kDialogStyle,
         "ＭＳ Ｐゴシック",
         9,
         {
             {ControlKind::DefPushButton, IDOK, "OK", 0, 119, 31, 50, 14, kOk},
             {ControlKind::PushButton, IDCANCEL, kCancelText, 0, 118, 80, 50, 14, kCancel},
             {ControlKind::LText, IDC_STATIC, "Y軸 max =", 0, 25, 24, 40, 12, SS_LEFT},
             {ControlKind::EditText, IDC_EDIT_GAIN_MAX, {}, 0, 67, 23, 25, 14, kEdit},
             {ControlKind::GroupBox, IDC_STATIC, "周波数特性のレンジ", 0, 12, 7, 94, 60,
              BS_GROUPBOX},
             {ControlKind::LText, IDC_STATIC, "Y軸 max =", 0, 25, 92, 40, 12, SS_LEFT},
             {ControlKind::EditText, IDC_EDIT_COEFF_MAX, {}, 0, 67, 91, 25, 14, kEdit},
             {ControlKind::GroupBox, IDC_STATIC, "係数のレンジ", 0, 12, 75, 94, 39, BS_GROUPBOX},
             {ControlKind::LText, IDC_STATIC, "Y軸 offset =", 0, 25, 46, 40, 12, SS_LEFT},
             {ControlKind::EditText, IDC_EDIT_GAIN_OFFSET, {}, 0, 67, 45, 25, 14, kEdit},
         }});
    // There is only OK, as the dialog just reports the failure. The message is longer than one
    // line of its 110-unit label, and SS_LEFT wraps it within the height of 35 units.
    r.dialogs.push_back(
        {IDD_DLG_WRERR,
         "書き込みエラー",
         0,
         0,
         187,
         56,
         kDialogStyle,
         "ＭＳ Ｐゴシック",
         9,
         {
             {ControlKind::DefPushButton, IDOK, "OK", 0, 130, 17, 50, 14, kOk},
             {ControlKind::LText, IDC_STATIC,
              "ファイルに書き込み出来ません。他のアプリケーションで使用中の可能性があります。", 0,
              13, 14, 110, 35, SS_LEFT},
         }});

    // Each image needs exactly width * height characters: 1024 for the large size and 256 for the
    // small one.
    r.icons.push_back({IDR_MAINFRAME, {{32, 32, kIcon128Large}, {16, 16, kIcon128Small}}});
    r.icons.push_back({IDI_SECOND_ICON, {{32, 32, kIcon129Large}, {16, 16, kIcon129Small}}});
    // The strip is 128 pixels wide, which is eight button images of 16 by 15.
    r.bitmaps.push_back({IDR_MAINFRAME, {128, 15, kToolBar128}});
    // The eight non-zero commands match the eight images of the strip in order; a 0 is a separator
    // and uses up no image. ID_EDIT_CUT is thus the fourth image although it is the fifth entry.
    // Another button needs its image at the same place in the strip, widening it to 144 pixels.
    r.toolBars.push_back({IDR_MAINFRAME,
                          16,
                          15,
                          {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                           ID_EDIT_PASTE, 0, ID_FILE_PRINT, 0, ID_APP_ABOUT}});

    // File and product version are the one version of the build.
    for (std::uint16_t* v : {r.version.fileVersion, r.version.productVersion}) {
        // v points into r.version itself, since the arrays decay to pointers in the list, so these
        // writes fill both versions in place. Each part is stored in 16 bits and must not exceed
        // 65535.
        v[0] = KESTRIN_VERSION_MAJOR;
        v[1] = KESTRIN_VERSION_MINOR;
        v[2] = KESTRIN_VERSION_PATCH;
        v[3] = KESTRIN_VERSION_TWEAK;
    }
    r.version.fileFlags = VS_FF_DEBUG;
    r.version.fileOs = VOS__WINDOWS32;
    r.version.fileType = VFT_APP;
    // Eight hexadecimal digits, language then code page, that have to agree with the two
    // translation fields below: 0411 is 0x0411, and 04b0 is 4 * 256 + 176 = 1200.
    r.version.stringTableKey = "041104b0";
    r.version.translationLanguage = 0x0411;
    r.version.translationCodePage = 1200;
    // The two version texts come from the same macro, while the numeric parts above come from
    // separate ones; a lookup by key needs the exact spelling, capitals included.
    r.version.strings = {
        {"Comments", ""},
        {"CompanyName", "The Kestrin developers"},
        {"FileDescription", "Kestrin MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
        {"FileVersion", KESTRIN_VERSION_COMMAS},
        {"InternalName", "Kestrin"},
        {"LegalCopyright", "Copyright (C) the Kestrin developers"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Kestrin.EXE"},
        {"PrivateBuild", ""},
        {"ProductName", "Kestrin ｱﾌﾟﾘｹｰｼｮﾝ"},
        {"ProductVersion", KESTRIN_VERSION_COMMAS},
        {"SpecialBuild", ""},
    };
    return r;
}

} // namespace

// Returns the same table on each call. The reference is to const, so readers can share it without
// a lock.
const CResourceTable& KestrinResources() {
    // The language runs this initialisation once, even when several threads make the first call
    // together; if Build throws, the next call tries again.
    static const CResourceTable table = Build();
    return table;
}

} // namespace kestrin
