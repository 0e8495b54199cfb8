/*
 * Tests the core checksum, cipher and encoding routines against published vectors and each other:
 * CRC-16, a word-wise CRC-32 checked against MPEG-2 values and against zlib, AES key set-up and
 * block cipher, SHA-1 and base64. FromHex and ToHex, built on the hex routines, turn vectors into
 * bytes and back. The tests also pin edge behaviour: zero counts, continued calculations, bad key
 * sizes and round counts, input after a SHA-1 final, and empty or short base64 input.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/u_base64.h"
#include "core/u_aes.h"
#include "core/u_crc16.h"
#include "core/u_crcst.h"
#include "core/u_hex.h"
#include "core/u_sha1.h"
#include "kernel/h_memory.h"

namespace {

// Two hex digits make one byte, so the output size is half the text length.
std::vector<U8> FromHex(const char* hex)
{
    std::vector<U8> out(strlen(hex) / 2);
    U_HEX_v2Hex(reinterpret_cast<const U8*>(hex), out.data(), (U32)out.size());
    return out;
}

// Two characters per byte; U_HEX_v2ASCII writes uppercase digits, as the hex test shows, so
// expected values are written in uppercase.
std::string ToHex(const U8* p, size_t n)
{
    std::string s(2 * n, '?');
    U_HEX_v2ASCII(p, reinterpret_cast<U8*>(s.data()), (U32)n);
    return s;
}

TEST(Crc16Test, AugmentedFormGivesTheXmodemCheckValue)
{
    const U8 msg[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0};
    U16 crc = 0xBEEF;
    // The first call passes TRUE and starts from zero, so the initial 0xBEEF has no effect. The
    // two trailing zero bytes augment the message, giving 0x31C3.
    U_CRC16_vCrc16(&crc, msg, sizeof msg, TRUE);
    EXPECT_EQ(crc, 0x31C3);

    // Feeding the transmitted CRC bytes instead of the zeros leaves 0.
    U16 check = 0;
    // The CRC is fed back high byte first. A correct message followed by its CRC leaves a register
    // of 0.
    U_CRC16_vCrc16(&check, msg, 9, TRUE);
    const U8 sent[] = {(U8)(crc >> 8), (U8)crc};
    U_CRC16_vCrc16(&check, sent, 2, FALSE);
    EXPECT_EQ(check, 0);

    // Word and byte forms agree: high byte first.
    U16 byWord = 0, byByte = 0;
    // 0x3132 holds '1' and '2', so two words in high-then-low order equal the first four bytes.
    U16 words[] = {0x3132, 0x3334};
    U_CRC16_vCrcU16HighLow(&byWord, &words[0], TRUE);
    U_CRC16_vCrcU16HighLow(&byWord, &words[1], FALSE);
    U_CRC16_vCrc16(&byByte, msg, 4, TRUE);
    EXPECT_EQ(byWord, byByte);
    // Starting from 0, one byte step leaves the byte itself in the low half.
    EXPECT_EQ(U_CRC16_u16CrcByte('1', 0), 0x0031);
}

TEST(CrcstTest, MatchesMpeg2OverBigEndianWords)
{
    const U32 words[] = {0x31323334, 0x35363738};
    // CRC-32/MPEG-2 of "12345678", from the bitwise definition (which gives
    // the published check value 0x0376E6E7 over "123456789").
    EXPECT_EQ(U_CRCST_u32Calc(0xFFFFFFFF, words, 2), 0x49E3C2FBu);
    // A count of zero returns the initial value unchanged.
    EXPECT_EQ(U_CRCST_u32Calc(0x12345678, words, 0), 0x12345678u);
    // Continuing a calculation is the same as doing it in one go.
    EXPECT_EQ(U_CRCST_u32Calc(U_CRCST_u32Calc(0xFFFFFFFF, words, 1), words + 1, 1),
              U_CRCST_u32Calc(0xFFFFFFFF, words, 2));
}

// Reverses the bit order of a byte; with Reflect32 this turns the reflected zlib CRC into the form
// U_CRCST_u32Calc uses.
U8 Reflect8(U8 b)
{
    U8 r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i))
            r |= (U8)(0x80 >> i);
    return r;
}

U32 Reflect32(U32 v)
{
    U32 r = 0;
    for (int i = 0; i < 32; i++)
        if (v & (1u << i))
            r |= 0x80000000u >> i;
    return r;
}

TEST(CrcstTest, AgreesWithZlibAfterReflectionAndInversion)
{
    // zlib's CRC-32 is the reflected form of the same polynomial with a final
    // inversion: reflect the input bytes and the result, then invert.
    std::mt19937 rng(7);
    // A fixed seed keeps the random data the same on every run, and the sizes span one word up to
    // 4000 bytes.
    for (size_t words : {1u, 3u, 64u, 1000u}) {
        std::vector<U8> data(4 * words);
        for (U8& b : data)
            b = (U8)rng();
        // Each reflected byte is packed high byte first, so the first data byte is shifted in
        // first, as zlib does.
        std::vector<U32> reflected(words);
        for (size_t i = 0; i < words; i++)
            reflected[i] = ((U32)Reflect8(data[4 * i]) << 24) | ((U32)Reflect8(data[4 * i + 1]) << 16) |
                           ((U32)Reflect8(data[4 * i + 2]) << 8) | Reflect8(data[4 * i + 3]);
        // Reflect the result and invert it to get zlib's value.
        U32 ours = Reflect32(U_CRCST_u32Calc(0xFFFFFFFF, reflected.data(), (int)words)) ^ 0xFFFFFFFF;
        EXPECT_EQ(ours, (U32)crc32(0, data.data(), (uInt)data.size())) << words;
    }
}

TEST(AesTest, Fips197ExampleVectors)
{
    struct Case {
        int bits;
        const char* key;
        const char* cipher;
    } cases[] = {
        {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const std::vector<U8> plain = FromHex("00112233445566778899aabbccddeeff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<U8> key = FromHex(c.key);
        U32 rk[AES_MAX_ROUND_KEY_WORDS];
        // The round count is 6 + bits / 32: 10, 12 and 14 for 128, 192 and 256 bits.
        int rounds = U_AES_nSetupEncrypt(rk, key.data(), c.bits);
        EXPECT_EQ(rounds, 6 + c.bits / 32);
        U8 out[16];
        U_AES_vEncrypt(rk, rounds, plain.data(), out);
        EXPECT_EQ(ToHex(out, 16), ToHex(FromHex(c.cipher).data(), 16));

        // Decryption needs its own set-up into the same buffer, with the same round count.
        ASSERT_EQ(U_AES_nSetupDecrypt(rk, key.data(), c.bits), rounds);
        U8 back[16];
        U_AES_vDecrypt(rk, rounds, out, back);
        EXPECT_EQ(ToHex(back, 16), ToHex(plain.data(), 16));
    }
}

TEST(AesTest, FipsAppendixBCipherExample)
{
    std::vector<U8> key = FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
    std::vector<U8> in = FromHex("3243F6A8885A308D313198A2E0370734");
    U32 rk[AES_MAX_ROUND_KEY_WORDS];
    int rounds = U_AES_nSetupEncrypt(rk, key.data(), 128);
    // Last round key of the expansion example.
    EXPECT_EQ(rk[40], 0xD014F9A8u);
    EXPECT_EQ(rk[43], 0xB6630CA6u);
    U8 out[16];
    U_AES_vEncrypt(rk, rounds, in.data(), out);
    EXPECT_EQ(ToHex(out, 16), "3925841D02DC09FBDC118597196A0B32");
}

TEST(AesTest, UnsupportedKeySizesAndRoundCounts)
{
    U8 key[32] = {};
    U32 rk[AES_MAX_ROUND_KEY_WORDS];
    // Set-up returns 0 rounds for any key size other than 128, 192 or 256.
    for (int bits : {0, 64, 160, 255, 512}) {
        EXPECT_EQ(U_AES_nSetupEncrypt(rk, key, bits), 0) << bits;
        EXPECT_EQ(U_AES_nSetupDecrypt(rk, key, bits), 0) << bits;
    }
    // A bad round count (say from a failed set-up) touches nothing.
    U8 in[16] = {}, out[16];
    memset(out, 0x5A, sizeof out);
    // Round counts of 0 and 99 leave the 0x5A fill of out untouched.
    U_AES_vEncrypt(rk, 0, in, out);
    U_AES_vDecrypt(rk, 99, in, out);
    EXPECT_EQ(ToHex(out, 16), "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A");
}

std::string Sha1Hex(const std::string& msg, size_t chunk)
{
    SHA1_CTX ctx;
    U_SHA1_vReset(&ctx);
    // The step must be at least 1, so the caller passes 1 for an empty message.
    for (size_t i = 0; i < msg.size(); i += chunk)
        U_SHA1_vInput(&ctx, msg.data() + i, (U32)std::min(chunk, msg.size() - i));
    // bFinal returns FALSE on success and TRUE when the context is corrupted.
    EXPECT_FALSE(U_SHA1_bFinal(&ctx));
    U8 digest[20];
    // The digest is the five state words H, each written high byte first.
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++)
            digest[4 * i + j] = (U8)(ctx.H[i] >> (24 - 8 * j));
    return ToHex(digest, 20);
}

TEST(Sha1Test, Fips180Vectors)
{
    struct Case {
        std::string msg;
        const char* digest;
    } cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg.substr(0, 20));
        // Once as a single piece, then in 7-byte pieces that cross the 64-byte block edges.
        EXPECT_EQ(Sha1Hex(c.msg, c.msg.size() ? c.msg.size() : 1), c.digest);
        // Fed in odd pieces across block edges: the same digest.
        EXPECT_EQ(Sha1Hex(c.msg, 7), c.digest);
    }
}

TEST(Sha1Test, InputAfterFinalCorruptsTheContext)
{
    SHA1_CTX ctx;
    U_SHA1_vReset(&ctx);
    U_SHA1_vInput(&ctx, "abc", 3);
    EXPECT_FALSE(U_SHA1_bFinal(&ctx));
    U32 h0 = ctx.H[0];
    EXPECT_FALSE(U_SHA1_bFinal(&ctx)) << "a second final changes nothing";
    EXPECT_EQ(ctx.H[0], h0);
    // Input after a final marks the context corrupted, later finals report TRUE, and H keeps the
    // first result.
    U_SHA1_vInput(&ctx, "d", 1);
    EXPECT_TRUE(ctx.bCorrupted);
    EXPECT_TRUE(U_SHA1_bFinal(&ctx));
    EXPECT_EQ(ctx.H[0], h0);

    // A bit count that would pass 2^64 is refused.
    U_SHA1_vReset(&ctx);
    // The 64-bit bit counter is set 8 bits short of overflow, so 16 more bits would carry past
    // 2^64.
    ctx.u32LengthHigh = 0xFFFFFFFF;
    ctx.u32LengthLow = 0xFFFFFFF8;
    U_SHA1_vInput(&ctx, "ab", 2);
    EXPECT_TRUE(U_SHA1_bFinal(&ctx));
}

std::string Encode(const std::string& s)
{
    // The encoder returns a heap string that must be freed with H_MEMORY_vFree. A null result is
    // mapped to "<null>" so tests can compare it.
    char* p = BASE64_pcEncode(reinterpret_cast<const U8*>(s.data()), (int)s.size());
    if (p == nullptr)
        return "<null>";
    std::string out(p);
    H_MEMORY_vFree(p);
    return out;
}

std::string Decode(const char* text)
{
    // n receives the decoded byte count, since binary output can contain zero bytes.
    int n = -1;
    U8* p = BASE64_pu8Decode(text, &n);
    if (p == nullptr)
        return "<null>";
    std::string out(reinterpret_cast<char*>(p), (size_t)n);
    H_MEMORY_vFree(p);
    return out;
}

TEST(Base64Test, Rfc4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},         {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"hello", "aGVsbG8="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(Encode(c.plain), c.encoded);
        EXPECT_EQ(Decode(c.encoded), c.plain);
        EXPECT_TRUE(BASE64_bIsBase64(c.encoded));
    }
    // An empty input or a null pointer encodes to null, while decoding an empty text gives an
    // empty, non-null result.
    EXPECT_EQ(Encode(""), "<null>");
    EXPECT_EQ(BASE64_pcEncode(nullptr, 3), nullptr);
    std::string binary("\x00\xFF\x80\x7F", 4);
    // Bytes 0x00 and 0xFF survive a round trip because both helpers work from lengths, not
    // terminators.
    EXPECT_EQ(Decode(Encode(binary).c_str()), binary);
    EXPECT_EQ(Decode(""), "");
    // A text whose last group is short decodes what is there.
    EXPECT_EQ(Decode("Zm9vYg"), "foob");
}

TEST(Base64Test, ValidityTest)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true}, {"ab==", true}, {"abc=", true}, {"abcd", true}, {"abc", false},
        {"a=bc", false}, {"ab=c", false}, {"=abc", false}, {"ab!d", false}, {"abcd====", false},
    };
    // A valid text has a length that is a multiple of 4 and at most two '=' characters, all of
    // them at the end. An empty text counts as valid.
    for (const Case& c : cases)
        EXPECT_EQ(BASE64_bIsBase64(c.text), c.valid ? TRUE : FALSE) << c.text;
}

TEST(HexTest, BothDirections)
{
    const U8 in[] = {0xAF, 0x00, 0x19};
    U8 text[7] = {};
    U_HEX_v2ASCII(in, text, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "AF0019");

    struct Case {
        const char* text;
        U8 value;
    } cases[] = {{"af", 0xAF}, {"AF", 0xAF}, {"09", 0x09}, {"f0", 0xF0}};
    for (const Case& c : cases) {
        U8 out = 0;
        // Decoding accepts lowercase and uppercase digits alike.
        U_HEX_v2Hex(reinterpret_cast<const U8*>(c.text), &out, 1);
        EXPECT_EQ(out, c.value) << c.text;
    }
}

} // namespace
