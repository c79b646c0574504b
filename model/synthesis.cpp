// Series synthesis: embedding of the current subset, placement of the pulses,
// cutting of their windows, noise, and the default required list.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "alloc.h"
#include "series_header.h"

namespace {

const uint32_t kMaxSeriesLength = 32767;  // starts are signed 16-bit

int64_t maxOf(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t minOf(int64_t a, int64_t b) { return a < b ? a : b; }

// Admissible start bounds of pulse p of Q.
int64_t lowBound(int64_t p, int64_t Q, int64_t N, int64_t Tmin, int64_t Tmax)
{
    // Two limits meet here: p steps of at least Tmin from a first start at 0 or later, and Q - p
    // steps of at most Tmax that must still reach N. For N = 100, Tmin = 20, Tmax = 30, Q = 4,
    // pulse 3 gets max(60, 70) = 70.
    return maxOf(p * Tmin, N - Tmax * (Q - p));
}

int64_t highBound(int64_t p, int64_t Q, int64_t N, int64_t n, int64_t Tmin, int64_t Tmax)
{
    // The first start is at most Tmax - n, and the last one must not pass N - n with Tmin left for
    // each pulse between. With n = 10 and the numbers used in lowBound, pulse 0 gets min(20, 30) =
    // 20 and pulse 3 gets min(110, 90) = 90.
    return minOf((p + 1) * Tmax - n, N - n - Tmin * (Q - p - 1));
}

// A random value in [lo, hi] from the position stream.
int64_t drawStart(int64_t lo, int64_t hi)
{
    // The range must not be empty: hi = lo - 1 would make the divisor 0. For lo = 10, hi = 14 and
    // r = 53, 53 >> 2 is 13 and 13 % 5 is 3, so the start is 13.
    int32_t r = getRandomUniform(&wPositionSeed);
    return lo + (r >> 2) % (hi - lo + 1);
}

// The numbers in brackets are those the record still holds from before, so this has to run ahead
// of resetSeries.
void showPulseCountRefusal(OwnerWnd owner, uint32_t N, uint16_t n, uint16_t minPulses, uint16_t maxPulses,
                           uint16_t Q, const SeriesHeader *rec)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Несовместимые входные параметры!\n\n"
                  "dwSeriesSize: %d [%d]\n"
                  "wImpulseSize: %d [%d]\n"
                  "wMinPulses: %d [%d]\n"
                  "wMaxPulses: %d [%d]\n"
                  "wImpulseQuantity: %d\n\n",
                  static_cast<int>(N), static_cast<int>(rec->dwSeriesSize), static_cast<int>(n),
                  static_cast<int>(rec->wImpulseSize), static_cast<int>(minPulses),
                  static_cast<int>(rec->wMinPulses), static_cast<int>(maxPulses),
                  static_cast<int>(rec->wMaxPulses), static_cast<int>(Q));
    showMessage(owner, text, " makeExtSeries ", MSG_ICONWARNING);
}

// Repeats the range test of both builders, so that buildSeries can recognise a wrong pulse count
// without touching a record.
bool pulseCountFits(uint32_t N, uint16_t n, uint16_t Tmin, uint16_t Tmax, uint16_t Q)
{
    uint16_t minPulses, maxPulses;
    seriesPulseBounds(N, n, Tmin, Tmax, &minPulses, &maxPulses);
    return Q >= minPulses && Q <= maxPulses;
}

// The record can hold a series of these sizes.
bool recordHolds(const SeriesHeader *rec, uint32_t N, uint16_t maxPulses, uint16_t etalonCount)
{
    // The pulse capacity is compared with maxPulses, not with the requested Q, because the
    // sequential placement finds its own count and may go up to that maximum.
    return rec->lpPureData != nullptr && rec->dwSeriesCapacity >= N && rec->wPulsesCapacity >= maxPulses &&
           rec->lpPulsesList != nullptr && rec->wPulsesListCapacity >= etalonCount;
}

int refuseRecord(OwnerWnd owner)
{
    showMessage(owner, "Запись ряда не вмещает ряд с этими параметрами!", " makeExtSeries ", MSG_ICONWARNING);
    return 0;
}

