// AES in the 32-bit table form; the tables are built at compile time.
#include "core/u_aes.h"

#include <array>

namespace {

using Table = std::array<U32, 256>;

// Multiplies by x in GF(2^8): shift left one bit and, when the top bit falls out, reduce by XOR
// with 0x1B (the AES polynomial without its x^8 term). Example: xtime(0x80) = 0x00 ^ 0x1B = 0x1B.
constexpr U8 xtime(U8 x)
{
    return (U8)((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiply. For each set bit of b, from the lowest, the current multiple of a is
// added (XOR), then a is doubled with xtime. Example gmul(3, 3): p = 3, a = 6; then p = 3 ^ 6 = 5,
// so 3 * 3 = 5 in this field.
constexpr U8 gmul(U8 a, U8 b)
{
    U8 p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

constexpr U8 rotl8(U8 x, int n)
{
    return (U8)((x << n) | (x >> (8 - n)));
}

// Steps the generator 3 through all 255 nonzero elements to fill exp and log. The inverse of i is
// exp[255 - log i], since exp[log i] * exp[255 - log i] = exp[255] = 1. The affine step then XORs
// the inverse with its rotations by 1 to 4 and with 0x63.
constexpr std::array<U8, 256> makeSbox()
{
    // Powers of the generator 3 give the multiplicative inverses.
    std::array<U8, 256> exp{}, log{};
    U8 x = 1;
    for (int i = 0; i < 255; i++) {
        exp[i] = x;
        log[x] = (U8)i;
        x = gmul(x, 3);
    }
    std::array<U8, 256> s{};
    for (int i = 0; i < 256; i++) {
        // The % 255 handles i = 1, whose log is 0: index 255 wraps to 0, and exp[0] = 1. Zero has
        // no inverse and is mapped to 0, so s[0] becomes 0x63.
        U8 inv = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        s[i] = (U8)(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

// Must be defined before INV_SBOX and the round tables, which are all built from it at compile
// time.
constexpr std::array<U8, 256> SBOX = makeSbox();

// Inverts the permutation. Every slot is written only because SBOX is a bijection.
constexpr std::array<U8, 256> makeInvSbox()
{
    std::array<U8, 256> si{};
    for (int i = 0; i < 256; i++)
        si[SBOX[i]] = (U8)i;
    return si;
}

constexpr std::array<U8, 256> INV_SBOX = makeInvSbox();

constexpr U32 word(U8 a, U8 b, U8 c, U8 d)
{
    return ((U32)a << 24) | ((U32)b << 16) | ((U32)c << 8) | d;
}

// Rotates right by n whole bytes. The n == 0 case is split out because shifting a 32-bit value by
// 32 is undefined.
constexpr U32 ror8(U32 w, int n)
{
    return n == 0 ? w : (w >> (8 * n)) | (w << (32 - 8 * n));
}

// Entry i is the MixColumns column for S-box output s: (2s, s, s, 3s), high byte first. Rotating
// by rot bytes gives the column for a byte taken from row rot, so one round column is four lookups
// XORed together.
constexpr Table makeTe(int rot)
{
    Table t{};
    for (int i = 0; i < 256; i++) {
        U8 s = SBOX[i];
        t[i] = ror8(word(gmul(s, 2), s, s, gmul(s, 3)), rot);
    }
    return t;
}

// Applies the inverse S-box, then the InvMixColumns coefficients 14, 9, 13 and 11, with the same
// per-row rotation as makeTe.
constexpr Table makeTd(int rot)
{
    Table t{};
    for (int i = 0; i < 256; i++) {
        U8 s = INV_SBOX[i];
        t[i] = ror8(word(gmul(s, 14), gmul(s, 9), gmul(s, 13), gmul(s, 11)), rot);
    }
    return t;
}

// Copies each S-box byte into all four lanes, for example 0x63 * 0x01010101 = 0x63636363. Callers
// then mask out the one lane they need.
constexpr Table makeRepeated(const std::array<U8, 256>& box)
{
    Table t{};
    for (int i = 0; i < 256; i++)
        t[i] = box[i] * 0x01010101u;
    return t;
}

constexpr Table Te0 = makeTe(0), Te1 = makeTe(1), Te2 = makeTe(2), Te3 = makeTe(3);
constexpr Table Te4 = makeRepeated(SBOX);
constexpr Table Td0 = makeTd(0), Td1 = makeTd(1), Td2 = makeTd(2), Td3 = makeTd(3);
constexpr Table Td4 = makeRepeated(INV_SBOX);

// The round constants sit in the top byte and are successive doublings in GF(2^8), so 0x80 is
// followed by 0x1B. Ten entries cover every key size: the largest index, i / nk - 1, is 9 for
// 128-bit keys, 7 for 192 and 6 for 256.
constexpr U32 rcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                          0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

inline U32 getU32(const U8* p)
{
    return word(p[0], p[1], p[2], p[3]);
}

inline void putU32(U8* p, U32 w)
{
    p[0] = (U8)(w >> 24);
    p[1] = (U8)(w >> 16);
    p[2] = (U8)(w >> 8);
    p[3] = (U8)w;
}

// SubWord: each byte goes through the S-box by way of Te4, masked back into its own lane.
inline U32 subWord(U32 w)
{
    return (Te4[w >> 24] & 0xFF000000) ^ (Te4[(w >> 16) & 0xFF] & 0x00FF0000) ^ (Te4[(w >> 8) & 0xFF] & 0x0000FF00) ^
           (Te4[w & 0xFF] & 0x000000FF);
}

inline bool validRounds(int nrounds)
{
    return nrounds == 10 || nrounds == 12 || nrounds == 14;
}

} // namespace

// rk must hold 4 * (nrounds + 1) words, which is 44, 52 or 60. An unsupported size returns 0
// before rk is touched. Each new word is the word nk places back XOR temp. Every nk-th word also
// gets RotWord (the 8-bit rotate), SubWord and rcon. With 256-bit keys, words at i % nk == 4 also
// get SubWord.
int U_AES_nSetupEncrypt(U32* rk, const U8* key, int keybits)
{
    int nk, nrounds;
    switch (keybits) {
    case 128: nk = 4; nrounds = 10; break;
    case 192: nk = 6; nrounds = 12; break;
    case 256: nk = 8; nrounds = 14; break;
    default: return 0;
    }
    for (int i = 0; i < nk; i++)
        rk[i] = getU32(key + 4 * i);
    for (int i = nk; i < 4 * (nrounds + 1); i++) {
        U32 temp = rk[i - 1];
        if (i % nk == 0)
            temp = subWord((temp << 8) | (temp >> 24)) ^ rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            temp = subWord(temp);
        rk[i] = rk[i - nk] ^ temp;
    }
    return nrounds;
}

// Builds round keys for the equivalent inverse cipher, which is the form U_AES_vDecrypt expects.
// It starts from the same expansion as encryption.
int U_AES_nSetupDecrypt(U32* rk, const U8* key, int keybits)
{
    int nrounds = U_AES_nSetupEncrypt(rk, key, keybits);
    if (nrounds == 0)
        return 0;
    // Round keys in reverse order ...
    for (int i = 0, j = 4 * nrounds; i < j; i += 4, j -= 4)
        for (int k = 0; k < 4; k++) {
            // Swaps four-word groups from both ends inward. With 10 rounds, groups 0 and 40 swap,
            // then 4 and 36, and so on; group 20 stays in place.
            U32 t = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = t;
        }
    // ... and InvMixColumns on all but the first and the last.
    for (int i = 4; i < 4 * nrounds; i++) {
        // Td[SBOX[b]] cancels the inverse S-box that the Td tables include, which leaves
        // InvMixColumns alone. The loop covers only rounds 1 to nrounds - 1.
        U32 w = rk[i];
        rk[i] = Td0[SBOX[w >> 24]] ^ Td1[SBOX[(w >> 16) & 0xFF]] ^ Td2[SBOX[(w >> 8) & 0xFF]] ^ Td3[SBOX[w & 0xFF]];
    }
    return nrounds;
}

void U_AES_vEncrypt(const U32* rk, int nrounds, const U8* plaintext, U8* ciphertext)
{
    // An invalid round count returns with the output untouched. rk must come from
    // U_AES_nSetupEncrypt together with its returned round count.
    if (!validRounds(nrounds))
        return;
    U32 s0 = getU32(plaintext) ^ rk[0];
    U32 s1 = getU32(plaintext + 4) ^ rk[1];
    U32 s2 = getU32(plaintext + 8) ^ rk[2];
    U32 s3 = getU32(plaintext + 12) ^ rk[3];
    for (int r = 1; r < nrounds; r++) {
        const U32* k = rk + 4 * r;
        // ShiftRows is folded into which state word each lookup reads: row r of output column c
        // comes from word (c + r) mod 4.
        U32 t0 = Te0[s0 >> 24] ^ Te1[(s1 >> 16) & 0xFF] ^ Te2[(s2 >> 8) & 0xFF] ^ Te3[s3 & 0xFF] ^ k[0];
        U32 t1 = Te0[s1 >> 24] ^ Te1[(s2 >> 16) & 0xFF] ^ Te2[(s3 >> 8) & 0xFF] ^ Te3[s0 & 0xFF] ^ k[1];
        U32 t2 = Te0[s2 >> 24] ^ Te1[(s3 >> 16) & 0xFF] ^ Te2[(s0 >> 8) & 0xFF] ^ Te3[s1 & 0xFF] ^ k[2];
        U32 t3 = Te0[s3 >> 24] ^ Te1[(s0 >> 16) & 0xFF] ^ Te2[(s1 >> 8) & 0xFF] ^ Te3[s2 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // Last round: no MixColumns.
    const U32* k = rk + 4 * nrounds;
    // The final round uses only SubBytes and ShiftRows: Te4 gives the S-box byte and the mask
    // keeps the lane for each row.
    auto last = [](U32 a, U32 b, U32 c, U32 d) {
        return (Te4[a >> 24] & 0xFF000000) ^ (Te4[(b >> 16) & 0xFF] & 0x00FF0000) ^ (Te4[(c >> 8) & 0xFF] & 0x0000FF00) ^
               (Te4[d & 0xFF] & 0x000000FF);
    };
    putU32(ciphertext, last(s0, s1, s2, s3) ^ k[0]);
    putU32(ciphertext + 4, last(s1, s2, s3, s0) ^ k[1]);
    putU32(ciphertext + 8, last(s2, s3, s0, s1) ^ k[2]);
    putU32(ciphertext + 12, last(s3, s0, s1, s2) ^ k[3]);
}

void U_AES_vDecrypt(const U32* rk, int nrounds, const U8* ciphertext, U8* plaintext)
{
    // Needs the keys from U_AES_nSetupDecrypt. Encryption keys give wrong plaintext here.
    if (!validRounds(nrounds))
        return;
    U32 s0 = getU32(ciphertext) ^ rk[0];
    U32 s1 = getU32(ciphertext + 4) ^ rk[1];
    U32 s2 = getU32(ciphertext + 8) ^ rk[2];
    U32 s3 = getU32(ciphertext + 12) ^ rk[3];
    for (int r = 1; r < nrounds; r++) {
        const U32* k = rk + 4 * r;
        // Inverse ShiftRows reads the other way: row r of output column c comes from word (c - r)
        // mod 4, so row 1 of t0 comes from s3.
        U32 t0 = Td0[s0 >> 24] ^ Td1[(s3 >> 16) & 0xFF] ^ Td2[(s2 >> 8) & 0xFF] ^ Td3[s1 & 0xFF] ^ k[0];
        U32 t1 = Td0[s1 >> 24] ^ Td1[(s0 >> 16) & 0xFF] ^ Td2[(s3 >> 8) & 0xFF] ^ Td3[s2 & 0xFF] ^ k[1];
        U32 t2 = Td0[s2 >> 24] ^ Td1[(s1 >> 16) & 0xFF] ^ Td2[(s0 >> 8) & 0xFF] ^ Td3[s3 & 0xFF] ^ k[2];
        U32 t3 = Td0[s3 >> 24] ^ Td1[(s2 >> 16) & 0xFF] ^ Td2[(s1 >> 8) & 0xFF] ^ Td3[s0 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const U32* k = rk + 4 * nrounds;
    auto last = [](U32 a, U32 b, U32 c, U32 d) {
        return (Td4[a >> 24] & 0xFF000000) ^ (Td4[(b >> 16) & 0xFF] & 0x00FF0000) ^ (Td4[(c >> 8) & 0xFF] & 0x0000FF00) ^
               (Td4[d & 0xFF] & 0x000000FF);
    };
    // The same reverse word order as the rounds, with the inverse S-box through Td4 and no
    // InvMixColumns.
    putU32(plaintext, last(s0, s3, s2, s1) ^ k[0]);
    putU32(plaintext + 4, last(s1, s0, s3, s2) ^ k[1]);
    putU32(plaintext + 8, last(s2, s1, s0, s3) ^ k[2]);
    putU32(plaintext + 12, last(s3, s2, s1, s0) ^ k[3]);
}
