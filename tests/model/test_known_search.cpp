/*
 * Checks the searches that fit a known number of pulses to a noisy series: joint detection, which
 * picks an etalon for each pulse, and recognition, which picks one etalon for the whole chain. On
 * random and synthesized series each search must agree with its counterpart in namespace ref in
 * return value, series record and chains header. Small cases computed by hand then fix the rules
 * for ties, spacing bounds, sentinels, large sums, missing chains and failed allocations. The
 * searches write into the series they read, so comparisons work on copies or restore the outcome
 * between runs.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture.h"
#include "known_fixture.h"
#include "known_search.h"
#include "reference/reference_criterion.h"
#include "reference/reference_known.h"

namespace {

using Search = int (*)(OwnerWnd, const PulseHeader *, uint16_t, const uint16_t *, uint16_t, uint16_t, uint16_t,
                       ChainsHeader *, SeriesHeader *);

// Kind 0 gives samples within -3..3, where equal sums are likely. Kind 1 puts a zero at indices 1,
// 5, 9 and so on, and the other two kinds, half of the draws, are plain wide samples.
std::vector<int16_t> randomEtalon(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<int> kind(0, 3), small(-3, 3), wide(-150, 150);
    const int k = kind(rng);
    std::vector<int16_t> e(n);
    for (int i = 0; i < n; ++i)
        e[i] = static_cast<int16_t>(k == 0 ? small(rng) : k == 1 ? (i % 4 == 1 ? 0 : wide(rng)) : wide(rng));
    return e;
}

// A random series of K pulses of the given etalons within windows made
// from (wTmin, wTmax), plus noise.
TestSeries randomSeries(std::mt19937 &rng, const TestEtalons &et, int n, int K, int wTmin, int wTmax, int noise)
{
    std::uniform_int_distribution<int> span(0, K * (wTmax - wTmin));
    // The first part is the least length that holds K pulses at the closest spacing: K = 3, wTmin
    // = 10 and n = 4 give 24. The span adds up to K times the width of the spacing range.
    const int N = (K - 1) * wTmin + n + span(rng);
    std::uniform_int_distribution<int> extra(0, 3);
    // The record may have room for up to three pulses more than are sought, so that a search
    // confusing capacity with K shows up.
    TestSeries s(N, n, K, K + extra(rng));
    s.formulaWindows(wTmin, wTmax);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(et.samples.size()) - 1);
    for (int p = 0; p < K; ++p) {
        // A window can be empty, and a distribution with its lower bound above its upper one is
        // not allowed, so no pulse is placed there.
        if (s.minPos[p] > s.maxPos[p])
            continue;
        // Starts are drawn independently, so their distances need not obey the spacing. That does
        // no harm, because the test asks for agreement with the reference, not for the placed
        // chain.
        std::uniform_int_distribution<int> at(s.minPos[p], s.maxPos[p]);
        s.place(et.samples[pick(rng)], at(rng));
    }
    std::normal_distribution<double> g(0, noise);
    for (auto &v : s.noisy)
        v = static_cast<int16_t>(v + static_cast<int>(g(rng)));
    return s;
}

// Runs one search and its reference on copies of the same record.
void compareOnce(Search real, Search reference, const TestEtalons &et, const std::vector<uint16_t> &list,
                 uint16_t Tmin, uint16_t Tmax, uint16_t P, const TestSeries &base, bool withHeader)
{
    // Each run gets its own copy, as both write their detection into the record and the second
    // must not see the first one's result.
    TestSeries a(base), b(base);
    const uint16_t rows = static_cast<uint16_t>(base.h.wImpulseQuantity + 2);
    // A null header is a legal argument, and both sides get either a header of the same size or
    // none.
    HeaderGuard ha(withHeader ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    HeaderGuard hb(withHeader ? getChainsHeader(nullptr, 10, rows, nullptr) : nullptr);
    const int ra = real(nullptr, et.data(), static_cast<uint16_t>(list.size()), list.data(), Tmin, Tmax, P, ha.h, &a.h);
    const int rb = reference(nullptr, et.data(), static_cast<uint16_t>(list.size()), list.data(), Tmin, Tmax, P, hb.h,
                             &b.h);
    EXPECT_EQ(ra, rb);
    expectSameOutcome(a.h, b.h, ha.h, hb.h);
}

}  // namespace

TEST(KnownSearch, EqualsReferenceOnRandomSeries)
{
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> nDist(3, 12), kDist(1, 7), gap(0, 25), spread(0, 30), listLen(1, 5),
        pct(0, 100), noiseDist(0, 60), shift(-6, 6);
    for (int trial = 0; trial < 700; ++trial) {
        SCOPED_TRACE(trial);
        const int n = nDist(rng);
        TestEtalons et;
        for (int i = 0; i < 6; ++i)
            et.add(randomEtalon(rng, n));
        // Equal shapes produce equal sums, so the order in which ties are resolved has to match
        // the reference too. The add follows the change of samples[1] because it also refreshes
        // the records made from the samples.
        if (trial % 4 == 0)
            et.samples[1] = et.samples[0], et.add(et.samples[5]);  // repeated shapes
        const int K = kDist(rng);
        // The spacing may be up to two below the pulse length, so neighbouring pulses can overlap.
        // It never falls below 1.
        const int wTmin = std::max(1, n - 2 + gap(rng));
        const int wTmax = wTmin + spread(rng);
        const TestSeries s = randomSeries(rng, et, n, K, wTmin, wTmax, noiseDist(rng));
        std::vector<uint16_t> list;
        const int len = listLen(rng);
        // Etalon numbers start at 1, and the same number may occur more than once in the list.
        std::uniform_int_distribution<int> num(1, static_cast<int>(et.samples.size()));
        for (int i = 0; i < len; ++i)
            list.push_back(static_cast<uint16_t>(num(rng)));
        // The search's spacing bounds need not be those of the windows.
        int Tmin = wTmin, Tmax = wTmax;
        if (trial % 3 == 1) {
            // The two shifts are independent, so Tmin may end up above Tmax. The lower limit of 0
            // prevents a negative value from wrapping to a large one in the cast to uint16_t.
            Tmin = std::max(0, wTmin + shift(rng));
            Tmax = std::max(0, wTmax + shift(rng));
        }
        // Two trials in ten use the ends 100 and 0, which a random draw from 0..100 would seldom
        // hit.
        const uint16_t P = static_cast<uint16_t>(trial % 10 == 0 ? 100 : trial % 10 == 1 ? 0 : pct(rng));
        const bool header = trial % 7 != 3;
        compareOnce(seekPulsesOfKnownQuantity, ref::seekPulsesOfKnownQuantity, et, list, uint16_t(Tmin),
                    uint16_t(Tmax), P, s, header);
        compareOnce(recognizePulsesOfKnownQuantity, ref::recognizePulsesOfKnownQuantity, et, list, uint16_t(Tmin),
                    uint16_t(Tmax), P, s, header);
        // The checks do not abort the test, so without this one wrong rule would be reported again
        // for many later trials.
        if (::testing::Test::HasFailure())
            break;
    }
}

namespace {

// Three pulses of length 4 at 2, 15 and 30 (etalons 1, 2, 1) in a quiet
// series of 40 samples; etalon 4 has the samples of etalon 1.
struct SmallCase {
    // Etalons 1, 2 and 4 have energy 100 + 400 + 400 + 100 = 1000 and etalon 3 has 800. Etalon 2
    // is the negative of etalon 1.
    TestEtalons et;
    TestSeries s{40, 4, 3, 5};
    SmallCase()
    {
        et.add({10, 20, 20, 10});
        et.add({-10, -20, -20, -10});
        et.add({20, 0, 0, -20});
        et.add({10, 20, 20, 10});
        s.place(et.samples[0], 2);
        s.place(et.samples[1], 15);
        s.place(et.samples[0], 30);
        // Inclusive windows around the placed starts. The starts are 13 and 15 apart, which fits
        // the spacing 10..20 that most tests here pass.
        const int16_t lo[] = {0, 12, 26}, hi[] = {5, 18, 33};
        for (int j = 0; j < 3; ++j) {
            s.minPos[j] = lo[j];
            s.maxPos[j] = hi[j];
        }
    }
};

// Widens the values to int so that they compare with, and print like, plain integer vectors.
std::vector<int> detected(const int16_t *a, int count)
{
    return std::vector<int>(a, a + count);
}

std::vector<int> row(const int16_t *a, int count)
{
    return std::vector<int>(a, a + count);
}

}  // namespace

TEST(KnownSearch, JointDetectionFindsThePlacedChain)
{
    SmallCase c;
    HeaderGuard g(getChainsHeader(nullptr, 10, 5, nullptr));
    // The order differs from the numbering on purpose: the results must name etalon numbers, not
    // places in this list.
    const uint16_t list[] = {3, 1, 2};
    EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, c.et.data(), 3, list, 10, 20, 100, g.h, &c.s.h), 1);
    EXPECT_EQ(c.s.h.wDetectedPulses, 3);
    EXPECT_EQ(detected(c.s.h.lpDetectedPositions, 3), (std::vector<int>{2, 15, 30}));
    EXPECT_EQ(detected(c.s.h.lpDetectedEtalons, 3), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(detected(c.s.h.lpDetectedCutBegins, 3), (std::vector<int>{0, 0, 0}));
    // Cuts are inclusive sample indices, so 0 to 3 means that the whole pulse of four samples lies
    // within the series.
    EXPECT_EQ(detected(c.s.h.lpDetectedCutEnds, 3), (std::vector<int>{3, 3, 3}));
    ASSERT_EQ(g.h->wPretenders, 1);
    EXPECT_EQ(g.h->distance[0], -3000);  // each pulse explains its energy 1000
    EXPECT_EQ(g.h->pulsesQuantity[0], 3);
    EXPECT_EQ(g.h->wQuanPulses, 3);
    EXPECT_EQ(g.h->wSeekingPulsesQuantity, 3);
    EXPECT_EQ(row(g.h->positionsList[0], 3), (std::vector<int>{2, 15, 30}));
    EXPECT_EQ(row(g.h->pulsesList[0], 3), (std::vector<int>{1, 2, 1}));

    // The same without a chains header writes the same record.
    SmallCase d;
    EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, d.et.data(), 3, list, 10, 20, 100, nullptr, &d.s.h), 1);
    expectSameOutcome(c.s.h, d.s.h, nullptr, nullptr);
}

TEST(KnownSearch, DetectionWithOneEtalonNamesOnlyThatEtalon)
{
    SmallCase c;
    const uint16_t list[] = {3};
    // Etalon 3 occurs nowhere in the series, but the number of pulses is given, so it is still
    // fitted three times.
    EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, c.et.data(), 1, list, 10, 20, 0, nullptr, &c.s.h), 1);
    EXPECT_EQ(detected(c.s.h.lpDetectedEtalons, 3), (std::vector<int>{3, 3, 3}));
}

TEST(KnownSearch, SinglePulseAndSingleStartWindows)
{
    SmallCase c;
    // The record keeps its capacity of 5 and its other windows; only the first window may be used
    // now.
    c.s.h.wImpulseQuantity = 1;
    HeaderGuard g(getChainsHeader(nullptr, 10, 5, nullptr));
    const uint16_t list[] = {1};
    seekPulsesOfKnownQuantity(nullptr, c.et.data(), 1, list, 10, 20, 100, g.h, &c.s.h);
    EXPECT_EQ(c.s.h.wDetectedPulses, 1);
    EXPECT_EQ(c.s.h.lpDetectedPositions[0], 2);
    EXPECT_EQ(g.h->distance[0], -1000);
    EXPECT_EQ(c.s.h.lpDetectedPositions[1], -1);  // beyond K: untouched

    SmallCase d;  // a window of one start forces that start
    // The pulse lies at 15, so 14 is a worse fit and is chosen only because the window leaves
    // nothing else. The distances 12 and 16 still satisfy 10..20.
    d.s.minPos[1] = d.s.maxPos[1] = 14;
    seekPulsesOfKnownQuantity(nullptr, d.et.data(), 1, list, 10, 20, 100, nullptr, &d.s.h);
    EXPECT_EQ(detected(d.s.h.lpDetectedPositions, 3), (std::vector<int>{2, 14, 30}));
}

TEST(KnownSearch, RecognitionTiesGoToTheFirstCandidate)
{
    SmallCase c;
    // Remove the mirror pulse so that etalon 1 (and its copy 4) fit best.
    for (int i = 15; i < 19; ++i)
        c.s.noisy[i] = 0;
    c.s.place(c.et.samples[0], 15);
    HeaderGuard g(getChainsHeader(nullptr, 10, 5, nullptr));
    const uint16_t list[] = {3, 4, 1};
    // The return value is the number of the winning etalon. Etalons 4 and 1 fit equally well, and
    // 4 wins because it comes first in the list, not because of its number.
    EXPECT_EQ(recognizePulsesOfKnownQuantity(nullptr, c.et.data(), 3, list, 10, 20, 100, g.h, &c.s.h), 4);
    EXPECT_EQ(detected(c.s.h.lpDetectedEtalons, 3), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(detected(c.s.h.lpDetectedPositions, 3), (std::vector<int>{2, 15, 30}));
    // One candidate for each listed etalon, the best first. The equal ones keep their list order,
    // 4 before 1, and etalon 3 comes last although it was tried first.
    ASSERT_EQ(g.h->wPretenders, 3);
    EXPECT_EQ(g.h->distance[0], -3000);
    EXPECT_EQ(g.h->distance[1], -3000);
    EXPECT_EQ(g.h->pulsesList[0][0], 4);
    EXPECT_EQ(g.h->pulsesList[1][0], 1);
    EXPECT_EQ(g.h->pulsesList[2][0], 3);
}

TEST(KnownSearch, RunsWithoutADefinedChainRecordNothing)
{
    // In the first case pulse 1 starts at 18 at the latest, and 18 - 30 lies before the series. In
    // the second, each sample costs 10000 * (10000 + 20000) = 300000000, which makes 1200000000
    // for one pulse.
    struct Case {
        const char *what;
        uint16_t Tmin, Tmax;
        bool hugeCost;
    } cases[] = {
        // No start of pulse 1 reaches a start of pulse 0 when tracing back.
        {"unreachable windows", 30, 40, false},
        // Every pulse costs more than the sentinels allow.
        {"costs beyond the end sentinel", 10, 20, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SmallCase c;
        if (k.hugeCost) {
            c.et.samples[0].assign(4, 10000);
            c.et.add({5});  // refresh the records
            std::fill(c.s.noisy.begin(), c.s.noisy.end(), -10000);
        }
        // Old results are planted so that the checks below show them being reset to -1 and 0 when
        // no chain is found.
        c.s.detPos[0] = 7;
        c.s.detEt[0] = 9;
        c.s.h.wDetectedPulses = 3;
        HeaderGuard g(getChainsHeader(nullptr, 10, 5, nullptr));
        const uint16_t list[] = {1};
        EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, c.et.data(), 1, list, k.Tmin, k.Tmax, 100, g.h, &c.s.h),
                  KNOWN_NO_CHAIN);
        EXPECT_EQ(c.s.h.wDetectedPulses, 0);
        EXPECT_EQ(detected(c.s.h.lpDetectedPositions, 3), (std::vector<int>{-1, -1, -1}));
        EXPECT_EQ(c.s.h.lpDetectedEtalons[0], 0);
        EXPECT_EQ(g.h->wPretenders, 0);
        // The header still records how many pulses were asked for, while the number found stays 0
        // and no candidate is entered.
        EXPECT_EQ(g.h->wQuanPulses, 3);
        EXPECT_EQ(g.h->wSeekingPulsesQuantity, 0);
        EXPECT_EQ(recognizePulsesOfKnownQuantity(nullptr, c.et.data(), 1, list, k.Tmin, k.Tmax, 100, g.h, &c.s.h),
                  -1);
        EXPECT_EQ(c.s.h.wDetectedPulses, 0);
        EXPECT_EQ(g.h->wPretenders, 0);
    }
}

TEST(KnownSearch, SumsBeyond32BitsStayExact)
{
    // Full-scale samples: one pulse explains about 4.3e9, beyond 32 bits.
    TestEtalons et;
    // The energy is 4 * 32767 * 32767 = 4294705156 for one pulse and 12884115468 for three. The
    // sums therefore need 64 bits, and the negated total lies far below INT32_MIN.
    et.add({32767, 32767, 32767, 32767});
    TestSeries s(40, 4, 3, 3);
    std::fill(s.noisy.begin(), s.noisy.end(), 32767);
    s.formulaWindows(10, 20);
    HeaderGuard g(getChainsHeader(nullptr, 10, 3, nullptr));
    const uint16_t list[] = {1};
    EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, et.data(), 1, list, 10, 20, 0, g.h, &s.h), 1);
    EXPECT_EQ(s.h.wDetectedPulses, 3);
    EXPECT_EQ(g.h->distance[0], INT32_MIN);  // held at the least value a distance can take
    TestSeries r(s);
    HeaderGuard gr(getChainsHeader(nullptr, 10, 3, nullptr));
    ref::seekPulsesOfKnownQuantity(nullptr, et.data(), 1, list, 10, 20, 0, gr.h, &r.h);
    expectSameOutcome(s.h, r.h, g.h, gr.h);
}

TEST(KnownSearch, OutOfMemoryChangesNothing)
{
    struct Case {
        Search search;
        // Counted from 1 within the search call. Each search makes two allocations, so both are
        // covered, each with its own message.
        long failingCall;
        const char *text;
        // Recognition returns -1 here just as it does when there is no chain, so only the message
        // tells the two apart.
        int result;
    } cases[] = {
        {seekPulsesOfKnownQuantity, 1, "Нет памяти для ppDw!", 0},
        {seekPulsesOfKnownQuantity, 2, "Нет памяти для ppDw[m]!", 0},
        {recognizePulsesOfKnownQuantity, 1, "Нет памяти для ppDw!", -1},
        {recognizePulsesOfKnownQuantity, 2, "Нет памяти для indexes!", -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        SmallCase c;
        HeaderGuard g(getChainsHeader(nullptr, 10, 5, nullptr));
        const int32_t one[] = {1};
        // A candidate with distance 77 is entered beforehand, so that clearing or changing the
        // header would be noticed.
        offerToChainsHeader(g.h, 77, 1, one, one, one, one);
        c.s.h.wDetectedPulses = 2;
        c.s.detPos[0] = 5;
        // Taken after the old detection values are planted and before the search, as the state
        // that must survive the failure.
        const TestSeries before(c.s);
        const uint16_t list[] = {1, 2};
        MessageCapture cap;
        int r;
        {
            // Armed only around the search, because the fixture and the header need working
            // allocations.
            AllocFailure f(k.failingCall);
            r = k.search(reinterpret_cast<OwnerWnd>(0x31), c.et.data(), 2, list, 10, 20, 50, g.h, &c.s.h);
        }
        EXPECT_EQ(r, k.result);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0].text, k.text);
        EXPECT_FALSE(cap.messages[0].hasCaption);
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
        // The handle is only a marker value; the test checks that it is passed on to the message
        // unchanged.
        EXPECT_EQ(cap.messages[0].owner, reinterpret_cast<OwnerWnd>(0x31));
        expectSameOutcome(c.s.h, before.h, nullptr, nullptr);
        EXPECT_EQ(g.h->wPretenders, 1);
        EXPECT_EQ(g.h->distance[0], 77);
        // Still 0, so the pulse count is not entered before the memory has been obtained. A search
        // that merely finds no chain does set it.
        EXPECT_EQ(g.h->wQuanPulses, 0);
    }
}

TEST(KnownSearch, TwoAllocationsPerCall)
{
    SmallCase c;
    const uint16_t list[] = {1, 2, 3, 4};
    // Reset after the fixture is built, so that only allocations made by the searches count.
    allocResetCount();
    seekPulsesOfKnownQuantity(nullptr, c.et.data(), 4, list, 10, 20, 50, nullptr, &c.s.h);
    EXPECT_EQ(allocCallCount(), 2);
    recognizePulsesOfKnownQuantity(nullptr, c.et.data(), 4, list, 10, 20, 50, nullptr, &c.s.h);
    // The counter runs on from the first search, so this is two more. Four etalons are listed and
    // the number stays at two per call, independent of the length of the list.
    EXPECT_EQ(allocCallCount(), 4);
}

#include "run_globals.h"
#include "series_fixtures.h"

TEST(KnownSearch, EqualsReferenceOnSynthesizedSeries)
{
    StreamGuard keep;
    Alphabet alpha;
    ASSERT_EQ(alpha.ok, 1);
    MessageCapture quiet;
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> etalon(1, 20), listLen(1, 6), pct(0, 100), shift(-8, 8);
    SeriesHeader *s = nullptr;
    int cases = 0;
    // Some drawn parameters are refused, so up to 1000 trials are allowed to reach 300 usable
    // series. The check after the loop makes sure that the number was reached.
    for (int trial = 0; cases < 300 && trial < 1000; ++trial) {
        SCOPED_TRACE(trial);
        const SynthParams p = randomSynthParams(rng, 20, 420);
        std::vector<uint16_t> sequence(p.Q + 1);
        for (auto &v : sequence)
            v = static_cast<uint16_t>(etalon(rng));
        // The previous record is passed in for reuse. If null comes back, s keeps its old value
        // and serves the next trial, and the final release covers it.
        SeriesHeader *made = getCutOffSeries(nullptr, 20, alpha.data(), 20, p.Tmin, p.Tmax, p.N, p.Q,
                                             sequence.data(), 128, p.E, s);
        if (made)
            s = made;
        if (!made || s->wImpulseQuantity != p.Q || s->dwSeriesSize != p.N)
            continue;  // parameters refused
        addNoiseToSeries(nullptr, p.noise, s, &wNoiseSeed);
        ++cases;
        std::vector<uint16_t> list(listLen(rng));
        for (auto &v : list)
            v = static_cast<uint16_t>(etalon(rng));
        int Tmin = p.Tmin, Tmax = p.Tmax;
        // Unlike the random test above, the shifted bounds stay ordered, with Tmin at least 1 and
        // Tmax not below Tmin.
        if (trial % 3 == 2) {
            Tmin = std::max(1, Tmin + shift(rng));
            Tmax = std::max(Tmin, Tmax + shift(rng));
        }
        // The counter has already been raised, so the first usable series has cases = 1 and runs
        // with P = 0, the eighth with P = 100.
        const uint16_t P = static_cast<uint16_t>(cases % 8 == 0 ? 100 : cases % 8 == 1 ? 0 : pct(rng));
        for (int which = 0; which < 2; ++which) {
            const Search real = which ? recognizePulsesOfKnownQuantity : seekPulsesOfKnownQuantity;
            const Search reference = which ? ref::recognizePulsesOfKnownQuantity : ref::seekPulsesOfKnownQuantity;
            // Both runs use the same record s here instead of copies. The result of the first is
            // saved in got, and the earlier state is put back so that the reference starts from
            // the same point.
            const Outcome before = outcomeOf(*s);
            HeaderGuard ha(getChainsHeader(nullptr, 10, s->wMaxPulses, nullptr));
            HeaderGuard hb(getChainsHeader(nullptr, 10, s->wMaxPulses, nullptr));
            const int ra = real(nullptr, alpha.data(), uint16_t(list.size()), list.data(), uint16_t(Tmin),
                                uint16_t(Tmax), P, ha.h, s);
            const Outcome got = outcomeOf(*s);
            restoreOutcome(*s, before);
            const int rb = reference(nullptr, alpha.data(), uint16_t(list.size()), list.data(), uint16_t(Tmin),
                                     uint16_t(Tmax), P, hb.h, s);
            EXPECT_EQ(ra, rb);
            expectSameOutcome(got, outcomeOf(*s));
            expectSameChains(ha.h, hb.h);
        }
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(cases, 300);
    freeSeriesHeader(nullptr, s);
}

TEST(KnownSearch, RecordsThatCannotHoldAChainAreNotSearched)
{
    struct Case {
        const char *what;
        // K = 0 leaves nothing to search for, and K = 4 with capacity 3 would need more result
        // entries than the record has.
        int K, capacity;
    } cases[] = {
        {"no pulses", 0, 3},
        {"more pulses than the record holds", 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallCase base;
        TestSeries s(40, 4, c.K, c.capacity);
        // Assigning the vector may move its storage, so bind follows to point the record at the
        // samples again.
        s.noisy = base.s.noisy;
        s.bind();
        HeaderGuard g(getChainsHeader(nullptr, 10, 5, nullptr));
        const uint16_t list[] = {1};
        EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, base.et.data(), 1, list, 10, 20, 50, g.h, &s.h), KNOWN_NO_CHAIN);
        EXPECT_EQ(recognizePulsesOfKnownQuantity(nullptr, base.et.data(), 1, list, 10, 20, 50, g.h, &s.h), -1);
        // The tuple search is given its etalon numbers as int32_t, and must refuse these records
        // in the same way as the other two.
        const int32_t tuple[] = {1};
        EXPECT_EQ(seekTuplesOfKnownQuantity(nullptr, base.et.data(), 1, tuple, 1, 10, 20, 50, g.h, &s.h),
                  KNOWN_NO_CHAIN);
        EXPECT_EQ(s.h.wDetectedPulses, 0);
        EXPECT_EQ(g.h->wPretenders, 0);
        // The requested number is entered as it stands, 0 or 4, even though nothing is searched.
        EXPECT_EQ(g.h->wQuanPulses, c.K);
    }
}

namespace {

// One-sample etalon (value e) over a series x, so that the criterion at k
// is e * (e - 2 * x[k]) whatever P.
struct OneSampleCase {
    const char *what;
    int16_t e;
    std::vector<int16_t> x;
    // First and last allowed start of each pulse, both inclusive, so equal values leave exactly
    // one start.
    std::vector<int16_t> lo, hi;  // windows; K is their number
    uint16_t Tmin, Tmax;
    std::vector<int> seekStarts;  // empty: no chain
    int32_t seekDistance;
    // Kept apart from the detection values because the two searches use different sentinels, so
    // the last two rows differ between them.
    std::vector<int> recognizeStarts;
    int32_t recognizeDistance;
};

}  // namespace

TEST(KnownSearch, ChainRulesOnHandComputedCases)
{
    // A distance is the sum of the criteria along the chain, as in -1 + -19 = -20 for the
    // inclusive bounds. In the predecessor row recognition reports the full 2000000 + 0, while
    // detection reports 999999 + 0, the limited term.
    const OneSampleCase cases[] = {
        // L = 1, -9, 1, -9, 1: the smaller of two equal ends.
        {"end tie", 1, {0, 5, 0, 5, 0}, {0}, {4}, 1, 1, {1}, -9, {1}, -9},
        // Pulse 0 only at 0 (L = -1); pulse 1 at 2 (L = -19) reaches it
        // through k - Tmin, at 3 through k - Tmax; 4 and 5 not at all.
        {"k - Tmin inclusive", 1, {1, 0, 10, 0, 0, 0}, {0, 2}, {0, 5}, 2, 3, {0, 2}, -20, {0, 2}, -20},
        {"k - Tmax inclusive", 1, {1, 0, 0, 10, 0, 0}, {0, 2}, {0, 5}, 2, 3, {0, 3}, -20, {0, 3}, -20},
        // Both starts of pulse 0 reach 3 with the same value: the smaller.
        {"backtracking tie", 1, {0, 0, 0, 0}, {0, 3}, {1, 3}, 2, 3, {0, 3}, 2, {0, 3}, 2},
        // Pulse 0 costs 1000 * 2000; pulse 1 costs 0. Detection's predecessor
        // term stops at 999999, recognition's at 999999999.
        {"predecessor sentinel", 1000, {-500, 500}, {0, 1}, {0, 1}, 1, 1, {0, 1}, 999999, {0, 1}, 2000000},
        // 4649 * 2151 = 9999999: not below detection's end sentinel.
        {"end at the sentinel", 4649, {1249}, {0}, {0}, 1, 1, {}, 0, {0}, 9999999},
    };
    for (const OneSampleCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int K = static_cast<int>(c.lo.size());
        TestEtalons et;
        et.add({c.e});
        // Round 0 runs detection and round 1 recognition, each on a new series and header, so that
        // no result carries over.
        for (int which = 0; which < 2; ++which) {
            TestSeries s(static_cast<int32_t>(c.x.size()), 1, K, K);
            s.noisy = c.x;
            s.minPos = c.lo;
            s.maxPos = c.hi;
            // The three vectors have just been replaced, and the record must refer to the new
            // storage before a search reads it.
            s.bind();
            HeaderGuard g(getChainsHeader(nullptr, 10, static_cast<uint16_t>(K), nullptr));
            const uint16_t list[] = {1};
            const std::vector<int> &starts = which ? c.recognizeStarts : c.seekStarts;
            // With one etalon in the list, both searches return 1 when a chain exists. Without
            // one, detection returns KNOWN_NO_CHAIN and recognition -1.
            if (which == 0)
                EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, et.data(), 1, list, c.Tmin, c.Tmax, 100, g.h, &s.h),
                          starts.empty() ? KNOWN_NO_CHAIN : 1);
            else
                EXPECT_EQ(recognizePulsesOfKnownQuantity(nullptr, et.data(), 1, list, c.Tmin, c.Tmax, 100, g.h, &s.h),
                          starts.empty() ? -1 : 1);
            if (starts.empty()) {
                EXPECT_EQ(s.h.wDetectedPulses, 0);
                EXPECT_EQ(g.h->wPretenders, 0);
                // Without a chain there are no starts or distances to compare, so the checks below
                // would have nothing to read.
                continue;
            }
            EXPECT_EQ(s.h.wDetectedPulses, K) << which;
            EXPECT_EQ(detected(s.h.lpDetectedPositions, K), starts) << which;
            ASSERT_EQ(g.h->wPretenders, 1) << which;
            EXPECT_EQ(g.h->distance[0], which ? c.recognizeDistance : c.seekDistance) << which;
        }
    }
}

TEST(KnownSearch, ListTiesInTheChainGoToTheEarlierEtalon)
{
    // Etalons 1 and 4 have the same samples.
    for (const uint16_t first : {uint16_t(4), uint16_t(1)}) {
        SmallCase c;
        // With first = 4 the list is 4, 1, 2, and with first = 1 it is 1, 4, 2. The twin that
        // comes first must win both outer pulses, so neither the lower nor the higher number is
        // preferred.
        const uint16_t list[] = {first, uint16_t(5 - first), 2};
        EXPECT_EQ(seekPulsesOfKnownQuantity(nullptr, c.et.data(), 3, list, 10, 20, 100, nullptr, &c.s.h), 1);
        EXPECT_EQ(detected(c.s.h.lpDetectedEtalons, 3), (std::vector<int>{first, 2, first}));
    }
}
