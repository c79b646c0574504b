/*
 * Fits a chain of pulses, whose etalons repeat in the order of a tuple, to a series when the pulse
 * count is given or lies in a range. The public functions size one set of work tables, clear the
 * chains header, set the start windows for a pulse count and run the search over phases. Later
 * runs overwrite the work tables, so seeking writes a better run straight into the series, while
 * recognition saves it in the kept arrays and writes the series at the end. One BestRun carries
 * the least distance through the phases, candidates and pulse counts of a call.
 */
#include <cstring>

#include "alloc.h"
#include "known_chain.h"
#include "known_search.h"

using namespace knownchain;

namespace {

const Sentinels kTupleSentinels = {999999, 9999999, 999999};

// Phases are counted from 0. With proceeding 1 only phase 0 is tried; otherwise a tuple of 3 gets
// phases 0, 1 and 2.
int32_t phasesToTry(uint16_t proceeding, int32_t a)
{
    return proceeding == 1 ? 1 : a;
}

// Energy rows and criterion sources of the a positions of one tuple.
void prepareTuple(Work *w, const PulseHeader *etalons, int32_t a, const int32_t *tuple, int32_t n, uint16_t P,
                  int32_t N)
{
    for (int32_t i = 0; i < a; ++i) {
        // Tuple entries are 1-based etalon numbers, hence the - 1 for the array. An etalon that
        // stands twice in the tuple gets a row of its own at both positions.
        prepareEtalonCriterion(etalons[tuple[i] - 1].lpData, n, P, tuple[i],
                               w->criterionRows + i * criterionRowSize(n), &w->criteria[i]);
        // The list holds a single criterion because the tuple fixes which etalon stands at this
        // position. The reset is needed for each new tuple, as the same memos are used again with
        // another criterion behind them.
        w->memos[i].list = &w->criteria[i];
        w->memos[i].count = 1;
        resetMemo(&w->memos[i], N, n);
    }
}

// Saves the chain and tuple bounds before the next run overwrites them. The two groups have
// different lengths: 7 pulses in 3 tuples copy 7 entries of the chain arrays and 3 of the bounds.
void keepRun(Work *w, int32_t K, int32_t tuples)
{
    const std::size_t bytes = static_cast<std::size_t>(K) * sizeof(int32_t);
    std::memcpy(w->keptStart, w->run.start, bytes);
    std::memcpy(w->keptEtalon, w->run.etalon, bytes);
    std::memcpy(w->keptFirst, w->run.first, bytes);
    std::memcpy(w->keptLast, w->run.last, bytes);
    std::memcpy(w->keptTupleFirst, w->tupleFirst, static_cast<std::size_t>(tuples) * sizeof(int32_t));
    std::memcpy(w->keptTupleLast, w->tupleLast, static_cast<std::size_t>(tuples) * sizeof(int32_t));
}

// No detected pulse or tuple; the first `slots` detected entries cleared.
void clearTuples(SeriesHeader *s, int32_t slots)
{
    clearDetected(s, slots);
    s->wDetectedTuples = 0;
}

// Gives 0 for an empty list and also when no length is positive; the callers take 0 as nothing to
// search.
int32_t longest(const int32_t *lengths, int32_t count)
{
    int32_t a = 0;
    for (int32_t t = 0; t < count; ++t)
        if (lengths[t] > a)
            a = lengths[t];
    return a;
}

// The best run of a tuple search so far.
struct BestRun {
    // A run has to be strictly below this start value to be accepted, so candidate and count stay
    // 0 when none gets there.
    CriterionCost distance = 9999999;
    int candidate = 0;   // 1-based candidate tuple (recognition)
    int32_t count = 0;   // its pulses; 0 while no run has a chain
    int32_t tuples = 0;  // its detected tuples
};

// Every phase of one tuple over the windows set in w->run for K pulses:
// each chain is offered, and the series gets the first of least distance.
void seekPhases(Work *w, int32_t a, uint16_t proceeding, int32_t K, uint16_t Tmin, uint16_t Tmax,
                SeriesHeader *series, ChainsHeader *chains, BestRun *best)
{
    const int32_t phases = phasesToTry(proceeding, a);
    for (int32_t phase = 0; phase < phases; ++phase) {
        CriterionCost D = 0;
        // False means that the phase has no chain, so neither D nor the arrays of the run are
        // used.
        if (!runChain(&w->run, w->memos, a, phase, series->lpNoisyData, w->scratch, Tmin, Tmax, kTupleSentinels,
                      &D))
            continue;
        offerToChainsHeader(chains, headerDistance(D), K, w->run.etalon, w->run.start, w->run.first, w->run.last);
        // The strict comparison keeps the earlier run on a tie: distances 40, 35, 35 for phases 0,
        // 1, 2 leave phase 1 in the series. The caller owns best, so in a search over a range a
        // later pulse count has to beat the earlier ones too.
        if (D < best->distance) {
            best->distance = D;
            best->count = K;
            writeDetected(series, K, w->run.start, w->run.etalon, w->run.first, w->run.last);
            best->tuples = tupleBounds(a, phase, K, w->tupleFirst, w->tupleLast);
            writeTuples(series, best->tuples, w->tupleFirst, w->tupleLast);
        }
    }
}

// Every phase of every candidate tuple over the windows set in w->run for K
// pulses: each chain is offered, and the first of least distance is kept.
void recognizeCandidates(Work *w, const PulseHeader *etalons, const int32_t *tupleLengths,
                         const int32_t *const *tuples, int32_t candidateCount, uint16_t proceeding, int32_t K,
                         uint16_t Tmin, uint16_t Tmax, uint16_t P, const SeriesHeader *series,
                         ChainsHeader *chains, BestRun *best)
{
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    // t starts at 1 because it is also the number reported to the caller, where 0 stands for no
    // candidate; the arrays are therefore read at t - 1.
    for (int32_t t = 1; t <= candidateCount; ++t) {
        const int32_t a = tupleLengths[t - 1];
        // An empty tuple is passed over without renumbering, so the reported number still matches
        // the caller's list.
        if (a < 1)
            continue;
        // Replaces the rows and memos of the candidate before, so all phases of one candidate must
        // be finished before the next is prepared.
        prepareTuple(w, etalons, a, tuples[t - 1], n, P, N);
        const int32_t phases = phasesToTry(proceeding, a);
        for (int32_t phase = 0; phase < phases; ++phase) {
            CriterionCost D = 0;
            if (!runChain(&w->run, w->memos, a, phase, series->lpNoisyData, w->scratch, Tmin, Tmax,
                          kTupleSentinels, &D))
                continue;
            // The winner goes to the kept arrays, not to the series, and is written once by the
            // caller when all candidates are done. On equal distances the lower candidate, then
            // the lower phase, stays.
            if (D < best->distance) {
                best->distance = D;
                best->candidate = t;
                best->count = K;
                best->tuples = tupleBounds(a, phase, K, w->tupleFirst, w->tupleLast);
                keepRun(w, K, best->tuples);
            }
            offerToChainsHeader(chains, headerDistance(D), K, w->run.etalon, w->run.start, w->run.first,
                                w->run.last);
        }
    }
}

}  // namespace

