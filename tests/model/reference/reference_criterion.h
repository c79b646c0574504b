// Literal reference of the energy criterion: the pair loop over every first
// and last kept sample, written as plainly as possible to check the fast one.
#pragma once

#include <cstdint>

#include "criterion.h"

namespace ref {

// Best kept part of etalon e (n samples, number `number`) at the start whose
// series samples begin at xk, for saved-energy level P.
KeptPart bestKeptPart(const int16_t *e, int32_t n, int32_t number, uint16_t P, const int16_t *xk);

// Best over the list of etalons (each of n samples, numbers[i] their numbers).
KeptPart bestKeptPartOverList(const int16_t *const *etalons, const int32_t *numbers, int32_t count, int32_t n,
                              uint16_t P, const int16_t *xk);

}  // namespace ref
