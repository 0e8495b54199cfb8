/*
 * Drives the JSON encoder into an in-memory stream and compares the exact text written.
 * new_JSON_encoder writes the root's opening bracket, each JSON_encode call adds a member or opens
 * or closes a nested container, and JSON_encoder_done closes the root. The expected texts show
 * three spaces per level, " : " between key and value, and a comma only before a following member.
 */
#include "bluetooth/u_json_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// An in-memory stream that yields its text when closed.
struct Memory {
    // data and size are declared before f, so they already exist when open_memstream stores the
    // buffer pointer and length through them while f is initialised.
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    // Closing the stream makes data and size final; the buffer is then freed here once copied.
    std::string text()
    {
        fclose(f);
        f = nullptr;
        std::string s(data, size);
        free(data);
        data = nullptr;
        return s;
    }
    // Covers tests that never call text(): the stream is closed only if still open, and data is
    // freed either way.
    ~Memory()
    {
        if (f)
            fclose(f);
        free(data);
    }
};

TEST(JsonEncoder, SixLineExample)
{
    Memory m;
    JSON_encoder je = new_JSON_encoder(m.f, JSON_TYPE_OBJECT);
    int one = 1, two = 2;
    JSON_encode(je, JSON_TYPE_INT, "a", &one, m.f);
    JSON_encode(je, JSON_TYPE_OBJECT, "b", nullptr, m.f);
    JSON_encode(je, JSON_TYPE_INT, "c", &two, m.f);
    JSON_encode(je, JSON_TYPE_OBJECT_END, nullptr, nullptr, m.f);
    JSON_encoder_done(je, m.f, JSON_TYPE_OBJECT);
    EXPECT_EQ(m.text(), "{\n   \"a\" : 1,\n   \"b\" : {\n      \"c\" : 2\n   }\n}\n");
}

// Matches json.dumps(obj, indent=3, separators=(",", " : ")) plus a line feed.
TEST(JsonEncoder, ValuesArraysAndCommaAfterEndMark)
{
    Memory m;
    JSON_encoder je = new_JSON_encoder(m.f, JSON_TYPE_OBJECT);
    // The largest U64 appears as 18446744073709551615, so the value is printed unsigned.
    U64 big = 18446744073709551615ULL;
    int neg = -7;
    float real = 2.5f;
    JSON_encode(je, JSON_TYPE_ARRAY, "list", nullptr, m.f);
    JSON_encode(je, JSON_TYPE_INT, nullptr, &neg, m.f);
    JSON_encode(je, JSON_TYPE_BOOLEAN_TRUE, nullptr, nullptr, m.f);
    JSON_encode(je, JSON_TYPE_ARRAY_END, nullptr, nullptr, m.f);
    JSON_encode(je, JSON_TYPE_INT64, "data", &big, m.f);
    JSON_encode(je, JSON_TYPE_NULL, "none", nullptr, m.f);
    JSON_encode(je, JSON_TYPE_BOOLEAN_FALSE, "off", nullptr, m.f);
    // A real is written with four decimals, so 2.5f appears as 2.5000.
    JSON_encode(je, JSON_TYPE_REAL, "r", &real, m.f);
    JSON_encoder_done(je, m.f, JSON_TYPE_OBJECT);
    EXPECT_EQ(m.text(), "{\n   \"list\" : [\n      -7,\n      true\n   ],\n   \"data\" : 18446744073709551615,\n"
                        "   \"none\" : null,\n   \"off\" : false,\n   \"r\" : 2.5000\n}\n");
}

TEST(JsonEncoder, TextsAreEscaped)
{
    Memory m;
    JSON_encoder je = new_JSON_encoder(m.f, JSON_TYPE_OBJECT);
    JSON_encode(je, JSON_TYPE_STRING, "n\"ame", (void*)"say \"hi\"\\\n\x01", m.f);
    JSON_encoder_done(je, m.f, JSON_TYPE_OBJECT);
    EXPECT_EQ(m.text(), "{\n   \"n\\\"ame\" : \"say \\\"hi\\\"\\\\\\n\\u0001\"\n}\n");
}

// JSON has no infinity or NaN: such a real is refused and the text stays a
// document the reader takes.
TEST(JsonEncoder, NonFiniteRealIsRefused)
{
    Memory m;
    JSON_encoder je = new_JSON_encoder(m.f, JSON_TYPE_OBJECT);
    int one = 1;
    float finite = 0.5f;
    const float bad[] = {INFINITY, -INFINITY, NAN};
    EXPECT_EQ(JSON_encode(je, JSON_TYPE_INT, "a", &one, m.f), 0);
    for (float b : bad) {
        float v = b;
        // Each refused real returns -1 and writes nothing, not even a comma, so "f" directly
        // follows "a" in the text.
        EXPECT_EQ(JSON_encode(je, JSON_TYPE_REAL, "r", &v, m.f), -1) << b;
    }
    EXPECT_EQ(JSON_encode(je, JSON_TYPE_REAL, "f", &finite, m.f), 0);
    JSON_encoder_done(je, m.f, JSON_TYPE_OBJECT);
    const std::string text = m.text();
    EXPECT_EQ(text, "{\n   \"a\" : 1,\n   \"f\" : 0.5000\n}\n");
    JSON_decoder root = new_JSON_decoder(text.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(JSON_util_get_child_count(root), 2);
    JSON_decoder_done(root);
}

TEST(JsonEncoder, ReleasedWriterWritesNothing)
{
    Memory m;
    JSON_encoder je = new_JSON_encoder(m.f, JSON_TYPE_ARRAY);
    // With valid cleared, encode and done both return 0 and write nothing, so only the "[" from
    // new_JSON_encoder remains.
    je->valid = 0;
    int one = 1;
    EXPECT_EQ(JSON_encode(je, JSON_TYPE_INT, nullptr, &one, m.f), 0);
    EXPECT_EQ(JSON_encoder_done(je, m.f, JSON_TYPE_ARRAY), 0);
    EXPECT_EQ(m.text(), "[");
    free(je);
}

} // namespace
