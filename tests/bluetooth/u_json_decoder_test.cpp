/*
 * Tests the JSON decoder, which turns text into a tree of nodes. Each node has a type and a key,
 * and holds either a scalar value or children reached by index. The Tree helper parses on
 * construction and releases the whole tree on destruction, so nodes are read only while their Tree
 * lives. The cases fix number typing and ranges, string escapes, refusals of malformed text and of
 * keys, strings, member counts and depths past the limits. They also cover the character-level
 * checker, the log printer, concurrent parsing and the product-list functions' fixed results.
 */
#include "bluetooth/u_json_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "bluetooth/u_json.h"

namespace {

struct Tree {
    JSON_decoder root;
    // root is null when the text is refused, and the destructor still passes it to
    // JSON_decoder_done.
    explicit Tree(const std::string& text) : root(new_JSON_decoder(text.c_str())) {}
    ~Tree() { JSON_decoder_done(root); }
    // Children are an object's members or an array's elements, in text order.
    JSON_decoder child(int i) const { return JSON_util_get_child(root, i); }
};

TEST(JsonDecoder, MembersCarryKeysAndScalars)
{
    // Spaces around a colon are skipped.
    Tree t(R"({"apiver" : 1, "id":7})");
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(JSON_util_get_type(t.root), JSON_TYPE_OBJECT);
    ASSERT_EQ(JSON_util_get_child_count(t.root), 2);
    EXPECT_STREQ(JSON_util_get_key(t.child(0)), "apiver");
    EXPECT_EQ(JSON_util_get_type(t.child(0)), JSON_TYPE_INT);
    EXPECT_EQ(JSON_util_get_int(t.child(0)), 1);
    EXPECT_STREQ(JSON_util_get_key(t.child(1)), "id");
    EXPECT_EQ(JSON_util_get_int(t.child(1)), 7);
}

TEST(JsonDecoder, NestedObjectAndBoolean)
{
    Tree t(R"({"a":{"b":"x"},"c":true})");
    ASSERT_NE(t.root, nullptr);
    ASSERT_EQ(JSON_util_get_child_count(t.root), 2);
    JSON_decoder a = t.child(0);
    EXPECT_EQ(JSON_util_get_type(a), JSON_TYPE_OBJECT);
    ASSERT_EQ(JSON_util_get_child_count(a), 1);
    EXPECT_STREQ(JSON_util_get_key(JSON_util_get_child(a, 0)), "b");
    EXPECT_STREQ(JSON_util_get_string(JSON_util_get_child(a, 0)), "x");
    // A true value has its own node type, and it still reports a child count of 1.
    EXPECT_EQ(JSON_util_get_type(t.child(1)), JSON_TYPE_BOOLEAN_TRUE);
    EXPECT_EQ(JSON_util_get_child_count(t.child(1)), 1);
}

TEST(JsonDecoder, ArraysHoldOneNodePerElement)
{
    Tree t(R"({"v":[1,"two",{"k":null},[],[3]],"w":[]})");
    ASSERT_NE(t.root, nullptr);
    JSON_decoder v = t.child(0);
    ASSERT_EQ(JSON_util_get_type(v), JSON_TYPE_ARRAY);
    // The empty array and the nested array each count as one element.
    ASSERT_EQ(JSON_util_get_child_count(v), 5);
    EXPECT_EQ(JSON_util_get_int(JSON_util_get_child(v, 0)), 1);
    EXPECT_STREQ(JSON_util_get_string(JSON_util_get_child(v, 1)), "two");
    JSON_decoder obj = JSON_util_get_child(v, 2);
    EXPECT_EQ(JSON_util_get_type(obj), JSON_TYPE_OBJECT);
    EXPECT_EQ(JSON_util_get_type(JSON_util_get_child(obj, 0)), JSON_TYPE_NULL);
    EXPECT_EQ(JSON_util_get_child_count(JSON_util_get_child(v, 3)), 0);
    EXPECT_EQ(JSON_util_get_int(JSON_util_get_child(JSON_util_get_child(v, 4), 0)), 3);
    EXPECT_EQ(JSON_util_get_child_count(t.child(1)), 0);
}

// Numbers as a JSON peer reads them: the sign kept, exponents making reals.
TEST(JsonDecoder, Numbers)
{
    // Through JSON_util_get_int64, a negative integer is kept as its two's-complement U64, so -5
    // reads as (U64)-5 and the lowest 64-bit value reads as 1 << 63. Any fraction or exponent
    // makes the node a REAL.
    struct Case {
        const char* text;
        JSON_type_t type;
        U64 integer;
        double real;
    } cases[] = {
        {"-5", JSON_TYPE_INT, (U64)-5, 0},
        {"0", JSON_TYPE_INT, 0, 0},
        {"-0", JSON_TYPE_INT, 0, 0},
        {"4294967297", JSON_TYPE_INT, 4294967297ULL, 0},
        {"18446744073709551615", JSON_TYPE_INT, 18446744073709551615ULL, 0},
        {"-9223372036854775808", JSON_TYPE_INT, 1ULL << 63, 0},
        {"2.50", JSON_TYPE_REAL, 0, 2.5},
        {"1e3", JSON_TYPE_REAL, 0, 1000.0},
        {"-1.5E-2", JSON_TYPE_REAL, 0, -0.015},
    };
    for (const Case& c : cases) {
        Tree t(std::string("{\"n\":") + c.text + "}");
        ASSERT_NE(t.root, nullptr) << c.text;
        JSON_decoder n = t.child(0);
        ASSERT_EQ(JSON_util_get_type(n), c.type) << c.text;
        if (c.type == JSON_TYPE_INT)
            EXPECT_EQ(JSON_util_get_int64(n), c.integer) << c.text;
        else
            EXPECT_DOUBLE_EQ(JSON_util_get_real(n), c.real) << c.text;
    }
    Tree big("{\"n\":4294967297}");
    // JSON_util_get_int keeps only the low 32 bits: 4294967297 is 2^32 + 1, so it reads as 1.
    EXPECT_EQ(JSON_util_get_int(big.child(0)), 1);
    Tree neg("{\"n\":-5}");
    EXPECT_EQ(JSON_util_get_int(neg.child(0)), -5);
}

TEST(JsonDecoder, EscapesAreDecoded)
{
    Tree t(R"({"s":"a\"b\\c\/d\n\t\u0041\u00e9\u20ac\ud83d\ude00"})");
    ASSERT_NE(t.root, nullptr);
    EXPECT_STREQ(JSON_util_get_string(t.child(0)), "a\"b\\c/d\n\tA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Raw bytes of 0x80 and above, 0xFF included, pass through as they are.
    Tree high("{\"s\":\"\xC3\xA9\xFF\"}");
    ASSERT_NE(high.root, nullptr);
    EXPECT_STREQ(JSON_util_get_string(high.child(0)), "\xC3\xA9\xFF");
}

TEST(JsonDecoder, EmptyObjectIsTheRootWithoutMembers)
{
    Tree t("{}");
    ASSERT_NE(t.root, nullptr);
    EXPECT_EQ(JSON_util_get_type(t.root), JSON_TYPE_OBJECT);
    EXPECT_EQ(JSON_util_get_child_count(t.root), 0);
    // The root of an object has an empty key.
    EXPECT_EQ(JSON_util_get_key(t.root)[0], 0);
}

TEST(JsonDecoder, RefusedTexts)
{
    // Limit probes: a 64-character key, a 1024-character string, 201 members and 200 nested arrays
    // are each refused. A 63-character key, a 1023-character string and 199 levels of nesting are
    // accepted.
    const std::string longKey(64, 'k');
    const std::string longString(1024, 's');
    std::string many = "{";
    for (int i = 0; i < 201; i++)
        many += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    many += "}";
    std::string deep(200, '[');
    deep += std::string(200, ']');
    // Refused texts include unbalanced or trailing text, single quotes, broken literals, raw
    // control characters inside strings, leading zeros, bare decimal points, signs without digits
    // or with a plus, trailing commas, missing colons, unquoted keys, a bare string or number as
    // the whole text, bad escapes, integers beyond the 64-bit ranges, and NaN.
    const char* cases[] = {
        "", "{", "{\"a\":1", "{\"a\":1}}", "{\"a\":1}x", "{'a':1}", "{\"a\":tru}", "{\"a\":\"x\ty\"}",
        "{\"a\":\"x\x01y\"}", "{\"a\":01}", "{\"a\":1.}", "{\"a\":.5}", "{\"a\":-}", "{\"a\":+1}",
        "{\"a\":1,}", "[1,]", "{\"a\" 1}", "{a:1}", "\"x\"", "1", "{\"a\":\"\\x\"}", "{\"a\":\"\\u12\"}",
        "{\"a\":18446744073709551616}", "{\"a\":-9223372036854775809}", "{\"a\":NaN}", "[1]]",
        // A NUL would cut the text or key short.
        "{\"k\\u0000ey\":1}", "[\"a\\u0000b\"]", "{\"a\":\"\\u0000\"}",
    };
    for (const char* text : cases) {
        Tree t(text);
        EXPECT_EQ(t.root, nullptr) << text;
    }
    for (const std::string& text :
         {"{\"" + longKey + "\":1}", "{\"a\":\"" + longString + "\"}", many, deep}) {
        Tree t(text);
        EXPECT_EQ(t.root, nullptr) << text.substr(0, 40);
    }
    // Just inside the limits.
    Tree key("{\"" + longKey.substr(1) + "\":1}");
    EXPECT_NE(key.root, nullptr);
    Tree str("{\"a\":\"" + longString.substr(1) + "\"}");
    EXPECT_NE(str.root, nullptr);
    // A top-level array is accepted, and 199 nested arrays are one fewer than the refused 200.
    Tree nested(std::string(199, '[') + std::string(199, ']'));
    EXPECT_NE(nested.root, nullptr);
    // A null text is refused with null as well.
    EXPECT_EQ(new_JSON_decoder(nullptr), nullptr);
}

TEST(JsonDecoder, CheckerReleasesItselfOnRefusal)
{
    // The checker is created with an argument of 20 and starts out valid.
    JSON_checker jc = new_JSON_checker(20);
    ASSERT_NE(jc, nullptr);
    EXPECT_EQ(jc->valid, JSON_CHECKER_VALID);
    JSON_decoder root = JSON_new_object(nullptr);
    JSON_decoder cur = root;
    // Returns 1 for an accepted character. cur is passed by address so the checker can move it
    // within the tree rooted at root.
    EXPECT_EQ(JSON_checker_char(jc, '{', &cur), 1);
    // On refusal it returns 0 and releases the checker, so jc must not be used again. The tree
    // stays with the caller, who frees it.
    EXPECT_EQ(JSON_checker_char(jc, '\'', &cur), 0); // released
    JSON_decoder_done(root);
}

// The log lines name each node's type, key and value, one tab per level;
// JSON_print walks the tree and writes nothing.
TEST(JsonDecoder, PrintWritesTheTreeToTheLog)
{
    Tree t(R"({"a":"x","n":[7,2.5,{"b":-3}],"t":true})");
    ASSERT_NE(t.root, nullptr);
    testing::internal::CaptureStdout();
    JSON_util_print(t.root, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    // Only fragments are matched, and the text after each "obj=" is left unchecked.
    for (const char* part : {"   type=OBJECT, key= children=3\n", "child 0 ==> obj=", "   type=STRING, key=a, valueobj=",
                             "  value=x\n", "child 1 ==> obj=", "   type=ARRAY, key=n\n",
                             "   type=ARRAY, key=n children=3\n", "   type=INT, key= value=7\n",
                             "   type=REAL, key= value=2.500000\n", "   type=OBJECT, key= children=1\n",
                             "   type=INT, key=b,  valueobj=", " value=-3\n"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    // Three lines at level 0, four at level 1 and two at level 2: a tab per level before each.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\t'), 4 * 1 + 2 * 2) << log;
    EXPECT_EQ(log.find("key=t"), std::string::npos) << "a boolean child is skipped";

    testing::internal::CaptureStdout();
    JSON_print(t.root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Each parse keeps its scratch state to itself.
TEST(JsonDecoder, TwoThreadsParseAtOnce)
{
    // Each thread parses its own text 2000 times and checks the key, the integer and the string.
    // If parses shared scratch state, one thread's key or value would appear in the other's tree
    // and clear its flag. The loop stops at the first mismatch.
    auto run = [](const std::string& text, const char* key, S64 value, bool* ok) {
        *ok = true;
        for (int i = 0; i < 2000 && *ok; i++) {
            Tree t(text);
            *ok = t.root && JSON_util_get_child_count(t.root) == 2 && std::string(JSON_util_get_key(t.child(1))) == key &&
                  (S64)JSON_util_get_int64(t.child(1)) == value &&
                  std::string(JSON_util_get_string(t.child(0))) == std::string(key) + key;
        }
    };
    // Separate flags, each written by one thread only and read after join.
    bool ok1 = false, ok2 = false;
    std::thread a(run, R"({"s":"leftleft","left":-123456789012})", "left", -123456789012LL, &ok1);
    std::thread b(run, R"({"text" : "rightright", "right" : 98765})", "right", 98765LL, &ok2);
    a.join();
    b.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

// The product-list functions do no work: fixed results and their log lines.
TEST(JsonProducts, FixedResultsAndLogLines)
{
    char device[] = "cid", product[] = "p1", folder[] = "/d", path[] = "/p";
    JSON_product_id_ptr list = nullptr;
    EXPECT_EQ(U_JSON_s32FindDeviceNumber(), -1);
    EXPECT_EQ(U_JSON_pcCreateMMCEntry(device, product, folder, path), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(U_JSON_bGetProductIds(device, &list));
    EXPECT_EQ(U_JSON_s32DisableProductId(device, product), -1);
    EXPECT_EQ(JSON_DISABLE_CARD_NOT_FOUND, -1);
    const std::string log = testing::internal::GetCapturedStdout();
    // Every log line opens with a bracketed prefix, which is why the next check expects "[" right
    // after the first message's line feed.
    EXPECT_EQ(log[0], '[');
    EXPECT_NE(log.find("]U_JSON_bGetProductIds: card with specified cid is not in slot(s)\n["), std::string::npos) << log;
    EXPECT_NE(log.find("]U_JSON_s32DisableProductId: card not found\n"), std::string::npos) << log;
}

} // namespace
