#include "KestrinDoc.h"

namespace kestrin {

CKestrinDoc::CKestrinDoc() = default;

CKestrinDoc::~CKestrinDoc() = default;

void CKestrinDoc::Serialize(CArchive& ar) {
    // Storing or loading, the document's file form is empty: nothing is written or read.
    static_cast<void>(ar.IsStoring());
}

bool CKestrinDoc::OnCommand(int id) {
    static const CCommandTable<CKestrinDoc> table{};
    return table.Dispatch(*this, id) || CDocumentBase::OnCommand(id);
}

bool CKestrinDoc::OnNewDocument() {
    return CDocumentBase::OnNewDocument();
}

} // namespace kestrin
