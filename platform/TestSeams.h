#pragma once
// The test seams: tests drive the platform's modal user interface without a person through
// them: scripted answers for the next file dialog, message box, template dialog and
// printer-setup dialog, and a record of what each was asked to show. While a queue is empty
// the real dialog runs, unless strict mode is on (tests): then an unscripted dialog is
// recorded as unexpected and answered with Cancel at once, so that a test can never block on
// it.
//
// They are the platform's test hook (TestHook.h), set from the start of every process that
// links them: a library of their own (kestrin_test_seams), which only tests link. The scripts
// run on the user-interface thread; answers are consumed in order.

#include "TestHook.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

class CModalDialog;
struct CKeyboardLocks;

namespace seams {

using kestrin::CFileDialogRecord;
using kestrin::CMessageBoxRecord;

// The next file dialog returns this full path with IDOK, or IDCANCEL for nullopt.
void QueueFileDialogAnswer(std::optional<std::string> path);
// The next message box returns this button id.
void QueueMessageBoxAnswer(int result);
// The next template dialog runs normally (built, data exchanged, its event loop running)
// and calls the script once it is up; the script acts on it as a user would (sets texts,
// clicks buttons). A script that leaves the dialog open gets it closed with IDCANCEL and
// counted in UnexpectedDialogs().
void QueueDialogScript(std::function<void(CModalDialog&)> script);
// Shorthand: the next template dialog is ended by a click on the button with this id.
void QueueDialogButton(int buttonId);
// The next printer-setup dialog ends with this result (IDOK or IDCANCEL).
void QueuePrinterSetupAnswer(int result);
// The next print dialog ends with this result (IDOK or IDCANCEL).
void QueuePrintDialogAnswer(int result);
// The next print preview window opens, draws its pages and then ends with this result.
void QueuePrintPreviewAnswer(int result);

const std::vector<CFileDialogRecord>& FileDialogsShown();
const std::vector<CMessageBoxRecord>& MessageBoxesShown();
const std::vector<int>& DialogsShown(); // template ids, in the order they were run
int PrinterSetupsShown();
int PrintDialogsShown();
int PrintPreviewsShown();
// Dialogs that came without a script in strict mode, or that a script left open.
int UnexpectedDialogs();

// Replaces what the platform reports about the lock keys (nullopt: ask the platform).
void OverrideKeyboardLocks(std::optional<CKeyboardLocks> locks);

// Keeps the user settings under this folder instead of the user's configuration folder.
void SetSettingsFolder(const std::string& folder);

// Where the framework's trace lines go (default: standard error).
void SetTraceSink(std::function<void(const std::string&)> sink);

void SetStrict(bool strict);
bool Strict();
// Clears every queue and record (not the strict flag or the settings folder).
void Reset();

// Runs the events already posted (deferred window destruction and the like).
void ProcessPendingEvents();

} // namespace seams
} // namespace kestrin
