/*
 * Finds the cheapest chain of pulses following a tuple when the pulse count is not given, by
 * dynamic programming over layers, one for each tuple position used, where the layer before the
 * first is the last one. A run resets the tables, weighs the etalons at the allowed starts, makes
 * three passes over interval sets, picks the least end cell and traces the predecessors back.
 * Detection does this for one tuple; recognition repeats it for each candidate in the same tables
 * and keeps the best chain. While bDebugRepeat is set, message boxes show the state after the
 * first and second passes.
 */
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "alloc.h"
#include "chains_header.h"
#include "criterion.h"
#include "run_globals.h"
#include "unknown_search.h"
#include "unknown_search_detail.h"

using namespace unknown_detail;

namespace {

// G marks a cell that no chain has reached. It must fit in int32_t and lie above the largest
// position, because resetLayers stores it as a predecessor too and the trace back stops on a value
// outside the positions.
const int64_t kDetectionStart = 99999999;     // G of tuple detection
const int64_t kRecognitionStart = 999999999;  // G of tuple recognition
const char *const kDebugCaption = " About TuplesDetection ";
const std::size_t kDebugBufferSize = 5000;

// The tables of one layer over the positions 0..N-n.
struct Layer {
    int64_t *total;
    int64_t *cost;  // best kept part of the layer's etalon, where the passes need it
    // Predecessor position in the layer before; -1 where a chain starts in layer 0, -2 where no
    // predecessor was found.
    int32_t *pred;
    WindowMinima window;  // predecessor minima over the layer before
};

// The chain of one run and, beside it, the accepted one.
struct ChainArrays {
    int32_t *start, *etalon, *first, *last;
    int32_t *tupleFirst, *tupleLast;
};

struct Run {
    int32_t positions;   // N - n + 1 (0 when the etalon does not fit)
    int32_t layers;      // L
    int32_t n;
    int64_t G;
    Layer *layer;
    const EtalonCriterion *criteria;  // one per tuple position
    CriterionCost *scratch;
    const int16_t *x;
    int32_t Tmin, Tmax;
    int32_t *rangeFrom, *rangeTo;  // room for the ranges of two sets
};

// Must agree with layLayers, which uses three 8-byte and two 4-byte tables, 32 bytes a position.
// The 20 bytes counted here are total, cost and pred; windowMinimaBytes has to cover the two
// suffix tables.
std::size_t layerTableBytes(int32_t positions)
{
    return static_cast<std::size_t>(positions) * (2 * sizeof(int64_t) + sizeof(int32_t)) +
           windowMinimaBytes(positions);
}

std::size_t rangeBytes(const SeriesHeader *series)
{
    // Two arrays of 2 * wMaxPulses + 1 entries, one for the begins and one for the ends of the
    // merged ranges: 5 pulses give 11 entries each, 88 bytes in all.
    return 2 * (2 * static_cast<std::size_t>(series->wMaxPulses) + 1) * sizeof(int32_t);
}

// The factor 6 is the number of arrays that layChain places. The tuple bounds get the full
// capacity as well, since with tuples of one pulse there are as many tuples as pulses.
std::size_t chainArraysBytes(int32_t capacity) { return 6 * static_cast<std::size_t>(capacity) * sizeof(int32_t); }

// Lays out the tables of `layers` layers from block; returns the first byte after them.
char *layLayers(char *block, int32_t layers, int32_t positions, Layer *layer)
{
    // 8-byte tables of every layer first, then the 4-byte ones
    int64_t *w = reinterpret_cast<int64_t *>(block);
    // With 2 layers of 1000 positions the 8-byte tables take 48000 bytes and the 4-byte tables
    // start right behind them. This order keeps the 8-byte tables aligned for an odd number of
    // positions too.
    for (int32_t i = 0; i < layers; ++i) {
        layer[i].total = w;
        layer[i].cost = w + positions;
        layer[i].window.suffix = w + 2 * static_cast<std::size_t>(positions);
        w += 3 * static_cast<std::size_t>(positions);
    }
    int32_t *v = reinterpret_cast<int32_t *>(w);
    for (int32_t i = 0; i < layers; ++i) {
        layer[i].window.suffixAt = v;
        layer[i].pred = v + positions;
        v += 2 * static_cast<std::size_t>(positions);
    }
    return reinterpret_cast<char *>(v);
}

char *layChain(char *block, int32_t capacity, ChainArrays *c)
{
    int32_t *v = reinterpret_cast<int32_t *>(block);
    c->start = v;
    c->etalon = v + capacity;
    c->first = v + 2 * capacity;
    c->last = v + 3 * capacity;
    c->tupleFirst = v + 4 * capacity;
    c->tupleLast = v + 5 * capacity;
    return reinterpret_cast<char *>(v + 6 * capacity);
}

int32_t layerPositions(const SeriesHeader *series)
{
    // starts 0..N-n, of which the sets hold those up to 65535
    const int64_t p = static_cast<int64_t>(series->dwSeriesSize) - series->wImpulseSize + 1;
    // A series of 1000 with an etalon of 100 has 901 starts. An etalon longer than the series
    // gives 0, and more than 65536 starts are cut to that number.
    return p <= 0 ? 0 : p > 65536 ? 65536 : static_cast<int32_t>(p);
}

// The tables of one call in one block: the criterion rows of `etalons`
// etalons and their scratch, the layers, two chains and the ranges.
struct CallTables {
    CriterionCost *rows, *scratch;
    ChainArrays chain;
    ChainArrays kept;              // the best run's chain (recognition)
    int32_t *rangeFrom, *rangeTo;  // room for the ranges of two sets
};

// Counts the same parts in the same order as layCallTables places them; a table added to one has
// to be added to the other, or the last tables run past the block.
std::size_t callTablesBytes(const SeriesHeader *series, int32_t etalons, int32_t layers)
{
    const int32_t n = series->wImpulseSize;
    return (etalons * criterionRowSize(n) + criterionScratchSize(n)) * sizeof(CriterionCost) +
           layers * layerTableBytes(layerPositions(series)) + 2 * chainArraysBytes(chainCapacity(series)) +
           rangeBytes(series);
}

void layCallTables(char *block, const SeriesHeader *series, int32_t etalons, int32_t layers, Layer *layer,
                   CallTables *t)
{
    const int32_t n = series->wImpulseSize, capacity = chainCapacity(series);
    t->rows = reinterpret_cast<CriterionCost *>(block);
    // There is one criterion row per tuple position, but only one scratch area, as the etalons are
    // weighed one at a time.
    t->scratch = t->rows + etalons * criterionRowSize(n);
    char *next = layLayers(reinterpret_cast<char *>(t->scratch + criterionScratchSize(n)), layers,
                           layerPositions(series), layer);
    next = layChain(next, capacity, &t->chain);
    next = layChain(next, capacity, &t->kept);
    t->rangeFrom = reinterpret_cast<int32_t *>(next);
    t->rangeTo = t->rangeFrom + 2 * static_cast<std::size_t>(series->wMaxPulses) + 1;
}

// ---- the debug boxes ---------------------------------------------------------------

// Text of a box: counted first, then written whole, or cut at a line when
// neither the fixed buffer nor a larger block can hold it.
struct DebugText {
    char *data;         // nullptr while counting
    std::size_t room;   // bytes in data
    std::size_t length;
    bool cut;           // bounded writing stopped
};

// Adds one formatted piece, or only its length while data is null. A piece has to stay below 64
// characters, because vsnprintf returns the full length even when it cuts the text, and that
// length is copied.
void appendf(DebugText *t, const char *format, ...)
{
    if (t->cut)
        return;
    char piece[64];
    va_list args;
    va_start(args, format);
    int len = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (len <= 0)
        return;
    if (t->data) {
        // The 1 is for the closing zero. Once a piece does not fit, cut also stops the later ones,
        // so that a shorter piece cannot land behind a gap.
        if (t->length + len + 1 > t->room) {
            t->cut = true;
            return;
        }
        std::memcpy(t->data + t->length, piece, len);
        t->data[t->length + len] = '\0';
    }
    t->length += len;
}

void appendIntervals(DebugText *t, const IntervalList *set)
{
    for (int i = 0; i < set->wIntervals; ++i)
        appendf(t, " [%d..%d] ", set->lpBegins[i], set->lpEnds[i]);
}

// Marks each position of the set: '+' for a total of zero or more, '-' for a negative one, and the
// distance itself at the position firstLeast returns. A predecessor follows in brackets when there
// is one.
void appendMarks(DebugText *t, const IntervalList *set, const Layer &layer, int64_t G)
{
    int64_t least;
    const int32_t at = firstLeast(set, layer.total, G, &least);
    for (int i = 0; i < set->wIntervals; ++i)
        for (int32_t l = set->lpBegins[i]; l <= set->lpEnds[i]; ++l) {
            const int64_t total = layer.total[l];
            if (total < 0) {
                if (l == at)
                    appendf(t, " %d", toDistance(total));
                else
                    appendf(t, " -");
            } else {
                appendf(t, " +");
            }
            if (layer.pred[l] >= 0)
                appendf(t, "[%d]", layer.pred[l]);
        }
}

// box 1: layer 0 over omega_minus - omega_tilda; box 2: every layer over the intersection.
void buildBox(DebugText *t, int box, const UnknownCountSets &sets, const Run &run)
{
    if (box == 1) {
        appendf(t, "omega_minus - omega_tilda: ");
        appendIntervals(t, sets.firstOnly);
        appendf(t, "\n");
        if (run.layers > 0)
            appendMarks(t, sets.firstOnly, run.layer[0], run.G);
        appendf(t, "\n ");
    } else {
        appendf(t, "omega_minus x omega_tilda: ");
        appendIntervals(t, sets.both);
        appendf(t, "\n");
        for (int32_t i = 0; i < run.layers; ++i) {
            appendf(t, "l=%d\n ", i + 1);
            appendMarks(t, sets.both, run.layer[i], run.G);
            appendf(t, "\n ");
        }
    }
}

void showDebugBox(OwnerWnd owner, int box, const UnknownCountSets &sets, const Run &run)
{
    // The first build only counts. The second must see the same sets and tables, so nothing may
    // change them in between, or the counted size no longer fits.
    DebugText count = {nullptr, 0, 0, false};
    buildBox(&count, box, sets, run);
    char fixed[kDebugBufferSize];
    char *block = nullptr;
    DebugText text = {fixed, sizeof fixed, 0, false};
    // A text of up to 4999 characters fits the fixed buffer with its closing zero. If the larger
    // block cannot be had, text still points to the fixed buffer and the writing is bounded by
    // that.
    if (count.length + 1 > sizeof fixed) {
        block = static_cast<char *>(kvAlloc(count.length + 1));
        if (block)
            text = {block, count.length + 1, 0, false};
    }
    text.data[0] = '\0';
    buildBox(&text, box, sets, run);
    if (text.cut) {
        // Drops the unfinished last line but keeps its line break, so a cut text ends with a whole
        // line.
        char *lastLine = std::strrchr(text.data, '\n');
        if (lastLine)
            lastLine[1] = '\0';
    }
    showMessage(owner, text.data, kDebugCaption, MSG_OK);
    kvFree(block);
}

// ---- the layered run -------------------------------------------------------------------

// Start values of the totals and predecessors; the passes set the rest of
// the tables before they read them.
void resetLayers(const Run &run)
{
    const int32_t P = run.positions;
    for (int32_t i = 0; i < run.layers; ++i) {
        const Layer &ly = run.layer[i];
        std::fill(ly.total, ly.total + P, run.G);
        // Positions that no pass visits keep this value, which is beyond the last position and so
        // ends a trace back.
        std::fill(ly.pred, ly.pred + P, static_cast<int32_t>(run.G));
    }
}

// Cost of the best kept part of each layer's etalon at the starts where the
// passes take it: layer 0 in all three passes, the other layers in the second
// and the third.
void keepParts(const Run &run, const UnknownCountSets &sets)
{
    // The union is taken so that a position lying in both sets is weighed once.
    const int32_t ranges = unionRanges(sets.both, sets.laterOnly, run.rangeFrom, run.rangeTo);
    for (int32_t i = 0; i < run.layers; ++i) {
        const Layer &ly = run.layer[i];
        for (int32_t r = 0; r < ranges; ++r)
            bestKeptCostsOverRange(&run.criteria[i], 1, run.x, run.rangeFrom[r], run.rangeTo[r], ly.cost,
                                   run.scratch);
    }
    // Only layer 0 needs costs here, because a chain begins with the first tuple position and the
    // first pass fills no other layer.
    if (run.layers > 0) {
        const Layer &l0 = run.layer[0];
        const IntervalList *firstOnly = sets.firstOnly;
        for (int k = 0; k < firstOnly->wIntervals; ++k)
            bestKeptCostsOverRange(&run.criteria[0], 1, run.x, firstOnly->lpBegins[k], firstOnly->lpEnds[k], l0.cost,
                                   run.scratch);
    }
}

// Interval ends are inclusive, as in the loops of the passes.
bool holds(const IntervalList *set, int32_t p)
{
    for (int k = 0; k < set->wIntervals; ++k)
        if (set->lpBegins[k] <= p && p <= set->lpEnds[k])
            return true;
    return false;
}

// The kept part of layer i's etalon at p, made for the pulses of the chain
// found: where keepParts weighed it, else etalon 0 kept whole.
KeptPart keptPartAt(const Run &run, const UnknownCountSets &sets, int32_t i, int32_t p)
{
    // The passes store only the cost of the best part, not its bounds. They are worked out again
    // here for the few cells of the chain, which spares tables for them at every position.
    if (holds(sets.both, p) || holds(sets.laterOnly, p) || (i == 0 && holds(sets.firstOnly, p)))
        return bestKeptPart(run.criteria[i], run.x + p, run.scratch);
    const KeptPart start = {0, 0, 0, run.n - 1};
    return start;
}

// The second (start 0) or third (start G) pass over set. Predecessors m in
// [l - Tmax, l - nearest] of the layer before, by blocks of the window length
// (shared by all layers): per layer the suffix minima of a's block and the
// running minimum of b's block (b = l - nearest); m = l itself (Tmin 0) is
// read apart, as the table stands at that moment.
void layeredPass(const Run &run, const IntervalList *set, bool second)
{
    // The intervals of set must ascend without overlap, since the running minima only move
    // forward. With Tmin 3 and Tmax 7 the window is 5 wide; at l = 15 it is 8..12, joined from
    // suffix[8] for 8..9 and the running minimum for 10..12.
    const int32_t L = run.layers;
    const int64_t start = second ? 0 : run.G;
    const int32_t nearest = run.Tmin > 0 ? run.Tmin : 1;
    const int32_t width = run.Tmax - nearest + 1;
    // nextBlock = 0 makes b = 0 open the first block when no catching up was needed before it.
    int32_t blockStart = -1, nextBlock = 0, upTo = -1;
    // Layer 0 follows the last layer, so that a new tuple can begin where the one before ended.
    // With a single layer it follows itself.
    auto before = [&](int32_t i) -> const Layer & { return run.layer[i == 0 ? L - 1 : i - 1]; };
    for (int k = 0; k < set->wIntervals; ++k) {
        const int32_t first = set->lpBegins[k], last = set->lpEnds[k];
        const int32_t t = first - nearest - 1;
        // Between two intervals b jumps, but the skipped positions still belong to later windows.
        // With width 5 and t = 13 the block starts at 10: suffix minima are made for 5..9, and the
        // running minimum is taken over 10..13.
        if (width > 0 && t > upTo) {
            // bring the running minima up to the position before the first b
            const int32_t from = t - t % width;
            int32_t m0 = upTo + 1;
            // If t is still in the current block, the running minimum goes on from upTo + 1.
            // Otherwise it starts afresh at the new block, and blocks skipped whole need no work.
            if (from != blockStart) {
                blockStart = from;
                nextBlock = from + width;
                m0 = from;
            }
            for (int32_t i = 0; i < L; ++i) {
                WindowMinima &w = run.layer[i].window;
                const int64_t *value = before(i).total;
                if (m0 == from) {
                    if (from >= width)
                        makeSuffixMinima(value, from - width, width, w.suffix, w.suffixAt);
                    w.prefix = value[from];
                    w.prefixAt = from;
                }
                // Position from is already in the minimum when a block was just opened, so the
                // scan then begins one further.
                for (int32_t m = m0 == from ? from + 1 : m0; m <= t; ++m) {
                    const bool take = value[m] < w.prefix;
                    w.prefix = take ? value[m] : w.prefix;
                    w.prefixAt = take ? m : w.prefixAt;
                }
            }
            upTo = t;
        }
        for (int32_t l = first; l <= last; ++l) {
            const int32_t b = l - nearest, a = l - run.Tmax;
            // While b is negative no predecessor can lie before l. The window is also empty when
            // Tmax is less than nearest, as with Tmin and Tmax both 0.
            const bool window = width > 0 && b >= 0;
            if (window) {
                const bool fresh = b == nextBlock;
                if (fresh) {
                    blockStart = b;
                    nextBlock = b + width;
                }
                // All layers get their window before any total at l is written. As nearest is at
                // least 1, b is less than l, so the value taken in has already been settled in
                // this pass.
                for (int32_t i = 0; i < L; ++i) {
                    WindowMinima &w = run.layer[i].window;
                    const int64_t *value = before(i).total;
                    if (fresh) {
                        if (b >= width)
                            makeSuffixMinima(value, b - width, width, w.suffix, w.suffixAt);
                        w.prefix = value[b];
                        w.prefixAt = b;
                    } else {
                        const bool take = value[b] < w.prefix;
                        w.prefix = take ? value[b] : w.prefix;
                        w.prefixAt = take ? b : w.prefixAt;
                    }
                }
                upTo = b;
            }
            for (int32_t i = 0; i < L; ++i) {
                const Layer &ly = run.layer[i];
                const int64_t cost = ly.cost[l];
                int64_t best = start;
                int32_t m = -1;
                if (window) {
                    const WindowMinima &w = ly.window;
                    int64_t least = w.prefix;
                    int32_t at = w.prefixAt;
                    // For a <= 0, b is still in the block starting at 0, and for a == blockStart
                    // the window is exactly that block; in both cases the running minimum covers
                    // it all. Otherwise a lies in the block before, and <= lets the earlier
                    // position win a tie.
                    if (a > 0 && a != blockStart) {
                        const bool left = w.suffix[a] <= least;
                        least = left ? w.suffix[a] : least;
                        at = left ? w.suffixAt[a] : at;
                    }
                    // The second pass starts from 0, so a chain is continued only when its total
                    // is negative; anything else is no better than starting anew. The third pass
                    // accepts a total below G.
                    const bool taken = least < best;
                    best = taken ? least : best;
                    m = taken ? at : m;
                }
                // The layers are updated in rising order, so layer 1 sees the new total of layer 0
                // at the same l. Layer 0 sees what the last layer held there before this step.
                if (run.Tmin == 0) {
                    const int64_t here = before(i).total[l];
                    if (here < best) {
                        best = here;
                        m = l;
                    }
                }
                if (m >= 0) {
                    ly.total[l] = best + cost;
                    ly.pred[l] = m;
                } else if (!second) {
                    // The third pass does not begin a chain at cost alone: without a predecessor
                    // the cell keeps the burden of G.
                    ly.total[l] = run.G + cost;
                    ly.pred[l] = -2;
                } else if (i == 0) {
                    // In the second pass layer 0 may begin a chain at its own cost.
                    ly.total[l] = cost;
                    ly.pred[l] = -1;
                } else {
                    // A chain cannot begin in the middle of a tuple, so the later layers stay
                    // unreached.
                    ly.total[l] = run.G;
                    ly.pred[l] = -2;
                }
            }
        }
    }
}

struct RunResult {
    int64_t total;   // end cell's total, G when there is no end
    bool found;
    int32_t pulses;  // chain kept (at most the capacity)
    int32_t tuples;
};

// Tuple bounds of a chain of `pulses` pulses in blocks of a (phase 0).
int32_t tupleBounds(int32_t a, int32_t pulses, int32_t capacity, int32_t *first, int32_t *last)
{
    // Bounds are 1-based pulse numbers, and the last tuple may be incomplete: 7 pulses with a = 3
    // give 1..3, 4..6 and 7..7. The loop runs at least once, so 0 pulses yield the single entry
    // 1..0.
    const int32_t block = a > 0 ? a : 1;
    int32_t count = 0;
    int32_t begin = 1;
    int32_t end = block < pulses ? block : pulses;
    for (;;) {
        if (count < capacity) {
            first[count] = begin;
            last[count] = end;
        }
        ++count;
        if (end >= pulses)
            break;
        begin = end + 1;
        end = begin + block - 1 < pulses ? begin + block - 1 : pulses;
    }
    return count < capacity ? count : capacity;
}

// Steps 1 to 8 of one tuple: passes, boxes, end, trace back and tuple bounds.
RunResult layeredSearch(OwnerWnd owner, const Run &run, const UnknownCountSets &sets, int32_t a, int32_t capacity,
                        const ChainArrays &chain)
{
    // The order is binding: keepParts fills the costs that all passes read, and each pass takes
    // predecessors from totals set by the passes before it.
    resetLayers(run);
    keepParts(run, sets);
    const bool debug = bDebugRepeat != 0;
    if (run.layers > 0) {
        const IntervalList *firstOnly = sets.firstOnly;
        const Layer &l0 = run.layer[0];
        // First pass: here a pulse can only be the first of a chain, so its total is its own cost
        // and no predecessor is looked for.
        for (int k = 0; k < firstOnly->wIntervals; ++k)
            for (int32_t l = firstOnly->lpBegins[k]; l <= firstOnly->lpEnds[k]; ++l) {
                l0.total[l] = l0.cost[l];
                l0.pred[l] = -1;
            }
    }
    if (debug)
        showDebugBox(owner, 1, sets, run);
    layeredPass(run, sets.both, true);
    if (debug)
        showDebugBox(owner, 2, sets, run);
    layeredPass(run, sets.laterOnly, false);

    // End: the least total over omega_plus and the layers, smaller position then lower layer on ties.
    RunResult r = {run.G, false, 0, 0};
    int32_t endPos = -1, endLayer = -1;
    const IntervalList *plus = sets.plus;
    for (int k = 0; k < plus->wIntervals; ++k)
        for (int32_t l = plus->lpBegins[k]; l <= plus->lpEnds[k]; ++l)
            for (int32_t i = 0; i < run.layers; ++i)
                if (run.layer[i].total[l] < r.total) {
                    r.total = run.layer[i].total[l];
                    endPos = l;
                    endLayer = i;
                }
    r.found = endPos >= 0;
    if (r.found) {
        const int32_t L = run.layers;
        const int64_t cells = static_cast<int64_t>(run.positions) * L;
        int64_t length = 0;
        // The chain is walked twice, first to count it. Negative predecessors and G both end the
        // walk, and the bound on length ends it if predecessors should repeat, as there are no
        // more than positions * L different cells.
        for (int32_t p = endPos, i = endLayer; p >= 0 && p < run.positions && length < cells;
             i = i == 0 ? L - 1 : i - 1) {
            ++length;
            p = run.layer[i].pred[p];
        }
        r.pulses = static_cast<int32_t>(length < capacity ? length : capacity);
        int32_t p = endPos, i = endLayer;
        for (int64_t idx = length - 1; idx >= 0; --idx) {
            const Layer &ly = run.layer[i];
            // The walk goes from the last pulse to the first, so a chain longer than the capacity
            // loses its last pulses: of 12 pulses with room for 10, indices 11 and 10 are passed
            // over. r.total remains that of the whole chain.
            if (idx < r.pulses) {
                chain.start[idx] = p;
                const KeptPart kept = keptPartAt(run, sets, i, p);
                chain.etalon[idx] = kept.etalon;
                chain.first[idx] = kept.first;
                chain.last[idx] = kept.last;
            }
            p = ly.pred[p];
            i = i == 0 ? L - 1 : i - 1;
        }
    }
    r.tuples = tupleBounds(a, r.pulses, capacity, chain.tupleFirst, chain.tupleLast);
    return r;
}

// Needed because the next candidate's search writes into the same chain arrays. The counts must
// already be within the capacity, as layeredSearch returns them.
void copyChain(const ChainArrays &from, const ChainArrays &to, int32_t pulses, int32_t tuples)
{
    std::memcpy(to.start, from.start, pulses * sizeof(int32_t));
    std::memcpy(to.etalon, from.etalon, pulses * sizeof(int32_t));
    std::memcpy(to.first, from.first, pulses * sizeof(int32_t));
    std::memcpy(to.last, from.last, pulses * sizeof(int32_t));
    std::memcpy(to.tupleFirst, from.tupleFirst, tuples * sizeof(int32_t));
    std::memcpy(to.tupleLast, from.tupleLast, tuples * sizeof(int32_t));
}

// With both counts 0 only the counters are written, and the detected entries stay as they were.
void writeSeries(SeriesHeader *series, const ChainArrays &c, int32_t pulses, int32_t tuples)
{
    series->wDetectedPulses = static_cast<uint16_t>(pulses);
    for (int32_t j = 0; j < pulses; ++j) {
        series->lpDetectedPositions[j] = static_cast<int16_t>(c.start[j]);
        series->lpDetectedEtalons[j] = static_cast<int16_t>(c.etalon[j]);
        series->lpDetectedCutBegins[j] = static_cast<int16_t>(c.first[j]);
        series->lpDetectedCutEnds[j] = static_cast<int16_t>(c.last[j]);
    }
    series->wDetectedTuples = static_cast<uint16_t>(tuples);
    for (int32_t j = 0; j < tuples; ++j) {
        series->lpTupleFirst[j] = static_cast<int16_t>(c.tupleFirst[j]);
        series->lpTupleLast[j] = static_cast<int16_t>(c.tupleLast[j]);
    }
}

// Common body of the two detections; returns 1 after a completed run, found or not, and 0 when
// memory or the sets could not be had. The variant clears the chains header only after the tables
// are allocated, so it leaves the header untouched if they cannot be.
int32_t detect(OwnerWnd owner, const PulseHeader *etalons, int32_t a, const int32_t *tuple, uint16_t Tmin,
               uint16_t Tmax, uint16_t P, ChainsHeader *chains, SeriesHeader *series, bool variant)
{
    if (a < 0)
        a = 0;
    const int32_t capacity = chainCapacity(series);
    // No more layers are made than wMaxPulses, while criteria are still prepared for all a
    // positions.
    const int32_t L = a < series->wMaxPulses ? a : series->wMaxPulses;
    const int32_t positions = layerPositions(series), n = series->wImpulseSize;
    if (!variant)
        clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    EtalonCriterion *criteria = kvAllocArray<EtalonCriterion>(a);
    if (!criteria) {
        showMessage(owner, "Нет памяти для EtalonsPartialEnergy!", nullptr, MSG_OK);
        return 0;
    }
    Layer *layers = kvAllocArray<Layer>(L);
    char *tables = nullptr;
    if (layers)
        tables = static_cast<char *>(kvAllocUninit(callTablesBytes(series, a, L)));
    // Also reached when layers could not be allocated, as tables is then still null; one exit
    // serves both failures.
    if (!tables) {
        showMessage(owner, "Нет памяти для G_on_layers!", nullptr, MSG_OK);
        kvFree(layers);
        kvFree(criteria);
        return 0;
    }
    if (variant)
        clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    CallTables tb;
    layCallTables(tables, series, a, L, layers, &tb);
    const std::size_t rowSize = criterionRowSize(n);
    for (int32_t j = 0; j < a; ++j)
        prepareEtalonCriterion(etalons[tuple[j] - 1].lpData, n, P, tuple[j], tb.rows + j * rowSize, &criteria[j]);

    UnknownCountSets sets;
    if (!makeUnknownCountSets(owner, series, Tmin, Tmax, &sets)) {
        kvFree(tables);
        kvFree(layers);
        kvFree(criteria);
        return 0;
    }
    const Run run = {positions, L,    n,    kDetectionStart, layers, criteria, tb.scratch, series->lpNoisyData,
                     Tmin,      Tmax, tb.rangeFrom, tb.rangeTo};
    const ChainArrays &chain = tb.chain;
    const RunResult r = layeredSearch(owner, run, sets, a, capacity, chain);
    // Without an end cell the plain form writes no pulses and no tuples, whereas the variant
    // writes the counts of the run as they are: 0 pulses and the tuple entry that tupleBounds
    // makes for them.
    const bool taken = r.found || variant;
    const int32_t pulses = taken ? r.pulses : 0, tuples = taken ? r.tuples : 0;
    // The run is offered even when nothing was found, then with 0 pulses and the distance of G.
    if (chains)
        offerToChainsHeader(chains, toDistance(r.total), pulses, chain.etalon, chain.start, chain.first, chain.last);
    writeSeries(series, chain, pulses, tuples);
    if (chains)
        chains->wSeekingPulsesQuantity = static_cast<uint16_t>(pulses);
    freeUnknownCountSets(&sets);
    kvFree(tables);
    kvFree(layers);
    kvFree(criteria);
    // Reset after a completed run, so the boxes appear for one call. The early returns above leave
    // it set for the next call.
    bDebugRepeat = 0;
    return 1;
}

}  // namespace

