// Base64 text (RFC 4648 alphabet, no line breaks). Results come from the
// memory pools and are the caller's to free with H_MEMORY_vFree.
#pragma once
#include "kernel/l_types.h"

// NULL for a NULL buffer or a length of 0.
char* BASE64_pcEncode(const U8* pu8Buffer, int nBufferLen);
// Does not validate: test outside data with BASE64_bIsBase64 first.
U8* BASE64_pu8Decode(const char* pcInput, int* pnBufferLen);
BOOLEAN BASE64_bIsBase64(const char* pcInput);
