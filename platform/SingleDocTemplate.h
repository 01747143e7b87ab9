#pragma once
// The single-document template: ties a document class, a frame class and a view class to a
// resource id (menu, accelerators, icon and document string of the main window). There is
// only ever one document and one frame with one view; a new or opened document reuses them.
//
// The document string has seven fields separated by line feeds: window title, default
// document name, document-type name, filter description, filter extension, file-type id,
// file-type name.

#include "ClassInfo.h"

#include <memory>
#include <string>

namespace kestrin {

class CDocumentBase;
class CFrameBase;

class CSingleDocTemplate {
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    CSingleDocTemplate(int resourceId, const CClassInfo& docClass, const CClassInfo& frameClass,
                       const CClassInfo& viewClass);
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    int ResourceId() const { return m_nResourceId; }
    // One field of the document string; empty when missing.
    std::string GetDocString(DocStringIndex index) const;
    // The title of a document that has never been saved: the document string's default
    // name, or the framework's own ("無題") when it has none.
    std::string DefaultTitle() const;

    // A new document (path empty) or the file opened as the document. Creates the document,
    // the frame and its view on first use. nullptr when that failed: the frame could not be
    // created, or the file could not be opened (the user has been told); the document shown
    // before then stays.
    CDocumentBase* OpenDocumentFile(const std::string& path);

    CDocumentBase* Document() const { return m_pDocument.get(); }
    CFrameBase* Frame() const { return m_pFrame.get(); }

    // Destroys the frame (and with it the view) and the document.
    void CloseAll();

    const CClassInfo& DocClass() const { return m_docClass; }
    const CClassInfo& FrameClass() const { return m_frameClass; }
    const CClassInfo& ViewClass() const { return m_viewClass; }

private:
    int m_nResourceId;
    const CClassInfo& m_docClass;
    const CClassInfo& m_frameClass;
    const CClassInfo& m_viewClass;
    std::unique_ptr<CDocumentBase> m_pDocument;
    std::unique_ptr<CFrameBase> m_pFrame;
};

} // namespace kestrin
