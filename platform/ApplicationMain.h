#pragma once
// The process's entry, which runs the application object (Application.h), and the
// translation it loads into the window system on the way.

namespace kestrin {

// Loads Qt's own Japanese texts (its translation "qtbase_ja") into the running application,
// so that the platform's file, print, print-preview, page-setup and overwrite-prompt dialogs
// speak the interface's language. RunApplication calls it once the window system is up.
// False when the translation is not installed: those dialogs then stay in English.
bool LoadPlatformTranslation();

// The process's entry: `--version` and `--help` are answered without a window; otherwise
// the window system starts (with no display to show on, the program says so and ends with
// status 1) and the application object runs. Returns the exit status: 1 when start-up
// failed (InitInstance returned false), ExitInstance's result otherwise.
int RunApplication(int argc, char** argv);

} // namespace kestrin
