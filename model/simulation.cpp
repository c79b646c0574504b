// The statistical simulation driver and the restoring error of one run.
#include <climits>
#include <cstdio>
#include <ctime>

#include "alloc.h"
#include "chains_header.h"
#include "known_search.h"
#include "rest_error_header.h"
#include "run_globals.h"
#include "series_header.h"
#include "unknown_search.h"

// The entries are positional and must follow the field order of SimSearchTable; the first three
// share one function type, so swapping them would still compile.
const SimSearchTable simModelSearches = {
    seekPulsesOfKnownQuantity, recognizePulsesOfKnownQuantity,   seekPulsesOfUnknownQuantity,
    recognizePulsesOfUnknownQuantity, seekTuplesOfKnownQuantity, TuplesDetection,
    recognizeTuplesOfKnownQuantity,   recognizeTuplesOfUnknownQuantity,
};
// statCutoffKelvaran copies this pointer once at its start, so pointing it elsewhere affects the
// next simulation and not a running one.
const SimSearchTable *simSearchTable = &simModelSearches;

namespace {

const char *const kDriverCaption = " About statCutoffKelvaran ";
const uint16_t kChainsCapacity = 10;
// wDetectedPulses while a processing call runs: every search writes the
// field unless it fails, and no series has this many pulses.
const uint16_t kNotProcessed = 0xFFFF;
// The start of a pulse that no search detected.
const int32_t kNotDetected = -1;

void say(OwnerWnd owner, const char *text, const char *caption)
{
    showMessage(owner, text, caption, MSG_OK);
}

int32_t now()
{
    return static_cast<int32_t>(std::time(nullptr));
}

int32_t clampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Restores the series pulse by pulse, in stored order, and sums the squared
// differences to the pure series. The walk over the samples holds a cursor
// on one detected pulse: from its start (or from the first sample not yet
// walked, when the start lies behind) it restores the pulse's kept window,
// sample j of the etalon at the j-th step, and it moves on to the next pulse
// at the pulse's start + n - 1. A pulse whose last sample lies behind the
// walk stops the restoration there. A pulse whose etalon number is not in
// the series' etalon list restores zeros over its samples.
int32_t restoringError(const SeriesHeader *s, uint16_t count, const int16_t *starts, const int16_t *numbers,
                       const int16_t *begins, const int16_t *ends)
{
    const int32_t N = static_cast<int32_t>(s->dwSeriesSize);
    const int32_t n = s->wImpulseSize;
    const int16_t *pure = s->lpPureData;

    // Sum of pure^2, then (pure - r)^2 - pure^2 = r * (r - 2 pure) for every
    // restored sample r.
    int64_t sum = 0;
    for (int32_t k = 0; k < N; ++k)
        sum += static_cast<int32_t>(pure[k]) * pure[k];

    int32_t walked = 0;  // the first sample the walk has not reached
    for (uint16_t i = 0; i < count; ++i) {
        const int32_t c = starts[i];
        // With n = 50 and starts 10 and 40, the first pulse covers 10..59 and sets walked to 60;
        // the second then places its sample 0 at 60 and ends at 89.
        const int32_t first = c > walked ? c : walked;  // sample 0 of the etalon goes here
        const int32_t last = c + n - 1;                 // the cursor moves on here
        // Starts are expected in rising order: a pulse wholly behind the walk, or one starting
        // past the series, also drops the pulses after it.
        if (last < first || first >= N)
            break;
        const int32_t number = numbers[i];
        const PulseHeader *etalon =
            number >= 1 && number <= s->wPulsesListSize ? s->lpPulsesList[number - 1] : nullptr;
        if (etalon && etalon->lpData) {
            int32_t from = begins[i] > 0 ? begins[i] : 0;
            int32_t to = ends[i] < etalon->wSize - 1 ? ends[i] : etalon->wSize - 1;
            // For the second pulse at 60..89 in the example above, only etalon samples 0..29 fit,
            // even if the kept window reaches further. A window left empty by these limits
            // restores zeros.
            if (to > last - first)
                to = last - first;
            if (to > N - 1 - first)
                to = N - 1 - first;
            const int16_t *x = etalon->lpData;
            const int16_t *y = pure + first;
            for (int32_t j = from; j <= to; ++j) {
                const int64_t r = x[j];
                // A pure sample 100 restored as 90 adds 90 * (90 - 200) = -9900 to its 10000 from
                // the first loop, leaving 100, the square of 10.
                sum += r * (r - 2 * static_cast<int64_t>(y[j]));
            }
        }
        if (last >= N)
            break;
        walked = last + 1;
    }
    return clampToInt32(sum);
}

// ---- dispatch ------------------------------------------------------------

enum SimRoutine {
    SEEK_KNOWN,
    RECOGNIZE_KNOWN,
    SEEK_UNKNOWN,
    RECOGNIZE_UNKNOWN,
    SEEK_TUPLES_KNOWN,
    TUPLES_DETECTION,
    RECOGNIZE_TUPLES_KNOWN,
    RECOGNIZE_TUPLES_UNKNOWN,
};

// Rows: task 2, 36, 40, any other; columns: series type 4 or 8, 40, any other.
const SimRoutine kRoutineOf[4][3] = {
    {RECOGNIZE_UNKNOWN, RECOGNIZE_KNOWN, RECOGNIZE_KNOWN},
    {TUPLES_DETECTION, TUPLES_DETECTION, SEEK_TUPLES_KNOWN},
    {RECOGNIZE_TUPLES_UNKNOWN, RECOGNIZE_TUPLES_UNKNOWN, RECOGNIZE_TUPLES_KNOWN},
    {SEEK_UNKNOWN, SEEK_KNOWN, SEEK_KNOWN},
};

// Tasks without a row of their own, such as 1, 4 and 64, share the last one. Task 2 with series
// type 40 gives row 0, column 1, RECOGNIZE_KNOWN; task 1 with type 4 gives row 3, column 0,
// SEEK_UNKNOWN.
SimRoutine routineFor(uint16_t task, uint16_t seriesType)
{
    const int row = task == 2 ? 0 : task == 36 ? 1 : task == 40 ? 2 : 3;
    const int column = (seriesType == 4 || seriesType == 8) ? 0 : seriesType == 40 ? 1 : 2;
    return kRoutineOf[row][column];
}

bool isTupleTask(uint16_t task)
{
    return task == 36 || task == 40;
}

// ---- one simulation --------------------------------------------------------

struct Simulation {
    OwnerWnd owner;
    RestoreErrorHeader *errors;
    uint16_t etalonCount;
    PulseHeader *etalons;
    uint16_t requiredCount;
    const uint16_t *requiredList;
    uint16_t task;
    uint16_t makingEnergy;
    uint16_t processingEnergy;
    SeriesHeader *series;  // null once synthesis has freed it
    SimRoutine routine;
    const SimSearchTable *searches;
    // Made for this simulation and freed at its end; it is handed to each search, after which
    // runGrid reads wSeekingPulsesQuantity from it.
    ChainsHeader *chains;
    // Start of one allocation of 2M values whose second half is sequence, so only this pointer is
    // freed.
    uint16_t *counters;     // per pulse, 1-based index into the required list
    uint16_t *sequence;     // per pulse etalon, the synthesis sequence
    int32_t subsetSize;     // S
    // Also the start of the block that holds candidateSizes and the rows behind candidateRows;
    // freeing it releases them too.
    int32_t *subset;        // the current subset, S entries
    int32_t candidates;     // c, stored subsets (task 40)
    int32_t *candidateSizes;
    int32_t **candidateRows;
    uint16_t n;
};

// Refusals of a simulation that cannot be run; nothing has been changed
// when one of them is shown.
bool refuse(OwnerWnd owner, const char *text)
{
    say(owner, text, kDriverCaption);
    return false;
}

bool validEtalon(int32_t number, uint16_t etalonCount)
{
    return number >= 1 && number <= etalonCount;
}

// Runs before any allocation or change, and its order matters: earlier tests guard the reads of
// later ones, as when the required list is proved valid before its first entry picks an etalon.
// runGrid, copySubsets and loadCandidate index by the values tested here without testing them
// again.
bool checkSimulation(const Simulation &sim)
{
    const OwnerWnd owner = sim.owner;
    const SeriesHeader *s = sim.series;
    const RestoreErrorHeader *errors = sim.errors;
    if (!s) {
        say(owner, "Absence of SeriesHeader!", "statCutoffKelvaran");
        return false;
    }
    if (!sim.etalons || sim.etalonCount == 0)
        return refuse(owner, "Error: no etalons!");
    if (sim.requiredCount == 0 || !sim.requiredList)
        return refuse(owner, "Error: no required etalon!");
    for (uint16_t r = 0; r < sim.requiredCount; ++r)
        if (!validEtalon(sim.requiredList[r], sim.etalonCount))
            return refuse(owner, "Error: required etalon outside the alphabet!");
    const uint16_t n = sim.etalons[sim.requiredList[0] - 1].wSize;
    for (uint16_t e = 0; e < sim.etalonCount; ++e)
        if (sim.etalons[e].wSize != n || !sim.etalons[e].lpData)
            return refuse(owner, "Error: etalons of unequal length!");

    const uint32_t N = s->dwSeriesSize;
    const uint32_t Tmin = s->wTmin, Tmax = s->wTmax;
    // n <= N has to be settled before seriesPulseBounds subtracts the two as unsigned values; the
    // upper limit on N suits the int16_t arrays that hold positions.
    if (n == 0 || Tmin == 0 || Tmin > Tmax || n > Tmax || n > N || N > 32767 || s->wMaxPulses == 0)
        return refuse(owner, "Error: series length, Tmin and Tmax do not fit the etalons!");

    if (errors->wVariousPulses == 0 || errors->wNoiseLevels == 0)
        return refuse(owner, "Error: empty simulation grid!");
    // runGrid also uses just the low 16 bits of repeats, so 65536 is refused here and 65537 means
    // one run. A zero would become the divisor of the mean restoring error.
    if (static_cast<uint16_t>(errors->repeats) == 0)
        return refuse(owner, "Error: number of repeats is 0!");

    // Pulse counts that synthesis accepts and the work arrays hold.
    uint16_t fewest, most;
    seriesPulseBounds(N, n, s->wTmin, s->wTmax, &fewest, &most);
    // The record's own limits narrow the computed ones: bounds of 6..10 with wMaxPulses 8 leave
    // 6..8. The upper end keeps Q within the work arrays; the lower end is at least 1, which the
    // division by 2 * Q in runGrid relies on.
    const int32_t lo = static_cast<int32_t>(fewest > s->wMinPulses ? fewest : s->wMinPulses);
    const int32_t hi = static_cast<int32_t>(most < s->wMaxPulses ? most : s->wMaxPulses);
    for (uint16_t j = 0; j < errors->wVariousPulses; ++j) {
        const int32_t Q = errors->wPulseValues[j];
        if (Q < lo || Q > hi) {
            char text[160];
            std::snprintf(text, sizeof text, "Error: pulse count %d outside %d..%d of the series!", Q, lo, hi);
            return refuse(owner, text);
        }
    }

    if (sim.task == 40) {
        if (s->wSubsets == 0)
            return refuse(owner, "Error: no stored subsets!");
        if (!s->selectedSubsetSize || !s->selectedSubsetList || s->wSubsets > s->wMaxSubsets)
            return refuse(owner, "Error: stored subsets are damaged!");
        for (uint16_t t = 0; t < s->wSubsets; ++t) {
            const int32_t length = s->selectedSubsetSize[t];
            if (length < 1 || length > s->wMaxSubsetSize)
                return refuse(owner, "Error: stored subsets are damaged!");
            for (int32_t i = 0; i < length; ++i)
                if (!validEtalon(s->selectedSubsetList[t][i], sim.etalonCount))
                    return refuse(owner, "Error: stored subsets are damaged!");
        }
    }
    // Entries past wMaxPulses are not stored and would be copied as 0, which is no etalon. An
    // empty subset passes here and is turned down by copySubsets.
    if (sim.task == 36 && s->wCurrentSubsetSize > 0) {
        // Tuple detection reads every entry of the subset.
        if (s->wCurrentSubsetSize > s->wMaxPulses)
            return refuse(owner, "Error: selected Subset is longer than a series!");
        for (uint16_t i = 0; i < s->wCurrentSubsetSize; ++i)
            if (!validEtalon(s->lpCurrentSubset[i], sim.etalonCount))
                return refuse(owner, "Error: selected Subset outside the alphabet!");
    }
    return true;
}

// Copies of the current subset and, for task 40, of the stored subsets:
// the tuple arguments of the tuple routines. false after a message.
bool copySubsets(Simulation &sim)
{
    // The tuple routines take int32_t arrays while the record keeps int16_t, hence the copies. On
    // failure whatever was allocated stays in sim for statCutoffKelvaran to free.
    const SeriesHeader *s = sim.series;
    sim.subsetSize = s->wCurrentSubsetSize;
    if (sim.subsetSize == 0) {
        say(sim.owner, "Error: selected Subset is absence!", " About selectedSubset ");
        return false;
    }
    int32_t width = 0;
    if (sim.task == 40) {
        sim.candidates = s->wSubsets;
        for (int32_t t = 0; t < sim.candidates; ++t)
            if (s->selectedSubsetSize[t] > width)
                width = s->selectedSubsetSize[t];
        sim.candidateRows = kvAllocArray<int32_t *>(sim.candidates);
        if (!sim.candidateRows) {
            say(sim.owner, "Ошибка selectedSubsetList!", " About selectedSubset ");
            return false;
        }
    }
    // The layout is the current subset, the candidate lengths, then rows of equal width: S = 3,
    // four candidates and a longest of 5 take 3 + 4 + 20 = 27 cells, with lengths from 3 and rows
    // at 7, 12, 17 and 22. Outside task 40 candidates is 0 and only S cells remain.
    const std::size_t cells = static_cast<std::size_t>(sim.subsetSize) + sim.candidates +
                              static_cast<std::size_t>(sim.candidates) * width;
    sim.subset = kvAllocArray<int32_t>(cells);
    if (!sim.subset) {
        say(sim.owner, "Ошибка selectedSubset!", " About selectedSubset ");
        return false;
    }
    // Entries beyond the stored ones stay 0.
    const int32_t stored = sim.subsetSize < s->wMaxPulses ? sim.subsetSize : s->wMaxPulses;
    for (int32_t i = 0; i < stored; ++i)
        sim.subset[i] = s->lpCurrentSubset[i];
    if (sim.task == 40) {
        sim.candidateSizes = sim.subset + sim.subsetSize;
        int32_t *rows = sim.candidateSizes + sim.candidates;
        for (int32_t t = 0; t < sim.candidates; ++t) {
            sim.candidateSizes[t] = s->selectedSubsetSize[t];
            sim.candidateRows[t] = rows + static_cast<std::size_t>(t) * width;
            for (int32_t i = 0; i < sim.candidateSizes[t]; ++i)
                sim.candidateRows[t][i] = s->selectedSubsetList[t][i];
        }
    }
    return true;
}

// Candidate e (1-based) of the stored subsets becomes the current subset.
void loadCandidate(SeriesHeader *s, int32_t e)
{
    // e must lie in 1..wSubsets. The length is set in full while the copy stops at wMaxPulses, the
    // room the current subset has in this series.
    const int32_t length = s->selectedSubsetSize[e - 1];
    const int16_t *row = s->selectedSubsetList[e - 1];
    s->wCurrentSubsetSize = static_cast<uint16_t>(length);
    for (int32_t i = 0; i < length && i < s->wMaxPulses; ++i)
        s->lpCurrentSubset[i] = row[i];
}

// Calls the table entry that routineFor chose. The returned number matters only for task 40, where
// runGrid compares it with the candidate it embedded; a failed search is recognised by
// wDetectedPulses instead.
int process(const Simulation &sim, uint16_t Tmin, uint16_t Tmax)
{
    const SimSearchTable &t = *sim.searches;
    const uint16_t P = sim.processingEnergy;
    switch (sim.routine) {
    case SEEK_KNOWN:
        return t.seekPulsesOfKnownQuantity(sim.owner, sim.etalons, sim.requiredCount, sim.requiredList, Tmin,
                                           Tmax, P, sim.chains, sim.series);
    case RECOGNIZE_KNOWN:
        return t.recognizePulsesOfKnownQuantity(sim.owner, sim.etalons, sim.requiredCount, sim.requiredList,
                                                Tmin, Tmax, P, sim.chains, sim.series);
    case SEEK_UNKNOWN:
        return t.seekPulsesOfUnknownQuantity(sim.owner, sim.etalons, sim.requiredCount, sim.requiredList, Tmin,
                                             Tmax, P, sim.chains, sim.series);
    case RECOGNIZE_UNKNOWN:
        return t.recognizePulsesOfUnknownQuantity(sim.owner, sim.etalons, sim.requiredCount, sim.requiredList,
                                                  Tmin, Tmax, P, sim.chains, sim.series);
    case SEEK_TUPLES_KNOWN:
        return t.seekTuplesOfKnownQuantity(sim.owner, sim.etalons, sim.subsetSize, sim.subset, wSubsetProceeding,
                                           Tmin, Tmax, P, sim.chains, sim.series);
    case TUPLES_DETECTION:
        return t.TuplesDetection(sim.owner, sim.etalons, sim.subsetSize, sim.subset, wSubsetProceeding, Tmin,
                                 Tmax, P, sim.chains, sim.series);
    case RECOGNIZE_TUPLES_KNOWN:
        return t.recognizeTuplesOfKnownQuantity(sim.owner, sim.etalons, sim.candidateSizes, sim.candidateRows,
                                                sim.candidates, wSubsetProceeding, Tmin, Tmax, P, sim.chains,
                                                sim.series);
    case RECOGNIZE_TUPLES_UNKNOWN:
        return t.recognizeTuplesOfUnknownQuantity(sim.owner, sim.etalons, sim.candidateSizes, sim.candidateRows,
                                                  sim.candidates, wSubsetProceeding, Tmin, Tmax, P, sim.chains,
                                                  sim.series);
    }
    // Reached only by a value outside the enum; no search has then written wDetectedPulses, so
    // runGrid stops the simulation.
    return 0;
}

// The grid, cell by cell. 1 when every cell is filled, 0 or
// SIM_SERIES_FREED after a message.
int runGrid(Simulation &sim)
{
    RestoreErrorHeader *errors = sim.errors;
    const uint16_t P = errors->wVariousPulses, L = errors->wNoiseLevels;
    const int32_t u = static_cast<uint16_t>(errors->repeats);
    const uint16_t Tmin = sim.series->wTmin, Tmax = sim.series->wTmax;
    const uint32_t N = sim.series->dwSeriesSize;
    const int32_t required = sim.requiredCount;
    const uint16_t task = sim.task;

    for (uint16_t j = 0; j < P; ++j) {
        const int32_t Q = errors->wPulseValues[j];
        for (uint16_t k = 0; k < L; ++k) {
            const int16_t D = errors->lpNoiseLevels[k];
            SeriesHeader *s = sim.series;

            // Distance between two changes of the embedded etalons or subset; E below marks where
            // the next change is due. The default of u is not reached within a cell.
            int32_t step = u;
            int32_t e = 1;
            switch (task) {
            case 1:
                s->wCurrentSubsetSize = 0;
                break;
            case 2:
                // This is u / required rounded to nearest: 100 runs and 3 etalons give 203 / 6 =
                // 33, so changes fall at runs 33, 66 and 99, the last one returning to the first
                // etalon.
                step = (required + 2 * u) / (2 * required);
                s->wCurrentSubsetSize = 0;
                break;
            case 40:
                loadCandidate(s, e);
                // The same rounding: 10 runs over 4 candidates give 24 / 8 = 3, so candidates 1 to
                // 3 get three runs each and candidate 4 gets the last run.
                step = (sim.candidates + 2 * u) / (2 * sim.candidates);
                break;
            case 4:
            case 64:
                // Counted in runs times Q, to match l * Q below. With u = 80 and Q = 3 the step is
                // 240 >> 3 = 30, so task 4 changes the sequence every 10 runs and uses 8 settings,
                // enough for all sequences of two etalons. The remainder keeps the shift below the
                // width of int32_t.
                step = (u * Q) >> (Q % 32);
                break;
            default:
                break;
            }
            int32_t E = step;
            for (int32_t p = 0; p < Q; ++p) {
                sim.counters[p] = 1;
                sim.sequence[p] = sim.requiredList[0];
            }

            int64_t sumG = 0, sumI = 0;
            int32_t wrong = 0;
            for (int32_t l = 0; l < u; ++l) {
                if (task == 2 && l >= E) {
                    // The counters move together, so every position gets the same etalon, and past
                    // the last required one they return to the first.
                    for (int32_t p = 0; p < Q; ++p) {
                        if (++sim.counters[p] > required)
                            sim.counters[p] = 1;
                        sim.sequence[p] = sim.requiredList[sim.counters[p] - 1];
                    }
                    E += step;
                } else if (task == 4 && l * Q >= E) {
                    E += step;
                    // Counts like an odometer with position 0 fastest: for two etalons and Q = 3
                    // the counters go 1,1,1 then 2,1,1 then 1,2,1 then 2,2,1. The break stops the
                    // carry.
                    for (int32_t p = 0; p < Q; ++p) {
                        if (++sim.counters[p] <= required)
                            break;
                        sim.counters[p] = 1;
                    }
                    for (int32_t p = 0; p < Q; ++p)
                        sim.sequence[p] = sim.requiredList[sim.counters[p] - 1];
                } else if (task == 40 && l >= E) {
                    if (++e > sim.candidates)
                        e = 1;
                    loadCandidate(s, e);
                    E += step;
                }

                // Synthesis reports a series it could not build only by not
                // setting the pulse count.
                const uint16_t quantityBefore = s->wImpulseQuantity;
                s->wImpulseQuantity = 0;
                if (!getCutOffSeries(sim.owner, sim.etalonCount, sim.etalons, sim.n, Tmin, Tmax, N,
                                     static_cast<uint16_t>(Q), sim.sequence, wEtalonAmplitude, sim.makingEnergy,
                                     s)) {
                    // The record is already freed; clearing the pointer keeps the end of
                    // statCutoffKelvaran from writing to it.
                    sim.series = nullptr;
                    say(sim.owner, "Error getCutOffSeries: the series is lost, simulation stopped!",
                        kDriverCaption);
                    return SIM_SERIES_FREED;
                }
                if (s->wImpulseQuantity != Q) {
                    s->wImpulseQuantity = quantityBefore;
                    say(sim.owner, "Error makeExtSeries: simulation stopped!", kDriverCaption);
                    return 0;
                }
                // The noise stream runs on from run to run and cell to cell without a reset, so
                // the tables depend on the wNoiseSeed found at the start and on the order of the
                // cells.
                addNoiseToSeries(sim.owner, D, s, &wNoiseSeed);

                const uint16_t detectedBefore = s->wDetectedPulses;
                s->wDetectedPulses = kNotProcessed;
                const int result = process(sim, Tmin, Tmax);
                if (s->wDetectedPulses == kNotProcessed) {
                    // The marker must not stay in a record the caller goes on using, so the
                    // earlier value returns.
                    s->wDetectedPulses = detectedBefore;
                    say(sim.owner, "Error of processing: simulation stopped!", kDriverCaption);
                    return 0;
                }

                sumG += getRestoringError(sim.owner, s);
                // A search that found nothing reports no pulse to compare;
                // every placed pulse is then measured from the start -1 that
                // marks a pulse not detected, so such a run never counts as
                // an exact detection.
                const int32_t seeking = sim.chains->wSeekingPulsesQuantity;
                // Pulses are paired by index up to the shorter count, so with Q = 8 and 6 sought
                // the last two placed pulses add nothing.
                const int32_t compared = seeking == 0 ? Q : Q < seeking ? Q : seeking;
                int64_t H = 0;
                for (int32_t m = 0; m < compared; ++m) {
                    // With nothing found, placed starts 9 and 59 give 10 * 10 + 60 * 60 = 3700.
                    const int64_t d = static_cast<int64_t>(s->lpPositions[m]) -
                                      (seeking == 0 ? kNotDetected : s->lpDetectedPositions[m]);
                    H += d * d;
                }
                // H / Q, the mean squared shift, is kept in units of 1/128 and rounded: Q = 4 and
                // H = 3 give 772 / 8 = 96, which is 0.75. Whole units would lose such small
                // shifts.
                sumI += (Q + 256 * H) / (2 * Q);
                if (task == 40 && result != e)
                    ++wrong;
            }

            // Mean over the runs, rounded: sumG = 10 over 4 runs gives 24 / 8 = 3. Rows are noise
            // levels, hence k comes first.
            errors->lpErrors[k][j] = clampToInt32((2 * sumG + u) / (2 * static_cast<int64_t>(u)));
            // Drops the 1/128 units; unlike the restoring error this stays a sum over the runs and
            // is not divided by u.
            errors->lpDetectionErrors[k][j] = clampToInt32(sumI / 128);
            errors->lpSpareErrors1[k][j] = 0;
            errors->lpRecognitionErrors[k][j] = wrong;
            errors->lpSpareErrors2[k][j] = 0;
            errors->lpSpareErrors3[k][j] = 0;
        }
    }
    return 1;
}

}  // namespace

