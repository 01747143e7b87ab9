#pragma once
// A document: the data of one file, shown by the frame's view. The base keeps the title,
// the path and the modified flag, and provides the standard save command
// (ID_FILE_SAVE, in this class's own table).
//
// Its file form is whatever Serialize reads and writes through the archive: opening a
// document opens the file for reading and hands it to Serialize; saving hands Serialize's
// bytes to a new file. A save never changes the bytes of a file that exists: a path that
// holds a file with anything in it, or something that is not a regular file, is refused
// with a message and nothing is written (an empty file is left as it is when the document's
// form is empty too). A file that cannot be opened or created is reported to the user in
// the framework's message box and leaves the document as it was.

#include "Archive.h"
#include "CommandTarget.h"

#include <string>

namespace kestrin {

class CViewBase;

// The framework's own name for a document that has never been saved, where the document
// template gives none.
inline constexpr const char* kUntitledTitle = "無題";

class CDocumentBase : public CCommandTarget {
public:
    CDocumentBase();
    ~CDocumentBase() override;

    bool OnCommand(int id) override;

    // Empties the document for a new one; false when it cannot.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    virtual void Serialize(CArchive& ar);
    virtual void DeleteContents();

    // Asks whether to save a modified document: true to go on (saved or not), false when
    // the user cancelled. An unmodified document is not asked about.
    virtual bool SaveModified();

    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Sets the path and the title (the path's file name) and enters the path into the
    // recent-file list.
    void SetPathName(const std::string& path, bool bAddToRecent = true);
    void ClearPathName() { m_strPathName.clear(); }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    void AttachView(CViewBase* view) { m_pView = view; }
    CViewBase* View() const { return m_pView; }

    // The standard save command: asks for a file name (the save dialog, with overwrite
    // prompt) and saves the document under it. The dialog never offers the document's own
    // file: an untitled document is offered its title in the current folder, a document
    // with a file the name of an untitled one in that file's folder.
    void OnFileSave();
    // The save dialog and the save; false when cancelled or failed.
    bool DoSave();

private:
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;
    CViewBase* m_pView = nullptr;
};

} // namespace kestrin
