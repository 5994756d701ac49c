#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <vector>

namespace vantor {

// A hash map from exact texts to items that refuses a key already present.
// The key is not stored: it is read back from the item (KeyOf(item) gives a
// view), so a slot costs one pointer and a 32-bit hash. Threading a million
// headers builds one of these per run; keeping it small keeps the peak low.
template <typename T, typename KeyOf>
class TextMap {
public:
    explicit TextMap(qsizetype expected, KeyOf keyOf = KeyOf()) : m_keyOf(keyOf)
    {
        size_t capacity = 16;
        while (capacity < size_t(expected) * 2)
            capacity *= 2;
        m_items.assign(capacity, nullptr);
        m_hashes.assign(capacity, 0);
        m_mask = capacity - 1;
    }

    T *find(QByteArrayView key) const
    {
        const quint32 h = hashOf(key);
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            T *item = m_items[i];
            if (!item)
                return nullptr;
            if (m_hashes[i] == h && m_keyOf(item) == key)
                return item;
        }
    }

    // Inserts the item under its key; false (and nothing changed) when the key
    // is already there.
    bool insert(T *item)
    {
        const QByteArrayView key = m_keyOf(item);
        const quint32 h = hashOf(key);
        size_t i = h & m_mask;
        for (; m_items[i]; i = (i + 1) & m_mask) {
            if (m_hashes[i] == h && m_keyOf(m_items[i]) == key)
                return false;
        }
        m_items[i] = item;
        m_hashes[i] = h;
        if (++m_count * 2 > m_items.size())
            grow();
        return true;
    }

    size_t size() const { return m_count; }

private:
    static quint32 hashOf(QByteArrayView key) { return quint32(qHash(key, 0)); }

    void grow()
    {
        std::vector<T *> items(m_items.size() * 2, nullptr);
        std::vector<quint32> hashes(items.size(), 0);
        const size_t mask = items.size() - 1;
        for (size_t j = 0; j < m_items.size(); ++j) {
            if (!m_items[j])
                continue;
            size_t i = m_hashes[j] & mask;
            while (items[i])
                i = (i + 1) & mask;
            items[i] = m_items[j];
            hashes[i] = m_hashes[j];
        }
        m_items.swap(items);
        m_hashes.swap(hashes);
        m_mask = mask;
    }

    KeyOf m_keyOf;
    std::vector<T *> m_items;
    std::vector<quint32> m_hashes;
    size_t m_mask = 0;
    size_t m_count = 0;
};

} // namespace vantor
