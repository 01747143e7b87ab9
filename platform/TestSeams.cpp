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

void ProcessPendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

namespace {

std::optional<int> TakeAnswer(std::deque<int>& answers, int& shown) {
    CSeamState& s = State();
    ++shown;
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    if (s.strict) {
        ++s.unexpected;
        return IDCANCEL;
    }
    return std::nullopt;
}

class CSeamHook final : public CTestHook {
public:
    std::optional<std::optional<std::string>>
    AnswerFileDialog(const CFileDialogRecord& shown) override {
        CSeamState& s = State();
        s.fileShown.push_back(shown);
        if (!s.fileAnswers.empty()) {
            auto answer = std::move(s.fileAnswers.front());
            s.fileAnswers.pop_front();
            return answer;
        }
        if (s.strict) {
            ++s.unexpected;
            return std::optional<std::string>{};
        }
        return std::nullopt;
    }

    std::optional<int> AnswerMessageBox(const CMessageBoxRecord& shown) override {
        CSeamState& s = State();
        s.messagesShown.push_back(shown);
        if (!s.messageAnswers.empty()) {
            const int answer = s.messageAnswers.front();
            s.messageAnswers.pop_front();
            return answer;
        }
        if (s.strict) {
            ++s.unexpected;
            return IDCANCEL;
        }
        return std::nullopt;
    }

    std::function<void(CModalDialog&)> DialogScript(int templateId, bool& strict) override {
        CSeamState& s = State();
        s.dialogsShown.push_back(templateId);
        strict = s.strict;
        if (s.dialogScripts.empty()) {
            return {};
        }
        auto script = std::move(s.dialogScripts.front());
        s.dialogScripts.pop_front();
        return script;
    }

    void CountUnexpected() override { ++State().unexpected; }

    std::optional<int> AnswerPrinterSetup() override {
        return TakeAnswer(State().printerSetupAnswers, State().printerSetups);
    }

    std::optional<int> AnswerPrintDialog() override {
        return TakeAnswer(State().printAnswers, State().printDialogs);
    }

    std::optional<int> AnswerPrintPreview(bool& strict) override {
        CSeamState& s = State();
        ++s.previews;
        strict = s.strict;
        if (!s.previewAnswers.empty()) {
            const int answer = s.previewAnswers.front();
            s.previewAnswers.pop_front();
            return answer;
        }
        if (s.strict) {
            ++s.unexpected;
        }
        return std::nullopt;
    }

    bool KeyboardLocksOverride(std::optional<CKeyboardLocks>& locks) override {
        if (!State().locksOverridden) {
            return false;
        }
        locks = State().locks;
        return true;
    }

    bool TakeTrace(std::string_view text) override {
        const auto& sink = State().traceSink;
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
        static CSeamHook hook;
        return hook;
    }
};

const CSeamInstaller g_installer;

} // namespace
} // namespace kestrin::seams
