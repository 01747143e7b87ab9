/*
 * Lookups over the resource lists, each a linear search by id or key that returns the first match.
 * Results are pointers or views into the table's data, except for the string fields, which are
 * copied.
 */
#include "ResourceTypes.h"

#include <algorithm>

namespace kestrin {
namespace {

// The pointer refers to an element of the vector, so it is valid only while that vector lives and
// is not changed.
template <class T> const T* FindById(const std::vector<T>& items, int id) {
    const auto it =
        std::find_if(items.begin(), items.end(), [id](const T& t) { return t.id == id; });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

// The comparison is exact, so case matters.
std::optional<std::string_view> CVersionBlock::Find(std::string_view key) const {
    for (const CVersionString& s : strings) {
        if (s.key == key) {
            return s.value;
        }
    }
    return std::nullopt;
}

const CMenuTemplate* CResourceTable::FindMenu(int id) const {
    return FindById(menus, id);
}
const CAcceleratorTable* CResourceTable::FindAccelerators(int id) const {
    return FindById(accelerators, id);
}
std::optional<std::string_view> CResourceTable::FindString(int id) const {
    const CStringEntry* e = FindById(strings, id);
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->text;
}
std::string CResourceTable::FindStringField(int id, int index) const {
    const auto text = FindString(id);
    if (!text) {
        return {};
    }
    std::string_view rest = *text;
    // Skips one line feed per field: index 2 drops two of them and leaves the third field in
    // front.
    for (int i = 0; i < index; ++i) {
        const auto lf = rest.find('\n');
        if (lf == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(lf + 1);
    }
    // In the last field find gives npos, and substr then takes the rest.
    return std::string(rest.substr(0, rest.find('\n')));
}
const CDialogTemplate* CResourceTable::FindDialog(int id) const {
    return FindById(dialogs, id);
}
const CIconGroup* CResourceTable::FindIcon(int id) const {
    return FindById(icons, id);
}
const CBitmapResource* CResourceTable::FindBitmap(int id) const {
    return FindById(bitmaps, id);
}
const CToolBarTemplate* CResourceTable::FindToolBar(int id) const {
    return FindById(toolBars, id);
}

// The string table wins when an id is in both lists. The result is a view, not a copy.
std::string_view PromptOf(const CResourceTable& table, int id) {
    auto text = table.FindString(id);
    if (!text) {
        const auto prompt = std::find_if(table.prompts.begin(), table.prompts.end(),
                                         [id](const CStringEntry& e) { return e.id == id; });
        if (prompt == table.prompts.end()) {
            return {};
        }
        text = prompt->text;
    }
    return text->substr(0, text->find('\n'));
}

} // namespace kestrin
