// Runs the window tests on Qt's offscreen platform: real widgets, no display. Unscripted
// dialogs are answered with Cancel at once (strict seams) so a test can never hang on one.
// Qt's own dialogs speak Japanese, as in the program.

#include "ApplicationMain.h"
#include "TestSeams.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1); // also for the test discovery run
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!kestrin::LoadPlatformTranslation()) {
        std::fputs("Qt's Japanese translation (qtbase_ja) is not installed\n", stderr);
        return 1;
    }
    kestrin::seams::SetStrict(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
