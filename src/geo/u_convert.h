// Conversion of data-dictionary values between their internal unit and the
// units shown to the user or carried by NMEA sentences.
#pragma once
#include "core/h_units.h"

typedef struct tag_CONVERT_FACTOR {
    float fMultiplier;
    float fOffset;
} CONVERT_FACTOR;

// Fills both tables; called once at start-up before the tasks run.
void U_CONVERT_vInitialiseConversionUtility();
double dConvertFromInternal(double dValue, DATA_TYPE DataType, UNIT_TYPE ToUnits);
double dConvertToInternal(double dValue, DATA_TYPE DataType, UNIT_TYPE FromUnits);
double dGenericConvert(double dValue, UNIT_TYPE From, UNIT_TYPE To);
void vSetInternalUnits(DATA_TYPE DataType, UNIT_TYPE Units);
void vSetConversionToInternalUnits(UNIT_TYPE Units, float fMultiplier, float fOffset);
