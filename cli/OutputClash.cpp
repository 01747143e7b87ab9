/*
 * Decides whether writing an output would destroy the input, and supplies the case folding that
 * this and the batch check compare names with. LandsOnInput goes from cheap to costly: file
 * identity first, then folded names, then the folders, and last the question to the folder itself.
 * Folding only finds candidates; the folder has the final word.
 */
#include "OutputClash.h"

#include "ReplacingFileSink.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::cli {

// Decodes UTF-8 by hand, one code point at a time. The bytes C3 89 give extra = 1, the mask 0x1F
// leaves 3, and 3 << 6 | 9 is 0xC9, which folds to 0xE9. If the locale cannot be made, only ASCII
// letters are folded.
std::u32string CaseFolded(const std::string& name) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::u32string out;
    out.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    while (p < end) {
        char32_t c = *p;
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xE  ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        // Also guards the reads of p[k] below: a sequence cut off by the end of the name is not
        // followed.
        bool valid = extra >= 0 && end - p > extra;
        if (valid && extra > 0) {
            c &= 0x3FU >> extra;
            for (int k = 1; k <= extra; ++k) {
                if ((p[k] & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                c = (c << 6) | (p[k] & 0x3F);
            }
        }
        if (!valid) {
            out.push_back(0x110000U + *p); // beyond Unicode: meets only the same byte
            ++p;
            continue;
        }
        p += extra + 1;
        if (c < 0x80) {
            c = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        } else if (utf8 != nullptr) {
            // Upper case first, so that lower-case variants of one capital meet: both Greek small
            // sigmas become the same letter.
            c = static_cast<char32_t>(
                ::towlower_l(::towupper_l(static_cast<wint_t>(c), utf8), utf8));
        }
        out.push_back(c);
    }
    return out;
}

namespace {

bool RegularFile(const std::string& path, int fdForDash, struct stat& st) {
    // A dash is examined through its descriptor, which finds the file behind a shell redirection.
    const int rc = path == "-" ? ::fstat(fdForDash, &st) : ::stat(path.c_str(), &st);
    return rc == 0 && S_ISREG(st.st_mode);
}

// The folder and the name in it; the folder of a bare name is ".".
void Split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    // For "/a.wav" the part before the slash is empty, so the root is named outright.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool LandsOnInput(const std::string& inPath, const std::string& outPath) {
    struct stat in {};
    struct stat out {};
    // An output that does not exist yet fails here and cannot be the input.
    if (!RegularFile(inPath, STDIN_FILENO, in) || !RegularFile(outPath, STDOUT_FILENO, out) ||
        in.st_dev != out.st_dev) {
        return false;
    }
    if (in.st_ino == out.st_ino) {
        return true;
    }
    if (inPath == "-" || outPath == "-") {
        return false;
    }
    std::string inFolder;
    std::string inName;
    std::string outFolder;
    std::string outName;
    Split(inPath, inFolder, inName);
    Split(outPath, outFolder, outName);
    struct stat inDir {};
    struct stat outDir {};
    // Equal names in one folder would have matched by inode above, so only differing spellings are
    // left to ask about.
    return inName != outName && CaseFolded(inName) == CaseFolded(outName) &&
           ::stat(inFolder.c_str(), &inDir) == 0 && ::stat(outFolder.c_str(), &outDir) == 0 &&
           inDir.st_dev == outDir.st_dev && inDir.st_ino == outDir.st_ino &&
           CReplacingFileSink::FolderTakesAsOne(outFolder, inName, outName);
}

} // namespace kestrin::cli
