/*
 * Reads the lock keys' state, asking the test hook first and then, when built with
 * KESTRIN_HAVE_X11 and the XKB header, the X server through its named indicators.
 */
#include "KeyboardLocks.h"

#include "TestHook.h"

#include <QGuiApplication>

#if __has_include(<X11/XKBlib.h>) && defined(KESTRIN_HAVE_X11)
#include <X11/XKBlib.h>
#define KESTRIN_QUERY_X11 1
#endif

namespace kestrin {

#ifdef KESTRIN_QUERY_X11
namespace {

// Passing True keeps XInternAtom from creating the atom. A name the server does not know gives
// None and, like a failed query, reads as off.
bool NamedIndicator(Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) {
        return false;
    }
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) {
        return false;
    }
    return on != False;
}

} // namespace
#endif

std::optional<CKeyboardLocks> QueryKeyboardLocks() {
    // The hook is asked before the application object is looked at, so an override needs no
    // QGuiApplication; it may also answer nullopt.
    if (CTestHook* hook = TestHook()) {
        std::optional<CKeyboardLocks> locks;
        if (hook->KeyboardLocksOverride(locks)) {
            return locks;
        }
    }
#ifdef KESTRIN_QUERY_X11
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui == nullptr) {
        return std::nullopt;
    }
    // Null when Qt runs on a platform other than X11.
    auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) {
        return std::nullopt;
    }
    Display* display = x11->display();
    CKeyboardLocks state;
    state.capsLock = NamedIndicator(display, "Caps Lock");
    state.numLock = NamedIndicator(display, "Num Lock");
    state.scrollLock = NamedIndicator(display, "Scroll Lock");
    state.kanaLock = NamedIndicator(display, "Kana");
    return state;
#else
    return std::nullopt;
#endif
}

} // namespace kestrin
