/*
 * Wraps a QStatusBar whose labels serve as panes and text fields. Create must succeed first, then
 * SetIndicators makes the labels; until then there are no panes, and text given to the two fields
 * is dropped. Afterwards the setters write straight into the labels, which also hold the current
 * text, so the getters read it back from there. The Qt widgets belong to the frame's window, and
 * this class keeps plain pointers to them.
 */
#include "StatusBar.h"

#include "AppContext.h"
#include "FrameBase.h"
#include "KeyboardLocks.h"
#include "QtStrings.h"
#include "StandardIds.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <cassert>

namespace kestrin {

using internal::FromQt;
using internal::ToQt;

namespace {

// The cast is valid only because the pane widgets and both field pointers are set from QLabel
// objects; storing another widget type there would break it.
QLabel* LabelOf(void* widget) {
    return static_cast<QLabel*>(widget);
}

} // namespace

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;

bool CStatusBar::Create(CFrameBase* parent, std::uint32_t style, int id) {
    CAppContext::Current()->LogService("CreateStatusBar");
    // A second Create is refused, so the bar, its parent and its id stay those of the first
    // successful call.
    if (parent == nullptr || parent->Window() == nullptr || m_pBar != nullptr) {
        return false;
    }
    m_pParent = parent;
    m_nStyle = style;
    m_nId = id;
    m_pBar = new QStatusBar(parent->Window());
    m_pBar->setObjectName(QStringLiteral("StatusBar%1").arg(id));
    if ((style & CBRS_BORDER_TOP) != 0) {
        m_pBar->setStyleSheet(QStringLiteral("QStatusBar { border-top: 1px solid palette(mid); }"));
    }
    // The frame puts the bar along its lower edge; that is the only place it has for one.
    parent->Window()->setStatusBar(m_pBar);
    m_pBar->setVisible((style & WS_VISIBLE) != 0);
    parent->AddControlBar(this);
    return true;
}

bool CStatusBar::SetIndicators(const int* ids, int count) {
    CAppContext* app = CAppContext::Current();
    assert(app != nullptr);
    app->LogService("SetIndicators");
    if (m_pBar == nullptr || ids == nullptr || count <= 0) {
        return false;
    }
    // The new panes are gathered in a local list first, so a missing string returns false with the
    // old panes and their labels still in place.
    std::vector<CPane> panes;
    for (int i = 0; i < count; ++i) {
        CPane pane;
        pane.id = ids[i];
        if (pane.id != ID_SEPARATOR) {
            const auto text = app->Resources().FindString(pane.id);
            if (!text) {
                return false;
            }
            pane.label = std::string(*text);
        }
        panes.push_back(std::move(pane));
    }
    // Deleting a label also takes it out of the bar. The old pointers dangle only until the next
    // statement replaces the list.
    for (CPane& old : m_panes) {
        delete LabelOf(old.widget);
    }
    m_panes = std::move(panes);
    // The fields sit right of the message pane, left of the indicators: made before them.
    for (void** field : {&m_pPointer, &m_pInfo}) {
        // The fields are made once and survive later calls. New indicators are appended after
        // them, so the order from left to right stays pointer field, information field,
        // indicators.
        if (*field == nullptr) {
            auto* label = new QLabel(m_pBar);
            label->setTextFormat(Qt::PlainText);
            label->setVisible(false);
            // A long text takes the room there is, cut at the right; it never makes the
            // window wider (a label's least width is otherwise its whole text's).
            label->setMinimumWidth(1);
            m_pBar->addPermanentWidget(label);
            *field = label;
        }
    }
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        CPane& pane = m_panes[i];
        auto* label = new QLabel(m_pBar);
        pane.widget = label;
        label->setTextFormat(Qt::PlainText);
        // Position decides the layout, not the id: the first pane goes to the left and takes the
        // spare width, even if it is an indicator. With the ids 0, CAPS and NUM, the message pane
        // stretches and the other two sit sunken at the right.
        if (i == 0) {
            m_pBar->addWidget(label, 1);
        } else {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(Qt::AlignCenter);
            // Sized for the indicator's text, so the bar does not move when it appears.
            const QFontMetrics fm = label->fontMetrics();
            // Text 24 pixels wide gives a minimum width of 32. The label itself starts empty;
            // UpdateKeyIndicators or SetPaneText fills it.
            label->setMinimumWidth(fm.horizontalAdvance(ToQt(pane.label)) + 8);
            m_pBar->addPermanentWidget(label);
        }
    }
    if (!m_panes.empty() && m_panes[0].id == ID_SEPARATOR) {
        LabelOf(m_panes[0].widget)->setText(ToQt(app->LoadString(IDS_IDLE_MESSAGE)));
    }
    return true;
}

