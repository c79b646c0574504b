/*
 * Finds the cheapest chain of pulses in a noisy series when their number is not given, by dynamic
 * programming over start positions. makeSets works out where a first, a later and a last pulse may
 * start. The passes then fill best totals and predecessors, first-only positions before shared
 * ones and later-only ones last, because each step reads totals left by earlier ones. The end is
 * the lowest total among last-pulse positions, and a walk back over the predecessors gives the
 * chain. Pulse searches use one table, tuple searches one layer per tuple element. Results go to
 * the series and, if given, the chains header.
 */
#include "reference_unknown.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "interval_list.h"
#include "reference_criterion.h"
#include "run_globals.h"

namespace ref {

namespace {

// Stands for "no chain" in the tables. kSeven lies below it and is the bar a total must beat to
// count as a detection in the pulse searches; kNine lies above it, so a search that starts from
// kNine accepts even a cell without a real chain.
const int64_t kEight = 99999999;
const int64_t kSeven = 9999999;
const int64_t kNine = 999999999;

// Totals are summed in 64 bits but the chains header takes 32, so they saturate instead of
// wrapping: 3000000000 becomes 2147483647.
int32_t clampDistance(int64_t v) { return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); }

// Owns six interval lists of start positions. minus holds the starts possible for the first pulse,
// tilda those for any later pulse and plus those for the last one. The other three split minus and
// tilda into disjoint parts, so the passes handle each position once.
struct Sets {
    IntervalList *minus = nullptr, *tilda = nullptr, *plus = nullptr;
    IntervalList *firstOnly = nullptr, *both = nullptr, *laterOnly = nullptr;
    ~Sets()
    {
        for (IntervalList *l : {minus, tilda, plus, firstOnly, both, laterOnly})
            freeIntervalList(l);
    }
};

void addBounds(OwnerWnd owner, IntervalList *list, int64_t lo, int64_t hi)
{
    // Positions are stored as uint16_t. Cutting hi first also makes the cast of lo valid, since lo
    // cannot exceed hi after the next test.
    hi = std::min<int64_t>(hi, 65535);
    if (lo > hi)
        return;
    addInterval(owner, list, static_cast<uint16_t>(lo), static_cast<uint16_t>(hi));
}

bool makeSets(OwnerWnd owner, const SeriesHeader *series, uint16_t Tmin, uint16_t Tmax, Sets &s)
{
    const uint16_t cap = series->wMaxPulses;
    s.minus = getIntervalList(owner, nullptr, cap);
    s.tilda = getIntervalList(owner, nullptr, cap);
    s.plus = getIntervalList(owner, nullptr, cap);
    if (!s.minus || !s.tilda || !s.plus)
        return false;
    // For M pulses and pulse index k from 0, a start must leave room for the k pulses before it
    // and the M-1-k after it, with steps from Tmin to Tmax. With N=100, n=10, Tmin=20, Tmax=30,
    // M=4, k=1, lo is max(20, 100-90)=20 and hi is min(60-10, 90-40)=50. The arithmetic is signed
    // because N - Tmax*(M-k) is often negative.
    const int64_t N = series->dwSeriesSize, n = series->wImpulseSize;
    auto lo = [&](int64_t M, int64_t k) { return std::max<int64_t>(k * Tmin, N - int64_t(Tmax) * (M - k)); };
    auto hi = [&](int64_t M, int64_t k) {
        return std::min<int64_t>((k + 1) * Tmax - n, N - n - int64_t(Tmin) * (M - 1 - k));
    };
    const int64_t minP = std::max<int64_t>(1, series->wMinPulses), maxP = series->wMaxPulses;
    // The count is unknown, so the bounds of every M from minP to maxP are joined. With M=1 the
    // only pulse is both first and last and adds nothing to tilda.
    for (int64_t M = minP; M <= maxP; ++M)
        addBounds(owner, s.minus, lo(M, 0), hi(M, 0));
    for (int64_t M = minP; M <= maxP; ++M)
        for (int64_t k = 1; k <= M - 1; ++k)
            addBounds(owner, s.tilda, lo(M, k), hi(M, k));
    for (int64_t M = minP; M <= maxP; ++M)
        addBounds(owner, s.plus, lo(M, M - 1), hi(M, M - 1));
    // Three disjoint parts: starts only a first pulse can take, starts open to a first or a later
    // pulse, and starts only a later pulse can take.
    s.firstOnly = copyIntervalList(owner, nullptr, s.minus);
    cutIntervalList(owner, s.firstOnly, s.tilda);
    s.both = copyIntervalList(owner, nullptr, s.minus);
    intersectIntervalList(owner, s.both, s.tilda);
    s.laterOnly = copyIntervalList(owner, nullptr, s.tilda);
    cutIntervalList(owner, s.laterOnly, s.minus);
    return s.firstOnly && s.both && s.laterOnly;
}

// Lists positions in the order of the intervals, with both ends of each interval included.
std::vector<int32_t> positionsOf(const IntervalList *list)
{
    std::vector<int32_t> out;
    for (int i = 0; i < list->wIntervals; ++i)
        for (int32_t p = list->lpBegins[i]; p <= list->lpEnds[i]; ++p)
            out.push_back(p);
    return out;
}

// Positions are 16-bit, so a longer series still needs only 65536 cells.
int32_t tableSize(const SeriesHeader *s) { return static_cast<int32_t>(std::min<uint32_t>(s->dwSeriesSize, 65536)); }
// The longest chain that may be handed out, limited both by the allowed pulse count and by the
// capacity of the series.
int32_t chainRoom(const SeriesHeader *s) { return std::min(s->wMaxPulses, s->wPulsesCapacity); }

// The vectors from start to last are parallel, one entry per pulse, with first and last bounding
// the kept part of the etalon. tupleFirst and tupleLast hold pulse numbers counted from 1 and stay
// empty in the single-etalon searches.
struct Chain {
    int64_t distance = 0;
    std::vector<int32_t> start, etalon, first, last;
    std::vector<int32_t> tupleFirst, tupleLast;
};

void offer(ChainsHeader *chains, const Chain &c)
{
    offerToChainsHeader(chains, clampDistance(c.distance), static_cast<int32_t>(c.start.size()), c.etalon.data(),
                        c.start.data(), c.first.data(), c.last.data());
}

// Only the first c.start.size() entries are written; an empty chain sets the count to 0 and leaves
// the arrays as they were.
void writeSeries(SeriesHeader *series, const Chain &c)
{
    series->wDetectedPulses = static_cast<uint16_t>(c.start.size());
    for (size_t j = 0; j < c.start.size(); ++j) {
        series->lpDetectedPositions[j] = static_cast<int16_t>(c.start[j]);
        series->lpDetectedEtalons[j] = static_cast<int16_t>(c.etalon[j]);
        series->lpDetectedCutBegins[j] = static_cast<int16_t>(c.first[j]);
        series->lpDetectedCutEnds[j] = static_cast<int16_t>(c.last[j]);
    }
}

// ---- single etalons -------------------------------------------------------------

struct Tables {
    std::vector<int64_t> cost, total;
    // V and W start as 0 and n-1, the whole etalon. pred starts at a number beyond any table
    // index, so a walk that meets an untouched cell stops there.
    std::vector<int32_t> etalon, V, W, pred;
    Tables(int32_t N, int32_t n)
        : cost(N, kEight), total(N, kEight), etalon(N, 0), V(N, 0), W(N, n - 1), pred(N, int32_t(kEight))
    {
    }
};

// Steps 1 and 2 with the given etalons (in list order).
void passes(const Sets &s, const SeriesHeader *series, const std::vector<const int16_t *> &samples,
            const std::vector<int32_t> &numbers, uint16_t Tmin, uint16_t Tmax, uint16_t P, Tables &t)
{
    const int32_t N = tableSize(series), n = series->wImpulseSize;
    // Marks the union of both sets, so the costly criterion runs once per position although the
    // two sets overlap.
    std::vector<bool> inU(N, false);
    for (int32_t l : positionsOf(s.minus))
        inU[l] = true;
    for (int32_t l : positionsOf(s.tilda))
        inU[l] = true;
    for (int32_t l = 0; l < N; ++l)
        if (inU[l] && !samples.empty()) {
            KeptPart k = ref::bestKeptPartOverList(samples.data(), numbers.data(), static_cast<int32_t>(samples.size()),
                                                   n, P, series->lpNoisyData + l);
            t.cost[l] = k.cost;
            t.etalon[l] = k.etalon;
            t.V[l] = k.first;
            t.W[l] = k.last;
        }
    // No pulse can precede these positions, so the total is the cost alone, and -1 ends the walk
    // back.
    for (int32_t l : positionsOf(s.firstOnly)) {
        t.total[l] = t.cost[l];
        t.pred[l] = -1;
    }
    for (int32_t l : positionsOf(s.both)) {
        // Starting from 0 means a predecessor is taken only if its chain has a negative total and
        // so lowers the sum. With cost 10, a predecessor at -50 gives -40, while one at 30 is
        // passed over and a new chain starts with total 10 and mark -2.
        int64_t best = 0;
        int32_t bm = -1;
        for (int32_t m = l - Tmax; m <= l - Tmin; ++m)
            if (m >= 0 && t.total[m] < best) {
                best = t.total[m];
                bm = m;
            }
        if (bm >= 0) {
            t.total[l] = best + t.cost[l];
            t.pred[l] = bm;
        } else {
            t.total[l] = t.cost[l];
            t.pred[l] = -2;
        }
    }
    for (int32_t l : positionsOf(s.laterOnly)) {
        // A later pulse must have a predecessor, so here even one with a positive total is taken,
        // provided it is below kEight.
        int64_t best = kEight;
        int32_t bm = -1;
        for (int32_t m = l - Tmax; m <= l - Tmin; ++m)
            if (m >= 0 && t.total[m] < best) {
                best = t.total[m];
                bm = m;
            }
        if (bm >= 0) {
            t.total[l] = best + t.cost[l];
            t.pred[l] = bm;
        } else {
            // No chain reaches this cell. A negative cost still puts it slightly below kEight, for
            // example 99999499 for -500, which is why the callers test the end total against
            // kSeven as well.
            t.total[l] = kEight + t.cost[l];
            t.pred[l] = -2;
        }
    }
}

// Returns the last-pulse position with the lowest total below start, the earliest listed one among
// equals. If none is lower, it returns -1 and value stays at start.
int32_t endOf(const Sets &s, const Tables &t, int64_t start, int64_t &value)
{
    value = start;
    int32_t at = -1;
    for (int32_t l : positionsOf(s.plus))
        if (t.total[l] < value) {
            value = t.total[l];
            at = l;
        }
    return at;
}

// Cells from the end back while the predecessor is a position of the table,
// at most as many cells as the table has; returned first pulse first, the
// first `room` of them.
std::vector<int32_t> follow(const std::vector<int32_t> &pred, int32_t end, int32_t room)
{
    const int32_t N = static_cast<int32_t>(pred.size());
    std::vector<int32_t> cells;
    // The marks -1 and -2 fail the first test and the initial pred value fails the second, so all
    // three end the walk.
    for (int32_t p = end; p >= 0 && p < N && static_cast<int32_t>(cells.size()) < N; p = pred[p])
        cells.push_back(p);
    std::reverse(cells.begin(), cells.end());
    // Runs after the reversal, so the pulses lost are those at the end of the series. The distance
    // reported with the chain still counts them.
    if (static_cast<int32_t>(cells.size()) > room)
        cells.resize(room);
    return cells;
}

void soughtFromChainZero(ChainsHeader *chains)
{
    // Chain 0 has the lowest distance in the header, so this has to follow an offer.
    chains->wSeekingPulsesQuantity = chains->wPretenders > 0 ? static_cast<uint16_t>(chains->pulsesQuantity[0]) : 0;
}

}  // namespace

