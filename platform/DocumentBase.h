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

#include "CommandTarget.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrin {

class CViewBase;

// The file a document is read from or written to, as Serialize sees it. When storing,
// Serialize appends the document's bytes with Write; they reach the file after Serialize
// has returned. When loading, Serialize reads the file at Path() itself.
class CArchive {
public:
    enum class Mode { Load, Store };
    CArchive(Mode mode, std::string path) : m_mode(mode), m_strPath(std::move(path)) {}
    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }
    const std::string& Path() const { return m_strPath; }
    void Write(std::string_view bytes) { m_strBytes.append(bytes); }
    const std::string& Bytes() const { return m_strBytes; }

private:
    Mode m_mode;
    std::string m_strPath;
    std::string m_strBytes;
};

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
