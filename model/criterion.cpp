#include "criterion.h"

void buildPartialEnergy(const int16_t *e, int32_t n, CriterionCost *S)
{
    S[0] = 0;
    for (int32_t i = 0; i < n; ++i)
        S[i + 1] = S[i] + static_cast<CriterionCost>(e[i]) * e[i];
}

CriterionCost energyThreshold(uint16_t P, CriterionCost E)
{
    return static_cast<CriterionCost>(P) * E / 100;
}

CriterionCost fragmentCost(const int16_t *e, const int16_t *xk, int32_t V, int32_t W)
{
    CriterionCost sum = 0;
    for (int32_t i = V; i <= W; ++i)
        sum += static_cast<CriterionCost>(e[i]) * (static_cast<CriterionCost>(e[i]) - 2 * static_cast<CriterionCost>(xk[i]));
    return sum;
}

void prepareEtalonCriterion(const int16_t *e, int32_t n, uint16_t P, int32_t number, CriterionCost *row,
                            EtalonCriterion *out)
{
    CriterionCost *S = row;
    CriterionCost *firstW = row + n + 1;
    buildPartialEnergy(e, n, S);
    const CriterionCost T = energyThreshold(P, S[n]);
    // The least counting W grows with V, since S[V] does.
    int32_t w = 0;
    for (int32_t V = 0; V < n; ++V) {
        if (w < V)
            w = V;
        while (w < n && S[w + 1] - S[V] <= T)
            ++w;
        firstW[V] = w;
    }
    out->samples = e;
    out->S = S;
    out->firstW = firstW;
    out->energy = S[n];
    out->threshold = T;
    out->number = number;
    out->n = n;
}

KeptPart bestKeptPart(const EtalonCriterion &c, const int16_t *xk, CriterionCost *C)
{
    const int32_t n = c.n;
    const int16_t *e = c.samples;
    // C[i] = cost of the samples 0..i-1, so fragment V..W costs C[W+1] - C[V].
    C[0] = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ei = e[i];
        C[i + 1] = C[i] + static_cast<CriterionCost>(ei) * (ei - 2 * static_cast<int32_t>(xk[i]));
    }
    KeptPart best = {C[n], c.number, 0, n - 1};
    // First samples with a counting fragment form a prefix 0..vEnd-1.
    int32_t vEnd = n;
    while (vEnd > 0 && c.firstW[vEnd - 1] >= n)
        --vEnd;
    if (vEnd == 0)
        return best;
    // Walk V downwards: the counting W of V are firstW[V]..n-1, a range that
    // only grows to the left. Keep the least C[W+1] over it, the smallest W
    // on ties; then "<=" across V leaves the smallest V among equal costs.
    int32_t covered = n;  // W from covered to n-1 are in the running minimum
    CriterionCost minC = 0;
    int32_t minW = -1;
    CriterionCost fragCost = 0;
    int32_t fragV = -1, fragW = -1;
    for (int32_t V = vEnd - 1; V >= 0; --V) {
        const int32_t from = static_cast<int32_t>(c.firstW[V]);
        while (covered > from) {
            --covered;
            if (minW < 0 || C[covered + 1] <= minC) {
                minC = C[covered + 1];
                minW = covered;
            }
        }
        const CriterionCost cost = minC - C[V];
        if (fragV < 0 || cost <= fragCost) {
            fragCost = cost;
            fragV = V;
            fragW = minW;
        }
    }
    if (fragCost < best.cost) {
        best.cost = fragCost;
        best.first = fragV;
        best.last = fragW;
    }
    return best;
}

KeptPart bestKeptPartOverList(const EtalonCriterion *list, int32_t count, const int16_t *xk,
                              CriterionCost *scratch)
{
    KeptPart best = bestKeptPart(list[0], xk, scratch);
    for (int32_t m = 1; m < count; ++m) {
        const KeptPart p = bestKeptPart(list[m], xk, scratch);
        if (p.cost < best.cost)
            best = p;
    }
    return best;
}

void bestKeptPartsOverRange(const EtalonCriterion *list, int32_t count, const int16_t *x, int32_t from,
                            int32_t to, CriterionCost *cost, int32_t *etalon, int32_t *first, int32_t *last,
                            CriterionCost *scratch)
{
    for (int32_t k = from; k <= to; ++k) {
        const KeptPart p = bestKeptPartOverList(list, count, x + k, scratch);
        cost[k] = p.cost;
        if (etalon)
            etalon[k] = p.etalon;
        first[k] = p.first;
        last[k] = p.last;
    }
}