// Returns 1 when a chain was written to the series, KNOWN_NO_CHAIN when there was none, and 0 when
// the work tables could not be allocated. In the last case the function returns before it changes
// the series or the chains header.
int seekTuplesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                              const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                              uint16_t P, ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t Kseries = series->wImpulseQuantity;
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    const int32_t a = tupleLength > 0 ? tupleLength : 0;
    int32_t K = searchedPulses(series, a > 0);
    int32_t maxWidth = 0;
    const std::size_t cells = K ? formulaWindowCells(K, N, n, Tmin, Tmax, &maxWidth) : 0;
    // Without window cells there is nothing to search. K = 0 then shrinks the plan and skips the
    // preparation and the search, but the header is still cleared and the no-chain result still
    // written.
    if (cells == 0)
        K = 0;
    const Plan plan = {K, K ? N : 0, n, K ? a : 0, K ? a : 0, cells, maxWidth, spreadOf(Tmin, Tmax), false};
    Work w;
    if (!allocWorkOrTell(owner, plan, &w, "Нет памяти для ppDw[m]!"))
        return 0;
    if (K)
        prepareTuple(&w, etalons, a, tuple, n, P, N);
    clearChainsHeader(chains, static_cast<uint16_t>(Kseries), static_cast<uint16_t>(Kseries), Kseries);

    BestRun best;
    if (K) {
        setFormulaWindows(&w.run, N, n, Tmin, Tmax);
        seekPhases(&w, a, proceeding, K, Tmin, Tmax, series, chains, &best);
    }
    freeWork(&w);
    // The count is the test for success, because seekPhases sets it only together with a chain
    // written to the series.
    if (best.count == 0) {
        clearTuples(series, Kseries);
        if (chains)
            chains->wSeekingPulsesQuantity = 0;
        return KNOWN_NO_CHAIN;
    }
    return 1;
}

