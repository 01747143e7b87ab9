// Which platform and display the program expects Qt to start, read from the arguments and
// the environment as Qt reads them; and when the window is refused before Qt is asked.

#include "WindowSystemStart.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::test {
namespace {

// Sets the variables for its lifetime (nullopt: unset) and puts the old values back.
class CScopedEnvironment {
public:
    // The map holds each name once, so each variable is saved exactly once, before its first
    // change. Two guards over the same names must end in reverse order of creation, as nested
    // scopes do, or the older values would not come back last.
    explicit CScopedEnvironment(const std::map<std::string, std::optional<std::string>>& vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied into a string before Set runs, because setenv or unsetenv
            // may invalidate the pointer that getenv returned.
            m_saved.emplace_back(name,
                                 old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so one
    // test's variables don't reach the next.
    ~CScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            Set(name, value);
        }
    }
    // A copy would restore the same variables a second time, at the end of its own lifetime.
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    // An empty string and nullopt differ here: the first leaves the variable present with no text,
    // the second removes it. The last argument of setenv makes it replace a value that is already
    // there.
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // nullopt records that the variable did not exist, so the destructor removes it again instead
    // of leaving it empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(WindowSystemRequest, ReadsThePlatformAndDisplayAsQtDoes) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // These go into QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE, in that
        // order.
        std::optional<std::string> qpa, display, wayland, session;
        bool xOnly;
        // Must not be null, since the loop reads its first character; "" stands for no display.
        const char* expectedDisplay;
    };
    // The display is expected even where xOnly is false: "-platform offscreen" over "xcb" gives
    // false, yet the display stays ":3". In a list the first entry that isn't empty decides, so
    // ";xcb;" gives true and "wayland;xcb" false.
    const Case cases[] = {
        {"the default, DISPLAY", {}, std::nullopt, ":3", std::nullopt, std::nullopt, true, ":3"},
        {"the default in a Wayland session",
         {},
         std::nullopt,
         ":3",
         "wayland-0",
         std::nullopt,
         false,
         ":3"},
        {"the default, a session said to be Wayland",
         {},
         std::nullopt,
         ":3",
         std::nullopt,
         "wayland",
         false,
         ":3"},
        {"the default, an X session", {}, std::nullopt, ":3", std::nullopt, "x11", true, ":3"},
        {"xcb", {}, "xcb", ":3", "wayland-0", std::nullopt, true, ":3"},
        {"xcb with options", {}, "xcb:nograb", ":3", std::nullopt, std::nullopt, true, ":3"},
        {"a list with X and empty entries",
         {},
         ";xcb;",
         ":3",
         std::nullopt,
         std::nullopt,
         true,
         ":3"},
        {"a list with Wayland first",
         {},
         "wayland;xcb",
         ":3",
         std::nullopt,
         std::nullopt,
         false,
         ":3"},
        {"offscreen", {}, "offscreen", std::nullopt, std::nullopt, std::nullopt, false, ""},
        {"-platform wins over the variable",
         {"-platform", "offscreen"},
         "xcb",
         ":3",
         std::nullopt,
         std::nullopt,
         false,
         ":3"},
        {"--platform",
         {"--platform", "xcb"},
         "offscreen",
         ":3",
         std::nullopt,
         std::nullopt,
         true,
         ":3"},
        {"-platform without a value",
         {"-platform"},
         "xcb",
         ":3",
         std::nullopt,
         std::nullopt,
         true,
         ":3"},
        {"-display wins over DISPLAY",
         {"-display", ":8.1"},
         "xcb",
         ":3",
         std::nullopt,
         std::nullopt,
         true,
         ":8.1"},
        {"--display, no DISPLAY",
         {"--display", "host:2"},
         "xcb",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         "host:2"},
        {"a file named like a display",
         {"some.wav"},
         "xcb",
         ":3",
         std::nullopt,
         std::nullopt,
         true,
         ":3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four variables are set or removed for each case, so the session the tests run in
        // can't change a result.
        const CScopedEnvironment env({{"QT_QPA_PLATFORM", c.qpa},
                                      {"DISPLAY", c.display},
                                      {"WAYLAND_DISPLAY", c.wayland},
                                      {"XDG_SESSION_TYPE", c.session}});
        // The first element takes the place of the program name, so the case's own arguments start
        // at index 1.
        std::vector<std::string> storage = {"kestrin"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        // These pointers lead into the strings in storage, so storage must be complete before they
        // are taken; a later insertion could move the strings.
        std::vector<char*> argv;
        argv.reserve(storage.size());
        for (std::string& s : storage) {
            argv.push_back(s.data());
        }
        const CWindowSystemRequest r =
            ReadWindowSystemRequest(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(r.xOnly, c.xOnly);
        EXPECT_EQ(r.display, c.expectedDisplay);
        // Derived from the expected text: ":8.1" expects true, "" expects false.
        EXPECT_EQ(r.displaySet, *c.expectedDisplay != '\0');
    }
}

// (The X server itself is asked in a child process; that is tried from outside, on real
// sockets, by unreachable_display.py.)
TEST(WindowSystemRequest, RefusedBeforeQtOnlyWhereNothingCanServe) {
    struct Case {
        const char* what;
        std::optional<std::string> qpa, display, wayland;
        const char* problem; // part of the line, nullptr for none
    };
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt,
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"X asked for without a display", "xcb", std::nullopt, std::nullopt, "DISPLAY is not set"},
        {"another platform: left to Qt", "offscreen", std::nullopt, std::nullopt, nullptr},
        {"Wayland only: left to Qt", std::nullopt, std::nullopt, "wayland-0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The session type is removed in every case, as the table has no column for it and a value
        // inherited from the desktop could sway the outcome.
        const CScopedEnvironment env({{"QT_QPA_PLATFORM", c.qpa},
                                      {"DISPLAY", c.display},
                                      {"WAYLAND_DISPLAY", c.wayland},
                                      {"XDG_SESSION_TYPE", std::nullopt}});
        std::string name = "kestrin";
        char* argv[] = {name.data(), nullptr};
        const std::optional<std::string> problem = WindowSystemProblem(1, argv);
        if (c.problem == nullptr) {
            // The streamed text is evaluated only when the check fails, which is when problem
            // holds a value to dereference.
            EXPECT_FALSE(problem.has_value()) << *problem;
        } else {
            // ASSERT leaves the whole test on failure, skipping the remaining cases, because the
            // next line dereferences problem.
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

} // namespace
} // namespace kestrin::test
