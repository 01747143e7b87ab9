#pragma once
// The platform's message box: a modal box with a text, a caption, an icon and buttons,
// owned by the main window. Blocks until a button is pressed; returns its id (IDOK 1,
// IDCANCEL 2, IDYES 6, IDNO 7). Closing the box with Esc or the close box answers IDCANCEL,
// or IDOK / IDNO when the box has no Cancel button.

#include <cstdint>
#include <string_view>

namespace kestrin {

inline constexpr std::uint32_t MB_OK = 0x0u;
inline constexpr std::uint32_t MB_OKCANCEL = 0x1u;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x3u;
inline constexpr std::uint32_t MB_YESNO = 0x4u;
inline constexpr std::uint32_t MB_ICONSTOP = 0x10u;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20u;
inline constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30u;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x40u;

int ShowMessageBox(std::string_view text, std::string_view caption, std::uint32_t style);

// The framework's message box: captioned with the application's title.
int AppMessageBox(std::string_view text, std::uint32_t style = MB_OK);

} // namespace kestrin
