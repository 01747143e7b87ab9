// kestrin-cli-draw: the draw verb of kestrin-cli, the one part of the command line that needs
// Qt. kestrin-cli starts it with its own arguments ("draw" and what follows); its messages
// are kestrin-cli's.

#include "CliCommon.h"
#include "Verbs.h"

#include <string_view>

int main(int argc, char** argv) {
    using namespace kestrin::cli;
    if (argc < 2 || std::string_view(argv[1]) != "draw") {
        return UsageError("kestrin-cli-draw is started by kestrin-cli draw");
    }
    return RunDraw(Args(argv + 2, argv + argc));
}
