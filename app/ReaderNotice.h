#pragma once
// What the window says after its readers: the text of the message box that follows a
// coefficient load or a wave read, in the window's Japanese around the reader's own
// reason (the command line's words, made safe to show by PrintableText). An empty text
// means there is nothing to say and no box is shown.
//
// The state is never changed by these words: a refused wave leaves the previous one (which
// the write command then still writes, as the box says), and a coefficient file read with
// a warning is used as read.

#include "AnalysisState.h"
#include "CoefficientImport.h"

#include <string>
#include <string_view>

namespace kestrin {

// Where the window sends the user with a file of another format: its own import, by the
// menu item's name (kCoeffImportItem without its mnemonic and dots).
inline constexpr std::string_view kForeignCoefficientsHint =
    "他の形式の係数ファイルは、「IIRフィルタ」→「他の形式の係数を読み込む」で読み込んでください。";

// After a coefficient load of `path`: the reason when the file could not be opened or read,
// the warning (naming the file, the line and the text) when it was read but probably not as
// meant (CoefficientDiagnostic.h), else "".
std::string CoefficientLoadNotice(const CoeffLoadResult& loaded, std::string_view path);

// After the import of `path` (CoefficientImport.h): for a refusal the reason, with the
// formats that read the text when it is ambiguous, and that the coefficients stay; for an
// import its warnings, if any; else "".
std::string CoefficientImportNotice(const CoefficientImport& imported, std::string_view path);
// The file of the import could not be opened or read: `message` is the reason with the name.
std::string CoefficientImportReadNotice(std::string_view message);
// The sampling frequency entered for the import is not a positive number.
std::string CoefficientImportRateNotice(double fs);

// After a wave read that did not succeed: the reason, and what is kept; `waveKept` tells
// whether an earlier wave stays loaded. "" for a successful read.
std::string WaveReadNotice(const WaveReadResult& read, bool waveKept);

} // namespace kestrin
