/*
 * Holds one hook pointer, unowned and null until set.
 */
#include "TestHook.h"

namespace kestrin {
namespace {

// Constant initialisation puts null here before any static constructor can call SetTestHook.
CTestHook* g_pHook = nullptr;

} // namespace

CTestHook* TestHook() {
    return g_pHook;
}

void SetTestHook(CTestHook* hook) {
    g_pHook = hook;
}

} // namespace kestrin
