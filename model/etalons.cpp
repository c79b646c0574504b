// The etalon alphabet: shape functions, resampling and the buffers of the
// etalon records.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "alloc.h"
#include "series_header.h"

// Read at each makeEtalons call: it is the level of records 0 and 1 and, scaled, the amplitude of
// records 4 and 5, so a change shows only once the etalons are built again.
uint16_t wRectangleLevel = 60;

namespace {

// The stored decimals, not the exact values: the etalons depend on them.
const double kPi = 3.141592654;
const double kTwoPi = 6.283185308;

int16_t toSample(double value)
{
    // 70.7 gives 70 and -70.7 gives -70. Nothing is clamped here, so the amplitude must keep the
    // value within 16 bits.
    return static_cast<int16_t>(static_cast<int32_t>(value));  // truncation toward zero
}

// n samples of a sine whose phase runs over span in n + 1 steps, the first
// sample one step past 0.
void sineOverSpan(double span, int16_t amplitude, int16_t n, int16_t *out)
{
    // Dividing by n + 1 keeps both zero ends of the span out of the pulse: three samples over kPi
    // lie at 1/4, 1/2 and 3/4 of it, so amplitude 100 gives 70, 100, 70.
    double step = span / (n + 1);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        phase += step;
        out[i] = toSample(std::sin(phase) * amplitude);
    }
}

// Rising front of f samples, then an exponential decay to the end.
struct Envelope {
    int16_t front;
    double rise;   // -8 / f
    double decay;  // 4 / (n - f)
};

// Turns the two lengths into exponents per sample: front = 4 and n = 12 give a rise of -2 and a
// decay of 0.5. The guards avoid division by zero, and the 0.0 they store goes unused, since front
// == 0 leaves no rising sample and front == n no decaying one.
Envelope makeEnvelope(int16_t front, int16_t n)
{
    Envelope env;
    env.front = front;
    env.rise = front != 0 ? -8.0 / front : 0.0;
    env.decay = n != front ? 4.0 / (n - front) : 0.0;
    return env;
}

// With front = 4 and n = 12 the factor is 0 at i = 0, about 0.86 at i = 1, exactly 1 at i = 4 and
// about 0.14 at i = 8.
double envelopeAt(const Envelope &env, int i)
{
    if (i < env.front)
        return 1.0 - std::exp(i * env.rise);
    return std::exp(-env.decay * (i - env.front));
}

}  // namespace

void makeHalfSinePulse(int16_t amplitude, int16_t n, int16_t *out)
{
    sineOverSpan(kPi, amplitude, n, out);
}

// Takes each sample before stepping, so sample 0 is 0 and the last one lies a step short of the
// span's end; unlike makeHalfSinePulse, the pulse is not symmetric.
void makeHalfSinePulseFromZero(int16_t amplitude, int16_t n, int16_t *out)
{
    if (n <= 0)
        return;
    double step = kPi / n;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        out[i] = toSample(std::sin(phase) * amplitude);
        phase += step;
    }
}

void makeSinePeriodPulse(int16_t amplitude, int16_t n, int16_t *out)
{
    sineOverSpan(kTwoPi, amplitude, n, out);
}

void makeRadioPulse(int16_t amplitude, int16_t front, int16_t periods, int16_t n, int16_t *out)
{
    if (n <= 0)
        return;
    Envelope env = makeEnvelope(front, n);
    double step = (periods * kTwoPi) / n;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        out[i] = toSample(std::sin(phase) * (amplitude * envelopeAt(env, i)));
        phase += step;
    }
}

void makeVideoPulse(int16_t amplitude, int16_t front, int16_t n, int16_t *out)
{
    if (n <= 0)
        return;
    Envelope env = makeEnvelope(front, n);
    for (int i = 0; i < n; ++i)
        out[i] = toSample(amplitude * envelopeAt(env, i));
}

// Linear interpolation in integers that puts the first source sample first and the last one last.
// The source position i * S / D is carried along as a whole index and a remainder below D. The
// last index of dst is returned even when a length below 1 means that nothing is written.
int16_t resamplePulse(int16_t srcLength, const int16_t *src, int16_t dstLength, int16_t *dst)
{
    int16_t S = static_cast<int16_t>(srcLength - 1);
    int16_t D = static_cast<int16_t>(dstLength - 1);
    if (srcLength < 1 || dstLength < 1)
        return D;
    if (srcLength == 1) {  // a single source sample: a constant pulse
        for (int i = 0; i < dstLength; ++i)
            dst[i] = src[0];
        return D;
    }
    // Shrinking: one output step can pass several source samples, hence the inner while. From 5
    // samples to 3, S = 4 and D = 2, so output 1 reaches b = 0, j = 2 and takes src[2]. With
    // dstLength 1 the last source sample ends up in dst[0].
    if (dstLength < srcLength) {
        dst[0] = src[0];
        int32_t b = 0;
        int32_t j = 0;
        for (int32_t i = 1; i <= D - 1; ++i) {
            b += S;
            while (b >= D) {
                b -= D;
                j += 1;
            }
            dst[i] = static_cast<int16_t>(src[j] + b * (src[j + 1] - src[j]) / D);
        }
    } else {
        int32_t prev = src[0];
        int32_t c = 0;
        int32_t k = 1;
        for (int32_t i = 0; i <= D - 1; ++i) {
            // The product fits 32 bits, as the difference is at most 65535 and c at most 32765.
            // {0, 10, 20} stretched to 5 samples gives 0, 5, 10, 15, 20; equal lengths keep c at 0
            // and give an exact copy.
            dst[i] = static_cast<int16_t>(prev + (src[k] - prev) * c / D);
            c += S;
            if (c >= D) {
                prev = src[k];
                c -= D;
                k += 1;
            }
        }
    }
    dst[D] = src[S];
    return D;
}

