#include "CoefficientReader.h"

#include "AnalysisState.h"
#include "ByteSource.h"
#include "CoefficientDiagnostic.h"
#include "FileMessage.h"
#include "FloatScanner.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace kestrin {

namespace {

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space as the scanner does, counting the line ends; returns the first other
// byte (-1 at the end). A budget, when given, bounds the bytes taken; -1 once it is spent.
int SkipSpace(CCharReader& in, std::uint64_t& line, std::uint64_t* budget) {
    for (;;) {
        if (budget != nullptr) {
            if (*budget == 0) {
                return -1;
            }
            --*budget;
        }
        const int c = in.Get();
        if (!IsSpace(c)) {
            return c;
        }
        line += c == '\n' ? 1 : 0;
    }
}

// Takes the rest of the line (up to its line end, which is consumed) into text, keeping at
// most the bytes a diagnostic shows; false when the budget ran out first.
bool TakeLine(CCharReader& in, std::string& text, bool& cut, std::uint64_t& budget) {
    for (;;) {
        if (budget == 0) {
            return false;
        }
        --budget;
        const int c = in.Get();
        if (c < 0 || c == '\n') {
            return true;
        }
        if (text.size() < CoeffDiagnostic::kShownBytes + 4) {
            text.push_back(static_cast<char>(c));
        } else {
            cut = true;
        }
    }
}

// Cuts a line taken whole or in part to the bytes a diagnostic shows: without the CR of a
// CR LF line end, and at the start of a UTF-8 sequence so that a character is not split
// (bytes that are no UTF-8 at all are cut anywhere).
void CutForShowing(std::string& text, bool& cut) {
    if (!cut && !text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (text.size() <= CoeffDiagnostic::kShownBytes) {
        return;
    }
    std::size_t end = CoeffDiagnostic::kShownBytes;
    for (std::size_t back = 0; back < 3 && end > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if ((byte & 0xC0U) != 0x80U) {
            break; // text[end] starts a character
        }
        --end;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        end = CoeffDiagnostic::kShownBytes;
    }
    text.resize(end);
    cut = true;
}

// After the reading stopped: keeps the text where it stopped (`head`, what the scanner took
// of it, then the rest of its line) when atText, and looks on through the file for anything
// but white space and '#' comment lines, which would be left unread. For the stop after
// the 40th number, the first such text is the one kept. What lies beyond the look-ahead
// budget is not looked at. Nothing here touches the state.
void LookAtTheRest(CCharReader& in, const std::string& head, std::uint64_t line,
                   CoeffDiagnostic& diag, bool atText) {
    std::uint64_t budget = CoeffDiagnostic::kLookAheadBytes;
    if (atText) {
        // A byte the scanner took past the text may already be the line end.
        const std::size_t lineEnd = head.find('\n');
        diag.text = head.substr(0, lineEnd);
        if (lineEnd == std::string::npos) {
            static_cast<void>(TakeLine(in, diag.text, diag.cut, budget));
        }
        CutForShowing(diag.text, diag.cut);
        ++line;
        if (diag.text.empty() || diag.text[0] != '#') {
            diag.textLeft = true;
            return;
        }
    }
    for (;;) {
        const int c = SkipSpace(in, line, &budget);
        if (c < 0) {
            return; // the end, or as far as the look-ahead goes
        }
        std::string text(1, static_cast<char>(c));
        bool cut = false;
        const bool whole = TakeLine(in, text, cut, budget);
        if (c != '#') {
            diag.textLeft = true;
            if (!atText) {
                diag.line = line;
                CutForShowing(text, cut);
                diag.text = std::move(text);
                diag.cut = cut;
            }
            return;
        }
        if (!whole) {
            return;
        }
        ++line;
    }
}

} // namespace

Cascade CoeffLoadResult::InUse() const {
    return Cascade(std::vector<Biquad>(stages.begin(), stages.begin() + count));
}

CoeffLoadResult LoadCoefficients(const std::string& path) {
    errno = 0;
    auto file = CFileByteSource::Open(path);
    if (!file) {
        const int err = errno;
        CoeffLoadResult r;
        r.status = CoeffStatus::CannotOpen;
        r.message = CannotOpenMessage(path, err);
        return r;
    }
    return LoadCoefficients(*file, path);
}

CoeffLoadResult LoadCoefficients(CByteSource& source, const std::string& name) {
    errno = 0;              // so that a failed read leaves its own cause
    CoeffLoadResult result; // eight pass-through stages

    CCharReader in(source);
    CoeffDiagnostic& diag = result.diagnostic;
    std::uint64_t line = 1;
    std::string tape;
    int n = 0;
    while (n < kMaxCoefficients) {
        // The scanner would skip the same white space; skipping it here first tells the line
        // on which the number (or the text that is not one) begins.
        in.Unget(SkipSpace(in, line, nullptr));
        tape.clear();
        in.SetTape(&tape);
        const ScanResult r = ScanFloat(in);
        in.SetTape(nullptr);
        if (r.status == ScanStatus::NotANumber) {
            diag.stop = CoeffStop::Text;
            diag.line = line;
            break;
        }
        if (r.status != ScanStatus::Value) {
            break;
        }
        Biquad& stage = result.stages[static_cast<std::size_t>(n / 5)];
        double* const fields[5] = {&stage.a0, &stage.a1, &stage.a2, &stage.b1, &stage.b2};
        *fields[n % 5] = static_cast<double>(r.value);
        diag.line = line;
        ++n;
    }
    diag.numbers = n;
    // The outcome is that of the reading alone: what the look beyond it meets (a read error
    // further on included) only goes into the diagnostic.
    const bool failed = source.Failed();
    const int err = errno;
    if (diag.stop == CoeffStop::Text) {
        LookAtTheRest(in, tape, line, diag, true);
    } else if (n == kMaxCoefficients) {
        diag.stop = CoeffStop::Limit;
        diag.line = 0;
        LookAtTheRest(in, {}, line, diag, false);
    }

    // A file that held no number leaves every stage pass-through, and one of them is used,
    // so the response is flat and a wave passes through (a count of 0 would silence it).
    result.count = n > 0 ? (n - 1) / 5 + 1 : 1;

    if (failed) {
        result.status = CoeffStatus::ReadError;
        result.message = CannotReadMessage(name, err);
    } else if (n == 0) {
        std::string why = "holds no number";
        if (diag.Warns()) {
            why += ": " + CoeffWarningReason(diag);
        }
        result.status = CoeffStatus::NoNumber;
        result.message = FileMessage(name, why);
    }
    return result;
}

CoeffLoadResult CAnalysisState::LoadCoefficients(const std::string& path) {
    CoeffLoadResult r = kestrin::LoadCoefficients(path);
    StoreCoefficients(r);
    return r;
}

CoeffLoadResult CAnalysisState::LoadCoefficients(CByteSource& source, const std::string& name) {
    CoeffLoadResult r = kestrin::LoadCoefficients(source, name);
    StoreCoefficients(r);
    return r;
}

void CAnalysisState::StoreCoefficients(const CoeffLoadResult& r) {
    if (!r.Read()) {
        return; // nothing was read: the stages of the last file stand
    }
    for (int s = 0; s < kStageCount; ++s) {
        SetStageAt(*this, s, r.stages[static_cast<std::size_t>(s)]);
    }
    m_nStages = r.count;
}

} // namespace kestrin
