#pragma once
// The application: start-up in the order the framework expects, the About command, and the
// framework's new, open and printer-setup commands in its command table. It holds nothing
// of the analysis (the view does).

#include "Application.h"

namespace kestrin {

class CKestrinApp : public CApplication {
public:
    CKestrinApp();
    ~CKestrinApp() override;

    bool InitInstance() override;
    bool OnCommand(int id) override;

    // Shows the About dialog (100) modally; the result is not looked at.
    void OnAppAbout();

protected:
    // The same application on other resources (tests of failing start-ups).
    explicit CKestrinApp(const CResourceTable& resources);
};

} // namespace kestrin
