/*
 * Checks the interval list operations against hand-written cases and against a small declarative
 * model. A list is filled directly, changed by the call under test, and read back as a vector of
 * inclusive begin and end pairs, so order and division into intervals are compared along with the
 * covered positions. The random test drives the list and the model with the same operations, and
 * also compares the result with plain position sets. Memory tests let a chosen allocation fail
 * within a scope. Lists are released by the test, except where the call under test frees its
 * argument itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "capture.h"
#include "interval_list.h"

namespace {

typedef std::vector<std::pair<int, int>> Intervals;

// Writes the arrays directly instead of going through addInterval, so a fixture does not depend on
// the code under test. Nothing is checked here: the caller passes sorted, disjoint intervals, no
// more of them than capacity, and frees the list afterwards.
IntervalList *makeList(uint16_t capacity, const Intervals &intervals)
{
    IntervalList *list = getIntervalList(nullptr, nullptr, capacity);
    EXPECT_NE(list, nullptr);
    for (auto &iv : intervals) {
        list->lpBegins[list->wIntervals] = static_cast<uint16_t>(iv.first);
        list->lpEnds[list->wIntervals] = static_cast<uint16_t>(iv.second);
        ++list->wIntervals;
    }
    return list;
}

// Keeps the stored order, so comparing with an expected vector also checks sorting and where one
// interval ends and the next begins.
Intervals contents(const IntervalList *list)
{
    Intervals out;
    for (int i = 0; i < list->wIntervals; ++i)
        out.push_back({list->lpBegins[i], list->lpEnds[i]});
    return out;
}

// The set a structure stands for.
std::set<int> positions(const Intervals &intervals)
{
    std::set<int> out;
    // Both ends belong to the interval: {3, 5} gives 3, 4 and 5. The division is lost, since {1,
    // 2}, {3, 4} and {1, 4} give the same set, which is why contents are compared separately.
    for (auto &iv : intervals)
        for (int p = iv.first; p <= iv.second; ++p)
            out.insert(p);
    return out;
}

// Overlap of two inclusive ranges. One common position is enough, but adjacency is not: for {10,
// 20} and 21..30 the second test, 21 <= 20, fails.
bool shares(const std::pair<int, int> &a, int b, int e) { return a.first <= e && b <= a.second; }

// Declarative models of the operations on the structure.
struct Model {
    int capacity;
    // Kept sorted and disjoint by every operation, with at most capacity entries. The operations
    // build a new vector and assign it last, so a refusal leaves this one unchanged.
    Intervals iv;

    // The first pass widens the new range over the intervals it shares a position with, the second
    // rebuilds the list with that range in place of them. Returns 0 only for b > e or when no room
    // is left.
    int add(int b, int e)
    {
        if (b > e)
            return 0;
        Intervals out;
        // Adding 15..35 to {10, 20}, {30, 40} widens this to 10..40. Testing against the original
        // b..e suffices: the widened ends belong to stored intervals, which are disjoint from the
        // others.
        int nb = b, ne = e;
        bool merged = false;
        for (auto &x : iv)
            if (shares(x, b, e)) {
                nb = std::min(nb, x.first);
                ne = std::max(ne, x.second);
                merged = true;
            }
        // A merge replaces at least one interval by one, so it fits even in a full list. Only a
        // range that touches nothing needs a free entry.
        if (!merged && static_cast<int>(iv.size()) >= capacity)
            return 0;
        bool placed = false;
        for (auto &x : iv) {
            if (shares(x, b, e))
                continue;
            // The range goes before the first untouched interval that starts behind it. If there
            // is none, it is appended after the loop.
            if (!placed && x.first > ne) {
                out.push_back({nb, ne});
                placed = true;
            }
            out.push_back(x);
        }
        if (!placed)
            out.push_back({nb, ne});
        iv = out;
        return 1;
    }
    int cut(int b, int e)
    {
        if (b > e)
            return 0;
        Intervals out;
        for (auto &x : iv) {
            // Only a cut strictly inside an interval turns one into two and needs a free entry.
            // Such an interval is the only one the cut can touch, so comparing with the size
            // before the cut is enough.
            if (x.first < b && e < x.second && static_cast<int>(iv.size()) >= capacity)
                return 0;
            if (!shares(x, b, e)) {
                out.push_back(x);
                continue;
            }
            // Either, both or neither remainder may exist. Cutting 12..14 from {10, 20} leaves
            // {10, 11} and {15, 20}; a cut that covers the interval leaves nothing.
            if (x.first < b)
                out.push_back({x.first, b - 1});
            if (e < x.second)
                out.push_back({e + 1, x.second});
        }
        iv = out;
        return 1;
    }
    // Each interval yields at most one piece, so the capacity cannot be exceeded and only c > d is
    // refused.
    int clip(int c, int d)
    {
        if (c > d)
            return 0;
        Intervals out;
        for (auto &x : iv)
            if (shares(x, c, d))
                out.push_back({std::max(x.first, c), std::min(x.second, d)});
        iv = out;
        return 1;
    }
    void intersect(const Intervals &other)
    {
        // Sorted pieces come out because both lists are sorted and disjoint and the outer loop
        // runs over the other list. There can be more pieces than either list has intervals, since
        // one interval may be divided by several others.
        Intervals pieces;
        for (auto &o : other)
            for (auto &x : iv)
                if (shares(x, o.first, o.second))
                    pieces.push_back({std::max(x.first, o.first), std::min(x.second, o.second)});
        // The pieces with the lowest positions stay, those at the end are dropped, and this does
        // not count as a failure.
        if (static_cast<int>(pieces.size()) > capacity)
            pieces.resize(capacity);
        iv = pieces;
    }
};

// The ASSERT leaves only this helper, not the calling test. It guards the loop from reading past
// the arrays when the count is wrong.
void expectValid(const IntervalList *list)
{
    ASSERT_LE(list->wIntervals, list->wMaxIntervals);
    for (int i = 0; i < list->wIntervals; ++i) {
        EXPECT_LE(list->lpBegins[i], list->lpEnds[i]);
        // Strictly less, because the ends are inclusive: 20 followed by 20 would share a position,
        // while 20 followed by 21 is allowed.
        if (i + 1 < list->wIntervals) {
            EXPECT_LT(list->lpEnds[i], list->lpBegins[i + 1]);
        }
    }
}

}  // namespace

TEST(IntervalList, GetMakesEmptyListAndReusesLargerOne)
{
    IntervalList *list = getIntervalList(nullptr, nullptr, 4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->wMaxIntervals, 4);
    EXPECT_EQ(list->wIntervals, 0);
    // Both arrays lie in one block, with the ends starting capacity entries behind the begins.
    EXPECT_EQ(list->lpEnds, list->lpBegins + 4);
    addInterval(nullptr, list, 3, 5);
    // Remembered to show that a request for a smaller capacity returns the same record with the
    // same arrays and without any allocation.
    uint16_t *block = list->lpBegins;
    long before = allocCallCount();
    EXPECT_EQ(getIntervalList(nullptr, list, 2), list);
    EXPECT_EQ(allocCallCount(), before);
    EXPECT_EQ(list->lpBegins, block);
    EXPECT_EQ(list->wMaxIntervals, 4);  // the larger capacity is kept
    EXPECT_EQ(list->wIntervals, 0);
    // The first entry held 3..5 before, so the zeros show that reuse clears old values and not
    // just the count.
    EXPECT_EQ(list->lpBegins[0], 0);
    EXPECT_EQ(list->lpEnds[0], 0);
    // The returned pointer has to replace the old one, because growing may give up the memory the
    // old one refers to.
    list = getIntervalList(nullptr, list, 9);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->wMaxIntervals, 9);
    EXPECT_EQ(freeIntervalList(list), nullptr);
    EXPECT_EQ(freeIntervalList(nullptr), nullptr);
}

TEST(IntervalList, GetFailsCleanly)
{
    {
        AllocFailure fail(1);
        EXPECT_EQ(getIntervalList(nullptr, nullptr, 4), nullptr);
    }
    {
        AllocFailure fail(2);  // the arrays of a new record
        // The record itself already exists when the second allocation fails. The caller gets only
        // null, so the call has to release that record.
        EXPECT_EQ(getIntervalList(nullptr, nullptr, 4), nullptr);
    }
    IntervalList *list = getIntervalList(nullptr, nullptr, 2);
    ASSERT_NE(list, nullptr);
    {
        AllocFailure fail(1);  // growing a given list frees it (leak check under ASan)
        // No freeIntervalList follows, since the failed call has already released the list and a
        // second release would be an error.
        EXPECT_EQ(getIntervalList(nullptr, list, 8), nullptr);
    }
}

namespace {

struct OpCase {
    const char *what;
    char op;  // 'a' add, 'c' cut, 'k' clip
    uint16_t capacity;
    Intervals before;
    // Passed to the operation as they stand, so b > e is a valid input here and must give result
    // 0.
    int b, e;
    int result;
    Intervals after;
};

}  // namespace

TEST(IntervalList, OperationsOnSmallLists)
{
    // Where the result is 0, the last column repeats the list before the call, so a refusal must
    // not leave a partial change. The rows with a full list show that merging, trimming and
    // removing still work there, and that only a new interval or a split is refused.
    const OpCase cases[] = {
        {"adjacent after stays apart", 'a', 4, {{10, 20}}, 21, 30, 1, {{10, 20}, {21, 30}}},
        {"adjacent before stays apart", 'a', 4, {{10, 20}}, 5, 9, 1, {{5, 9}, {10, 20}}},
        {"extends a begin", 'a', 4, {{10, 20}, {30, 40}}, 5, 25, 1, {{5, 25}, {30, 40}}},
        {"merge does not swallow an adjacent one", 'a', 4, {{10, 19}, {26, 36}}, 16, 25, 1, {{10, 25}, {26, 36}}},
        {"bridges two", 'a', 4, {{10, 20}, {30, 40}}, 15, 35, 1, {{10, 40}}},
        {"bridges two in a full list", 'a', 2, {{10, 20}, {30, 40}}, 15, 35, 1, {{10, 40}}},
        {"new interval in a full list", 'a', 2, {{10, 20}, {30, 40}}, 50, 60, 0, {{10, 20}, {30, 40}}},
        {"new interval first in a full list", 'a', 2, {{10, 20}, {30, 40}}, 0, 5, 0, {{10, 20}, {30, 40}}},
        {"inside adds nothing", 'a', 1, {{10, 20}}, 12, 20, 1, {{10, 20}}},
        {"covers all from before", 'a', 3, {{10, 20}, {30, 40}, {50, 60}}, 0, 70, 1, {{0, 70}}},
        {"begins before, ends inside the last", 'a', 3, {{10, 20}, {30, 40}, {50, 60}}, 5, 55, 1, {{5, 60}}},
        {"between two", 'a', 3, {{10, 20}, {30, 40}}, 22, 28, 1, {{10, 20}, {22, 28}, {30, 40}}},
        {"add first > last", 'a', 3, {{10, 20}}, 30, 29, 0, {{10, 20}}},
        {"cut the end of the last", 'c', 4, {{7, 21}, {27, 32}}, 32, 42, 1, {{7, 21}, {27, 31}}},
        {"split", 'c', 2, {{10, 20}}, 12, 14, 1, {{10, 11}, {15, 20}}},
        {"split in a full list", 'c', 1, {{10, 20}}, 12, 14, 0, {{10, 20}}},
        {"cut whole intervals and the begin of one", 'c', 4, {{1, 3}, {5, 8}, {10, 12}, {14, 20}}, 0, 15, 1, {{16, 20}}},
        {"cut from inside over later ones", 'c', 4, {{1, 5}, {7, 8}, {10, 12}}, 3, 10, 1, {{1, 2}, {11, 12}}},
        {"cut between intervals", 'c', 2, {{1, 5}, {10, 12}}, 6, 9, 1, {{1, 5}, {10, 12}}},
        {"cut the begin in a full list", 'c', 1, {{10, 20}}, 5, 10, 1, {{11, 20}}},
        {"cut everything from inside", 'c', 3, {{1, 5}, {7, 8}}, 2, 50, 1, {{1, 1}}},
        {"cut ending at a begin", 'c', 3, {{1, 5}, {7, 9}}, 3, 7, 1, {{1, 2}, {8, 9}}},
        {"cut first > last", 'c', 3, {{10, 20}}, 15, 14, 0, {{10, 20}}},
        {"clip to one position", 'k', 4, {{7, 21}, {27, 32}}, 32, 42, 1, {{32, 32}}},
        {"clip trims both sides", 'k', 4, {{4, 10}, {16, 33}}, 10, 27, 1, {{10, 10}, {16, 27}}},
        {"clip inside one interval", 'k', 4, {{0, 100}}, 10, 20, 1, {{10, 20}}},
        {"clip misses everything", 'k', 4, {{0, 5}, {30, 40}}, 10, 20, 1, {}},
        {"clip first > last", 'k', 4, {{0, 5}}, 3, 2, 0, {{0, 5}}},
    };
    for (const OpCase &c : cases) {
        IntervalList *list = makeList(c.capacity, c.before);
        int r = c.op == 'a'   ? addInterval(nullptr, list, c.b, c.e)
                : c.op == 'c' ? cutInterval(nullptr, list, c.b, c.e)
                              : clipIntervalList(nullptr, list, c.b, c.e);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(contents(list), c.after) << c.what;
        freeIntervalList(list);
    }
}

TEST(IntervalList, NullListsGiveZero)
{
    IntervalList *list = makeList(2, {{1, 2}});
    EXPECT_EQ(addInterval(nullptr, nullptr, 1, 2), 0);
    EXPECT_EQ(cutInterval(nullptr, nullptr, 1, 2), 0);
    EXPECT_EQ(clipIntervalList(nullptr, nullptr, 1, 2), 0);
    // The second argument is the list to be changed and the third the one read, so both positions
    // are tried with null. The list must still hold {1, 2} afterwards.
    EXPECT_EQ(addIntervalList(nullptr, list, nullptr), 0);
    EXPECT_EQ(addIntervalList(nullptr, nullptr, list), 0);
    EXPECT_EQ(cutIntervalList(nullptr, list, nullptr), 0);
    EXPECT_EQ(intersectIntervalList(nullptr, list, nullptr), 0);
    EXPECT_EQ(intersectIntervalList(nullptr, nullptr, list), 0);
    EXPECT_EQ(contents(list), (Intervals{{1, 2}}));
    EXPECT_EQ(copyIntervalList(nullptr, nullptr, nullptr), nullptr);
    freeIntervalList(list);
}

TEST(IntervalList, ListOperationsIgnoreSingleFailures)
{
    // The second interval finds no room and is left out; the call still succeeds.
    IntervalList *list = makeList(2, {{10, 20}});
    IntervalList *other = makeList(3, {{0, 2}, {5, 6}, {18, 30}});
    // Range 0..2 takes the second and last entry, 5..6 is refused, and 18..30 merges with {10, 20}
    // into {10, 30}.
    EXPECT_EQ(addIntervalList(nullptr, list, other), 1);
    EXPECT_EQ(contents(list), (Intervals{{0, 2}, {10, 30}}));
    // A split that finds no room is skipped, the next cut still happens.
    IntervalList *full = makeList(2, {{0, 9}, {20, 29}});
    IntervalList *cuts = makeList(2, {{3, 4}, {25, 40}});
    // Cutting 3..4 would split {0, 9} in a full list. The cut 25..40 needs no entry and shortens
    // {20, 29} to {20, 24}.
    EXPECT_EQ(cutIntervalList(nullptr, full, cuts), 1);
    EXPECT_EQ(contents(full), (Intervals{{0, 9}, {20, 24}}));
    freeIntervalList(list);
    freeIntervalList(other);
    freeIntervalList(full);
    freeIntervalList(cuts);
}

TEST(IntervalList, IntersectAndCopy)
{
    IntervalList *a = makeList(4, {{0, 10}, {20, 30}});
    IntervalList *b = makeList(4, {{5, 25}});
    EXPECT_EQ(intersectIntervalList(nullptr, a, b), 1);
    EXPECT_EQ(contents(a), (Intervals{{5, 10}, {20, 25}}));
    // More pieces than the list has room for: the later ones are left out.
    IntervalList *small = makeList(2, {{0, 30}});
    IntervalList *many = makeList(4, {{1, 2}, {4, 5}, {7, 8}, {10, 11}});
    EXPECT_EQ(intersectIntervalList(nullptr, small, many), 1);
    EXPECT_EQ(contents(small), (Intervals{{1, 2}, {4, 5}}));

    IntervalList *copy = copyIntervalList(nullptr, nullptr, many);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->wMaxIntervals, 4);
    EXPECT_EQ(contents(copy), contents(many));
    // The destination held four intervals and receives two, so the count must shrink while the
    // capacity stays.
    copy = copyIntervalList(nullptr, copy, a);  // reused: capacity 4 is enough
    EXPECT_EQ(contents(copy), contents(a));
    EXPECT_EQ(copy->wMaxIntervals, 4);
    // With source and destination the same, the copy must not clear the list before reading it.
    EXPECT_EQ(copyIntervalList(nullptr, copy, copy), copy);
    EXPECT_EQ(contents(copy), contents(a));
    EXPECT_EQ(copyIntervalList(nullptr, copy, nullptr), nullptr);  // frees the destination
    for (IntervalList *l : {a, b, small, many})
        freeIntervalList(l);
}

TEST(IntervalList, IntersectWithoutMemoryLeavesListEmpty)
{
    IntervalList *a = makeList(4, {{0, 10}, {20, 30}});
    IntervalList *b = makeList(4, {{5, 25}, {28, 40}});
    // A new list takes two allocations, the record and then its arrays. So k = 1 and 2 hit the
    // first work list, k = 3 and 4 the copy made for the first interval of b.
    for (int k = 1; k <= 4; ++k) {
        // Made before the failure is armed, so that its own allocations do not count towards k.
        IntervalList *copy = copyIntervalList(nullptr, nullptr, a);
        {
            AllocFailure fail(k);
            EXPECT_EQ(intersectIntervalList(nullptr, copy, b), 1);
        }
        if (k <= 2)  // the first work list: nothing can be clipped
            EXPECT_EQ(contents(copy), Intervals{}) << k;
        else  // the clipped copy for the first interval of b is missing
            EXPECT_EQ(contents(copy), (Intervals{{28, 30}})) << k;
        freeIntervalList(copy);
    }
    freeIntervalList(a);
    freeIntervalList(b);
}

TEST(IntervalList, OperationsWithItself)
{
    IntervalList *a = makeList(4, {{0, 10}, {12, 30}});
    EXPECT_EQ(intersectIntervalList(nullptr, a, a), 1);
    EXPECT_EQ(contents(a), (Intervals{{0, 10}, {12, 30}}));
    EXPECT_EQ(addIntervalList(nullptr, a, a), 1);
    EXPECT_EQ(contents(a), (Intervals{{0, 10}, {12, 30}}));
    // The list being read shrinks while it is being cut, and yet every interval has to be removed.
    EXPECT_EQ(cutIntervalList(nullptr, a, a), 1);
    EXPECT_EQ(contents(a), Intervals{});
    freeIntervalList(a);
}

// Random sequences of every operation against the declarative model of the
// structure and against a plain set of positions.
TEST(IntervalList, RandomSequencesMatchModelAndPositionSets)
{
    // The fixed seed and the plain remainders give the same sequence with every standard library,
    // which the library's distributions would not guarantee.
    std::mt19937 rng(20261219);
    for (int run = 0; run < 300; ++run) {
        // Capacities of 1 to 6 keep the list full often enough to reach the refusals.
        uint16_t capacity = static_cast<uint16_t>(1 + rng() % 6);
        IntervalList *list = getIntervalList(nullptr, nullptr, capacity);
        ASSERT_NE(list, nullptr);
        Model model{capacity, {}};
        for (int step = 0; step < 40; ++step) {
            // The end lies between b - 1 and b + 10, so an empty range can already occur here. One
            // step in eight then forces an end 1 to 3 below b.
            int b = static_cast<int>(rng() % 60), e = b + static_cast<int>(rng() % 12) - 1;
            if (rng() % 8 == 0)
                e = b - 1 - static_cast<int>(rng() % 3);
            // For b = 0 this turns an inverted range into the valid single position 0; for b = 1
            // the range stays inverted.
            if (e < 0)
                e = 0;
            std::set<int> before = positions(model.iv);
            std::set<int> range;
            for (int p = b; p <= e; ++p)
                range.insert(p);
            int op = static_cast<int>(rng() % 5);
            int got = 0, want = 0;
            std::set<int> expected = before;
            if (op == 0 || op == 1) {
                got = addInterval(nullptr, list, b, e);
                want = model.add(b, e);
                expected.insert(range.begin(), range.end());
            } else if (op == 2) {
                got = cutInterval(nullptr, list, b, e);
                want = model.cut(b, e);
                for (int p : range)
                    expected.erase(p);
            } else if (op == 3) {
                got = clipIntervalList(nullptr, list, b, e);
                want = model.clip(b, e);
                std::set<int> kept;
                for (int p : before)
                    if (range.count(p))
                        kept.insert(p);
                expected = kept;
            } else {
                // intersection with a random list of up to four intervals
                Intervals other;
                int at = static_cast<int>(rng() % 10);
                // Each next start is at least one behind the previous end, so the intervals are
                // disjoint but may be adjacent. At most four are made, which fits the capacity
                // given to makeList below.
                for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && at < 70; ++i) {
                    int len = static_cast<int>(rng() % 15);
                    other.push_back({at, at + len});
                    at += len + 1 + static_cast<int>(rng() % 8);
                }
                IntervalList *o = makeList(4, other);
                got = intersectIntervalList(nullptr, list, o);
                want = 1;
                model.intersect(other);
                std::set<int> op2 = positions(other), kept;
                for (int p : before)
                    if (op2.count(p))
                        kept.insert(p);
                expected = kept;
                freeIntervalList(o);
            }
            ASSERT_EQ(got, want) << "run " << run << " step " << step << " op " << op;
            expectValid(list);
            ASSERT_EQ(contents(list), model.iv) << "run " << run << " step " << step << " op " << op;
            // A refusal leaves the set as it was; otherwise the set is the exact result,
            // except that an intersection may leave pieces out when the list is full.
            if (got == 0) {
                EXPECT_EQ(positions(contents(list)), before);
            } else if (op != 4 || model.iv.size() < capacity) {
                EXPECT_EQ(positions(contents(list)), expected);
            }
        }
        freeIntervalList(list);
    }
}