// Returns the 1-based number of the best candidate, or 0 when none has a chain or the allocation
// failed. Only in the first two cases is wRecognizedSubset written.
int recognizeTuplesOfKnownQuantity(OwnerWnd owner, const PulseHeader *etalons, const int32_t *tupleLengths,
                                   const int32_t *const *tuples, int32_t candidateCount, uint16_t proceeding,
                                   uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                   SeriesHeader *series)
{
    const int32_t Kseries = series->wImpulseQuantity;
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    // The tables are sized for the longest candidate so that one allocation serves all of them:
    // lengths 2, 5, 3 give 5 rows.
    const int32_t aMax = candidateCount > 0 ? longest(tupleLengths, candidateCount) : 0;
    std::size_t cells = 0;
    int32_t maxWidth = 0;
    const int32_t K = pulsesInSeriesWindows(series, aMax > 0, &cells, &maxWidth);
    const Plan plan = {K, K ? N : 0, n, K ? aMax : 0, K ? aMax : 0, cells, maxWidth, spreadOf(Tmin, Tmax), true};
    Work w;
    if (!allocWorkOrTell(owner, plan, &w, "Нет памяти для ppDw[]!"))
        return 0;
    clearChainsHeader(chains, static_cast<uint16_t>(Kseries), static_cast<uint16_t>(Kseries), Kseries);

    BestRun best;
    if (K) {
        // The windows come from the series itself here, while the other three searches compute
        // them from N, n, Tmin and Tmax.
        setSeriesWindows(&w.run, series);
        recognizeCandidates(&w, etalons, tupleLengths, tuples, candidateCount, proceeding, K, Tmin, Tmax, P, series,
                            chains, &best);
    }
    const int result = best.candidate;
    series->wRecognizedSubset = static_cast<uint16_t>(result);
    if (result > 0) {
        writeDetected(series, K, w.keptStart, w.keptEtalon, w.keptFirst, w.keptLast);
        writeTuples(series, best.tuples, w.keptTupleFirst, w.keptTupleLast);
        if (chains)
            chains->wSeekingPulsesQuantity = static_cast<uint16_t>(K);
    } else {
        clearTuples(series, Kseries);
        if (chains)
            chains->wSeekingPulsesQuantity = 0;
    }
    // The kept arrays belong to w, so it may be freed only after the series has been written from
    // them.
    freeWork(&w);
    return result;
}

// ---- over every pulse count -------------------------------------------------

namespace {

// Table entries and widest window over the pulse counts lo..hi.
std::size_t rangeCells(int32_t lo, int32_t hi, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax,
                       int32_t *maxWidth)
{
    std::size_t cells = 0;
    *maxWidth = 0;
    for (int32_t M = lo; M <= hi; ++M) {
        int32_t width = 0;
        const std::size_t c = formulaWindowCells(M, N, n, Tmin, Tmax, &width);
        // The greatest need is taken, not the sum, because the pulse counts are searched one after
        // another in the same tables: needs of 40, 70 and 55 cells give 70. The widest window may
        // come from another count than the most cells.
        if (c > cells)
            cells = c;
        if (width > *maxWidth)
            *maxWidth = width;
    }
    return cells;
}

struct CountRange {
    int32_t lo, hi;  // pulse counts to try; empty when lo > hi
};

// Cuts the limits of the series to what can be searched and stored: 0..12 with a capacity of 10
// becomes 1..10.
CountRange countRange(const SeriesHeader *s, bool haveTuple)
{
    CountRange r = {s->wMinPulses, s->wMaxPulses};
    if (r.lo < 1)
        r.lo = 1;
    if (r.hi > s->wPulsesCapacity)
        r.hi = s->wPulsesCapacity;
    // As lo is at least 1, hi = 0 makes the range empty and the callers' loops do not run.
    if (!haveTuple || !seriesFitsPulse(s))
        r.hi = 0;
    return r;
}

}  // namespace

