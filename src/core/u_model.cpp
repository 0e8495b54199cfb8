/*
 * Answers questions about the unit's capabilities from a per-model table of feature bits. The
 * model number comes from the "SMDL" setting, read afresh on every call, and falls back to
 * MODEL_BUILD when the fetch fails. Each test finds that model's row and checks one bit of
 * support_flags. The legacy model 471 bypasses its row, and models missing from the table answer
 * FALSE to every bit test. The international tests also read "SIMT", which defaults to 1. Two text
 * functions map between model numbers and display names across all rows.
 */
#include "core/u_model.h"

#include <cstring>

#include "core/h_database.h"
#include "core/h_items.h"

namespace {

// Bit 0 means the international variant is chosen by the "SIMT" setting. Bits 1 to 3 fix the
// variant as 2, 3 or 4.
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

// HasBit returns FALSE and MODEL_bDomesticModel returns TRUE for this model without reading its
// row.
constexpr MODEL_TYPE MODEL_LEGACY = 471; // answers fixed, whatever its row says
// Five spaces, returned for model 0 and for numbers not in the table.
constexpr const char* kNoModelText = "     ";

// The maker's whole line, one row per model number. Row 0 is the legacy
// model; the lookup by number skips it. Bits 4 to 7, 21, 23, 28 and 31 are
// carried for the record; no test reads them.
const MODEL_FEATURES s_modelFeatures[] = {
    // Legacy model: every test answers as for a domestic model without capabilities.
    {471, 0x000080101ULL, "Model 471"},
    // Small monochrome sounders.
    {472, 0x001000100ULL, "Model 472"},
    {473, 0x001000110ULL, "Model 473"},
    {474, 0x001000100ULL, "Model 474"},
    {475, 0x001000101ULL, "Model 475"},
    {476, 0x001000100ULL, "Model 476"},
    {477, 0x001000110ULL, "Model 477"},
    {478, 0x001000100ULL, "Model 478"},
    {479, 0x001000101ULL, "Model 479"},
    {480, 0x001000100ULL, "Model 480"},
    {481, 0x001000110ULL, "Model 481"},
    {482, 0x001000100ULL, "Model 482"},
    {483, 0x001000101ULL, "Model 483"},
    {484, 0x001000100ULL, "Model 484"},
    {485, 0x001000110ULL, "Model 485"},
    {486, 0x001000100ULL, "Model 486"},
    {487, 0x001000101ULL, "Model 487"},
    // Colour sounders.
    {490, 0x001080222ULL, "Model 490"},
    {491, 0x001080220ULL, "Model 491"},
    {492, 0x003080220ULL, "Model 492"},
    {493, 0x001080220ULL, "Model 493"},
    {494, 0x001080220ULL, "Model 494"},
    {495, 0x003080222ULL, "Model 495"},
    {496, 0x001080220ULL, "Model 496"},
    {497, 0x001080220ULL, "Model 497"},
    {498, 0x003080220ULL, "Model 498"},
    {499, 0x001080220ULL, "Model 499"},
    {500, 0x001080222ULL, "Model 500"},
    {501, 0x003080220ULL, "Model 501"},
    {502, 0x001080220ULL, "Model 502"},
    {503, 0x001080220ULL, "Model 503"},
    {504, 0x003080220ULL, "Model 504"},
    {505, 0x001080222ULL, "Model 505"},
    {506, 0x001080220ULL, "Model 506"},
    {507, 0x003080220ULL, "Model 507"},
    {508, 0x001080220ULL, "Model 508"},
    // Colour sounder and chart combinations.
    {520, 0x001080400ULL, "Model 520"},
    {521, 0x003C80440ULL, "Model 521"},
    {522, 0x001C80440ULL, "Model 522"},
    {523, 0x003C80440ULL, "Model 523"},
    {524, 0x001C80440ULL, "Model 524"},
    {525, 0x003C80440ULL, "Model 525"},
    {526, 0x001C80440ULL, "Model 526"},
    {527, 0x003C80444ULL, "Model 527"},
    {528, 0x001C80440ULL, "Model 528"},
    {529, 0x003C80440ULL, "Model 529"},
    {530, 0x001C80440ULL, "Model 530"},
    {531, 0x003C80440ULL, "Model 531"},
    {532, 0x001C80440ULL, "Model 532"},
    {533, 0x003C80440ULL, "Model 533"},
    {534, 0x001C80440ULL, "Model 534"},
    {535, 0x003C80440ULL, "Model 535"},
    {536, 0x001C80440ULL, "Model 536"},
    {537, 0x003C80444ULL, "Model 537"},
    {538, 0x001C80440ULL, "Model 538"},
    {539, 0x003C80440ULL, "Model 539"},
    {540, 0x001C80440ULL, "Model 540"},
    {541, 0x003C80440ULL, "Model 541"},
    {542, 0x001C80440ULL, "Model 542"},
    {543, 0x003C80440ULL, "Model 543"},
    {544, 0x001C80440ULL, "Model 544"},
    {545, 0x003C80440ULL, "Model 545"},
    {546, 0x001C80440ULL, "Model 546"},
    {547, 0x003C80444ULL, "Model 547"},
    {548, 0x001C80440ULL, "Model 548"},
    {549, 0x003C80440ULL, "Model 549"},
    // Chart plotters.
    {555, 0x001C80080ULL, "Model 555"},
    {556, 0x000C80080ULL, "Model 556"},
    {557, 0x000C80080ULL, "Model 557"},
    {558, 0x001C80081ULL, "Model 558"},
    {559, 0x000C80080ULL, "Model 559"},
    {560, 0x000480002ULL, "Model 560"},
    {561, 0x001C80080ULL, "Model 561"},
    {562, 0x000C80081ULL, "Model 562"},
    {563, 0x000C80080ULL, "Model 563"},
    {564, 0x001C80080ULL, "Model 564"},
    {565, 0x000C80080ULL, "Model 565"},
    {566, 0x000C80081ULL, "Model 566"},
    {567, 0x001C80080ULL, "Model 567"},
    {568, 0x000C80080ULL, "Model 568"},
    {569, 0x000C80080ULL, "Model 569"},
    {570, 0x001C80081ULL, "Model 570"},
    {571, 0x000C80080ULL, "Model 571"},
    {572, 0x000C80080ULL, "Model 572"},
    {573, 0x001C80080ULL, "Model 573"},
    {574, 0x000C80081ULL, "Model 574"},
    // Wide-screen units; this build's model among them.
    {580, 0x010680000ULL, "Model 580"},
    {581, 0x010280000ULL, "Model 581"},
    {582, 0x011680000ULL, "Model 582"},
    {583, 0x010280000ULL, "Model 583"},
    {584, 0x010680001ULL, "Model 584"},
    {585, 0x011280000ULL, "Model 585"},
    {586, 0x010680000ULL, "Model 586"},
    {587, 0x010280000ULL, "Model 587"},
    {588, 0x011680000ULL, "Model 588"},
    {589, 0x010280001ULL, "Model 589"},
    {590, 0x010680000ULL, "Model 590"},
    {591, 0x011280000ULL, "Model 591"},
    {592, 0x010680000ULL, "Model 592"},
    {593, 0x010280000ULL, "Model 593"},
    {594, 0x011680001ULL, "Model 594"},
    {595, 0x010280000ULL, "Model 595"},
    {596, 0x010680000ULL, "Model 596"},
    {597, 0x011280000ULL, "Model 597"},
    {598, 0x010680000ULL, "Model 598"},
    {599, 0x010280001ULL, "Model 599"},
    // Wide-screen combinations with down imaging; the ice models.
    {600, 0x093680000ULL, "Model 600"},
    {601, 0x091680000ULL, "Model 601"},
    {602, 0x091680000ULL, "Model 602"},
    {603, 0x091680000ULL, "Model 603"},
    {604, 0x093680000ULL, "Model 604"},
    {605, 0x091680000ULL, "Model 605"},
    {606, 0x191680000ULL, "Model 606 Ice"},
    {607, 0x091680000ULL, "Model 607"},
    {608, 0x193680000ULL, "Model 608 Ice"},
    {609, 0x091680000ULL, "Model 609"},
    {610, 0x102000200ULL, "Model 610 Ice"},
    {611, 0x091680000ULL, "Model 611"},
    {612, 0x193680000ULL, "Model 612 Ice"},
    {613, 0x091680000ULL, "Model 613"},
    {614, 0x191680000ULL, "Model 614 Ice"},
    {615, 0x091680000ULL, "Model 615"},
    // Export series.
    {640, 0x093680008ULL, "Model 640"},
    {641, 0x093680000ULL, "Model 641"},
    {642, 0x093680008ULL, "Model 642"},
    {643, 0x00008000CULL, "Model 643"},
};
constexpr size_t kRows = sizeof s_modelFeatures / sizeof s_modelFeatures[0];
// Adding or removing a row breaks the build until this count is changed.
static_assert(kRows == 126, "the whole catalogue");

// The variable is preset and reset on failure, so a failed fetch always yields MODEL_BUILD.
MODEL_TYPE RegisteredModel()
{
    U32 model = MODEL_BUILD;
    if (!H_DATABASE_bFetchU32(FCID_SMDL, &model, nullptr, nullptr))
        model = MODEL_BUILD;
    return model;
}

// Linear search from index 1, so the legacy row is never returned; the first matching row wins. An
// unknown model gives nullptr, which makes HasBit FALSE and MODEL_bDomesticModel TRUE.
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
    // Example: model 527 has flags 0x003C80444, so bit 2 (in 0x444) is set and
    // MODEL_bInternationalModel3 is TRUE.
    return row && (row->support_flags & bit) ? TRUE : FALSE;
}

