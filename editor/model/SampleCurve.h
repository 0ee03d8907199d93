/*
 * Keeps a sorted vector of blocks, each a run of consecutive indices that starts at `first` and
 * holds one value per index. Blocks never overlap, never come out empty and never exceed
 * blockCapacity values. Every lookup goes through locate, which returns a block and offset. Every
 * change goes through emplaceAt, eraseAt, assignRange or eraseRange, and each of these keeps
 * numValues equal to the sum of the block sizes. Iterators are a pointer to the block vector plus
 * a (block, offset) pair, so end() is (number of blocks, 0) and any change to the blocks can leave
 * them pointing at the wrong element.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// A sparse map from sample index to float with the interface of
// std::map<int, float>, stored compactly: consecutive present indices share
// blocks that hold only their first index and their values, so a drawn curve
// costs about four bytes a sample instead of a tree node each.
//
// Blocks hold at most blockCapacity values, so that no insertion or erasure
// moves more than that many values; neighbouring blocks may continue each
// other. Lookups are binary searches over the blocks.
//
// Differences from std::map: iterators hand out (index, value) proxies, so
// elements bind to `const auto&` or `auto` (whose `second` then still refers
// to the stored value), not to `auto&`; and any insertion or erasure
// invalidates every iterator, as with a vector.
class SampleCurve
{
public:
    using key_type = int;
    using mapped_type = float;
    using value_type = std::pair<const int, float>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    // Inserting at the front of a block shifts all of its values, so this cap bounds the cost of
    // such an insertion or erasure.
    static constexpr int blockCapacity = 4096;

private:
    struct Block
    {
        // The index of values[0]; values[i] belongs to index first + i.
        int first = 0;
        // Never empty while the block is in the curve: the iterator's step and the erasures rely
        // on that.
        std::vector<float> values;

        // Computed in long long because a block starting at INT_MAX with one value ends at INT_MAX
        // + 1, which an int cannot hold.
        long long end() const noexcept { return (long long) first + (long long) values.size(); }
    };

    using Blocks = std::vector<Block>;

public:
    //==============================================================================
    template <bool isConst>
    class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = SampleCurve::value_type;
        using difference_type = std::ptrdiff_t;
        using ValueRef = std::conditional_t<isConst, const float&, float&>;

        // One element: its index and a reference to its stored value.
        struct reference
        {
            // A copy of the index, so changing it cannot move the element.
            const int first;
            // Refers into the block's vector, so writing through it changes the curve.
            ValueRef second;

            // These conversions let a proxy initialise either pair type, as the range insert does.
            operator std::pair<int, float>() const noexcept { return { first, second }; }
            operator std::pair<const int, float>() const noexcept { return { first, second }; }
        };

        // operator-> must return something that has its own operator->, so this holds the proxy by
        // value and hands out its address.
        struct pointer
        {
            reference element;
            const reference* operator->() const noexcept { return &element; }
        };

        // Holds no block vector; only good for assigning to or comparing against.
        Iterator() = default;

        // A const iterator from a mutable one.
        template <bool otherConst, typename = std::enable_if_t<isConst && ! otherConst>>
        Iterator (const Iterator<otherConst>& other) noexcept
            : blocks (other.blocks), block (other.block), offset (other.offset) {}

        // Undefined at end(), whose block index is past the last block.
        reference operator*() const noexcept
        {
            auto& b = (*blocks)[block];
            return { b.first + (int) offset, b.values[offset] };
        }

        pointer operator->() const noexcept { return { **this }; }

        // Steps to the next block's offset 0 when the offset reaches the block's size. For
        // example, offset 2 in a 3-value block 0 becomes (1, 0). Past the last block this yields
        // exactly end()'s (size, 0).
        Iterator& operator++() noexcept
        {
            if (++offset == (*blocks)[block].values.size())
            {
                ++block;
                offset = 0;
            }

            return *this;
        }

        // From offset 0 it goes to the last value of the previous block, so stepping back from
        // end() lands on the last element, as reverse_iterator needs.
        Iterator& operator--() noexcept
        {
            if (offset == 0)
                offset = (*blocks)[--block].values.size() - 1;
            else
                --offset;

            return *this;
        }

        Iterator operator++ (int) noexcept { auto old = *this; ++*this; return old; }
        Iterator operator-- (int) noexcept { auto old = *this; --*this; return old; }

        // Compares only the positions, so both iterators must come from the same curve.
        template <bool otherConst>
        bool operator== (const Iterator<otherConst>& o) const noexcept { return block == o.block && offset == o.offset; }
        template <bool otherConst>
        bool operator!= (const Iterator<otherConst>& o) const noexcept { return ! operator== (o); }

    private:
        // SampleCurve reads block and offset directly to erase at an iterator.
        friend class SampleCurve;
        // The other constness reads these fields for the conversion and the comparisons.
        template <bool> friend class Iterator;
        using BlocksPointer = std::conditional_t<isConst, const Blocks*, Blocks*>;

        // Built only by SampleCurve (begin, end and at) and by the conversion.
        Iterator (BlocksPointer b, size_t blockIndex, size_t valueOffset) noexcept
            : blocks (b), block (blockIndex), offset (valueOffset) {}

        BlocksPointer blocks = nullptr;
        size_t block = 0, offset = 0;
    };

    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    //==============================================================================
    SampleCurve() = default;
    SampleCurve (const SampleCurve&) = default;
    SampleCurve& operator= (const SampleCurve&) = default;

    // The moved-from curve is cleared explicitly, so its size stays 0 and it matches its now-empty
    // blocks.
    SampleCurve (SampleCurve&& other) noexcept : blocks (std::move (other.blocks)), numValues (other.numValues)
    {
        other.blocks.clear();
        other.numValues = 0;
    }

    // The self-move check stops the clearing from emptying the curve being assigned to.
    SampleCurve& operator= (SampleCurve&& other) noexcept
    {
        if (this != &other)
        {
            blocks = std::move (other.blocks);
            numValues = other.numValues;
            other.blocks.clear();
            other.numValues = 0;
        }

        return *this;
    }

    // Goes through insert, which never overwrites, so a repeated index keeps its first value: {{1,
    // 2}, {1, 3}} holds 2 at index 1.
    SampleCurve (std::initializer_list<value_type> list)
    {
        for (const auto& v : list)
            insert (v);
    }

    // Duplicates keep their first value, as with the initializer list.
    template <class InputIterator>
    SampleCurve (InputIterator first, InputIterator last)
    {
        insert (first, last);
    }

    //==============================================================================
    size_type size() const noexcept { return numValues; }
    bool empty() const noexcept { return numValues == 0; }
    // One element for each possible int key.
    size_type max_size() const noexcept { return (size_type) std::numeric_limits<int>::max() + 1; }

    void clear() noexcept
    {
        blocks.clear();
        numValues = 0;
    }

    void swap (SampleCurve& other) noexcept
    {
        blocks.swap (other.blocks);
        std::swap (numValues, other.numValues);
    }

    friend void swap (SampleCurve& a, SampleCurve& b) noexcept { a.swap (b); }

    // For an empty curve begin and end are both (0, 0) and compare equal.
    iterator begin() noexcept                       { return { &blocks, 0, 0 }; }
    iterator end() noexcept                         { return { &blocks, blocks.size(), 0 }; }
    const_iterator begin() const noexcept           { return { &blocks, 0, 0 }; }
    const_iterator end() const noexcept             { return { &blocks, blocks.size(), 0 }; }
    const_iterator cbegin() const noexcept          { return begin(); }
    const_iterator cend() const noexcept            { return end(); }
    reverse_iterator rbegin() noexcept              { return reverse_iterator (end()); }
    reverse_iterator rend() noexcept                { return reverse_iterator (begin()); }
    const_reverse_iterator rbegin() const noexcept  { return const_reverse_iterator (end()); }
    const_reverse_iterator rend() const noexcept    { return const_reverse_iterator (begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept   { return rend(); }

    //==============================================================================
    iterator find (int key) noexcept                   { const auto p = locate (key); return p.second ? at (p.first) : end(); }
    // A miss goes to end(), not to where the key would go.
    const_iterator find (int key) const noexcept       { const auto p = locate (key); return p.second ? at (p.first) : end(); }
    // Keys are unique, so this is 0 or 1.
    size_type count (int key) const noexcept           { return locate (key).second ? 1 : 0; }
    bool contains (int key) const noexcept             { return locate (key).second; }

    // The first element at or after key.
    iterator lower_bound (int key) noexcept            { return at (locate (key).first); }
    // On a miss locate already names the next element, which is the lower bound. When no element
    // follows, its block index equals the block count, i.e. end().
    const_iterator lower_bound (int key) const noexcept { return at (locate (key).first); }
    // The first element after key.
    iterator upper_bound (int key) noexcept             { return key == std::numeric_limits<int>::max() ? end() : lower_bound (key + 1); }
    // key + 1 would overflow at INT_MAX, and nothing can follow that key, so the answer there is
    // end().
    const_iterator upper_bound (int key) const noexcept { return key == std::numeric_limits<int>::max() ? end() : lower_bound (key + 1); }

    // Holds at most one element, because keys are unique.
    std::pair<iterator, iterator> equal_range (int key) noexcept                   { return { lower_bound (key), upper_bound (key) }; }
    std::pair<const_iterator, const_iterator> equal_range (int key) const noexcept { return { lower_bound (key), upper_bound (key) }; }

    float& at (int key)
    {
        const auto p = locate (key);

        // Unlike operator[], a missing key is not inserted.
        if (! p.second)
            throw std::out_of_range ("SampleCurve::at");

        return blocks[p.first.block].values[p.first.offset];
    }

    const float& at (int key) const
    {
        const auto p = locate (key);

        if (! p.second)
            throw std::out_of_range ("SampleCurve::at");

        return blocks[p.first.block].values[p.first.offset];
    }

    // Inserts 0 when the key is absent. The reference is only good until the next insertion or
    // erasure, which may move the block's values.
    float& operator[] (int key)
    {
        const auto p = emplaceAt (key, 0.0f);
        return blocks[p.first.block].values[p.first.offset];
    }

    //==============================================================================
    std::pair<iterator, bool> insert (const std::pair<const int, float>& v)    { return try_emplace (v.first, v.second); }
    std::pair<iterator, bool> insert (const std::pair<int, float>& v)          { return try_emplace (v.first, v.second); }
    // The hint is ignored; locate's binary search finds the place anyway.
    iterator insert (const_iterator, const std::pair<const int, float>& v)     { return try_emplace (v.first, v.second).first; }
    iterator insert (const_iterator, const std::pair<int, float>& v)           { return try_emplace (v.first, v.second).first; }

    // Each element is converted to pair<int, float>. That works for std::map elements and, through
    // the proxy's conversion, for another SampleCurve's.
    template <class InputIterator>
    void insert (InputIterator first, InputIterator last)
    {
        for (; first != last; ++first)
        {
            const std::pair<int, float> v = *first;
            try_emplace (v.first, v.second);
        }
    }

    void insert (std::initializer_list<value_type> list) { insert (list.begin(), list.end()); }

    // The value is stored only when the key is absent.
    std::pair<iterator, bool> try_emplace (int key, float value)
    {
        const auto p = emplaceAt (key, value);
        return { at (p.first), p.second };
    }

    // Hints are ignored here too.
    iterator try_emplace (const_iterator, int key, float value)       { return try_emplace (key, value).first; }
    std::pair<iterator, bool> emplace (int key, float value)          { return try_emplace (key, value); }
    iterator emplace_hint (const_iterator, int key, float value)      { return try_emplace (key, value).first; }

    // emplaceAt already stores the value when it inserts, so only an existing key needs the
    // assignment.
    std::pair<iterator, bool> insert_or_assign (int key, float value)
    {
        const auto p = emplaceAt (key, value);

        if (! p.second)
            blocks[p.first.block].values[p.first.offset] = value;

        return { at (p.first), p.second };
    }

    iterator insert_or_assign (const_iterator, int key, float value) { return insert_or_assign (key, value).first; }

    // Gives every index from first up to (not including) end the value,
    // inserting the absent ones: the fast way to store a run.
    void assignRange (long long first, long long end, float value)
    {
        // Clamps the range to the int keys, so indices outside int are dropped; an empty or
        // reversed range stores nothing.
        first = std::max (first, (long long) std::numeric_limits<int>::min());
        end = std::min (end, (long long) std::numeric_limits<int>::max() + 1);

        // After the last sample (a curve read or drawn from left to right):
        // straight to the end of the last block, or to new blocks.
        if (first < end && (blocks.empty() || first >= blocks.back().end()))
        {
            // appendRange never needs a lookup, since nothing lies beyond the last block.
            appendRange (first, end, value);
            return;
        }

        // Each pass either overwrites the part of the range that lies in one block, or fills the
        // gap before the next block.
        while (first < end)
        {
            const auto p = locate ((int) first);

            if (p.second)
            {
                // Overwrite what this block holds of the range.
                auto& b = blocks[p.first.block];
                // Example: block 10..14 and range [12, 20): offset 2, stop 15, values at 12..14
                // set, first becomes 15.
                const long long stop = std::min (end, b.end());
                std::fill (b.values.begin() + (std::ptrdiff_t) p.first.offset,
                           b.values.begin() + (std::ptrdiff_t) (stop - b.first), value);
                first = stop;
                continue;
            }

            // Fill the gap up to the next block (or the end of the range).
            const size_t next = p.first.block;
            // Continuing the example with a block at 18: the gap is filled from 15 up to 18, and
            // the next pass overwrites from 18.
            const long long gapEnd = next < blocks.size() ? std::min (end, (long long) blocks[next].first) : end;

            // appendTo takes no more than a block's room, so a long gap can take several passes
            // and several blocks.
            while (first < gapEnd)
            {
                // For an absent key locate returns the first block after it, so before - 1 is the
                // last block that starts before first.
                const size_t before = locate ((int) first).first.block;   // the block that ends at first, if any
                size_t target;

                // Extends that block when it ends exactly at first and has room (block 10..14 with
                // first at 15). It is not joined with the next block even if the two now touch.
                if (before > 0 && blocks[before - 1].end() == first && (int) blocks[before - 1].values.size() < blockCapacity)
                {
                    target = before - 1;
                }
                else
                {
                    // A new empty block placed at before keeps the blocks sorted; appendTo fills
                    // it at once, since gapEnd > first.
                    blocks.insert (blocks.begin() + (std::ptrdiff_t) before, Block { (int) first, {} });
                    target = before;
                }

                // Advances by the number of values actually stored, which is capped by the block's
                // room.
                first += appendTo (blocks[target], gapEnd - first, value);
            }
        }
    }

    //==============================================================================
    size_type erase (int key)
    {
        const auto p = locate (key);

        // An absent key changes nothing.
        if (! p.second)
            return 0;

        eraseAt (p.first);
        return 1;
    }

    iterator erase (const_iterator position)
    {
        // The key is read first because the erasure invalidates the iterator.
        const int key = (*position).first;
        eraseAt ({ position.block, position.offset });
        // The erased key is gone, so lower_bound finds the element after it, wherever a split put
        // it.
        return lower_bound (key);
    }

    // Converts to the const iterator, whose fields the erasure reads.
    iterator erase (iterator position) { return erase (const_iterator (position)); }

    iterator erase (const_iterator first, const_iterator last)
    {
        // An empty range erases nothing and returns last as a mutable iterator.
        if (first == last)
            return at ({ last.block, last.offset });

        const int from = (*first).first;
        // Keys are sorted, so the elements from first up to last are exactly the keys in [from,
        // to). When last is end, INT_MAX + 1 takes in every key through INT_MAX.
        const long long to = last == cend() ? (long long) std::numeric_limits<int>::max() + 1 : (long long) (*last).first;
        eraseRange (from, to);
        // The element at the old `to` key, or end.
        return lower_bound (from);
    }

    //==============================================================================
    friend bool operator== (const SampleCurve& a, const SampleCurve& b) noexcept
    {
        // With equal counts both walks end together, so j needs no end check.
        if (a.numValues != b.numValues)
            return false;

        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        {
            const auto x = *i, y = *j;

            // Compares floats with ==, so a NaN value makes a curve unequal even to itself, while
            // 0 and -0 match.
            if (x.first != y.first || ! (x.second == y.second))
                return false;
        }

        return true;
    }

    friend bool operator!= (const SampleCurve& a, const SampleCurve& b) noexcept { return ! (a == b); }

    // The number of blocks (for tests of the storage).
    size_t getNumBlocks() const noexcept { return blocks.size(); }

private:
    // Same meaning as an iterator's block and offset; a block index equal to the block count means
    // end.
    struct Position { size_t block = 0, offset = 0; };

    // Wraps a position as an iterator into this curve.
    iterator at (Position p) noexcept             { return { &blocks, p.block, p.offset }; }
    const_iterator at (Position p) const noexcept { return { &blocks, p.block, p.offset }; }

    // Where key is (second true) or where it would go: the first element
    // after it, as a position (end when none).
    std::pair<Position, bool> locate (int key) const noexcept
    {
        // The last block starting at or before key.
        auto it = std::upper_bound (blocks.begin(), blocks.end(), key,
                                    [] (int k, const Block& b) { return k < b.first; });

        // Example with blocks 10..12 and 20..21: key 11 gives (0, 1) true; key 15 gives (1, 0)
        // false; key 5 gives (0, 0) false; key 25 gives (2, 0) false, i.e. end().
        if (it != blocks.begin())
        {
            const auto& b = *(it - 1);
            const auto index = (size_t) (it - 1 - blocks.begin());

            // A key at or past the block's end lies in the gap after it.
            if ((long long) key < b.end())
                return { { index, (size_t) (key - b.first) }, true };
        }

        // The first block starting after key, at offset 0.
        return { { (size_t) (it - blocks.begin()), 0 }, false };
    }

    // Stores [first, end) after every block.
    void appendRange (long long first, long long end, float value)
    {
        while (first < end)
        {
            // A new block starts when there is none, when the last one ends before first (a gap),
            // or when the last one is full. Example: a full block 0..4095 and range [4096, 5000)
            // give a new block at 4096 holding 904 values.
            if (blocks.empty() || blocks.back().end() != first || (int) blocks.back().values.size() >= blockCapacity)
                blocks.push_back (Block { (int) first, {} });

            first += appendTo (blocks.back(), end - first, value);
        }
    }

    // Appends up to count copies of value to a block, as many as it has room
    // for; returns how many.
    long long appendTo (Block& b, long long count, float value)
    {
        // Callers pass only blocks with room, so n is at least 1 and their loops advance. Example:
        // a block with 4000 values and a count of 200 gives n = 96.
        const long long n = std::min (count, (long long) blockCapacity - (long long) b.values.size());
        reserveFor (b.values, (size_t) n);

        if (n == 1)
            b.values.push_back (value);
        else
            b.values.insert (b.values.end(), (size_t) n, value);

        // The block insertions in the callers do not count values, so the count is kept here.
        numValues += (size_t) n;
        return n;
    }

    // Blocks grow twofold, from 16 values: short stretches (the common case)
    // waste little, and no block ever holds more than blockCapacity values.
    static void reserveFor (std::vector<float>& values, size_t extra)
    {
        const size_t needed = values.size() + extra;

        // Example: 16 values, capacity 16, one more needed: reserve max(17, 32, 16) = 32. Growth
        // from 2048 stops at 4096.
        if (needed > values.capacity())
            values.reserve (std::min ((size_t) blockCapacity, std::max ({ needed, values.capacity() * 2, (size_t) 16 })));
    }

    // The position of key, inserted with value when absent; second tells
    // whether it was inserted.
    std::pair<Position, bool> emplaceAt (int key, float value)
    {
        const auto p = locate (key);

        // A present key keeps its value.
        if (p.second)
            return { p.first, false };

        const size_t next = p.first.block;   // the first block after key
        // The previous block ends right at key and can take one more value.
        const bool extendsPrevious = next > 0 && blocks[next - 1].end() == (long long) key
                                  && (int) blocks[next - 1].values.size() < blockCapacity;
        // The next block starts right after key and can take one more value at its front.
        const bool startsNext = next < blocks.size() && (long long) blocks[next].first == (long long) key + 1
                             && (int) blocks[next].values.size() < blockCapacity;
        // Counted once here, because each of the three branches below inserts exactly one value.
        ++numValues;

        // Preferred over the next block: appending moves no values.
        if (extendsPrevious)
        {
            auto& b = blocks[next - 1];
            reserveFor (b.values, 1);
            b.values.push_back (value);

            // Join the two blocks when the gap between them closed.
            if (next < blocks.size() && b.end() == (long long) blocks[next].first
                && b.values.size() + blocks[next].values.size() <= (size_t) blockCapacity)
            {
                // The position of key before the next block's values are appended after it.
                const auto offset = b.values.size() - 1;
                b.values.insert (b.values.end(), blocks[next].values.begin(), blocks[next].values.end());
                blocks.erase (blocks.begin() + (std::ptrdiff_t) next);
                return { { next - 1, offset }, true };
            }

            return { { next - 1, b.values.size() - 1 }, true };
        }

        if (startsNext)
        {
            auto& b = blocks[next];
            // Shifts the whole block, at most blockCapacity - 1 values; first moves back to key.
            b.values.insert (b.values.begin(), value);
            b.first = key;
            return { { next, 0 }, true };
        }

        // A one-value block at next keeps the blocks sorted by first.
        blocks.insert (blocks.begin() + (std::ptrdiff_t) next, Block { key, { value } });
        return { { next, 0 }, true };
    }

    void eraseAt (Position p)
    {
        auto& b = blocks[p.block];
        --numValues;

        // Removes the block rather than leaving it empty, which iteration cannot handle.
        if (b.values.size() == 1)
        {
            blocks.erase (blocks.begin() + (std::ptrdiff_t) p.block);
        }
        else if (p.offset == 0)
        {
            // Dropping the front moves the start up by one.
            b.values.erase (b.values.begin());
            ++b.first;
        }
        else if (p.offset + 1 == b.values.size())
        {
            b.values.pop_back();
        }
        else
        {
            // Split: the values after the erased one move to a new block.
            Block tail { b.first + (int) p.offset + 1,
                         std::vector<float> (b.values.begin() + (std::ptrdiff_t) p.offset + 1, b.values.end()) };
            // Example: erasing 12 from block 10..14 keeps 10..11 here and puts 13..14 in a new
            // block right after it.
            b.values.resize (p.offset);
            blocks.insert (blocks.begin() + (std::ptrdiff_t) p.block + 1, std::move (tail));
        }
    }

    // Erases every element with from <= index < to.
    void eraseRange (long long from, long long to)
    {
        // Builds a new block list. One block can be split into two kept parts, but only the block
        // that holds both ends of the range, so one extra slot is enough.
        Blocks kept;
        kept.reserve (blocks.size() + 1);

        for (auto& b : blocks)
        {
            // Blocks entirely outside [from, to) are moved over unchanged.
            if (b.end() <= from || (long long) b.first >= to)
            {
                kept.push_back (std::move (b));
                continue;
            }

            // The cut clipped to this block. Example: block 10..19 and range [12, 15) cut 3 values
            // and keep 10..11 and 15..19.
            const long long cutBegin = std::max (from, (long long) b.first);
            const long long cutEnd = std::min (to, b.end());
            numValues -= (size_t) (cutEnd - cutBegin);

            // The part before the cut, kept when it is not empty.
            if (cutBegin > b.first)
                kept.push_back (Block { b.first, std::vector<float> (b.values.begin(), b.values.begin() + (std::ptrdiff_t) (cutBegin - b.first)) });

            // The part after the cut, starting at cutEnd.
            if (cutEnd < b.end())
                kept.push_back (Block { (int) cutEnd, std::vector<float> (b.values.begin() + (std::ptrdiff_t) (cutEnd - b.first), b.values.end()) });
        }

        blocks.swap (kept);
    }

    // Sorted by first, with no overlap and no empty block; neighbours may touch.
    Blocks blocks;
    // The sum of the block sizes, so size() needs no walk.
    size_t numValues = 0;
};
