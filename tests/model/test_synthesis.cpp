/*
 * Checks how pulse series are built, refused and overlaid with noise, and how the numbered lists
 * are made, by replaying the library's random streams beside it. The Synthesis fixture owns one
 * series record that is handed back in on each call, so reuse, growth and release of a record are
 * exercised along with its contents. Stream states are read before a call, the same draws are
 * repeated on local copies, and the record and the global seeds are then compared with that
 * prediction. Refused calls are checked through snapshots of the record and the streams taken just
 * before them. Failed allocations are forced, and the test then looks at the messages, the
 * returned pointer and who still owns the record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capture.h"
#include "series_fixtures.h"

namespace {

const uint32_t kN = 1200;
// With these values a series holds at most 30 pulses: 30 starts spaced 40 apart span 29 * 40 + 20
// = 1180 samples, while a 31st would need 1220 of the 1200. The periods start at twice the pulse
// length, so neighbouring pulses cannot overlap.
const uint16_t kn = 20, kTmin = 40, kTmax = 181;

class Synthesis : public ::testing::Test {
protected:
    StreamGuard keep;
    Alphabet alphabet;
    // Entries number the etalons from 1, so entry v means alphabet.records[v - 1]. Calls may
    // rewrite the entries in place, which is why some tests refill or compare them.
    std::vector<uint16_t> sequence = std::vector<uint16_t>(64);
    // TearDown frees whatever this points to, so it must follow the pointer the last call
    // returned, including null when a call has released the record.
    SeriesHeader *rec = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(alphabet.ok, 1);
        for (size_t i = 0; i < sequence.size(); ++i)
            sequence[i] = static_cast<uint16_t>(i % 20 + 1);
    }
    void TearDown() override { freeSeriesHeader(nullptr, rec); }

    // The current record goes in for reuse but the result is not stored in rec. A test has to
    // assign it, or assert that the same pointer came back.
    SeriesHeader *make(uint16_t Q, uint16_t E = 100, uint32_t N = kN, uint16_t Tmin = kTmin, uint16_t Tmax = kTmax,
                       uint16_t n = kn)
    {
        return getCutOffSeries(nullptr, alphabet.count(), alphabet.data(), n, Tmin, Tmax, N, Q, sequence.data(), 128,
                               E, rec);
    }
};

// Everything a refused call must leave as it was.
struct RecordSnapshot {
    SeriesHeader fields;
    std::vector<int16_t> block;
    std::vector<PulseHeader *> list;

    explicit RecordSnapshot(const SeriesHeader *h) : fields(*h)
    {
        // One allocation starts at lpPureData: two runs of dwSeriesCapacity samples followed by
        // thirteen runs of wPulsesCapacity entries. Copying by capacity instead of by current size
        // also catches writes past the used part.
        block.assign(h->lpPureData, h->lpPureData + 2 * h->dwSeriesCapacity + 13 * h->wPulsesCapacity);
        list.assign(h->lpPulsesList, h->lpPulsesList + h->wPulsesListCapacity);
    }
    bool same(const SeriesHeader *h) const
    {
        // The fields are compared first and include the array pointers, so a record that was
        // reallocated fails here before its new arrays are read using the old lengths.
        return std::memcmp(&fields, h, sizeof fields) == 0 &&
               std::equal(block.begin(), block.end(), h->lpPureData) &&
               std::equal(list.begin(), list.end(), h->lpPulsesList);
    }
};

struct StreamStates {
    // Six members of the same 16-bit type leave no padding between them, which the memcmp below
    // depends on. A member of another size could bring in bytes with no defined value.
    uint16_t position, cutBegin, cutEnd, pulseCount, offset, gap;
    static StreamStates now()
    {
        return {wPositionSeed, wCutBeginSeed, wCutEndSeed, wPulseCountSeed, wSubsetOffsetSeed, wSubsetGapSeed};
    }
    bool operator==(const StreamStates &o) const
    {
        return std::memcmp(this, &o, sizeof o) == 0;
    }
};

// A stream state whose next draw r gives (r >> shift) mod m == want.
uint16_t stateGiving(int shift, int m, int want)
{
    // Tries each 16-bit state in turn. The draw advances the copy t, so the value returned is the
    // state before the draw, ready to be stored in a seed.
    for (uint32_t s = 0; s < 65536; ++s) {
        uint16_t t = static_cast<uint16_t>(s);
        if ((getRandomUniform(&t) >> shift) % m == want)
            return static_cast<uint16_t>(s);
    }
    // Zero also stands for "no such state", so a caller that cannot tolerate a miss has to check
    // the resulting draw itself.
    return 0;
}

}  // namespace

TEST_F(Synthesis, WholePulsesOfTheDefaultSeries)
{
    StreamStates before = StreamStates::now();
    std::vector<uint16_t> expectedSequence(sequence.begin(), sequence.end());
    rec = make(20);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->dwSeriesSize, kN);
    EXPECT_EQ(rec->wMaxPulses, 30);
    EXPECT_EQ(rec->wMinPulses, 6);
    EXPECT_EQ(rec->wNoiseLevel, 0);
    EXPECT_EQ(rec->wAmplitude, 128);
    EXPECT_EQ(rec->wTmin, kTmin);
    EXPECT_EQ(rec->wTmax, kTmax);
    EXPECT_EQ(rec->wImpulseSize, kn);
    EXPECT_EQ(rec->wImpulseQuantity, 20);
    EXPECT_EQ(rec->wPulsesListSize, 20);
    // The record refers to the caller's etalon headers by address and does not hold copies of
    // them, so the alphabet must outlive the record's use.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rec->lpPulsesList[i], &alphabet.records[i]);
    EXPECT_EQ(rec->lpFirstPulse, &alphabet.records[sequence[0] - 1]);
    EXPECT_EQ(std::vector<uint16_t>(sequence.begin(), sequence.end()), expectedSequence);

    // The expected series is silence with each whole pulse written at the position the record
    // reports. Plain assignment is enough because starts at least 40 apart keep 20-sample pulses
    // separate.
    std::vector<int16_t> expected(kN, 0);
    for (int p = 0; p < 20; ++p) {
        EXPECT_EQ(rec->lpPulseEtalons[p], sequence[p]);
        EXPECT_EQ(rec->lpCutBegins[p], 0);
        EXPECT_EQ(rec->lpCutEnds[p], kn - 1);
        EXPECT_EQ(rec->lpDetectedPositions[p], -1);
        EXPECT_EQ(rec->lpDetectedEtalons[p], 0);
        EXPECT_EQ(rec->lpDetectedCutBegins[p], 0);
        EXPECT_EQ(rec->lpDetectedCutEnds[p], 0);
        const int16_t *x = alphabet.records[sequence[p] - 1].lpData;
        for (int j = 0; j < kn; ++j)
            expected[rec->lpPositions[p] + j] = x[j];
    }
    EXPECT_EQ(std::vector<int16_t>(rec->lpPureData, rec->lpPureData + kN), expected);
    EXPECT_EQ(std::vector<int16_t>(rec->lpNoisyData, rec->lpNoisyData + kN), expected);
    // Anchor index and start, then one start per further pulse; one cut draw
    // of each kind per pulse, even for whole pulses.
    EXPECT_EQ(wPositionSeed, advanced(before.position, 21));
    // Cut draws are spent at level 100 too, so changing the level does not shift the cut streams
    // for later series.
    EXPECT_EQ(wCutBeginSeed, advanced(before.cutBegin, 20));
    EXPECT_EQ(wCutEndSeed, advanced(before.cutEnd, 20));
    EXPECT_EQ(wPulseCountSeed, before.pulseCount);
    EXPECT_EQ(wSubsetOffsetSeed, before.offset);
}

TEST_F(Synthesis, SameStreamStatesGiveTheSameSeries)
{
    StreamStates before = StreamStates::now();
    rec = make(17, 60);
    ASSERT_NE(rec, nullptr);
    std::vector<int16_t> first(rec->lpPureData, rec->lpPureData + kN);
    std::vector<int16_t> cuts(rec->lpCutBegins, rec->lpCutBegins + 17);
    // Only these three streams feed a series of fixed count without a subset, so putting them back
    // is enough to repeat it.
    wPositionSeed = before.position;
    wCutBeginSeed = before.cutBegin;
    wCutEndSeed = before.cutEnd;
    ASSERT_EQ(make(17, 60), rec);
    EXPECT_EQ(std::vector<int16_t>(rec->lpPureData, rec->lpPureData + kN), first);
    EXPECT_EQ(std::vector<int16_t>(rec->lpCutBegins, rec->lpCutBegins + 17), cuts);
    // Without the reset the streams have moved on and the series differs.
    ASSERT_EQ(make(17, 60), rec);
    // The second call left the streams advanced, so this one starts from different states although
    // its arguments are the same.
    EXPECT_NE(std::vector<int16_t>(rec->lpPureData, rec->lpPureData + kN), first);
}

TEST_F(Synthesis, PulseCountAtTheBoundsIsAcceptedOutsideRefused)
{
    rec = make(10);
    ASSERT_NE(rec, nullptr);
    // Both ends of the range belong to it: 6 and 30 pulses are accepted without a message.
    for (uint16_t Q : {uint16_t(6), uint16_t(30)}) {
        MessageCapture cap;
        ASSERT_EQ(make(Q), rec);
        EXPECT_TRUE(cap.messages.empty());
        EXPECT_EQ(rec->wImpulseQuantity, Q);
    }
    struct Case {
        uint32_t N;
        uint16_t Q;
        uint16_t min, max;
    } cases[] = {{1200, 5, 6, 30}, {1200, 31, 6, 30}, {600, 16, 3, 15}, {2400, 0, 13, 60}};
    // The bounds follow the requested length, not the record's: 600 samples allow 3 to 15 pulses,
    // so 16 is refused although the record itself would take up to 30.
    for (const Case &c : cases) {
        MessageCapture cap;
        RecordSnapshot snap(rec);
        std::vector<uint16_t> seq = sequence;
        StreamStates streams = StreamStates::now();
        // The 2400-sample case asks for more than the record was made for, yet the snapshot must
        // still match. The count therefore has to be checked before the record is grown.
        EXPECT_EQ(make(c.Q, 100, c.N), rec);
        ASSERT_EQ(cap.messages.size(), 1u);
        // In each line the requested value comes first and the record's present value follows in
        // brackets. The bracketed numbers stay the same over the cases because no refused call
        // changes the record.
        std::string text = "Несовместимые входные параметры!\n\ndwSeriesSize: " + std::to_string(c.N) +
                           " [1200]\nwImpulseSize: 20 [20]\nwMinPulses: " + std::to_string(c.min) +
                           " [6]\nwMaxPulses: " + std::to_string(c.max) +
                           " [30]\nwImpulseQuantity: " + std::to_string(c.Q) + "\n\n";
        EXPECT_EQ(cap.messages[0].text, text);
        EXPECT_EQ(cap.messages[0].caption, " makeExtSeries ");
        EXPECT_EQ(cap.messages[0].style, MSG_ICONWARNING);
        EXPECT_TRUE(snap.same(rec)) << "Q " << c.Q << " N " << c.N;
        EXPECT_EQ(seq, sequence);
        EXPECT_TRUE(streams == StreamStates::now());
    }
}

TEST_F(Synthesis, RefusedCountWithoutARecordMakesNone)
{
    MessageCapture cap;
    EXPECT_EQ(make(31), nullptr);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].caption, " makeExtSeries ");
    EXPECT_EQ(cap.messages[0].text.rfind("Несовместимые входные параметры!\n\ndwSeriesSize: 1200 [1200]\n", 0), 0u);
}

TEST_F(Synthesis, ParametersThatAllowNoSeriesAreRefusedBeforeAnything)
{
    rec = make(20);
    ASSERT_NE(rec, nullptr);
    // Each row breaks one rule, and shows is the fragment of the message that names it. Limits are
    // hit by one where possible: a period of 19 for a 20-sample pulse, a series of 19 samples,
    // etalons of 20 samples when 21 are asked for.
    struct Case {
        uint16_t n, Tmin, Tmax;
        uint32_t N;
        const char *shows;
    } cases[] = {
        {20, 0, 181, 1200, "wTmin = 0"},
        {20, 100, 90, 1200, "wTmin (100) > wTmax (90)"},
        {0, 40, 181, 1200, "wImpulseSize = 0"},
        {20, 10, 19, 1200, "wImpulseSize (20) > wTmax (19)"},
        {20, 40, 181, 0, "dwSeriesSize = 0"},
        {20, 40, 181, 19, "wImpulseSize (20) > dwSeriesSize (19)"},
        {20, 40, 181, 40000, "dwSeriesSize (40000) > 32767"},
        {21, 40, 181, 1200, "эталон 1: 20 отсчётов < wImpulseSize (21)"},
    };
    for (const Case &c : cases) {
        RecordSnapshot snap(rec);
        StreamStates streams = StreamStates::now();
        // Counting allocations proves that a refusal comes before any memory is requested, which
        // comparing the record alone could not show.
        long calls = allocCallCount();
        MessageCapture cap;
        // The same arguments go through four entry points. The three that return a record hand the
        // old one back, while makeExtSeries reports failure as 0.
        EXPECT_EQ(make(20, 100, c.N, c.Tmin, c.Tmax, c.n), rec);
        EXPECT_EQ(getRandomQuantityCutOffSeries(nullptr, 20, alphabet.data(), c.n, c.Tmin, c.Tmax, c.N, 20,
                                                sequence.data(), 128, 100, rec),
                  rec);
        EXPECT_EQ(getCutOffSeriesSequential(nullptr, 20, alphabet.data(), c.n, c.Tmin, c.Tmax, c.N, 20,
                                            sequence.data(), 128, 100, rec),
                  rec);
        EXPECT_EQ(makeExtSeries(nullptr, 20, alphabet.data(), c.n, c.Tmin, c.Tmax, c.N, 20, sequence.data(), 128,
                                100, rec),
                  0);
        ASSERT_EQ(cap.messages.size(), 4u) << c.shows;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(cap.messages[i].text.find(c.shows), std::string::npos) << cap.messages[i].text;
            EXPECT_EQ(cap.messages[i].style, MSG_ICONWARNING);
            // The first three entry points report under one shared caption, and only the direct
            // makeExtSeries call uses its own.
            EXPECT_EQ(cap.messages[i].caption, i < 3 ? " getCutOffSeries " : " makeExtSeries ");
        }
        EXPECT_TRUE(snap.same(rec)) << c.shows;
        EXPECT_TRUE(streams == StreamStates::now()) << c.shows;
        EXPECT_EQ(allocCallCount(), calls) << c.shows;
    }
    // Without a record there is nothing to keep.
    MessageCapture cap;
    EXPECT_EQ(getCutOffSeries(nullptr, 20, alphabet.data(), kn, 0, kTmax, kN, 20, sequence.data(), 128, 100,
                              nullptr),
              nullptr);
    EXPECT_EQ(cap.messages.size(), 1u);
}

TEST_F(Synthesis, MissingEtalonsOrSequenceAreRefused)
{
    rec = make(20);
    ASSERT_NE(rec, nullptr);
    RecordSnapshot snap(rec);
    MessageCapture cap;
    EXPECT_EQ(getCutOffSeries(nullptr, 0, alphabet.data(), kn, kTmin, kTmax, kN, 20, sequence.data(), 128, 100,
                              rec),
              rec);
    EXPECT_EQ(getCutOffSeries(nullptr, 20, alphabet.data(), kn, kTmin, kTmax, kN, 20, nullptr, 128, 100, rec), rec);
    // The data pointer is taken away for one call and put back at once, so the alphabet is whole
    // again when the fixture is torn down.
    int16_t *kept = alphabet.records[7].lpData;
    alphabet.records[7].lpData = nullptr;
    EXPECT_EQ(make(20), rec);
    alphabet.records[7].lpData = kept;
    ASSERT_EQ(cap.messages.size(), 3u);
    // Messages count etalons from 1, so index 7 is reported as number 8.
    EXPECT_NE(cap.messages[2].text.find("эталон 8"), std::string::npos);
    EXPECT_TRUE(snap.same(rec));
}

TEST_F(Synthesis, InvalidSequenceEntriesBecomeEtalonOne)
{
    // With 20 etalons the valid entries are 1 to 20. The values chosen sit just outside both ends
    // and at the far end of the type, with 20 as the last one that must survive.
    sequence[0] = 0;
    sequence[1] = 21;
    sequence[2] = 65535;  // -1 as a signed entry
    sequence[3] = 20;
    rec = make(6);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::vector<int16_t>(rec->lpPulseEtalons, rec->lpPulseEtalons + 4), (std::vector<int16_t>{1, 1, 1, 20}));
    // The correction is written back into the caller's own sequence, not just into the record.
    EXPECT_EQ(std::vector<uint16_t>(sequence.begin(), sequence.begin() + 4), (std::vector<uint16_t>{1, 1, 1, 20}));
    EXPECT_EQ(rec->lpFirstPulse, &alphabet.records[0]);
}

TEST_F(Synthesis, EmbeddingModes)
{
    const uint16_t Q = 10;
    const std::vector<uint16_t> base = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int32_t subset[3] = {11, 12, 13};
    rec = getCutOffSeriesHeader(nullptr, 20, kn, kTmin, kTmax, kN, nullptr);
    ASSERT_NE(rec, nullptr);

    // Draws of the multiple-random gaps with room 8 from a chosen state.
    const uint16_t gapStart = 4242;
    // Room is the number of places where three entries fit whole among ten pulses: 10 - 3 + 1 = 8,
    // so each gap is 0 to 7 pulses. The loop below repeats the gap draws on a local state.
    std::vector<uint16_t> multiple = base;
    {
        uint16_t g = gapStart;
        int k = 0;
        do {
            k += (getRandomUniform(&g) >> 1) % 8;
            // The check on k stops a copy at the last pulse, since a gap can leave fewer than
            // three places or run past the end altogether.
            for (int j = 0; j < 3 && k < Q; ++j, ++k)
                multiple[k] = static_cast<uint16_t>(subset[j]);
        } while (k < Q);
    }

    struct Case {
        // init counts pulses from 1: with init 3 the first two pulses keep their entries and the
        // subset begins at index 2.
        uint16_t mode, init;
        uint16_t offsetState;
        std::vector<uint16_t> expected;
        // A gapDraws of -1 means the number of draws depends on the gaps that came up, so the
        // check is only that the stream moved.
        long offsetDraws, gapDraws;
    } cases[] = {
        {4, 1, 0, {11, 12, 13, 11, 12, 13, 11, 12, 13, 11}, 0, 0},
        {2, 1, 0, {11, 12, 13, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
        {5, 1, stateGiving(1, 3, 2), {13, 11, 12, 13, 11, 12, 13, 11, 12, 13}, 1, 0},
        {5, 1, stateGiving(1, 3, 0), {11, 12, 13, 11, 12, 13, 11, 12, 13, 11}, 1, 0},
        {1, 1, stateGiving(1, 8, 4), {1, 2, 3, 4, 11, 12, 13, 8, 9, 10}, 1, 0},
        {1, 1, stateGiving(1, 8, 7), {1, 2, 3, 4, 5, 6, 7, 11, 12, 13}, 1, 0},
        {1, 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12}, 0, 0},   // no room: copied where it starts, cut at Q
        {3, 1, 0, multiple, 0, -1},
        {4, 3, 0, {1, 2, 11, 12, 13, 11, 12, 13, 11, 12}, 0, 0},
        {4, 12, 0, base, 0, 0},                               // starts beyond the last pulse
        {5, 12, 0, base, 1, 0},                               // the phase is drawn all the same
        {0, 1, 0, base, 0, 0},
        {6, 1, 0, base, 0, 0},
    };
    for (const Case &c : cases) {
        setSelectedSubset(nullptr, subset, 3, c.mode, c.init, rec);
        // The previous case embedded its subset into the sequence, so the base has to be restored
        // or the untouched places would show old entries.
        sequence.assign(base.begin(), base.end());
        wSubsetOffsetSeed = c.offsetState;
        wSubsetGapSeed = gapStart;
        ASSERT_EQ(make(Q), rec);
        EXPECT_EQ(sequence, c.expected) << "mode " << c.mode << " init " << c.init;
        for (int p = 0; p < Q; ++p)
            EXPECT_EQ(rec->lpPulseEtalons[p], c.expected[p]);
        EXPECT_EQ(wSubsetOffsetSeed, advanced(c.offsetState, c.offsetDraws)) << "mode " << c.mode;
        if (c.gapDraws == 0)
            EXPECT_EQ(wSubsetGapSeed, gapStart) << "mode " << c.mode;
        else
            EXPECT_NE(wSubsetGapSeed, gapStart);
    }
}

TEST_F(Synthesis, SubsetEntriesThatAreNotHeldReadAsEtalonOne)
{
    // 12 entries handed to a record with room for 10: the shifted embedding
    // starting at phase 10 reaches entries the record does not hold.
    rec = getCutOffSeriesHeader(nullptr, 20, kn, kTmin, kTmax, 400, nullptr);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->wPulsesCapacity, 10);
    // The record was made for 10 pulses, since 10 * 40 fills its 400 samples. Subset entries 10
    // and 11 (the values 12 and 13) are therefore not held, although the subset's size still
    // counts 12.
    int32_t subset[12] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    setSelectedSubset(nullptr, subset, 12, 5, 1, rec);
    // The 7s act as a marker: reading past the subset would put etalon 7 into the first two
    // pulses, whereas the expected result there is etalon 1.
    rec->lpTupleFirst[0] = 7;  // the memory right after the subset array
    rec->lpTupleFirst[1] = 7;
    // At phase 10 the pulses read subset entries 10, 11, 0, 1 and so on. The first two fall
    // outside the record and become 1, then the held values 2 to 9 follow.
    wSubsetOffsetSeed = stateGiving(1, 12, 10);
    ASSERT_EQ(make(10, 100, 400), rec);
    EXPECT_EQ(std::vector<uint16_t>(sequence.begin(), sequence.begin() + 10),
              (std::vector<uint16_t>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // After a growth that could not keep the subset, its place holds zeros.
    ASSERT_EQ(getCutOffSeriesHeader(nullptr, 20, kn, 160, kTmax, 800, rec), rec);
    ASSERT_EQ(rec->wCurrentSubsetSize, 12);
    // Mode 4 repeats the subset from its start without a phase draw, so each of the five pulses
    // reads a zero, which is not a valid etalon number and turns into 1.
    rec->wSubsetEmployment = 4;
    ASSERT_EQ(make(5, 100, 800, 160), rec);
    EXPECT_EQ(std::vector<uint16_t>(sequence.begin(), sequence.begin() + 5), std::vector<uint16_t>(5, 1));
}

TEST_F(Synthesis, ZeroLevelCanStartTheWindowAtAnyEnergeticSample)
{
    // An etalon with energy only in its first four samples.
    std::vector<int16_t> shape(kn, 0);
    shape[0] = 3;
    shape[1] = -5;
    shape[2] = 7;
    shape[3] = 2;
    // A single etalon means that sequence entries above 1 are out of range and fall back to it, so
    // the fixture's sequence can be used as it is.
    PulseHeader single = {kn, kn, 1, shape.data()};
    std::vector<int> seenBegin(kn, 0);
    for (int run = 0; run < 200; ++run) {
        rec = getCutOffSeries(nullptr, 1, &single, kn, kTmin, kTmax, kN, 20, sequence.data(), 128, 0, rec);
        ASSERT_NE(rec, nullptr);
        for (int p = 0; p < 20; ++p) {
            int b = rec->lpCutBegins[p], e = rec->lpCutEnds[p];
            // A window starting at sample 4 or later would hold no energy, so 3 is the last start
            // allowed even at level 0.
            ASSERT_LE(b, 3);
            ASSERT_GE(e, b);
            ASSERT_LT(e, kn);
            EXPECT_GT(energyOf(shape.data(), b, e), 0);
            ++seenBegin[b];
        }
    }
    // 200 runs of 20 pulses give 4000 starts over four choices, enough for each start to be
    // expected at least once.
    for (int b = 0; b <= 3; ++b)
        EXPECT_GT(seenBegin[b], 0) << "begin " << b;
}

TEST_F(Synthesis, OutOfMemory)
{
    {
        MessageCapture cap;
        AllocFailure fail(1);
        EXPECT_EQ(make(20), nullptr);
        // The failure is reported twice, first by the code that allocates the record and then by
        // its caller.
        ASSERT_EQ(cap.messages.size(), 2u);
        EXPECT_EQ(cap.messages[0].text, "Нет памяти для newSeriesHeader!");
        EXPECT_EQ(cap.messages[1].text, "Не могу выделить память для lpSeriesHeader!");
        EXPECT_EQ(cap.messages[1].caption, " getCutOffSeries ");
        EXPECT_EQ(cap.messages[1].style, MSG_ICONWARNING);
    }
    rec = make(20);
    ASSERT_NE(rec, nullptr);
    {
        // Growing the record fails: it is freed and null comes back.
        MessageCapture cap;
        AllocFailure fail(1);
        SeriesHeader *grown = make(20, 100, 2400);
        EXPECT_EQ(grown, nullptr);
        // The old record has already been freed, so rec must take the null result. Keeping the old
        // pointer would make TearDown free it a second time.
        rec = grown;
        ASSERT_EQ(cap.messages.size(), 2u);
        EXPECT_EQ(cap.messages[0].text, "Нет памяти для newSeriesHeader->lpPureData!");
        EXPECT_EQ(cap.messages[1].text, "Не могу выделить память для lpSeriesHeader!");
    }
    rec = make(20);
    ASSERT_NE(rec, nullptr);
    {
        // The prefix sums: the record comes back rewritten up to that point.
        MessageCapture cap;
        AllocFailure fail(1);
        // The invalid entry shows how far the call got: it is already corrected to 1 when the
        // allocation fails.
        sequence[0] = 0;
        // 600 samples and 10 pulses fit in the existing record, so nothing needs to grow and the
        // first allocation to fail is the one for the prefix sums.
        ASSERT_EQ(make(10, 100, 600), rec);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0].text, "Нет памяти для PartialEnergy!");
        EXPECT_FALSE(cap.messages[0].hasCaption);
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
        EXPECT_EQ(rec->dwSeriesSize, 600u);
        EXPECT_EQ(rec->wImpulseQuantity, 20);  // not yet written
        EXPECT_EQ(rec->lpPulsesList[3], &alphabet.records[3]);
        EXPECT_EQ(rec->lpPulseEtalons[0], 1);
        for (uint32_t i = 0; i < 600; ++i)
            ASSERT_EQ(rec->lpPureData[i], 0);
    }
}

TEST_F(Synthesis, RandomPulseCount)
{
    uint16_t countState = wPulseCountSeed;
    for (int run = 0; run < 50; ++run) {
        uint16_t r = getRandomUniform(&countState);
        // The count argument of 999 lies far outside the range and has no effect here, because the
        // count is drawn instead.
        rec = getRandomQuantityCutOffSeries(nullptr, 20, alphabet.data(), kn, kTmin, kTmax, kN, 999,
                                            sequence.data(), 128, 100, rec);
        ASSERT_NE(rec, nullptr);
        // The range 6 to 30 has 25 values. A draw of 103, for example, gives 103 >> 2 = 25, 25 %
        // 25 = 0 and so 6 pulses.
        EXPECT_EQ(rec->wImpulseQuantity, 6 + (r >> 2) % 25);
        EXPECT_EQ(wPulseCountSeed, countState);
    }
    // No count fits: null without a message, and the record is released
    // (the leak checker would report it otherwise).
    MessageCapture cap;
    // Three pulses 21 apart would span 2 * 21 + 20 = 62 samples, so at most two fit into 50.
    SeriesHeader *none = getRandomQuantityCutOffSeries(nullptr, 20, alphabet.data(), 20, 21, 21, 50, 3,
                                                       sequence.data(), 128, 100, rec);
    EXPECT_EQ(none, nullptr);
    rec = none;
    EXPECT_TRUE(cap.messages.empty());
    // An empty range takes no draw, so the count stream stays where the last successful run left
    // it.
    EXPECT_EQ(wPulseCountSeed, countState);
}

TEST_F(Synthesis, NoiseIsAddedToThePureSeriesAndWraps)
{
    rec = make(5, 100, 200, 20, 60);
    ASSERT_NE(rec, nullptr);
    // The extreme values are written by hand so that even a small noise value can push a sum out
    // of the 16-bit range.
    rec->lpPureData[0] = 32767;
    rec->lpPureData[1] = -32768;
    std::vector<int16_t> pure(rec->lpPureData, rec->lpPureData + 200);

    int16_t state = 10597;
    addNoiseToSeries(nullptr, 0, rec, &state);
    EXPECT_EQ(std::vector<int16_t>(rec->lpNoisyData, rec->lpNoisyData + 200), pure);
    // Each sample costs 12 uniform draws, and level 0 spends them as well: 200 samples move the
    // state on by 2400 draws.
    EXPECT_EQ(static_cast<uint16_t>(state), advanced(10597, 12 * 200));
    EXPECT_EQ(rec->wNoiseLevel, 0);

    for (int round = 0; round < 2; ++round) {  // noise never accumulates
        // Restarting from the same state must give the same noisy data in both rounds. If noise
        // were added to the earlier noisy series, the second round would differ.
        state = 10597;
        addNoiseToSeries(nullptr, 20, rec, &state);
        EXPECT_EQ(rec->wNoiseLevel, 20);
        uint16_t copy = 10597;
        for (int i = 0; i < 200; ++i) {
            int16_t g = static_cast<int16_t>(getRandomGauss(&copy, 0, 20));
            EXPECT_EQ(rec->lpNoisyData[i], static_cast<int16_t>(pure[i] + g)) << i;
        }
        EXPECT_EQ(static_cast<uint16_t>(state), copy);
    }
    // The first draw from 10597 is 21: the top sample wraps to the bottom.
    EXPECT_EQ(rec->lpNoisyData[0], static_cast<int16_t>(32767 + 21));
    // The top sample comes out as 32767 + 21 - 65536 = -32748 in the noisy series, while the pure
    // one keeps 32767 for the next round of noise.
    EXPECT_EQ(std::vector<int16_t>(rec->lpPureData, rec->lpPureData + 200), pure);
}

TEST(RequiredList, CountsFromOneAndReplacesTheOldList)
{
    uint16_t *list = getRequiredList(nullptr, 20, nullptr);
    ASSERT_NE(list, nullptr);
    for (uint16_t i = 0; i < 20; ++i)
        EXPECT_EQ(list[i], i + 1);
    list = getRequiredList(nullptr, 3, list);  // the old list is freed
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(list, list + 3), (std::vector<uint16_t>{1, 2, 3}));
    freeRequiredList(list);
    freeRequiredList(nullptr);
}

TEST(RequiredList, OutOfMemoryLosesTheOldListToo)
{
    uint16_t *list = getRequiredList(nullptr, 20, nullptr);
    ASSERT_NE(list, nullptr);
    MessageCapture cap;
    AllocFailure fail(1);
    // The old list is released even though no new one is made, so list must not be used or freed
    // after this call.
    EXPECT_EQ(getRequiredList(nullptr, 20, list), nullptr);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].text, "Нет памяти для newList!");
    EXPECT_EQ(cap.messages[0].caption, " getRequiredList ");
    EXPECT_EQ(cap.messages[0].style, MSG_OK);
}

TEST_F(Synthesis, DrawsFollowThePlacementOrder)
{
    // Etalon 1 is flat (60 per sample): at E = 50 the first kept sample is
    // r mod 10 and the window then reaches b + 10 + r' mod (10 - b).
    std::fill(sequence.begin(), sequence.end(), 1);
    // Ten flat samples hold exactly half the energy, and a window has to exceed that, so it needs
    // eleven. Start b = 3 thus reaches sample 13 at least and 19 at most.
    const uint16_t Q = 12;
    wPositionSeed = stateGiving(2, Q, 5);  // anchor pulse 5: pulses on both sides
    // Copies are taken before the call, since the call advances the global seeds.
    uint16_t position = wPositionSeed, cutBegin = wCutBeginSeed, cutEnd = wCutEndSeed;
    const int anchor = (getRandomUniform(&position) >> 2) % Q;
    ASSERT_EQ(anchor, 5);
    // For anchor 5 of 12 pulses this gives 5 to 11 and then 4 down to 0. Cuts are drawn in this
    // order too, so comparing them by pulse index alone would pair the wrong draws.
    std::vector<int> order;
    for (int p = anchor; p < Q; ++p)
        order.push_back(p);
    for (int p = anchor - 1; p >= 0; --p)
        order.push_back(p);
    rec = make(Q, 50);
    ASSERT_NE(rec, nullptr);
    // The second position draw places the anchor within its own bounds; each
    // further draw places the next pulse, forward to the last, then backward
    // to the first, within its bounds and Tmin to Tmax of its placed neighbour.
    int lo = rec->lpMinPositions[anchor], hi = rec->lpMaxPositions[anchor];
    EXPECT_EQ(rec->lpPositions[anchor], lo + (getRandomUniform(&position) >> 2) % (hi - lo + 1));
    for (int p : order) {
        if (p == anchor)
            continue;
        int neighbour = rec->lpPositions[p > anchor ? p - 1 : p + 1];
        // With a neighbour at 300, the following pulse may start from 340 to 481 and the preceding
        // one from 119 to 260, before the pulse's own limits narrow the range.
        int low = std::max<int>(rec->lpMinPositions[p], p > anchor ? neighbour + kTmin : neighbour - kTmax);
        int high = std::min<int>(rec->lpMaxPositions[p], p > anchor ? neighbour + kTmax : neighbour - kTmin);
        ASSERT_LE(low, high) << "pulse " << p;
        EXPECT_EQ(rec->lpPositions[p], low + (getRandomUniform(&position) >> 2) % (high - low + 1)) << "pulse " << p;
    }
    EXPECT_EQ(wPositionSeed, position);
    for (int p : order) {
        int b = getRandomUniform(&cutBegin) % 10;
        int e = b + 10 + getRandomUniform(&cutEnd) % (10 - b);
        EXPECT_EQ(rec->lpCutBegins[p], b) << "pulse " << p << " anchor " << anchor;
        EXPECT_EQ(rec->lpCutEnds[p], e) << "pulse " << p << " anchor " << anchor;
    }
}

TEST_F(Synthesis, SequentialOutOfMemory)
{
    rec = getCutOffSeriesSequential(nullptr, 20, alphabet.data(), kn, kTmin, kTmax, kN, 20, sequence.data(), 128,
                                    100, nullptr);
    ASSERT_NE(rec, nullptr);
    MessageCapture cap;
    AllocFailure fail(1);
    // The record already fits these arguments, so the first allocation is the one for the prefix
    // sums. Calling the inner function directly gives a result of 0 and a single message, and the
    // record still belongs to the fixture.
    EXPECT_EQ(makeExtSeriesSequential(nullptr, 20, alphabet.data(), kn, kTmin, kTmax, kN, 20, sequence.data(), 128,
                                      100, rec),
              0);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].text, "Нет памяти для PartialEnergy!");
    EXPECT_FALSE(cap.messages[0].hasCaption);
}

TEST_F(Synthesis, WindowsFollowTheTruncatedThreshold)
{
    // One pulse filling the series. For each etalon and level: the last
    // admissible first sample kmax and, for each first sample b, the last
    // sample m before the random extension, worked out by hand.
    struct Case {
        std::vector<int16_t> x;
        uint16_t E;
        // A start is admissible while the sum of squares from there to the end exceeds the
        // threshold. For {3, 0, 0, 4, 0} at 60 the threshold is 25 * 60 / 100 = 15, and sample 3
        // alone gives 16, so kmax is 3.
        int kmax;
        // The energy must be strictly greater than the threshold. For {1, 1, 1} with threshold 1,
        // one sample is not enough, so start 0 reaches sample 1 and start 1 reaches sample 2.
        std::vector<int> m;  // by b
    } cases[] = {
        {{1, 1, 1}, 66, 1, {1, 2}},  // threshold 198 / 100 = 1, not 2
        {{3, 0, 0, 4, 0}, 60, 3, {3, 3, 3, 3}},
        {{2, 0, 0}, 0, 0, {0}},
        {{-2, 1, -1}, 50, 0, {0}},
    };
    for (Case &c : cases) {
        const uint16_t n = static_cast<uint16_t>(c.x.size());
        PulseHeader single = {n, n, 1, c.x.data()};
        for (int run = 0; run < 30; ++run) {
            uint16_t cutBegin = wCutBeginSeed, cutEnd = wCutEndSeed;
            // Pulse length, both periods and series length are all n, which leaves position 0 as
            // the one possible place, so sample indices in the series and in the etalon coincide.
            rec = getCutOffSeries(nullptr, 1, &single, n, n, n, n, 1, sequence.data(), 128, c.E, rec);
            ASSERT_NE(rec, nullptr);
            int b = getRandomUniform(&cutBegin) % (c.kmax + 1);
            int m = c.m[b];
            // The extension can add up to n - 1 - m samples. For {2, 0, 0} m is 0, so the end is
            // 0, 1 or 2.
            int e = m + getRandomUniform(&cutEnd) % (n - m);
            ASSERT_EQ(rec->lpPositions[0], 0);
            EXPECT_EQ(rec->lpCutBegins[0], b) << "E " << c.E << " run " << run;
            EXPECT_EQ(rec->lpCutEnds[0], e) << "E " << c.E << " run " << run;
            for (int j = 0; j < n; ++j)
                EXPECT_EQ(rec->lpPureData[j], j >= b && j <= e ? c.x[j] : 0) << "E " << c.E << " sample " << j;
        }
    }
}