// Steps shared by both placements before any pulse is written: sizes,
// the etalon list and a clear pure series.
void resetSeries(SeriesHeader *rec, uint32_t N, uint16_t minPulses, uint16_t maxPulses, int16_t A,
                 uint16_t etalonCount, PulseHeader *etalons)
{
    rec->dwSeriesSize = N;
    rec->wMaxPulses = maxPulses;
    rec->wMinPulses = minPulses;
    rec->wNoiseLevel = 0;
    rec->wAmplitude = A;
    rec->wPulsesListSize = etalonCount;
    // The record keeps addresses into the caller's array, not copies, so that array must stay in
    // place as long as the list is used.
    for (uint16_t i = 0; i < etalonCount; ++i)
        rec->lpPulsesList[i] = &etalons[i];
    // cutAndWrite stores just the kept samples, so the gaps and the cut-off edges are zero only
    // through this clearing.
    std::memset(rec->lpPureData, 0, N * sizeof(int16_t));
}

// Work space for the n + 1 prefix sums of cutAndWrite; null after a message.
int64_t *newPrefixSums(OwnerWnd owner, uint16_t n)
{
    // The builder that asks for this block owns it and releases it with kvFree; the extra entry
    // holds the leading zero sum.
    int64_t *energy = kvAllocArray<int64_t>(n + 1u);
    if (energy == nullptr)
        showMessage(owner, "Нет памяти для PartialEnergy!", nullptr, MSG_OK);
    return energy;
}

// Chooses the kept window of pulse p, writes it at start s and records the
// pulse. energy holds n + 1 prefix sums of work space.
void cutAndWrite(SeriesHeader *rec, int p, int64_t s, uint16_t n, uint16_t E, int64_t *energy)
{
    // Etalon numbers count from 1, and lpPulseEtalons[p] must already hold a valid one; both
    // builders store it before calling here.
    const int16_t *x = rec->lpPulsesList[rec->lpPulseEtalons[p] - 1]->lpData;
    // energy[i] becomes the sum of squares of samples 0 to i - 1, so samples b to m - 1 carry
    // energy[m] - energy[b]. The sums need 64 bits, as one square alone can reach 2^30.
    energy[0] = 0;
    for (int i = 0; i < n; ++i)
        energy[i + 1] = energy[i] + static_cast<int64_t>(x[i]) * x[i];
    int64_t total = energy[n];
    int64_t thr = (static_cast<int64_t>(E) * total) / 100;

    // Finds the first sample after which at most thr of the energy is left; the window may begin
    // no later than that. Four samples of 10 with E = 50 give sums 0, 100, 200, 300, 400 and thr =
    // 200, so v = 1 is the first to pass (400 - 200 <= 200) and kmax = 1.
    int32_t kmax = n - 1;
    for (int32_t v = 0; v < n; ++v) {
        if (total - energy[v + 1] <= thr) {
            kmax = v;
            break;
        }
    }
    int32_t b = getRandomUniform(&wCutBeginSeed) % (kmax + 1);
    // Moves the end left while samples b to m - 1 alone still exceed thr, so m is the earliest end
    // that keeps more than E percent. In the same example b = 0 stops at m = 2 and b = 1 at m = 3.
    // An all-zero etalon, or E of 100 or more, gives b = 0 and m = n - 1, which keeps the whole
    // etalon.
    int32_t m = n - 1;
    while (m > b && energy[m] - energy[b] > thr)
        --m;
    // m is at most n - 1, so the divisor is at least 1 and e stays between m and the last sample.
    int32_t e = m + getRandomUniform(&wCutEndSeed) % (n - m);

    // Samples are assigned, not added: when Tmin is less than n two windows can overlap, and the
    // one written later wins there.
    for (int32_t j = b; j <= e; ++j)
        rec->lpPureData[s + j] = x[j];
    // The position is where the uncut etalon would start; the first sample really written is at s
    // + b.
    rec->lpPositions[p] = static_cast<int16_t>(s);
    // Real starts are 0 or more, so -1 cannot be mistaken for one.
    rec->lpDetectedPositions[p] = -1;
    rec->lpCutBegins[p] = static_cast<int16_t>(b);
    rec->lpCutEnds[p] = static_cast<int16_t>(e);
}

