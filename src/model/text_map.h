#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <cstddef>
#include <utility>

namespace vantor {

namespace detail {
// Zeroed memory for a big table, on huge pages where the system allows it:
// a table of a million slots is probed at random, and with small pages
// nearly every probe also misses the address translation cache.
void *AllocateTable(size_t bytes);
void FreeTable(void *table, size_t bytes);
} // namespace detail

// A hash map from exact texts to items that refuses a key already present.
// The key is not stored: it is read back from the item (KeyOf(item) gives a
// view), so a slot is one pointer and a 32-bit hash side by side. Threading a
// million headers builds one of these per run, sized for the whole list up
// front; Prefetch lets a caller ask for a slot's memory ahead of its use.
template <typename T, typename KeyOf>
class TextMap {
public:
    explicit TextMap(qsizetype expected, KeyOf keyOf = KeyOf()) : m_keyOf(keyOf)
    {
        size_t capacity = 16;
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        allocate(capacity);
    }
    ~TextMap() { detail::FreeTable(m_slots, m_capacity * sizeof(Slot)); }
    TextMap(const TextMap &) = delete;
    TextMap &operator=(const TextMap &) = delete;

    static quint32 HashOf(QByteArrayView key) { return quint32(qHash(key, 0)); }

    void Prefetch(quint32 hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }
    // Prefetches the item a slot names, when its hash matches: the key compare
    // will read the item.
    void PrefetchItem(quint32 hash) const
    {
        const Slot &slot = m_slots[hash & m_mask];
        if (slot.item && slot.hash == hash)
            __builtin_prefetch(slot.item);
    }

    T *find(QByteArrayView key) const { return find(key, HashOf(key)); }
    T *find(QByteArrayView key, quint32 h) const
    {
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (!slot.item)
                return nullptr;
            if (slot.hash == h && m_keyOf(slot.item) == key)
                return slot.item;
        }
    }

    // Inserts the item under its key; false (and nothing changed) when the key
    // is already there.
    bool insert(T *item) { return insert(item, HashOf(m_keyOf(item))); }
    bool insert(T *item, quint32 h)
    {
        const QByteArrayView key = m_keyOf(item);
        size_t i = h & m_mask;
        for (; m_slots[i].item; i = (i + 1) & m_mask) {
            if (m_slots[i].hash == h && m_keyOf(m_slots[i].item) == key)
                return false;
        }
        m_slots[i] = Slot{item, h};
        if (++m_count * 2 > m_capacity)
            grow();
        return true;
    }

    size_t size() const { return m_count; }
    // Makes room for this many items in all, so that inserting up to them
    // does not grow the table on the way.
    void Reserve(qsizetype expected)
    {
        size_t capacity = m_capacity;
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        if (capacity != m_capacity)
            rehash(capacity);
    }

private:
    struct Slot {
        T *item;
        quint32 hash;
    };

    void allocate(size_t capacity)
    {
        m_slots = static_cast<Slot *>(detail::AllocateTable(capacity * sizeof(Slot)));
        m_capacity = capacity;
        m_mask = capacity - 1;
    }

    void grow() { rehash(m_capacity * 2); }

    void rehash(size_t capacity)
    {
        Slot *old = m_slots;
        const size_t oldCapacity = m_capacity;
        allocate(capacity);
        for (size_t j = 0; j < oldCapacity; ++j) {
            if (!old[j].item)
                continue;
            size_t i = old[j].hash & m_mask;
            while (m_slots[i].item)
                i = (i + 1) & m_mask;
            m_slots[i] = old[j];
        }
        detail::FreeTable(old, oldCapacity * sizeof(Slot));
    }

    KeyOf m_keyOf;
    Slot *m_slots = nullptr;
    size_t m_capacity = 0;
    size_t m_mask = 0;
    size_t m_count = 0;
};

} // namespace vantor
