#include "reference_criterion.h"

#include <vector>

namespace ref {

namespace {

// Every candidate of one etalon in the order of the rule (whole pulse, then
// each counting V..W with V and W ascending) against a running best, each
// replacing it only when strictly cheaper.
void scanEtalon(const int16_t *e, int32_t n, int32_t number, uint16_t P, const int16_t *xk, KeptPart &best,
                bool opens)
{
    std::vector<int64_t> S(n + 1, 0);
    for (int32_t i = 0; i < n; ++i)
        S[i + 1] = S[i] + int64_t(e[i]) * e[i];
    const int64_t E = S[n];
    const int64_t T = int64_t(P) * E / 100;

    int64_t whole = 0;
    for (int32_t i = 0; i < n; ++i)
        whole += int64_t(e[i]) * (e[i] - 2 * int64_t(xk[i]));
    if (opens || whole < best.cost)
        best = {whole, number, 0, n - 1};
    for (int32_t V = 0; V < n; ++V) {
        if (E - S[V] <= T)
            continue;
        int64_t cost = 0;  // of V..W
        for (int32_t W = V; W < n; ++W) {
            cost += int64_t(e[W]) * (e[W] - 2 * int64_t(xk[W]));
            if (S[W + 1] - S[V] > T && cost < best.cost)
                best = {cost, number, V, W};
        }
    }
}

}  // namespace

KeptPart bestKeptPart(const int16_t *e, int32_t n, int32_t number, uint16_t P, const int16_t *xk)
{
    KeptPart best = {};
    scanEtalon(e, n, number, P, xk, best, true);
    return best;
}

KeptPart bestKeptPartOverList(const int16_t *const *etalons, const int32_t *numbers, int32_t count, int32_t n,
                              uint16_t P, const int16_t *xk)
{
    KeptPart best = {};
    for (int32_t m = 0; m < count; ++m)
        scanEtalon(etalons[m], n, numbers[m], P, xk, best, m == 0);
    return best;
}

}  // namespace ref