void finishSeries(SeriesHeader *rec, uint16_t n, uint16_t Tmin, uint16_t Tmax, uint16_t Q, const uint16_t *sequence)
{
    rec->wTmin = Tmin;
    rec->wTmax = Tmax;
    rec->wImpulseSize = n;
    rec->wImpulseQuantity = Q;
    // Until addNoiseToSeries runs, the noisy series equals the pure one, in keeping with the noise
    // level 0 set by resetSeries.
    std::memcpy(rec->lpNoisyData, rec->lpPureData, rec->dwSeriesSize * sizeof(int16_t));
    // sequence[0] must be a valid etalon number by now; both builders replace bad entries in the
    // sequence itself for this reason.
    rec->lpFirstPulse = rec->lpPulsesList[sequence[0] - 1];
}

// Subset entry j, or 0 for an entry the record does not hold.
uint16_t subsetEntry(const SeriesHeader *rec, uint32_t j)
{
    // Etalon numbers start at 1, so a 0 fails the range check in makeExtSeries and is replaced
    // there by etalon 1.
    return j < rec->wPulsesCapacity ? static_cast<uint16_t>(rec->lpCurrentSubset[j]) : 0;
}

// Overwrites entries of the caller's sequence below Q with the record's subset; entries it does
// not reach keep the caller's values.
void embedCurrentSubset(const SeriesHeader *rec, uint16_t Q, uint16_t *sequence)
{
    const int32_t S = rec->wCurrentSubsetSize;
    if (S <= 0)
        return;
    int32_t k = rec->wSubsetInitPosition > 0 ? rec->wSubsetInitPosition - 1 : 0;
    // k is captured by reference, so a copy goes on where the previous one ended, and it is cut
    // short when it meets Q.
    auto copyFrom = [&](int32_t j0) {
        for (int32_t j = j0; j < S && k < Q; ++j, ++k)
            sequence[k] = subsetEntry(rec, static_cast<uint32_t>(j));
    };
    // Number of offsets at which the whole subset still fits: Q = 10, k = 2, S = 3 gives 6, and
    // the largest offset, 5, fills entries 7 to 9. At 0 or below no offset is drawn.
    const int32_t room = Q - k - S + 1;
    switch (rec->wSubsetEmployment) {
    case 1:  // single random
        if (room > 0)
            k += (getRandomUniform(&wSubsetOffsetSeed) >> 1) % room;
        copyFrom(0);
        break;
    case 2:  // single fixed
        copyFrom(0);
        break;
    case 3:  // multiple random
        // S > 0 makes k grow on every pass, so the loop ends. room keeps its first value, so a
        // late gap may carry k past Q; then nothing more is copied.
        do {
            if (room > 0)
                k += (getRandomUniform(&wSubsetGapSeed) >> 1) % room;
            copyFrom(0);
        } while (k < Q);
        break;
    case 4:  // complete
        do
            copyFrom(0);
        while (k < Q);
        break;
    case 5: {  // shifted complete
        // The first copy starts inside the subset and the following ones are whole: 1 2 3 with
        // phase 2 gives 3 1 2 3 1 2 3.
        int32_t phase = (getRandomUniform(&wSubsetOffsetSeed) >> 1) % S;
        copyFrom(phase);
        do
            copyFrom(0);
        while (k < Q);
        break;
    }
    default:
        break;
    }
}

// The next start of the left-to-right placement can be followed by further
// starts that end the series within Tmax of its end.
bool canEndSeries(int64_t s, int64_t N, int64_t n, int64_t Tmin, int64_t Tmax)
{
    int64_t room = N - n - s;
    if (room < 0)
        return false;
    // Fewest steps of Tmax, rounded up, that bring a start to N - Tmax or later, compared with the
    // most steps of Tmin that fit before N - n. With N = 100, n = 10, Tmin = 28, Tmax = 30, s = 65
    // needs one step, but 25 / 28 = 0 fit, so it is rejected.
    int64_t stepsNeeded = s >= N - Tmax ? 0 : (N - Tmax - s + Tmax - 1) / Tmax;
    return stepsNeeded <= room / Tmin;
}

}  // namespace

