/*
 * Reads text of array assignments, such as "b = [1 2 1]" or "sos = np.array([[1, 0], [0, 1]])",
 * into statements holding rows of decimal numbers with their line numbers, or stops with a reason
 * that names a line. ParseArrayLiterals drops a leading byte order mark, has the comments stripped
 * and runs a recursive descent parser over the rest. The parser's methods share one position in
 * the text: Run collects statements, Statement takes the name, Value an array call or a list, List
 * and Flat the rows, and Number a single token. The first error ends the run.
 */
#include "ArrayLiteral.h"

#include "CommentFreeText.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace kestrin {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Leaves out '\n', which ends statements and rows and so is tested separately. '\r' counts as
// blank, so a "\r\n" line end acts like a plain '\n'.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// Compares ASCII ranges, so the result depends neither on the locale nor on whether char is
// signed; a byte of a multi-byte character never starts an identifier.
bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// Keeps messages short: a piece of 45 bytes shows its first 40 followed by "..." inside the
// quotes, one of exactly 40 is shown whole.
std::string Quoted(std::string_view s) {
    constexpr std::size_t kShown = 40;
    return "'" + PrintableText(s.substr(0, kShown)) + (s.size() > kShown ? "...'" : "'");
}

// The match is on the whole dotted name, so a call through another module alias is refused as not
// being an array of numbers.
bool IsArrayCall(std::string_view name) {
    return name == "np.array" || name == "numpy.array" || name == "array" || name == "np.asarray" ||
           name == "numpy.asarray";
}

// Each parsing method starts at m_i and, on success, leaves it just behind what it took. On
// failure the position no longer matters, because Run returns at once; a failing method only has
// to make sure that Error was called. An object serves one Run, since m_i is not set back. m_s
// must not change while parsing: Here and Number hand out views into it.
class CParser {
public:
    explicit CParser(CommentFreeText c) : m_s(std::move(c.text)), m_line(std::move(c.line)) {}

    ArrayLiteralText Run() {
        ArrayLiteralText out;
        for (;;) {
            SkipSpace();
            while (Peek() == ';') {
                ++m_i;
                SkipSpace();
            }
            if (AtEnd()) {
                break;
            }
            std::optional<ArrayStatement> st = Statement();
            if (!st) {
                // Statement returns nullopt both for an error and for text it passed over (an
                // import or a string standing alone); this flag tells them apart. It has to be
                // cleared here, or a later error would be taken for a skipped statement and the
                // loop would go on.
                if (m_skipped) {
                    m_skipped = false;
                    continue;
                }
                // Statements read before the error stay in the result beside the reason, so a
                // caller has to look at ok rather than at whether there are statements.
                out.reason = m_reason;
                return out;
            }
            out.statements.push_back(std::move(*st));
        }
        // Reached only at the end of the text. A text that is empty or holds only imports and
        // strings gets here too, with no statements.
        out.ok = true;
        return out;
    }

private:
    std::string m_s;
    std::vector<int> m_line;
    std::size_t m_i = 0;
    std::string m_reason;
    bool m_skipped = false; // the last statement was an import, passed over

