#pragma once
// The program's own identifiers: its resources, the controls of its dialogs, its six
// commands (32771..32776), the analysis views' commands (32800..32819), the commands beside
// the six in the program's own menus (32830..) and the listening commands (32840..32844). The
// framework's standard
// ids, which the menus, accelerators and string table use as well, are in platform/StandardIds.h.

namespace kestrin {

// Resources
inline constexpr int IDR_MAINFRAME = 128; // menu, accelerators, icon, document string, tool bar
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDI_SECOND_ICON = 129; // a second icon group; nothing refers to it
inline constexpr int IDD_DLG_DISP = 130;    // display switch
inline constexpr int IDD_DLG_FS = 131;      // sampling frequency
inline constexpr int IDD_DLG_RNG = 132;     // chart ranges
inline constexpr int IDD_DLG_WRERR = 133;   // the output file cannot be written

// Controls of the settings dialogs
inline constexpr int IDC_RADIO_RESP = 1000;
inline constexpr int IDC_RADIO_COEFF = 1001;
inline constexpr int IDC_RADIO_WAVE = 1002;
inline constexpr int IDC_EDIT_FS = 1001;
inline constexpr int IDC_EDIT_GAIN_MAX = 1002;
inline constexpr int IDC_EDIT_COEFF_MAX = 1003;
inline constexpr int IDC_EDIT_GAIN_OFFSET = 1004;

// The program's own commands
inline constexpr int ID_COEFF_LOAD = 32771;
inline constexpr int ID_SAMPLING_FREQ = 32772;
inline constexpr int ID_WAVE_LOAD = 32773;
inline constexpr int ID_WAVE_SAVE = 32774;
inline constexpr int ID_DISP_SWITCH = 32775;
inline constexpr int ID_RANGE = 32776;

// Beside the six in their menus
inline constexpr int ID_COEFF_IMPORT = 32830; // IIRフィルタ: coefficients of another format

// The import's menu item, which the loader's advice names too.
inline constexpr const char* kCoeffImportItem = "他の形式の係数を読み込む(&I)...";

// The analysis views (menu 解析) and their choices
inline constexpr int ID_ANALYSIS_FREQUENCY = 32800;
inline constexpr int ID_ANALYSIS_IMPULSE = 32801;
inline constexpr int ID_ANALYSIS_STEP = 32802;
inline constexpr int ID_ANALYSIS_POLES = 32803;
inline constexpr int ID_ANALYSIS_SPECTRUM = 32804;
inline constexpr int ID_ANALYSIS_WAVE = 32805;
inline constexpr int ID_ANALYSIS_LOG_AXIS = 32810;
inline constexpr int ID_ANALYSIS_UNWRAP = 32811;
inline constexpr int ID_ANALYSIS_SECTIONS = 32812;
inline constexpr int ID_ANALYSIS_ZOOM_RESET = 32813;
inline constexpr int ID_ANALYSIS_ZOOM_ONE = 32814;
inline constexpr int ID_ANALYSIS_WAVE_AUTOSCALE = 32815;
inline constexpr int ID_ANALYSIS_WAVE_CHANNEL = 32816;
inline constexpr int ID_ANALYSIS_CLOSE = 32819;

// Listening (menu 再生): the input or the output from the wave view's cursor, a switch
// between them at the frame playing, the loop of the selection, stop
inline constexpr int ID_PLAY_INPUT = 32840;
inline constexpr int ID_PLAY_OUTPUT = 32841;
inline constexpr int ID_PLAY_SWITCH = 32842;
inline constexpr int ID_PLAY_LOOP = 32843;
inline constexpr int ID_PLAY_STOP = 32844;

} // namespace kestrin