// Returns null when the parameters are usable, otherwise the first problem found, in a static
// buffer that the next call overwrites. The placement relies on these limits: Tmin >= 1 keeps
// canEndSeries from dividing by 0, and n <= Tmax keeps the first upper bound from going negative.
const char *seriesParametersProblem(uint16_t etalonCount, const PulseHeader *etalons, uint16_t n, uint16_t Tmin,
                                    uint16_t Tmax, uint32_t N, const uint16_t *sequence)
{
    static char text[256];
    if (Tmin == 0)
        std::snprintf(text, sizeof text, "wTmin = 0");
    else if (Tmin > Tmax)
        std::snprintf(text, sizeof text, "wTmin (%u) > wTmax (%u)", Tmin, Tmax);
    else if (n == 0)
        std::snprintf(text, sizeof text, "wImpulseSize = 0");
    else if (n > Tmax)
        std::snprintf(text, sizeof text, "wImpulseSize (%u) > wTmax (%u)", n, Tmax);
    else if (N == 0)
        std::snprintf(text, sizeof text, "dwSeriesSize = 0");
    else if (n > N)
        std::snprintf(text, sizeof text, "wImpulseSize (%u) > dwSeriesSize (%lu)", n, static_cast<unsigned long>(N));
    else if (N > kMaxSeriesLength)
        std::snprintf(text, sizeof text, "dwSeriesSize (%lu) > %lu", static_cast<unsigned long>(N),
                      static_cast<unsigned long>(kMaxSeriesLength));
    else if (etalonCount == 0 || etalons == nullptr)
        std::snprintf(text, sizeof text, "нет эталонов");
    else if (sequence == nullptr)
        std::snprintf(text, sizeof text, "нет последовательности эталонов");
    else {
        // Samples 0 to n - 1 of an etalon are read when a pulse is cut, so a shorter one is
        // refused even if the sequence does not use it.
        for (uint16_t i = 0; i < etalonCount; ++i) {
            if (etalons[i].lpData == nullptr || etalons[i].wSize < n) {
                std::snprintf(text, sizeof text, "эталон %u: %u отсчётов < wImpulseSize (%u)", i + 1u,
                              etalons[i].lpData == nullptr ? 0u : static_cast<unsigned>(etalons[i].wSize), n);
                return text;
            }
        }
        return nullptr;
    }
    return text;
}

int checkSeriesParameters(OwnerWnd owner, const char *caption, uint16_t etalonCount, const PulseHeader *etalons,
                          uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N, const uint16_t *sequence)
{
    const char *problem = seriesParametersProblem(etalonCount, etalons, n, Tmin, Tmax, N, sequence);
    if (problem == nullptr)
        return 1;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Недопустимые параметры ряда: %s!\n\n"
                  "wTmin: %u\nwTmax: %u\nwImpulseSize: %u\ndwSeriesSize: %lu\n\n"
                  "Нужно 1 <= wTmin <= wTmax, 1 <= wImpulseSize <= wTmax, "
                  "wImpulseSize <= dwSeriesSize <= %lu.",
                  problem, Tmin, Tmax, n, static_cast<unsigned long>(N), static_cast<unsigned long>(kMaxSeriesLength));
    showMessage(owner, text, caption, MSG_ICONWARNING);
    return 0;
}

