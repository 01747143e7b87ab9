#pragma once
// What the analysis verbs (freqz, impulse, spectrum) share: the cascade a coefficient
// argument gives, and their tables as text, CSV or JSON.
//
// Tables: one row a point, the columns named.
// - text: a first line "# name name ...", then the values separated by one blank;
// - csv: a first line of the names, then the values separated by commas;
// Values are the shortest text that reads back as the same double (FormatDouble), so
// infinities and NaN read "inf", "-inf", "nan". JSON is built by each verb: every column an
// array under its name, non-finite values null.

#include "Cascade.h"
#include "CliCommon.h"
#include "CoefficientFormat.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kestrin::cli {

enum class TableFormat { Text, Csv, Json };

struct Column {
    std::string name;
    const std::vector<double>* values;
};

std::string FormatTable(const std::vector<Column>& columns, TableFormat format);

using Json = nlohmann::ordered_json;
Json JsonNumber(double v);
Json JsonColumn(const std::vector<double>& values);
// The report as the verbs print it, with a final line end.
std::string JsonText(const Json& report);

// The cascade of a coefficient argument ("-": standard input), read as CoefficientArg.h
// says: a Kestrin file as the window's load command and the stages verb read it (its
// reading's warning is not repeated here), any other format given or recognised, each value
// the nearest float, as the window would hold it after convert; fs for the formats given
// by frequencies. Returns kExitOk with the cascade set, or the exit status of the failure
// it printed ("NAME: reason"); the other formats' warnings are printed.
int LoadCascadeArg(const std::string& arg, std::optional<CoeffFormat> from,
                   std::optional<double> fs, std::optional<Cascade>& cascade);

// The options every analysis verb takes, parsed one at a time: returns true when args[i]
// was one of them (i moved past its value); sets `usage` to the message when it is wrong.
struct CommonAnalysisOptions {
    std::optional<CoeffFormat> from;
    TableFormat format = TableFormat::Text;
    bool formatGiven = false;
};
bool ParseCommonOption(const char* verb, const std::vector<std::string>& args, std::size_t& i,
                       CommonAnalysisOptions& o, std::string& usage);

// A whole number from min to max, written in decimal digits.
std::optional<std::size_t> ParseCount(const std::string& text, std::size_t min, std::size_t max);

} // namespace kestrin::cli