U32 InternationalType()
{
    U32 type = 1;
    // When "SIMT" cannot be fetched, type 1 is used.
    if (!H_DATABASE_bFetchU32(FCID_SIMT, &type, nullptr, nullptr))
        type = 1;
    return type;
}

} // namespace

BOOLEAN MODEL_bRegisterModel(MODEL_TYPE model)
{
    // Only compares the number with MODEL_BUILD; nothing is stored.
    return model == MODEL_BUILD;
}

BOOLEAN MODEL_bDomesticModel(void)
{
    MODEL_TYPE model = RegisteredModel();
    if (model == MODEL_LEGACY)
        return TRUE;
    const MODEL_FEATURES* row = Row(model);
    // Domestic means none of bits 0 to 3 is set. Model 643 (0x00008000C, bits 2 and 3) is not
    // domestic.
    return row && (row->support_flags & (BIT_INTL_BY_SETTING | BIT_INTL2 | BIT_INTL3 | BIT_INTL4)) ? FALSE : TRUE;
}

BOOLEAN MODEL_bInternationalModel1(void)
{
    // The type defaults to 1, so a bit-0 model such as 475 (0x001000101) counts as type 1 when
    // "SIMT" is missing.
    return HasBit(BIT_INTL_BY_SETTING) && InternationalType() == 1;
}

BOOLEAN MODEL_bInternationalModel2(void)
{
    // Bit 1 alone is enough. Model 490 (0x001080222) is type 2 whatever "SIMT" holds.
    return HasBit(BIT_INTL2) || (HasBit(BIT_INTL_BY_SETTING) && InternationalType() == 2);
}

// Each of these reads "SMDL" on every call and is FALSE for the legacy model.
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
    // The search below covers row 0, so 471 gives "Model 471". The pointer is to static text.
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
    // Exact, case-sensitive match on the whole display text, so the ice models need their " Ice"
    // suffix. Returns -1 for null or no match.
    for (const MODEL_FEATURES& row : s_modelFeatures)
        if (strcmp(row.sModelText, modelString) == 0)
            return (S32)row.eModel;
    return -1;
}
