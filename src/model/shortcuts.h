#pragma once

#include <QList>

namespace vantor {

// Shortcut key encoding: virtual-key code plus these modifier values.
namespace ShortcutModifier {
constexpr int Shift = 8192;
constexpr int Ctrl = 16384;
constexpr int Alt = 32768;
} // namespace ShortcutModifier

// Windows named by form ID.
namespace ShortcutForm {
constexpr int MainWindow = 1;
constexpr int Viewer = 2;
constexpr int Editor = 3;
} // namespace ShortcutForm

struct TShortcut {
    int FormID = 0;
    int ActionID = 0;
    int Shortcut = 0; // 0: none
};

// The user's keyboard shortcuts, in table order. Add and Clear work in
// memory; Save rewrites the table.
class TShortcuts {
public:
    TShortcuts();
    void Load();
    int Count() const { return int(m_items.size()); }
    const TShortcut &Items(int index) const { return m_items.at(index); }
    // The first record with both IDs, or null.
    const TShortcut *Find(int formId, int actionId) const;
    void Add(int formId, int actionId, int shortcut);
    void Clear() { m_items.clear(); }
    void Save();

private:
    QList<TShortcut> m_items;
};

} // namespace vantor
