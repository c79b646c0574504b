/*
 * Defines the run-state variables and gives each its starting value.
 */
#include "run_globals.h"

int16_t wEtalonAmplitude = 128;
uint16_t wSubsetProceeding = 1;
int16_t wNoiseSeed = 10597;
int32_t bDebugRepeat = 0;
int32_t dwSimStartTime = 0;
int32_t dwSimEndTime = 0;