int32_t getRestoringError(OwnerWnd, const SeriesHeader *series)
{
    if (!series)
        return 0;
    // The count is bounded by the length of the detected arrays, whatever the field holds.
    uint16_t count = series->wDetectedPulses;
    if (count > series->wPulsesCapacity)
        count = series->wPulsesCapacity;
    return restoringError(series, count, series->lpDetectedPositions, series->lpDetectedEtalons,
                          series->lpDetectedCutBegins, series->lpDetectedCutEnds);
}

int32_t getChainRestoringError(OwnerWnd, const ChainsHeader *chains, const SeriesHeader *series)
{
    if (!chains || !series)
        return 0;
    // With no chain there is no entry 0 to read; zero pulses then give the sum of squares of the
    // pure series.
    if (chains->wMaxSize == 0)
        return restoringError(series, 0, nullptr, nullptr, nullptr, nullptr);
    uint16_t count = chains->wSeekingPulsesQuantity;
    if (count > chains->wMaxPulses)
        count = chains->wMaxPulses;
    return restoringError(series, count, chains->positionsList[0], chains->pulsesList[0],
                          chains->cutBeginsList[0], chains->cutEndsList[0]);
}

// Gathers the arguments into one Simulation, lets checkSimulation refuse it, sets up the work
// memory and hands over to runGrid. Returns before sim.chains exists need nothing freed; from
// there on every path goes through the releases at the end.
int statCutoffKelvaran(OwnerWnd owner, RestoreErrorHeader *errors, uint16_t etalonCount, PulseHeader *etalons,
                       uint16_t requiredCount, const uint16_t *requiredList, uint16_t seriesType,
                       uint16_t task, uint16_t makingEnergy, uint16_t processingEnergy, SeriesHeader *series)
{
    // Remembered because runGrid changes this length for tasks 1, 2 and 40.
    const uint16_t S0 = series ? series->wCurrentSubsetSize : 0;
    if (!errors) {
        say(owner, "Absence of RestoreErrorHeader!", "statCutoffKelvaran");
        return 0;
    }

    // The zeroing matters: pointers that are not allocated reach kvFree as null, and copySubsets
    // counts on candidates being 0 outside task 40.
    Simulation sim = {};
    sim.owner = owner;
    sim.errors = errors;
    sim.etalonCount = etalonCount;
    sim.etalons = etalons;
    sim.requiredCount = requiredCount;
    sim.requiredList = requiredList;
    sim.task = task;
    sim.makingEnergy = makingEnergy;
    sim.processingEnergy = processingEnergy;
    sim.series = series;
    sim.routine = routineFor(task, seriesType);
    sim.searches = simSearchTable;
    if (!checkSimulation(sim))
        return 0;
    sim.n = etalons[requiredList[0] - 1].wSize;

    const uint16_t M = series->wMaxPulses;
    int status = 0;
    sim.chains = getChainsHeader(owner, kChainsCapacity, M, nullptr);
    if (!sim.chains) {
        say(owner, "Error getChainsHeader!", " About ChainsHeader ");
        return 0;
    }
    // Each step of this chain runs only if the one before succeeded; a failure leaves status 0 and
    // falls through to the releases.
    if (!addToChainsHeader(owner, seriesType, task, makingEnergy, processingEnergy, sim.chains)) {
        say(owner, "Error addToChainsHeader!", " About ChainsHeader ");
    } else if (!addInitRestErrHeader(owner, seriesType, task, makingEnergy, processingEnergy, errors)) {
        say(owner, "Ошибка addInitRestErrHeader!", " About RestoreErrorHeader ");
    } else if (!(sim.counters = kvAllocArray<uint16_t>(2 * static_cast<std::size_t>(M)))) {
        say(owner, "Ошибка lpEtalonNumbersList!", kDriverCaption);
    } else {
        sim.sequence = sim.counters + M;
        // Series types 36 and 40 demand a current subset even if the task's routine takes no
        // tuple.
        const bool tuples = seriesType == 36 || seriesType == 40 || isTupleTask(task);
        if (!tuples || copySubsets(sim)) {
            // Both are set now, so a simulation that breaks off shows a duration of 0 and not an
            // end time from an earlier one.
            dwSimStartTime = dwSimEndTime = now();
            status = runGrid(sim);
            if (status == 1) {
                dwSimEndTime = now();
                errors->ifComplete = 1;
            }
        }
    }

    if (sim.series)
        sim.series->wCurrentSubsetSize = S0;
    kvFree(sim.subset);
    kvFree(sim.candidateRows);
    kvFree(sim.counters);
    freeChainsHeader(owner, sim.chains);
    return status;
}
