#pragma once

#include "IntervalTree.h"
#include "TimeBase.h"

#include <atomic>
#include <memory>

// A span of ticks; never runs backwards.
struct TimeRange
{
    juce::int64 begin = 0;
    juce::int64 end = 0;

    TimeRange() = default;
    TimeRange (juce::int64 b, juce::int64 e) noexcept : begin (b), end (juce::jmax (b, e)) {}

    TimeRange getUnion (const TimeRange& other) const noexcept
    {
        return { juce::jmin (begin, other.begin), juce::jmax (end, other.end) };
    }

    juce::int64 getLength() const noexcept { return end - begin; }
    bool isEmpty() const noexcept { return end == begin; }

    bool operator== (const TimeRange& o) const noexcept { return begin == o.begin && end == o.end; }
    bool operator!= (const TimeRange& o) const noexcept { return ! operator== (o); }
};

// An owned, time-sorted list of notes or glottal-source events with an
// interval index over their tick ranges.
//
// Locks: the array lock (the owned array's critical section) makes each single
// array operation atomic; the read/write lock guards the items' content, the
// index and the recorded ranges. add, remove and clear do not take the
// read/write lock: on a list that other threads can see, the caller holds the
// write lock. The queries do not take it either: the caller holds at least the
// read lock. A private list seen by one thread needs no lock.
//
// Each item's range is recorded when it is added; an item whose onset or
// duration changes in place keeps its old recorded range (and place) until it
// is repositioned.
template <class Item>
class TimedObjectList
{
public:
    using Tree = Intervals::IntervalTree<long long, unsigned>;
    using IntervalType = Tree::IntervalType;

    TimedObjectList() : index (new Tree()) {}
    ~TimedObjectList() = default;

    TimedObjectList (const TimedObjectList&) = delete;
    TimedObjectList& operator= (const TimedObjectList&) = delete;

    int size() const noexcept { return items.size(); }

    // The item at i, null outside the list.
    Item* operator[] (int i) const noexcept { return items[i]; }
    Item* getLast() const noexcept { return items.getLast(); }

    int indexOf (const Item* item) const noexcept { return items.indexOf (item); }

    juce::ReadWriteLock& getLock() const noexcept { return lock; }
    const juce::CriticalSection& getArrayLock() const noexcept { return items.getLock(); }

    // The range recorded for the item at i ({0, 0} outside the list).
    TimeRange getRecordedRange (int i) const noexcept
    {
        return juce::isPositiveAndBelow (i, ranges.size()) ? ranges.getReference (i) : TimeRange();
    }

    // onset + duration of the last item as it was when the list last changed
    // its items; noItemEnd for an empty list. Safe to read from any thread.
    static constexpr juce::int64 noItemEnd = std::numeric_limits<juce::int64>::min();
    juce::int64 getLastItemEnd() const noexcept { return lastItemEnd.load (std::memory_order_relaxed); }

    // Inserts the item in time order (after items that compare equal); the
    // list takes ownership. Returns its index.
    int add (Item* item)
    {
        const int i = insertIndexFor (*item);
        items.insert (i, item);
        const TimeRange r (item->onset, juce::jmax (item->onset, item->onset + item->duration));
        index->insert (IntervalType (r.begin, r.end, index->highestCopyNumber (r.begin, r.end) + 1));
        ranges.insert (i, r);
        updateLastItemEnd();
        return i;
    }

    // Takes the item at i out of the list, deleting it when asked.
    void remove (int i, bool deleteItem)
    {
        if (! juce::isPositiveAndBelow (i, items.size()))
            return;

        const TimeRange r = ranges.getReference (i);
        items.remove (i, deleteItem);

        if (const unsigned highest = index->highestCopyNumber (r.begin, r.end); highest > 0)
            index->remove (IntervalType (r.begin, r.end, highest));

        ranges.remove (i);
        updateLastItemEnd();
    }

    // Deletes every item (last first).
    void clear()
    {
        items.clear (true);
        ranges.clear();
        index->clear();
        updateLastItemEnd();
    }

    // Moves an item among neighbours with equal recorded ranges; the target
    // is clamped to the last index. Ranges and index are not touched.
    void moveItem (int from, int to)
    {
        if (from == to || ! juce::isPositiveAndBelow (from, items.size()))
            return;

        items.move (from, juce::jmin (to, items.size() - 1));
    }

    // Moves item from to index to when every item from one to the other has
    // the same recorded range (sorted insertion leaves equal items in no
    // guaranteed order; this puts one where it belongs); anything else is
    // left alone. The caller holds the write lock.
    void moveAmongEqual (int from, int to)
    {
        if (from == to || ! juce::isPositiveAndBelow (from, size()) || ! juce::isPositiveAndBelow (to, size()))
            return;

        const TimeRange r = getRecordedRange (from);

        for (int k = juce::jmin (from, to); k <= juce::jmax (from, to); ++k)
            if (getRecordedRange (k) != r)
                return;

        moveItem (from, to);
    }

    // True unless the overlap query of item i's range returns exactly one
    // range: a normal item finds itself, so true means that another item
    // overlaps it; a zero-length item finds nothing of itself.
    bool overlapsOthers (int i) const
    {
        const TimeRange r = getRecordedRange (i);
        return index->findOverlapping (r.begin, r.end).size() != 1;
    }

    // The union of item i's range and every range that overlaps it directly;
    // {0, 0} when nothing overlaps.
    TimeRange getOverlapRange (int i) const
    {
        const TimeRange r = getRecordedRange (i);
        const auto found = index->findOverlapping (r.begin, r.end);

        if (found.empty())
            return {};

        TimeRange u (found.front().begin, found.front().end);

        for (const auto& x : found)
            u = u.getUnion ({ x.begin, x.end });

        return u;
    }