// An index runs from 0 to PaneCount() - 1. Only the assert checks it, so a build with NDEBUG
// indexes the list unchecked.
int CStatusBar::PaneId(int index) const {
    assert(index >= 0 && index < PaneCount());
    return m_panes[static_cast<std::size_t>(index)].id;
}

std::string CStatusBar::PaneText(int index) const {
    assert(index >= 0 && index < PaneCount());
    return FromQt(LabelOf(m_panes[static_cast<std::size_t>(index)].widget)->text());
}

std::string CStatusBar::PaneLabel(int index) const {
    assert(index >= 0 && index < PaneCount());
    return m_panes[static_cast<std::size_t>(index)].label;
}

void CStatusBar::SetPaneText(int index, std::string_view text) {
    assert(index >= 0 && index < PaneCount());
    LabelOf(m_panes[static_cast<std::size_t>(index)].widget)->setText(ToQt(text));
}

// Without a message pane in front the text is dropped, so a prompt cannot overwrite an indicator.
void CStatusBar::SetMessageText(std::string_view text) {
    if (PaneCount() > 0 && PaneId(0) == ID_SEPARATOR) {
        SetPaneText(0, text);
    }
}

// Null locks mean the state is unknown, and the four lock indicators are then blanked.
void CStatusBar::UpdateKeyIndicators(const CKeyboardLocks* locks) {
    for (CPane& pane : m_panes) {
        bool on = false;
        switch (pane.id) {
        case ID_INDICATOR_CAPS:
            on = locks != nullptr && locks->capsLock;
            break;
        case ID_INDICATOR_NUM:
            on = locks != nullptr && locks->numLock;
            break;
        case ID_INDICATOR_SCRL:
            on = locks != nullptr && locks->scrollLock;
            break;
        case ID_INDICATOR_KANA:
            on = locks != nullptr && locks->kanaLock;
            break;
        default:
            // This continues the outer loop and skips setText below, so the message pane and
            // indicators other than the lock keys keep their text.
            continue;
        }
        LabelOf(pane.widget)->setText(on ? ToQt(pane.label) : QString());
    }
}

namespace {

// Hiding the label for an empty text is what gives its room back to the bar.
void SetField(void* field, std::string_view text) {
    if (field != nullptr) {
        LabelOf(field)->setText(ToQt(text));
        LabelOf(field)->setVisible(!text.empty());
    }
}

std::string FieldText(void* field) {
    return field != nullptr ? FromQt(LabelOf(field)->text()) : std::string();
}

} // namespace

void CStatusBar::SetInfoText(std::string_view text) {
    SetField(m_pInfo, text);
}

std::string CStatusBar::InfoText() const {
    return FieldText(m_pInfo);
}

void CStatusBar::SetPointerText(std::string_view text) {
    SetField(m_pPointer, text);
}

std::string CStatusBar::PointerText() const {
    return FieldText(m_pPointer);
}

bool CStatusBar::IsVisible() const {
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // frame's window is not shown yet.
    return m_pBar != nullptr && !m_pBar->isHidden();
}

void CStatusBar::Show(bool visible) {
    if (m_pBar != nullptr) {
        m_pBar->setVisible(visible);
    }
}

QStatusBar* CStatusBar::Widget() const {
    return m_pBar;
}

} // namespace kestrin