int32_t seekPulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                    const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                    ChainsHeader *chains, SeriesHeader *series)
{
    clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    Sets s;
    if (!makeSets(owner, series, Tmin, Tmax, s))
        return 0;
    Tables t(tableSize(series), series->wImpulseSize);
    std::vector<const int16_t *> samples;
    std::vector<int32_t> numbers;
    for (int i = 0; i < listCount; ++i) {
        // Numbers in the list count from 1, while the etalon array is indexed from 0.
        samples.push_back(etalons[list[i] - 1].lpData);
        numbers.push_back(list[i]);
    }
    passes(s, series, samples, numbers, Tmin, Tmax, P, t);
    int64_t endTotal;
    int32_t end = endOf(s, t, kEight, endTotal);
    Chain c;
    // Without an acceptable end, an empty chain with this distance is still offered and the series
    // gets a pulse count of 0.
    c.distance = kSeven;
    if (end >= 0 && endTotal < kSeven) {
        c.distance = endTotal;
        for (int32_t l : follow(t.pred, end, chainRoom(series))) {
            c.start.push_back(l);
            c.etalon.push_back(t.etalon[l]);
            c.first.push_back(t.V[l]);
            c.last.push_back(t.W[l]);
        }
    }
    writeSeries(series, c);
    if (chains) {
        offer(chains, c);
        soughtFromChainZero(chains);
    }
    return 1;
}

