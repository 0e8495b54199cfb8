// Path strings of the terrain library and its zlib glue.
#include "terrain/lstring.h"
#include "terrain/zipper.h"

#include "kernel/h_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Str wraps an LString for one scope: it builds from text, or builds empty when text is null, and
// destroys it on exit. Text shows "<null>" for a null array so an unset string differs from an
// empty one.
struct Str {
    LString s;
    explicit Str(const char* text = nullptr)
    {
        if (text != nullptr)
            LString_LString2(&s, text);
        else
            LString_LString(&s);
    }
    ~Str() { LString_Destructor(&s); }
    std::string Text() const { return s.str != nullptr ? s.str : "<null>"; }
};

// The folder keeps everything up to and including the last slash, and the name is the rest. With
// no slash the folder is empty, and with a trailing slash the name is.
TEST(LString, SplitFilePath)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/x/y.dds", "/x/", "y.dds"},
        {"y.dds", "", "y.dds"},
        {"/x/", "/x/", ""},
        {"/", "/", ""},
        {"", "", ""},
        {"RUDIRARA/CHARTS/Bay.DDS", "RUDIRARA/CHARTS/", "Bay.DDS"},
    };
    for (const Case& c : cases) {
        Str path(c.path), folder, name;
        LString_SplitFilePath(&path.s, &folder.s, &name.s);
        EXPECT_EQ(folder.Text(), c.folder) << c.path;
        EXPECT_EQ(name.Text(), c.name) << c.path;
    }
    // Either output may be left out.
    Str path("/a/b"), name;
    LString_SplitFilePath(&path.s, nullptr, &name.s);
    EXPECT_EQ(name.Text(), "b");
}

TEST(LString, OffsetCharEndIsOneBased)
{
    Str abc("a/b/c"), none("abc"), empty(""), null;
    // The result is the one-based position of the last match: the last '/' in "a/b/c" sits at
    // index 3, giving 4. A result of 0 means not found, including for empty and null strings.
    EXPECT_EQ(LString_OffsetCharEnd(&abc.s, '/'), 4);
    EXPECT_EQ(LString_OffsetCharEnd(&abc.s, 'a'), 1);
    EXPECT_EQ(LString_OffsetCharEnd(&abc.s, 'c'), 5);
    EXPECT_EQ(LString_OffsetCharEnd(&none.s, '/'), 0);
    EXPECT_EQ(LString_OffsetCharEnd(&empty.s, '/'), 0);
    EXPECT_EQ(LString_OffsetCharEnd(&null.s, '/'), 0);
}

TEST(LString, GetExtension)
{
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/x/y.dds", "dds"}, {"a.b.DAM", "DAM"}, {"name", ""}, {"name.", ""}, {"", ""},
    };
    for (const Case& c : cases) {
        // The target starts as "old" so each case shows it is overwritten. "a.b.DAM" takes only
        // the text after the last dot, and a trailing dot gives an empty extension.
        Str path(c.path), ext("old");
        LString_GetExtension(&path.s, &ext.s);
        EXPECT_EQ(ext.Text(), c.ext) << c.path;
    }
    // No extension: an unset target stays unset, a set one keeps its array.
    Str path("name"), unset, set("abc");
    char* before = set.s.str;
    LString_GetExtension(&path.s, &unset.s);
    LString_GetExtension(&path.s, &set.s);
    EXPECT_EQ(unset.s.str, nullptr);
    EXPECT_EQ(set.s.str, before);
    EXPECT_EQ(set.Text(), "");
    Str null;
    LString_GetExtension(&null.s, &set.s);
    EXPECT_EQ(set.Text(), "");
}

