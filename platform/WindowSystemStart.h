#pragma once
// Starting the window system without being ended or held by it. Qt ends the process (with
// an abort) when its platform cannot start, for instance when DISPLAY names an X server
// that is not there, and waits forever on one that accepts the connection but never
// answers. The program instead says in one line what it could not reach and ends with
// status 1, as it does when no display is set at all.
//
// Which platform Qt will start is read as Qt reads it: the `-platform` argument (or
// `--platform`), else QT_QPA_PLATFORM (a list separated by ';', each name possibly followed
// by ':' and options), else X, unless a Wayland session is announced. The X display is the
// `-display` argument (or `--display`), else DISPLAY.

#include <optional>
#include <string>

namespace kestrin {

// What Qt is going to be asked for.
struct CWindowSystemRequest {
    std::string platforms; // the list asked for; empty: Qt's default
    bool xOnly = false;    // only X can serve it
    std::string display;   // the X display's name; empty when none is given
    bool displaySet = false;
};

CWindowSystemRequest ReadWindowSystemRequest(int argc, char** argv);

// Why the window cannot be opened, as the line to print without the program's name, or
// nullopt when nothing stands in the way that can be seen before Qt starts: with no display
// of any kind set; and, when only X can serve, an X server that cannot be reached at the
// display or that has not answered within `answerSeconds`. The X server is asked in a child
// process, which is killed when it has not answered by then. When it has answered, the child
// keeps its connection until the start guard below is destroyed (at the latest until this
// process ends): an X server resets when its last client goes, and during the reset it
// refuses new connections, Qt's among them.
std::optional<std::string> WindowSystemProblem(int argc, char** argv, int answerSeconds = 10);

// While it lives, a fatal message from Qt (its platform could not start after all) prints
// one line naming the platform and display and ends the process with status 1; Qt's other
// messages are held back and passed on when it goes, so that a failed start prints nothing
// else. For the construction of the application object only; its end also lets the X server
// probe of WindowSystemProblem go, Qt being connected by then.
class CWindowSystemStartGuard {
public:
    explicit CWindowSystemStartGuard(const CWindowSystemRequest& request);
    ~CWindowSystemStartGuard();
    CWindowSystemStartGuard(const CWindowSystemStartGuard&) = delete;
    CWindowSystemStartGuard& operator=(const CWindowSystemStartGuard&) = delete;
};

} // namespace kestrin