// Returns the same codes as seekTuplesOfKnownQuantity. The pulse count of the best run is reported
// through wSeekingPulsesQuantity, which is 0 when no count has a chain.
int seekTuplesOfKnownQuantityRange(OwnerWnd owner, const PulseHeader *etalons, int32_t tupleLength,
                                   const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                                   uint16_t P, ChainsHeader *chains, SeriesHeader *series)
{
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    const int32_t maxPulses = series->wMaxPulses;
    const int32_t a = tupleLength > 0 ? tupleLength : 0;
    const CountRange range = countRange(series, a > 0);
    int32_t maxWidth = 0;
    const std::size_t cells = range.lo <= range.hi ? rangeCells(range.lo, range.hi, N, n, Tmin, Tmax, &maxWidth) : 0;
    const bool any = cells > 0;
    // The largest count sets the number of rows, so that each smaller count fits into the same
    // arrays.
    const int32_t rows = any ? range.hi : 0;
    const Plan plan = {rows, any ? N : 0, n, any ? a : 0, any ? a : 0, cells, maxWidth, spreadOf(Tmin, Tmax), false};
    Work w;
    if (!allocWorkOrTell(owner, plan, &w, "Нет памяти для ppDw[m]!"))
        return 0;
    if (any)
        prepareTuple(&w, etalons, a, tuple, n, P, N);
    clearChainsHeader(chains, static_cast<uint16_t>(maxPulses), static_cast<uint16_t>(maxPulses), maxPulses);

    BestRun best;
    if (any) {
        for (int32_t M = range.lo; M <= range.hi; ++M) {
            // The tables were planned for range.hi pulses, so the run must be told the current
            // count before its windows are set. A count whose windows cannot be set is skipped and
            // the next one tried.
            w.run.K = M;
            if (setFormulaWindows(&w.run, N, n, Tmin, Tmax))
                seekPhases(&w, a, proceeding, M, Tmin, Tmax, series, chains, &best);
        }
    }
    const int32_t bestCount = best.count;
    freeWork(&w);
    if (chains)
        chains->wSeekingPulsesQuantity = static_cast<uint16_t>(bestCount);
    if (bestCount == 0) {
        clearTuples(series, maxPulses);
        return KNOWN_NO_CHAIN;
    }
    return 1;
}

// Works like recognizeTuplesOfKnownQuantity, with the pulse count as a further unknown: on equal
// distances the smaller count wins, since it is tried first.
int recognizeTuplesOfKnownQuantityRange(OwnerWnd owner, const PulseHeader *etalons,
                                        const int32_t *tupleLengths, const int32_t *const *tuples,
                                        int32_t candidateCount, uint16_t proceeding, uint16_t Tmin,
                                        uint16_t Tmax, uint16_t P, ChainsHeader *chains,
                                        SeriesHeader *series)
{
    const int32_t N = static_cast<int32_t>(series->dwSeriesSize);
    const int32_t n = series->wImpulseSize;
    const int32_t maxPulses = series->wMaxPulses;
    const int32_t aMax = candidateCount > 0 ? longest(tupleLengths, candidateCount) : 0;
    const CountRange range = countRange(series, aMax > 0);
    int32_t maxWidth = 0;
    const std::size_t cells = range.lo <= range.hi ? rangeCells(range.lo, range.hi, N, n, Tmin, Tmax, &maxWidth) : 0;
    const bool any = cells > 0;
    const int32_t rows = any ? range.hi : 0;
    const Plan plan = {rows, any ? N : 0, n, any ? aMax : 0, any ? aMax : 0, cells, maxWidth, spreadOf(Tmin, Tmax), true};
    Work w;
    if (!allocWorkOrTell(owner, plan, &w, "Нет памяти для ppDw[]!"))
        return 0;
    clearChainsHeader(chains, static_cast<uint16_t>(maxPulses), static_cast<uint16_t>(maxPulses), maxPulses);

    BestRun best;
    if (any) {
        for (int32_t M = range.lo; M <= range.hi; ++M) {
            w.run.K = M;
            // The candidates are prepared again for each count, because after one round the rows
            // and memos hold the last candidate.
            if (setFormulaWindows(&w.run, N, n, Tmin, Tmax))
                recognizeCandidates(&w, etalons, tupleLengths, tuples, candidateCount, proceeding, M, Tmin, Tmax,
                                    P, series, chains, &best);
        }
    }
    const int result = best.candidate;
    const int32_t bestCount = best.count;
    series->wRecognizedSubset = static_cast<uint16_t>(result);
    if (result > 0) {
        // bestCount, not the last M, tells how many kept entries are valid.
        writeDetected(series, bestCount, w.keptStart, w.keptEtalon, w.keptFirst, w.keptLast);
        writeTuples(series, best.tuples, w.keptTupleFirst, w.keptTupleLast);
    } else {
        clearTuples(series, maxPulses);
    }
    if (chains)
        chains->wSeekingPulsesQuantity = static_cast<uint16_t>(bestCount);
    freeWork(&w);
    return result;
}
