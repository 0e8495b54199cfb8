// The autopilot link's encryption against OpenSSL's AES on the same bytes:
// chaining, the authentication block, the challenge answer, and the
// encrypted message type over a byte-copy payload type.
#include "bluetooth/u_ipcrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/u_aes.h"
#include "kernel/l_utils.h"

namespace {

using Bytes = std::vector<U8>;

// Reference cipher: runs OpenSSL with a zero IV and padding turned off, so whole-block input gives
// output of the same length, and ECB ignores the IV. The extra 16 bytes of room cover anything the
// final call may write.
Bytes OpenSsl(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& data, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const U8 iv[16] = {};
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(data.size() + 16);
    int n = 0, m = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), (int)data.size());
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize((size_t)(n + m));
    return out;
}

// Deterministic filler in which byte i is seed + 31*i mod 256. For example, Pattern(4, 0x70) is
// 0x70, 0x8F, 0xAE, 0xCD.
Bytes Pattern(size_t n, U8 seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (U8)(seed + 31 * i);
    return b;
}

// The byte-copy payload type: the message is a Bytes.
int CopyLength(void* msg, const G_DATA_TYPE*)
{
    return (int)static_cast<Bytes*>(msg)->size();
}
// Refuses with -10 when the payload is larger than the room offered. Otherwise it copies the
// payload into *out and reports the count both as size and as the result.
int CopySerialize(void* msg, void** out, int* room, int* size, const G_DATA_TYPE*)
{
    const Bytes& b = *static_cast<Bytes*>(msg);
    if ((int)b.size() > *room)
        return -10;
    if (!b.empty())
        memcpy(*out, b.data(), b.size());
    *size = (int)b.size();
    return (int)b.size();
}
int CopyDeserialize(void** msg, void* in, int* length, int* size, const G_DATA_TYPE*)
{
    // Fills the Bytes that *msg points at with the *length input bytes and returns that count.
    auto* b = static_cast<Bytes*>(*msg);
    b->assign((U8*)in, (U8*)in + *length);
    *size = *length;
    return *length;
}
int CopyDeallocate(void*, BOOLEAN allocated, const G_DATA_TYPE*)
{
    // The distinct results 5 and 6 let a test see which flag the encrypted type passed on.
    return allocated ? 5 : 6;
}
int Failing(void*, void**, int*, int*, const G_DATA_TYPE*)
{
    // A payload serializer that always fails with -7, used to check that the error is passed
    // through.
    return -7;
}

// The fields are, in order: serializer, deserializer, length, deallocator, alignment and member
// types. kEncrypted lists kCopy as its one member, so the encrypting functions hand the payload to
// kCopy's functions.
const G_DATA_TYPE kCopy = {CopySerialize, CopyDeserialize, CopyLength, CopyDeallocate, nullptr, nullptr};
const G_DATA_TYPE* const kCopyMembers[] = {&kCopy};
const G_DATA_TYPE kEncrypted = {U_IPCRYPT_nGmsgSerializer, U_IPCRYPT_nGmsgDeserializer, U_IPCRYPT_nGmsgLength,
                                U_IPCRYPT_nGmsgDeallocator, U_IPCRYPT_nGmsgAlignment, kCopyMembers};

// 16 bytes, which the reference checks use as an AES-128 key.
const Bytes kDataKey = Pattern(16, 0x21);

struct IpCrypt : ::testing::Test {
    // Every test starts from the same data key and header block. SerializedLayoutAndSizes rebuilds
    // its expected header from the same Pattern(16, 0x70).
    void SetUp() override
    {
        Bytes key = kDataKey;
        U_IPCRYPT_vSetDataKey(key.data());
        Bytes iv = Pattern(16, 0x70);
        U_IPCRYPT_vSetIVector(iv.data());
    }
    static Bytes Serialize(Bytes payload)
    {
        // A null buffer with no room makes the serializer allocate one. It reports the allocated
        // room and the written size, both equal to the result, and the caller releases the buffer
        // with free.
        void* out = nullptr;
        int room = 0, size = -1;
        const int n = U_IPCRYPT_nGmsgSerializer(&payload, &out, &room, &size, &kEncrypted);
        EXPECT_EQ(n, size);
        EXPECT_EQ(n, room);
        Bytes b((U8*)out, (U8*)out + (n > 0 ? n : 0));
        free(out);
        return b;
    }
    static int Deserialize(Bytes cipher, Bytes* payload)
    {
        // The ciphertext is taken by copy, so the caller's bytes stay as they were whatever the
        // deserializer does to its input. msg points at the Bytes that CopyDeserialize fills.
        int length = (int)cipher.size(), size = 0;
        void* msg = payload;
        return U_IPCRYPT_nGmsgDeserializer(&msg, cipher.data(), &length, &size, &kEncrypted);
    }
};

