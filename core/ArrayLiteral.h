#pragma once
// Arrays of numbers as people paste them from code: Python lists, numpy array calls and
// MATLAB/Octave matrices, each optionally assigned to a name. The bracket-literal sos reader
// and the b/a polynomial reader take a text apart through this one parser and then decide
// what the arrays mean.
//
// A text is a sequence of statements, one a line (a ';' at the top level also ends one):
//   [NAME =] VALUE [;]       NAME an identifier, dots allowed ("sos", "self.b"); a Python
//                            annotation "NAME: TYPE =" is passed over
//   NAME: NUMBERS            a bare row after a name and a colon ("b: 1 2 1"), numbers
//                            separated by blanks or commas up to the end of the line
//   import ... / from ... import ...   passed over (the lines a numpy snippet starts with)
//   "..." / """...""" / '...'   a string standing alone (a docstring), passed over
// VALUE is a bracket list, or a call np.array(LIST ...), numpy.array, array (numpy's repr),
// np.asarray or numpy.asarray, whose further arguments may only be keywords (dtype=...,
// which is passed over: the values are taken as written).
//
// Bracket lists:
//   - nested: a list of lists of numbers (Python's [[1, 2], [3, 4]], numpy's printed
//     [[1. 2.]\n [3. 4.]]); each inner list is a row. Deeper nesting is refused.
//   - flat: numbers separated by commas or blanks; ';' ends a row, and so does a line end
//     unless the row is empty or its last token is a comma (Python's lists running over
//     several lines). MATLAB's "..." continues a line (the rest of the line is a comment).
// Comments: '#' and '%' to the end of the line (not inside a string). Numbers: an optional sign,
// digits with an optional point, an optional exponent (DecimalNumber.h); a sign standing alone (an
// expression such as "1 - 0.5"), inf, nan and anything else are refused with the line.
//
// The parse is exact (CDecimalNumber) and does not know the numbers' meaning.

#include "DecimalNumber.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct ArrayStatement {
    std::string name; // "" for a value that stands alone
    int line = 0;     // line of the input (from 1) where the statement begins
    std::vector<std::vector<CDecimalNumber>> rows;
    std::vector<int> rowLines; // line where each row begins
    bool matrix = false;       // written as rows (nested, or split by ';' or line ends)
};

struct ArrayLiteralText {
    bool ok = false;
    std::string reason; // "line N: ..." when not ok; text shown through PrintableText
    std::vector<ArrayStatement> statements;
};

// True when the text carries a sign of code arrays: a '[' or an array call.
bool HasArrayLiteralMarker(std::string_view text);

// A UTF-8 byte-order mark at the start is passed over.
ArrayLiteralText ParseArrayLiterals(std::string_view text);

} // namespace kestrin
