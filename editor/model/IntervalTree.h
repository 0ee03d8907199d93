#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// An augmented red-black tree over closed ranges [begin, end] of ticks. There
// is one node per distinct begin; every range that starts at that begin lives
// in the node's vector, sorted by end and then by copy number. Identical
// ranges are told apart by a copy number chosen by the owner, so that removal
// takes away exactly one.
//
// Each node keeps the largest end among its own ranges, the smallest begin of
// its subtree and the largest end of its subtree; the searches prune with
// them. The tree has no lock: its owner guards it.
namespace Intervals
{

template <typename T, typename CopyNumber = unsigned>
struct Interval
{
    T begin {};
    T end {};
    CopyNumber copyNumber {};

    Interval() = default;

    Interval (T a, T b, CopyNumber copy = CopyNumber {}) noexcept
        : begin (std::min (a, b)), end (std::max (a, b)), copyNumber (copy) {}

    bool operator== (const Interval& other) const noexcept
    {
        return begin == other.begin && end == other.end && copyNumber == other.copyNumber;
    }

    bool operator!= (const Interval& other) const noexcept { return ! operator== (other); }
};

template <typename T, typename CopyNumber = unsigned>
class IntervalTree
{
public:
    using IntervalType = Interval<T, CopyNumber>;
    using Result = std::vector<IntervalType>;

    IntervalTree() : nil (new Node()), root (nil)
    {
        nil->red = false;
        nil->parent = nil->left = nil->right = nil;
    }

    virtual ~IntervalTree()
    {
        freeSubtree (root);
        delete nil;
    }

    IntervalTree (const IntervalTree&) = delete;
    IntervalTree& operator= (const IntervalTree&) = delete;

    // Number of stored ranges (not nodes).
    std::size_t size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    // Stores x; false when an identical range (same copy number) is stored.
    bool insert (const IntervalType& x)
    {
        if (root == nil)
        {
            root = makeNode (x, false);
            count = 1;
            return true;
        }

        Node* n = findNode (root, x.begin);

        if (n->key == x.begin)
        {
            auto& v = n->intervals;
            auto pos = std::lower_bound (v.begin(), v.end(), x, byEndThenCopy);

            if (pos != v.end() && *pos == x)
                return false;

            v.insert (pos, x);
            recomputeUpward (n);
            ++count;
            return true;
        }

        Node* z = makeNode (x, true);
        z->parent = n;

        if (x.begin < n->key)
            n->left = z;
        else
            n->right = z;

        recomputeUpward (z);
        insertFixup (z);
        ++count;
        return true;
    }

    // Removes the range identical to x; false when none is stored.
    bool remove (const IntervalType& x)
    {
        if (root == nil)
            return false;

        Node* n = findNode (root, x.begin);

        if (n->key != x.begin)
            return false;

        auto& v = n->intervals;
        auto it = std::lower_bound (v.begin(), v.end(), x, byEndThenCopy);

        if (it == v.end() || ! (*it == x))
            return false;

        v.erase (it);
        --count;

        if (! v.empty())
        {
            recomputeUpward (n);
            return true;
        }

        deleteNode (n);
        return true;
    }

    // Ranges with begin <= p <= end, by ascending begin, then descending end.
    // The highest copy number stored for exactly [lo, hi); 0 when there is none.
    CopyNumber highestCopyNumber (T lo, T hi) const
    {
        if (root == nil)
            return {};

        const Node* n = findNode (root, lo);

        if (n->key != lo)
            return {};

        const auto& v = n->intervals;
        auto it = std::lower_bound (v.begin(), v.end(), hi, [] (const IntervalType& a, T end) { return a.end <= end; });

        if (it == v.begin() || (it - 1)->end != hi)
            return {};

        return (it - 1)->copyNumber;
    }

    Result findContaining (T p) const
    {
        Result out;
        reserveFor (out);
        containing (root, p, out);
        release (out);
        return out;
    }

    // Ranges with begin < hi and end > lo (a range that only touches the span
    // does not overlap it), by ascending begin, then descending end.
    Result findOverlapping (T lo, T hi) const
    {
        Result out;
        reserveFor (out);
        overlapping (root, lo, hi, out);
        release (out);
        return out;
    }