TEST_F(IpCrypt, ChainingIsCbcWithAZeroVector)
{
    for (int bits : {128, 256}) {
        const Bytes key = Pattern((size_t)bits / 8, 0x05);
        U32 enc[AES_MAX_ROUND_KEY_WORDS], dec[AES_MAX_ROUND_KEY_WORDS];
        const int rounds = U_AES_nSetupEncrypt(enc, key.data(), bits);
        U_AES_nSetupDecrypt(dec, key.data(), bits);
        Bytes data = Pattern(64, 9);
        // Blocks 0 and 1 are made equal so the check below can show that chaining changes the
        // second one.
        std::copy(data.begin(), data.begin() + 16, data.begin() + 16); // two equal blocks
        Bytes chained = data;
        U_IPCRYPT_vChainEncrypt(chained.data(), (int)chained.size(), enc, rounds);
        EXPECT_EQ(chained, OpenSsl(bits == 128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), key, data, true)) << bits;
        EXPECT_NE(Bytes(chained.begin(), chained.begin() + 16), Bytes(chained.begin() + 16, chained.begin() + 32));
        U8 single[16];
        U_AES_vEncrypt(enc, rounds, data.data(), single);
        // With a zero vector, the first chained block is plain AES of the first plaintext block.
        EXPECT_EQ(Bytes(chained.begin(), chained.begin() + 16), Bytes(single, single + 16));
        U_IPCRYPT_vChainDecrypt(chained.data(), (int)chained.size(), dec, rounds);
        EXPECT_EQ(chained, data);
        // A length of 0 leaves the data untouched.
        U_IPCRYPT_vChainEncrypt(chained.data(), 0, enc, rounds);
        EXPECT_EQ(chained, data);
    }
}

TEST_F(IpCrypt, SerializedLayoutAndSizes)
{
    struct Case {
        size_t payload, size;
    } cases[] = {{0, 32}, {14, 32}, {15, 48}, {30, 48}, {31, 64}, {1024, 1056}};
    Bytes block = Pattern(16, 0x70);
    for (const Case& c : cases) {
        const Bytes payload = Pattern(c.payload, 0x33);
        const Bytes cipher = Serialize(payload);
        ASSERT_EQ(cipher.size(), c.size) << c.payload;
        const Bytes plain = OpenSsl(EVP_aes_128_cbc(), kDataKey, cipher, false);
        Bytes expected = block;
        // The header block is the previous one with its first little-endian 32-bit word increased
        // by 11. From Pattern(16, 0x70) that word is 0xCDAE8F70, so the first message's header
        // begins 0x7B, 0x8F, 0xAE, 0xCD.
        const U32 word = (U32)block[0] | (U32)block[1] << 8 | (U32)block[2] << 16 | (U32)block[3] << 24;
        const U32 next = word + 11;
        for (int i = 0; i < 4; i++)
            expected[i] = (U8)(next >> (8 * i));
        EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 16), expected) << c.payload;
        // Bytes 16 and 17 hold the payload length, low byte first, and the payload itself starts
        // at byte 18.
        EXPECT_EQ(plain[16] | plain[17] << 8, (int)c.payload);
        EXPECT_EQ(Bytes(plain.begin() + 18, plain.begin() + 18 + (long)c.payload), payload);
        // The filler is the block's tail from before the step.
        const size_t fill = c.size - 18 - c.payload;
        EXPECT_EQ(Bytes(plain.end() - (long)fill, plain.end()), Bytes(block.end() - (long)fill, block.end()));
        // Each serialize advances the header block, so the next case expects one more step.
        block = expected;
    }
}

TEST_F(IpCrypt, DeserializerTakesItsOwnMessagesAndRefusesReplays)
{
    const Bytes a = Serialize(Pattern(20, 1)), b = Serialize(Pattern(5, 2));
    Bytes got;
    EXPECT_EQ(Deserialize(a, &got), 20);
    EXPECT_EQ(got, Pattern(20, 1));
    EXPECT_EQ(Deserialize(b, &got), 5);
    EXPECT_EQ(got, Pattern(5, 2));
    // Played again, or out of order: refused.
    EXPECT_EQ(Deserialize(b, &got), -1);
    EXPECT_EQ(Deserialize(a, &got), -1);
    // A new data key starts afresh.
    Bytes key = kDataKey;
    U_IPCRYPT_vSetDataKey(key.data());
    EXPECT_EQ(Deserialize(a, &got), 20);
}

