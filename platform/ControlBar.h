#pragma once
// A control bar: a bar along an edge of the frame, the status bar being the one there is.
// The frame keeps its bars (CFrameBase::AddControlBar), finds them by window id, shows and
// hides them for their toggle commands, gives their message pane the menu prompts and the
// idle message, and keeps their lock-key indicators current.

#include <string_view>

namespace kestrin {

struct CKeyboardLocks;

class CControlBar {
public:
    CControlBar() = default;
    virtual ~CControlBar() = default;
    CControlBar(const CControlBar&) = delete;
    CControlBar& operator=(const CControlBar&) = delete;

    // The bar's window id, the number of its toggle command.
    virtual int GetDlgCtrlID() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void Show(bool visible) = 0;
    // Shows the text in the bar's message pane; nothing for a bar without one.
    virtual void SetMessageText(std::string_view text) = 0;
    // Shows the lock-key indicators per the state (all off when unknown).
    virtual void UpdateKeyIndicators(const CKeyboardLocks* locks) = 0;
};

} // namespace kestrin
