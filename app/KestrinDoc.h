#pragma once
// The document: holds nothing (the analysis state lives in the view), reads and writes
// nothing, so its file form is empty. It is never marked modified.

#include "DocumentBase.h"

namespace kestrin {

class CKestrinDoc : public CDocumentBase {
public:
    CKestrinDoc();
    static constexpr std::string_view kClassName = "CKestrinDoc";
    ~CKestrinDoc() override;
    void Serialize(CArchive& ar) override;
    bool OnCommand(int id) override;
    bool OnNewDocument() override;
};

} // namespace kestrin
