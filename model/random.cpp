// The 15-bit generator with its streams, the Gaussian built from it and the
// etalon-sequence generator.
#include <cstdint>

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

int32_t getRandomGauss(uint16_t *state, int32_t mean, int32_t sd)
{
    int32_t sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += getRandomUniform(state);
    // The product fits 32 bits for sd up to 10922; it is formed in 64 bits so
    // that a larger deviation scales on instead of wrapping, and the result
    // saturates at the 32-bit range.
    int64_t product = static_cast<int64_t>(sum - 196608) * sd;
    int64_t scaled = product >= 0 ? product >> 15 : -((-product + 32767) >> 15);  // floor(product / 32768)
    int64_t value = scaled + mean;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint16_t getSequenceRandom()
{
    dwSequenceSeed = dwSequenceSeed * 214013u + 2531011u;
    return static_cast<uint16_t>((dwSequenceSeed >> 16) & 0x7FFFu);
}
