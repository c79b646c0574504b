/*
 * Computes union, difference and intersection of position sets stored as sorted, disjoint
 * intervals in two parallel arrays. Because begins and ends both rise, the single-interval
 * operations find the first affected interval by binary search and then trim, merge or shift
 * entries in place. The list-by-list operations repeat those for each interval of the second list;
 * intersection clips copies of the former set and adds the pieces back. Capacity is fixed by
 * getIntervalList, so an operation that needs one more slot in a full list refuses.
 */
#include "interval_list.h"

#include <cstring>

#include "alloc.h"

namespace {

// First stored interval that ends at or after pos (wIntervals when none).
int firstEndingFrom(const IntervalList *list, uint16_t pos)
{
    // Ends {5, 10, 20} give index 1 for pos 10, 2 for pos 11 and 3 for pos 21.
    int lo = 0, hi = list->wIntervals;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (list->lpEnds[mid] < pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// First interval k >= from with e < lpEnds[k] (wIntervals when none).
int firstEndingAfter(const IntervalList *list, int from, uint16_t e)
{
    int lo = from, hi = list->wIntervals;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        // An end equal to e is passed over here, unlike in firstEndingFrom: ends {5, 10, 20} with
        // e = 10 give 2.
        if (list->lpEnds[mid] <= e)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Removes the intervals from..to-1, moving the later ones down.
void removeRange(IntervalList *list, int from, int to)
{
    if (to <= from)
        return;
    int tail = list->wIntervals - to;
    std::memmove(list->lpBegins + from, list->lpBegins + to, tail * sizeof(uint16_t));
    std::memmove(list->lpEnds + from, list->lpEnds + to, tail * sizeof(uint16_t));
    list->wIntervals = static_cast<uint16_t>(list->wIntervals - (to - from));
}

// Opens a free slot at j, moving the intervals from j on one place up.
void openSlot(IntervalList *list, int j)
{
    // The caller must have checked for room: in a full list the begins would run into the ends,
    // which follow them in the same block. The slot holds old values until the caller writes it.
    int tail = list->wIntervals - j;
    std::memmove(list->lpBegins + j + 1, list->lpBegins + j, tail * sizeof(uint16_t));
    std::memmove(list->lpEnds + j + 1, list->lpEnds + j, tail * sizeof(uint16_t));
    list->wIntervals = static_cast<uint16_t>(list->wIntervals + 1);
}

// Copies the intervals of source into destination, which has room for them.
void copyInto(IntervalList *destination, const IntervalList *source)
{
    int count = source->wIntervals;
    std::memcpy(destination->lpBegins, source->lpBegins, count * sizeof(uint16_t));
    std::memcpy(destination->lpEnds, source->lpEnds, count * sizeof(uint16_t));
    destination->wIntervals = static_cast<uint16_t>(count);
}

}  // namespace

IntervalList *getIntervalList(OwnerWnd, IntervalList *list, uint16_t capacity)
{
    if (list && list->wMaxIntervals < capacity) {
        // lpEnds points into the same block, so this one call releases both arrays.
        kvFree(list->lpBegins);
        list->lpBegins = nullptr;
        list->lpEnds = nullptr;
    }
    if (!list) {
        list = kvAllocArray<IntervalList>(1);
        if (!list)
            return nullptr;
    }
    // A new record must arrive with lpBegins null, or this test would not give it a block.
    if (!list->lpBegins) {
        uint16_t *block = kvAllocArray<uint16_t>(2 * static_cast<std::size_t>(capacity));
        if (!block) {
            kvFree(list);
            return nullptr;
        }
        list->lpBegins = block;
        list->lpEnds = block + capacity;
        list->wMaxIntervals = capacity;
    }
    list->wIntervals = 0;
    std::memset(list->lpBegins, 0, list->wMaxIntervals * sizeof(uint16_t));
    std::memset(list->lpEnds, 0, list->wMaxIntervals * sizeof(uint16_t));
    return list;
}

IntervalList *freeIntervalList(IntervalList *list)
{
    if (list) {
        kvFree(list->lpBegins);
        kvFree(list);
    }
    return nullptr;
}

// On {[2,4], [8,10], [15,20]}, adding [5,6] opens slot 1, while adding [9,16] extends interval 1
// over the one at 15 and leaves {[2,4], [8,20]}. Merging needs no slot, so it works on a full list
// too.
int addInterval(OwnerWnd, IntervalList *list, uint16_t b, uint16_t e)
{
    if (!list || b > e)
        return 0;
    uint16_t *B = list->lpBegins, *E = list->lpEnds;
    int count = list->wIntervals;
    int j = firstEndingFrom(list, b);  // the intervals before j end before b
    if (j == count || e < B[j]) {
        // separate from every stored interval
        if (count >= list->wMaxIntervals)
            return 0;
        openSlot(list, j);
        B[j] = b;
        E[j] = e;
        return 1;
    }
    if (b < B[j])
        B[j] = b;
    else if (e <= E[j])  // inside interval j
        return 1;
    // Interval j reaches e: the later ones that end by e go, and the next one
    // joins it when it begins by e.
    int k = firstEndingAfter(list, j, e);
    // When e falls short of E[j], k is j itself; B[j] <= e then holds, so interval j keeps its own
    // end.
    if (k < count && B[k] <= e) {
        e = E[k];
        ++k;
    }
    E[j] = e;
    removeRange(list, j + 1, k);
    return 1;
}

int addIntervalList(OwnerWnd owner, IntervalList *list, const IntervalList *other)
{
    if (!list || !other)
        return 0;
    for (int i = 0; i < other->wIntervals; ++i)
        addInterval(owner, list, other->lpBegins[i], other->lpEnds[i]);
    return 1;
}

// On {[2,4], [8,10], [15,20]}, cutting [3,16] shortens the first interval to [2,2], drops the
// second and moves the third's begin to 17.
int cutInterval(OwnerWnd, IntervalList *list, uint16_t b, uint16_t e)
{
    if (!list || b > e)
        return 0;
    uint16_t *B = list->lpBegins, *E = list->lpEnds;
    int count = list->wIntervals;
    int j = firstEndingFrom(list, b);
    if (j == count)
        return 1;
    int from;  // first interval that the rest of the cut treats from its begin
    if (b <= B[j]) {
        if (e < B[j])
            return 1;
        if (e < E[j]) {
            B[j] = static_cast<uint16_t>(e + 1);
            return 1;
        }
        from = j;
    } else {
        // A cut inside the interval splits it: [8,20] minus [10,12] becomes [8,9] and [13,20].
        // Room is checked before anything changes. b - 1 and e + 1 cannot wrap, since b > B[j] and
        // e < E[j].
        if (e < E[j]) {
            if (count >= list->wMaxIntervals)
                return 0;
            uint16_t oldEnd = E[j];
            openSlot(list, j + 1);
            E[j] = static_cast<uint16_t>(b - 1);
            B[j + 1] = static_cast<uint16_t>(e + 1);
            E[j + 1] = oldEnd;
            return 1;
        }
        E[j] = static_cast<uint16_t>(b - 1);
        from = j + 1;
    }
    int k = firstEndingAfter(list, from, e);
    if (k < count && B[k] <= e)
        B[k] = static_cast<uint16_t>(e + 1);
    removeRange(list, from, k);
    return 1;
}

int cutIntervalList(OwnerWnd owner, IntervalList *list, const IntervalList *other)
{
    if (!list || !other)
        return 0;
    // The loop below would walk a list that its own cuts shorten, and so skip intervals.
    if (other == list) {  // the list minus itself
        list->wIntervals = 0;
        return 1;
    }
    for (int i = 0; i < other->wIntervals; ++i)
        cutInterval(owner, list, other->lpBegins[i], other->lpEnds[i]);
    return 1;
}

int clipIntervalList(OwnerWnd, IntervalList *list, uint16_t c, uint16_t d)
{
    if (!list || c > d)
        return 0;
    uint16_t *B = list->lpBegins, *E = list->lpEnds;
    int count = list->wIntervals;
    // Intervals s..t-1 are those that meet [c,d]. {[2,4], [8,10], [15,20]} clipped to [9,16] gives
    // {[9,10], [15,16]}; when one interval is left, both trims apply to it.
    int s = firstEndingFrom(list, c);
    int t = s;
    while (t < count && B[t] <= d)
        ++t;
    int kept = t - s;
    if (kept > 0) {
        std::memmove(B, B + s, kept * sizeof(uint16_t));
        std::memmove(E, E + s, kept * sizeof(uint16_t));
        if (B[0] < c)
            B[0] = c;
        if (E[kept - 1] > d)
            E[kept - 1] = d;
    }
    list->wIntervals = static_cast<uint16_t>(kept);
    return 1;
}

int intersectIntervalListUsing(OwnerWnd owner, IntervalList *list, const IntervalList *other,
                               IntervalList *work, IntervalList *clipped)
{
    if (!list || !other || !work || !clipped)
        return 0;
    if (other == list)
        return 1;
    if (work->wMaxIntervals < list->wIntervals || clipped->wMaxIntervals < list->wIntervals)
        return 0;
    copyInto(work, list);
    list->wIntervals = 0;
    for (int i = 0; i < other->wIntervals; ++i) {
        // Clipping destroys what it works on, so each round starts again from the saved set in
        // work. The two work lists must be distinct from each other and from list.
        copyInto(clipped, work);
        clipIntervalList(owner, clipped, other->lpBegins[i], other->lpEnds[i]);
        addIntervalList(owner, list, clipped);
    }
    return 1;
}

int intersectIntervalList(OwnerWnd owner, IntervalList *list, const IntervalList *other)
{
    if (!list || !other)
        return 0;
    if (other == list)  // the list with itself
        return 1;
    // If this copy fails, work is null and so is each clipped copy; the clip and add calls refuse
    // null lists, and list stays empty.
    IntervalList *work = copyIntervalList(owner, nullptr, list);
    list->wIntervals = 0;
    IntervalList *clipped = nullptr;
    for (int i = 0; i < other->wIntervals; ++i) {
        clipped = copyIntervalList(owner, clipped, work);
        clipIntervalList(owner, clipped, other->lpBegins[i], other->lpEnds[i]);
        addIntervalList(owner, list, clipped);
    }
    freeIntervalList(clipped);
    freeIntervalList(work);
    return 1;
}

IntervalList *copyIntervalList(OwnerWnd owner, IntervalList *destination, const IntervalList *source)
{
    if (!source) {
        freeIntervalList(destination);
        return nullptr;
    }
    // Must come before getIntervalList, which would empty the source before it is copied.
    if (destination == source)
        return destination;
    destination = getIntervalList(owner, destination, source->wMaxIntervals);
    if (destination)
        copyInto(destination, source);
    return destination;
}
