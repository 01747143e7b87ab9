/*
 * Takes the process from its arguments to its exit status. `--version` and `--help` are answered
 * before anything touches the window system. After that the order matters: display check,
 * QApplication, translation, the application's arguments, InitInstance, Run.
 */
#include "ApplicationMain.h"

#include "Application.h"
#include "QtStrings.h"
#include "WindowSystemStart.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <cassert>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

namespace {

// The program's own name, as scripts read it beside kestrin-cli's; the product name of the
// version block belongs to the About box.
void PrintVersion(const CApplication& app) {
    const CVersionBlock& v = app.Resources().version;
    std::printf("kestrin %u.%u.%u.%u\n", v.productVersion[0], v.productVersion[1],
                v.productVersion[2], v.productVersion[3]);
}

} // namespace

bool LoadPlatformTranslation() {
    assert(qApp != nullptr);
    // installTranslator keeps only the pointer, so the translator must live as long as the
    // application; qApp as its parent sees to that.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

int RunApplication(int argc, char** argv) {
    CApplication* app = CApplication::Current();
    if (app == nullptr) {
        std::fputs("kestrin: no application object\n", stderr);
        return 1;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        PrintVersion(*app);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::puts("usage: kestrin [FILE] | --help | --version\n"
                  "Opens the main window, with FILE as its document when one is given.");
        return 0;
    }
    if (const std::optional<std::string> problem = WindowSystemProblem(argc, argv)) {
        std::fprintf(stderr, "kestrin: %s\n", problem->c_str());
        return 1;
    }
    // The request is read before QApplication's constructor takes the options it knows out of argc
    // and argv. The guard spans that constructor alone.
    auto guard = std::make_unique<CWindowSystemStartGuard>(ReadWindowSystemRequest(argc, argv));
    QApplication qapp(argc, argv);
    guard.reset();
    // Closing the last window does not end the event loop; it has to be quit explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(internal::ToQt(app->AppName()));
    static_cast<void>(LoadPlatformTranslation());

    std::vector<std::string> args;
    const QStringList qargs = QCoreApplication::arguments();
    // Qt's own options are already gone from this list; index 0 is the program's name.
    for (qsizetype i = 1; i < qargs.size(); ++i) {
        args.push_back(QFile::encodeName(qargs[i]).toStdString());
    }
    app->SetArguments(std::move(args));
    if (!app->InitInstance()) {
        // ExitInstance runs after a failed InitInstance too, but its result is dropped.
        app->ExitInstance();
        return 1;
    }
    return app->Run();
}

} // namespace kestrin
