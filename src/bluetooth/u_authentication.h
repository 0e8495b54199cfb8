// Key pairs and conversions of the anchor's identification exchange (textbook
// RSA on moduli below 2^32: identification only, not secrecy). The keys come
// from a file in the settings folder, read here only and never logged.
#pragma once
#include "kernel/l_types.h"

typedef struct {
    U64 e;
    U64 n;
} RSA_PublicKey;

typedef struct {
    U64 e;
    U64 n;
    U64 d;
} RSA_PrivateKey;

constexpr int AUTHENTICATION_KEY_COUNT = 10;
// The key file in the settings folder: ten lines "e n d" in decimal.
constexpr const char* AUTHENTICATION_KEY_FILE = "spira_keys.txt";

// TRUE when the key file holds key `key` (0 to 9); gives its modulus.
BOOLEAN U_AUTHENTICATION_bKeyModulus(int key, U64* modulus);
// `size` values below the modulus of key `key`, from the system's random
// source; NULL without that key. The arrays are the caller's (free).
U64* U_AUTHENTICATION_ullGetRandomPlaintext(int key, int size);
// Each value to the public exponent; NULL without the key or for a value not
// below the modulus.
U64* U_AUTHENTICATION_ullConvertToCiphertext(int key, int size, U64* plaintext);
// Each value to the private exponent; NULL as above.
U64* U_AUTHENTICATION_ullConvertToPlaintext(int key, int size, U64* ciphertext);
