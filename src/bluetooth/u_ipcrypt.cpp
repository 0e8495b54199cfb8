/*
 * Encrypts the link to the autopilot with AES in cipher-block chaining, with every function
 * reading or changing the one shared s_keys. U_IPCRYPT_vInit must run first: it reads the link key
 * from its hex file, scrambles it and builds the 256-bit schedules used for the authentication
 * block. Once a data key and vector are set, the message hooks wrap the payload type's own hooks.
 * On the way out each message is stamped with the stored vector, its first word stepped. On the
 * way in, any message whose first word does not move past the last one accepted is refused.
 */
#include "bluetooth/u_ipcrypt.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/u_aes.h"
#include "kernel/l_log.h"
#include "kernel/l_utils.h"

namespace {

constexpr int kBlock = 16;
constexpr int kHeader = 18; // message block and payload length
// Added to the first little-endian word of the stored vector for each message built, wrapping at
// 2^32: 0xFFFFFFF8 becomes 0x00000003.
constexpr U32 kBlockStep = 11;

// One set of keys for the whole process, not one per connection.
struct Keys {
    BOOLEAN bAuthReady = FALSE;
    U32 au32AuthEncrypt[AES_MAX_ROUND_KEY_WORDS] = {};
    U32 au32AuthDecrypt[AES_MAX_ROUND_KEY_WORDS] = {};
    int nAuthRounds = 0;
    // An AES-128 schedule takes 4 × (10 + 1) = 44 words, so these arrays fit only a 128-bit data
    // key.
    U32 au32DataEncrypt[44] = {};
    U32 au32DataDecrypt[44] = {};
    int nDataRounds = 0;
    U8 au8IVector[kBlock] = {};
    // The first word of the last message block accepted since the data key
    // was set: a later message must move it forward, so a recorded one
    // played again is refused.
    BOOLEAN bHaveLast = FALSE;
    U32 u32LastWord = 0;
};
Keys s_keys;

U32 Le32(const U8* p)
{
    return (U32)p[0] | (U32)p[1] << 8 | (U32)p[2] << 16 | (U32)p[3] << 24;
}

void PutLe32(U8* p, U32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (U8)(v >> (8 * i));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The 32 bytes of the key file; false when missing or not 64 hex digits.
bool ReadKeyFile(U8 out[32])
{
    const std::string path = std::string(L_UTILS_cpGetPathnamePtr()) + "/" + IPCRYPT_KEY_FILE;
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char text[80] = {};
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    size_t len = n;
    // Any number of trailing CR/LF are dropped. Any other trailing character, such as a space,
    // leaves the length off 64 and the file is refused.
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
        len--;
    bool ok = len == 64;
    // Two digits per byte, high nibble first: "a7" gives 0xA7. The loop stops at the first bad
    // digit, so out is only meaningful when true is returned.
    for (int i = 0; ok && i < 32; i++) {
        const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        out[i] = (U8)(hi << 4 | lo);
    }
    memset(text, 0, sizeof text);
    return ok;
}

// The scramble shared with the autopilot: each byte mixed with a later one.
void Scramble(U8 b[32])
{
    // Runs in place and in order, so from i = 19 the partner byte (index 0 and up) has already
    // been changed; the other end must repeat exactly these steps to reach the same key. Example:
    // i = 0 XORs in b[13] + 0, i = 1 XORs in b[14] + 3.
    for (int i = 0; i < 32; i++)
        b[i] ^= (U8)(b[(i + 13) % 32] + 3 * i);
}

} // namespace

void U_IPCRYPT_vChainEncrypt(U8* pu8Data, int nLength, const U32* pu32RoundKeys, int nRounds)
{
    // Rounds up to whole blocks: the 48-byte IPCRYPT_AUTH gives 3, and 20 bytes gives 2, so the
    // buffer must reach the next 16-byte boundary.
    const int blocks = (nLength + kBlock - 1) / kBlock;
    for (int b = 0; b < blocks; b++) {
        U8* block = pu8Data + b * kBlock;
        // Each block after the first is XORed with the previous block, which is already ciphertext
        // at this point.
        if (b > 0)
            for (int i = 0; i < kBlock; i++)
                block[i] ^= block[i - kBlock];
        U_AES_vEncrypt(pu32RoundKeys, nRounds, block, block);
    }
}

void U_IPCRYPT_vChainDecrypt(U8* pu8Data, int nLength, const U32* pu32RoundKeys, int nRounds)
{
    const int blocks = (nLength + kBlock - 1) / kBlock;
    // Runs from the last block back to the first so that, working in place, the block before is
    // still ciphertext when it is XORed in.
    for (int b = blocks - 1; b >= 0; b--) {
        U8* block = pu8Data + b * kBlock;
        U_AES_vDecrypt(pu32RoundKeys, nRounds, block, block);
        if (b > 0)
            for (int i = 0; i < kBlock; i++)
                block[i] ^= block[i - kBlock];
    }
}

void U_IPCRYPT_vInit(void)
{
    U8 key[32];
    s_keys.bAuthReady = FALSE;
    if (!ReadKeyFile(key)) {
        log_me("U_IPCRYPT_vInit: no usable link key in the settings folder; the autopilot link is refused");
        memset(key, 0, sizeof key);
        return;
    }
    Scramble(key);
    s_keys.nAuthRounds = U_AES_nSetupEncrypt(s_keys.au32AuthEncrypt, key, 256);
    U_AES_nSetupDecrypt(s_keys.au32AuthDecrypt, key, 256);
    memset(key, 0, sizeof key);
    // AES-256 has 14 rounds, so any other count from the setup leaves the key marked not ready.
    s_keys.bAuthReady = s_keys.nAuthRounds == 14;
}

BOOLEAN U_IPCRYPT_bAuthKeyReady(void)
{
    return s_keys.bAuthReady;
}

void U_IPCRYPT_vSetDataKey(U8* pu8Key)
{
    // A 128-bit key gives 10 rounds; the first message under a new key is accepted with any first
    // word.
    s_keys.nDataRounds = U_AES_nSetupEncrypt(s_keys.au32DataEncrypt, pu8Key, 128);
    U_AES_nSetupDecrypt(s_keys.au32DataDecrypt, pu8Key, 128);
    s_keys.bHaveLast = FALSE;
    s_keys.u32LastWord = 0;
}

void U_IPCRYPT_vSetIVector(U8* pu8Block)
{
    memcpy(s_keys.au8IVector, pu8Block, kBlock);
}

BOOLEAN U_IPCRYPT_bRandom(U8* pu8Out, int nBytes)
{
    int done = 0;
    // getrandom may return fewer bytes than asked, so filling resumes where it stopped. An nBytes
    // of 0 or less returns TRUE without a call.
    while (done < nBytes) {
        const ssize_t n = getrandom(pu8Out + done, (size_t)(nBytes - done), 0);
        if (n <= 0)
            return FALSE;
        done += (int)n;
    }
    return TRUE;
}

void U_IPCRYPT_vEncryptAuth(IPCRYPT_AUTH* pAuth)
{
    if (!s_keys.bAuthReady) {
        memset(pAuth, 0, sizeof *pAuth);
        return;
    }
    U_IPCRYPT_vChainEncrypt((U8*)pAuth, sizeof *pAuth, s_keys.au32AuthEncrypt, s_keys.nAuthRounds);
}

void U_IPCRYPT_vDecryptAuth(IPCRYPT_AUTH* pAuth)
{
    if (!s_keys.bAuthReady) {
        memset(pAuth, 0, sizeof *pAuth);
        return;
    }
    U_IPCRYPT_vChainDecrypt((U8*)pAuth, sizeof *pAuth, s_keys.au32AuthDecrypt, s_keys.nAuthRounds);
}

void U_IPCRYPT_vCalculateResponse(U8* pu8Response, U8* pu8Challenge)
{
    // A single AES-128 block with no chaining: the challenge encrypted under the data key is the
    // response, so the data key must be set first.
    U_AES_vEncrypt(s_keys.au32DataEncrypt, s_keys.nDataRounds, pu8Challenge, pu8Response);
}

int U_IPCRYPT_nGmsgSerializer(void* pMsg, void** ppOut, int* pnRoom, int* pnSize, const G_DATA_TYPE* pType)
{
    const G_DATA_TYPE* payload = pType->DataTypes[0];
    const int length = payload->pfLength(pMsg, payload);
    if (length < 0)
        return length;
    if (length > 0xFFFF)
        return -1; // the length field holds 16 bits: refused, not cut
    // Header plus payload, rounded up to whole blocks: a 100-byte payload needs 118 bytes, so 128,
    // and an empty one still takes 32.
    const int size = (length + kHeader + kBlock - 1) / kBlock * kBlock;
    bool allocated = false;
    if (*ppOut == nullptr) {
        *ppOut = calloc(1, (size_t)size);
        if (!*ppOut)
            return -3;
        allocated = true;
        *pnRoom = size;
        *pnSize = 0;
    } else if (*pnRoom < size) {
        return -10;
    }
    U8* out = (U8*)*ppOut;
    // Written before the payload, which may run into the last block; whatever part of that block
    // it leaves stays as vector bytes for padding.
    memcpy(out + size - kBlock, s_keys.au8IVector, kBlock);
    void* at = out + kHeader;
    int room = length, written = 0;
    int rc = payload->pfSerialize(pMsg, &at, &room, &written, payload);
    if (rc > length)
        rc = -1; // wrote past the room it was given
    if (rc < 0) {
        if (allocated) {
            free(*ppOut);
            *ppOut = nullptr;
        }
        return rc;
    }
    // The vector advances only once the payload is in, so a failed message uses no step. Each
    // message's first word is therefore 11 more than the previous one's.
    PutLe32(s_keys.au8IVector, Le32(s_keys.au8IVector) + kBlockStep);
    memcpy(out, s_keys.au8IVector, kBlock);
    out[16] = (U8)(rc & 0xFF);
    out[17] = (U8)(rc >> 8);
    // The whole buffer, padding included, is chained in place under the data key.
    U_IPCRYPT_vChainEncrypt(out, size, s_keys.au32DataEncrypt, s_keys.nDataRounds);
    *pnSize = size;
    return size;
}

int U_IPCRYPT_nGmsgDeserializer(void** ppMsg, void* pIn, int* pnLength, int* pnSize, const G_DATA_TYPE* pType)
{
    const int n = *pnLength;
    if (n < 2 * kBlock || n % kBlock != 0)
        return -1;
    U8* in = (U8*)pIn;
    // Decrypts in place, so the caller's buffer holds plaintext afterwards whether or not the
    // message is accepted.
    U_IPCRYPT_vChainDecrypt(in, n, s_keys.au32DataDecrypt, s_keys.nDataRounds);
    const int length = in[16] | in[17] << 8;
    // The claimed length must fit after the 18-byte header: with n = 32, at most 14.
    if (length > n - kHeader)
        return -1;
    const U32 word = Le32(in);
    // Wrapping comparison on the signed difference. After 0xFFFFFFF8, a word of 0x00000003
    // (difference 11) is accepted, while a repeat (difference 0) or an older word is refused.
    if (s_keys.bHaveLast && (S32)(word - s_keys.u32LastWord) <= 0)
        return -1;
    *pnLength = length;
    const G_DATA_TYPE* payload = pType->DataTypes[0];
    const int rc = payload->pfDeserialize(ppMsg, in + kHeader, pnLength, pnSize, payload);
    // The guard moves only when the payload decodes, so a message failing there does not block a
    // later valid one with the same word.
    if (rc >= 0) {
        s_keys.bHaveLast = TRUE;
        s_keys.u32LastWord = word;
    }
    return rc;
}

int U_IPCRYPT_nGmsgDeallocator(void* pMsg, BOOLEAN bTypeAllocated, const G_DATA_TYPE* pType)
{
    const G_DATA_TYPE* payload = pType->DataTypes[0];
    return payload->pfDeallocate(pMsg, bTypeAllocated, payload);
}

int U_IPCRYPT_nGmsgLength(void*, const G_DATA_TYPE*)
{
    return -1;
}

int U_IPCRYPT_nGmsgAlignment(G_DATA_ALIGNMENT, const G_DATA_TYPE*)
{
    return -1;
}

void U_ROVEO_COMMON_vGenerateLoometUID(LOOMET*) {}
