// The lock-key state as the X server tells it, under a real X server (run through
// tests/app/xvfb_session.py): the indicators of the status bar follow Caps Lock and Num Lock.

#include "KeyboardLocks.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace kestrin::test {
namespace {

void PressKey(const char* key) {
    const std::string cmd = std::string("xdotool key ") + key;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

TEST(X11Locks, FollowTheKeyboardOfTheServer) {
    const auto initial = QueryKeyboardLocks();
    ASSERT_TRUE(initial.has_value()) << "an X server can tell";
    struct Step {
        const char* key;
        bool caps, num;
    };
    const Step steps[] = {
        {"Caps_Lock", !initial->capsLock, initial->numLock},
        {"Num_Lock", !initial->capsLock, !initial->numLock},
        {"Caps_Lock", initial->capsLock, !initial->numLock},
        {"Num_Lock", initial->capsLock, initial->numLock},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        PressKey(step.key);
        const auto now = QueryKeyboardLocks();
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->capsLock, step.caps);
        EXPECT_EQ(now->numLock, step.num);
    }
}

} // namespace
} // namespace kestrin::test

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
