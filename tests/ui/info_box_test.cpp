// Info-box placement never overwrites a filled box.
#include <gtest/gtest.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "keys_support.h"
#include "ui/u_info.h"
#include "ui/u_info_internal.h"

namespace {

// Index i holds the item for box i + 1, matching the 1-based wanted numbers.
const FOURCHARID kBoxes[5] = {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4, FCID_SIS5};
constexpr FOURCHARID BSPD = FOURCC("BSPD");
constexpr FOURCHARID BTMP = FOURCC("BTMP");
constexpr FOURCHARID BXXX = FOURCC("BXXX");

// Writes all five boxes; 0 marks an empty box in the cases below.
void Fill(const U32 (&v)[5])
{
    for (int i = 0; i < 5; i++)
        H_DATABASE_bUpdateEverythingU32(kBoxes[i], v[i], P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
}

// The wanted box is used when empty; otherwise the search moves past it and wraps, so with 3, 4
// and 5 full, box 1 is taken. An item already shown changes nothing but returns TRUE. Wanted 0 or
// 6, or all boxes full, returns FALSE and writes nothing.
TEST(InfoBox, PlacesInTheWantedBoxElseTheNextFreeOne)
{
    keystest::InitKernelOnce();
    struct {
        U32 before[5];
        U32 wanted;
        BOOLEAN result;
        U32 after[5];
    } cases[] = {
        {{1, 1, 0, 1, 1}, 3, TRUE, {1, 1, BSPD, 1, 1}},
        {{0, 1, 1, 1, 1}, 3, TRUE, {BSPD, 1, 1, 1, 1}},
        {{0, 0, 0, 0, BSPD}, 1, TRUE, {0, 0, 0, 0, BSPD}},
        {{0, 0, 0, 0, 0}, 6, FALSE, {0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0}, 0, FALSE, {0, 0, 0, 0, 0}},
        {{1, 1, 1, 1, 1}, 2, FALSE, {1, 1, 1, 1, 1}},
    };
    for (auto& c : cases) {
        Fill(c.before);
        EXPECT_EQ(U_INFO_bSelectBox(BSPD, c.wanted), c.result);
        for (int i = 0; i < 5; i++) {
            // Preset to 99, so a box the fetch does not fill shows up as a mismatch.
            U32 v = 99;
            H_DATABASE_bFetchU32(kBoxes[i], &v, nullptr, nullptr);
            EXPECT_EQ(v, c.after[i]) << "box " << i + 1 << " wanted " << c.wanted;
        }
    }
}

TEST(InfoBox, SixthRequestIsRefused)
{
    keystest::InitKernelOnce();
    // Clears the shared request table first, so requests from earlier tests do not count.
    uinfo::s_requests = {};
    Fill({0, 0, 0, 0, 0});
    // Five requests, BTMP first and then four for BXXX, all wanting box 1; their results are not
    // checked.
    for (int i = 0; i < 5; i++)
        U_INFO_bDisplayInInfoBox(i == 0 ? BTMP : BXXX, 1);
    // The sixth is refused, and box 1 still holds BTMP.
    EXPECT_FALSE(U_INFO_bDisplayInInfoBox(BSPD, 4));
    U32 v = 0;
    H_DATABASE_bFetchU32(kBoxes[0], &v, nullptr, nullptr);
    EXPECT_EQ(v, BTMP);
}

} // namespace