uint16_t recognizePulsesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons, uint16_t listCount,
                                          const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                          ChainsHeader *chains, SeriesHeader *series)
{
    if (chains) {
        // Only the counters are reset here; the stored rows keep their old values until offers
        // overwrite them.
        chains->wQuanPulses = series->wImpulseQuantity;
        chains->wSeekingPulsesQuantity = 0;
        chains->wPretenders = 0;
    }
    Sets s;
    if (!makeSets(owner, series, Tmin, Tmax, s))
        return 0;
    int64_t best = kSeven;
    // Returned when no candidate gets a total below kSeven, which differs from the 0 returned when
    // the sets cannot be made.
    uint16_t result = 65535;
    Chain own;
    bool offered = false;
    for (int c = 0; c < listCount; ++c) {
        const uint16_t number = list[c];
        // Each candidate is run alone on fresh tables, so a chain never mixes etalons and the
        // totals can be compared between candidates.
        Tables t(tableSize(series), series->wImpulseSize);
        passes(s, series, {etalons[number - 1].lpData}, {number}, Tmin, Tmax, P, t);
        int64_t endTotal;
        int32_t end = endOf(s, t, kEight, endTotal);
        // Only a strictly lower total replaces the result, so the candidate listed first wins a
        // tie.
        if (end >= 0 && endTotal < best) {
            best = endTotal;
            result = number;
        }
        Chain h;
        // The second search starts from kNine, so a candidate whose end cells hold only
        // kEight-sized totals still offers a chain. The chain written out can therefore exist even
        // when the result is 65535.
        int32_t offerEnd = endOf(s, t, kNine, h.distance);
        if (offerEnd >= 0)
            for (int32_t l : follow(t.pred, offerEnd, chainRoom(series))) {
                h.start.push_back(l);
                h.etalon.push_back(number);
                h.first.push_back(t.V[l]);
                h.last.push_back(t.W[l]);
            }
        if (chains) {
            offer(chains, h);
            // The first candidate has to be taken unconditionally, because own.distance starts at
            // 0 and would beat any positive total. Comparing the clamped distances follows the
            // 32-bit values a header would have compared.
            soughtFromChainZero(chains);
        } else if (!offered || clampDistance(h.distance) < clampDistance(own.distance)) {
            offered = true;
            own = h;
        }
    }
    if (chains) {
        // The series is filled from the chain the header ranked first, which may have been there
        // clipped to the header's row length, so the count is limited by both the header and the
        // series.
        int32_t pulses = std::min<int32_t>({chains->wSeekingPulsesQuantity, chainRoom(series), chains->wMaxPulses});
        series->wDetectedPulses = static_cast<uint16_t>(pulses);
        for (int32_t j = 0; j < pulses; ++j) {
            series->lpDetectedPositions[j] = chains->positionsList[0][j];
            series->lpDetectedEtalons[j] = chains->pulsesList[0][j];
            series->lpDetectedCutBegins[j] = chains->cutBeginsList[0][j];
            series->lpDetectedCutEnds[j] = chains->cutEndsList[0][j];
        }
    } else {
        writeSeries(series, own);
    }
    return result;
}

