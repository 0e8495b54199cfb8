// Product lists on memory cards: declared for the card code, no work done.
#pragma once
#include "kernel/l_types.h"

typedef struct JSON_product_id_s {
    char* cProduct_id;
    char* cVersion;
    char* cNotes;
    struct JSON_product_id_s* next;
} JSON_product_id_s, *JSON_product_id_ptr;

typedef enum { JSON_DISABLE_CARD_NOT_FOUND = -1, JSON_DISABLE_COMPLETE = 0, JSON_DISABLE_FAILED = 1 } JSON_disable_t;

int U_JSON_s32FindDeviceNumber(void);
BOOLEAN U_JSON_bGetProductIds(char* deviceId, JSON_product_id_ptr* list);
int U_JSON_s32DisableProductId(char* deviceId, char* productId);
char* U_JSON_pcCreateMMCEntry(char* deviceId, char* productId, char* downloadFolder, char* path);
