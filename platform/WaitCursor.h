#pragma once
// The busy cursor for the life of the object: the application's whole window shows it
// from the constructor on and the cursor before it comes back in the destructor. Objects
// nest. Made with no application (a test without a window, the command line) it does
// nothing.

namespace kestrin {

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // How many busy cursors are shown now, for tests.
    static int Depth();

private:
    bool m_bShown = false;
};

} // namespace kestrin
