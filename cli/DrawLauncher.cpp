// draw, as kestrin-cli serves it: the drawing needs Qt, which kestrin-cli does not link, so
// the verb is carried out by the separate program kestrin-cli-draw. It replaces this process
// (no shell, no search of PATH) with the same arguments, so its output, messages and exit
// status are the verb's own.

#include "CliCommon.h"
#include "FileMessage.h"
#include "Verbs.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef KESTRIN_DRAW_HELPER
#define KESTRIN_DRAW_HELPER "kestrin-cli-draw"
#endif
#ifndef KESTRIN_DRAW_HELPER_DIR
#define KESTRIN_DRAW_HELPER_DIR "../libexec/kestrin"
#endif

namespace kestrin::cli {
namespace {

// The folder of this program's own file, whatever name it was started by.
std::string OwnFolder(int& err) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        err = n < 0 ? errno : ENOENT;
        return {};
    }
    const std::string self(buf, static_cast<std::size_t>(n));
    const std::size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : self.substr(0, slash);
}

} // namespace

int RunDraw(const Args& args) {
    int err = 0;
    const std::string folder = OwnFolder(err);
    if (folder.empty()) {
        // Without /proc (a bare chroot) there is no telling where kestrin-cli lives.
        return Fail(FileMessage("draw", std::string("cannot find ") + KESTRIN_DRAW_HELPER +
                                            ": /proc/self/exe: " + std::strerror(err)));
    }
    // Beside kestrin-cli in the build tree, in the installed libexec folder otherwise.
    const std::string places[] = {
        folder,
        (std::filesystem::path(folder) / KESTRIN_DRAW_HELPER_DIR).lexically_normal().string()};

    std::vector<std::string> words;
    words.reserve(args.size() + 2);
    words.emplace_back();
    words.emplace_back("draw");
    words.insert(words.end(), args.begin(), args.end());

    int firstErr = 0; // a helper that exists but cannot run says more than a missing one
    for (const std::string& place : places) {
        const std::string helper = place + "/" + KESTRIN_DRAW_HELPER;
        words[0] = helper;
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        std::fflush(nullptr);
        ::execv(helper.c_str(), argv.data());
        if (firstErr == 0 || firstErr == ENOENT) {
            firstErr = errno;
        }
    }
    return Fail(FileMessage("draw", std::string("cannot run ") + KESTRIN_DRAW_HELPER + " (" +
                                        std::strerror(firstErr) + "; looked in " + places[0] +
                                        " and " + places[1] + ")"));
}

} // namespace kestrin::cli
