/*
 * Passes each call of the facade on to the zero-line card reader and adds two checks. A card is
 * loaded only after its marker file under "Shoalbk/" opens. Tiling is prepared only while a card
 * is available. Verification always forgets the previous card first, even when cPath is null.
 */
#include "chart/u_shorelineextractor.h"

#include <stdio.h>

#include <string>

#include "chart/u_sbkslwrapper.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

BOOLEAN U_SHORELINEEXTRACTOR_bVerifyDwvZeroCard(const char* cPath, S32 /*s32Device*/)
{
    U_SBKSLWRAPPER_bInvalidateDwvZeroCard();
    if (!cPath)
        return FALSE;
    // "Shoalbk" is appended to cPath with no separator in between, so cPath must end in one.
    const std::string marker = P_HOST_DevicePath(std::string(cPath) + "Shoalbk/dwvudgrid.bin");
    FILE* f = U_FILE_pfOpenInPlace(marker.c_str());
    if (!f)
        return FALSE;
    fclose(f);
    return U_SBKSLWRAPPER_bLoadDwvBrimtraceCardSbk(cPath);
}

BOOLEAN U_SHORELINEEXTRACTOR_bInvalidateDwvZeroCard(const char* /*cPath*/, S32 /*s32Device*/)
{
    return U_SBKSLWRAPPER_bInvalidateDwvZeroCard();
}

BOOLEAN U_SHORELINEEXTRACTOR_bBrimtraceSLAviable(void)
{
    return U_SBKSLWRAPPER_bBrimtraceSLAviable();
}

BOOLEAN U_SHORELINEEXTRACTOR_bPrepareSLTiling(double dLatMin, double dLatMax, double dLongMin, double dLongMax)
{
    if (!U_SBKSLWRAPPER_bBrimtraceSLAviable())
        return FALSE;
    return U_SBKSLWRAPPER_bPrepareSLTiling(dLatMin, dLatMax, dLongMin, dLongMax);
}

S32 U_SHORELINEEXTRACTOR_s32GetSL(double* pdAddLat, double* pdAddLong, float* pfAddDpt, float* pfAddBT,
                                  S32 s32AddIndex, S32 s32AddBufferSize)
{
    return U_SBKSLWRAPPER_s32GetSL(pdAddLat, pdAddLong, pfAddDpt, pfAddBT, s32AddIndex, s32AddBufferSize);
}