TEST(LString, CopyCharsLimitsAndReusesArray)
{
    Str src("abcdef");
    struct Case {
        int first, last;
        const char* want;
    } cases[] = {
        {2, 4, "bcd"}, {1, 6, "abcdef"}, {3, 99, "cdef"}, {9, 99, "f"}, {5, 2, "b"}, {0, 2, "ab"},
    };
    for (const Case& c : cases) {
        Str dst;
        LString_CopyChars(&src.s, c.first, c.last, &dst.s);
        EXPECT_EQ(dst.Text(), c.want) << c.first << ".." << c.last;
    }
    Str same("xyz"), longer("xy");
    // A target with the same length as the copy keeps its array, so its pointer can be compared
    // afterwards.
    char* sameArray = same.s.str;
    LString_CopyChars(&src.s, 1, 3, &same.s);
    LString_CopyChars(&src.s, 1, 3, &longer.s);
    EXPECT_EQ(same.s.str, sameArray);
    EXPECT_EQ(same.Text(), "abc");
    EXPECT_EQ(longer.Text(), "abc");
}

TEST(LString, SetEqualityAndLength)
{
    Str s("Bay.DDS"), null;
    // The comparison ignores case. A null argument or a null string never compares equal, not even
    // to "".
    EXPECT_TRUE(LString_IsEqualString(&s.s, "bay.dds"));
    EXPECT_FALSE(LString_IsEqualString(&s.s, "bay.dd"));
    EXPECT_FALSE(LString_IsEqualString(&s.s, nullptr));
    EXPECT_FALSE(LString_IsEqualString(&null.s, ""));
    EXPECT_EQ(LString_Length(&null.s), 0);
    EXPECT_EQ(LString_StrPtr(&null.s), nullptr);
    // Setting from the string's own text copies before freeing.
    LString_Set(&s.s, LString_StrPtr(&s.s) + 4);
    EXPECT_EQ(s.Text(), "DDS");
    EXPECT_EQ(LString_Length(&s.s), 3);
    char* array = s.s.str;
    // SetNullStr empties the string but keeps its array, whereas Set(nullptr) releases it.
    LString_SetNullStr(&s.s);
    EXPECT_EQ(s.s.str, array);
    EXPECT_EQ(LString_Length(&s.s), 0);
    LString_Set(&s.s, nullptr);
    EXPECT_EQ(s.s.str, nullptr);
}

TEST(Zipper, RoundTripAndFailures)
{
    std::vector<U8> plain(5000);
    // i * 7 / 13 repeats each value for about two bytes, which gives zlib runs to shrink below
    // 5000 bytes.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (U8)(i * 7 / 13);
    std::vector<U8> packed(compressBound((uLong)plain.size()));
    // On entry the length argument is the room in the target, and on return it is the number of
    // bytes written. 0 means success.
    U32 packedLen = (U32)packed.size();
    ASSERT_EQ(Zipper_EncodeData(plain.data(), (U32)plain.size(), packed.data(), &packedLen, 9), 0);
    EXPECT_LT(packedLen, plain.size());

    std::vector<U8> out(plain.size());
    U32 outLen = (U32)out.size();
    ASSERT_EQ(Zipper_DecodeData(packed.data(), packedLen, out.data(), &outLen), 0);
    EXPECT_EQ(outLen, plain.size());
    EXPECT_EQ(out, plain);

    // Too little room, a truncated stream and garbage are all non-zero.
    outLen = (U32)out.size() - 1;
    EXPECT_NE(Zipper_DecodeData(packed.data(), packedLen, out.data(), &outLen), 0);
    outLen = (U32)out.size();
    EXPECT_NE(Zipper_DecodeData(packed.data(), packedLen / 2, out.data(), &outLen), 0);
    const U8 junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    outLen = (U32)out.size();
    EXPECT_NE(Zipper_DecodeData(junk, sizeof junk, out.data(), &outLen), 0);
    // Four bytes cannot hold a zlib stream of 5000 bytes, so encoding must fail.
    U32 tiny = 4;
    EXPECT_NE(Zipper_EncodeData(plain.data(), (U32)plain.size(), packed.data(), &tiny, 6), 0);
}

} // namespace