// ---- tuples -------------------------------------------------------------------------

namespace {

// One layer per tuple element: total[l] is the best sum of a chain whose last pulse starts at l
// and is that element. pred[l] is a position in the layer before, where layer 0 follows the last
// layer.
struct Layer {
    std::vector<int64_t> total;
    std::vector<int32_t> pred, etalon, V, W;
};

// Writes + for a total of 0 or more and - for a negative one, with the lowest negative total as a
// number and a predecessor in brackets. Totals 5, -3, -7 with predecessors -1, 0, 1 give " + -[0]
// -7[1]".
std::string marks(const std::vector<int32_t> &set, const Layer &ly, int64_t G)
{
    int64_t least = G;
    int32_t at = -1;
    for (int32_t l : set)
        if (ly.total[l] < least) {
            least = ly.total[l];
            at = l;
        }
    std::string out;
    char buf[64];
    for (int32_t l : set) {
        if (ly.total[l] < 0) {
            if (l == at) {
                std::snprintf(buf, sizeof buf, " %d", clampDistance(ly.total[l]));
                out += buf;
            } else {
                out += " -";
            }
        } else {
            out += " +";
        }
        if (ly.pred[l] >= 0) {
            std::snprintf(buf, sizeof buf, "[%d]", ly.pred[l]);
            out += buf;
        }
    }
    return out;
}

std::string intervalsText(const IntervalList *list)
{
    std::string out;
    char buf[64];
    for (int i = 0; i < list->wIntervals; ++i) {
        std::snprintf(buf, sizeof buf, " [%d..%d] ", list->lpBegins[i], list->lpEnds[i]);
        out += buf;
    }
    return out;
}

// One layered run; returns whether an end was found, with the chain and its tuple bounds.
bool layeredRun(OwnerWnd owner, const PulseHeader *etalons, int32_t a, const int32_t *tuple, uint16_t Tmin,
                uint16_t Tmax, uint16_t P, const SeriesHeader *series, const Sets &s, int64_t G, Chain &c)
{
    const int32_t n = series->wImpulseSize;
    // Counts the starts at which all n samples fit: 91 for a series of 100 and n=10. A series
    // shorter than n gives 0 rather than a negative size.
    const int32_t positions =
        static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(65536, int64_t(series->dwSeriesSize) - n + 1)));
    const int32_t L = std::min<int32_t>(a, series->wMaxPulses);
    std::vector<Layer> layer(L);
    for (Layer &ly : layer) {
        // G is the caller's "no chain" value. As a predecessor it also lies beyond the table, so
        // it ends the walk back.
        ly.total.assign(positions, G);
        ly.pred.assign(positions, int32_t(G));
        ly.etalon.assign(positions, 0);
        ly.V.assign(positions, 0);
        ly.W.assign(positions, n - 1);
    }
    // Stores the kept part for element i at position l and returns only the cost, since the total
    // depends on which pass is running.
    auto keep = [&](int32_t i, int32_t l) {
        KeptPart k = ref::bestKeptPart(etalons[tuple[i] - 1].lpData, n, tuple[i], P, series->lpNoisyData + l);
        layer[i].etalon[l] = k.etalon;
        layer[i].V[l] = k.first;
        layer[i].W[l] = k.last;
        return k.cost;
    };
    const bool debug = bDebugRepeat != 0;
    const std::vector<int32_t> firstOnly = positionsOf(s.firstOnly), both = positionsOf(s.both);
    // A chain must open with the first tuple element, so only layer 0 gets totals here. The other
    // layers keep G, which no predecessor scan accepts.
    if (L > 0)
        for (int32_t l : firstOnly) {
            layer[0].total[l] = keep(0, l);
            layer[0].pred[l] = -1;
        }
    if (debug) {
        std::string text = "omega_minus - omega_tilda: " + intervalsText(s.firstOnly) + "\n";
        if (L > 0)
            text += marks(firstOnly, layer[0], G);
        text += "\n ";
        showMessage(owner, text.c_str(), " About TuplesDetection ", MSG_OK);
    }
    for (int32_t l : both)
        for (int32_t i = 0; i < L; ++i) {
            int64_t cost = keep(i, l);
            // Layer 0 continues from the last layer, which is how the tuple repeats along the
            // chain.
            const Layer &prev = layer[i == 0 ? L - 1 : i - 1];
            int64_t best = 0;
            int32_t bm = -1;
            for (int32_t m = l - Tmax; m <= l - Tmin; ++m)
                if (m >= 0 && prev.total[m] < best) {
                    best = prev.total[m];
                    bm = m;
                }
            if (bm >= 0) {
                layer[i].total[l] = best + cost;
                layer[i].pred[l] = bm;
            } else if (i == 0) {
                // Only layer 0 may open a new chain when no negative predecessor exists; the other
                // layers are closed at this position with G.
                layer[i].total[l] = cost;
                layer[i].pred[l] = -1;
            } else {
                layer[i].total[l] = G;
                layer[i].pred[l] = -2;
            }
        }
    if (debug) {
        std::string text = "omega_minus x omega_tilda: " + intervalsText(s.both) + "\n";
        for (int32_t i = 0; i < L; ++i) {
            text += "l=" + std::to_string(i + 1) + "\n ";
            text += marks(both, layer[i], G);
            text += "\n ";
        }
        showMessage(owner, text.c_str(), " About TuplesDetection ", MSG_OK);
    }
    for (int32_t l : positionsOf(s.laterOnly))
        for (int32_t i = 0; i < L; ++i) {
            int64_t cost = keep(i, l);
            const Layer &prev = layer[i == 0 ? L - 1 : i - 1];
            int64_t best = G;
            int32_t bm = -1;
            for (int32_t m = l - Tmax; m <= l - Tmin; ++m)
                if (m >= 0 && prev.total[m] < best) {
                    best = prev.total[m];
                    bm = m;
                }
            if (bm >= 0) {
                layer[i].total[l] = best + cost;
                layer[i].pred[l] = bm;
            } else {
                // No predecessor was found. As in the pulse passes, a negative cost leaves the
                // cell a little below G, so it can still be picked later.
                layer[i].total[l] = G + cost;
                layer[i].pred[l] = -2;
            }
        }
    // The end may lie in any layer, so the last tuple of the chain can be incomplete.
    int64_t best = G;
    int32_t endPos = -1, endLayer = -1;
    for (int32_t l : positionsOf(s.plus))
        for (int32_t i = 0; i < L; ++i)
            if (layer[i].total[l] < best) {
                best = layer[i].total[l];
                endPos = l;
                endLayer = i;
            }
    c = Chain();
    c.distance = best;
    if (endPos >= 0) {
        std::vector<std::pair<int32_t, int32_t>> cells;  // (position, layer)
        // One visit per cell of all the layers is the upper bound of the walk.
        const int64_t limit = int64_t(positions) * L;
        for (int32_t p = endPos, i = endLayer; p >= 0 && p < positions && int64_t(cells.size()) < limit;
             i = i == 0 ? L - 1 : i - 1) {
            cells.push_back({p, i});
            // The predecessor must be read from the cell's own layer before the loop header steps
            // i back. For L=3, layers are visited as 1, 0, 2, 1 and so on.
            p = layer[i].pred[p];
        }
        std::reverse(cells.begin(), cells.end());
        if (static_cast<int32_t>(cells.size()) > chainRoom(series))
            cells.resize(chainRoom(series));
        for (auto &cell : cells) {
            c.start.push_back(cell.first);
            c.etalon.push_back(layer[cell.second].etalon[cell.first]);
            c.first.push_back(layer[cell.second].V[cell.first]);
            c.last.push_back(layer[cell.second].W[cell.first]);
        }
    }
    // Tuple bounds in blocks of a, the first from pulse 1.
    const int32_t length = static_cast<int32_t>(c.start.size()), block = std::max(a, 1);
    // With a=3 and 7 pulses the bounds are 1-3, 4-6 and 7-7. With no pulses the loop still records
    // one entry, 1-0, before it stops. A block of at least 1 keeps the loop advancing when a is 0.
    int32_t begin = 1, finish = std::min(block, length);
    for (;;) {
        c.tupleFirst.push_back(begin);
        c.tupleLast.push_back(finish);
        if (finish >= length)
            break;
        begin = finish + 1;
        finish = std::min(begin + block - 1, length);
    }
    if (static_cast<int32_t>(c.tupleFirst.size()) > chainRoom(series)) {
        c.tupleFirst.resize(chainRoom(series));
        c.tupleLast.resize(chainRoom(series));
    }
    return endPos >= 0;
}

