/*
 * Finds out before Qt starts whether a window can be opened, and turns a failed start into one
 * readable line. ReadWindowSystemRequest takes platform and display from the arguments, then from
 * the environment; WindowSystemProblem reports a missing display or, for X alone, has a child
 * process try the connection. After a good answer that child stays connected, recorded in g_probe,
 * until the start guard is destroyed, so the guard must live until Qt has its own connection.
 * Meanwhile the guard holds back Qt's messages and hands them on at its end, while a fatal one
 * prints the prepared line and ends the process.
 */
#include "WindowSystemStart.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#ifdef KESTRIN_HAVE_XCB
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#endif

namespace kestrin {

namespace {

// An unset variable and an empty one give the same result, so an empty DISPLAY counts as no
// display.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// True when every platform of the list is X's.
bool OnlyX(std::string_view list) {
    // Stays false for a list with only empty entries, such as ";", which therefore does not count
    // as X.
    bool any = false;
    while (!list.empty()) {
        // "xcb:a=b;wayland" is cut into "xcb:a=b" and "wayland"; the part after the colon holds
        // options and is dropped, so the first passes and the second makes the result false.
        const std::size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        entry = entry.substr(0, entry.find(':'));
        if (entry.empty()) {
            continue;
        }
        if (entry != "xcb") {
            return false;
        }
        any = true;
    }
    return any;
}

#ifdef KESTRIN_HAVE_XCB

std::string ConnectionFailure(int code) {
    switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    default:
        return "no X server there accepts the connection";
    }
}

// The child that asked the X server, still connected, until ReleaseXServerProbe.
struct CProbe {
    pid_t pid = -1;
    int hold = -1; // closing it lets the child end
};
// Holds one probe at most and has no lock, so the probe and its release belong on one thread.
CProbe g_probe;

void ReapProbe(pid_t child) {
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the ended child as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void ReleaseXServerProbe() {
    if (g_probe.pid < 0) {
        return;
    }
    ::close(g_probe.hold);
    // The pipe must be closed first: the child sleeps in its read until then, and waiting for it
    // before would never end.
    ReapProbe(g_probe.pid);
    g_probe = {};
}

// Connects to the X server in a child process, so that a server that takes the connection
// and never answers holds only the child. The child's standard error, where the X library
// writes the reason a server gives for refusing, comes through the same pipe, followed by
// the connection's error code as the last byte. nullopt when the server answered; the child
// then stays connected until the start guard lets it go.
std::optional<std::string> AskXServer(const std::string& display, int answerSeconds) {
    // Lets an earlier probe go, so that a second call does not lose track of its child.
    ReleaseXServerProbe();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt; // no way to ask: let Qt try
    }
    // Nothing is ever written to this pipe. The child waits for its end-of-file, which comes when
    // the parent closes hold[1] or ends itself.
    int hold[2];
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    // The child goes on to call library code that allocates memory, so this has to run before the
    // process starts other threads: a lock one of them held would stay locked in the child.
    const pid_t child = ::fork();
    if (child < 0) {
        for (const int fd : {fds[0], fds[1], hold[0], hold[1]}) {
            ::close(fd);
        }
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        ::close(hold[1]);
        ::dup2(fds[1], STDERR_FILENO);
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
        // xcb_connect returns a connection object even on failure, so its error state can be asked
        // for without a null test.
        auto code = static_cast<unsigned char>(xcb_connection_has_error(connection));
        // Screens count from 0: display ":0.2" on a server with two screens gives 2 >= 2, an
        // invalid screen.
        if (code == 0 && screen >= xcb_setup_roots_length(xcb_get_setup(connection))) {
            code = XCB_CONN_CLOSED_INVALID_SCREEN; // connected, but that screen is not there
        }
        // Must come after the connection attempt, whose error text uses the same pipe, to be the
        // last byte. Closing both descriptors next gives the parent its end-of-file although the
        // child lives on.
        static_cast<void>(::write(fds[1], &code, 1));
        ::close(fds[1]);
        ::close(STDERR_FILENO);
        // Stay connected until the parent lets go (or ends): an X server that loses its last
        // client resets, and refuses whoever connects during the reset, which would be Qt.
        char byte = 0;
        // Returns 0 once the parent's end is closed. The _exit that follows skips exit handlers
        // and stream buffers copied from the parent.
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ::close(hold[0]);

    // One fixed end time for the whole loop: with 5 seconds, text arriving after 3 leaves about 2,
    // not 5 again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerSeconds);
    std::string received;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A timeout and a failed poll both leave ended false and are reported as no answer in
        // time.
        if (ready <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ended = true;
        } else if (received.size() < 4096) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    // Without the kill a child stuck in xcb_connect would keep ReapProbe waiting below.
    if (!ended) {
        ::kill(child, SIGKILL);
    }
    // Success is the end of the stream with 0 as its last byte. Otherwise the child is released
    // and reaped at once, as nothing needs its connection.
    const bool answered = ended && !received.empty() && received.back() == 0;
    if (answered) {
        g_probe = {child, hold[1]}; // connected; let go once Qt has its own connection
    } else {
        ::close(hold[1]);
        ReapProbe(child);
    }

    const std::string where = "cannot open the window on display " + Quoted(display) + ": ";
    if (!ended) {
        return where + "the X server did not answer within " + std::to_string(answerSeconds) +
               " seconds";
    }
    // The child ended before it could write its code.
    if (received.empty()) {
        return where + "the connection to the X server failed";
    }
    const int code = static_cast<unsigned char>(received.back());
    received.pop_back();
    if (code == 0) {
        return std::nullopt;
    }
    // The server's own words, on the one line.
    std::string reason;
    // Runs of line breaks and tabs become one space and other control characters vanish:
    // "a\n\nb\n" becomes "a b" once the trailing space is cut. The cast keeps bytes from 0x80 up,
    // as in UTF-8 text, from counting as negative.
    for (const char c : received) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!reason.empty() && reason.back() != ' ') {
                reason += ' ';
            }
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            reason += c;
        }
    }
    while (!reason.empty() && reason.back() == ' ') {
        reason.pop_back();
    }
    // The server's text is used only with the general connection error; the other codes have
    // wording of their own.
    if (code == XCB_CONN_ERROR && !reason.empty()) {
        return where + "the X server refuses the connection (" + reason + ")";
    }
    return where + ConnectionFailure(code);
}

