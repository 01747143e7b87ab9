// The resources as data: the string table, the version block, icons and tool-bar data.

#include "KestrinResources.h"
#include "KestrinVersion.h"
#include "Resource.h"
#include "StandardIds.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kestrin::test {
namespace {

// Pins the string table in three steps: how many entries it has, exactly which ids they carry, and
// the full text of some of them. Adding or removing a string means changing both the count of 63
// and the id set. After that come the prompts, which PromptOf derives from the table or supplies
// itself.
TEST(Resources, StringTableHasItsSixtyThreeEntriesWithTheShownTexts) {
    const CResourceTable& r = KestrinResources();
    EXPECT_EQ(r.strings.size(), 63u);
    std::set<int> ids;
    for (const CStringEntry& e : r.strings) {
        // The set would silently merge a repeated id. The result of insert exposes it and lets the
        // message name the id.
        EXPECT_TRUE(ids.insert(e.id).second) << "id " << e.id << " twice";
        EXPECT_FALSE(e.text.empty()) << e.id;
    }
    // Thirty ids are listed here and the three loops below add 6, 22 and 5, which makes the 63
    // counted above. Comparing whole sets catches a missing id as well as an unexpected one.
    std::set<int> expectedIds = {128,   57344, 57345, 57606, 57607, 57609, 57664, 57665,
                                 59137, 59138, 59139, 59142, 59392, 59393, 61184, 61185,
                                 61186, 61187, 61188, 61189, 61190, 61202, 61203, 61445,
                                 57653, 57680, 57681, 59136, 59140, 59141};
    for (int id = 57600; id <= 57605; ++id) {
        expectedIds.insert(id);
    }
    for (int id = 57616; id <= 57637; ++id) {
        expectedIds.insert(id);
    }
    for (int id = 57640; id <= 57644; ++id) {
        expectedIds.insert(id);
    }
    EXPECT_EQ(ids, expectedIds);

    // The texts of 24 of the 63 entries, byte for byte, including the half-width kana and the line
    // feeds. The other 39 are only required to exist and not be empty.
    const std::pair<int, const char*> shown[] = {
        {128, "Kestrin\n\nKestr\n\n\nKestrin.Document\nKestr Document"},
        {57344, "Kestrin"},
        {57345, "ﾚﾃﾞｨ"},
        {57606, "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更\n印刷設定"},
        {57607, "作業中のﾌｧｲﾙを印刷\n印刷"},
        {57609, "印刷ｲﾒｰｼﾞを表示\n印刷ﾌﾟﾚﾋﾞｭｰ"},
        {57664, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
        {57665, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
        {59137, "CAP"},
        {59138, "NUM"},
        {59139, "SCRL"},
        {59142, "ｶﾅ"},
        {59392, "ﾂｰﾙ ﾊﾞｰの 表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
        {59393, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
        {61184, "ｳｨﾝﾄﾞｳのｻｲｽﾞを変更"},
        {61185, "ｳｨﾝﾄﾞｳの位置を変更"},
        {61186, "ｳｨﾝﾄﾞｳを最小化する"},
        {61187, "ｳｨﾝﾄﾞｳを最大化する"},
        {61188, "次のｳｨﾝﾄﾞｳに切り替える"},
        {61189, "前のｳｨﾝﾄﾞｳに切り替える"},
        {61190, "作業中のｳｨﾝﾄﾞｳを閉じ、変更したﾌｧｲﾙの保存を指示"},
        {61202, "ｳｨﾝﾄﾞｳを通常のｻｲｽﾞに戻す"},
        {61203, "ｱﾌﾟﾘｹｰｼｮﾝの切り替え"},
        {61445, "印刷ﾌﾟﾚﾋﾞｭｰ ﾓｰﾄﾞの終わり\nﾌﾟﾚﾋﾞｭｰのｷｬﾝｾﾙ"},
    };
    // A missing id turns into "<missing>" and fails as a text mismatch, so the remaining ids are
    // still checked.
    for (const auto& [id, text] : shown) {
        SCOPED_TRACE(id);
        EXPECT_EQ(r.FindString(id).value_or("<missing>"), text);
    }
    // The six commands of the program have no prompt.
    for (int id = ID_COEFF_LOAD; id <= ID_RANGE; ++id) {
        EXPECT_FALSE(r.FindString(id).has_value());
        // PromptOf answers an id the table lacks with an empty string, so callers get no error for
        // it.
        EXPECT_EQ(PromptOf(r, id), "");
    }
    // The table text goes on with a line feed and a short name. PromptOf returns only what stands
    // before the line feed.
    EXPECT_EQ(PromptOf(r, ID_APP_EXIT), "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示");
    // The import beside them has its prompt apart from the table, which stays as it is.
    EXPECT_FALSE(r.FindString(ID_COEFF_IMPORT).has_value());
    // PromptOf supplies this text although FindString finds nothing. Moving it into the table
    // would break the count of 63 and the id set above.
    EXPECT_EQ(PromptOf(r, ID_COEFF_IMPORT),
              "他の形式 (パラメトリック EQ、CamillaDSP、miniDSP、SoX、sos、C 配列など) "
              "の係数ファイルを読み込みます");
}

TEST(Resources, VersionBlockNamesTheProductAndAgreesWithTheBuild) {
    const CVersionBlock& v = KestrinResources().version;
    const std::pair<const char*, const char*> strings[] = {
        {"Comments", ""},
        {"FileDescription", "Kestrin MFC ｱﾌﾟﾘｹｰｼｮﾝ"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Kestrin"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Kestrin.EXE"},
        {"PrivateBuild", ""},
        {"ProductName", "Kestrin ｱﾌﾟﾘｹｰｼｮﾝ"},
        {"ProductVersion", "1, 0, 0, 1"},
        {"SpecialBuild", ""},
    };
    // Several expected values are empty, so an absent key must not read as "". The "<missing>"
    // fallback keeps the two cases apart.
    for (const auto& [key, value] : strings) {
        EXPECT_EQ(v.Find(key).value_or("<missing>"), value) << key;
    }
    // Here the fallback is "" on purpose: an absent key and an empty value both fail.
    EXPECT_FALSE(v.Find("CompanyName").value_or("").empty());
    EXPECT_FALSE(v.Find("LegalCopyright").value_or("").empty());
    EXPECT_EQ(v.strings.size(), 12u);
    // The four numbers are joined with dots to compare them with the build's version string. The
    // file version must then match them number by number.
    const std::string fixed =
        std::to_string(v.productVersion[0]) + "." + std::to_string(v.productVersion[1]) + "." +
        std::to_string(v.productVersion[2]) + "." + std::to_string(v.productVersion[3]);
    EXPECT_EQ(fixed, KESTRIN_VERSION_STRING);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.fileVersion[i], v.productVersion[i]);
    }
    EXPECT_EQ(v.fileFlags, VS_FF_DEBUG);
    EXPECT_EQ(v.fileOs, VOS__WINDOWS32);
    EXPECT_EQ(v.fileType, VFT_APP);
    // The key is the language and the code page below written as hexadecimal digits: 0411 is the
    // language 0x0411 and 04b0 is 1200. The three values have to change together.
    EXPECT_EQ(v.stringTableKey, "041104b0");
    EXPECT_EQ(v.translationLanguage, 0x0411);
    EXPECT_EQ(v.translationCodePage, 1200);
}

// The version is written once, in the build; the About box shows its first two parts and
// the version block's strings all four, as "1, 0, 0, 1".
TEST(Resources, AboutBoxAndVersionStringsTakeTheBuildsVersion) {
    const std::string version = KESTRIN_VERSION_STRING;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = version.find('.', start);
        parts.push_back(version.substr(start, dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    // Stops the test here unless there are four parts, because the code below indexes parts[0] to
    // parts[3].
    ASSERT_EQ(parts.size(), 4u) << version;

    const CDialogTemplate* about = KestrinResources().FindDialog(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    std::vector<std::string_view> texts;
    for (const CDialogItemTemplate& item : about->items) {
        texts.push_back(item.text);
    }
    // One item of the template must equal the whole text, such as "Kestrin Version 1.0". A longer
    // text that merely contains it does not count.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Kestrin Version " + parts[0] + "." + parts[1]),
              texts.end());

    const std::string commas = parts[0] + ", " + parts[1] + ", " + parts[2] + ", " + parts[3];
    const CVersionBlock& v = KestrinResources().version;
    EXPECT_EQ(v.Find("FileVersion").value_or(""), commas);
    EXPECT_EQ(v.Find("ProductVersion").value_or(""), commas);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::to_string(v.fileVersion[i]), parts[i]);
    }
}

TEST(Resources, ImagesAreSixteenColourPicturesOfTheStatedSizes) {
    const CResourceTable& r = KestrinResources();
    // A picture holds one character per pixel, '0' to '9' and 'a' to 'f' for the sixteen colours.
    // 'T' is accepted as well, but in icons only. A failed ASSERT leaves just this lambda, so the
    // pictures after it are still checked.
    const auto check = [](const CImage16& image, int w, int h, bool icon) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(w * h));
        for (const char c : image.pixels) {
            const bool colour = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            EXPECT_TRUE(colour || (icon && c == 'T')) << "pixel '" << c << "'";
        }
    };
    // Both icons hold the 32x32 picture first and the 16x16 one second. The order is part of the
    // check.
    for (const int id : {128, 129}) {
        const CIconGroup* icon = r.FindIcon(id);
        ASSERT_NE(icon, nullptr) << id;
        ASSERT_EQ(icon->images.size(), 2u);
        check(icon->images[0], 32, 32, true);
        check(icon->images[1], 16, 16, true);
    }
    const CBitmapResource* strip = r.FindBitmap(128);
    ASSERT_NE(strip, nullptr);
    // The strip is 128 pixels wide and a button is 16, which makes 8 pictures. That matches the 8
    // commands in the button list below, where the zeros are separators and take no picture.
    check(strip->image, 128, 15, false);
    const CToolBarTemplate* bar = r.FindToolBar(128);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->buttonWidth, 16);
    EXPECT_EQ(bar->buttonHeight, 15);
    EXPECT_EQ(bar->buttons,
              (std::vector<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 0, 57664}));
}

