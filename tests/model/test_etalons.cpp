/*
 * Pins down the alphabet builder, the shape generators, the resamplers and the pulse record
 * allocator, mostly by exact sample values. In a full alphabet, records 0 to 9 hold five fixed
 * shapes, each followed by its negation, and records 10 to 19 hold clipped noise drawn from one
 * running stream. Building over existing records is part of the contract: buffers that are large
 * enough are reused, smaller ones are replaced with a notice, and a failed allocation leaves the
 * records empty. Messages and allocation failures are handled by scoped objects, which must exist
 * before the call under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture.h"
#include "series_fixtures.h"

namespace {

// Copies wSize samples, the length in use, and not wBufferSize, which may be larger after a build
// with shorter etalons.
std::vector<int16_t> samples(const PulseHeader &p)
{
    return std::vector<int16_t>(p.lpData, p.lpData + p.wSize);
}

}  // namespace

TEST(Etalons, DeterministicShapesOfTheDefaultAlphabet)
{
    Alphabet a;
    ASSERT_EQ(a.ok, 1);
    const auto &r = a.records;
    EXPECT_EQ(samples(r[0]), std::vector<int16_t>(20, 60));
    // The level is 2 * 128 / 3 - 1 = 84 in integer arithmetic, and sample i is 84 * sin(pi * (i +
    // 1) / 21) truncated: the first is 12.5, stored as 12.
    EXPECT_EQ(samples(r[2]), (std::vector<int16_t>{12, 24, 36, 47, 57, 65, 72, 78, 81, 83, 83, 81, 78, 72, 65,
                                                   57, 47, 36, 24, 12}));
    std::vector<int16_t> e5 = samples(r[4]);
    EXPECT_EQ(std::vector<int16_t>(e5.begin(), e5.begin() + 5), (std::vector<int16_t>{24, 47, 65, 78, 83}));
    EXPECT_EQ(std::vector<int16_t>(e5.end() - 3, e5.end()), (std::vector<int16_t>{-65, -47, -24}));
    std::vector<int16_t> e7 = samples(r[6]);
    // This shape passes through zero at every fifth sample, 0, 5, 10 and 15, so those samples must
    // be exactly 0 without rounding residue.
    EXPECT_EQ(std::vector<int16_t>(e7.begin(), e7.begin() + 7), (std::vector<int16_t>{0, 117, 87, -90, -147, 0, 112}));
    EXPECT_EQ(e7[5], 0);
    EXPECT_EQ(e7[10], 0);
    EXPECT_EQ(e7[15], 0);
    std::vector<int16_t> e9 = samples(r[8]);
    EXPECT_EQ(std::vector<int16_t>(e9.begin(), e9.begin() + 6), (std::vector<int16_t>{0, 102, 115, 117, 118, 91}));
    EXPECT_EQ(std::vector<int16_t>(e9.end() - 2, e9.end()), (std::vector<int16_t>{3, 2}));
}

TEST(Etalons, EnergiesAndMirrors)
{
    Alphabet a;
    // Negation leaves the squares unchanged, so energies come in equal pairs. The rectangle gives
    // 20 * 60 * 60 = 72000.
    const int64_t energies[10] = {72000, 72000, 72834, 72834, 72834, 72834, 71797, 71797, 72156, 72156};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(energyOf(a.records[k].lpData, 0, 19), energies[k]) << "etalon " << k + 1;
    for (int k = 1; k < 10; k += 2)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(a.records[k].lpData[i], -a.records[k - 1].lpData[i]) << "etalon " << k + 1 << " sample " << i;
}

TEST(Etalons, NoiseShapedEtalonsAreClippedGaussians)
{
    Alphabet a;
    std::vector<int16_t> e11 = samples(a.records[10]);
    EXPECT_EQ(std::vector<int16_t>(e11.begin(), e11.begin() + 4), (std::vector<int16_t>{-55, 66, -105, -15}));
    // Both limits must be reached among the 200 noise samples; otherwise the range checks would
    // also pass for noise that was never clipped.
    bool hitTop = false, hitBottom = false;
    for (int k = 10; k < 20; ++k)
        for (int16_t v : samples(a.records[k])) {
            EXPECT_LE(v, 127);
            EXPECT_GE(v, -128);
            hitTop |= v == 127;
            hitBottom |= v == -128;
        }
    EXPECT_TRUE(hitTop);
    EXPECT_TRUE(hitBottom);
    // The stream continues from etalon to etalon: 11 and 12 differ.
    EXPECT_NE(samples(a.records[10]), samples(a.records[11]));
}

TEST(Etalons, RecordFields)
{
    Alphabet a;
    for (uint16_t k = 0; k < 20; ++k) {
        EXPECT_EQ(a.records[k].wNumber, k + 1);
        EXPECT_EQ(a.records[k].wSize, 20);
        EXPECT_EQ(a.records[k].wBufferSize, 20);
        EXPECT_NE(a.records[k].lpData, nullptr);
    }
}

TEST(Etalons, SecondBuildReusesBuffersAndRedrawsOnlyNoise)
{
    StreamGuard keep;
    Alphabet a;
    std::vector<int16_t *> buffers;
    std::vector<std::vector<int16_t>> before;
    for (auto &r : a.records) {
        buffers.push_back(r.lpData);
        before.push_back(samples(r));
    }
    // The 10 noise etalons of 20 samples make 200 values, at 12 stream steps each. Starting again
    // from 123 would repeat the first noise and break the inequality below.
    wEtalonNoiseSeed = advanced(123, 12 * 200);  // where the first build left it
    MessageCapture cap;
    // Read after the first build, so the comparison covers the second build alone and proves that
    // it allocated nothing.
    long calls = allocCallCount();
    ASSERT_EQ(makeEtalons(nullptr, 128, 20, 20, a.data()), 1);
    EXPECT_EQ(allocCallCount(), calls);
    EXPECT_TRUE(cap.messages.empty());
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(a.records[k].lpData, buffers[k]);
        if (k < 10)
            EXPECT_EQ(samples(a.records[k]), before[k]) << "etalon " << k + 1;
        else
            EXPECT_NE(samples(a.records[k]), before[k]) << "etalon " << k + 1;
    }
}

TEST(Etalons, LongerEtalonsReplaceSmallBuffersWithANotice)
{
    StreamGuard keep;
    // Buffers of 10 samples are too small for the 20 asked for below. All 20 records are replaced,
    // yet a single notice is expected.
    Alphabet a(20, 10);
    ASSERT_EQ(a.ok, 1);
    MessageCapture cap;
    ASSERT_EQ(makeEtalons(nullptr, 128, 20, 20, a.data()), 1);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].text, "Предварительное освобождение памяти!");
    EXPECT_EQ(cap.messages[0].caption, "Отладка");
    EXPECT_EQ(cap.messages[0].style, MSG_ICONWARNING);
    for (auto &r : a.records) {
        EXPECT_EQ(r.wBufferSize, 20);
        EXPECT_EQ(r.wSize, 20);
    }
    EXPECT_EQ(a.records[2].lpData[19], 12);  // the full 20-sample half sine

    // Shorter etalons keep the larger buffers.
    cap.clear();
    // Only wSize shrinks to 5. Keeping wBufferSize at 20 lets a later build of up to 20 samples
    // reuse the memory.
    ASSERT_EQ(makeEtalons(nullptr, 128, 20, 5, a.data()), 1);
    EXPECT_TRUE(cap.messages.empty());
    EXPECT_EQ(a.records[0].wBufferSize, 20);
    EXPECT_EQ(a.records[0].wSize, 5);
}

TEST(Etalons, ShapeParametersFollowTheAmplitude)
{
    // A = 64: half sine 2A / 3 - 1 = 41, radio 6A / 5 + 2 = 78 with front 5,
    // video (7A + 4) / 8 + 6 = 62 with front 4; the rectangle and the sine
    // period keep their level of 60 and 84; noise is clipped to 63 and -64.
    Alphabet a(20, 20, 64);
    ASSERT_EQ(a.ok, 1);
    // The expected shapes come from the generators themselves, so this test checks the parameters
    // passed to them; their sample values are pinned in the other tests.
    std::vector<int16_t> half(20), period(20), radio(20), video(20);
    makeHalfSinePulse(41, 20, half.data());
    makeSinePeriodPulse(84, 20, period.data());
    makeRadioPulse(78, 5, 4, 20, radio.data());
    makeVideoPulse(62, 4, 20, video.data());
    EXPECT_EQ(samples(a.records[0]), std::vector<int16_t>(20, 60));
    EXPECT_EQ(samples(a.records[2]), half);
    EXPECT_EQ(samples(a.records[4]), period);
    EXPECT_EQ(samples(a.records[6]), radio);
    EXPECT_EQ(samples(a.records[8]), video);
    bool hitTop = false, hitBottom = false;
    for (int k = 10; k < 20; ++k)
        for (int16_t v : samples(a.records[k])) {
            EXPECT_LE(v, 63);
            EXPECT_GE(v, -64);
            hitTop |= v == 63;
            hitBottom |= v == -64;
        }
    EXPECT_TRUE(hitTop);
    EXPECT_TRUE(hitBottom);
}

TEST(Etalons, FewRecordsGetOnlyTheFirstShapes)
{
    Alphabet a(3, 20);
    ASSERT_EQ(a.ok, 1);
    // Three records end with the upright half sine, whose negation would have been the fourth. No
    // noise record is reached.
    EXPECT_EQ(a.records[2].lpData[0], 12);
    EXPECT_EQ(a.records[1].lpData[0], -60);
}

TEST(Etalons, OutOfMemoryFreesTheBuffersMadeSoFar)
{
    StreamGuard keep;
    // Null pointers and zero buffer sizes mark the records as having no memory yet, so the build
    // has to allocate for them.
    std::vector<PulseHeader> recs(20, PulseHeader{0, 0, 0, nullptr});
    MessageCapture cap;
    {
        // The fourth allocation fails, after earlier ones have succeeded. The inner scope ends the
        // forced failure before the later build, which must work normally.
        AllocFailure fail(4);
        EXPECT_EQ(makeEtalons(nullptr, 128, 20, 20, recs.data()), 0);
    }
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(cap.messages[0].text, "Не могу выделить память!");
    EXPECT_FALSE(cap.messages[0].hasCaption);
    EXPECT_EQ(cap.messages[0].style, MSG_ICONWARNING);
    for (auto &r : recs) {
        EXPECT_EQ(r.lpData, nullptr);
        // Pointer and size must be cleared together: a size left at 20 beside a null pointer would
        // look like a buffer fit for reuse.
        EXPECT_EQ(r.wBufferSize, 0);
    }
    // Nothing is left allocated (the leak checker would report it), and a
    // later build succeeds on the same records.
    EXPECT_EQ(makeEtalons(nullptr, 128, 20, 20, recs.data()), 1);
    for (auto &r : recs)
        kvFree(r.lpData);
}

TEST(Resample, TableOfCases)
{
    // Interpolation truncates the step from the left neighbour, not the final value. For {0, 100,
    // 0} stretched to 4, sample 1 is 0 + 200 / 3 = 66, and sample 2 is 100 - 100 / 3 = 100 - 33 =
    // 67.
    struct Case {
        std::vector<int16_t> src;
        int16_t dstLength;
        std::vector<int16_t> expected;
    } cases[] = {
        {{0, 10, 20, 30, 40}, 3, {0, 20, 40}},
        {{0, 10, 20}, 5, {0, 5, 10, 15, 20}},
        {{0, -10}, 4, {0, -3, -6, -10}},  // quotients truncate toward zero
        {{5, 9, -4, 7}, 4, {5, 9, -4, 7}},
        {{1, 2, 3, 4, 5, 6, 7}, 3, {1, 4, 7}},
        {{0, 100, 0}, 4, {0, 66, 67, 0}},
        {{7}, 4, {7, 7, 7, 7}},  // a single sample stays constant
        {{3, 8}, 1, {8}},        // one destination sample takes the last
    };
    for (const Case &c : cases) {
        // The filler 12345 occurs in no expected result, so an element left unwritten is noticed.
        std::vector<int16_t> dst(c.dstLength, 12345);
        std::vector<int16_t> inv(c.dstLength, 12345);
        int16_t len = static_cast<int16_t>(c.src.size());
        // The return value is the index of the last destination sample, hence -1 for an empty
        // destination.
        EXPECT_EQ(resamplePulse(len, c.src.data(), c.dstLength, dst.data()), c.dstLength - 1);
        EXPECT_EQ(dst, c.expected);
        EXPECT_EQ(resampleInvertedPulse(len, c.src.data(), c.dstLength, inv.data()), c.dstLength - 1);
        for (int i = 0; i < c.dstLength; ++i)
            EXPECT_EQ(inv[i], -c.expected[i]);
    }
}

TEST(Shapes, HalfSineFromZeroAndEmptyLengths)
{
    int16_t out[20];
    makeHalfSinePulseFromZero(100, 20, out);
    // Here sample i is 100 * sin(pi * i / 20), so the pulse starts at 0 and peaks at index 10, but
    // ends on 15 without returning to 0.
    EXPECT_EQ(std::vector<int16_t>(out, out + 20),
              (std::vector<int16_t>{0, 15, 30, 45, 58, 70, 80, 89, 95, 98, 100, 98, 95, 89, 80, 70, 58, 45, 30, 15}));
    // A single variable serves as the buffer, so even one sample written for a zero length would
    // change it.
    int16_t guard = 777;
    makeHalfSinePulseFromZero(100, 0, &guard);
    makeRadioPulse(100, 0, 4, 0, &guard);
    makeVideoPulse(100, 0, 0, &guard);
    EXPECT_EQ(resamplePulse(0, &guard, 0, &guard), -1);
    EXPECT_EQ(guard, 777);
}

TEST(Shapes, HalfSineEndSamplesAreNotZero)
{
    // The angle step is pi / (n + 1), which puts both zeros of the sine just outside the pulse and
    // the peak at index 4 of 9.
    int16_t out[9];
    makeHalfSinePulse(1000, 9, out);
    EXPECT_EQ(out[0], 309);  // sin(pi / 10) * 1000
    EXPECT_EQ(out[4], 1000);
    EXPECT_EQ(out[8], 309);
}

TEST(PulseRecord, CopiesOrZeroesTheSamples)
{
    const int16_t src[4] = {1, -2, 3, -4};
    PulseHeader *p = getPulseHeader(nullptr, 4, 7, src);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wBufferSize, 4);
    EXPECT_EQ(p->wSize, 4);
    EXPECT_EQ(p->wNumber, 7);
    EXPECT_EQ(std::vector<int16_t>(p->lpData, p->lpData + 4), std::vector<int16_t>(src, src + 4));
    EXPECT_EQ(freePulseHeader(nullptr, p), nullptr);

    // A null source asks for zeroed samples and is not an error.
    PulseHeader *z = getPulseHeader(nullptr, 3, 1, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(std::vector<int16_t>(z->lpData, z->lpData + 3), std::vector<int16_t>(3, 0));
    EXPECT_EQ(freePulseHeader(nullptr, z), nullptr);
    EXPECT_EQ(freePulseHeader(nullptr, nullptr), nullptr);
}

TEST(PulseRecord, OutOfMemory)
{
    const char *texts[] = {"Нет памяти для newPulseHeader!", "Нет памяти для newPulseHeader->lpData!"};
    // Failure 1 hits the record itself and failure 2 its sample buffer, each with its own text.
    // Both helpers are created anew in each pass, so counting and capture restart.
    for (int k = 1; k <= 2; ++k) {
        MessageCapture cap;
        AllocFailure fail(k);
        EXPECT_EQ(getPulseHeader(nullptr, 4, 1, nullptr), nullptr);
        ASSERT_EQ(cap.messages.size(), 1u);
        EXPECT_EQ(cap.messages[0].text, texts[k - 1]);
        EXPECT_FALSE(cap.messages[0].hasCaption);
        EXPECT_EQ(cap.messages[0].style, MSG_OK);
    }
}
