#pragma once
// The platform's side of TestSeams.h: each dialog asks here for a scripted answer before it
// shows itself, and reports what it was asked to show.

#include "KeyboardLocks.h"
#include "TestSeams.h"

#include <functional>
#include <optional>
#include <string>

namespace kestrin::seams::internal {

// nullopt: no answer queued and not strict, run the real dialog. Otherwise the answer
// (a path, or nullopt inside for Cancel).
std::optional<std::optional<std::string>> TakeFileDialogAnswer(const CFileDialogRecord& shown);
std::optional<int> TakeMessageBoxAnswer(const CMessageBoxRecord& shown);
// The script for a template dialog about to run; empty function when none. `strict` tells
// that the dialog must not wait for a person.
std::function<void(CModalDialog&)> TakeDialogScript(int templateId, bool& strict);
std::optional<int> TakePrinterSetupAnswer();
std::optional<int> TakePrintDialogAnswer();
// The answer for a print preview about to open; nullopt with `strict` set: do not open it
// (counted as unexpected).
std::optional<int> TakePrintPreviewAnswer(bool& strict);
void CountUnexpected();
std::optional<CKeyboardLocks> KeyboardLocksOverride(bool& overridden);
const std::function<void(const std::string&)>& TraceSink();
const std::string& SettingsFolder();

} // namespace kestrin::seams::internal
