/*
 * Gets and returns zeroed table memory: an anonymous mapping for big tables, calloc for small
 * ones.
 */
#include "model/text_map.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace vantor::detail {

namespace {
// 2 << 20 bytes, that is 2 MiB.
constexpr size_t kHugePage = size_t(2) << 20;
}

void *AllocateTable(size_t bytes)
{
    // A 3 MiB table is mapped here; a 1 MiB one falls through to calloc.
    if (bytes >= kHugePage) {
        // Anonymous mappings come zeroed; the hint is only a hint.
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        return p;
    }
    void *p = std::calloc(1, bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void FreeTable(void *table, size_t bytes)
{
    if (!table)
        return;
    // The byte count must equal the one given to AllocateTable, since it decides between munmap
    // and free.
    if (bytes >= kHugePage)
        munmap(table, bytes);
    else
        std::free(table);
}

} // namespace vantor::detail