int16_t resampleInvertedPulse(int16_t srcLength, const int16_t *src, int16_t dstLength, int16_t *dst)
{
    int16_t result = resamplePulse(srcLength, src, dstLength, dst);
    for (int i = 0; i < dstLength; ++i)
        dst[i] = static_cast<int16_t>(-dst[i]);
    return result;
}

// The first pass gives every record room for n samples, the second fills them in rising order,
// because each odd record below 10 is the negated record before it. Returns 0 when memory runs
// out, with the records before the failing one emptied, else 1.
int makeEtalons(OwnerWnd owner, int16_t A, uint16_t count, uint16_t n, PulseHeader *records)
{
    for (uint16_t i = 0; i < count; ++i) {
        PulseHeader &rec = records[i];
        if (rec.lpData != nullptr && rec.wBufferSize < n) {
            if (i == 0)
                showMessage(owner, "Предварительное освобождение памяти!", "Отладка", MSG_ICONWARNING);
            kvFree(rec.lpData);
            rec.lpData = nullptr;
            rec.wBufferSize = 0;
        }
        if (rec.lpData == nullptr) {
            rec.lpData = kvAllocArray<int16_t>(n);
            if (rec.lpData == nullptr) {
                showMessage(owner, "Не могу выделить память!", nullptr, MSG_ICONWARNING);
                for (uint16_t j = 0; j < i; ++j) {
                    kvFree(records[j].lpData);
                    records[j].lpData = nullptr;
                    records[j].wBufferSize = 0;
                    records[j].wSize = 0;
                }
                return 0;
            }
            rec.wBufferSize = n;
        }
        rec.wSize = n;
        rec.wNumber = static_cast<uint16_t>(i + 1);
    }

    const int16_t len = static_cast<int16_t>(n);
    for (uint16_t j = 0; j < count; ++j) {
        int16_t *out = records[j].lpData;
        if (j >= 10) {
            for (uint16_t i = 0; i < n; ++i) {
                int32_t g = static_cast<int16_t>(getRandomGauss(&wEtalonNoiseSeed, 0, A / 2));
                if (g > A - 1)
                    g = A - 1;
                if (g < -A)
                    g = -A;
                out[i] = static_cast<int16_t>(g);
            }
            continue;
        }
        if (j % 2 == 1) {
            resampleInvertedPulse(len, records[j - 1].lpData, len, out);
            continue;
        }
        switch (j) {
        case 0:
            for (uint16_t i = 0; i < n; ++i)
                out[i] = static_cast<int16_t>(wRectangleLevel);
            break;
        case 2:
            makeHalfSinePulse(static_cast<int16_t>(2 * A / 3 - 1), len, out);
            break;
        case 4:
            makeSinePeriodPulse(static_cast<int16_t>(wRectangleLevel * 1414 / 1000), len, out);
            break;
        case 6:
            // (2 * n + 4) / 8 is a quarter of n rounded to nearest: n = 50 gives a front of 13
            // here and 12 for the video pulse below.
            makeRadioPulse(static_cast<int16_t>(6 * A / 5 + 2), static_cast<int16_t>((2 * n + 4) / 8), 4, len, out);
            break;
        case 8:
            makeVideoPulse(static_cast<int16_t>((7 * A + 4) / 8 + 6), static_cast<int16_t>((2 * n + 4) / 8 - 1), len,
                           out);
            break;
        }
    }
    return 1;
}

PulseHeader *getPulseHeader(OwnerWnd owner, uint16_t n, uint16_t number, const int16_t *samples)
{
    PulseHeader *rec = kvAllocArray<PulseHeader>(1);
    if (rec == nullptr) {
        showMessage(owner, "Нет памяти для newPulseHeader!", nullptr, MSG_OK);
        return nullptr;
    }
    rec->lpData = kvAllocArray<int16_t>(n);
    if (rec->lpData == nullptr) {
        // The caller gets no pointer to the record on this path, so it has to be freed here.
        kvFree(rec);
        showMessage(owner, "Нет памяти для newPulseHeader->lpData!", nullptr, MSG_OK);
        return nullptr;
    }
    rec->wBufferSize = n;
    rec->wSize = n;
    rec->wNumber = number;
    if (samples != nullptr && n > 0)
        std::memcpy(rec->lpData, samples, n * sizeof(int16_t));
    return rec;
}

PulseHeader *freePulseHeader(OwnerWnd, PulseHeader *record)
{
    if (record != nullptr) {
        kvFree(record->lpData);
        kvFree(record);
    }
    return nullptr;
}
