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

#include <string>
#include <string_view>

namespace kestrin {

// Where the window sends the user with a file of another format. One place, so that the
// advice can point to the window's own import once there is one.
inline constexpr std::string_view kForeignCoefficientsHint =
    "他の形式の係数ファイルは、kestrin-cli convert で変換してから読み込んでください。";

// After a coefficient load of `path`: the reason when the file could not be opened or read,
// the warning (naming the file, the line and the text) when it was read but probably not as
// meant (CoefficientDiagnostic.h), else "".
std::string CoefficientLoadNotice(const CoeffLoadResult& loaded, std::string_view path);

// After a wave read that did not succeed: the reason, and what is kept; `waveKept` tells
// whether an earlier wave stays loaded. "" for a successful read.
std::string WaveReadNotice(const WaveReadResult& read, bool waveKept);

} // namespace kestrin
