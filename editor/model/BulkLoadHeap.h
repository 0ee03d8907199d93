#pragma once

#include <cstddef>

// The heap of a bulk load: reading a large project builds tens of megabytes
// of model (notes, curve samples) in one go, and on Linux each fresh 4 kB
// page costs a page fault when first touched, which on virtual machines can
// cost as much as the parsing itself.
//
// While a BulkLoadHeap lives, the C library's heap grows in large steps
// (about the expected size at a time) and each step is advised to be backed
// by transparent huge pages, where the system offers them (its "madvise"
// mode, the usual default). update() checks whether the heap has grown and
// advises the new part; it is cheap enough to call once per read element.
// When the heap lives elsewhere (another allocator, a thread's own arena),
// nothing changes and nothing breaks: update() finds no growth.
//
// Only the main thread's heap is handled; one load at a time.
class BulkLoadHeap
{
public:
    explicit BulkLoadHeap (std::size_t expectedBytes);
    ~BulkLoadHeap();

    BulkLoadHeap (const BulkLoadHeap&) = delete;
    BulkLoadHeap& operator= (const BulkLoadHeap&) = delete;

    void update() noexcept
    {
        if (active && currentTop() != advisedTop)
            adviseGrowth();
    }

    // How many bytes of grown heap were advised (for tests and benchmarks).
    std::size_t getAdvisedBytes() const noexcept { return advisedBytes; }

private:
    static char* currentTop() noexcept;
    void adviseGrowth() noexcept;

    bool active = false;
    char* advisedTop = nullptr;
    std::size_t advisedBytes = 0;
};