TEST_F(IpCrypt, DeserializerRefusesBadLengths)
{
    // Not whole blocks, or under two: refused before decrypting.
    for (size_t n : {0, 16, 40, 47}) {
        // 0 and 16 bytes are under two blocks, and 40 and 47 are not whole blocks. In every case
        // the input must come back unchanged.
        Bytes in = Pattern(n, 4), got;
        int length = (int)n, size = 0;
        void* msg = &got;
        EXPECT_EQ(U_IPCRYPT_nGmsgDeserializer(&msg, in.data(), &length, &size, &kEncrypted), -1) << n;
        EXPECT_EQ(in, Pattern(n, 4)) << n;
    }
    // A length field past the message.
    Bytes plain(32, 0);
    // The header block's first word is 1, and bytes 16 and 17 give the claimed length.
    plain[0] = 1;
    plain[16] = 15; // 18 + 15 > 32
    Bytes got;
    EXPECT_EQ(Deserialize(OpenSsl(EVP_aes_128_cbc(), kDataKey, plain, true), &got), -1);
    plain[16] = 14;
    // The same header word of 1 is accepted after the refusal above, so a refused message does not
    // advance the replay check.
    EXPECT_EQ(Deserialize(OpenSsl(EVP_aes_128_cbc(), kDataKey, plain, true), &got), 14);
}

TEST_F(IpCrypt, SerializerErrors)
{
    Bytes payload = Pattern(40, 3);
    U8 small[48];
    void* out = small;
    int room = 48, size = 0;
    // 40 bytes need 18 + 40 = 58, rounded up to 64, so 48 bytes of room are refused with -10.
    EXPECT_EQ(U_IPCRYPT_nGmsgSerializer(&payload, &out, &room, &size, &kEncrypted), -10);
    room = 64;
    U8 enough[64];
    out = enough;
    EXPECT_EQ(U_IPCRYPT_nGmsgSerializer(&payload, &out, &room, &size, &kEncrypted), 64);
    EXPECT_EQ(size, 64);

    // The payload type's own failure is passed on and the buffer freed.
    const G_DATA_TYPE failing = {Failing, CopyDeserialize, CopyLength, CopyDeallocate, nullptr, nullptr};
    const G_DATA_TYPE* const failingMembers[] = {&failing};
    // Only the member list is filled in, and that is all the serializer needs to reach the failing
    // payload function.
    const G_DATA_TYPE wrapped = {nullptr, nullptr, nullptr, nullptr, nullptr, failingMembers};
    out = nullptr;
    EXPECT_EQ(U_IPCRYPT_nGmsgSerializer(&payload, &out, &room, &size, &wrapped), -7);
    EXPECT_EQ(out, nullptr);

    // Past the 16-bit length field: refused, not cut.
    Bytes huge(65536, 1);
    out = nullptr;
    EXPECT_EQ(U_IPCRYPT_nGmsgSerializer(&huge, &out, &room, &size, &kEncrypted), -1);
    EXPECT_EQ(out, nullptr);
    huge.pop_back();
    EXPECT_EQ(Serialize(huge).size(), 65568u); // 65,535 + 18 in whole blocks

    // The encrypted type answers -1 for its length and for both alignment kinds. Deallocation is
    // passed to the member, whose 5 or 6 comes back unchanged.
    EXPECT_EQ(U_IPCRYPT_nGmsgLength(&payload, &kEncrypted), -1);
    EXPECT_EQ(U_IPCRYPT_nGmsgAlignment(ALIGN_MEMORY, &kEncrypted), -1);
    EXPECT_EQ(U_IPCRYPT_nGmsgAlignment(ALIGN_STRUCT, &kEncrypted), -1);
    EXPECT_EQ(U_IPCRYPT_nGmsgDeallocator(&payload, TRUE, &kEncrypted), 5);
    EXPECT_EQ(U_IPCRYPT_nGmsgDeallocator(&payload, FALSE, &kEncrypted), 6);
}

TEST_F(IpCrypt, ChallengeAnswerIsOneAesBlockUnderTheDataKey)
{
    Bytes challenge = Pattern(16, 0x44);
    U8 response[16];
    // The answer is AES-128 in ECB mode applied to the single challenge block under the data key,
    // with no chaining and no header.
    U_IPCRYPT_vCalculateResponse(response, challenge.data());
    EXPECT_EQ(Bytes(response, response + 16), OpenSsl(EVP_aes_128_ecb(), kDataKey, challenge, true));
}

// The autopilot's copy of the key scramble.
Bytes PeerKey(const Bytes& stored)
{
    // Each byte i in turn is XORed with byte (i + 13) mod 32 plus 3i. Bytes are changed in place,
    // so from i = 19 onward the source index wraps to a byte already changed; for example, i = 19
    // reads byte 0 as it was altered at i = 0.
    Bytes b = stored;
    for (int i = 0; i < 32; i++)
        b[(size_t)i] ^= (U8)(b[(size_t)((i + 13) % 32)] + 3 * i);
    return b;
}

