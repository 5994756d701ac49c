#include "model/threading.h"

#include "base/log.h"
#include "content/article.h"
#include "model/news_message.h"
#include "model/text_map.h"

#include <QCollator>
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

bool isPlain(QByteArrayView raw)
{
    for (char c : raw) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return !raw.contains("=?");
}

// The display subject as UTF-8 bytes: a view of the stored text when it is
// plain, else the decoded text kept alive in store.
QByteArrayView displaySubjectBytes(TNewsMessage *m, std::deque<QByteArray> &store)
{
    const QByteArrayView raw = m->SubjectBytes();
    if (isPlain(raw))
        return raw;
    store.push_back(m->DisplaySubject().toUtf8());
    return store.back();
}

// Length of the part counter that ends the text (0 when there is none).
qsizetype counterLength(QByteArrayView text)
{
    const TPartCounter counter = ParsePartCounter(text);
    return counter.Start >= 0 ? text.size() - counter.Start : 0;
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
    roots.clear();
    using IdMap = TextMap<TNewsMessage, MessageIdOf>;
    IdMap byId(messages.size());
    QList<TNewsMessage *> firstRoots;
    firstRoots.reserve(messages.size() / 4 + 16);

    // The map is far bigger than the caches and every probe lands at random,
    // so the slots a message will need are asked for some messages ahead: its
    // newest reference and its own Message-ID.
    constexpr qsizetype kAhead = 16;
    struct Ahead {
        QByteArrayView newest;
        quint32 newestHash = 0;
        quint32 idHash = 0;
    };
    Ahead ahead[kAhead];
    auto prepare = [&](qsizetype i) {
        Ahead &a = ahead[i % kAhead];
        const TNewsMessage *m = messages[i];
        a.newest = QByteArrayView();
        m->ForEachReferenceNewestFirst([&a](QByteArrayView ref) {
            a.newest = ref;
            return true;
        });
        a.idHash = IdMap::HashOf(m->MessageIDBytes());
        byId.Prefetch(a.idHash);
        if (!a.newest.isEmpty()) {
            a.newestHash = IdMap::HashOf(a.newest);
            byId.Prefetch(a.newestHash);
        }
    };
    const qsizetype count = messages.size();
    for (qsizetype i = 0; i < std::min(count, kAhead); ++i)
        prepare(i);

    for (qsizetype i = 0; i < count; ++i) {
        TNewsMessage *m = messages[i];
        const Ahead a = ahead[i % kAhead];
        if (i + kAhead < count)
            prepare(i + kAhead);
        if (i + kAhead / 2 < count) {
            const Ahead &half = ahead[(i + kAhead / 2) % kAhead];
            if (!half.newest.isEmpty())
                byId.PrefetchItem(half.newestHash);
        }
        // Only later messages link to this one, so resetting it here, in
        // list order, is the same as resetting every record first.
        m->ResetThread();
        TNewsMessage *parent = a.newest.isEmpty() ? nullptr : byId.find(a.newest, a.newestHash);
        if (!parent && !a.newest.isEmpty()) {
            bool first = true;
            m->ForEachReferenceNewestFirst([&](QByteArrayView ref) {
                if (first) { // tried above
                    first = false;
                    return false;
                }
                parent = byId.find(ref);
                return parent != nullptr;
            });
        }
        if (parent)
            parent->LinkChild(m);
        const bool added = byId.insert(m, a.idHash);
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
    TNewsMessage::NumberRoots(roots);
    TNewsMessage::CountUnread(roots);
}

void ThreadBySubject(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots)
{
    resetAll(messages, roots);
    // Sort keys without a copy per message: a plain subject is compared as
    // the stored Latin-1 bytes, a decoded one as its kept display text.
    struct Item {
        QAnyStringView display;
        TNewsMessage *message;
    };
    std::vector<Item> items;
    items.reserve(size_t(messages.size()));
    for (TNewsMessage *m : messages) {
        const QByteArrayView raw = m->SubjectBytes();
        if (isPlain(raw))
            items.push_back(Item{QLatin1StringView(raw), m});
        else
            items.push_back(Item{QStringView(m->DecodedDisplaySubject()), m});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return QAnyStringView::compare(a.display, b.display, Qt::CaseInsensitive) < 0;
    });

    std::deque<QByteArray> decoded;
    std::vector<SubjectEntry> entries;
    entries.reserve(items.size());
    TextMap<SubjectEntry, EntryKeyOf> byKey(qsizetype(items.size()));
    for (const Item &item : items) {
        QByteArrayView key = trimmed(displaySubjectBytes(item.message, decoded));
        // Only the counter goes; the blank before it stays in the key.
        key.chop(counterLength(key));
        entries.push_back(SubjectEntry{key, item.message});
        if (byKey.insert(&entries.back()))
            roots.append(item.message);
        else
            byKey.find(key)->root->LinkChild(item.message);
    }
    TNewsMessage::NumberRoots(roots);
    TNewsMessage::CountUnread(roots);
}

