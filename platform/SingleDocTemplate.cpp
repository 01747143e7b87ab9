/*
 * Builds a document, frame and view from run-time class descriptions on the first open and reuses
 * them afterwards. OpenDocumentFile lets the current document save its changes, makes what is
 * still missing, starts or loads the document, then refreshes the view and the frame's title. An
 * application context must be current by then, because the document strings come from its
 * resources and the frame step logs through it.
 */
#include "SingleDocTemplate.h"

#include "AppContext.h"
#include "DocumentBase.h"
#include "FrameBase.h"
#include "ViewBase.h"

#include <cassert>

namespace kestrin {

namespace {

// The caller owns the result. An object of the wrong type is deleted and reported as nullptr, just
// like a class without a factory.
template <class T> std::unique_ptr<T> Create(const CClassInfo& info) {
    if (info.create == nullptr) {
        return nullptr;
    }
    CCommandTarget* object = info.create();
    if (auto* typed = dynamic_cast<T*>(object)) {
        return std::unique_ptr<T>(typed);
    }
    delete object;
    return nullptr;
}

} // namespace

// The class descriptions are kept by reference, so they must outlive the template.
CSingleDocTemplate::CSingleDocTemplate(int resourceId, const CClassInfo& docClass,
                                       const CClassInfo& frameClass, const CClassInfo& viewClass)
    : m_nResourceId(resourceId), m_docClass(docClass), m_frameClass(frameClass),
      m_viewClass(viewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    CloseAll();
}

std::string CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    const CAppContext* app = CAppContext::Current();
    assert(app != nullptr);
    return app->Resources().FindStringField(m_nResourceId, index);
}

std::string CSingleDocTemplate::DefaultTitle() const {
    std::string name = GetDocString(docName);
    return name.empty() ? std::string(kUntitledTitle) : name;
}

CDocumentBase* CSingleDocTemplate::OpenDocumentFile(const std::string& path) {
    bool created = false;
    if (!m_pDocument) {
        m_pDocument = Create<CDocumentBase>(m_docClass);
        if (!m_pDocument) {
            return nullptr;
        }
        created = true;
    } else if (!m_pDocument->SaveModified()) {
        // This returns before the frame, title or path is touched.
        return nullptr;
    }

    if (!m_pFrame) {
        auto frame = Create<CFrameBase>(m_frameClass);
        CCreateContext context{&m_viewClass, m_pDocument.get()};
        CAppContext::Current()->LogService("LoadFrame");
        if (!frame || !frame->LoadFrame(m_nResourceId, context)) {
            m_pDocument->AttachView(nullptr);
            if (created) {
                m_pDocument.reset();
            }
            return nullptr;
        }
        m_pFrame = std::move(frame);
    }

    if (path.empty()) {
        if (!m_pDocument->OnNewDocument()) {
            return nullptr;
        }
        m_pDocument->SetTitle(DefaultTitle());
    } else {
        if (!m_pDocument->OnOpenDocument(path)) {
            // The user has been told. A frame made for this document alone goes again; a
            // document shown before stays as it was.
            if (created) {
                m_pFrame.reset();
                m_pDocument.reset();
            }
            return nullptr;
        }
        // Reached only after a successful open, so a failed one does not put its path on a
        // document that stays.
        m_pDocument->SetPathName(path);
    }

    // The view's first update waits until the document has its content and its title or path.
    if (CViewBase* view = m_pFrame->GetActiveView()) {
        view->OnInitialUpdate();
    }
    m_pFrame->OnUpdateFrameTitle();
    return m_pDocument.get();
}

// The document lets go of its view before the frame takes the view down with it, and the document
// itself goes last. A second call finds both pointers null and does nothing.
void CSingleDocTemplate::CloseAll() {
    if (m_pDocument) {
        m_pDocument->AttachView(nullptr);
    }
    m_pFrame.reset();
    m_pDocument.reset();
}

} // namespace kestrin