int makeExtSeries(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons, uint16_t n, uint16_t Tmin,
                  uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence, int16_t A, uint16_t E,
                  SeriesHeader *record)
{
    if (record == nullptr)
        return 0;
    if (!checkSeriesParameters(owner, " makeExtSeries ", etalonCount, etalons, n, Tmin, Tmax, N, sequence))
        return 0;
    uint16_t minPulses, maxPulses;
    seriesPulseBounds(N, n, Tmin, Tmax, &minPulses, &maxPulses);
    if (Q < minPulses || Q > maxPulses) {
        showPulseCountRefusal(owner, N, n, minPulses, maxPulses, Q, record);
        return 0;
    }
    if (!recordHolds(record, N, maxPulses, etalonCount))
        return refuseRecord(owner);

    // The previous series is lost from here on, so the refusals above must stay ahead of this
    // call.
    resetSeries(record, N, minPulses, maxPulses, A, etalonCount, etalons);
    // Runs before the loop below so that the embedded entries pass the same range check as the
    // caller's own.
    embedCurrentSubset(record, Q, sequence);

    for (uint16_t p = 0; p < Q; ++p) {
        int16_t num = static_cast<int16_t>(sequence[p]);
        if (num < 1 || num > etalonCount) {
            num = 1;
            sequence[p] = 1;
        }
        record->lpPulseEtalons[p] = num;
        record->lpDetectedEtalons[p] = 0;
        record->lpDetectedCutBegins[p] = 0;
        record->lpDetectedCutEnds[p] = 0;
        record->lpCutBegins[p] = 0;
        record->lpCutEnds[p] = static_cast<int16_t>(n - 1);
    }

    int64_t *energy = newPrefixSums(owner, n);
    if (energy == nullptr)
        return 0;

    for (uint16_t p = 0; p < Q; ++p) {
        record->lpMinPositions[p] = static_cast<int16_t>(lowBound(p, Q, N, Tmin, Tmax));
        record->lpMaxPositions[p] = static_cast<int16_t>(highBound(p, Q, N, n, Tmin, Tmax));
    }

    // One random pulse is placed first, anywhere within its own bounds, and the others are then
    // placed outward from it on both sides.
    int32_t anchor = (getRandomUniform(&wPositionSeed) >> 2) % Q;
    int64_t start = drawStart(record->lpMinPositions[anchor], record->lpMaxPositions[anchor]);
    cutAndWrite(record, anchor, start, n, E, energy);
    int64_t s = start;
    // The pulse's own bounds are narrowed to Tmin..Tmax from its neighbour. With N = 100, n = 10,
    // Tmin = 20, Tmax = 30, Q = 4 and pulse 1 at 25, pulse 2 has bounds 40..70 and is drawn from
    // 45..55.
    for (int32_t p = anchor + 1; p < Q; ++p) {
        s = drawStart(maxOf(record->lpMinPositions[p], s + Tmin), minOf(record->lpMaxPositions[p], s + Tmax));
        cutAndWrite(record, p, s, n, E, energy);
    }
    // Returns to the anchor and mirrors the distances for the pulses before it; in the same
    // example pulse 0 is drawn from 0..5.
    s = start;
    for (int32_t p = anchor - 1; p >= 0; --p) {
        s = drawStart(maxOf(record->lpMinPositions[p], s - Tmax), minOf(record->lpMaxPositions[p], s - Tmin));
        cutAndWrite(record, p, s, n, E, energy);
    }

    finishSeries(record, n, Tmin, Tmax, Q, sequence);
    kvFree(energy);
    return 1;
}

