// GoogleTest main for tests that need Qt's GUI classes (fonts, painters, images). They run on
// the offscreen platform, which the test's environment selects; listing the tests (as the
// build does to register them) needs no platform at all.

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