namespace {

// Orders one set of siblings. The comparison puts the second node's value
// against the first's, so "ascending" puts the larger value first; equal
// values keep their order.
class SiblingSorter {
public:
    SiblingSorter(MessageColumn column, bool ascending) : m_column(column), m_ascending(ascending)
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_foldedTextIsKey = m_collator.locale().language() == QLocale::C;
    }

    void sort(QList<TNewsMessage *> &nodes)
    {
        if (nodes.size() < 2)
            return;
        if (m_column == MessageColumn::Subject || m_column == MessageColumn::From)
            sortByText(nodes);
        else if (m_column == MessageColumn::Date)
            sortBy(nodes, [](const TNewsMessage *m) { return m->Date(); });
        else
            sortBy(nodes, [](const TNewsMessage *m) { return m->Lines(); });
    }

private:
    template <typename Value>
    void sortBy(QList<TNewsMessage *> &nodes, Value value)
    {
        if (m_ascending)
            std::stable_sort(nodes.begin(), nodes.end(),
                             [&](const TNewsMessage *a, const TNewsMessage *b) { return value(b) < value(a); });
        else
            std::stable_sort(nodes.begin(), nodes.end(),
                             [&](const TNewsMessage *a, const TNewsMessage *b) { return value(a) < value(b); });
    }

    // Keys are made once per node: comparing two texts through the collator
    // costs far more than comparing their keys. The text is case folded
    // first, as the keys of the C locale's collator keep letter case; that
    // collator compares code units, so there the folded text is the key.
    void sortByText(QList<TNewsMessage *> &nodes)
    {
        if (m_foldedTextIsKey)
            sortByKey<QString>(nodes, [](QString &&folded) { return std::move(folded); });
        else
            sortByKey<QCollatorSortKey>(nodes, [this](QString &&folded) { return m_collator.sortKey(folded); });
    }

    template <typename Key, typename MakeKey>
    void sortByKey(QList<TNewsMessage *> &nodes, MakeKey makeKey)
    {
        struct Keyed {
            Key key;
            TNewsMessage *node;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(size_t(nodes.size()));
        const bool subject = m_column == MessageColumn::Subject;
        // Replies mostly share their subject: a text equal to the one before
        // shares its key (keys are shared, not copied).
        QString previous;
        for (TNewsMessage *m : std::as_const(nodes)) {
            QString text = subject ? m->DisplaySubject() : m->DisplayFrom();
            if (!keyed.empty() && text == previous) {
                keyed.push_back(Keyed{keyed.back().key, m});
                continue;
            }
            previous = text;
            keyed.push_back(Keyed{makeKey(std::move(text).toCaseFolded()), m});
        }
        if (m_ascending)
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const Keyed &a, const Keyed &b) { return b.key.compare(a.key) < 0; });
        else
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; });
        for (qsizetype i = 0; i < nodes.size(); ++i)
            nodes[i] = keyed[size_t(i)].node;
    }

    MessageColumn m_column;
    bool m_ascending;
    QCollator m_collator;
    bool m_foldedTextIsKey = false;
};

} // namespace

void SortThreads(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots, MessageColumn column,
                 bool ascending)
{
    SiblingSorter sorter(column, ascending);
    // The parents are found in load order rather than by walking the trees:
    // records lie in memory in about that order, and most have no replies.
    for (TNewsMessage *parent : messages) {
        if (parent->FirstChild() == nullptr || parent->ChildCount() < 2)
            continue;
        QList<TNewsMessage *> children = parent->Children();
        sorter.sort(children);
        parent->ReorderChildren(children);
    }
    sorter.sort(roots);
    TNewsMessage::NumberRoots(roots);
}

} // namespace vantor
