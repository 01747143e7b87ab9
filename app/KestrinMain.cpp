// The process: the one application object, and the entry that runs it.

#include "ApplicationMain.h"
#include "Kestrin.h"

kestrin::CKestrinApp theApp;

int main(int argc, char** argv) {
    return kestrin::RunApplication(argc, argv);
}
