#include "BulkLoadHeap.h"

#include <algorithm>
#include <cstdint>

#if defined (__linux__) && defined (__GLIBC__)
 #include <malloc.h>
 #include <sys/mman.h>
 #include <unistd.h>
 #define LIRENTA_BULK_HEAP 1
#else
 #define LIRENTA_BULK_HEAP 0
#endif

namespace
{
    constexpr std::size_t hugePage = (std::size_t) 2 << 20;

    // The C library's own top padding (its documented default).
    constexpr int defaultTopPad = 128 * 1024;

    // The heap never grows by more than this at a time for a load.
    constexpr std::size_t maxStep = (std::size_t) 256 << 20;
}

#if LIRENTA_BULK_HEAP

BulkLoadHeap::BulkLoadHeap (std::size_t expectedBytes)
{
    // Small loads gain nothing: their heap growth spans no whole huge page.
    if (expectedBytes < 4 * hugePage)
        return;

    const auto step = std::min (maxStep, (expectedBytes + hugePage - 1) / hugePage * hugePage);

    if (mallopt (M_TOP_PAD, (int) step) == 0)
        return;

    active = true;
    advisedTop = currentTop();
}

BulkLoadHeap::~BulkLoadHeap()
{
    if (active)
        mallopt (M_TOP_PAD, defaultTopPad);
}

char* BulkLoadHeap::currentTop() noexcept
{
    // The end of the heap as the C library last set it (no system call).
    return static_cast<char*> (sbrk (0));
}

void BulkLoadHeap::adviseGrowth() noexcept
{
    char* top = currentTop();

    // Only whole huge pages of the new part are advised; pages of it that are
    // in use already keep their small pages.
    if (top > advisedTop)
    {
        const auto from = ((std::uintptr_t) advisedTop + hugePage - 1) & ~(std::uintptr_t) (hugePage - 1);
        const auto to = (std::uintptr_t) top & ~(std::uintptr_t) (hugePage - 1);

        if (to > from && madvise ((void*) from, to - from, MADV_HUGEPAGE) == 0)
            advisedBytes += to - from;
    }

    advisedTop = top;
}

#else

BulkLoadHeap::BulkLoadHeap (std::size_t) {}
BulkLoadHeap::~BulkLoadHeap() {}
char* BulkLoadHeap::currentTop() noexcept { return nullptr; }
void BulkLoadHeap::adviseGrowth() noexcept {}

#endif
