// Run-state values that the model reads or writes. They are defined once in
// the model library; the window code includes this header and owns them
// through these same variables.
#pragma once

#include <cstdint>

extern int16_t wEtalonAmplitude;   // 128, amplitude of the etalons and of every series
extern uint16_t wSubsetProceeding; // 1 complete, 2 probably shifted complete
extern int16_t wNoiseSeed;         // noise stream state, 10597 at load
extern int32_t bDebugRepeat;       // set by "Debugging repeat", cleared by the tuple searches
extern int32_t dwSimStartTime;     // calendar seconds, written by the simulation driver
extern int32_t dwSimEndTime;