    bool AtEnd() const { return m_i >= m_s.size(); }
    // The '\0' at the end equals none of the characters the parser looks for, so callers can
    // compare without a bounds test. Loops that run until some character turns up still need
    // AtEnd.
    char Peek() const { return AtEnd() ? '\0' : m_s[m_i]; }
    // The index is held to the last entry, so an error found at the end of the text still names a
    // line.
    int Line() const { return m_line[std::min(m_i, m_line.size() - 1)]; }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(m_s[m_i])) {
            ++m_i;
        }
    }
    void SkipSpace() {
        while (!AtEnd() && (IsBlank(m_s[m_i]) || m_s[m_i] == '\n')) {
            ++m_i;
        }
    }
    void SkipLine() {
        while (!AtEnd() && m_s[m_i] != '\n') {
            ++m_i;
        }
    }

    // Keeps the first message, which is the most specific, if a caller reports again on the way
    // out. The nullopt lets methods returning an optional write "return Error(...)"; those
    // returning bool ignore it and return false themselves.
    std::nullopt_t Error(int line, const std::string& what) {
        if (m_reason.empty()) {
            m_reason = "line " + std::to_string(line) + ": " + what;
        }
        return std::nullopt;
    }

    // The piece of text from the current position to the next separator, for messages.
    std::string_view Here() const {
        std::size_t j = m_i;
        while (j < m_s.size() && !IsBlank(m_s[j]) && m_s[j] != '\n') {
            ++j;
        }
        return std::string_view(m_s).substr(m_i, j - m_i);
    }

    // An identifier with dots ("np.array", "self.sos").
    std::string Ident() {
        std::string id;
        while (!AtEnd() && IsIdentStart(m_s[m_i])) {
            while (!AtEnd() && IsIdentChar(m_s[m_i])) {
                id.push_back(m_s[m_i++]);
            }
            // A dot is taken only when an identifier follows: "np.array" is read whole, while
            // "b1.5" gives "b1" and leaves ".5" in place. Without an identifier at the position
            // the result is empty and nothing is consumed, which callers use as a test.
            if (Peek() == '.' && m_i + 1 < m_s.size() && IsIdentStart(m_s[m_i + 1])) {
                id.push_back('.');
                ++m_i;
            } else {
                break;
            }
        }
        return id;
    }

    std::optional<ArrayStatement> Statement() {
        ArrayStatement st;
        st.line = Line();
        if (Peek() == '"' || Peek() == '\'') {
            // A string standing alone: a docstring, passed over.
            const char q = Peek();
            // Three equal quotes open a string that may run over several lines; a single quote
            // must be closed before the line ends. The empty string "" fails the triple test and
            // closes at its second quote.
            const bool triple = m_s.compare(m_i, 3, std::string(3, q)) == 0;
            const std::size_t close =
                m_s.find(triple ? std::string(3, q) : std::string(1, q), m_i + (triple ? 3 : 1));
            const std::size_t eol = m_s.find('\n', m_i);
            if (close == std::string::npos ||
                (!triple && eol != std::string::npos && eol < close)) {
                return Error(st.line, "unclosed string");
            }
            m_i = close + (triple ? 3 : 1);
            SkipBlanks();
            if (!AtEnd() && Peek() != '\n' && Peek() != ';') {
                return Error(Line(), "text after a string: " + Quoted(Here()));
            }
            m_skipped = true;
            return std::nullopt;
        }
        if (IsIdentStart(Peek())) {
            const std::size_t start = m_i;
            const std::string id = Ident();
            SkipBlanks();
            if (id == "import" || id == "from") {
                SkipLine();
                m_skipped = true;
                return std::nullopt;
            }
            // The second test keeps "==" from passing as an assignment; "b == [1]" falls through
            // to the error below.
            if (Peek() == '=' && (m_i + 1 >= m_s.size() || m_s[m_i + 1] != '=')) {
                ++m_i;
                SkipBlanks();
                st.name = id;
            } else if (Peek() == ':') {
                ++m_i;
                SkipBlanks();
                st.name = id;
                // An annotation ("sos: np.ndarray = ...") or a bare row ("b: 1 2 1").
                const std::size_t eol = m_s.find('\n', m_i);
                const std::size_t eq = m_s.find('=', m_i);
                // The '=' must stand on this line, or the one of a following assignment would be
                // taken. "sos: np.ndarray = [1 2]" starts with an identifier and resumes behind
                // its '=', while "b: 1 2 1" starts with a digit and is read as a bare row.
                if (eq != std::string::npos && (eol == std::string::npos || eq < eol) &&
                    IsIdentStart(Peek())) {
                    m_i = eq + 1;
                    SkipBlanks();
                } else {
                    if (!BareRow(st)) {
                        return std::nullopt;
                    }
                    return st;
                }
            } else if (IsArrayCall(id) && Peek() == '(') {
                // Value reads the callee itself, so the position goes back to its first letter;
                // the statement keeps no name.
                m_i = start; // the value is the call itself
            } else {
                return Error(st.line, Quoted(id) + " is not an array of numbers");
            }
        }
        if (!Value(st)) {
            return std::nullopt;
        }
        SkipBlanks();
        // One ';' may close the array, and then the line must end: "b = [1]; a = [2]" on one line
        // is refused, the same on two lines is read.
        if (Peek() == ';') {
            ++m_i;
            SkipBlanks();
        }
        if (!AtEnd() && Peek() != '\n') {
            return Error(Line(), "text after the array: " + Quoted(Here()));
        }
        return st;
    }

    // Takes numbers up to the line end, parted by blanks or commas in any number, so "1,,2" is two
    // numbers. Brackets and ';' are not accepted here: Number finds an empty token at them and
    // reports the character. The '\n' is left for Run.
    bool BareRow(ArrayStatement& st) {
        std::vector<CDecimalNumber> row;
        const int line = Line();
        while (!AtEnd() && Peek() != '\n') {
            if (IsBlank(Peek()) || Peek() == ',') {
                ++m_i;
                continue;
            }
            std::optional<CDecimalNumber> d = Number();
            if (!d) {
                return false;
            }
            row.push_back(std::move(*d));
        }
        if (row.empty()) {
            Error(line, st.name + ": holds no number");
            return false;
        }
        st.rows.push_back(std::move(row));
        st.rowLines.push_back(line);
        return true;
    }

    // Accepts a list as it stands or wrapped in one of the known array calls. Inside the
    // parentheses line ends count as space, so a call may spread over several lines.
    bool Value(ArrayStatement& st) {
        if (Peek() == '[') {
            return List(st);
        }
        const int line = Line();
        const std::string callee = Ident();
        if (!IsArrayCall(callee)) {
            Error(line, Quoted(callee.empty() ? Here() : std::string_view(callee)) +
                            " is not an array of numbers");
            return false;
        }
        SkipBlanks();
        if (Peek() != '(') {
            Error(line, callee + " without its '('");
            return false;
        }
        ++m_i;
        SkipSpace();
        if (Peek() != '[') {
            Error(Line(), callee + "(...) holds no list: " + Quoted(Here()));
            return false;
        }
        if (!List(st)) {
            return false;
        }
        // Keyword arguments only (dtype=...): the numbers stand as written.
        for (;;) {
            SkipSpace();
            if (Peek() == ')') {
                ++m_i;
                return true;
            }
            if (Peek() != ',') {
                Error(Line(), "in " + callee + "(...): " + Quoted(Here()));
                return false;
            }
            ++m_i;
            SkipSpace();
            // A trailing comma, as in "np.array([1, 2], dtype=float,)", is allowed: the next turn
            // of the loop consumes the ')'.
            if (Peek() == ')') {
                continue;
            }
            const std::string key = Ident();
            SkipBlanks();
            if (key.empty() || Peek() != '=') {
                Error(Line(), "in " + callee + "(...): only keyword arguments may follow the list");
                return false;
            }
            ++m_i;
            SkipBlanks();
            if (Peek() == '\'' || Peek() == '"') {
                const std::size_t close = m_s.find(Peek(), m_i + 1);
                const std::size_t eol = m_s.find('\n', m_i + 1);
                if (close == std::string::npos || (eol != std::string::npos && eol < close)) {
                    Error(Line(), "unclosed quote");
                    return false;
                }
                // Keyword values are passed over and not stored. Each is a quoted string on one
                // line or a dotted name such as np.float64; anything else, a number included, is
                // refused.
                m_i = close + 1;
            } else if (Ident().empty()) {
                Error(Line(), key + "= without a value");
                return false;
            }
        }
    }

    // At '['.
    bool List(ArrayStatement& st) {
        const int open = Line();
        ++m_i;
        SkipSpace();
        // The first character inside decides the form. Another '[' means nested rows, each in its
        // own brackets; anything else is one flat list, where line ends and ';' may part rows.
        if (Peek() != '[') {
            st.matrix = false;
            return Flat(st, open, true);
        }
        st.matrix = true;
        for (;;) {
            SkipSpace();
            if (Peek() == ']') {
                ++m_i;
                return true;
            }
            if (AtEnd()) {
                Error(open, "the '[' is never closed");
                return false;
            }
            if (Peek() != '[') {
                Error(Line(), "a number beside the rows: " + Quoted(Here()));
                return false;
            }
            const int rowOpen = Line();
            ++m_i;
            ArrayStatement row;
            if (!Flat(row, rowOpen, false)) {
                return false;
            }
            // With splitting off, Flat adds a row only at the ']', so there is at most one and
            // front() below is the whole of it. None at all means "[]", which is refused between
            // rows although a flat "[]" is accepted and gives no rows.
            if (row.rows.empty()) {
                Error(rowOpen, "an empty row");
                return false;
            }
            st.rows.push_back(std::move(row.rows.front()));
            st.rowLines.push_back(rowOpen);
            SkipSpace();
            // The comma between rows is optional, and one before the closing ']' does no harm. A
            // second comma in a row is reported as something beside the rows.
            if (Peek() == ',') {
                ++m_i;
            }
        }
    }

    // After the '['; up to and with the matching ']'. Rows end at ';' and, where
    // splitAtLineEnd, at a line end that does not follow a comma.
    bool Flat(ArrayStatement& st, int open, bool splitAtLineEnd) {
        std::vector<CDecimalNumber> row;
        int rowLine = Line();
        bool lastComma = false;
        bool explicitRows = false;
        // Callers step past the separator first, so the line noted here is that of the text behind
        // it. An empty row is dropped, which lets blank lines and a closing ';' pass. The clear()
        // is needed because a moved-from vector has no specified content.
        const auto endRow = [&]() {
            if (!row.empty()) {
                st.rows.push_back(std::move(row));
                st.rowLines.push_back(rowLine);
                row.clear();
            }
            rowLine = Line();
            lastComma = false;
        };
        for (;;) {
            if (AtEnd()) {
                Error(open, "the '[' is never closed");
                return false;
            }
            const char c = Peek();
            if (IsBlank(c)) {
                ++m_i;
            } else if (c == '\n') {
                // "[1 2", line end, "3 4]" gives two rows, but "[1, 2,", line end, "3]" gives one,
                // because the comma says the row goes on. In a nested list a line end is plain
                // space.
                if (splitAtLineEnd && !row.empty() && !lastComma) {
                    ++m_i;
                    endRow();
                    explicitRows = true;
                } else {
                    ++m_i;
                }
            } else if (c == ';') {
                if (!splitAtLineEnd) {
                    Error(Line(), "';' inside a row of a nested list");
                    return false;
                }
                ++m_i;
                endRow();
                explicitRows = true;
            } else if (c == ',') {
                // Refuses "[, 1]" and "[1, , 2]"; blanks leave lastComma set, so spacing does not
                // hide a doubled comma. "[1, 2,]" passes, as nothing checks the flag at the ']'.
                if (row.empty() || lastComma) {
                    Error(Line(), "a comma without a number before it");
                    return false;
                }
                lastComma = true;
                ++m_i;
            } else if (c == ']') {
                ++m_i;
                endRow();
                // Records that a row end was written, not that there are several rows: "[1 2;]"
                // holds one row and is still marked as a matrix.
                if (explicitRows) {
                    st.matrix = true;
                }
                return true;
            } else if (c == '[') {
                Error(Line(), "a list inside a row");
                return false;
            } else {
                std::optional<CDecimalNumber> d = Number();
                if (!d) {
                    return false;
                }
                row.push_back(std::move(*d));
                lastComma = false;
            }
        }
    }

    std::optional<CDecimalNumber> Number() {
        const int line = Line();
        const std::size_t start = m_i;
        while (!AtEnd()) {
            const char c = m_s[m_i];
            if (IsBlank(c) || c == '\n' || c == ',' || c == ';' || c == '[' || c == ']' ||
                c == '(' || c == ')') {
                break;
            }
            ++m_i;
        }
        const std::string_view tok = std::string_view(m_s).substr(start, m_i - start);
        // The position is on a delimiter the caller does not handle, such as '(' in a list, so the
        // message quotes that one character.
        if (tok.empty()) {
            ++m_i;
            return Error(line, Quoted(std::string_view(m_s).substr(start, 1)) + " is not a number");
        }
        CDecimalNumber::ParseStatus status = CDecimalNumber::ParseStatus::NotANumber;
        std::optional<CDecimalNumber> d = CDecimalNumber::Parse(tok, &status);
        if (d) {
            return d;
        }
        // Parse has already refused the token, so the rest only chooses the message. A refused
        // "np.inf" is cut to "inf" behind its last dot, and "-inf" loses its sign; both are then
        // called not finite.
        std::string lower;
        for (const char c : tok) {
            lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        }
        const std::size_t dot = lower.rfind('.');
        const std::string bare = dot == std::string::npos ? lower : lower.substr(dot + 1);
        const std::string body =
            !bare.empty() && (bare[0] == '-' || bare[0] == '+')
                ? bare.substr(1)
                : (!lower.empty() && (lower[0] == '-' || lower[0] == '+') ? lower.substr(1) : bare);
        if (body == "inf" || body == "infinity" || body == "nan") {
            return Error(line, Quoted(tok) + " is not finite");
        }
        // Tokens end at blanks, so the spaced expression "1 - 2" arrives as "1", "-" and "2" and
        // is caught at the lone sign.
        if (tok == "-" || tok == "+") {
            return Error(line, "a sign standing alone (an expression?) before " +
                                   Quoted(Here().empty() ? std::string_view("]") : Here()));
        }
        switch (status) {
        case CDecimalNumber::ParseStatus::OutOfRange:
            return Error(line, Quoted(tok) + " is out of range (beyond 1e400)");
        case CDecimalNumber::ParseStatus::TooManyDigits:
            return Error(line, Quoted(tok) + " has more than " +
                                   std::to_string(CDecimalNumber::kMaxDigits) +
                                   " significant digits");
        default:
            return Error(line, Quoted(tok) + " is not a number");
        }
    }
};

} // namespace

// A plain substring search over the raw text, so a '[' inside a comment counts as well. "array("
// also covers the np., numpy. and asarray spellings. A text of bare rows alone, such as "b: 1 2
// 1", has no marker, though ParseArrayLiterals can read it.
bool HasArrayLiteralMarker(std::string_view text) {
    return text.find('[') != std::string_view::npos ||
           text.find("array(") != std::string_view::npos;
}

ArrayLiteralText ParseArrayLiterals(std::string_view text) {
    // The mark is neither blank nor the start of an identifier, so left in place it would be read
    // as part of the first statement.
    if (text.starts_with(kBom)) {
        text.remove_prefix(kBom.size());
    }
    return CParser(StripComments(text)).Run();
}

} // namespace kestrin
