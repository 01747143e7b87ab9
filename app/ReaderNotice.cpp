/*
 * Turns the results of the coefficient, import and wave readers into message text, without
 * changing any state. The notices taking a whole result object return an empty string when there
 * is nothing to report, while those for an unreadable import or an unusable rate have text for
 * every call. Reader messages and paths pass through PrintableText before they are joined to the
 * fixed sentences.
 */
#include "ReaderNotice.h"

#include "PrintableText.h"

#include <cstdio>

namespace kestrin {

namespace {

std::string Number(std::uint64_t n) {
    return std::to_string(n);
}

// The warning's lines, from what the reading stopped at to what the stages now hold.
std::string CoefficientWarningText(const CoeffDiagnostic& d) {
    std::string text;
    // Stays true unless reading stopped at the limit with text left over and the numbers fill
    // whole stages; such a file gets no hint about other formats.
    bool advise = true;
    switch (d.stop) {
    case CoeffStop::Text:
        text += "係数ファイルの読み込みは、" + Number(d.line) +
                " 行目の数値ではない文字のところで止まりました:\n  " + d.QuotedText() +
                "\nそこから後は読み込まれていません。\n";
        break;
    case CoeffStop::Limit:
        if (d.textLeft) {
            text += "係数ファイルには " + Number(kMaxCoefficients) + " 個 (" + Number(kStageCount) +
                    " 段分) の数値の後にも続きがあります。" + Number(d.line) + " 行目の\n  " +
                    d.QuotedText() + "\nから後は読み込まれていません。\n";
            advise = false;
        }
        break;
    case CoeffStop::End:
        break;
    }
    // Zero is tested first because 0 % 5 is 0 and would otherwise pass for complete stages.
    if (d.numbers == 0) {
        text += "数値を 1 個も読み込めなかったので、8 段ともすべて素通し (a0 = 1、ほかは 0) "
                "です。\n";
    } else if (d.numbers % 5 != 0) {
        // With 12 numbers, 12 / 5 + 1 names stage 3 and 5 - 12 % 5 gives 3 missing coefficients.
        text += "読み込んだ数値は " + Number(static_cast<std::uint64_t>(d.numbers)) +
                " 個で、5 の倍数ではありません。第 " + Number(d.numbers / 5 + 1) +
                " 段の足りない " + Number(5 - d.numbers % 5) +
                " 個の係数は素通しの値 (a0 = 1、ほかは 0) のままです。";
        // Only at the end of the file is the line given here as that of the last number; after a
        // text stop the same field has already named the stopping place.
        if (d.stop == CoeffStop::End) {
            text += "(最後の数値は " + Number(d.line) + " 行目)";
        }
        text += '\n';
        advise = true;
    }
    if (advise) {
        text += kForeignCoefficientsHint;
    } else if (!text.empty() && text.back() == '\n') {
        // The hint ends without a newline, so only text lacking it is trimmed; the empty test
        // guards back().
        text.pop_back();
    }
    return text;
}

} // namespace

std::string CoefficientLoadNotice(const CoeffLoadResult& loaded, std::string_view path) {
    switch (loaded.status) {
    case CoeffStatus::CannotOpen:
        return "係数ファイルを読み込めません。\n\n" + PrintableText(loaded.message) +
               "\n\n係数はこれまでのままです。";
    // Unlike a failed open, this keeps the numbers read before the error, so the text gives their
    // count instead of saying the old coefficients remain.
    case CoeffStatus::ReadError:
        return "係数ファイルの読み込みが途中で失敗しました。\n\n" + PrintableText(loaded.message) +
               "\n\nそこまでに読み込んだ " +
               Number(static_cast<std::uint64_t>(loaded.diagnostic.numbers)) +
               " 個の数値が使われ、残りの係数は素通しの値です。";
    case CoeffStatus::Ok:
    case CoeffStatus::NoNumber:
        break;
    }
    if (!loaded.diagnostic.Warns()) {
        return {};
    }
    return "係数ファイル: " + PrintableText(path) + "\n\n" +
           CoefficientWarningText(loaded.diagnostic);
}

namespace {

// The import's messages carry the file's name ("NAME: why"); the box names the file once,
// in its head.
std::string WithoutName(const std::string& message, std::string_view path) {
    // For path "a.txt", "a.txt: bad" becomes "bad", while a message without that exact prefix is
    // returned whole.
    const std::string prefix = std::string(path) + ": ";
    return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

} // namespace

std::string CoefficientImportNotice(const CoefficientImport& imported, std::string_view path) {
    const std::string head = "係数ファイル: " + PrintableText(path) + "\n\n";
    const std::string kept = "\n\n係数はこれまでのままです。";
    if (!imported.Ok()) {
        // The name is removed before PrintableText, since the prefix is compared with the raw
        // path.
        const std::string reason = PrintableText(WithoutName(imported.reason, path));
        // Tested before needsFs, so a result with both flags set is reported as ambiguous.
        if (imported.ambiguous) {
            return head +
                   "この内容は複数の形式のどれとしても読めるので、どれなのか決められません。\n\n" +
                   reason +
                   "\n\n形式を指定して kestrin-cli convert --from 形式 で変換し、「係数読み込み」で"
                   "読み込んでください。" +
                   kept;
        }
        if (imported.needsFs) {
            return head + "この係数はサンプリング周波数がないと計算できません。\n\n" + reason +
                   kept;
        }
        return head + "この内容はどの形式の係数としても読み込めません。\n\n" + reason + kept;
    }
    if (imported.warnings.empty()) {
        return {};
    }
    std::string text = head + "読み込みましたが、注意があります:\n";
    for (const std::string& w : imported.warnings) {
        text += "  " + PrintableText(WithoutName(w, path)) + "\n";
    }
    // Drops the newline after the last warning; the heading guarantees the text is not empty.
    text.pop_back();
    return text;
}

std::string CoefficientImportReadNotice(std::string_view message) {
    return "係数ファイルを読み込めません。\n\n" + PrintableText(message) +
           "\n\n係数はこれまでのままです。";
}

std::string CoefficientImportRateNotice(double fs) {
    char number[32] = {};
    // %g keeps six significant digits, so 0 prints as "0" and -44100 as "-44100".
    std::snprintf(number, sizeof number, "%g", fs);
    return "サンプリング周波数 " + std::string(number) +
           " Hz では係数を計算できません。正の数を指定してください。\n\n係数はこれまでのままです。";
}

std::string WaveReadNotice(const WaveReadResult& read, bool waveKept) {
    if (read.Ok()) {
        return {};
    }
    std::string text = "Waveファイルを読み込めません。\n\n" + PrintableText(read.message) + "\n\n";
    if (waveKept) {
        text += "前に読み込んだWaveファイルがそのまま残ります。「Wave書き込み」では、"
                "そのWaveファイルのフィルタ出力が書き込まれます。";
    } else {
        text += "Waveファイルはまだ読み込まれていません。";
    }
    return text;
}

} // namespace kestrin
