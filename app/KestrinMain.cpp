// The process: the one application object, and the entry that runs it.

#include "ApplicationMain.h"
#include "AudioOutput.h"
#include "Kestrin.h"

#include <cstdio>
#include <cstdlib>

kestrin::CKestrinApp theApp;

int main(int argc, char** argv) {
    const int code = kestrin::RunApplication(argc, argv);
    // Once sound has played, the libraries' static destructors may meet the sound server's
    // thread still running (AudioOutput.h): the window is gone and everything written is
    // closed, so the process ends here with its streams flushed.
    if (kestrin::SoundSystemWasOpened()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
