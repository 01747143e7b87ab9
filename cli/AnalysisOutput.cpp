/*
 * Gets the input of an analysis and shapes its results. LoadCascadeArg turns a coefficient
 * argument into a cascade by way of ReadCoefficientArg, while ParseCommonOption and ParseCount
 * check words of the command line. FormatTable writes columns as text or CSV and leaves the
 * spelling of numbers to FormatDouble; JSON goes through JsonColumn and JsonText instead.
 */
#include "AnalysisOutput.h"

#include "CoefficientArg.h"
#include "CoefficientReader.h"
#include "FileMessage.h"

#include <cerrno>
#include <charconv>
#include <cmath>

namespace kestrin::cli {

std::string FormatTable(const std::vector<Column>& columns, TableFormat format) {
    const char separator = format == TableFormat::Csv ? ',' : ' ';
    std::string out = format == TableFormat::Csv ? "" : "# ";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) {
            out += separator;
        }
        out += columns[c].name;
    }
    out += '\n';
    const std::size_t rows = columns.empty() ? 0 : columns.front().values->size();
    // The first column sets the row count and the others are indexed unchecked, so each must hold
    // at least as many values. The 24 characters a value only size the buffer; longer output still
    // grows it.
    out.reserve(out.size() + rows * columns.size() * 24);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) {
                out += separator;
            }
            out += FormatDouble((*columns[c].values)[r]);
        }
        out += '\n';
    }
    return out;
}

Json JsonNumber(double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json JsonColumn(const std::vector<double>& values) {
    Json out = Json::array();
    for (const double v : values) {
        out.push_back(JsonNumber(v));
    }
    return out;
}

std::string JsonText(const Json& report) {
    // Strings here are ASCII or names of files; the replacing handler keeps dump from
    // throwing on bytes that are not UTF-8.
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// On failure the cascade is left as it was. InUse may be called only after the Ok test above it,
// because it dereferences the imported cascade.
int LoadCascadeArg(const std::string& arg, std::optional<CoeffFormat> from,
                   std::optional<double> fs, std::optional<Cascade>& cascade) {
    const CoefficientArg read = ReadCoefficientArg(arg, from, fs);
    if (!read.Ok()) {
        Warn(read.Failure());
        return read.FailureStatus();
    }
    if (!read.byWindowLoader) {
        PrintCoefficientWarnings(arg, read);
    }
    cascade = read.InUse();
    return kExitOk;
}

// True means the option was recognised, even when its value is wrong, so the caller has to look at
// usage as well. A repeated --csv or --json sets usage too, whether or not it names the same
// format.
bool ParseCommonOption(const char* verb, const std::vector<std::string>& args, std::size_t& i,
                       CommonAnalysisOptions& o, std::string& usage) {
    const std::string& a = args[i];
    const std::string v = verb;
    if (a == "--csv" || a == "--json") {
        if (o.formatGiven) {
            usage = v + ": --csv and --json: one output format at most";
        }
        o.format = a == "--csv" ? TableFormat::Csv : TableFormat::Json;
        o.formatGiven = true;
        return true;
    }
    if (a == "--from") {
        if (o.from) {
            usage = v + ": --from given twice";
        } else if (i + 1 >= args.size()) {
            // This test moves i onto the value, so the unknown-format branch below quotes args[i],
            // not args[i + 1].
            usage = v + ": --from needs a format (kestrin sos sox minidsp cmsis peq sos-literal ba "
                        "c-biquad)";
        } else if (const std::optional<CoeffFormat> f = CoeffFormatFromName(args[++i]); !f) {
            usage = v + ": unknown format '" + args[i] +
                    "' (kestrin sos sox minidsp cmsis peq sos-literal ba c-biquad)";
        } else {
            o.from = f;
        }
        return true;
    }
    return false;
}

std::optional<std::size_t> ParseCount(const std::string& text, std::size_t min, std::size_t max) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Requiring ptr to reach the end refuses "12x", and from_chars itself refuses blanks, a sign
    // and a number too large for size_t.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace kestrin::cli
