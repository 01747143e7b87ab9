#pragma once
// The status bar: a row of panes along the frame's lower edge. Pane 0 (id 0) is the message
// pane, which stretches and shows the idle message or a menu prompt; each other pane is an
// indicator named by a string id, sized to its string and showing it only while its state
// is on (the lock-key indicators CAP, NUM, SCRL and ｶﾅ follow the keyboard).
//
// Beside the panes, between the message pane and the indicators, two text fields that are
// not panes (PaneCount does not count them): the information field, which names what the
// program is working on, and the pointer field, which tells what lies under the pointer.
// Both are empty, and take no room, until a text is set.

#include "ControlBar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QStatusBar;

namespace kestrin {

class CFrameBase;

class CStatusBar final : public CControlBar {
public:
    CStatusBar();
    ~CStatusBar() override;

    // Creates the bar in the frame; the style's WS_VISIBLE shows it. false when the frame
    // has no window yet or the bar exists already.
    bool Create(CFrameBase* parent, std::uint32_t style, int id);
    // Gives the bar its panes; false when an id other than 0 has no string.
    bool SetIndicators(const int* ids, int count);

    int GetDlgCtrlID() const override { return m_nId; }
    std::uint32_t GetStyle() const { return m_nStyle; }
    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    int PaneId(int index) const;
    std::string PaneText(int index) const;
    // The text the pane shows while on (its string); empty for the message pane.
    std::string PaneLabel(int index) const;
    void SetPaneText(int index, std::string_view text);
    // The text of pane 0 when it is the message pane.
    void SetMessageText(std::string_view text) override;
    void UpdateKeyIndicators(const CKeyboardLocks* locks) override;

    void SetInfoText(std::string_view text);
    std::string InfoText() const;
    void SetPointerText(std::string_view text);
    std::string PointerText() const;

    bool IsVisible() const override;
    void Show(bool visible) override;

    QStatusBar* Widget() const;

private:
    struct CPane {
        int id = 0;
        std::string label;      // the indicator's text while on
        void* widget = nullptr; // the pane's label, owned by the bar's widget
    };
    CFrameBase* m_pParent = nullptr;
    int m_nId = 0;
    std::uint32_t m_nStyle = 0;
    QStatusBar* m_pBar = nullptr; // owned by the frame's window
    void* m_pInfo = nullptr;      // the two fields' labels, owned by the bar's widget
    void* m_pPointer = nullptr;
    std::vector<CPane> m_panes;
};

} // namespace kestrin
