/*
 * Serves the identification exchange: each public call reads the wanted key triple from the key
 * file afresh, then reports its modulus, draws random values below it, or raises every value of an
 * array to the public or private exponent modulo n. Result arrays come from malloc and the caller
 * frees them; any failure gives FALSE or NULL.
 */
#include "bluetooth/u_authentication.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bluetooth/u_modularmath.h"
#include "kernel/l_utils.h"

namespace {

// Reads key `key` afresh from the file each time: nothing secret stays in memory.
bool ReadKey(int key, RSA_PrivateKey* out)
{
    if (key < 0 || key >= AUTHENTICATION_KEY_COUNT)
        return false;
    const std::string path = std::string(L_UTILS_cpGetPathnamePtr()) + "/" + AUTHENTICATION_KEY_FILE;
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    bool found = false;
    unsigned long long e, n, d;
    // Lines before the wanted one are read and dropped; a short or malformed file stops the scan
    // with found still false. A modulus of 0 or 1, or above 2^32 - 1, is refused.
    for (int i = 0; i <= key; i++) {
        if (fscanf(f, "%llu %llu %llu", &e, &n, &d) != 3)
            break;
        if (i == key && n > 1 && n <= 0xFFFFFFFFULL) {
            *out = {e, n, d};
            found = true;
        }
    }
    fclose(f);
    return found;
}

// A value below n, uniformly, from the kernel's random source.
bool RandomBelow(U64 n, U64* out)
{
    // limit is the largest multiple of n not above 2^64 - 1, so drawing only below it keeps v % n
    // uniform. Example n = 10: 2^64 - 1 ends in 5, limit ends in 0, and the top 6 values are
    // redrawn.
    const U64 limit = ~(U64)0 - (~(U64)0 % n);
    for (int tries = 0; tries < 64; tries++) {
        U64 v;
        if (getrandom(&v, sizeof v, 0) != (ssize_t)sizeof v)
            return false;
        if (v < limit) {
            *out = v % n;
            return true;
        }
    }
    return false;
}

U64* Convert(int key, int size, const U64* in, bool toPlain)
{
    RSA_PrivateKey k;
    if (size < 1 || !in || !ReadKey(key, &k))
        return nullptr;
    for (int i = 0; i < size; i++)
        if (in[i] >= k.n)
            return nullptr;
    auto* out = (U64*)malloc(sizeof(U64) * (size_t)size);
    if (!out)
        return nullptr;
    for (int i = 0; i < size; i++)
        out[i] = U_MODULARMATH_ullFastModularExponentiate(in[i], toPlain ? k.d : k.e, k.n);
    return out;
}

} // namespace

BOOLEAN U_AUTHENTICATION_bKeyModulus(int key, U64* modulus)
{
    RSA_PrivateKey k;
    if (!ReadKey(key, &k))
        return FALSE;
    if (modulus)
        *modulus = k.n;
    return TRUE;
}

U64* U_AUTHENTICATION_ullGetRandomPlaintext(int key, int size)
{
    U64 n;
    if (size < 1 || !U_AUTHENTICATION_bKeyModulus(key, &n))
        return nullptr;
    auto* out = (U64*)malloc(sizeof(U64) * (size_t)size);
    if (!out)
        return nullptr;
    for (int i = 0; i < size; i++)
        if (!RandomBelow(n, &out[i])) {
            free(out);
            return nullptr;
        }
    return out;
}

U64* U_AUTHENTICATION_ullConvertToCiphertext(int key, int size, U64* plaintext)
{
    return Convert(key, size, plaintext, false);
}

U64* U_AUTHENTICATION_ullConvertToPlaintext(int key, int size, U64* ciphertext)
{
    return Convert(key, size, ciphertext, true);
}
