#include "core/u_model.h"

#include <cstring>

#include "core/h_database.h"
#include "core/h_items.h"

namespace {

constexpr U64 BIT_INTL_BY_SETTING = 1ull << 0;
constexpr U64 BIT_INTL2 = 1ull << 1;
constexpr U64 BIT_INTL3 = 1ull << 2;
constexpr U64 BIT_INTL4 = 1ull << 3;
constexpr U64 BIT_160X240 = 1ull << 8;
constexpr U64 BIT_240X240 = 1ull << 9;
constexpr U64 BIT_240X320 = 1ull << 10;
constexpr U64 BIT_COLOR = 1ull << 19;
constexpr U64 BIT_CARTOGRAPHY = 1ull << 22;
constexpr U64 BIT_FISHFINDER = 1ull << 24;
constexpr U64 BIT_IMAGING = 1ull << 25;
constexpr U64 BIT_ICE = 1ull << 32;

constexpr MODEL_TYPE MODEL_LEGACY = 471; // answers fixed, whatever its row says
constexpr const char* kNoModelText = "     ";

// Row 0 is the legacy model; the lookup by number skips it.
const MODEL_FEATURES s_modelFeatures[] = {
    {471, BIT_INTL_BY_SETTING | BIT_COLOR | BIT_160X240, "Model 471"},
    {520, BIT_COLOR | BIT_FISHFINDER | BIT_240X320, "Model 520"},
    {560, BIT_INTL2 | BIT_COLOR | BIT_CARTOGRAPHY, "Model 560"},
    {599, 0x10280001ull, "Model 599"},
    {610, BIT_ICE | BIT_240X240 | BIT_IMAGING, "Model 610 Ice"},
    {643, BIT_INTL3 | BIT_INTL4 | BIT_COLOR, "Model 643"},
};
constexpr size_t kRows = sizeof s_modelFeatures / sizeof s_modelFeatures[0];

MODEL_TYPE RegisteredModel()
{
    U32 model = MODEL_BUILD;
    if (!H_DATABASE_bFetchU32(FCID_SMDL, &model, nullptr, nullptr))
        model = MODEL_BUILD;
    return model;
}

const MODEL_FEATURES* Row(MODEL_TYPE model)
{
    for (size_t i = 1; i < kRows; ++i)
        if (s_modelFeatures[i].eModel == model)
            return &s_modelFeatures[i];
    return nullptr;
}

BOOLEAN HasBit(U64 bit)
{
    MODEL_TYPE model = RegisteredModel();
    if (model == MODEL_LEGACY)
        return FALSE;
    const MODEL_FEATURES* row = Row(model);
    return row && (row->support_flags & bit) ? TRUE : FALSE;
}

U32 InternationalType()
{
    U32 type = 1;
    if (!H_DATABASE_bFetchU32(FCID_SIMT, &type, nullptr, nullptr))
        type = 1;
    return type;
}

} // namespace

BOOLEAN MODEL_bRegisterModel(MODEL_TYPE model)
{
    return model == MODEL_BUILD;
}

BOOLEAN MODEL_bDomesticModel(void)
{
    MODEL_TYPE model = RegisteredModel();
    if (model == MODEL_LEGACY)
        return TRUE;
    const MODEL_FEATURES* row = Row(model);
    return row && (row->support_flags & (BIT_INTL_BY_SETTING | BIT_INTL2 | BIT_INTL3 | BIT_INTL4)) ? FALSE : TRUE;
}

BOOLEAN MODEL_bInternationalModel1(void)
{
    return HasBit(BIT_INTL_BY_SETTING) && InternationalType() == 1;
}

BOOLEAN MODEL_bInternationalModel2(void)
{
    return HasBit(BIT_INTL2) || (HasBit(BIT_INTL_BY_SETTING) && InternationalType() == 2);
}

BOOLEAN MODEL_bInternationalModel3(void) { return HasBit(BIT_INTL3); }
BOOLEAN MODEL_bInternationalModel4(void) { return HasBit(BIT_INTL4); }
BOOLEAN MODEL_bIceModel(void) { return HasBit(BIT_ICE); }
BOOLEAN MODEL_bFishFinderSeries(void) { return HasBit(BIT_FISHFINDER); }
BOOLEAN MODEL_bDisplay160x240(void) { return HasBit(BIT_160X240); }
BOOLEAN MODEL_bDisplay240x240(void) { return HasBit(BIT_240X240); }
BOOLEAN MODEL_bDisplay240x320(void) { return HasBit(BIT_240X320); }
BOOLEAN MODEL_bIsImagingSonar(void) { return HasBit(BIT_IMAGING); }
BOOLEAN MODEL_bIsColor(void) { return HasBit(BIT_COLOR); }
BOOLEAN MODEL_bSupportsCartography(void) { return HasBit(BIT_CARTOGRAPHY); }

const char* MODEL_pcFetchModelText(MODEL_TYPE model)
{
    if (model == 0)
        return kNoModelText;
    for (const MODEL_FEATURES& row : s_modelFeatures)
        if (row.eModel == model)
            return row.sModelText;
    return kNoModelText;
}

S32 MODEL_s32FindModel(const char* modelString)
{
    if (!modelString)
        return -1;
    for (const MODEL_FEATURES& row : s_modelFeatures)
        if (strcmp(row.sModelText, modelString) == 0)
            return (S32)row.eModel;
    return -1;
}
