#pragma once
// What the coefficient reader noticed about a file that it read without complaint but that
// probably does not hold what the user meant: a file of another format read as numbers up
// to its first comma, header or byte-order mark, a count of numbers that fills no whole
// number of stages, more numbers than the eight stages take. The reading itself does not
// change for it (the same state from the same bytes); this is only said beside it.
//
// A warning is due when
// - reading stopped at text that is not a number, unless everything from there to the end
//   of the file is white space and comment lines ('#' to the end of the line, as
//   kestrin-cli convert writes its trailer) and at least one whole stage was read;
// - the count read is not a multiple of five (the last stage is filled up with
//   pass-through values);
// - text other than white space and '#' comments follows the 40th number (the stages
//   after the eighth are dropped).
// The reader looks at most kLookAheadBytes beyond the point where it stopped; what lies
// further is not looked at (a comment trailer longer than that hides what follows it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

enum class CoeffStop {
    End,  // the file ended (or could not be read further)
    Text, // text that is not a number
    Limit // the 40th number was read
};

struct CoeffDiagnostic {
    static constexpr std::size_t kShownBytes = 48;            // of the text, at most
    static constexpr std::uint64_t kLookAheadBytes = 1 << 20; // beyond the stop

    int numbers = 0; // numbers read and stored, 0 to 40
    CoeffStop stop = CoeffStop::End;
    bool textLeft = false; // text other than white space and comments was not read
    // Text: the line (from 1) where reading stopped; Limit: the line of the first text left
    // unread (0 when none); End: the line of the last number read (0 when none).
    std::uint64_t line = 0;
    // The bytes of the file from that point to the end of the line (not for End), as the
    // file holds them, at most kShownBytes (cut at a character boundary); cut says the
    // line goes on. Shown through PrintableText, never raw.
    std::string text;
    bool cut = false;

    bool Warns() const {
        return (numbers % 5 != 0) || (stop == CoeffStop::Text && (numbers == 0 || textLeft)) ||
               (stop == CoeffStop::Limit && textLeft);
    }
    // The text made safe to show, in quotes, "..." after it when the line goes on.
    std::string QuotedText() const;
};

// The one-line reason of the warning for the command line, in English, without the file's
// name: "line 1: reading stopped at \"...\", not a number; 1 number read, ...". Empty when
// no warning is due.
std::string CoeffWarningReason(const CoeffDiagnostic& d);

// What the user is told to do with a file of another format; one place, so that the
// advice can point elsewhere later.
inline constexpr std::string_view kForeignCoefficientsAdvice =
    "a file of another format is converted with kestrin-cli convert first";

} // namespace kestrin
