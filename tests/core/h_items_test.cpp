// The key registry: every key and every name once, each name spelling its key.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/h_items.h"

namespace {

// Builds the four characters of a key from its low byte upward, the order the rows' names spell
// them in, so a failure message shows the key as text.
std::string KeyText(FOURCHARID id)
{
    return {(char)id, (char)(id >> 8), (char)(id >> 16), (char)(id >> 24)};
}

// Fills two sets from every row; an insert that reports no new element means a key or name is
// repeated.
TEST(Items, NoKeyAndNoNameTwice)
{
    std::set<FOURCHARID> keys;
    std::set<std::string> names;
    for (const H_ITEM_INFO& item : H_ITEMS_aTable) {
        EXPECT_TRUE(keys.insert(item.id).second) << KeyText(item.id);
        EXPECT_TRUE(names.insert(item.pcName).second) << item.pcName;
    }
}

TEST(Items, EveryRowIsAWellFormedKeyWithItsOwnName)
{
    for (const H_ITEM_INFO& item : H_ITEMS_aTable) {
        const std::string key = KeyText(item.id);
        // Each of the four characters must be an upper-case letter or a digit, and
        // H_ITEMS_KeyFromText must turn the text back into the same id.
        for (char c : key)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << item.pcName;
        EXPECT_EQ("FCID_" + key, item.pcName);
        EXPECT_EQ(item.id, H_ITEMS_KeyFromText(key.c_str()));
        EXPECT_LT(item.eType, NUMBER_OF_DATA_TYPES) << item.pcName;
        EXPECT_NE(std::string(item.pcText), "") << item.pcName;
    }
}

TEST(Items, TypeLookupFallsBackToUnknown)
{
    EXPECT_EQ(D_SPEED, H_ITEMS_eDataType(FCID_ISOG));
    EXPECT_EQ(D_MAILBOX, H_ITEMS_eDataType(FCID_TNME));
    // A key that is in no row gets D_UNKNOWN rather than a failure.
    EXPECT_EQ(D_UNKNOWN, H_ITEMS_eDataType(H_ITEMS_KeyFromText("QQQQ")));
}

} // namespace
