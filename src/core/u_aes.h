// AES single-block cipher (128-, 192- and 256-bit keys); chaining is the caller's.
#pragma once
#include "kernel/l_types.h"

#define AES_MAX_ROUND_KEY_WORDS 60 // 4 x (14 + 1)

// Return the number of rounds (10, 12, 14), or 0 for an unsupported key size.
int U_AES_nSetupEncrypt(U32* rk, const U8* key, int keybits);
int U_AES_nSetupDecrypt(U32* rk, const U8* key, int keybits);
void U_AES_vEncrypt(const U32* rk, int nrounds, const U8* plaintext, U8* ciphertext);
void U_AES_vDecrypt(const U32* rk, int nrounds, const U8* ciphertext, U8* plaintext);
