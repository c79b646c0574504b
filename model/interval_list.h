// Sets of positions held as bounded, sorted lists of disjoint closed
// intervals. Intervals that only touch (end + 1 == next begin) stay apart:
// the operations merge only intervals that share a position.
#pragma once

#include <cstdint>

#include "msgbox.h"

struct IntervalList {
    uint16_t wMaxIntervals;  // capacity in intervals
    uint16_t wIntervals;     // intervals stored
    uint16_t *lpBegins;      // first position of each interval; base of the one block
    uint16_t *lpEnds;        // last position of each interval (inclusive)
};

// Makes a list (list == nullptr) or reuses one, empty, with at least the
// capacity asked for (a larger one is kept). Null when memory runs out; a
// list passed in is freed then.
IntervalList *getIntervalList(OwnerWnd owner, IntervalList *list, uint16_t capacity);

// Frees the list and its arrays; accepts nullptr; returns nullptr.
IntervalList *freeIntervalList(IntervalList *list);

// Union with [first, last]. 0 for a null list, first > last, or when a new
// separate interval finds the list full (the list is then unchanged).
int addInterval(OwnerWnd owner, IntervalList *list, uint16_t first, uint16_t last);

// Adds every interval of other in order, ignoring the single results.
// 0 only when either list is null.
int addIntervalList(OwnerWnd owner, IntervalList *list, const IntervalList *other);

// Difference with [first, last]. 0 for a null list, first > last, or when a
// split finds the list full (the list is then unchanged).
int cutInterval(OwnerWnd owner, IntervalList *list, uint16_t first, uint16_t last);

// Removes every interval of other in order, ignoring the single results.
// 0 only when either list is null.
int cutIntervalList(OwnerWnd owner, IntervalList *list, const IntervalList *other);

// Intersection with [first, last]; 0 for a null list or first > last.
int clipIntervalList(OwnerWnd owner, IntervalList *list, uint16_t first, uint16_t last);

// Intersection with other: the union over the intervals of other of the
// former set clipped to each of them, added in order (pieces that find the
// list full are left out). Makes two work lists; if they cannot be had the
// list ends up empty. 0 only when either list is null.
int intersectIntervalList(OwnerWnd owner, IntervalList *list, const IntervalList *other);

// The same intersection with two work lists supplied by the caller, each with
// room for the intervals of list; no allocation. 0, the list unchanged, when
// any list is null or a work list is too small.
int intersectIntervalListUsing(OwnerWnd owner, IntervalList *list, const IntervalList *other,
                               IntervalList *work, IntervalList *clipped);

// destination made by getIntervalList with the source's capacity and
// holding the source's intervals. Null when the source is null (a
// destination passed in is freed then) or when memory runs out.
IntervalList *copyIntervalList(OwnerWnd owner, IntervalList *destination, const IntervalList *source);
