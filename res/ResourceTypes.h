#pragma once
// The forms in which the program's resources are kept: menus, accelerator tables, the
// string table, dialog templates, icons, bitmaps, tool-bar button lists and the version
// block. Plain data in UTF-8, no Qt: the platform layer reads a CResourceTable and builds its
// menus, shortcuts, status bar and dialogs from it. A table is immutable once built; the
// lookups return nullptr (or an empty optional) for an id that is not there.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

// Window and control styles, with the bit values of the original resource format, so that
// a template states exactly the style it was written with.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_GROUP = 0x00020000u;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr std::uint32_t DS_SETFONT = 0x40u;
inline constexpr std::uint32_t DS_MODALFRAME = 0x80u;
inline constexpr std::uint32_t SS_LEFT = 0x0u;
inline constexpr std::uint32_t SS_ICON = 0x3u;
inline constexpr std::uint32_t SS_NOPREFIX = 0x80u;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0u;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1u;
inline constexpr std::uint32_t BS_GROUPBOX = 0x7u;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x9u;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x80u;
// Control-bar placement: along the frame's lower edge, with a border on its upper side.
inline constexpr std::uint32_t CBRS_BORDER_TOP = 0x0200u;
inline constexpr std::uint32_t CBRS_ALIGN_BOTTOM = 0x8000u;
inline constexpr std::uint32_t CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// ----- menus -----
// An item with id 0 and empty text is a separator. Texts keep their '&' mnemonic and a tab
// before the shortcut shown at the right ("印刷(&P)...\tCtrl+P").
struct CMenuItemTemplate {
    int id = 0;
    std::string_view text;
    bool IsSeparator() const { return id == 0 && text.empty(); }
};

struct CPopupTemplate {
    std::string_view text;
    std::vector<CMenuItemTemplate> items;
};

struct CMenuTemplate {
    int id = 0;
    std::vector<CPopupTemplate> popups;
};

// ----- accelerators -----
inline constexpr std::uint8_t FVIRTKEY = 0x01;
inline constexpr std::uint8_t FSHIFT = 0x04;
inline constexpr std::uint8_t FCONTROL = 0x08;
inline constexpr std::uint8_t FALT = 0x10;

// Virtual-key codes used by the tables; letters and digits are their upper-case ASCII codes.
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_INSERT = 0x2D;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
inline constexpr std::uint16_t VK_F6 = 0x75;

struct CAccelEntry {
    std::uint8_t flags = FVIRTKEY; // FVIRTKEY with any of FSHIFT, FCONTROL, FALT
    std::uint16_t key = 0;         // virtual-key code
    int command = 0;
};

struct CAcceleratorTable {
    int id = 0;
    std::vector<CAccelEntry> entries;
};

// ----- strings -----
// A prompt string holds the status-bar text, then a line feed and the short tip.
struct CStringEntry {
    int id = 0;
    std::string_view text;
};

// ----- dialogs -----
enum class ControlKind {
    PushButton,
    DefPushButton,
    AutoRadioButton,
    EditText,
    LText,
    GroupBox,
    Icon
};

// Position and size in dialog units, relative to the dialog's client area.
struct CDialogItemTemplate {
    ControlKind kind = ControlKind::LText;
    int id = -1;
    std::string_view text; // empty for an edit field or an icon
    int iconId = 0;        // the icon group an Icon control shows
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0; // WS_, BS_, SS_ and ES_ bits besides WS_CHILD | WS_VISIBLE
};

struct CDialogTemplate {
    int id = 0;
    std::string_view caption;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::uint32_t style = 0;
    std::string_view fontFace; // the face name as the template gives it
    int pointSize = 0;
    std::vector<CDialogItemTemplate> items; // creation order, which is the tab order
};

// ----- images -----
// A 16-colour image: one character a pixel, a hexadecimal index into the standard 16-colour
// palette, rows top to bottom. 'T' marks a transparent pixel (icons only).
struct CImage16 {
    int width = 0;
    int height = 0;
    std::string_view pixels; // width * height characters
};

struct CIconGroup {
    int id = 0;
    std::vector<CImage16> images; // 32x32 first, then 16x16
};

struct CBitmapResource {
    int id = 0;
    CImage16 image;
};

struct CToolBarTemplate {
    int id = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
    std::vector<int> buttons; // command ids, 0 for a separator
};

// ----- version block -----
struct CVersionString {
    std::string_view key;
    std::string_view value;
};

struct CVersionBlock {
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::uint32_t fileFlags = 0;     // VS_FF_DEBUG = 1
    std::uint32_t fileOs = 0;        // VOS__WINDOWS32 = 4
    std::uint32_t fileType = 0;      // VFT_APP = 1
    std::string_view stringTableKey; // language and code page, "041104b0"
    std::uint16_t translationLanguage = 0;
    std::uint16_t translationCodePage = 0;
    std::vector<CVersionString> strings;
    std::optional<std::string_view> Find(std::string_view key) const;
};

inline constexpr std::uint32_t VS_FF_DEBUG = 0x1u;
inline constexpr std::uint32_t VOS__WINDOWS32 = 0x4u;
inline constexpr std::uint32_t VFT_APP = 0x1u;

// Everything a program brings with it.
struct CResourceTable {
    std::vector<CMenuTemplate> menus;
    std::vector<CAcceleratorTable> accelerators;
    std::vector<CStringEntry> strings;
    // Status-bar prompts of the program's later commands, kept out of the string table,
    // which stays as the resources have it; PromptOf looks here after the table.
    std::vector<CStringEntry> prompts;
    std::vector<CDialogTemplate> dialogs;
    std::vector<CIconGroup> icons;
    std::vector<CBitmapResource> bitmaps;
    std::vector<CToolBarTemplate> toolBars;
    CVersionBlock version;

    const CMenuTemplate* FindMenu(int id) const;
    const CAcceleratorTable* FindAccelerators(int id) const;
    std::optional<std::string_view> FindString(int id) const;
    // Field index (counted from 0) of a string whose fields are separated by line feeds, as
    // the document string is; empty when the string or the field does not exist.
    std::string FindStringField(int id, int index) const;
    const CDialogTemplate* FindDialog(int id) const;
    const CIconGroup* FindIcon(int id) const;
    const CBitmapResource* FindBitmap(int id) const;
    const CToolBarTemplate* FindToolBar(int id) const;
};

// The status-bar prompt of a command: the text before its line feed of the string of the id,
// or else of its entry in prompts; empty when there is neither.
std::string_view PromptOf(const CResourceTable& table, int id);

} // namespace kestrin