    // Sorted indices of the items whose range contains t (ends included).
    // Items with identical ranges are listed once per matching stored range.
    juce::Array<int> findIndicesAt (juce::int64 t) const
    {
        juce::Array<int> result;
        const int n = ranges.size();

        for (const auto& x : index->findContaining (t))
        {
            const int i = lowerBoundByBegin (x.begin);

            auto matches = [&] (int k)
            {
                const auto& r = ranges.getReference (k);
                return r.begin == x.begin && r.end == x.end;
            };

            for (int k = i; k >= 0 && k < n && ranges.getReference (k).begin == x.begin; --k)
                if (matches (k))
                    result.addUsingDefaultSort (k);

            for (int k = i + 1; k < n && ranges.getReference (k).begin == x.begin; ++k)
                if (matches (k))
                    result.addUsingDefaultSort (k);
        }

        return result;
    }

    // Sorted indices, each once, of the items whose range overlaps [begin,
    // end): ranges that start before end and end after begin (a range that
    // only touches the span does not overlap it).
    juce::Array<int> findIndicesOverlapping (juce::int64 begin, juce::int64 end) const
    {
        juce::Array<int> result;
        const int n = ranges.size();

        for (const auto& x : index->findOverlapping (begin, end))
        {
            // Items of one recorded begin sit together around the lower bound.
            const int i = lowerBoundByBegin (x.begin);

            for (int k = i; k >= 0 && k < n && ranges.getReference (k).begin == x.begin; --k)
                if (ranges.getReference (k).end == x.end)
                    result.add (k);

            for (int k = i + 1; k < n && ranges.getReference (k).begin == x.begin; ++k)
                if (ranges.getReference (k).end == x.end)
                    result.add (k);
        }

        // Identical ranges map back to each of their items once per copy.
        result.sort();
        juce::Array<int> unique;

        for (int k : result)
            if (unique.isEmpty() || unique.getLast() != k)
                unique.add (k);

        return unique;
    }

    // A binary search over the recorded begins: an index in
    // [0, max(n - 1, 0)]; a tick after every item gives the last index.
    int lowerBoundByBegin (juce::int64 t) const noexcept
    {
        const int n = ranges.size();
        auto beginAt = [this, n] (int k) { return juce::isPositiveAndBelow (k, n) ? ranges.getReference (k).begin : 0; };

        int lo = 0, hi = n - 1, mid = (n - 1) / 2;

        while (mid != lo)
        {
            if (beginAt (mid) > t)
                hi = mid;
            else
                lo = mid;

            mid = (lo + hi) / 2;
        }

        if (lo >= n - 1)
            return lo;

        return beginAt (lo) < t ? lo + 1 : lo;
    }

    // Adds a copy of every item of other, in its order (copies carry no
    // pending edit), under this list's write lock and other's read lock.
    void appendCopiesOf (const TimedObjectList& other)
    {
        const juce::ScopedWriteLock w (lock);
        const juce::ScopedReadLock r (other.lock);

        // The sources are listed first, so that appending a list to itself
        // copies each item once.
        juce::Array<const Item*> sources;

        for (int i = 0; i < other.size(); ++i)
            sources.add (other[i]);

        for (auto* item : sources)
            add (new Item (*item));
    }

    // Removes the item from the list and adds it again, under the write lock,
    // after its times changed in place. The new index, or -1 when absent.
    int reposition (Item* item)
    {
        const juce::ScopedWriteLock w (lock);
        const int i = indexOf (item);

        if (i < 0)
            return -1;

        remove (i, false);
        return add (item);
    }

    // remove (i, true) under the write lock.
    void removeWithWriteLock (int i)
    {
        const juce::ScopedWriteLock w (lock);
        remove (i, true);
    }

    // Keeps only the items that overlap no other item and end after tick 0.
    void removeConflictingNotes()
    {
        const juce::ScopedWriteLock w (lock);
        juce::OwnedArray<Item> kept;

        for (int i = 0; i < size(); ++i)
        {
            const Item* item = items[i];

            if (! overlapsOthers (i) && item->onset + item->duration > 0)
                kept.add (new Item (*item));
        }

        clear();

        for (int i = 0; i < kept.size(); ++i)
            add (kept[i]);

        kept.clearQuick (false);
    }

private:
    // Where an item goes in the order of ascending onset, equal onsets by
    // ascending duration: after every item that compares equal (a binary
    // search, so that many equal items cost no more than others).
    int insertIndexFor (const Item& item) const noexcept
    {
        // The caller holds the write lock, so the array is read directly.
        Item* const* const list = items.begin();
        const int n = items.size();

        auto notAfter = [&item] (const Item& m)
        {
            return m.onset < item.onset || (m.onset == item.onset && m.duration <= item.duration);
        };

        // Items added in time order (a file, a paste) go to the end at once.
        if (n == 0 || notAfter (*list[n - 1]))
            return n;

        int lo = 0, hi = n - 1;

        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;

            if (notAfter (*list[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }

        return lo;
    }

    void updateLastItemEnd() noexcept
    {
        const Item* last = items.getLast();
        lastItemEnd.store (last != nullptr ? last->onset + last->duration : noItemEnd, std::memory_order_relaxed);
    }

    juce::OwnedArray<Item, juce::CriticalSection> items;
    mutable juce::ReadWriteLock lock;
    std::unique_ptr<Tree> index;
    juce::Array<TimeRange> ranges;
    std::atomic<juce::int64> lastItemEnd { noItemEnd };
};
