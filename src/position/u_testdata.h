// Canned positions with depths for feeding a position-and-depth source
// during development; read cyclically.
#pragma once
#include "kernel/l_types.h"

constexpr int TESTDATA_ROWS = 1216;

void vInitTestData(void);
double GetLat(void);
double GetLong(void);
double GetDpt(void); // advances to the next row
int GetTestDataCount(void);
