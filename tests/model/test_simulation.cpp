/*
 * Drives statCutoffKelvaran over small grids of pulse counts, noise levels and repeats, and checks
 * the error tables, the messages and the state it leaves behind. A test builds its records with
 * prepare, may add subsets, points simSearchTable at a table through SearchesInUse and then calls
 * run; the driver synthesises a series for each repeat and hands it to a search. With the fake
 * table that search is fakeRun, which logs the call in fakeCalls and writes the detection that the
 * global `fake` prescribes, so expected cells can be worked out by hand. Another test runs the
 * model's searches and the reference ones from equal streams and compares the outcomes. The last
 * group feeds getRestoringError and getChainRestoringError with prepared detections, without the
 * driver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "chains_header.h"
#include "reference/reference_known.h"
#include "reference/reference_unknown.h"
#include "rest_error_header.h"
#include "run_globals.h"
#include "series_fixtures.h"
#include "series_header.h"

namespace {

// ---- a stand-in for the searches ------------------------------------------
//
// The fakes record every call with what the series held at that moment and
// write a detection made from the placed pulses: every start moved by
// `shift`, every etalon replaced by `etalon` when it is not 0, the first
// `seeking` pulses reported to the chains header (all when negative).

struct FakeCall {
    std::string routine;
    const PulseHeader *etalons;
    uint16_t listCount;
    // Kept as an address, because the dispatch test checks that the driver hands on the caller's
    // own list. Tuples are copied instead, so their values can be compared after the run.
    const uint16_t *list;
    std::vector<int32_t> tuple;
    std::vector<std::vector<int32_t>> candidates;
    uint16_t proceeding;
    uint16_t Tmin, Tmax, P;
    const ChainsHeader *chains;
    uint16_t chainsInfoLevel, chainsSeriesType, chainsTask, chainsMaxPulses;
    const SeriesHeader *series;
    // The vectors from here on are copies taken during the call: the driver synthesises the next
    // repeat into the same series record, so pointers would show only the last state.
    std::vector<int16_t> pulseEtalons;  // the series' etalon of every pulse
    std::vector<int16_t> currentSubset;  // the current subset, wCurrentSubsetSize entries (stored ones)
    uint16_t subsetSize;
    std::vector<int16_t> positions;      // the placed starts
    int64_t pureEnergy;                  // sum of the squared pure samples
};

// What the fake searches do on the coming calls. Left at its defaults it describes a perfect
// detection: no shift, the placed etalons, every pulse reported and the result 1.
struct FakeBehaviour {
    int shift = 0;
    int etalon = 0;
    int seeking = -1;
    // Has an effect only together with a non-zero `etalon`.
    bool firstPulseOnly = false;  // only pulse 0 gets `etalon`
    bool fail = false;
    bool nothingFound = false;    // as a search that found no chain
    // When set, it also replaces the 0 that a `nothingFound` call would return.
    std::function<int(int call)> result;  // the routine's result; 1 when unset
    // Called with the index of the call, counted from 0 since fakeCalls was last cleared, and with
    // a copy of `fake`. Changes to that copy hold for this one call only, so a test can make
    // single repeats behave differently.
    std::function<void(int call, FakeBehaviour &)> perCall;
};

// Shared by the fakes and the tests. A test that runs the driver several times has to clear it
// first, because the call index handed to perCall and result is its size.
std::vector<FakeCall> fakeCalls;
FakeBehaviour fake;

// Common body of the fakes. The wrappers fill in the arguments special to their signature; this
// function adds what the chains and series records hold, stores the call and then writes a
// detection. The call is stored before the behaviour is chosen, so a failing call is logged as
// well.
int fakeRun(const char *routine, const PulseHeader *etalons, ChainsHeader *chains, SeriesHeader *series,
            FakeCall call)
{
    call.routine = routine;
    call.etalons = etalons;
    call.chains = chains;
    call.chainsInfoLevel = chains->wInfoLevel;
    call.chainsSeriesType = chains->wSeriesType;
    call.chainsTask = chains->wProcessingTask;
    call.chainsMaxPulses = chains->wMaxPulses;
    call.series = series;
    const int Q = series->wImpulseQuantity;
    call.pulseEtalons.assign(series->lpPulseEtalons, series->lpPulseEtalons + Q);
    call.subsetSize = series->wCurrentSubsetSize;
    // The subset size can be larger than the list that holds the entries, which has room for
    // wMaxPulses of them. Reading is limited to the smaller number.
    const int stored = call.subsetSize < series->wMaxPulses ? call.subsetSize : series->wMaxPulses;
    call.currentSubset.assign(series->lpCurrentSubset, series->lpCurrentSubset + stored);
    call.positions.assign(series->lpPositions, series->lpPositions + Q);
    call.pureEnergy = 0;
    // Equals the restoring error of a series in which nothing was detected, because each sample is
    // then compared with 0. The 64-bit cast comes before the product, so neither product nor sum
    // is limited to 32 bits.
    for (uint32_t k = 0; k < series->dwSeriesSize; ++k)
        call.pureEnergy += static_cast<int64_t>(series->lpPureData[k]) * series->lpPureData[k];
    const int index = static_cast<int>(fakeCalls.size());
    fakeCalls.push_back(call);

    // Works on a copy, so that what perCall changes for one call does not leak into the next.
    FakeBehaviour b = fake;
    if (fake.perCall)
        fake.perCall(index, b);
    // Returns before touching the detection arrays or the counts. The series keeps the detection
    // of the run before, which the failure test relies on when it expects 6 detected pulses after
    // the third call failed.
    if (b.fail) {
        showMessage(nullptr, "fake out of memory", nullptr, MSG_OK);
        return 0;
    }
    // Differs from `fail` in that it shows no message and does write a detection: starts of -1,
    // etalons of 0 and both counts 0. The tests expect the driver to carry on after this and to
    // stop after `fail`, although both return 0 by default.
    if (b.nothingFound) {
        for (int m = 0; m < Q; ++m) {
            series->lpDetectedPositions[m] = -1;
            series->lpDetectedEtalons[m] = 0;
        }
        series->wDetectedPulses = 0;
        chains->wSeekingPulsesQuantity = 0;
        return b.result ? b.result(index) : 0;
    }
    for (int m = 0; m < Q; ++m) {
        series->lpDetectedPositions[m] = static_cast<int16_t>(series->lpPositions[m] + b.shift);
        // An `etalon` of 0 means no replacement. With firstPulseOnly only m == 0 is changed, which
        // limits the restoring error to one pulse.
        const bool replaced = b.etalon && (m == 0 || !b.firstPulseOnly);
        series->lpDetectedEtalons[m] = static_cast<int16_t>(replaced ? b.etalon : series->lpPulseEtalons[m]);
        series->lpDetectedCutBegins[m] = series->lpCutBegins[m];
        series->lpDetectedCutEnds[m] = series->lpCutEnds[m];
    }
    series->wDetectedPulses = static_cast<uint16_t>(Q);
    // Only the number told to the chains header is altered here; the series still gets all Q
    // detected pulses. With Q = 6 and `seeking` 5 the series holds 6 detections and the chains
    // header says 5.
    chains->wSeekingPulsesQuantity = static_cast<uint16_t>(b.seeking < 0 ? Q : b.seeking);
    return b.result ? b.result(index) : 1;
}

FakeCall pulseCall(uint16_t count, const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P)
{
    // Value initialisation clears the fields that a pulse search has no argument for, such as the
    // tuple and `proceeding`. fakeRun fills in the rest.
    FakeCall c = {};
    c.listCount = count;
    c.list = list;
    c.Tmin = Tmin;
    c.Tmax = Tmax;
    c.P = P;
    return c;
}

FakeCall tupleCall(int32_t a, const int32_t *tuple, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax,
                   uint16_t P)
{
    FakeCall c = {};
    c.tuple.assign(tuple, tuple + a);
    c.proceeding = proceeding;
    c.Tmin = Tmin;
    c.Tmax = Tmax;
    c.P = P;
    return c;
}

// Turns the driver's row pointers and sizes into vectors of their own length: sizes {3, 2} give
// one candidate of three entries and one of two.
FakeCall tuplesCall(const int32_t *sizes, const int32_t *const *rows, int32_t count, uint16_t proceeding,
                    uint16_t Tmin, uint16_t Tmax, uint16_t P)
{
    FakeCall c = {};
    for (int32_t t = 0; t < count; ++t)
        c.candidates.emplace_back(rows[t], rows[t] + sizes[t]);
    c.proceeding = proceeding;
    c.Tmin = Tmin;
    c.Tmax = Tmax;
    c.P = P;
    return c;
}

// Defines fake_<name> with the signature its slot in the table needs and logs #name, the text the
// dispatch test compares. One macro per signature keeps the fakes free of logic of their own.
#define FAKE_PULSES(name)                                                                                   \
    int fake_##name(OwnerWnd, const PulseHeader *e, uint16_t count, const uint16_t *list, uint16_t Tmin,    \
                    uint16_t Tmax, uint16_t P, ChainsHeader *chains, SeriesHeader *series)                  \
    {                                                                                                       \
        return fakeRun(#name, e, chains, series, pulseCall(count, list, Tmin, Tmax, P));                    \
    }
FAKE_PULSES(seekPulsesOfKnownQuantity)
FAKE_PULSES(recognizePulsesOfKnownQuantity)
FAKE_PULSES(seekPulsesOfUnknownQuantity)

uint16_t fake_recognizePulsesOfUnknownQuantity(OwnerWnd, const PulseHeader *e, uint16_t count,
                                               const uint16_t *list, uint16_t Tmin, uint16_t Tmax, uint16_t P,
                                               ChainsHeader *chains, SeriesHeader *series)
{
    // Written out by hand because this slot returns uint16_t, where the macro produces functions
    // returning int.
    return static_cast<uint16_t>(fakeRun("recognizePulsesOfUnknownQuantity", e, chains, series,
                                         pulseCall(count, list, Tmin, Tmax, P)));
}

// The tuple searches take a length and an array of int32_t instead of the list of required
// etalons, and `proceeding` besides.
#define FAKE_TUPLE(name)                                                                                    \
    int fake_##name(OwnerWnd, const PulseHeader *e, int32_t a, const int32_t *tuple, uint16_t proceeding,   \
                    uint16_t Tmin, uint16_t Tmax, uint16_t P, ChainsHeader *chains, SeriesHeader *series)   \
    {                                                                                                       \
        return fakeRun(#name, e, chains, series, tupleCall(a, tuple, proceeding, Tmin, Tmax, P));           \
    }
FAKE_TUPLE(seekTuplesOfKnownQuantity)
FAKE_TUPLE(TuplesDetection)

#define FAKE_TUPLES(name)                                                                                   \
    int fake_##name(OwnerWnd, const PulseHeader *e, const int32_t *sizes, const int32_t *const *rows,       \
                    int32_t count, uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P,           \
                    ChainsHeader *chains, SeriesHeader *series)                                             \
    {                                                                                                       \
        return fakeRun(#name, e, chains, series,                                                            \
                       tuplesCall(sizes, rows, count, proceeding, Tmin, Tmax, P));                          \
    }
FAKE_TUPLES(recognizeTuplesOfKnownQuantity)
FAKE_TUPLES(recognizeTuplesOfUnknownQuantity)

const SimSearchTable fakeSearches = {
    fake_seekPulsesOfKnownQuantity,        fake_recognizePulsesOfKnownQuantity,
    fake_seekPulsesOfUnknownQuantity,      fake_recognizePulsesOfUnknownQuantity,
    fake_seekTuplesOfKnownQuantity,        fake_TuplesDetection,
    fake_recognizeTuplesOfKnownQuantity,   fake_recognizeTuplesOfUnknownQuantity,
};

// Points the driver at a table of searches for the lifetime of the object.
class SearchesInUse {
public:
    // The initialiser saves the current table before the body replaces it, so nested objects
    // restore in reverse order and a test that leaves early through an ASSERT still puts the old
    // table back.
    explicit SearchesInUse(const SimSearchTable *table) : previous_(simSearchTable) { simSearchTable = table; }
    ~SearchesInUse() { simSearchTable = previous_; }
    // A copy would restore the table a second time, at the end of its own life and perhaps while
    // the first object is still in use.
    SearchesInUse(const SearchesInUse &) = delete;
    SearchesInUse &operator=(const SearchesInUse &) = delete;

private:
    const SimSearchTable *previous_;
};

// ---- the set-up of a simulation --------------------------------------------

struct Grid {
    // Value i of an axis is first + i * step. {2, 4, 3, 2, 0, 20, 3} stands for pulse counts 4 and
    // 7, noise levels 0 and 20 and 3 repeats, hence 2 x 2 x 3 = 12 runs.
    uint16_t pulses, firstPulses, pulsesStep;
    uint16_t levels, firstLevel, levelStep;
    int32_t repeats;
};

// Owns the series and error records of one simulation and resets the globals around each test.
// Tests that loop over cases free both records themselves and set the pointers to null; without
// that TearDown would free them again, and without the freeing the next prepare would lose them.
class Simulation : public testing::Test {
public:
    void SetUp() override
    {
        fakeCalls.clear();
        fake = FakeBehaviour();
        wSubsetProceeding = 1;
    }
    void TearDown() override
    {
        freeRestErrHeader(nullptr, errors);
        if (series)
            freeSeriesHeader(nullptr, series);
        // Drops perCall and result too. Those lambdas may hold references to locals of the test
        // body, which no longer exist at this point.
        fake = FakeBehaviour();
        fakeCalls.clear();
        wSubsetProceeding = savedProceeding;
    }

    // A series record of length N for the 20 etalons of 20 samples with
    // Tmin 40 and Tmax 181, and an error record for the grid.
    void prepare(uint32_t N, const Grid &g, uint16_t listCapacity = 20)
    {
        // The small listCapacity of one test is deliberate: the default of 20 has room for the
        // whole alphabet, so the etalon list need not grow during synthesis.
        series = getCutOffSeriesHeader(nullptr, listCapacity, 20, 40, 181, N, nullptr);
        ASSERT_NE(series, nullptr);
        errors = getRestErrHeader(nullptr, g.pulses, g.levels, g.repeats, nullptr);
        ASSERT_NE(errors, nullptr);
        ASSERT_EQ(initRestErrHeader(nullptr, g.pulses, g.firstPulses, g.pulsesStep, g.levels, g.firstLevel,
                                    g.levelStep, g.repeats, errors),
                  1);
    }

    // Taken by value because the callee is given a pointer to non-const entries. An empty vector
    // leaves the series without a current subset, which the refusal tests use.
    void setSubset(std::vector<int32_t> subset)
    {
        setSelectedSubset(nullptr, subset.data(), static_cast<uint16_t>(subset.size()), 4, 1, series);
    }

    // Stored subsets with the first one current (complete embedding from the
    // first pulse).
    void storeSubsets(std::vector<std::vector<int32_t>> subsets)
    {
        // The row pointers lead into the by-value parameter, so they are valid only until this
        // function returns.
        std::vector<int32_t> sizes;
        std::vector<int32_t *> rows;
        for (auto &s : subsets) {
            sizes.push_back(static_cast<int32_t>(s.size()));
            rows.push_back(s.data());
        }
        ASSERT_EQ(addSomeSelectedSubsetToSeriesHeader(nullptr, sizes.data(), rows.data(),
                                                      static_cast<int32_t>(subsets.size()), 10, 10, 1, 4, 1,
                                                      series),
                  1);
    }

    // Passes the fixture's state to the driver. The owner 0x77 is a marker that is compared and
    // never dereferenced here: the refusal test checks that it arrives in the message. `required`
    // is passed by address, so it must not be resized while the driver runs.
    int run(uint16_t seriesType, uint16_t task, uint16_t making = 100, uint16_t processing = 70)
    {
        return statCutoffKelvaran(reinterpret_cast<OwnerWnd>(0x77), errors, alphabet.count(),
                                  withoutEtalons ? nullptr : alphabet.data(),
                                  static_cast<uint16_t>(required.size()), required.data(), seriesType, task,
                                  making, processing, series);
    }

    // Reads one cell by table number, noise level k and pulse count index j. Table 0 holds the
    // restoring error, 1 the detection error, 3 the recognition errors; 2, 4 and 5 are spare.
    int32_t cell(int table, int k, int j) const
    {
        int32_t **const tables[6] = {errors->lpErrors,           errors->lpDetectionErrors,
                                     errors->lpSpareErrors1,     errors->lpRecognitionErrors,
                                     errors->lpSpareErrors2,     errors->lpSpareErrors3};
        return tables[table][k][j];
    }

    StreamGuard streams;
    Alphabet alphabet;
    // With etalon 1 as the only choice, changing the etalons between repeats has no visible
    // effect, which keeps the expected cells simple.
    std::vector<uint16_t> required{1};
    SeriesHeader *series = nullptr;
    RestoreErrorHeader *errors = nullptr;
    // Read when the fixture is constructed, before SetUp writes 1 to the global, so TearDown can
    // restore the value from before the test.
    uint16_t savedProceeding = wSubsetProceeding;
    bool withoutEtalons = false;
};

// ---- dispatch and arguments -------------------------------------------------

TEST_F(Simulation, EveryTaskAndSeriesTypeCallsItsRoutineWithItsArguments)
{
    struct Case {
        uint16_t task, seriesType;
        const char *routine;
    };
    // For tasks outside the tuple ones, series types 4 and 8 lead to the searches of unknown
    // quantity and the other listed types to those of known quantity. The tuple tasks split
    // differently: type 40 is then an unknown quantity and only type 36 a known one.
    const Case cases[] = {
        {2, 8, "recognizePulsesOfUnknownQuantity"}, {2, 4, "recognizePulsesOfUnknownQuantity"},
        {2, 40, "recognizePulsesOfKnownQuantity"},  {2, 1, "recognizePulsesOfKnownQuantity"},
        {2, 32, "recognizePulsesOfKnownQuantity"},  {36, 8, "TuplesDetection"},
        {36, 40, "TuplesDetection"},                {36, 36, "seekTuplesOfKnownQuantity"},
        {40, 4, "recognizeTuplesOfUnknownQuantity"}, {40, 40, "recognizeTuplesOfUnknownQuantity"},
        {40, 36, "recognizeTuplesOfKnownQuantity"}, {1, 8, "seekPulsesOfUnknownQuantity"},
        {4, 4, "seekPulsesOfUnknownQuantity"},      {64, 8, "seekPulsesOfUnknownQuantity"},
        {1, 40, "seekPulsesOfKnownQuantity"},       {4, 1, "seekPulsesOfKnownQuantity"},
        {64, 2, "seekPulsesOfKnownQuantity"},       {4, 36, "seekPulsesOfKnownQuantity"},
    };
    SearchesInUse use(&fakeSearches);
    required = {3, 5, 7};
    // Differs from the 1 set in SetUp, so the check of `proceeding` shows that the global really
    // reaches the search.
    wSubsetProceeding = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " series type " << c.seriesType);
        prepare(600, {2, 4, 3, 2, 0, 20, 3});
        storeSubsets({{3, 5, 7}, {2, 4}});
        fakeCalls.clear();
        MessageCapture capture;
        // Together with `after` this brackets the driver's two time stamps. They count whole
        // seconds and a run may begin and end within the same one, hence EXPECT_LE instead of a
        // strict comparison.
        const int32_t before = static_cast<int32_t>(std::time(nullptr));
        // ASSERT, because the calls and labels examined below mean nothing after a refused run.
        ASSERT_EQ(run(c.seriesType, c.task, 80, 70), 1);
        const int32_t after = static_cast<int32_t>(std::time(nullptr));
        EXPECT_TRUE(capture.messages.empty());

        ASSERT_EQ(fakeCalls.size(), 2u * 2u * 3u);
        for (const FakeCall &f : fakeCalls) {
            ASSERT_EQ(f.routine, c.routine);
            EXPECT_EQ(f.etalons, alphabet.data());
            EXPECT_EQ(f.series, series);
            EXPECT_EQ(f.Tmin, 40);
            EXPECT_EQ(f.Tmax, 181);
            EXPECT_EQ(f.P, 70);
            EXPECT_EQ(f.chainsInfoLevel, 2);
            EXPECT_EQ(f.chainsSeriesType, c.seriesType);
            EXPECT_EQ(f.chainsTask, c.task);
            EXPECT_EQ(f.chainsMaxPulses, series->wMaxPulses);
            if (c.task == 36) {
                EXPECT_EQ(f.tuple, (std::vector<int32_t>{3, 5, 7}));
                EXPECT_EQ(f.proceeding, 2);
            } else if (c.task == 40) {
                EXPECT_EQ(f.candidates, (std::vector<std::vector<int32_t>>{{3, 5, 7}, {2, 4}}));
                EXPECT_EQ(f.proceeding, 2);
            } else {
                EXPECT_EQ(f.listCount, 3);
                EXPECT_EQ(f.list, required.data());
            }
        }
        // One chains header for the whole simulation.
        EXPECT_EQ(fakeCalls.front().chains, fakeCalls.back().chains);

        EXPECT_EQ(errors->ifComplete, 1);
        EXPECT_EQ(errors->wInfoLevel, 2);
        EXPECT_EQ(errors->wSeriesType, c.seriesType);
        EXPECT_EQ(errors->wProcessingTask, c.task);
        EXPECT_EQ(errors->wMakingEnergyLevel, 80);
        EXPECT_EQ(errors->wProcessingEnergyLevel, 70);
        EXPECT_LE(before, dwSimStartTime);
        EXPECT_LE(dwSimStartTime, dwSimEndTime);
        EXPECT_LE(dwSimEndTime, after);
        // The current subset length is back; task 40 leaves the last
        // candidate's entries in place.
        EXPECT_EQ(series->wCurrentSubsetSize, 3);
        EXPECT_EQ(series->lpCurrentSubset[0], c.task == 40 ? 2 : 3);

        // prepare makes new records for the next case, so the old ones go first.
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

// ---- the cells ------------------------------------------------------------

// Squared difference of two etalons over their whole length.
int64_t distanceOf(const PulseHeader &a, const PulseHeader &b)
{
    int64_t sum = 0;
    for (int i = 0; i < a.wSize; ++i) {
        const int64_t d = a.lpData[i] - b.lpData[i];
        sum += d * d;
    }
    return sum;
}

TEST_F(Simulation, CellsHoldTheMeanRestoringErrorAndTheSummedDetectionError)
{
    // Whole pulses of etalon 1, never overlapping (Tmin 40 > n 20): a
    // detection of etalon 2 at the true starts misses 2 x the distance of
    // the two etalons per pulse, whatever the series.
    struct Case {
        // Shown by SCOPED_TRACE when a check fails.
        const char *name;
        int32_t repeats;
        // `seekingLess` is the number of pulses that the fake leaves out of the count given to the
        // chains header.
        int shift, etalon, seekingLess;
        bool alternate;                 // every odd run misses one pulse, the others are exact
        int32_t detection[2];           // table 1 for Q = 3 and Q = 6
    };
    // The expected detection error is 128 x (sum of squared start errors) / Q, rounded to the
    // nearest integer per run, then summed over the repeats and divided by 128 rounding down. With
    // one of 3 pulses left out a run gives 128 x 2 / 3 = 85, and 6 x 85 = 510 yields 3. For Q = 6
    // a run gives 128 x 5 / 6 = 107, and 642 yields 5. A wrong etalon at the right start adds
    // nothing.
    const Case cases[] = {
        {"exact", 4, 0, 0, 0, false, {0, 0}},
        {"one sample late", 4, 1, 0, 0, false, {4, 4}},       // 128 per run
        {"one sample early", 5, -1, 0, 0, false, {5, 5}},
        {"wrong etalon", 4, 0, 2, 0, false, {0, 0}},
        {"one pulse not compared", 6, -1, 0, 1, false, {3, 5}},  // 85 and 107 per run
        {"every other run wrong", 2, 0, 0, 0, true, {0, 0}},
    };
    SearchesInUse use(&fakeSearches);
    const int64_t g1 = distanceOf(alphabet.records[0], alphabet.records[1]);
    // An etalon at an odd distance from etalon 1: half of it is a half.
    int odd = 2;
    // Etalon numbers start at 1 and records at 0, hence records[odd - 1]. The range test stands
    // first, so the index stays within the 20 records; when no odd distance exists the loop ends
    // at 21 and the ASSERT stops the test.
    while (odd <= 20 && distanceOf(alphabet.records[0], alphabet.records[odd - 1]) % 2 == 0)
        ++odd;
    ASSERT_LE(odd, 20);
    const int64_t gOdd = distanceOf(alphabet.records[0], alphabet.records[odd - 1]);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(600, {2, 3, 3, 2, 0, 35, c.repeats});
        fakeCalls.clear();
        fake = FakeBehaviour();
        fake.shift = c.shift;
        fake.etalon = c.etalon;
        const bool alternate = c.alternate;
        const int seekingLess = c.seekingLess;
        // Captures by reference, including c and the locals of this pass of the loop. That is
        // sound because the reset of `fake` at the start of each pass removes the old lambda
        // before the driver runs again.
        fake.perCall = [&](int call, FakeBehaviour &b) {
            const int Q = series->wImpulseQuantity;
            if (seekingLess)
                b.seeking = Q - seekingLess;
            // Repeats are the innermost loop of the driver, so call % repeats is the repeat within
            // a cell. With 2 repeats the calls 1, 3, 5 and so on are the wrong ones.
            if (alternate && call % c.repeats % 2 == 1) {
                b.etalon = odd;
                b.firstPulseOnly = true;
            }
        };
        ASSERT_EQ(run(4, 4), 1);
        for (int j = 0; j < 2; ++j) {
            const int Q = 3 + 3 * j;
            // Each of the Q pulses contributes the squared difference of etalons 1 and 2 once, and
            // all repeats are alike, so the mean equals the error of a single run.
            const int64_t G = Q * g1;
            // Both noise levels share the same expectation: the restoring error is measured
            // against the pure samples, and the fake does not look at the noisy ones.
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(testing::Message() << "Q " << Q << " level " << k);
                // The shifted cases fall through all three branches; for them only the detection
                // error is checked.
                if (c.etalon == 2) {
                    EXPECT_EQ(cell(0, k, j), G);
                } else if (alternate) {  // the mean of 0 and an odd error: halves up
                    // An odd distance of 7 would give a mean of 3.5 and an expected cell of (7 +
                    // 1) / 2 = 4. An even distance could not tell rounding up from cutting off.
                    EXPECT_EQ(cell(0, k, j), (gOdd + 1) / 2);
                } else if (c.shift == 0) {
                    EXPECT_EQ(cell(0, k, j), 0);
                }
                EXPECT_EQ(cell(1, k, j), c.detection[j]);
                // Recognition errors are counted for task 40 only, so table 3 has to stay 0 here
                // along with the spare ones.
                for (int t : {2, 3, 4, 5})
                    EXPECT_EQ(cell(t, k, j), 0);
            }
        }
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

TEST_F(Simulation, RunsThatFoundNothingCountAsMissingEveryPulse)
{
    // The search finds no chain: nothing is restored, and every placed pulse
    // is missed, measured from the start -1 of an undetected pulse; a
    // recogniser that finds nothing answers 0, a wrong tuple.
    struct Case {
        uint16_t seriesType, task;
    };
    const Case cases[] = {{4, 4}, {1, 2}, {40, 40}};
    SearchesInUse use(&fakeSearches);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task);
        const int32_t u = 3;
        prepare(600, {2, 3, 3, 1, 0, 0, u});
        storeSubsets({{3, 5}, {2}});
        fakeCalls.clear();
        fake = FakeBehaviour();
        fake.nothingFound = true;
        ASSERT_EQ(run(c.seriesType, c.task), 1);
        ASSERT_EQ(fakeCalls.size(), 2u * u);
        for (int j = 0; j < 2; ++j) {
            const int64_t Q = 3 + 3 * j;
            int64_t sumG = 0, sumI = 0;
            for (int l = 0; l < u; ++l) {
                // There is one noise level, so the runs of pulse count index j are the u
                // consecutive calls starting at j * u.
                const FakeCall &f = fakeCalls[j * u + l];
                ASSERT_EQ(static_cast<int64_t>(f.positions.size()), Q);
                int64_t H = 0;
                for (int16_t p : f.positions)
                    H += (p + 1) * (p + 1);
                sumG += f.pureEnergy;
                // Integer form of 128 x H / Q rounded to the nearest: Q = 3 and H = 2 give (3 +
                // 512) / 6 = 85. All Q pulses enter, although the fake reported 0 pulses to the
                // chains header.
                sumI += (Q + 256 * H) / (2 * Q);
            }
            // The mean of the runs rounded to the nearest: with u = 3 a sum of 11 gives (22 + 3) /
            // 6 = 4, and a sum of 10 gives 23 / 6 = 3.
            EXPECT_EQ(cell(0, 0, j), (2 * sumG + u) / (2 * u));
            EXPECT_GT(cell(0, 0, j), 0);
            EXPECT_EQ(cell(1, 0, j), sumI / 128);
            // A pulse at 0 alone adds 1; the later ones add their squared starts.
            EXPECT_GE(cell(1, 0, j), u * Q);
            // The fake answers 0 on every call, so each of the u repeats counts as one wrong
            // answer in tuple recognition. Task 2 gets the same 0 and leaves this table alone.
            EXPECT_EQ(cell(3, 0, j), c.task == 40 ? u : 0);
        }
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

// ---- the etalons of every repeat --------------------------------------------

TEST_F(Simulation, RecognitionChangesTheEtalonEveryStepOfRepeats)
{
    // The step is u / requiredCount to the nearest integer: 100 / 3 gives
    // changes at 33, 66 and 99 (back to the first etalon), 100 / 6 every 17.
    struct Case {
        std::vector<uint16_t> required;
        // Number of consecutive repeats that share an etalon.
        int step;
    };
    const Case cases[] = {{{4, 9, 13}, 33}, {{4, 9, 13, 2, 5, 7}, 17}};
    SearchesInUse use(&fakeSearches);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        required = c.required;
        prepare(1200, {1, 10, 1, 1, 20, 0, 100});
        // A subset that must not show up in the series: the driver hides it for this series type,
        // so the fakes see size 0, and the length 3 has to be back afterwards.
        setSubset({2, 2, 2});
        fakeCalls.clear();
        ASSERT_EQ(run(1, 2), 1);
        ASSERT_EQ(fakeCalls.size(), 100u);
        for (int l = 0; l < 100; ++l) {
            // Repeat 40 lies in block 40 / 33 = 1 and uses etalon 9 in the first case; in the
            // second it lies in block 40 / 17 = 2 and uses 13. The modulo matters at repeat 99 of
            // the first case, where block 3 wraps to etalon 4.
            const int16_t expected = static_cast<int16_t>(c.required[l / c.step % c.required.size()]);
            ASSERT_EQ(fakeCalls[l].pulseEtalons, std::vector<int16_t>(10, expected)) << "repeat " << l;
            ASSERT_EQ(fakeCalls[l].subsetSize, 0);  // nothing embedded
        }
        EXPECT_EQ(series->wCurrentSubsetSize, 3);
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

// The pulse etalons of an odometer value v: digit p of v in base 3 picks
// the required etalon of pulse p.
std::vector<int16_t> odometer(long v, int Q, const std::vector<uint16_t> &required)
{
    // The lowest digit belongs to pulse 0. With required etalons {4, 9, 13}, v = 5 is 2 + 1 x 3,
    // so pulse 0 gets 13, pulse 1 gets 9 and the later ones 4. The fixed base 3 needs a list of
    // exactly three etalons.
    std::vector<int16_t> etalons;
    for (int p = 0; p < Q; ++p, v /= 3)
        etalons.push_back(static_cast<int16_t>(required[v % 3]));
    return etalons;
}

TEST_F(Simulation, JointDetectionAdvancesTheOdometer)
{
    SearchesInUse use(&fakeSearches);
    required = {4, 9, 13};
    struct Case {
        uint16_t task, Q;
        // Long enough for Q pulses at the smallest distance of 40. A length of 1200 allows at most
        // 30 pulses, so the case with 33 pulses takes 1400, which allows 1400 / 40 = 35.
        uint32_t N;
        // Tells whether the etalons change just before repeat l. In the first case 6 x 2 / 9 = 1
        // is larger than 6 x 1 / 9 = 0, so repeat 2 advances; repeats 3 and 4 both give 2, so
        // repeat 4 does not.
        std::function<bool(int l)> advancesAt;
        // The first seven advances written out, as a check on the formula above that does not
        // depend on it.
        std::vector<int> firstAdvances;
    };
    const Case cases[] = {
        // step 600 >> 6 = 9: each time 6l reaches the next multiple of 9
        {4, 6, 1200, [](int l) { return l > 0 && 6 * l / 9 > 6 * (l - 1) / 9; }, {2, 3, 5, 6, 8, 9, 11}},
        // step 0: at every repeat, the first one included
        {4, 20, 1200, [](int) { return true; }, {0, 1, 2, 3, 4, 5, 6}},
        // the shift is Q mod 32: step 3300 >> 1 = 1650, reached once at 33 x 50
        {4, 33, 1400, [](int l) { return l == 50; }, {50}},
        // only joint detection changes the etalons
        {64, 6, 1200, [](int) { return false; }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " Q " << c.Q);
        prepare(c.N, {1, c.Q, 1, 1, 0, 0, 100});
        fakeCalls.clear();
        ASSERT_EQ(run(1, c.task), 1);
        ASSERT_EQ(fakeCalls.size(), 100u);
        std::vector<int> advances;
        long value = 0;
        for (int l = 0; l < 100; ++l) {
            // The value moves on before the comparison, because an advance already applies to the
            // repeat it falls on. With step 0 the very first repeat therefore shows value 1, with
            // pulse 0 on etalon 9.
            if (c.advancesAt(l)) {
                ++value;
                advances.push_back(l);
            }
            ASSERT_EQ(fakeCalls[l].pulseEtalons, odometer(value, c.Q, required)) << "repeat " << l;
        }
        // Cuts long lists to seven entries. The minimum keeps short ones as they are; a plain
        // resize to 7 would pad the single advance at 50 with zeros.
        advances.resize(std::min<std::size_t>(advances.size(), 7));
        EXPECT_EQ(advances, c.firstAdvances);
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

TEST_F(Simulation, TupleRecognitionEmbedsEveryCandidateInTurnAndCountsWrongAnswers)
{
    // Four stored subsets, u = 100: step 25. The recogniser answers 1 for
    // the first half of each candidate's repeats and 3 for the rest.
    SearchesInUse use(&fakeSearches);
    required = {1};
    const std::vector<std::vector<int32_t>> subsets = {{3, 5, 7}, {2, 4}, {6, 6, 8, 9}, {11}};
    prepare(1200, {1, 12, 1, 2, 0, 30, 100});
    storeSubsets(subsets);
    // Answers are 1-based candidate numbers. Within a candidate's 25 repeats the first 13 answer 1
    // and the last 12 answer 3, so candidate 1 is right 13 times, candidate 3 is right 12 times
    // and the other two are never right.
    fake.result = [](int call) { return call % 100 % 25 < 13 ? 1 : 3; };
    ASSERT_EQ(run(40, 40), 1);
    ASSERT_EQ(fakeCalls.size(), 200u);
    for (int call = 0; call < 200; ++call) {
        // Call 137 is repeat 37 of the second noise level and falls to candidate 37 / 25 = 1, the
        // subset {2, 4}.
        const std::vector<int32_t> &s = subsets[call % 100 / 25];
        ASSERT_EQ(fakeCalls[call].subsetSize, s.size()) << call;
        ASSERT_EQ(fakeCalls[call].currentSubset, std::vector<int16_t>(s.begin(), s.end())) << call;
        // Complete embedding from the first pulse.
        for (int p = 0; p < 12; ++p)
            ASSERT_EQ(fakeCalls[call].pulseEtalons[p], s[p % s.size()]) << call;
    }
    // Candidate 1: 12 wrong; candidate 3: 13 wrong; candidates 2 and 4: 25.
    EXPECT_EQ(cell(3, 0, 0), 12 + 25 + 13 + 25);
    EXPECT_EQ(cell(3, 1, 0), 12 + 25 + 13 + 25);
    EXPECT_EQ(series->wCurrentSubsetSize, 3);
    // Only the length of the first subset is restored. Entry 0 still comes from {11}, the last
    // candidate embedded.
    EXPECT_EQ(series->lpCurrentSubset[0], 11);
}

// ---- refusals ----------------------------------------------------------------

TEST_F(Simulation, RefusesASimulationThatCannotRunAndChangesNothing)
{
    struct Case {
        const char *name;
        uint16_t seriesType, task;
        // Breaks one thing in a set-up that is otherwise accepted. It reaches the fixture through
        // the base type Simulation, so the members it changes have to be public.
        std::function<void(Simulation &)> spoil;
        const char *text;
        const char *caption;
    };
    const char *own = " About statCutoffKelvaran ";
    // Each expected text names the condition that was spoiled. The repeats of 65536 are reported
    // as 0, which is what remains of that number in 16 bits. The limits 6..30 belong to length
    // 1200 with Tmin 40 and Tmax 181, and the tuple of 31 entries is one longer than the largest
    // count.
    const Case cases[] = {
        {"no series", 8, 2, [](Simulation &s) { freeSeriesHeader(nullptr, s.series); s.series = nullptr; },
         "Absence of SeriesHeader!", "statCutoffKelvaran"},
        {"no etalons", 8, 2, [](Simulation &s) { s.withoutEtalons = true; }, "Error: no etalons!", own},
        {"no required etalon", 8, 2, [](Simulation &s) { s.required.clear(); }, "Error: no required etalon!",
         own},
        {"required etalon 21", 8, 4, [](Simulation &s) { s.required = {3, 21}; },
         "Error: required etalon outside the alphabet!", own},
        {"required etalon 0", 8, 4, [](Simulation &s) { s.required = {0}; },
         "Error: required etalon outside the alphabet!", own},
        {"etalon of another length", 8, 2, [](Simulation &s) { s.alphabet.records[7].wSize = 19; },
         "Error: etalons of unequal length!", own},
        {"Tmax below the etalon length", 8, 2, [](Simulation &s) { s.series->wTmax = 19; },
         "Error: series length, Tmin and Tmax do not fit the etalons!", own},
        {"Tmin 0", 8, 2, [](Simulation &s) { s.series->wTmin = 0; },
         "Error: series length, Tmin and Tmax do not fit the etalons!", own},
        {"no pulse counts", 8, 2, [](Simulation &s) { s.errors->wVariousPulses = 0; },
         "Error: empty simulation grid!", own},
        {"no noise levels", 8, 2, [](Simulation &s) { s.errors->wNoiseLevels = 0; },
         "Error: empty simulation grid!", own},
        {"no repeats", 8, 2, [](Simulation &s) { s.errors->repeats = 0; }, "Error: number of repeats is 0!",
         own},
        {"repeats of 65536", 8, 2, [](Simulation &s) { s.errors->repeats = 65536; },
         "Error: number of repeats is 0!", own},
        {"pulse count 0", 8, 2, [](Simulation &s) { s.errors->wPulseValues[0] = 0; },
         "Error: pulse count 0 outside 6..30 of the series!", own},
        {"pulse count below the fewest", 8, 2, [](Simulation &s) { s.errors->wPulseValues[1] = 5; },
         "Error: pulse count 5 outside 6..30 of the series!", own},
        {"pulse count above the most", 8, 2, [](Simulation &s) { s.errors->wPulseValues[1] = 31; },
         "Error: pulse count 31 outside 6..30 of the series!", own},
        {"tuple recognition without stored subsets", 40, 40, [](Simulation &s) { s.setSubset({2, 3}); },
         "Error: no stored subsets!", own},
        {"stored subset outside the alphabet", 40, 40,
         [](Simulation &s) { s.storeSubsets({{2, 3}, {4, 21}}); }, "Error: stored subsets are damaged!", own},
        {"tuple outside the alphabet", 36, 36, [](Simulation &s) { s.setSubset({2, 0, 3}); },
         "Error: selected Subset outside the alphabet!", own},
        {"tuple longer than a series", 36, 36, [](Simulation &s) { s.setSubset(std::vector<int32_t>(31, 2)); },
         "Error: selected Subset is longer than a series!", own},
    };
    SearchesInUse use(&fakeSearches);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        required = {1, 2, 3};
        prepare(1200, {2, 6, 4, 3, 0, 10, 5});
        setSubset({});
        c.spoil(*this);

        // Marker values that the clock would not produce; they show later that neither time stamp
        // was written.
        dwSimStartTime = 111;
        dwSimEndTime = 222;
        // Snapshots are taken after spoil, so they describe exactly what the driver was given. The
        // size is 6 tables x 2 pulse counts x 3 noise levels.
        std::vector<int32_t> cells(errors->lpErrorCells, errors->lpErrorCells + 6 * 2 * 3);
        const uint16_t positionSeed = wPositionSeed, cutBegin = wCutBeginSeed, cutEnd = wCutEndSeed;
        const int16_t noiseSeed = wNoiseSeed;
        const uint16_t subsetSize = series ? series->wCurrentSubsetSize : 0;
        MessageCapture capture;
        // The counter starts again after spoil, since storing subsets may allocate. The 0 expected
        // below then means that the driver refused before it asked for memory itself.
        allocResetCount();
        fakeCalls.clear();

        EXPECT_EQ(run(c.seriesType, c.task), 0);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, c.text);
        EXPECT_EQ(capture.messages[0].caption, c.caption);
        EXPECT_EQ(capture.messages[0].style, 0u);
        EXPECT_EQ(capture.messages[0].owner, reinterpret_cast<OwnerWnd>(0x77));

        EXPECT_EQ(allocCallCount(), 0);
        EXPECT_TRUE(fakeCalls.empty());
        EXPECT_EQ(dwSimStartTime, 111);
        EXPECT_EQ(dwSimEndTime, 222);
        EXPECT_EQ(wPositionSeed, positionSeed);
        EXPECT_EQ(wCutBeginSeed, cutBegin);
        EXPECT_EQ(wCutEndSeed, cutEnd);
        EXPECT_EQ(wNoiseSeed, noiseSeed);
        EXPECT_EQ(std::vector<int32_t>(errors->lpErrorCells, errors->lpErrorCells + 6 * 2 * 3), cells);
        // A refusal at this stage comes before the error record is labelled, so its information
        // level is still 0. The missing current subset in the next test is noticed later and
        // leaves a 2.
        EXPECT_EQ(errors->wInfoLevel, 0);
        EXPECT_EQ(errors->ifComplete, 0);
        if (series) {
            EXPECT_EQ(series->wCurrentSubsetSize, subsetSize);
        }

        // The alphabet and this flag belong to the fixture and are not rebuilt by prepare, so the
        // change made by one case would otherwise spoil the following ones.
        alphabet.records[7].wSize = 20;
        withoutEtalons = false;
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        if (series)
            freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

TEST_F(Simulation, NullErrorRecordAndMissingTupleAreReported)
{
    SearchesInUse use(&fakeSearches);
    prepare(1200, {1, 6, 1, 1, 0, 10, 2});
    {
        MessageCapture capture;
        EXPECT_EQ(statCutoffKelvaran(nullptr, nullptr, alphabet.count(), alphabet.data(), 1, required.data(), 8,
                                     2, 75, 75, series),
                  0);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "Absence of RestoreErrorHeader!");
        EXPECT_EQ(capture.messages[0].caption, "statCutoffKelvaran");
        EXPECT_EQ(capture.messages[0].style, 0u);
    }
    // A tuple series needs a current subset, also for a task that is not a
    // tuple task; the error record is labelled by then.
    for (uint16_t task : {4, 36, 40}) {
        SCOPED_TRACE(task);
        // The order matters: storing makes the first subset current, and the empty one set
        // afterwards takes that away again. The record then has stored subsets but no current one,
        // so task 40 is stopped by the missing current subset and not by a lack of stored ones.
        storeSubsets({{2, 3}});
        setSubset({});
        MessageCapture capture;
        dwSimStartTime = 111;
        EXPECT_EQ(run(40, task), 0);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].text, "Error: selected Subset is absence!");
        EXPECT_EQ(capture.messages[0].caption, " About selectedSubset ");
        EXPECT_EQ(capture.messages[0].style, 0u);
        EXPECT_EQ(errors->wInfoLevel, 2);
        EXPECT_EQ(errors->ifComplete, 0);
        EXPECT_EQ(dwSimStartTime, 111);
        EXPECT_TRUE(fakeCalls.empty());
    }
}

// ---- out of memory and failures during the simulation ------------------------

TEST_F(Simulation, OutOfMemoryBeforeTheFirstRunEndsWithTheDriversMessage)
{
    // The chains header takes four allocations, the work arrays one, the
    // row pointers and the copies of the subsets one each.
    struct Case {
        uint16_t seriesType, task;
        // Counted from 1. With task 40 the sixth allocation is the row pointers and the seventh
        // the copies; task 36 has no row pointers, so its copy is already the sixth.
        long failingCall;
        const char *text;
        const char *caption;
    };
    const Case cases[] = {
        {8, 2, 1, "Error getChainsHeader!", " About ChainsHeader "},
        {8, 2, 4, "Error getChainsHeader!", " About ChainsHeader "},
        {8, 2, 5, "Ошибка lpEtalonNumbersList!", " About statCutoffKelvaran "},
        {40, 40, 6, "Ошибка selectedSubsetList!", " About selectedSubset "},
        {40, 40, 7, "Ошибка selectedSubset!", " About selectedSubset "},
        {36, 36, 6, "Ошибка selectedSubset!", " About selectedSubset "},
    };
    SearchesInUse use(&fakeSearches);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        prepare(1200, {1, 6, 1, 1, 0, 10, 2});
        storeSubsets({{2, 3}, {4}});
        fakeCalls.clear();
        dwSimStartTime = 111;
        MessageCapture capture;
        {
            // Lives only around the run and is created after prepare, so the allocations of the
            // set-up are not counted and the later checks are not affected.
            AllocFailure failure(c.failingCall);
            EXPECT_EQ(run(c.seriesType, c.task), 0);
        }
        ASSERT_FALSE(capture.messages.empty());
        // Only the last message is compared, since the routine that ran out of memory may have
        // shown one of its own before the driver's.
        EXPECT_EQ(capture.messages.back().text, c.text);
        EXPECT_EQ(capture.messages.back().caption, c.caption);
        EXPECT_EQ(capture.messages.back().style, 0u);
        EXPECT_TRUE(fakeCalls.empty());
        EXPECT_EQ(dwSimStartTime, 111);
        EXPECT_EQ(errors->ifComplete, 0);
        EXPECT_EQ(series->wCurrentSubsetSize, 2);
        freeRestErrHeader(nullptr, errors);
        errors = nullptr;
        freeSeriesHeader(nullptr, series);
        series = nullptr;
    }
}

TEST_F(Simulation, LostSeriesRecordStopsTheSimulationWithoutTouchingIt)
{
    // A record made for 5 etalons must grow its etalon list at the first
    // synthesis; when it cannot, synthesis frees it.
    SearchesInUse use(&fakeSearches);
    // Room for 5 etalons against an alphabet of 20 forces the list to grow.
    prepare(1200, {1, 6, 1, 1, 0, 10, 2}, 5);
    MessageCapture capture;
    {
        AllocFailure failure(6);  // after the chains header and the work arrays
        // EXPECT on purpose: an ASSERT would leave the test before the pointer is cleared, and
        // TearDown would then free the record a second time. The special result tells the caller
        // that the record is gone, which a plain 0 would not.
        EXPECT_EQ(run(8, 2), SIM_SERIES_FREED);
    }
    series = nullptr;  // freed by synthesis
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back().text, "Error getCutOffSeries: the series is lost, simulation stopped!");
    EXPECT_EQ(capture.messages.back().caption, " About statCutoffKelvaran ");
    EXPECT_TRUE(fakeCalls.empty());
    EXPECT_EQ(errors->ifComplete, 0);
}

TEST_F(Simulation, FailedSynthesisOrProcessingStopsTheSimulation)
{
    SearchesInUse use(&fakeSearches);
    prepare(1200, {1, 6, 1, 1, 0, 10, 3});
    setSubset({5, 6});
    // Values that no run of this grid produces, as its only pulse count is 6. They make it visible
    // which run wrote the record last.
    series->wImpulseQuantity = 17;
    series->wDetectedPulses = 4;
    {
        // The prefix sums of the second run's synthesis.
        MessageCapture capture;
        // Five allocations come before the first run, four for the chains header and one for the
        // work arrays. Each synthesis then takes one, so the sixth belongs to the first run and
        // the seventh to the second.
        AllocFailure failure(7);
        EXPECT_EQ(run(1, 2), 0);
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_EQ(capture.messages.back().text, "Error makeExtSeries: simulation stopped!");
        EXPECT_EQ(capture.messages.back().caption, " About statCutoffKelvaran ");
        EXPECT_EQ(fakeCalls.size(), 1u);
        EXPECT_EQ(series->wImpulseQuantity, 6);  // as the first run left it
        EXPECT_EQ(series->wCurrentSubsetSize, 2);
        EXPECT_EQ(errors->ifComplete, 0);
    }
    {
        fakeCalls.clear();
        // Call 2 is the third and last repeat, so two complete runs precede the failure.
        fake.perCall = [](int call, FakeBehaviour &b) { b.fail = call == 2; };
        series->wDetectedPulses = 4;
        MessageCapture capture;
        EXPECT_EQ(run(1, 2), 0);
        // The search reports its own trouble first and the driver adds that the simulation has
        // stopped.
        ASSERT_EQ(capture.messages.size(), 2u);
        EXPECT_EQ(capture.messages[0].text, "fake out of memory");
        EXPECT_EQ(capture.messages[1].text, "Error of processing: simulation stopped!");
        EXPECT_EQ(capture.messages[1].caption, " About statCutoffKelvaran ");
        EXPECT_EQ(fakeCalls.size(), 3u);
        EXPECT_EQ(series->wDetectedPulses, 6);  // the second run's detection
        EXPECT_EQ(series->wCurrentSubsetSize, 2);
        EXPECT_EQ(errors->ifComplete, 0);
    }
}

// ---- the model's searches against the reference ones -----------------------

const SimSearchTable referenceSearches = {
    ref::seekPulsesOfKnownQuantity,        ref::recognizePulsesOfKnownQuantity,
    ref::seekPulsesOfUnknownQuantity,      ref::recognizePulsesOfUnknownQuantity,
    ref::seekTuplesOfKnownQuantity,        ref::TuplesDetection,
    ref::recognizeTuplesOfKnownQuantity,   ref::recognizeTuplesOfUnknownQuantity,
};

// What one pass leaves behind, copied out because the records are freed before the two passes are
// compared.
struct Outcome {
    int result;
    std::vector<int32_t> cells;
    std::vector<int16_t> detected;  // the last run's detection
    uint16_t positionSeed, noiseSeed;
};

TEST_F(Simulation, GivesTheTablesOfTheReferenceSearches)
{
    struct Case {
        uint16_t seriesType, task, energy;
        std::vector<uint16_t> required;
        std::vector<std::vector<int32_t>> subsets;  // the first one current
    };
    const Case cases[] = {
        {8, 2, 75, {1, 4, 12}, {}},
        {4, 4, 100, {2, 5}, {}},
        {1, 2, 100, {3, 6, 11}, {}},
        {2, 4, 75, {1, 7}, {}},
        {36, 36, 100, {1}, {{2, 5, 9}}},
        {40, 36, 100, {1}, {{4, 8}}},
        {36, 40, 100, {1}, {{2, 5}, {7, 3, 1}}},
        {40, 40, 100, {1}, {{2, 5}, {7, 3, 1}}},
    };
    wSubsetProceeding = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "task " << c.task << " series type " << c.seriesType);
        required = c.required;
        Outcome outcomes[2];
        // Index 0 is the model and index 1 the reference; the checks after the loop rely on this
        // order.
        const SimSearchTable *tables[2] = {&simModelSearches, &referenceSearches};
        for (int r = 0; r < 2; ++r) {
            // Both passes have to start from the same random streams, since otherwise they would
            // synthesise different series and the tables could not agree.
            StreamGuard sameStreams;
            SearchesInUse use(tables[r]);
            prepare(400, {2, 3, 4, 2, 0, 60, 3});
            if (!c.subsets.empty())
                storeSubsets(c.subsets);
            Outcome &o = outcomes[r];
            o.result = run(c.seriesType, c.task, c.energy, c.energy);
            // All 6 tables in one row, each with 2 noise levels of 2 pulse counts. Within table 0
            // the cell of level k and count j is number k * 2 + j, so number 2 is level 60 with
            // the smaller count.
            o.cells.assign(errors->lpErrorCells, errors->lpErrorCells + 6 * 2 * 2);
            const int D = series->wDetectedPulses;
            o.detected.assign(series->lpDetectedPositions, series->lpDetectedPositions + D);
            // The D etalons follow the D starts, so a differing count shows up as a differing
            // length.
            o.detected.insert(o.detected.end(), series->lpDetectedEtalons, series->lpDetectedEtalons + D);
            o.positionSeed = wPositionSeed;
            // The global is signed and the field is not; the cast keeps the same 16 bits.
            o.noiseSeed = static_cast<uint16_t>(wNoiseSeed);
            freeRestErrHeader(nullptr, errors);
            errors = nullptr;
            freeSeriesHeader(nullptr, series);
            series = nullptr;
        }
        ASSERT_EQ(outcomes[0].result, 1);
        EXPECT_EQ(outcomes[1].result, 1);
        EXPECT_EQ(outcomes[0].cells, outcomes[1].cells);
        EXPECT_EQ(outcomes[0].detected, outcomes[1].detected);
        // Equal seeds at the end show that both passes drew equally far from the streams.
        EXPECT_EQ(outcomes[0].positionSeed, outcomes[1].positionSeed);
        EXPECT_EQ(outcomes[0].noiseSeed, outcomes[1].noiseSeed);
        // Noise at level 60 leaves a restoring error.
        EXPECT_GT(outcomes[0].cells[1 * 2 + 0], 0);
    }
}

// ---- the restoring error of one series ----------------------------------------

// A series of 10 samples with two pulses of the etalon {1, 2, 3} at 1 and 6.
struct TinySeries {
    int16_t etalon[3] = {1, 2, 3};
    PulseHeader pulse = {3, 3, 1, etalon};
    // Etalon number 2 is within the list size but has no record, which is a different case from a
    // number outside the list.
    PulseHeader *list[2] = {&pulse, nullptr};
    int16_t pure[10] = {0, 1, 2, 3, 0, 0, 1, 2, 3, 0};
    // Left unset here; the tests fill them before the series is used.
    int16_t positions[2], etalons[2], begins[2], ends[2];
    SeriesHeader s = {};

    // The header points into this very object. A member-wise copy would still refer to the arrays
    // of the original, so an instance has to be used where it was made.
    TinySeries()
    {
        s.dwSeriesSize = 10;
        s.lpPureData = pure;
        s.wImpulseSize = 3;
        s.lpPulsesList = list;
        s.wPulsesListSize = 2;
        s.wPulsesCapacity = 2;
        s.lpDetectedPositions = positions;
        s.lpDetectedEtalons = etalons;
        s.lpDetectedCutBegins = begins;
        s.lpDetectedCutEnds = ends;
    }
};

struct RestoreCase {
    const char *name;
    uint16_t count;
    // The windows `begins`..`ends` count samples of the etalon and include both ends, so 0..2
    // keeps all three.
    int16_t positions[2], etalons[2], begins[2], ends[2];
    int32_t error;
};

// A missed pulse costs 1 + 4 + 9 = 14, two cost 28. One sample late, samples 1 to 4 restore as 0,
// 1, 2, 3 against 1, 2, 3, 0, which makes 1 + 1 + 1 + 9 = 12. Keeping only the middle sample loses
// 1 + 9 = 10 per pulse, 20 in all.
const RestoreCase restoreCases[] = {
    {"as placed", 2, {1, 6}, {1, 1}, {0, 0}, {2, 2}, 0},
    {"none detected", 0, {1, 6}, {1, 1}, {0, 0}, {2, 2}, 28},
    {"first one sample late", 2, {2, 6}, {1, 1}, {0, 0}, {2, 2}, 12},
    {"middle samples kept", 2, {1, 6}, {1, 1}, {1, 1}, {1, 1}, 20},
    {"etalon not in the list", 2, {1, 6}, {2, 1}, {0, 0}, {2, 2}, 14},
    {"etalon 0", 2, {1, 6}, {0, 1}, {0, 0}, {2, 2}, 14},
    // Taken in stored order: after the pulse at 6 the walk is past 1.
    {"stored out of order", 2, {6, 1}, {1, 1}, {0, 0}, {2, 2}, 14},
    {"one of two", 1, {6, 1}, {1, 1}, {0, 0}, {2, 2}, 14},
};

TEST(RestoringError, RestoresTheDetectedPulsesInStoredOrder)
{
    for (const RestoreCase &c : restoreCases) {
        SCOPED_TRACE(c.name);
        TinySeries t;
        for (int i = 0; i < 2; ++i) {
            t.positions[i] = c.positions[i];
            t.etalons[i] = c.etalons[i];
            t.begins[i] = c.begins[i];
            t.ends[i] = c.ends[i];
        }
        t.s.wDetectedPulses = c.count;
        EXPECT_EQ(getRestoringError(nullptr, &t.s), c.error);
    }
}

// The walk as a loop over the samples: the cursor on detected pulse i
// restores for start <= k < start + n and moves on at start + n - 1.
int64_t walkedError(const SeriesHeader &s)
{
    const int n = s.wImpulseSize;
    int64_t sum = 0;
    // i is the detected pulse under the cursor and j the next sample of its etalon. j counts the
    // samples visited, not the distance from the start: with starts 1 and 2 the first pulse holds
    // samples 1 to 3, and the second then begins at sample 4 with its entry 0 and ends there too.
    int i = 0, j = 0;
    bool active = s.wDetectedPulses > 0;
    for (int k = 0; k < static_cast<int>(s.dwSeriesSize); ++k) {
        int r = 0;
        // Once the last pulse is done, i equals the count and must not be used as an index, so 0
        // stands in and `active` keeps it from being used.
        const int c = active ? s.lpDetectedPositions[i] : 0;
        // If the window of pulse i already lies behind k, the condition can no longer become true.
        // The cursor stays there and the remaining pulses are not restored: with starts {6, 1} the
        // pulse at 1 is lost.
        if (active && k >= c && k < c + n) {
            const int number = s.lpDetectedEtalons[i];
            // An unknown number gives a null etalon, which restores zeros, but the cursor still
            // passes over the pulse so that the next one gets its turn.
            const PulseHeader *e =
                number >= 1 && number <= s.wPulsesListSize ? s.lpPulsesList[number - 1] : nullptr;
            if (e && j >= s.lpDetectedCutBegins[i] && j <= s.lpDetectedCutEnds[i])
                r = e->lpData[j];
            ++j;
            if (k == c + n - 1) {
                j = 0;
                active = ++i < s.wDetectedPulses;
            }
        }
        sum += (s.lpPureData[k] - r) * (s.lpPureData[k] - r);
    }
    return sum;
}

TEST(RestoringError, AgreesWithTheSampleWalkOnDisorderlyDetections)
{
    // Starts before the series, past its end, out of order and overlapping;
    // windows partly outside the etalon; etalon numbers outside the list.
    StreamGuard keep;
    Alphabet alphabet;
    std::vector<uint16_t> sequence(30, 3);
    SeriesHeader *s = getCutOffSeries(nullptr, 20, alphabet.data(), 20, 40, 181, 600, 10, sequence.data(), 128,
                                      75, nullptr);
    ASSERT_NE(s, nullptr);
    // A private state with a fixed start, so the trials are the same on each run and do not depend
    // on the global seeds.
    uint16_t state = 4711;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        // At most 10, the number of pulses placed, because the branch for ordered starts reads
        // lpPositions[m].
        const int count = getRandomUniform(&state) % 11;
        for (int m = 0; m < count; ++m) {
            // Two trials in three move the placed starts by up to 3 samples either way; the
            // others, beginning with trial 0, take starts from -20 to 619 in a series of 600.
            const bool inOrder = trial % 3 != 0;
            s->lpDetectedPositions[m] = static_cast<int16_t>(
                inOrder ? s->lpPositions[m] + getRandomUniform(&state) % 7 - 3 : getRandomUniform(&state) % 640 - 20);
            // Numbers run from 0 to 22 with 20 etalons in the list, so 0, 21 and 22 have no
            // etalon.
            s->lpDetectedEtalons[m] = static_cast<int16_t>(getRandomUniform(&state) % 23);
            // Bounds run from -2 to 21 for samples 0 to 19. Begin and end are drawn independently,
            // so a window may also be empty because it ends before it begins.
            s->lpDetectedCutBegins[m] = static_cast<int16_t>(getRandomUniform(&state) % 24 - 2);
            s->lpDetectedCutEnds[m] = static_cast<int16_t>(getRandomUniform(&state) % 24 - 2);
        }
        s->wDetectedPulses = static_cast<uint16_t>(count);
        ASSERT_EQ(getRestoringError(nullptr, s), walkedError(*s));
    }
    freeSeriesHeader(nullptr, s);
}

TEST(RestoringError, ChainZeroGivesTheSameMeasure)
{
    ChainsHeader *chains = getChainsHeader(nullptr, 10, 4, nullptr);
    ASSERT_NE(chains, nullptr);
    for (const RestoreCase &c : restoreCases) {
        SCOPED_TRACE(c.name);
        TinySeries t;
        t.s.wDetectedPulses = 0;  // the series' own detection plays no part
        for (int i = 0; i < 2; ++i) {
            chains->positionsList[0][i] = c.positions[i];
            chains->pulsesList[0][i] = c.etalons[i];
            chains->cutBeginsList[0][i] = c.begins[i];
            chains->cutEndsList[0][i] = c.ends[i];
            chains->positionsList[1][i] = 0;  // a worse chain is not looked at
        }
        // The number of pulses to restore comes from the chains header here, in the role
        // wDetectedPulses has for getRestoringError. The expected errors can therefore be shared
        // with that test.
        chains->wSeekingPulsesQuantity = c.count;
        EXPECT_EQ(getChainRestoringError(nullptr, chains, &t.s), c.error);
    }
    freeChainsHeader(nullptr, chains);
}

TEST(RestoringError, SynthesisedSeriesDetectedAsPlacedHasNoError)
{
    StreamGuard keep;
    Alphabet alphabet;
    std::vector<uint16_t> sequence(30, 1);
    for (int p = 0; p < 30; ++p)
        sequence[p] = static_cast<uint16_t>(p % 20 + 1);
    // The etalon numbers run through 1 to 20 and start again, so the 17 pulses all have different
    // etalons.
    SeriesHeader *s = getCutOffSeries(nullptr, 20, alphabet.data(), 20, 40, 181, 1200, 17, sequence.data(), 128,
                                      75, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->wImpulseQuantity, 17);
    // The noise must not matter: the measure compares with the pure samples, so the exact
    // detection below still gives 0.
    addNoiseToSeries(nullptr, 50, s, &wNoiseSeed);
    for (int m = 0; m < 17; ++m) {
        s->lpDetectedPositions[m] = s->lpPositions[m];
        s->lpDetectedEtalons[m] = s->lpPulseEtalons[m];
        s->lpDetectedCutBegins[m] = s->lpCutBegins[m];
        s->lpDetectedCutEnds[m] = s->lpCutEnds[m];
    }
    s->wDetectedPulses = 17;
    EXPECT_EQ(getRestoringError(nullptr, s), 0);
    // With no pulse to restore, each sample is compared with 0 and the error becomes the full
    // energy of the pure series.
    s->wDetectedPulses = 0;
    int64_t energy = 0;
    for (int k = 0; k < 1200; ++k)
        energy += s->lpPureData[k] * s->lpPureData[k];
    EXPECT_EQ(getRestoringError(nullptr, s), energy);
    freeSeriesHeader(nullptr, s);
}

}  // namespace
