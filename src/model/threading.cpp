#include "model/threading.h"

#include "base/assertion.h"
#include "base/log.h"
#include "content/article.h"
#include "model/news_message.h"
#include "model/text_map.h"

#include <QCollator>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <deque>
#include <functional>
#include <type_traits>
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

struct TReferenceThreads::Index {
    using IdMap = TextMap<TNewsMessage, MessageIdOf>;
    explicit Index(qsizetype expected) : byId(expected), bySubject(expected / 4 + 16) {}
    IdMap byId;
    // Every root's subject key, in a deque so that the map's items stay put.
    std::deque<SubjectEntry> entries;
    TextMap<SubjectEntry, EntryKeyOf> bySubject;
    std::deque<QByteArray> decoded;
};

TReferenceThreads::TReferenceThreads() = default;
TReferenceThreads::~TReferenceThreads() = default;

void ThreadByReferences(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots)
{
    TReferenceThreads threads;
    threads.ThreadAll(messages, roots);
}

void TReferenceThreads::ThreadAll(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots)
{
    roots.clear();
    m_index = std::make_unique<Index>(messages.size());
    m_count = messages.size();
    Index::IdMap &byId = m_index->byId;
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
        a.idHash = Index::IdMap::HashOf(m->MessageIDBytes());
        byId.Prefetch(a.idHash);
        if (!a.newest.isEmpty()) {
            a.newestHash = Index::IdMap::HashOf(a.newest);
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

    roots.reserve(firstRoots.size());
    joinBySubject(firstRoots, roots, [](TNewsMessage *parent, TNewsMessage *child) { parent->LinkChild(child); });
    TNewsMessage::NumberRoots(roots);
    TNewsMessage::CountUnread(roots);
}

void TReferenceThreads::joinBySubject(const QList<TNewsMessage *> &firstRoots, QList<TNewsMessage *> &roots,
                                      const std::function<void(TNewsMessage *, TNewsMessage *)> &link)
{
    for (TNewsMessage *root : firstRoots) {
        try {
            QByteArrayView key = trimmed(displaySubjectBytes(root, m_index->decoded));
            if (startsWithRe(key))
                key = trimmed(key.sliced(3));
            m_index->entries.push_back(SubjectEntry{key, root});
            if (!m_index->bySubject.insert(&m_index->entries.back())) {
                m_index->entries.pop_back();
                link(m_index->bySubject.find(key)->root, root);
                root->SetJoinedBySubject();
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
    // No sort: siblings stay in threading order.
    SiblingSorter() : m_unsorted(true) {}

    void sort(QList<TNewsMessage *> &nodes)
    {
        if (nodes.size() < 2 || m_unsorted)
            return;
        if (m_column == MessageColumn::Subject || m_column == MessageColumn::From)
            sortByText(nodes);
        else if (m_column == MessageColumn::Date)
            sortBy(nodes, [](const TNewsMessage *m) { return m->Date(); });
        else
            sortBy(nodes, [](const TNewsMessage *m) { return m->Lines(); });
    }

    // Where the added nodes go among siblings already in this sorter's
    // order, as rows once they are all in (rising). The siblings came first
    // in threading order and added (in threading order) after them, except
    // that replies found by reference come before roots joined by subject.
    // So a new node goes after the siblings it ties with, unless it is a
    // reply by reference and they were joined.
    QList<std::pair<int, TNewsMessage *>> place(const QList<TNewsMessage *> &sorted,
                                                const QList<TNewsMessage *> &added)
    {
        if (m_unsorted)
            return placeBy<int>(sorted, added, [](TNewsMessage *) { return 0; });
        if (m_column == MessageColumn::Date)
            return placeBy<double>(sorted, added, [](TNewsMessage *m) { return m->Date(); });
        if (m_column == MessageColumn::Lines)
            return placeBy<qint32>(sorted, added, [](TNewsMessage *m) { return m->Lines(); });
        const bool subject = m_column == MessageColumn::Subject;
        auto folded = [subject](TNewsMessage *m) {
            return (subject ? m->DisplaySubject() : m->DisplayFrom()).toCaseFolded();
        };
        if (m_foldedTextIsKey)
            return placeBy<QString>(sorted, added, folded);
        return placeBy<QCollatorSortKey>(sorted, added,
                                         [this, folded](TNewsMessage *m) { return m_collator.sortKey(folded(m)); });
    }

private:
    template <typename Key>
    static int compareKeys(const Key &a, const Key &b)
    {
        if constexpr (std::is_arithmetic_v<Key>)
            return a < b ? -1 : (b < a ? 1 : 0);
        else
            return a.compare(b);
    }

    template <typename Key, typename KeyOf>
    QList<std::pair<int, TNewsMessage *>> placeBy(const QList<TNewsMessage *> &sorted,
                                                  const QList<TNewsMessage *> &added, KeyOf keyOf)
    {
        struct Keyed {
            Key key;
            int joined;
            TNewsMessage *node;
        };
        auto keyed = [&keyOf](TNewsMessage *m) { return Keyed{keyOf(m), m->JoinedBySubject() ? 1 : 0, m}; };
        auto before = [this](const Keyed &a, const Keyed &b) {
            const int c = compareKeys(a.key, b.key);
            if (c != 0)
                return m_ascending ? c > 0 : c < 0;
            return a.joined < b.joined;
        };
        std::vector<Keyed> fresh;
        fresh.reserve(size_t(added.size()));
        for (TNewsMessage *m : added)
            fresh.push_back(keyed(m));
        std::stable_sort(fresh.begin(), fresh.end(), before);
        QList<std::pair<int, TNewsMessage *>> rows;
        rows.reserve(added.size());
        const qsizetype count = sorted.size();
        qsizetype next = 0;
        for (const Keyed &f : fresh) {
            // The first sibling the node sorts before. New nodes mostly
            // land together (the newest threads first), so the search
            // gallops on from the last place before it halves: it looks at
            // few siblings, and only those need a key.
            qsizetype low = next;
            qsizetype high = next;
            for (qsizetype step = 1; high < count && !before(f, keyed(sorted[high])); step *= 2) {
                low = high + 1;
                high = low + step;
            }
            high = std::min(high, count);
            while (low < high) {
                const qsizetype middle = low + (high - low) / 2;
                if (before(f, keyed(sorted[middle])))
                    high = middle;
                else
                    low = middle + 1;
            }
            next = low;
            rows.append({int(low + rows.size()), f.node});
        }
        return rows;
    }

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

    MessageColumn m_column = MessageColumn::Subject;
    bool m_ascending = true;
    bool m_unsorted = false;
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

void TReferenceThreads::Reserve(qsizetype messages)
{
    if (!m_index || messages <= m_count)
        return;
    m_index->byId.Reserve(messages);
    // At most every new message is a root.
    m_index->bySubject.Reserve(qsizetype(m_index->bySubject.size()) + messages - m_count);
}

std::vector<TThreadInsert> TReferenceThreads::Append(const QList<TNewsMessage *> &messages,
                                                     const QList<TNewsMessage *> &roots,
                                                     const std::optional<ThreadSort> &sort)
{
    if (!m_index)
        throw AssertionFailure(QStringLiteral("Threading appended messages of a list never threaded"), __FILE__,
                               __LINE__);
    const qsizetype from = m_count;
    if (from >= messages.size())
        return {};
    Reserve(messages.size());
    m_count = messages.size();

    // New nodes under new nodes are linked at once; those that go under an
    // older node are gathered per parent (threading order), and put in by
    // the caller. The roots are the parent null.
    QSet<TNewsMessage *> fresh;
    fresh.reserve(messages.size() - from);
    QHash<TNewsMessage *, QList<TNewsMessage *>> addedUnder;
    QList<TNewsMessage *> parents;
    auto link = [&](TNewsMessage *parent, TNewsMessage *child) {
        if (parent && fresh.contains(parent)) {
            parent->LinkChild(child);
            return;
        }
        auto it = addedUnder.find(parent);
        if (it == addedUnder.end()) {
            it = addedUnder.insert(parent, {});
            parents.append(parent);
        }
        it->append(child);
    };

    QList<TNewsMessage *> firstRoots;
    for (qsizetype i = from; i < messages.size(); ++i) {
        TNewsMessage *m = messages[i];
        m->ResetThread();
        fresh.insert(m);
        TNewsMessage *parent = nullptr;
        m->ForEachReferenceNewestFirst([&](QByteArrayView ref) {
            parent = m_index->byId.find(ref);
            return parent != nullptr;
        });
        if (parent)
            link(parent, m);
        if (m_index->byId.insert(m) && !parent)
            firstRoots.append(m);
    }
    QList<TNewsMessage *> newRoots;
    joinBySubject(firstRoots, newRoots, link);
    for (TNewsMessage *root : std::as_const(newRoots))
        link(nullptr, root);

    // Counted before they go in: putting a node in adds its subtree.
    for (qsizetype i = from; i < messages.size(); ++i)
        messages[i]->CountIntoAncestors();

    SiblingSorter sorter = sort ? SiblingSorter(sort->first, sort->second) : SiblingSorter();
    if (sort) {
        for (qsizetype i = from; i < messages.size(); ++i) {
            TNewsMessage *parent = messages[i];
            if (parent->ChildCount() < 2)
                continue;
            QList<TNewsMessage *> children = parent->Children();
            sorter.sort(children);
            parent->ReorderChildren(children);
        }
    }
    std::vector<TThreadInsert> inserts;
    inserts.reserve(size_t(parents.size()));
    for (TNewsMessage *parent : std::as_const(parents)) {
        const QList<TNewsMessage *> &added = addedUnder[parent];
        inserts.push_back(TThreadInsert{parent, sorter.place(parent ? parent->Children() : roots, added)});
    }
    return inserts;
}

} // namespace vantor
