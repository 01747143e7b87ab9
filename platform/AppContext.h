#pragma once
// The running application as the rest of the platform sees it: the windows, bars, dialogs,
// documents and the document template ask it for the resources, the application's name
// and the start-up log, the printer, the main window, the recent-file list and the untitled
// document's name, and tell it when a document's title changed and when the main frame has
// closed. It is the last command target of the frame's route.
//
// CApplication (Application.h) is its one implementation, so that these parts need not know
// the application object, which owns them. Current() is that object while it lives, nullptr
// before and after.

#include "CommandTarget.h"
#include "ResourceTypes.h"

#include <string>
#include <string_view>

class QPrinter;
class QWidget;

namespace kestrin {

class CAppContext : public CCommandTarget {
public:
    static CAppContext* Current();

    virtual const CResourceTable& Resources() const = 0;
    virtual const std::string& AppName() const = 0;
    // The text of a string-table entry, empty when there is none.
    std::string LoadString(int id) const;
    // Records the name of a start-up step, in the order they run.
    virtual void LogService(std::string_view name) = 0;

    // The printer that printing and printer setup share, made on first use.
    virtual QPrinter& Printer() = 0;
    // The main frame's window, which owns the modal boxes; nullptr while there is none.
    virtual QWidget* MainWindow() const = 0;

    virtual void AddToRecentFileList(const std::string& path) = 0;
    // The title of a document that has never been saved.
    virtual std::string DefaultTitle() const = 0;
    // A document's title has changed: the main frame's caption follows it.
    virtual void OnDocumentTitleChanged() = 0;
    // The main frame has closed: the message loop ends.
    virtual void OnMainFrameClosed() = 0;

private:
    friend class CApplication;
    CAppContext();
    ~CAppContext() override;
};

namespace internal {

// The window that owns modal boxes: the main frame's, or none before it exists (or without
// an application object).
QWidget* MainWindowWidget();

} // namespace internal
} // namespace kestrin
