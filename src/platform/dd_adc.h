// The board's three analog inputs, read as raw native 16-bit samples from
// "/dev/ainput0" to "/dev/ainput2".
#pragma once
#include "kernel/l_types.h"

constexpr U8 DD_ADC_NUM_INPUTS = 3;

// Opens the input read-only unless it is open; TRUE when it is open.
BOOLEAN DD_ADC_bOpen(U8 u8Input);
BOOLEAN DD_ADC_bIsOpen(U8 u8Input);
// One sample from the start of the device; FALSE (sample untouched) on error.
BOOLEAN DD_ADC_bRead(U8 u8Input, U16* pu16Sample);
void DD_ADC_vClose(U8 u8Input);