int makeExtSeriesSequential(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons, uint16_t n,
                            uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence,
                            int16_t A, uint16_t E, SeriesHeader *record)
{
    if (record == nullptr)
        return 0;
    if (!checkSeriesParameters(owner, " makeExtSeries ", etalonCount, etalons, n, Tmin, Tmax, N, sequence))
        return 0;
    uint16_t minPulses, maxPulses;
    seriesPulseBounds(N, n, Tmin, Tmax, &minPulses, &maxPulses);
    // Q is only checked here; the number of pulses really placed comes out of the draws below.
    if (Q < minPulses || Q > maxPulses) {
        showMessage(owner, "Несовместимые входные параметры!", " makeExtSeries ", MSG_ICONWARNING);
        return 0;
    }
    if (!recordHolds(record, N, maxPulses, etalonCount))
        return refuseRecord(owner);

    resetSeries(record, N, minPulses, maxPulses, A, etalonCount, etalons);

    int64_t *energy = newPrefixSums(owner, n);
    if (energy == nullptr)
        return 0;

    const int64_t len = N, width = n, tmin = Tmin, tmax = Tmax;
    // A start is admissible when the series can still end properly after it;
    // the chosen start is the (r >> 2) mod count-th admissible one of the range.
    // A candidate beyond the last start N - n ends the series (allowed only
    // when the previous start already lies within Tmax of the end).
    auto drawAdmissible = [&](int64_t lo, int64_t hi, bool mayEnd) {
        // Both passes apply the same test: the first counts, the second walks to the picked
        // candidate, so a successful draw takes a single random number.
        int64_t count = 0;
        for (int64_t v = lo; v <= hi; ++v)
            if (v > len - width ? mayEnd : canEndSeries(v, len, width, tmin, tmax))
                ++count;
        // len lies beyond the last start len - width, so the callers' test for the end catches it
        // too.
        if (count == 0)
            return len;  // no admissible start: ends the placement
        int64_t pick = (getRandomUniform(&wPositionSeed) >> 2) % count;
        for (int64_t v = lo; v <= hi; ++v)
            if (v > len - width ? mayEnd : canEndSeries(v, len, width, tmin, tmax))
                if (pick-- == 0)
                    return v;
        return hi;
    };

    // These are lowBound for the largest count and highBound for the smallest, both at pulse 0:
    // the widest range of first starts over the permitted counts.
    int64_t firstLo = maxOf(0, len - tmax * maxPulses);
    int64_t firstHi = minOf(tmax - width, len - width - tmin * (minPulses - 1));
    int64_t s = drawAdmissible(firstLo, firstHi, false);
    if (s > len - width) {
        kvFree(energy);
        return 0;
    }
    uint16_t count = 0;
    while (true) {
        int16_t num = static_cast<int16_t>(sequence[count]);
        if (num < 1 || num > etalonCount) {
            // A bad entry gets a random etalon here, whereas makeExtSeries puts etalon 1.
            num = static_cast<int16_t>((getRandomUniform(&wPulseCountSeed) >> 2) % etalonCount + 1);
            sequence[count] = static_cast<uint16_t>(num);
        }
        record->lpPulseEtalons[count] = num;
        record->lpDetectedEtalons[count] = 0;
        record->lpDetectedCutBegins[count] = 0;
        record->lpDetectedCutEnds[count] = 0;
        cutAndWrite(record, count, s, n, E, energy);
        ++count;
        // With N = 100, n = 10, Tmin = 20, Tmax = 30, a pulse at 65 may not be the last, so the
        // next comes from 85..90. After one at 70 the candidates are 90..100, and the ten above 90
        // end the series.
        s = drawAdmissible(s + tmin, s + tmax, s >= len - tmax);
        if (s > len - width || count >= maxPulses)  // the second never happens after a start that fits
            break;
    }

    // Both bounds depend on the final count, so they can be filled in only after the placement has
    // ended.
    for (uint16_t p = 0; p < count; ++p) {
        record->lpMinPositions[p] = static_cast<int16_t>(lowBound(p, count, N, Tmin, Tmax));
        record->lpMaxPositions[p] = static_cast<int16_t>(highBound(p, count, N, n, Tmin, Tmax));
    }
    finishSeries(record, n, Tmin, Tmax, count, sequence);
    kvFree(energy);
    return 1;
}

namespace {

typedef int (*SeriesBuilder)(OwnerWnd, uint16_t, PulseHeader *, uint16_t, uint16_t, uint16_t, uint32_t, uint16_t,
                             uint16_t *, int16_t, uint16_t, SeriesHeader *);

// Returns the record the caller must keep from now on: the old one after a refusal, the one from
// getCutOffSeriesHeader otherwise, or null.
SeriesHeader *buildSeries(SeriesBuilder build, OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons,
                          uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence,
                          int16_t A, uint16_t E, SeriesHeader *old)
{
    // Refusals come before the record is touched, so it keeps the previous
    // series whole.
    if (!checkSeriesParameters(owner, " getCutOffSeries ", etalonCount, etalons, n, Tmin, Tmax, N, sequence))
        return old;
    // The builder finds the same misfit and returns before resetSeries, so this call only shows
    // the message with the old sizes.
    if (old != nullptr && !pulseCountFits(N, n, Tmin, Tmax, Q)) {
        build(owner, etalonCount, etalons, n, Tmin, Tmax, N, Q, sequence, A, E, old);  // shows the refusal
        return old;
    }
    SeriesHeader *rec = getCutOffSeriesHeader(owner, etalonCount, n, Tmin, Tmax, N, old);
    if (rec == nullptr) {
        showMessage(owner, "Не могу выделить память для lpSeriesHeader!", " getCutOffSeries ", MSG_ICONWARNING);
        return nullptr;
    }
    // build must stay the first operand, since && would skip it if a later condition were tested
    // first and failed.
    if (!build(owner, etalonCount, etalons, n, Tmin, Tmax, N, Q, sequence, A, E, rec) && old == nullptr &&
        !pulseCountFits(N, n, Tmin, Tmax, Q)) {
        // A new record that never held a series.
        freeSeriesHeader(owner, rec);
        return nullptr;
    }
    return rec;
}

}  // namespace

