#pragma once
// Command routing by id. Every object that can handle commands (application, document,
// frame, view, dialog) is a CCommandTarget; each class keeps its own table of handlers and
// overrides OnCommand to look in it first and then ask its base class, so a derived class's
// entry wins over its base's. A command that no table handles does nothing.
//
// The route through the objects (view, then document, then frame, then application) is the
// frame's (CFrameBase::RouteCommand).

#include <initializer_list>
#include <vector>

namespace kestrin {

// What a menu item looks like while its popup is open: filled in by update handlers.
class CCommandState {
public:
    explicit CCommandState(int id) : m_nId(id) {}
    int Id() const { return m_nId; }
    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(bool on = true) {
        m_bCheckable = true;
        m_bChecked = on;
    }
    bool Enabled() const { return m_bEnabled; }
    bool Checkable() const { return m_bCheckable; }
    bool Checked() const { return m_bChecked; }

private:
    int m_nId;
    bool m_bEnabled = true; // items are never disabled unless a handler says so
    bool m_bCheckable = false;
    bool m_bChecked = false;
};

class CCommandTarget;

// The id of the command whose handler runs now (0 outside any handler): a handler listed for
// several ids tells by it which one came.
int CurrentCommandId();

// Makes id the current command for its lifetime (the tables' dispatch does this).
class CCurrentCommandScope {
public:
    explicit CCurrentCommandScope(int id);
    ~CCurrentCommandScope();
    CCurrentCommandScope(const CCurrentCommandScope&) = delete;
    CCurrentCommandScope& operator=(const CCurrentCommandScope&) = delete;

private:
    int m_nPrevious;
};

class CCommandTarget {
public:
    CCommandTarget() = default;
    virtual ~CCommandTarget() = default;
    CCommandTarget(const CCommandTarget&) = delete;
    CCommandTarget& operator=(const CCommandTarget&) = delete;

    // Runs the handler of the command; true when one ran.
    virtual bool OnCommand(int id);
    // Lets an update handler describe the command's menu item; true when one ran.
    virtual bool OnUpdateCommand(CCommandState& state);
};

// One class's handlers: plain member functions without arguments or result, and update
// handlers taking the item's state. Handlers of a base class may be listed (the table
// then routes the id to the base's function).
template <class T> class CCommandTable {
public:
    using Handler = void (T::*)();
    using UpdateHandler = void (T::*)(CCommandState&);

    struct Entry {
        int id;
        Handler handler = nullptr;
        UpdateHandler update = nullptr;
    };

    CCommandTable(std::initializer_list<Entry> entries) : m_entries(entries) {}

    static Entry Update(int id, UpdateHandler update) { return Entry{id, nullptr, update}; }

    bool Dispatch(T& target, int id) const {
        for (const Entry& e : m_entries) {
            if (e.id == id && e.handler != nullptr) {
                const CCurrentCommandScope current(id);
                (target.*e.handler)();
                return true;
            }
        }
        return false;
    }

    bool DispatchUpdate(T& target, CCommandState& state) const {
        for (const Entry& e : m_entries) {
            if (e.id == state.Id() && e.update != nullptr) {
                (target.*e.update)(state);
                return true;
            }
        }
        return false;
    }

    bool Handles(int id) const {
        for (const Entry& e : m_entries) {
            if (e.id == id && e.handler != nullptr) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<Entry> m_entries;
};

} // namespace kestrin
