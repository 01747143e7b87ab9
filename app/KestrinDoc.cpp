#include "KestrinDoc.h"

namespace kestrin {

CKestrinDoc::CKestrinDoc() = default;

const CClassInfo& CKestrinDoc::ClassInfo() {
    static const CClassInfo info{"CKestrinDoc", &CreateInstance<CKestrinDoc>};
    return info;
}
const CClassInfo& CKestrinDoc::GetClassInfo() const {
    return ClassInfo();
}

CKestrinDoc::~CKestrinDoc() = default;

void CKestrinDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // nothing to store
    } else {
        // nothing to load
    }
}

bool CKestrinDoc::OnCommand(int id) {
    static const CCommandTable<CKestrinDoc> table{};
    return table.Dispatch(*this, id) || CDocumentBase::OnCommand(id);
}

bool CKestrinDoc::OnNewDocument() {
    return CDocumentBase::OnNewDocument();
}

} // namespace kestrin