void writeTuples(SeriesHeader *series, const Chain &c)
{
    writeSeries(series, c);
    series->wDetectedTuples = static_cast<uint16_t>(c.tupleFirst.size());
    for (size_t j = 0; j < c.tupleFirst.size(); ++j) {
        series->lpTupleFirst[j] = static_cast<int16_t>(c.tupleFirst[j]);
        series->lpTupleLast[j] = static_cast<int16_t>(c.tupleLast[j]);
    }
}

int32_t detectTuples(OwnerWnd owner, const PulseHeader *etalons, int32_t a, const int32_t *tuple, uint16_t Tmin,
                     uint16_t Tmax, uint16_t P, ChainsHeader *chains, SeriesHeader *series, bool variant)
{
    clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    Sets s;
    if (!makeSets(owner, series, Tmin, Tmax, s))
        return 0;
    Chain c;
    const bool found = layeredRun(owner, etalons, std::max(a, 0), tuple, Tmin, Tmax, P, series, s, kEight, c);
    Chain kept;
    // This is the whole difference between the two searches: when no end is found, the plain one
    // reports no tuples, while the variant keeps the single 1-0 entry.
    if (found || variant)
        kept = c;
    if (chains) {
        // The distance is passed on even without an end, so the header then shows an empty chain
        // at kEight.
        kept.distance = c.distance;
        offer(chains, kept);
    }
    writeTuples(series, kept);
    if (chains)
        chains->wSeekingPulsesQuantity = static_cast<uint16_t>(kept.start.size());
    // layeredRun reads this flag for its messages, so it is cleared only after the run.
    bDebugRepeat = 0;
    return 1;
}

}  // namespace