SeriesHeader *getCutOffSeries(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons, uint16_t n,
                              uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q, uint16_t *sequence,
                              int16_t A, uint16_t E, SeriesHeader *old)
{
    return buildSeries(makeExtSeries, owner, etalonCount, etalons, n, Tmin, Tmax, N, Q, sequence, A, E, old);
}

// The sequence needs room for the maximum pulse count, not just Q entries, because the placement
// reads and may rewrite an entry for every pulse it places.
SeriesHeader *getCutOffSeriesSequential(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons,
                                        uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N, uint16_t Q,
                                        uint16_t *sequence, int16_t A, uint16_t E, SeriesHeader *old)
{
    return buildSeries(makeExtSeriesSequential, owner, etalonCount, etalons, n, Tmin, Tmax, N, Q, sequence, A, E,
                       old);
}

SeriesHeader *getRandomQuantityCutOffSeries(OwnerWnd owner, uint16_t etalonCount, PulseHeader *etalons,
                                            uint16_t n, uint16_t Tmin, uint16_t Tmax, uint32_t N,
                                            uint16_t Q, uint16_t *sequence, int16_t A, uint16_t E,
                                            SeriesHeader *old)
{
    // Bad parameters go on to getCutOffSeries, which shows the problem and hands back old, before
    // any bounds are computed from them.
    if (seriesParametersProblem(etalonCount, etalons, n, Tmin, Tmax, N, sequence) != nullptr)
        return getCutOffSeries(owner, etalonCount, etalons, n, Tmin, Tmax, N, Q, sequence, A, E, old);
    uint16_t minPulses, maxPulses;
    seriesPulseBounds(N, n, Tmin, Tmax, &minPulses, &maxPulses);
    if (maxPulses < minPulses) {
        // No count fits; the caller stores the null result, so the record
        // passed in is released here.
        freeSeriesHeader(owner, old);
        return nullptr;
    }
    int32_t r = getRandomUniform(&wPulseCountSeed);
    // Both ends can be drawn: bounds 3 and 5 with r = 30 give 30 >> 2 = 7, 7 % 3 = 1 and a count
    // of 4. The caller's Q plays no part, and the sequence must have room for maxPulses entries.
    uint16_t count = static_cast<uint16_t>(minPulses + (r >> 2) % (maxPulses - minPulses + 1));
    return getCutOffSeries(owner, etalonCount, etalons, n, Tmin, Tmax, N, count, sequence, A, E, old);
}

void addNoiseToSeries(OwnerWnd, int16_t level, SeriesHeader *record, int16_t *state)
{
    if (record == nullptr)
        return;
    // The cast passes on the caller's own state, not a copy; signed and unsigned forms of one type
    // may alias.
    addRandomGauss(reinterpret_cast<uint16_t *>(state), level, record->lpPureData, record->lpNoisyData,
                   record->dwSeriesSize);
    record->wNoiseLevel = level;
}

// The old list is released first, even if the new allocation then fails, so the caller must
// replace its pointer with the result, null included. A count of 3 gives 1, 2, 3.
uint16_t *getRequiredList(OwnerWnd owner, uint16_t count, uint16_t *old)
{
    kvFree(old);
    uint16_t *list = kvAllocArray<uint16_t>(count);
    if (list == nullptr) {
        showMessage(owner, "Нет памяти для newList!", " getRequiredList ", MSG_OK);
        return nullptr;
    }
    for (uint16_t i = 0; i < count; ++i)
        list[i] = static_cast<uint16_t>(i + 1);
    return list;
}

// Counterpart of getRequiredList; a list already passed back to that function as old must not be
// released here again.
void freeRequiredList(uint16_t *list)
{
    kvFree(list);
}