    // Ranges with begin >= lo and end <= hi, by ascending begin, then ascending end.
    Result findContained (T lo, T hi) const
    {
        Result out;
        reserveFor (out);
        contained (root, lo, hi, out);
        release (out);
        return out;
    }

    void clear()
    {
        freeSubtree (root);
        root = nil;
        count = 0;
    }

    // Checks every structural invariant; on failure returns false and, when
    // given, describes the first broken one. Used by tests and debugging aids.
    bool checkInvariants (std::string* why = nullptr) const
    {
        std::size_t seen = 0;
        std::string err;

        if (root != nil && (root->red || root->parent != nil))
            err = "root must be black and parentless";
        else
            checkNode (root, nullptr, nullptr, seen, err);

        if (err.empty() && seen != count)
            err = "count does not match the stored ranges";

        if (why != nullptr)
            *why = err;

        return err.empty();
    }

private:
    static bool byEndThenCopy (const IntervalType& a, const IntervalType& b) noexcept
    {
        return a.end != b.end ? a.end < b.end : a.copyNumber < b.copyNumber;
    }

    struct Node
    {
        bool red = false;
        Node* parent = nullptr;
        Node* left = nullptr;
        Node* right = nullptr;
        T key {};
        T nodeMaxEnd {};
        T subtreeMinBegin {};
        T subtreeMaxEnd {};
        std::vector<IntervalType> intervals;
    };

    Node* nil;
    Node* root;
    std::size_t count = 0;

    Node* makeNode (const IntervalType& x, bool red)
    {
        Node* n = new Node();
        n->red = red;
        n->parent = n->left = n->right = nil;
        n->key = x.begin;
        n->nodeMaxEnd = n->subtreeMaxEnd = x.end;
        n->subtreeMinBegin = x.begin;
        n->intervals.push_back (x);
        return n;
    }

    void freeSubtree (Node* n)
    {
        // Iterative, so that a degenerate shape cannot exhaust the stack.
        std::vector<Node*> stack;

        if (n != nil)
            stack.push_back (n);

        while (! stack.empty())
        {
            Node* m = stack.back();
            stack.pop_back();

            if (m->left != nil)  stack.push_back (m->left);
            if (m->right != nil) stack.push_back (m->right);

            delete m;
        }
    }

    // The node holding key, or the node under which a node with key would hang.
    Node* findNode (Node* n, T key) const
    {
        for (;;)
        {
            if (key == n->key)
                return n;

            Node* next = key < n->key ? n->left : n->right;

            if (next == nil)
                return n;

            n = next;
        }
    }

    // Recomputes one node's augmented fields from its vector and children.
    void recompute (Node* n)
    {
        n->nodeMaxEnd = n->intervals.back().end;
        n->subtreeMinBegin = n->left != nil ? n->left->subtreeMinBegin : n->key;
        n->subtreeMaxEnd = n->nodeMaxEnd;

        if (n->left != nil)
            n->subtreeMaxEnd = std::max (n->subtreeMaxEnd, n->left->subtreeMaxEnd);

        if (n->right != nil)
            n->subtreeMaxEnd = std::max (n->subtreeMaxEnd, n->right->subtreeMaxEnd);
    }

    void recomputeUpward (Node* n)
    {
        for (; n != nil; n = n->parent)
            recompute (n);
    }

    // Rotations keep the set of nodes below the rotated position, so only the
    // two nodes involved need new augmented fields (the lower one first).
    void rotateLeft (Node* a)
    {
        Node* b = a->right;
        a->right = b->left;

        if (b->left != nil)
            b->left->parent = a;

        b->parent = a->parent;

        if (a->parent == nil)         root = b;
        else if (a == a->parent->left) a->parent->left = b;
        else                           a->parent->right = b;

        b->left = a;
        a->parent = b;
        recompute (a);
        recompute (b);
    }

