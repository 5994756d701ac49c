#include "model/threading.h"

#include "base/log.h"
#include "content/article.h"
#include "model/news_message.h"
#include "model/text_map.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace vantor {

namespace {

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && quint8(v.front()) <= ' ')
        v = v.sliced(1);
    while (!v.isEmpty() && quint8(v.back()) <= ' ')
        v.chop(1);
    return v;
}

QStringView trimmed(QStringView v)
{
    while (!v.isEmpty() && v.front().unicode() <= u' ')
        v = v.sliced(1);
    while (!v.isEmpty() && v.back().unicode() <= u' ')
        v.chop(1);
    return v;
}

bool startsWithRe(QByteArrayView v)
{
    return v.size() >= 3 && (v[0] == 'r' || v[0] == 'R') && (v[1] == 'e' || v[1] == 'E') && v[2] == ':';
}

struct MessageIdOf {
    QByteArrayView operator()(const TNewsMessage *m) const { return m->MessageIDBytes(); }
};

struct SubjectEntry {
    QByteArrayView key;
    TNewsMessage *root;
};
struct EntryKeyOf {
    QByteArrayView operator()(const SubjectEntry *e) const { return e->key; }
};

// The display subject as UTF-8 bytes: a view of the stored text when it is
// plain, else the decoded text kept alive in store.
QByteArrayView displaySubjectBytes(TNewsMessage *m, std::deque<QByteArray> &store)
{
    const QByteArrayView raw = m->SubjectBytes();
    bool plain = !raw.contains("=?");
    for (char c : raw)
        plain = plain && quint8(c) < 0x80;
    if (plain)
        return raw;
    store.push_back(m->DisplaySubject().toUtf8());
    return store.back();
}

void resetAll(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots)
{
    roots.clear();
    for (TNewsMessage *m : messages)
        m->ResetThread();
}

} // namespace

void ThreadByReferences(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots)
{
    resetAll(messages, roots);
    TextMap<TNewsMessage, MessageIdOf> byId(messages.size());
    QList<TNewsMessage *> firstRoots;
    firstRoots.reserve(messages.size() / 4 + 16);
    for (TNewsMessage *m : messages) {
        TNewsMessage *parent = nullptr;
        m->ForEachReferenceNewestFirst([&](QByteArrayView ref) {
            parent = byId.find(ref);
            return parent != nullptr;
        });
        if (parent)
            parent->LinkChild(m);
        const bool added = byId.insert(m);
        if (!parent && added)
            firstRoots.append(m);
    }

    // Join roots by subject.
    std::deque<QByteArray> decoded;
    std::vector<SubjectEntry> entries;
    entries.reserve(size_t(firstRoots.size()));
    TextMap<SubjectEntry, EntryKeyOf> bySubject(firstRoots.size());
    roots.reserve(firstRoots.size());
    for (TNewsMessage *root : firstRoots) {
        try {
            QByteArrayView key = trimmed(displaySubjectBytes(root, decoded));
            if (startsWithRe(key))
                key = trimmed(key.sliced(3));
            entries.push_back(SubjectEntry{key, root});
            SubjectEntry *entry = &entries.back();
            if (!bySubject.insert(entry)) {
                bySubject.find(key)->root->LinkChild(root);
                continue;
            }
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Threading by subject: "), e);
        }
        roots.append(root);
    }
}

void ThreadBySubject(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots)
{
    resetAll(messages, roots);
    struct Item {
        QString display;
        TNewsMessage *message;
    };
    std::vector<Item> items;
    items.reserve(size_t(messages.size()));
    for (TNewsMessage *m : messages)
        items.push_back(Item{m->DisplaySubject(), m});
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.display.compare(b.display, Qt::CaseInsensitive) < 0;
    });

    std::deque<QByteArray> keys;
    std::vector<SubjectEntry> entries;
    entries.reserve(items.size());
    TextMap<SubjectEntry, EntryKeyOf> byKey(qsizetype(items.size()));
    for (Item &item : items) {
        QStringView display = trimmed(QStringView(item.display));
        // Only the counter goes; the blank before it stays in the key.
        const TPartCounter counter = ParsePartCounter(display);
        if (counter.Start >= 0)
            display.truncate(counter.Start);
        keys.push_back(display.toUtf8());
        item.display = QString();
        const QByteArrayView key = keys.back();
        entries.push_back(SubjectEntry{key, item.message});
        if (byKey.insert(&entries.back()))
            roots.append(item.message);
        else
            byKey.find(key)->root->LinkChild(item.message);
    }
}

} // namespace vantor