#endif

// ----- the guard -----

struct CHeldMessage {
    // Qt's context holds bare pointers that need not outlast the handler call, so the strings are
    // copied for the later replay.
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

// Qt can report from any thread, so g_held is touched only under this mutex.
std::mutex g_guardMutex;
QtMessageHandler g_previousHandler = nullptr;
std::vector<CHeldMessage> g_held;
std::string g_fatalLine;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Ends the process without destructors, so the guard does not replay what it held. The probe's
    // child ends too, since its pipe closes with the process.
    if (type == QtFatalMsg) {
        // Qt would abort now; the line says what it could not start.
        std::fputs(g_fatalLine.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const std::lock_guard<std::mutex> lock(g_guardMutex);
    g_held.push_back({type, context.file != nullptr ? context.file : "",
                      context.function != nullptr ? context.function : "",
                      context.category != nullptr ? context.category : "", context.line, text});
}

} // namespace

CWindowSystemRequest ReadWindowSystemRequest(int argc, char** argv) {
    CWindowSystemRequest request;
    bool platformGiven = false;
    // An option in last place has no value and is ignored. A repeated option overrides the earlier
    // one, and the value is skipped, so it is not read as an option itself.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        // "--platform" becomes "-platform", so one comparison covers both spellings.
        if (arg.substr(0, 2) == "--") {
            arg.remove_prefix(1);
        }
        if (arg == "-platform") {
            request.platforms = argv[++i];
            platformGiven = true;
        } else if (arg == "-display") {
            request.display = argv[++i];
            request.displaySet = true;
        }
    }
    if (!platformGiven) {
        request.platforms = Environment("QT_QPA_PLATFORM");
    }
    if (!request.platforms.empty()) {
        request.xOnly = OnlyX(request.platforms);
    } else {
        // With no platform named, X is assumed only if nothing points to Wayland:
        // WAYLAND_DISPLAY=wayland-0 makes this false, and the X server is not asked.
        request.xOnly =
            Environment("WAYLAND_DISPLAY").empty() && Environment("XDG_SESSION_TYPE") != "wayland";
    }
    if (!request.displaySet) {
        request.display = Environment("DISPLAY");
        request.displaySet = !request.display.empty();
    }
    return request;
}

std::optional<std::string> WindowSystemProblem(int argc, char** argv, int answerSeconds) {
    const CWindowSystemRequest request = ReadWindowSystemRequest(argc, argv);
    if (request.platforms.empty() && !request.displaySet &&
        Environment("WAYLAND_DISPLAY").empty()) {
        return "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    if (!request.xOnly) {
        return std::nullopt; // another platform: the guard catches what goes wrong there
    }
    // Reached when X was named as the platform but no display is known.
    if (!request.displaySet) {
        return "no display to open the window on (DISPLAY is not set)";
    }
#ifdef KESTRIN_HAVE_XCB
    return AskXServer(request.display, answerSeconds);
#else
    static_cast<void>(answerSeconds);
    return std::nullopt;
#endif
}

// The handler and its state are global, so only one guard may live at a time: a second would save
// HoldMessage as the previous handler.
CWindowSystemStartGuard::CWindowSystemStartGuard(const CWindowSystemRequest& request) {
    std::string line = "kestrin: cannot open the window: the window system did not start (";
    line += request.platforms.empty() ? "Qt's default platform"
                                      : "platform " + Quoted(request.platforms);
    // Platform "xcb" and display ":0" end the line with (platform "xcb", display ":0").
    if (request.displaySet) {
        line += ", display " + Quoted(request.display);
    } else if (const std::string wayland = Environment("WAYLAND_DISPLAY"); !wayland.empty()) {
        line += ", Wayland display " + Quoted(wayland);
    }
    line += ")\n";
    const std::lock_guard<std::mutex> lock(g_guardMutex);
    g_fatalLine = std::move(line);
    g_held.clear();
    g_previousHandler = qInstallMessageHandler(HoldMessage);
}

CWindowSystemStartGuard::~CWindowSystemStartGuard() {
#ifdef KESTRIN_HAVE_XCB
    ReleaseXServerProbe();
#endif
    std::vector<CHeldMessage> held;
    QtMessageHandler previous = nullptr;
    {
        const std::lock_guard<std::mutex> lock(g_guardMutex);
        // Taken out under the lock but replayed after it is released, so a handler that logs in
        // turn does not meet a locked mutex.
        held.swap(g_held);
        previous = g_previousHandler;
        g_previousHandler = nullptr;
    }
    // Restored before the replay, so messages that arrive from now on go straight to the earlier
    // handler instead of into g_held.
    qInstallMessageHandler(previous);
    for (const CHeldMessage& m : held) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                         m.category.c_str());
        if (previous != nullptr) {
            previous(m.type, context, m.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.text)));
        }
    }
}

} // namespace kestrin