int32_t TuplesDetection(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength, const int32_t *tuple,
                        uint16_t, uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                        SeriesHeader *series)
{
    return detectTuples(owner, etalons, tupleLength, tuple, Tmin, Tmax, P, chains, series, false);
}

int32_t TuplesDetectionVariant(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                               const int32_t *tuple, uint16_t, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                               ChainsHeader *chains, SeriesHeader *series)
{
    return detectTuples(owner, etalons, tupleLength, tuple, Tmin, Tmax, P, chains, series, true);
}

int32_t recognizeTuplesOfUnknownQuantity(OwnerWnd owner, const PulseHeader *etalons,
                                         const int32_t *tupleLengths, const int32_t *const *tuples,
                                         int32_t candidateCount, uint16_t, uint16_t Tmin, uint16_t Tmax,
                                         uint16_t P, ChainsHeader *chains, SeriesHeader *series)
{
    clearChainsHeader(chains, 0, 0, series->wMaxPulses);
    Sets s;
    if (!makeSets(owner, series, Tmin, Tmax, s))
        return 0;
    int64_t best = kNine;
    int32_t result = 0;
    Chain kept;
    for (int32_t t = 0; t < candidateCount; ++t) {
        Chain c;
        const bool found = layeredRun(owner, etalons, std::max(tupleLengths[t], 0), tuples[t], Tmin, Tmax, P,
                                      series, s, kNine, c);
        // An unsuccessful run returns exactly kNine and cannot pass this test, so result stays 0
        // unless some candidate has an end. Candidates are numbered from 1 and the first wins a
        // tie.
        if (c.distance < best) {
            best = c.distance;
            result = t + 1;
            kept = c;
        }
        if (chains) {
            // Each candidate is offered. One without an end goes in without pulses, at distance
            // kNine.
            Chain h = found ? c : Chain();
            h.distance = c.distance;
            offer(chains, h);
        }
    }
    writeTuples(series, kept);
    series->wRecognizedSubset = static_cast<uint16_t>(result);
    // The count comes from the winning candidate's chain rather than from chain 0 of the header.
    if (chains)
        chains->wSeekingPulsesQuantity = static_cast<uint16_t>(kept.start.size());
    bDebugRepeat = 0;
    return result;
}

}  // namespace ref