int32_t TuplesDetection(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength, const int32_t *tuple,
                        uint16_t, uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                        SeriesHeader *series)
{
    return detect(owner, etalons, tupleLength, tuple, Tmin, Tmax, P, chains, series, false);
}

int32_t TuplesDetectionVariant(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                               const int32_t *tuple, uint16_t, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                               ChainsHeader *chains, SeriesHeader *series)
{
    return detect(owner, etalons, tupleLength, tuple, Tmin, Tmax, P, chains, series, true);
}

// Returns the 1-based number of the candidate with the least total, or 0 when none came below the
// start value or the preparation failed. The unnamed argument is not read, and each tuple is
// searched from its first position only.
int32_t recognizeTuplesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons,
                                         const int32_t *tupleLengths, const int32_t *const *tuples,
                                         int32_t candidateCount, uint16_t, uint16_t Tmin, uint16_t Tmax,
                                         uint16_t P, ChainsHeader *chains, SeriesHeader *series)
{
    int32_t aMax = 0;
    for (int32_t t = 0; t < candidateCount; ++t)
        if (tupleLengths[t] > aMax)
            aMax = tupleLengths[t];
    clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    const int32_t capacity = chainCapacity(series);
    const int32_t Lmax = aMax < series->wMaxPulses ? aMax : series->wMaxPulses;
    const int32_t positions = layerPositions(series), n = series->wImpulseSize;
    // One block holds the criteria and, behind them, the layers, both sized for the longest
    // candidate; freeing pointers releases the two together.
    char *pointers = static_cast<char *>(kvAlloc(aMax * sizeof(EtalonCriterion) + Lmax * sizeof(Layer)));
    if (!pointers) {
        showMessage(owner, "Нет памяти для EtalonsPartialEnergy!", nullptr, MSG_OK);
        return 0;
    }
    EtalonCriterion *criteria = reinterpret_cast<EtalonCriterion *>(pointers);
    Layer *layers = reinterpret_cast<Layer *>(criteria + aMax);
    char *tables = static_cast<char *>(kvAllocUninit(callTablesBytes(series, aMax, Lmax)));
    if (!tables) {
        kvFree(pointers);
        showMessage(owner, "Нет памяти для G_on_layers!", nullptr, MSG_OK);
        return 0;
    }
    CallTables tb;
    layCallTables(tables, series, aMax, Lmax, layers, &tb);
    const std::size_t rowSize = criterionRowSize(n);
    const ChainArrays &chain = tb.chain, &kept = tb.kept;

    UnknownCountSets sets;
    // The sets depend on the series, Tmin and Tmax but not on the tuple, so they are made once for
    // all candidates.
    if (!makeUnknownCountSets(owner, series, Tmin, Tmax, &sets)) {
        kvFree(tables);
        kvFree(pointers);
        return 0;
    }
    int64_t bestTotal = kRecognitionStart;
    int32_t result = 0, keptPulses = 0, keptTuples = 0;
    for (int32_t t = 0; t < candidateCount; ++t) {
        const int32_t a = tupleLengths[t] > 0 ? tupleLengths[t] : 0;
        const int32_t L = a < series->wMaxPulses ? a : series->wMaxPulses;
        for (int32_t j = 0; j < a; ++j)
            prepareEtalonCriterion(etalons[tuples[t][j] - 1].lpData, n, P, tuples[t][j], tb.rows + j * rowSize,
                                   &criteria[j]);
        // The run gets the candidate's own L, which may be less than Lmax. Only those layers are
        // reset and searched; the tables of the others lie idle.
        const Run run = {positions, L,    n,    kRecognitionStart, layers, criteria, tb.scratch, series->lpNoisyData,
                         Tmin,      Tmax, tb.rangeFrom, tb.rangeTo};
        const RunResult r = layeredSearch(owner, run, sets, a, capacity, chain);
        // G and bestTotal start at the same value, so a run without an end cannot win, and on
        // equal totals the earlier candidate stays.
        if (r.total < bestTotal) {
            bestTotal = r.total;
            result = t + 1;
            keptPulses = r.pulses;
            keptTuples = r.tuples;
            copyChain(chain, kept, keptPulses, keptTuples);
        }
        if (chains)
            offerToChainsHeader(chains, toDistance(r.total), r.found ? r.pulses : 0, chain.etalon, chain.start,
                                chain.first, chain.last);
    }
    // Written from the kept chain, since chain now holds the last candidate's. If nothing was
    // accepted, both counts are 0 and kept is not read.
    writeSeries(series, kept, keptPulses, keptTuples);
    series->wRecognizedSubset = static_cast<uint16_t>(result);
    if (chains)
        chains->wSeekingPulsesQuantity = static_cast<uint16_t>(keptPulses);
    freeUnknownCountSets(&sets);
    kvFree(tables);
    kvFree(pointers);
    // Cleared only after the loop, so the boxes appear for every candidate of this call.
    bDebugRepeat = 0;
    return result;
}
