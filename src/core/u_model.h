// The unit's model ("SMDL") and the capabilities the catalogue gives it.
#pragma once
#include "kernel/l_types.h"

typedef U32 MODEL_TYPE;

// The one model this build supports, and the answer when "SMDL" is missing.
constexpr MODEL_TYPE MODEL_BUILD = 599;

typedef struct tag_MODEL_FEATURES {
    MODEL_TYPE eModel;
    U64 support_flags;
    const char* sModelText;
} MODEL_FEATURES;

BOOLEAN MODEL_bRegisterModel(MODEL_TYPE model);
BOOLEAN MODEL_bDomesticModel(void);
BOOLEAN MODEL_bInternationalModel1(void);
BOOLEAN MODEL_bInternationalModel2(void);
BOOLEAN MODEL_bInternationalModel3(void);
BOOLEAN MODEL_bInternationalModel4(void);
BOOLEAN MODEL_bIceModel(void);
BOOLEAN MODEL_bFishFinderSeries(void);
BOOLEAN MODEL_bDisplay160x240(void);
BOOLEAN MODEL_bDisplay240x240(void);
BOOLEAN MODEL_bDisplay240x320(void);
BOOLEAN MODEL_bIsImagingSonar(void);
BOOLEAN MODEL_bIsColor(void);
BOOLEAN MODEL_bSupportsCartography(void);
// Five spaces for model 0 or a model not in the catalogue.
const char* MODEL_pcFetchModelText(MODEL_TYPE model);
S32 MODEL_s32FindModel(const char* modelString);