// The entries are compared by position, so the order of the table matters. VK_INSERT and VK_F6
// each occur twice with different commands, so a key alone does not identify an entry.
TEST(Resources, AcceleratorTableIsAllVirtualKeys) {
    const CAcceleratorTable* t = KestrinResources().FindAccelerators(128);
    ASSERT_NE(t, nullptr);
    // Must hold before the loop, which uses the same index for the 14 expected pairs.
    ASSERT_EQ(t->entries.size(), 14u);
    const std::pair<int, int> commands[] = {
        {'N', 57600},     {'O', 57601},       {'S', 57603},       {'P', 57607},
        {'Z', 57643},     {'X', 57635},       {'C', 57634},       {'V', 57637},
        {VK_BACK, 57643}, {VK_DELETE, 57635}, {VK_INSERT, 57634}, {VK_INSERT, 57637},
        {VK_F6, 57680},   {VK_F6, 57681}};
    for (std::size_t i = 0; i < t->entries.size(); ++i) {
        SCOPED_TRACE(i);
        // Only this bit is tested, so an entry may carry modifier flags beside it.
        EXPECT_NE(t->entries[i].flags & FVIRTKEY, 0);
        EXPECT_EQ(t->entries[i].key, commands[i].first);
        EXPECT_EQ(t->entries[i].command, commands[i].second);
    }
}

} // namespace
} // namespace kestrin::test
