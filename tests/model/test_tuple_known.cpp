/*
 * Checks the search for a chain of pulses whose etalons repeat a tuple, both for one given tuple
 * (seek) and for the best of several candidates (recognize), each with a fixed pulse count or over
 * a range of counts. Random and synthesised series go through the tested function and its
 * counterpart in namespace ref from the same starting state, and return value, record and chain
 * list must agree. Small series with hand-computed results pin down what such a comparison can't
 * explain: phases, ties, start windows, missing chains and failed allocations.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture.h"
#include "known_fixture.h"
#include "known_search.h"
#include "reference/reference_known.h"

namespace {

using Seek = int (*)(OwnerWnd, const PulseHeader *, int32_t, const int32_t *, uint16_t, uint16_t, uint16_t, uint16_t,
                     ChainsHeader *, SeriesHeader *);
using Recognize = int (*)(OwnerWnd, const PulseHeader *, const int32_t *, const int32_t *const *, int32_t, uint16_t,
                          uint16_t, uint16_t, uint16_t, ChainsHeader *, SeriesHeader *);

// Owns the candidate tuples and offers them as the parallel arrays of lengths and pointers that
// the recognition functions take. The pointers lead into rows, so the object must outlive the
// call, and a copy of it would still point into the original's rows.
struct Candidates {
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> lengths;
    std::vector<const int32_t *> ptrs;
    // Both arrays are rebuilt from scratch, so lengths[i] and ptrs[i] describe rows[i] after each
    // addition.
    void add(const std::vector<int32_t> &t)
    {
        rows.push_back(t);
        lengths.clear();
        ptrs.clear();
        for (const auto &r : rows) {
            lengths.push_back(static_cast<int32_t>(r.size()));
            ptrs.push_back(r.data());
        }
    }
    int32_t count() const { return static_cast<int32_t>(rows.size()); }
};

// A series of K pulses whose etalons follow `tuple` from `phase`, in windows
// made from (wTmin, wTmax), with the pulse-count bounds those values give.
TestSeries tupleSeries(std::mt19937 &rng, const TestEtalons &et, const std::vector<int32_t> &tuple, int phase,
                       int n, int K, int wTmin, int wTmax, int noise)
{
    // The length runs from the tightest packing up to K * (wTmax - wTmin) samples more. With K 3,
    // n 5 and spacings 10 to 14, N lies between 25 and 37.
    std::uniform_int_distribution<int> span(0, K * (wTmax - wTmin));
    const int N = (K - 1) * wTmin + n + span(rng);
    // Most pulses that fit at the smallest spacing: for N 37, n 5 and wTmin 10 this is 42 / 10 =
    // 4.
    const int maxPulses = (N - n + wTmin) / wTmin;
    // Fewest pulses for which the first start window is not empty: for N 37, n 5 and wTmax 14 this
    // is 41 / 14 = 2.
    int minPulses = (N + n - 1) / wTmax;
    if (minPulses < 1)
        minPulses = 1;
    // The capacity covers K as well as the largest count a range search may try.
    TestSeries s(N, n, K, std::max(K, maxPulses) + 1);
    s.h.wMinPulses = static_cast<uint16_t>(minPulses);
    s.h.wMaxPulses = static_cast<uint16_t>(maxPulses);
    // The windows must be set before the loop, which draws each start from them.
    s.formulaWindows(wTmin, wTmax);
    for (int p = 0; p < K; ++p) {
        // K can be less than minPulses: n 10, both spacings 8 and K 1 give N 10 but minPulses 19 /
        // 8 = 2. A window may then be empty, and a uniform distribution needs its lower bound not
        // above the upper one.
        if (s.minPos[p] > s.maxPos[p])
            continue;
        std::uniform_int_distribution<int> at(s.minPos[p], s.maxPos[p]);
        // The tuple wraps around: (2, 5) from phase 1 gives etalons 5, 2, 5, and so on. Starts are
        // drawn window by window, so neighbours need not keep the spacing bounds; the comparison
        // only needs both sides to get the same series.
        const int number = tuple[(phase + p) % tuple.size()];
        s.place(et.samples[number - 1], at(rng));
    }
    std::normal_distribution<double> g(0, noise);
    for (auto &v : s.noisy)
        v = static_cast<int16_t>(v + static_cast<int>(g(rng)));
    return s;
}

void compareSeek(Seek real, Seek reference, const TestEtalons &et, const std::vector<int32_t> &tuple,
                 uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P, const TestSeries &base, bool header)
{
    // The search writes its results into the record, so each side works on its own copy of base.
    TestSeries a(base), b(base);
    const uint16_t rows = base.h.wPulsesCapacity;
    // Without a header both sides get a null chain list, which the functions must accept.
    HeaderGuard ha(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    HeaderGuard hb(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    const int32_t len = static_cast<int32_t>(tuple.size());
    EXPECT_EQ(real(nullptr, et.data(), len, tuple.data(), proceeding, Tmin, Tmax, P, ha.h, &a.h),
              reference(nullptr, et.data(), len, tuple.data(), proceeding, Tmin, Tmax, P, hb.h, &b.h));
    expectSameOutcome(a.h, b.h, ha.h, hb.h);
}

void compareRecognize(Recognize real, Recognize reference, const TestEtalons &et, const Candidates &c,
                      uint16_t proceeding, uint16_t Tmin, uint16_t Tmax, uint16_t P, const TestSeries &base,
                      bool header)
{
    // Same scheme as compareSeek. With no candidates the count is 0 and the pointers come from
    // empty vectors.
    TestSeries a(base), b(base);
    const uint16_t rows = base.h.wPulsesCapacity;
    HeaderGuard ha(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    HeaderGuard hb(header ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    EXPECT_EQ(real(nullptr, et.data(), c.lengths.data(), c.ptrs.data(), c.count(), proceeding, Tmin, Tmax, P, ha.h,
                   &a.h),
              reference(nullptr, et.data(), c.lengths.data(), c.ptrs.data(), c.count(), proceeding, Tmin, Tmax, P,
                        hb.h, &b.h));
    expectSameOutcome(a.h, b.h, ha.h, hb.h);
}

// Picks one of three shapes: values within 3 of zero, values up to 150 with a zero at indexes 0,
// 3, 6 and so on, or values up to 150 throughout.
std::vector<int16_t> randomEtalon(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<int> kind(0, 2), small(-3, 3), wide(-150, 150);
    const int k = kind(rng);
    std::vector<int16_t> e(n);
    for (int i = 0; i < n; ++i)
        e[i] = static_cast<int16_t>(k == 0 ? small(rng) : k == 1 ? (i % 3 == 0 ? 0 : wide(rng)) : wide(rng));
    return e;
}

}  // namespace

// The remainders of the trial number spread special settings over the trials, while the fixed seed
// makes each run repeat the same cases.
TEST(TupleKnown, EqualsReferenceOnRandomSeries)
{
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> nDist(3, 10), kDist(1, 7), gap(0, 20), spread(0, 25), tupleLen(1, 4),
        candCount(0, 3), pct(0, 100), noiseDist(0, 80), shift(-5, 5), num(1, 5);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(trial);
        const int n = nDist(rng);
        TestEtalons et;
        for (int i = 0; i < 5; ++i)
            et.add(randomEtalon(rng, n));
        // Entries are drawn from 1 to 5, the numbers of the five etalons added above.
        auto randomTuple = [&] {
            std::vector<int32_t> t(tupleLen(rng));
            for (auto &v : t)
                v = num(rng);
            return t;
        };
        const std::vector<int32_t> tuple = randomTuple();
        const int K = kDist(rng);
        // The smallest spacing can be up to two samples below the etalon length, so pulses may
        // overlap slightly.
        const int wTmin = std::max(1, n - 2 + gap(rng));
        const int wTmax = wTmin + spread(rng);
        std::uniform_int_distribution<int> phaseDist(0, static_cast<int>(tuple.size()) - 1);
        const TestSeries s = tupleSeries(rng, et, tuple, phaseDist(rng), n, K, wTmin, wTmax, noiseDist(rng));
        int Tmin = wTmin, Tmax = wTmax;
        // In every third trial the search gets other spacing bounds than those the record's
        // windows were made from. This separates code that uses the arguments from code that uses
        // the stored windows.
        if (trial % 3 == 1) {
            Tmin = std::max(1, wTmin + shift(rng));
            // Each bound is shifted on its own, so Tmax is raised to Tmin where they would cross.
            Tmax = std::max(Tmin, wTmax + shift(rng));
        }
        // The percentages 100 and 0 each get one trial in ten for certain; the rest are random.
        const uint16_t P = static_cast<uint16_t>(trial % 10 == 0 ? 100 : trial % 10 == 1 ? 0 : pct(rng));
        const uint16_t proceeding = static_cast<uint16_t>(1 + trial % 2);
        const bool header = trial % 6 != 5;
        Candidates cands;
        const int cc = candCount(rng);
        // The repeat at index 1 makes two candidates tie exactly, so the order of equal results is
        // compared too.
        for (int i = 0; i < cc; ++i)
            cands.add(i == 1 && trial % 4 == 0 ? cands.rows[0] : randomTuple());  // repeats included
        // Adds the tuple the series was built from, so that some trials contain the right answer.
        if (trial % 5 == 2)
            cands.add(tuple);
        compareSeek(seekTuplesOfKnownQuantity, ref::seekTuplesOfKnownQuantity, et, tuple, proceeding, uint16_t(Tmin),
                    uint16_t(Tmax), P, s, header);
        compareRecognize(recognizeTuplesOfKnownQuantity, ref::recognizeTuplesOfKnownQuantity, et, cands, proceeding,
                         uint16_t(Tmin), uint16_t(Tmax), P, s, header);
        if (trial % 4 == 0) {
            compareSeek(seekTuplesOfKnownQuantityRange, ref::seekTuplesOfKnownQuantityRange, et, tuple, proceeding,
                        uint16_t(Tmin), uint16_t(Tmax), P, s, header);
            compareRecognize(recognizeTuplesOfKnownQuantityRange, ref::recognizeTuplesOfKnownQuantityRange, et, cands,
                             proceeding, uint16_t(Tmin), uint16_t(Tmax), P, s, header);
        }
        // The helpers use EXPECT and return normally after a mismatch, so the loop ends here
        // instead of reporting later trials too.
        if (::testing::Test::HasFailure())
            break;
    }
}

namespace {

// Seven pulses 11 samples apart (starts 6, 17, ..., 72) in a quiet series of
// 80 samples; their etalons follow the tuple (1, 2, 3) from `phase`.
// Etalon 4 has the samples of etalon 1. Spacing bounds 8 and 14.
struct SmallTupleCase {
    TestEtalons et;
    // 80 samples, etalon length 4, 7 pulses and room for 12.
    TestSeries s{80, 4, 7, 12};
    explicit SmallTupleCase(int phase, int a = 3)
    {
        et.add({10, 20, 20, 10});
        et.add({20, -20, 20, -20});
        et.add({-10, -20, -20, -10});
        et.add({10, 20, 20, 10});
        // The index is zero-based: phase 1 gives etalons 2, 3, 1, 2, 3, 1, 2. The last pulse
        // covers samples 72 to 75, inside the series.
        for (int r = 0; r < 7; ++r)
            s.place(et.samples[(phase + r) % a], 6 + 11 * r);
        s.formulaWindows(8, 14);
        // Narrower than the 5 to 10 that the formulas in tupleSeries give for these values, so a
        // range search tries exactly four counts.
        s.h.wMinPulses = 6;
        s.h.wMaxPulses = 9;
    }
};

std::vector<int> firstN(const int16_t *a, int count)
{
    return std::vector<int>(a, a + count);
}

}  // namespace

TEST(TupleKnown, DetectionFindsThePhaseAndTheTupleBounds)
{
    struct Case {
        int seriesPhase;
        uint16_t proceeding;
        std::vector<int32_t> tuple;
        // first and last hold one-based, inclusive pulse numbers of each tuple. From phase 1 the
        // chain 2, 3, 1, 2, 3, 1, 2 splits into pulses 1-2, 3-5 and 6-7, so the tuples at both
        // ends may be incomplete.
        std::vector<int> etalons, first, last;
    } cases[] = {
        {1, 2, {1, 2, 3}, {2, 3, 1, 2, 3, 1, 2}, {1, 3, 6}, {2, 5, 7}},
        {2, 2, {1, 2, 3}, {3, 1, 2, 3, 1, 2, 3}, {1, 2, 5}, {1, 4, 7}},
        // Only phase 0 is tried: the chain keeps the tuple order from its start.
        {1, 1, {1, 2, 3}, {1, 2, 3, 1, 2, 3, 1}, {1, 4, 7}, {3, 6, 7}},
        // A tuple at least as long as the chain: one tuple of all pulses.
        {0, 1, {1, 2, 3, 1, 2, 3, 1, 2}, {1, 2, 3, 1, 2, 3, 1}, {1}, {7}},
        // One etalon: every pulse a tuple of its own.
        {0, 2, {2}, {2, 2, 2, 2, 2, 2, 2}, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seriesPhase * 10 + c.proceeding);
        SmallTupleCase k(c.seriesPhase);
        HeaderGuard g(getChainsHeader(nullptr, 10, 12, nullptr));
        EXPECT_EQ(seekTuplesOfKnownQuantity(nullptr, k.et.data(), int32_t(c.tuple.size()), c.tuple.data(),
                                            c.proceeding, 8, 14, 100, g.h, &k.s.h),
                  1);
        EXPECT_EQ(k.s.h.wDetectedPulses, 7);
        EXPECT_EQ(firstN(k.s.h.lpDetectedEtalons, 7), c.etalons);
        // A fatal check, because the count decides how many tuple bounds are read below.
        ASSERT_EQ(k.s.h.wDetectedTuples, c.first.size());
        EXPECT_EQ(firstN(k.s.h.lpTupleFirst, int(c.first.size())), c.first);
        EXPECT_EQ(firstN(k.s.h.lpTupleLast, int(c.last.size())), c.last);
        // One offer per phase tried, the written chain first.
        const int phases = c.proceeding == 1 ? 1 : int(c.tuple.size());
        // The list was created with 10 places, which limits what it can keep.
        EXPECT_EQ(g.h->wPretenders, std::min(phases, 10));
        EXPECT_EQ(firstN(g.h->pulsesList[0], 7), c.etalons);
        EXPECT_EQ(g.h->wSeekingPulsesQuantity, 7);
    }
}

TEST(TupleKnown, DetectionUsesWindowsFromTheSpacingItIsGiven)
{
    // Detection is expected to ignore the stored windows: although they allow only start 0, it
    // must find the true starts from the bounds 8 and 14.
    SmallTupleCase k(0);
    // The record's own windows exclude every true start.
    std::fill(k.s.minPos.begin(), k.s.minPos.end(), 0);
    std::fill(k.s.maxPos.begin(), k.s.maxPos.end(), 0);
    const int32_t tuple[] = {1, 2, 3};
    seekTuplesOfKnownQuantity(nullptr, k.et.data(), 3, tuple, 1, 8, 14, 100, nullptr, &k.s.h);
    EXPECT_EQ(firstN(k.s.h.lpDetectedPositions, 7), (std::vector<int>{6, 17, 28, 39, 50, 61, 72}));

    // Recognition works in the record's windows.
    SmallTupleCase r(0);
    // Pins the first pulse to 5, although spacings 8 and 14 alone would allow 0 to 10 and so the
    // true start 6. The second pulse keeps its true start 17, since a gap of 12 is within the
    // bounds.
    r.s.minPos[0] = r.s.maxPos[0] = 5;
    const int32_t *rows[] = {tuple};
    const int32_t lengths[] = {3};
    EXPECT_EQ(recognizeTuplesOfKnownQuantity(nullptr, r.et.data(), lengths, rows, 1, 1, 8, 14, 100, nullptr, &r.s.h),
              1);
    EXPECT_EQ(firstN(r.s.h.lpDetectedPositions, 2), (std::vector<int>{5, 17}));
}

TEST(TupleKnown, RecognitionNamesTheFirstOfEqualCandidates)
{
    SmallTupleCase k(0);
    // Etalon 4 has the samples of etalon 1, so copy and orig fit equally well, and the earlier one
    // must be named.
    const int32_t wrong[] = {3, 3}, copy[] = {4, 2, 3}, orig[] = {1, 2, 3};
    const int32_t *rows[] = {wrong, copy, orig};
    const int32_t lengths[] = {2, 3, 3};
    HeaderGuard g(getChainsHeader(nullptr, 10, 12, nullptr));
    // A stale value that the call has to replace.
    k.s.h.wRecognizedSubset = 9;
    // The return value is the one-based number of the winning candidate, here copy in second
    // place.
    EXPECT_EQ(recognizeTuplesOfKnownQuantity(nullptr, k.et.data(), lengths, rows, 3, 1, 8, 14, 100, g.h, &k.s.h), 2);
    EXPECT_EQ(k.s.h.wRecognizedSubset, 2);
    EXPECT_EQ(firstN(k.s.h.lpDetectedEtalons, 7), (std::vector<int>{4, 2, 3, 4, 2, 3, 4}));
    EXPECT_EQ(k.s.h.wDetectedTuples, 3);
    ASSERT_GE(g.h->wPretenders, 2);
    // Both candidates reach the same distance, and the list keeps them in the order they were
    // offered.
    EXPECT_EQ(g.h->distance[0], g.h->distance[1]);
    EXPECT_EQ(g.h->pulsesList[0][0], 4);
    EXPECT_EQ(g.h->pulsesList[1][0], 1);
    EXPECT_EQ(g.h->wSeekingPulsesQuantity, 7);
}

// With a count of 0 the candidate arrays may be null. The call returns 0 and clears the results
// set beforehand instead of leaving them in the record.
TEST(TupleKnown, RecognitionWithoutCandidatesFindsNothing)
{
    SmallTupleCase k(0);
    k.s.h.wRecognizedSubset = 3;
    k.s.h.wDetectedTuples = 2;
    k.s.h.wDetectedPulses = 7;
    HeaderGuard g(getChainsHeader(nullptr, 10, 12, nullptr));
    EXPECT_EQ(recognizeTuplesOfKnownQuantity(nullptr, k.et.data(), nullptr, nullptr, 0, 2, 8, 14, 50, g.h, &k.s.h), 0);
    EXPECT_EQ(k.s.h.wRecognizedSubset, 0);
    EXPECT_EQ(k.s.h.wDetectedPulses, 0);
    EXPECT_EQ(k.s.h.wDetectedTuples, 0);
    EXPECT_EQ(firstN(k.s.h.lpDetectedPositions, 7), std::vector<int>(7, -1));
    EXPECT_EQ(g.h->wPretenders, 0);
}

TEST(TupleKnown, RangeKeepsTheBestPulseCount)
{
    SmallTupleCase k(1);
    const int32_t tuple[] = {1, 2, 3};
    HeaderGuard g(getChainsHeader(nullptr, 10, 12, nullptr));
    // Proceeding 2 is needed here, because the series starts at phase 1 and proceeding 1 tries
    // only phase 0.
    EXPECT_EQ(seekTuplesOfKnownQuantityRange(nullptr, k.et.data(), 3, tuple, 2, 8, 14, 100, g.h, &k.s.h), 1);
    // The seven placed pulses explain the most energy.
    EXPECT_EQ(k.s.h.wDetectedPulses, 7);
    EXPECT_EQ(firstN(k.s.h.lpDetectedPositions, 7), (std::vector<int>{6, 17, 28, 39, 50, 61, 72}));
    EXPECT_EQ(firstN(k.s.h.lpTupleFirst, 3), (std::vector<int>{1, 3, 6}));
    // 9 is the largest count tried, although the list was created for 12 pulses.
    EXPECT_EQ(g.h->wQuanPulses, 9);
    EXPECT_EQ(g.h->wSeekingPulsesQuantity, 7);
    EXPECT_EQ(g.h->pulsesQuantity[0], 7);
    // The 12 offers exceed the 10 places, so the list ends up full.
    EXPECT_EQ(g.h->wPretenders, 10);  // 3 phases for each of the counts 6 to 9

    SmallTupleCase r(1);
    const int32_t other[] = {3, 2};
    const int32_t *rows[] = {other, tuple};
    const int32_t lengths[] = {2, 3};
    // The winner is again given by its one-based place, so 2 means tuple. The null list shows that
    // the range form does without one too.
    EXPECT_EQ(recognizeTuplesOfKnownQuantityRange(nullptr, r.et.data(), lengths, rows, 2, 2, 8, 14, 100, nullptr,
                                                  &r.s.h),
              2);
    EXPECT_EQ(r.s.h.wDetectedPulses, 7);
    EXPECT_EQ(r.s.h.wRecognizedSubset, 2);
    EXPECT_EQ(firstN(r.s.h.lpDetectedEtalons, 7), (std::vector<int>{2, 3, 1, 2, 3, 1, 2}));
}

TEST(TupleKnown, OutOfMemoryChangesNothing)
{
    const int32_t tuple[] = {1, 2, 3};
    const int32_t *rows[] = {tuple};
    const int32_t lengths[] = {3};
    using Call = int (*)(SmallTupleCase &, ChainsHeader *, const int32_t *, const int32_t *const *, const int32_t *);
    // One row per entry point and failing allocation. The lambdas capture nothing, so they convert
    // to the plain function pointer Call, whose signature covers the arguments of all four
    // functions; each lambda ignores what it doesn't need.
    struct Case {
        const char *what;
        Call call;
        // Counts from 1. Call 1 is the table ppDw and call 2 the memory behind its rows; the text
        // for the latter differs between detection and recognition.
        long failingCall;
        const char *text;
    } cases[] = {
        {"detection", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *t, const int32_t *const *, const int32_t *) {
             return seekTuplesOfKnownQuantity(reinterpret_cast<OwnerWnd>(9), k.et.data(), 3, t, 2, 8, 14, 50, h, &k.s.h);
         }, 1, "Нет памяти для ppDw!"},
        {"detection", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *t, const int32_t *const *, const int32_t *) {
             return seekTuplesOfKnownQuantity(reinterpret_cast<OwnerWnd>(9), k.et.data(), 3, t, 2, 8, 14, 50, h, &k.s.h);
         }, 2, "Нет памяти для ppDw[m]!"},
        {"recognition", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *, const int32_t *const *r, const int32_t *l) {
             return recognizeTuplesOfKnownQuantity(reinterpret_cast<OwnerWnd>(9), k.et.data(), l, r, 1, 2, 8, 14, 50, h,
                                                   &k.s.h);
         }, 1, "Нет памяти для ppDw!"},
        {"recognition", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *, const int32_t *const *r, const int32_t *l) {
             return recognizeTuplesOfKnownQuantity(reinterpret_cast<OwnerWnd>(9), k.et.data(), l, r, 1, 2, 8, 14, 50, h,
                                                   &k.s.h);
         }, 2, "Нет памяти для ppDw[]!"},
        {"detection range", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *t, const int32_t *const *, const int32_t *) {
             return seekTuplesOfKnownQuantityRange(reinterpret_cast<OwnerWnd>(9), k.et.data(), 3, t, 2, 8, 14, 50, h,
                                                   &k.s.h);
         }, 1, "Нет памяти для ppDw!"},
        {"detection range", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *t, const int32_t *const *, const int32_t *) {
             return seekTuplesOfKnownQuantityRange(reinterpret_cast<OwnerWnd>(9), k.et.data(), 3, t, 2, 8, 14, 50, h,
                                                   &k.s.h);
         }, 2, "Нет памяти для ppDw[m]!"},
        {"recognition range", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *, const int32_t *const *r, const int32_t *l) {
             return recognizeTuplesOfKnownQuantityRange(reinterpret_cast<OwnerWnd>(9), k.et.data(), l, r, 1, 2, 8, 14, 50,
                                                        h, &k.s.h);
         }, 1, "Нет памяти для ppDw!"},
        {"recognition range", [](SmallTupleCase &k, ChainsHeader *h, const int32_t *, const int32_t *const *r, const int32_t *l) {
             return recognizeTuplesOfKnownQuantityRange(reinterpret_cast<OwnerWnd>(9), k.et.data(), l, r, 1, 2, 8, 14, 50,
                                                        h, &k.s.h);
         }, 2, "Нет памяти для ppDw[]!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.text);
        SmallTupleCase k(0);
        // Invented earlier results that must survive the failed call. They have to be set before
        // the snapshot is taken.
        k.s.h.wRecognizedSubset = 4;
        k.s.h.wDetectedTuples = 1;
        k.s.detPos[2] = 33;
        const TestSeries before(k.s);
        HeaderGuard g(getChainsHeader(nullptr, 10, 12, nullptr));
        // Gives the list one entry at distance 5, so that a change to it would show below.
        offerToChainsHeader(g.h, 5, 1, tuple, tuple, tuple, tuple);
        MessageCapture cap;
        int r;
        {
            // The extra block ends the forced failure right after the call, so later allocations
            // work again.
            AllocFailure f(c.failingCall);
            r = c.call(k, g.h, tuple, rows, lengths);
        }
        EXPECT_EQ(r, 0);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0].text, c.text);
        EXPECT_FALSE(cap.messages[0].hasCaption);
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
        // The value 9 only marks the owner: the message must carry the one that was passed in.
        EXPECT_EQ(cap.messages[0].owner, reinterpret_cast<OwnerWnd>(9));
        expectSameOutcome(k.s.h, before.h, nullptr, nullptr);
        EXPECT_EQ(g.h->wPretenders, 1);
        EXPECT_EQ(g.h->distance[0], 5);

        // Without a failure the same call makes exactly two allocations.
        allocResetCount();
        // The same call now runs to its end. Two allocations in total mean that the failing calls
        // 1 and 2 above cover each place where memory can run out.
        c.call(k, g.h, tuple, rows, lengths);
        EXPECT_EQ(allocCallCount(), 2);
    }
}

#include "run_globals.h"
#include "series_fixtures.h"

// Repeats the comparison on series from getCutOffSeries with added noise. A single record is used
// for both sides, so its outcome is saved and restored between the two calls.
TEST(TupleKnown, EqualsReferenceOnSynthesizedSeries)
{
    StreamGuard keep;
    Alphabet alpha;
    ASSERT_EQ(alpha.ok, 1);
    MessageCapture quiet;
    std::mt19937 rng(31337);
    std::uniform_int_distribution<int> etalon(1, 20), tupleLen(1, 4), candCount(1, 3), pct(0, 100), shift(-8, 8);
    SeriesHeader *s = nullptr;
    int cases = 0;
    // Only usable series count as cases; the limit on trials keeps the loop finite if too few turn
    // up, and the check after the loop then fails.
    for (int trial = 0; cases < 200 && trial < 1000; ++trial) {
        SCOPED_TRACE(trial);
        const SynthParams p = randomSynthParams(rng, 20, 360);
        std::vector<int32_t> tuple(tupleLen(rng));
        for (auto &v : tuple)
            v = etalon(rng);
        std::uniform_int_distribution<int> phaseDist(0, int(tuple.size()) - 1);
        const int phase = phaseDist(rng);
        std::vector<uint16_t> sequence(p.Q + 1);
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i] = uint16_t(tuple[(phase + i) % tuple.size()]);
        SeriesHeader *made = getCutOffSeries(nullptr, 20, alpha.data(), 20, p.Tmin, p.Tmax, p.N, p.Q,
                                             sequence.data(), 128, p.E, s);
        // A null result must not overwrite s, which still holds the record to reuse and finally
        // free.
        if (made)
            s = made;
        // The record is passed from trial to trial, so a non-null result alone doesn't show that
        // it holds this series. Count and size must match the request.
        if (!made || s->wImpulseQuantity != p.Q || s->dwSeriesSize != p.N)
            continue;
        addNoiseToSeries(nullptr, p.noise, s, &wNoiseSeed);
        ++cases;
        Candidates cands;
        const int cc = candCount(rng);
        for (int i = 0; i < cc; ++i) {
            std::vector<int32_t> t(tupleLen(rng));
            for (auto &v : t)
                v = etalon(rng);
            cands.add(t);
        }
        // Every second case includes the true tuple, as the last candidate.
        if (cases % 2 == 0)
            cands.add(tuple);
        int Tmin = p.Tmin, Tmax = p.Tmax;
        if (trial % 3 == 2) {
            Tmin = std::max(1, Tmin + shift(rng));
            Tmax = std::max(Tmin, Tmax + shift(rng));
        }
        const uint16_t P = uint16_t(cases % 8 == 0 ? 100 : cases % 8 == 1 ? 0 : pct(rng));
        const uint16_t proceeding = uint16_t(1 + cases % 2);
        // Cases divisible by 10 are even, so the range searches run with proceeding 1 and with the
        // true tuple among the candidates.
        const bool range = cases % 10 == 0;
        // 0 and 1 are detection and recognition at the given count, 2 and 3 their range forms.
        for (int which = 0; which < (range ? 4 : 2); ++which) {
            // Taken anew for each search, since the record still holds what the previous reference
            // call left there.
            const Outcome before = outcomeOf(*s);
            HeaderGuard ha(getChainsHeader(nullptr, 10, s->wMaxPulses, nullptr));
            HeaderGuard hb(getChainsHeader(nullptr, 10, s->wMaxPulses, nullptr));
            int ra, rb;
            const int32_t len = int32_t(tuple.size());
            switch (which) {
            case 0:
                ra = seekTuplesOfKnownQuantity(nullptr, alpha.data(), len, tuple.data(), proceeding, uint16_t(Tmin),
                                               uint16_t(Tmax), P, ha.h, s);
                break;
            case 1:
                ra = recognizeTuplesOfKnownQuantity(nullptr, alpha.data(), cands.lengths.data(), cands.ptrs.data(),
                                                    cands.count(), proceeding, uint16_t(Tmin), uint16_t(Tmax), P, ha.h,
                                                    s);
                break;
            case 2:
                ra = seekTuplesOfKnownQuantityRange(nullptr, alpha.data(), len, tuple.data(), proceeding,
                                                    uint16_t(Tmin), uint16_t(Tmax), P, ha.h, s);
                break;
            default:
                ra = recognizeTuplesOfKnownQuantityRange(nullptr, alpha.data(), cands.lengths.data(),
                                                         cands.ptrs.data(), cands.count(), proceeding, uint16_t(Tmin),
                                                         uint16_t(Tmax), P, ha.h, s);
            }
            // The tested result is saved first and the old state put back, so the reference starts
            // from the same record. The chain lists need no restoring because each side has its
            // own.
            const Outcome got = outcomeOf(*s);
            restoreOutcome(*s, before);
            switch (which) {
            case 0:
                rb = ref::seekTuplesOfKnownQuantity(nullptr, alpha.data(), len, tuple.data(), proceeding,
                                                    uint16_t(Tmin), uint16_t(Tmax), P, hb.h, s);
                break;
            case 1:
                rb = ref::recognizeTuplesOfKnownQuantity(nullptr, alpha.data(), cands.lengths.data(),
                                                         cands.ptrs.data(), cands.count(), proceeding, uint16_t(Tmin),
                                                         uint16_t(Tmax), P, hb.h, s);
                break;
            case 2:
                rb = ref::seekTuplesOfKnownQuantityRange(nullptr, alpha.data(), len, tuple.data(), proceeding,
                                                         uint16_t(Tmin), uint16_t(Tmax), P, hb.h, s);
                break;
            default:
                rb = ref::recognizeTuplesOfKnownQuantityRange(nullptr, alpha.data(), cands.lengths.data(),
                                                              cands.ptrs.data(), cands.count(), proceeding,
                                                              uint16_t(Tmin), uint16_t(Tmax), P, hb.h, s);
            }
            SCOPED_TRACE(which);
            EXPECT_EQ(ra, rb);
            expectSameOutcome(got, outcomeOf(*s));
            expectSameChains(ha.h, hb.h);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    // Fails if the limit of 1000 trials was reached before 200 usable series were compared.
    EXPECT_EQ(cases, 200);
    freeSeriesHeader(nullptr, s);
}

TEST(TupleKnown, ChainRulesOnHandComputedCases)
{
    // One-sample etalons: the criterion at k is e * (e - 2 * x[k]).
    struct Case {
        const char *what;
        int16_t e;
        // Serves as the whole noisy series, so its length is N.
        std::vector<int16_t> x;
        int K;
        uint16_t Tmin, Tmax;
        std::vector<int32_t> tuple;
        // Where costs tie, the earliest starts are expected: 0 and 2 in the first case, 0, 2 and 4
        // in the last.
        std::vector<int> starts;  // empty: no chain
        // In the computed-window case start 5 costs 1 * (1 - 2 * 10) = -19. The samples of 100 at
        // 3 and 6 would give -199 but lie just outside the window 4..5, so a window one sample too
        // wide changes the result.
        int32_t distance;
        // In the phase tie, phase 0 groups pulses 1-2 and 3, while phase 1 would group 1 and 2-3;
        // the bounds therefore reveal which phase was kept.
        std::vector<int> first, last;
    } cases[] = {
        // Windows 0..1 and 2..3; 999 * 999 = 998001 per pulse, equal ends.
        {"below the sentinels", 999, {0, 0, 0, 0}, 2, 2, 3, {1}, {0, 2}, 1996002, {1, 2}, {1, 2}},
        // Pulse 0 costs 999 * 1001 = 999999 at both starts: no start below the
        // backtracking sentinel.
        {"backtracking sentinel", 999, {-1, -1, 0, 0}, 2, 2, 3, {1}, {}, 0, {}, {}},
        // 4649 * 2151 = 9999999: not below the end sentinel.
        {"end sentinel", 4649, {1249}, 1, 1, 1, {1}, {}, 0, {}, {}},
        // One pulse of N = 10 with Tmax 6: the window is 4..5.
        {"computed window", 1, {0, 0, 0, 100, 0, 10, 100, 0, 0, 0}, 1, 1, 6, {1}, {5}, -19, {1}, {1}},
        // Both phases of (1, 1) give the same chain: phase 0's bounds.
        {"phase tie", 1, {0, 0, 0, 0, 0, 0, 0}, 3, 2, 3, {1, 1}, {0, 2, 4}, 3, {1, 3}, {2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestEtalons et;
        et.add({c.e});
        TestSeries s(static_cast<int32_t>(c.x.size()), 1, c.K, c.K);
        // Assigning a vector can replace its buffer, so bind() follows the assignment and comes
        // before the search.
        s.noisy = c.x;
        s.bind();
        HeaderGuard g(getChainsHeader(nullptr, 10, static_cast<uint16_t>(c.K), nullptr));
        EXPECT_EQ(seekTuplesOfKnownQuantity(nullptr, et.data(), int32_t(c.tuple.size()), c.tuple.data(), 2, c.Tmin,
                                            c.Tmax, 100, g.h, &s.h),
                  c.starts.empty() ? KNOWN_NO_CHAIN : 1);
        // Without a chain the record reports no pulses and nothing is offered to the list, so
        // there are no starts or bounds to compare.
        if (c.starts.empty()) {
            EXPECT_EQ(s.h.wDetectedPulses, 0);
            EXPECT_EQ(g.h->wPretenders, 0);
            continue;
        }
        EXPECT_EQ(firstN(s.h.lpDetectedPositions, c.K), c.starts);
        EXPECT_EQ(g.h->distance[0], c.distance);
        ASSERT_EQ(s.h.wDetectedTuples, c.first.size());
        EXPECT_EQ(firstN(s.h.lpTupleFirst, int(c.first.size())), c.first);
        EXPECT_EQ(firstN(s.h.lpTupleLast, int(c.last.size())), c.last);
    }
}

TEST(TupleKnown, RangeTiesGoToTheSmallerPulseCount)
{
    // A zero etalon costs 0 everywhere, so every count ties.
    TestEtalons et;
    et.add({0});
    TestSeries s(10, 1, 3, 5);
    // Counts 2, 3 and 4 are tried, each with windows of its own.
    s.h.wMinPulses = 2;
    s.h.wMaxPulses = 4;
    HeaderGuard g(getChainsHeader(nullptr, 10, 4, nullptr));
    const int32_t tuple[] = {1};
    EXPECT_EQ(seekTuplesOfKnownQuantityRange(nullptr, et.data(), 1, tuple, 1, 2, 4, 50, g.h, &s.h), 1);
    EXPECT_EQ(s.h.wDetectedPulses, 2);
    // Windows of two pulses: 2..3 and 6..7.
    EXPECT_EQ(firstN(s.h.lpDetectedPositions, 2), (std::vector<int>{2, 6}));
    // One phase for each of the three counts, all at distance 0. The first entry belongs to the
    // smallest count, so a later tie doesn't displace an earlier one.
    EXPECT_EQ(g.h->wPretenders, 3);
    EXPECT_EQ(g.h->pulsesQuantity[0], 2);
    EXPECT_EQ(g.h->wSeekingPulsesQuantity, 2);
}
