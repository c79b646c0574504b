// The 15-bit generator with its streams, the Gaussian built from it and the
// etalon-sequence generator.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "series_header.h"

uint16_t wPositionSeed = 12345;
uint16_t wCutBeginSeed = 7737;
uint16_t wCutEndSeed = 3373;
uint16_t wPulseCountSeed = 13579;
uint16_t wSubsetOffsetSeed = 11357;
uint16_t wSubsetGapSeed = 11357;
uint16_t wEtalonNoiseSeed = 123;

uint32_t dwSequenceSeed = 1;

uint16_t getRandomUniform(uint16_t *state)
{
    uint32_t next = (static_cast<uint32_t>(*state) * 12869u + 6925u) & 0xFFFFu;
    *state = static_cast<uint16_t>(next & 0x7FFFu);
    return *state;
}

namespace {

// The generator's k-step constants for k = 1..12: k draws take the state s
// to a[k - 1] * s + c[k - 1] (mod 2^15).
void stepConstants(uint16_t *a, uint16_t *c)
{
    uint32_t ak = 1, ck = 0;
    for (int k = 0; k < 12; ++k) {
        ak = (ak * 12869u) & 0x7FFFu;
        ck = (ck * 12869u + 6925u) & 0x7FFFu;
        a[k] = static_cast<uint16_t>(ak);
        c[k] = static_cast<uint16_t>(ck);
    }
}

// Twelve draws depend only on the low 15 bits of the state: their sum per
// state, made once, and the state after them, s -> a12 * s + c12 (mod 2^15).
struct TwelveDraws {
    uint32_t sum[32768];
    uint32_t a12, c12;
    bool made;
};
TwelveDraws twelve;

const TwelveDraws &twelveDraws()
{
    if (!twelve.made) {
        for (uint32_t s = 0; s < 32768; ++s) {
            uint16_t t = static_cast<uint16_t>(s);
            uint32_t sum = 0;
            for (int i = 0; i < 12; ++i)
                sum += getRandomUniform(&t);
            twelve.sum[s] = sum;
        }
        uint16_t a[12], c[12];
        stepConstants(a, c);
        twelve.a12 = a[11];
        twelve.c12 = c[11];
        twelve.made = true;
    }
    return twelve;
}

// floor((sum - 196608) * sd / 32768) + mean, saturated to 32 bits. The
// product fits 32 bits for sd up to 10922; it is formed in 64 bits so that
// a larger deviation scales on instead of wrapping.
inline int32_t scaledGauss(uint32_t sum, int32_t mean, int32_t sd)
{
    const int64_t product = static_cast<int64_t>(static_cast<int32_t>(sum) - 196608) * sd;
    // floor(product / 32768): g++ shifts signed values arithmetically.
    const int64_t scaled = product >> 15;
    const int64_t value = scaled + mean;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t getRandomGauss(uint16_t *state, int32_t mean, int32_t sd)
{
    const TwelveDraws &d = twelveDraws();
    const uint32_t s = *state & 0x7FFFu;
    *state = static_cast<uint16_t>((d.a12 * s + d.c12) & 0x7FFFu);
    return scaledGauss(d.sum[s], mean, sd);
}

#if defined(__SSE2__)
// The twelve draws of one state at once: draw k is a_k s + c_k (mod 2^15),
// a_k and c_k being the generator's k-step constants; 16-bit products keep
// the low 16 bits, enough for mod 2^15. No table, so the row does not pull
// 128 KB through the cache.
void addRandomGauss(uint16_t *state, int32_t sd, const int16_t *from, int16_t *to, uint32_t count)
{
    alignas(16) uint16_t a[16] = {}, c[16] = {};
    stepConstants(a, c);
    const uint32_t a12 = a[11], c12 = c[11];
    const __m128i aLo = _mm_load_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i aHi = _mm_load_si128(reinterpret_cast<const __m128i *>(a + 8));
    const __m128i cLo = _mm_load_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i cHi = _mm_load_si128(reinterpret_cast<const __m128i *>(c + 8));
    const __m128i mask = _mm_set1_epi16(0x7FFF), ones = _mm_set1_epi16(1);
    uint32_t s = *state;
    for (uint32_t i = 0; i < count; ++i) {
        s &= 0x7FFFu;
        const __m128i v = _mm_set1_epi16(static_cast<int16_t>(s));
        const __m128i lo = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(v, aLo), cLo), mask);
        const __m128i hi = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(v, aHi), cHi), mask);
        __m128i sum = _mm_add_epi32(_mm_madd_epi16(lo, ones), _mm_madd_epi16(hi, ones));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
        const int32_t g = scaledGauss(static_cast<uint32_t>(_mm_cvtsi128_si32(sum)), 0, sd);
        s = a12 * s + c12;  // the state after the twelfth draw
        to[i] = static_cast<int16_t>(from[i] + static_cast<int16_t>(g));
    }
    if (count > 0)
        *state = static_cast<uint16_t>(s & 0x7FFFu);
}
#else
void addRandomGauss(uint16_t *state, int32_t sd, const int16_t *from, int16_t *to, uint32_t count)
{
    const TwelveDraws &d = twelveDraws();
    uint32_t s = *state;
    for (uint32_t i = 0; i < count; ++i) {
        s &= 0x7FFFu;
        const int32_t g = scaledGauss(d.sum[s], 0, sd);
        s = d.a12 * s + d.c12;
        to[i] = static_cast<int16_t>(from[i] + static_cast<int16_t>(g));
    }
    if (count > 0)
        *state = static_cast<uint16_t>(s & 0x7FFFu);
}
#endif

uint16_t getSequenceRandom()
{
    dwSequenceSeed = dwSequenceSeed * 214013u + 2531011u;
    return static_cast<uint16_t>((dwSequenceSeed >> 16) & 0x7FFFu);
}