TEST(IpCryptKey, AuthenticationBlockUnderTheKeyFileOnly)
{
    // The test program's own settings folder.
    const std::string path = std::string(L_UTILS_cpGetPathnamePtr()) + "/" + IPCRYPT_KEY_FILE;
    // Starts without a key file so the first init finds none.
    unlink(path.c_str());

    // Without the file the exchange is refused, and the log shows no key.
    testing::internal::CaptureStdout();
    U_IPCRYPT_vInit();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(U_IPCRYPT_bAuthKeyReady());
    EXPECT_NE(log.find("U_IPCRYPT_vInit: no usable link key"), std::string::npos) << log;
    IPCRYPT_AUTH auth;
    memset(&auth, 0x5A, sizeof auth);
    // With no key, the block is cleared to zeros rather than encrypted, as the check against the
    // 0x5A fill shows.
    U_IPCRYPT_vEncryptAuth(&auth);
    EXPECT_EQ(Bytes((U8*)&auth, (U8*)&auth + sizeof auth), Bytes(sizeof auth, 0));

    // Builds the key file with the interpreter and script named by the TARROW_PYTHON and
    // TARROW_IPCRYPT_KEY_PY macros. The file must then be readable and writable by its owner only.
    const std::string cmd = std::string(TARROW_PYTHON) + " " + TARROW_IPCRYPT_KEY_PY + " " + path;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE* f = fopen(path.c_str(), "r");
    char hex[65] = {};
    ASSERT_EQ(fread(hex, 1, 64, f), 64u);
    fclose(f);
    // The first 64 characters are hex pairs that form a 32-byte key, which is used below as an
    // AES-256 key after the scramble.
    Bytes stored(32);
    for (int i = 0; i < 32; i++)
        stored[(size_t)i] = (U8)strtoul(std::string(hex + 2 * i, 2).c_str(), nullptr, 16);

    testing::internal::CaptureStdout();
    U_IPCRYPT_vInit();
    // The log must not contain the key's first eight hex characters.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find(std::string(hex, 8)), std::string::npos);
    ASSERT_TRUE(U_IPCRYPT_bAuthKeyReady());
    ASSERT_TRUE(U_IPCRYPT_bRandom(auth.au8Random, 16));
    memcpy(auth.au8Key, kDataKey.data(), 16);
    ASSERT_TRUE(U_IPCRYPT_bRandom(auth.au8Chal, 16));
    const Bytes plain((U8*)&auth, (U8*)&auth + sizeof auth);
    U_IPCRYPT_vEncryptAuth(&auth);
    const Bytes cipher((U8*)&auth, (U8*)&auth + sizeof auth);
    // Auth encryption is AES-256 CBC with a zero vector, under the scrambled key, over the whole
    // structure.
    EXPECT_EQ(cipher, OpenSsl(EVP_aes_256_cbc(), PeerKey(stored), plain, true));
    EXPECT_NE(cipher, OpenSsl(EVP_aes_256_cbc(), stored, plain, true)); // the scramble is applied
    U_IPCRYPT_vDecryptAuth(&auth);
    EXPECT_EQ(Bytes((U8*)&auth, (U8*)&auth + sizeof auth), plain);

    // A broken file refuses again.
    f = fopen(path.c_str(), "w");
    fputs("12345\n", f);
    fclose(f);
    testing::internal::CaptureStdout();
    U_IPCRYPT_vInit();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(U_IPCRYPT_bAuthKeyReady());

    // Removed again so later tests and runs start without a key file.
    unlink(path.c_str());
}

TEST(IpCryptKey, RandomBlocksDiffer)
{
    U8 a[16], b[16];
    ASSERT_TRUE(U_IPCRYPT_bRandom(a, 16));
    ASSERT_TRUE(U_IPCRYPT_bRandom(b, 16));
    EXPECT_NE(Bytes(a, a + 16), Bytes(b, b + 16));
}

TEST(IpCryptKey, LoometUidIsLeftAlone)
{
    // Held in static storage; its size is 256 + 352 * sizeof(POINT) bytes, as checked below.
    static LOOMET track;
    memset(&track, 0x3C, sizeof track);
    track.header.fields.u64UID = 0x1122334455667788ULL;
    static LOOMET before;
    before = track;
    U_ROVEO_COMMON_vGenerateLoometUID(&track);
    // Every byte, the preset UID included, must be unchanged after the call.
    EXPECT_EQ(memcmp(&track, &before, sizeof track), 0);
    EXPECT_EQ(sizeof track, 256u + 352u * sizeof(POINT));
}

} // namespace
