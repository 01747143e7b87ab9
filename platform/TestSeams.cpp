/*
 * Answers the platform's dialog questions from queues that a test fills beforehand. The Queue
 * functions and CSeamHook meet in one CSeamState: a test pushes answers, the hook records each
 * request, takes the oldest answer and hands it back. A static installer registers the hook before
 * main, so a test only has to queue and then inspect the records. The state has no lock, so
 * queueing, resetting and reading belong on the thread that runs the dialogs.
 */
#include "TestSeams.h"

#include "DialogProbe.h"
#include "KeyboardLocks.h"
#include "StandardIds.h"

#include <QCoreApplication>
#include <QSettings>
#include <deque>

namespace kestrin::seams {
namespace {

struct CSeamState {
    // An element of nullopt is a queued Cancel; an empty deque means that nothing was queued.
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<int> messageAnswers;
    std::deque<std::function<void(CModalDialog&)>> dialogScripts;
    std::deque<int> printerSetupAnswers;
    std::deque<int> printAnswers;
    int printDialogs = 0;
    std::deque<int> previewAnswers;
    int previews = 0;
    std::vector<CFileDialogRecord> fileShown;
    std::vector<CMessageBoxRecord> messagesShown;
    std::vector<int> dialogsShown;
    int printerSetups = 0;
    int unexpected = 0;
    bool locksOverridden = false;
    std::optional<CKeyboardLocks> locks;
    std::function<void(const std::string&)> traceSink;
    bool strict = false;
};

// Being built on first use, the state is ready even for a static constructor in another source
// file that queues an answer.
CSeamState& State() {
    static CSeamState state;
    return state;
}

} // namespace

void QueueFileDialogAnswer(std::optional<std::string> path) {
    State().fileAnswers.push_back(std::move(path));
}
void QueueMessageBoxAnswer(int result) {
    State().messageAnswers.push_back(result);
}
void QueueDialogScript(std::function<void(CModalDialog&)> script) {
    State().dialogScripts.push_back(std::move(script));
}
void QueueDialogButton(int buttonId) {
    // The id is captured by value because the script runs after this function has returned.
    QueueDialogScript([buttonId](CModalDialog& dlg) { ClickButton(dlg, buttonId); });
}
void QueuePrinterSetupAnswer(int result) {
    State().printerSetupAnswers.push_back(result);
}
void QueuePrintDialogAnswer(int result) {
    State().printAnswers.push_back(result);
}
void QueuePrintPreviewAnswer(int result) {
    State().previewAnswers.push_back(result);
}

// This and the next two functions return the live lists: they grow with later dialogs and Reset
// empties them, so a test that needs an earlier state must copy it.
const std::vector<CFileDialogRecord>& FileDialogsShown() {
    return State().fileShown;
}
const std::vector<CMessageBoxRecord>& MessageBoxesShown() {
    return State().messagesShown;
}
const std::vector<int>& DialogsShown() {
    return State().dialogsShown;
}
int PrinterSetupsShown() {
    return State().printerSetups;
}
int PrintDialogsShown() {
    return State().printDialogs;
}
int PrintPreviewsShown() {
    return State().previews;
}
int UnexpectedDialogs() {
    return State().unexpected;
}

void OverrideKeyboardLocks(std::optional<CKeyboardLocks> locks) {
    State().locksOverridden = locks.has_value();
    State().locks = locks;
}

void SetSettingsFolder(const std::string& folder) {
    // Only QSettings objects constructed after this call use the folder, so it must run before a
    // CSettingsStore is made. Format and scope match the ones that class passes.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder));
}

void SetTraceSink(std::function<void(const std::string&)> sink) {
    State().traceSink = std::move(sink);
}

void SetStrict(bool strict) {
    State().strict = strict;
}
bool Strict() {
    return State().strict;
}

// Besides queues and records this drops the lock-key override and the trace sink, so both go back
// to the platform's own handling.
void Reset() {
    CSeamState& s = State();
    s.fileAnswers.clear();
    s.messageAnswers.clear();
    s.dialogScripts.clear();
    s.printerSetupAnswers.clear();
    s.fileShown.clear();
    s.messagesShown.clear();
    s.dialogsShown.clear();
    s.printerSetups = 0;
    s.printAnswers.clear();
    s.printDialogs = 0;
    s.previewAnswers.clear();
    s.previews = 0;
    s.unexpected = 0;
    s.locksOverridden = false;
    s.locks.reset();
    s.traceSink = nullptr;
}

// Neither call waits for new events, so this returns even when nothing is pending.
void ProcessPendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

namespace {

// The next answer queued; with none, `whenStrict` in strict mode (counted as unexpected)
// and nullopt, the real dialog, otherwise.
template <class T> std::optional<T> Take(std::deque<T>& answers, std::optional<T> whenStrict) {
    // For file dialogs T is itself optional: a queued nullopt comes back wrapped in a filled outer
    // optional and means Cancel, whereas an empty outer one means the real dialog.
    CSeamState& s = State();
    if (!answers.empty()) {
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    if (s.strict) {
        ++s.unexpected;
        return whenStrict;
    }
    return std::nullopt;
}

class CSeamHook final : public CTestHook {
public:
    std::optional<std::optional<std::string>>
    AnswerFileDialog(const CFileDialogRecord& shown) override {
        // The request is recorded before an answer is sought, so it shows up in the records even
        // when the real dialog runs.
        State().fileShown.push_back(shown);
        // The in_place form builds a filled outer optional with nullopt inside, which is Cancel. A
        // plain nullopt would leave the outer one empty and ask for the real dialog, which strict
        // mode must prevent.
        return Take(State().fileAnswers,
                    std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
    }

    std::optional<int> AnswerMessageBox(const CMessageBoxRecord& shown) override {
        State().messagesShown.push_back(shown);
        return Take(State().messageAnswers, std::optional<int>(IDCANCEL));
    }

    std::function<void(CModalDialog&)> DialogScript(int templateId, bool& strict) override {
        CSeamState& s = State();
        s.dialogsShown.push_back(templateId);
        // Set before the early return, so the caller learns the mode even without a script. Unlike
        // Take, this method counts nothing itself; CountUnexpected is there for the caller to do
        // so.
        strict = s.strict;
        if (s.dialogScripts.empty()) {
            return {};
        }
        // The script leaves the queue before it runs, so it can queue further scripts without
        // disturbing itself.
        auto script = std::move(s.dialogScripts.front());
        s.dialogScripts.pop_front();
        return script;
    }

    void CountUnexpected() override { ++State().unexpected; }

    std::optional<int> AnswerPrinterSetup() override {
        ++State().printerSetups;
        return Take(State().printerSetupAnswers, std::optional<int>(IDCANCEL));
    }

    std::optional<int> AnswerPrintDialog() override {
        ++State().printDialogs;
        return Take(State().printAnswers, std::optional<int>(IDCANCEL));
    }

    std::optional<int> AnswerPrintPreview(bool& strict) override {
        ++State().previews;
        // With no answer queued the result is nullopt in both modes, so this flag alone tells the
        // caller whether to run the real preview or none.
        strict = State().strict;
        // Strict and unscripted: the preview is not opened at all.
        return Take(State().previewAnswers, std::optional<int>());
    }

    // On false, locks is left untouched and the platform's own state applies.
    bool KeyboardLocksOverride(std::optional<CKeyboardLocks>& locks) override {
        if (!State().locksOverridden) {
            return false;
        }
        locks = State().locks;
        return true;
    }

    bool TakeTrace(std::string_view text) override {
        const auto& sink = State().traceSink;
        // Without a sink, false leaves the text for the platform to output.
        if (!sink) {
            return false;
        }
        sink(std::string(text));
        return true;
    }
};

// The seams are the platform's hook from the start of the process to its end.
struct CSeamInstaller {
    CSeamInstaller() { SetTestHook(&Hook()); }
    ~CSeamInstaller() { SetTestHook(nullptr); }
    CSeamInstaller(const CSeamInstaller&) = delete;
    CSeamInstaller& operator=(const CSeamInstaller&) = delete;

    static CSeamHook& Hook() {
        // The hook is constructed inside the installer's constructor, so it is complete before the
        // installer is. Static objects are destroyed in reverse order, which means the pointer is
        // cleared while the hook still exists.
        static CSeamHook hook;
        return hook;
    }
};

const CSeamInstaller g_installer;

} // namespace
} // namespace kestrin::seams
