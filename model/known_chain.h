// Building blocks shared by the known-count searches: the chain dynamic
// programming over the windows of K pulses and the work storage of one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chains_header.h"
#include "criterion.h"
#include "msgbox.h"
#include "series_header.h"

namespace knownchain {

// The criterion of one source (a list of etalons, or one etalon), computed
// for a block of kMemoBlock starts the first time one of them is needed and
// kept for the call.
enum { kMemoBlock = 16 };

struct CriterionMemo {
    const EtalonCriterion *list;
    int32_t count;
    int32_t lastStart;    // N - n
    CriterionCost *cost;  // [N]
    int32_t *etalon;      // [N]
    int32_t *first;       // [N]
    int32_t *last;        // [N]
    int32_t *done;        // per block of starts: computed
};

struct Sentinels {
    CriterionCost predecessor, end, backtrack;
};

// One run's tables and result. Row j of the tables holds the starts
// lo[j]..hi[j] of pulse j.
struct ChainRun {
    int32_t K;
    int32_t *lo, *hi;         // [K] windows
    CriterionCost **rows;     // [K]
    CriterionCost *prefixMin, *suffixMin;  // room for the widest window + Tmax - Tmin
    int32_t *start, *etalon, *first, *last;  // [K] the chain
};

// Work storage of one call: the row pointers in one allocation, all the rest
// in another.
struct Plan {
    int32_t K;            // rows
    int32_t N, n;
    int32_t criteria;     // prepared etalons
    int32_t memos;        // criterion sources
    std::size_t cells;    // table entries over all rows
    int32_t maxWidth;     // widest window
    int32_t spread;       // Tmax - Tmin, 0 when negative
    bool keptChain;       // a second chain (and tuple bounds) for the best run
};

struct Work {
    ChainRun run;
    EtalonCriterion *criteria;
    CriterionCost *criterionRows;  // criteria * criterionRowSize(n)
    CriterionMemo *memos;
    CriterionCost *scratch;
    int32_t *tupleFirst, *tupleLast;  // [K]
    int32_t *keptStart, *keptEtalon, *keptFirst, *keptLast;  // [K] when keptChain
    int32_t *keptTupleFirst, *keptTupleLast;                 // [K] when keptChain
    void *pointerBlock;
    void *tableBlock;
};

// Takes the work of a plan in two allocations (row pointers, tables). On a
// failure nothing stays allocated and the out-of-memory message is shown:
// "Нет памяти для ppDw!" for the row pointers, tablesText for the tables.
// True when the work was had.
bool allocWorkOrTell(OwnerWnd owner, const Plan &plan, Work *w, const char *tablesText);
void freeWork(Work *w);

// True when the series has samples for at least one pulse of its length.
bool seriesFitsPulse(const SeriesHeader *s);
// The pulse count the series asks for, or 0 when no chain can be searched
// (no pulses, more pulses than the record holds, no samples or etalons).
int32_t searchedPulses(const SeriesHeader *s, bool haveEtalons);
// searchedPulses searched in the series' own windows, with their table
// entries and widest window; 0 (and no cells) when a window is empty.
int32_t pulsesInSeriesWindows(const SeriesHeader *s, bool haveEtalons, std::size_t *cells, int32_t *maxWidth);

// Table entries the windows computed from Tmin and Tmax need (0 when a
// window is empty), and the widest window.
std::size_t formulaWindowCells(int32_t K, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax, int32_t *maxWidth);
// Fill run.lo/hi; false when a window is empty.
bool setSeriesWindows(ChainRun *run, const SeriesHeader *s);
bool setFormulaWindows(ChainRun *run, int32_t N, int32_t n, uint16_t Tmin, uint16_t Tmax);

// Forgets every computed block; lastStart = N - n.
void resetMemo(CriterionMemo *m, int32_t N, int32_t n);

// One chain search; pulse j takes its criterion from memos[(phase + j) % memoCount].
// True with *distance when the run has a defined chain (the chain is then in
// run->start/etalon/first/last).
bool runChain(ChainRun *run, CriterionMemo *memos, int32_t memoCount, int32_t phase, const int16_t *x,
              CriterionCost *scratch, uint16_t Tmin, uint16_t Tmax, const Sentinels &s, CriterionCost *distance);

inline int32_t spreadOf(uint16_t Tmin, uint16_t Tmax)
{
    return Tmax > Tmin ? static_cast<int32_t>(Tmax) - Tmin : 0;
}

// A distance as the chains header holds it.
int32_t headerDistance(CriterionCost d);

// Tuple bounds (1-based pulses) of a chain of K pulses for tuple length a and
// phase; returns their number.
int32_t tupleBounds(int32_t a, int32_t phase, int32_t K, int32_t *first, int32_t *last);

// Series results.
void writeDetected(SeriesHeader *s, int32_t K, const int32_t *start, const int32_t *etalon, const int32_t *first,
                   const int32_t *last);
void writeTuples(SeriesHeader *s, int32_t count, const int32_t *first, const int32_t *last);
// "None found": no detected pulse or tuple, the first `slots` detected
// entries cleared as after synthesis.
void clearDetected(SeriesHeader *s, int32_t slots);

}  // namespace knownchain
