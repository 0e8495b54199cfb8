/*
 * Answers every memory-card product query as not found: no device number (-1), no product list,
 * JSON_DISABLE_CARD_NOT_FOUND on disable, and a null entry, with two of them printing a not-found
 * line.
 */
#include "bluetooth/u_json.h"

#include <cstdio>

int U_JSON_s32FindDeviceNumber(void)
{
    return -1;
}

BOOLEAN U_JSON_bGetProductIds(char*, JSON_product_id_ptr*)
{
    printf("[%d]%s: card with specified cid is not in slot(s)\n", __LINE__, "U_JSON_bGetProductIds");
    return FALSE;
}

int U_JSON_s32DisableProductId(char*, char*)
{
    printf("[%d]%s: card not found\n", __LINE__, "U_JSON_s32DisableProductId");
    return JSON_DISABLE_CARD_NOT_FOUND;
}

char* U_JSON_pcCreateMMCEntry(char*, char*, char*, char*)
{
    return nullptr;
}