    void rotateRight (Node* a)
    {
        Node* b = a->left;
        a->left = b->right;

        if (b->right != nil)
            b->right->parent = a;

        b->parent = a->parent;

        if (a->parent == nil)          root = b;
        else if (a == a->parent->right) a->parent->right = b;
        else                            a->parent->left = b;

        b->right = a;
        a->parent = b;
        recompute (a);
        recompute (b);
    }

    void insertFixup (Node* z)
    {
        while (z->parent->red)
        {
            Node* p = z->parent;
            Node* g = p->parent;

            if (p == g->left)
            {
                Node* uncle = g->right;

                if (uncle->red)
                {
                    p->red = false;
                    uncle->red = false;
                    g->red = true;
                    z = g;
                }
                else
                {
                    if (z == p->right)
                    {
                        z = p;
                        rotateLeft (z);
                        p = z->parent;
                    }

                    p->red = false;
                    g->red = true;
                    rotateRight (g);
                }
            }
            else
            {
                Node* uncle = g->left;

                if (uncle->red)
                {
                    p->red = false;
                    uncle->red = false;
                    g->red = true;
                    z = g;
                }
                else
                {
                    if (z == p->left)
                    {
                        z = p;
                        rotateRight (z);
                        p = z->parent;
                    }

                    p->red = false;
                    g->red = true;
                    rotateLeft (g);
                }
            }
        }

        root->red = false;
    }

    void transplant (Node* u, Node* v)
    {
        if (u->parent == nil)          root = v;
        else if (u == u->parent->left) u->parent->left = v;
        else                           u->parent->right = v;

        v->parent = u->parent; // may write nil's parent; the repair relies on it
    }

    static Node* minimum (Node* n, Node* nilNode)
    {
        while (n->left != nilNode)
            n = n->left;

        return n;
    }

    // Unlinks node z (whose vector is empty) and frees it.
    void deleteNode (Node* z)
    {
        Node* y = z;
        bool yWasRed = y->red;
        Node* x;

        if (z->left == nil)
        {
            x = z->right;
            transplant (z, z->right);
        }
        else if (z->right == nil)
        {
            x = z->left;
            transplant (z, z->left);
        }
        else
        {
            y = minimum (z->right, nil);
            yWasRed = y->red;
            x = y->right;

            if (y->parent == z)
            {
                x->parent = y;
            }
            else
            {
                transplant (y, y->right);
                y->right = z->right;
                y->right->parent = y;
            }

            transplant (z, y);
            y->left = z->left;
            y->left->parent = y;
            y->red = z->red;
        }

        // Every node whose subtree changed lies on the path from x's parent up.
        recomputeUpward (x->parent);

        if (! yWasRed)
            deleteFixup (x);

        nil->parent = nil;
        delete z;
    }

    void deleteFixup (Node* x)
    {
        while (x != root && ! x->red)
        {
            if (x == x->parent->left)
            {
                Node* w = x->parent->right;

                if (w->red)
                {
                    w->red = false;
                    x->parent->red = true;
                    rotateLeft (x->parent);
                    w = x->parent->right;
                }

                if (! w->left->red && ! w->right->red)
                {
                    w->red = true;
                    x = x->parent;
                }
                else
                {
                    if (! w->right->red)
                    {
                        w->left->red = false;
                        w->red = true;
                        rotateRight (w);
                        w = x->parent->right;
                    }

                    w->red = x->parent->red;
                    x->parent->red = false;
                    w->right->red = false;
                    rotateLeft (x->parent);
                    x = root;
                }
            }
            else
            {
                Node* w = x->parent->left;

                if (w->red)
                {
                    w->red = false;
                    x->parent->red = true;
                    rotateRight (x->parent);
                    w = x->parent->left;
                }

                if (! w->right->red && ! w->left->red)
                {
                    w->red = true;
                    x = x->parent;
                }
                else
                {
                    if (! w->left->red)
                    {
                        w->right->red = false;
                        w->red = true;
                        rotateLeft (w);
                        w = x->parent->left;
                    }

                    w->red = x->parent->red;
                    x->parent->red = false;
                    w->left->red = false;
                    rotateRight (x->parent);
                    x = root;
                }
            }
        }

        x->red = false;
    }

