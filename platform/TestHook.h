#pragma once
// The hook through which a test stands in for the person at the screen. Before a file
// dialog, message box, template dialog, printer-setup dialog, print dialog or print preview
// shows itself, the platform asks the hook, when one is set, for the answer; it asks it too
// for the state of the lock keys and whether it takes the trace. With no hook set (the
// program never sets one) every dialog runs for real and nothing else changes.
//
// The test seams (TestSeams.h, a library of their own that only tests link) are the hook.
// The hook is called on the user-interface thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class CModalDialog;
struct CKeyboardLocks;

// What a file dialog was asked to show.
struct CFileDialogRecord {
    bool open = true;
    std::string defaultExt;
    std::string initialName;
    std::uint32_t flags = 0;
    std::string filter;
};

// What a message box was asked to show.
struct CMessageBoxRecord {
    std::string text;
    std::string caption;
    std::uint32_t style = 0;
};

class CTestHook {
public:
    virtual ~CTestHook() = default;

    // nullopt: run the real dialog. Otherwise the answer: a full path for OK, or nullopt
    // inside for Cancel.
    virtual std::optional<std::optional<std::string>>
    AnswerFileDialog(const CFileDialogRecord& shown) = 0;
    // nullopt: run the real box; otherwise the button's id.
    virtual std::optional<int> AnswerMessageBox(const CMessageBoxRecord& shown) = 0;
    // The script for a template dialog about to run, acting on it once it is up; an empty
    // function for none. `strict` set: without a script the dialog must not wait for a
    // person (it is answered with Cancel at once).
    virtual std::function<void(CModalDialog&)> DialogScript(int templateId, bool& strict) = 0;
    // A dialog came without an answer where one was needed, or a script left it open.
    virtual void CountUnexpected() = 0;
    // nullopt: run the real dialog; otherwise its result (IDOK or IDCANCEL).
    virtual std::optional<int> AnswerPrinterSetup() = 0;
    virtual std::optional<int> AnswerPrintDialog() = 0;
    // The result a print preview ends with once it has drawn its pages; nullopt with
    // `strict` set: do not open it.
    virtual std::optional<int> AnswerPrintPreview(bool& strict) = 0;
    // True when the hook tells the lock keys' state (in `locks`, nullopt for unknown)
    // instead of the platform.
    virtual bool KeyboardLocksOverride(std::optional<CKeyboardLocks>& locks) = 0;
    // True when the hook took the trace text (it then goes nowhere else).
    virtual bool TakeTrace(std::string_view text) = 0;
};

// The hook set, or nullptr.
CTestHook* TestHook();
// Sets the hook (nullptr: none); the caller keeps it alive while it is set.
void SetTestHook(CTestHook* hook);

} // namespace kestrin
