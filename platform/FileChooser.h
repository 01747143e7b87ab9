#pragma once
// The platform's file dialog, for opening or saving one file.
//
// The initial name may hold a folder; without one the dialog starts in the current working
// folder. A name with a wildcard ('*' or '?', such as "*.wav") stands in the name field and
// is a display filter: the list shows only the files it matches (letter case ignored), yet
// any name typed or picked is taken. OK on a name with a wildcard applies it as the new
// display filter (in its folder, when it names one) and the dialog stays open. With no
// filter the dialog offers no file-type list. Flags:
// - OFN_OVERWRITEPROMPT: a save dialog asks before it returns an existing file;
// - OFN_FILEMUSTEXIST: an open dialog accepts only an existing file (without it, any name);
// - OFN_HIDEREADONLY: no read-only check box (the platform's dialog never has one).
// The result of a dialog ended with OK is the chosen file's full path, as the file system
// spells it (UTF-8 on this platform); a default extension is appended to a name that has
// none.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

inline constexpr std::uint32_t OFN_READONLY = 0x1u;
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2u;
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x4u;
inline constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x800u;
inline constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000u;

class CFileChooser {
public:
    CFileChooser(bool bOpenFileDialog, std::string_view defaultExt = {},
                 std::string_view initialName = {},
                 std::uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                 std::string_view filter = {});

    // Runs the dialog modally over the main window; IDOK or IDCANCEL.
    int DoModal();
    // The chosen full path after IDOK; empty otherwise.
    const std::string& GetPathName() const { return m_strPath; }
    // The file name part of it.
    std::string GetFileName() const;

private:
    bool m_bOpen;
    std::string m_strDefaultExt;
    std::string m_strInitialName;
    std::uint32_t m_nFlags;
    std::string m_strFilter;
    std::string m_strPath;
};

} // namespace kestrin