    // Room for a quarter of the stored ranges, as far as the vector allows.
    void reserveFor (Result& out) const
    {
        out.reserve (std::min (count / 4, out.max_size()));
    }

    static void release (Result& out)
    {
        if (out.empty())
            Result().swap (out);
        else
            out.shrink_to_fit();
    }

    void containing (const Node* n, T p, Result& out) const
    {
        for (; n != nil; n = n->right)
        {
            if (n->left != nil && n->left->subtreeMaxEnd >= p)
                containing (n->left, p, out);

            if (p < n->key)
                return;

            for (auto it = n->intervals.rbegin(); it != n->intervals.rend() && it->end >= p; ++it)
                out.push_back (*it);

            if (n->right == nil || n->right->subtreeMaxEnd < p)
                return;
        }
    }

    void overlapping (const Node* n, T lo, T hi, Result& out) const
    {
        for (; n != nil; n = n->right)
        {
            if (n->left != nil && n->left->subtreeMaxEnd > lo)
                overlapping (n->left, lo, hi, out);

            if (n->key >= hi)
                return;

            for (auto it = n->intervals.rbegin(); it != n->intervals.rend() && it->end > lo; ++it)
                out.push_back (*it);

            if (n->right == nil || n->right->subtreeMaxEnd <= lo)
                return;
        }
    }

    void contained (const Node* n, T lo, T hi, Result& out) const
    {
        for (; n != nil; n = n->right)
        {
            if (n->key >= lo)
            {
                if (n->left != nil)
                    contained (n->left, lo, hi, out);

                for (auto it = n->intervals.begin(); it != n->intervals.end() && it->end <= hi; ++it)
                    out.push_back (*it);
            }

            if (n->right == nil || n->right->subtreeMinBegin > hi)
                return;
        }
    }

    // Returns the black height of n's subtree (or -1 once err is set).
    int checkNode (const Node* n, const T* lowerKey, const T* upperKey,
                   std::size_t& seen, std::string& err) const
    {
        if (n == nil)
            return 0;

        if (! err.empty())
            return -1;

        if ((lowerKey != nullptr && ! (*lowerKey < n->key)) || (upperKey != nullptr && ! (n->key < *upperKey)))
            { err = "keys out of search order"; return -1; }

        if (n->left != nil && n->left->parent != n)   { err = "broken parent link"; return -1; }
        if (n->right != nil && n->right->parent != n) { err = "broken parent link"; return -1; }

        if (n->red && (n->left->red || n->right->red))
            { err = "red node with a red child"; return -1; }

        if (n->intervals.empty())
            { err = "node without ranges"; return -1; }

        for (std::size_t i = 0; i < n->intervals.size(); ++i)
        {
            const auto& a = n->intervals[i];

            if (a.begin != n->key || a.end < a.begin)
                { err = "range does not belong to its node"; return -1; }

            if (i > 0 && a.end < n->intervals[i - 1].end)
                { err = "node ranges not sorted by end"; return -1; }

            for (std::size_t j = 0; j < i; ++j)
                if (n->intervals[j] == a)
                    { err = "identical ranges stored twice"; return -1; }
        }

        seen += n->intervals.size();

        const int lh = checkNode (n->left, lowerKey, &n->key, seen, err);
        const int rh = checkNode (n->right, &n->key, upperKey, seen, err);

        if (! err.empty())
            return -1;

        if (lh != rh)
            { err = "unequal black heights"; return -1; }

        T maxEnd = n->intervals.back().end;

        if (n->left != nil)  maxEnd = std::max (maxEnd, n->left->subtreeMaxEnd);
        if (n->right != nil) maxEnd = std::max (maxEnd, n->right->subtreeMaxEnd);

        const T minBegin = n->left != nil ? n->left->subtreeMinBegin : n->key;

        if (n->nodeMaxEnd != n->intervals.back().end || n->subtreeMaxEnd != maxEnd
             || n->subtreeMinBegin != minBegin)
            { err = "augmented fields out of date"; return -1; }

        return lh + (n->red ? 0 : 1);
    }
};

} // namespace Intervals
