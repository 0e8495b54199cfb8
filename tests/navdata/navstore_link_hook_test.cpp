// Linking into a group of the other sharing goes through the copy hook the
// waypoint manager installs: what the hook answers is what gets linked, and
// a copy that could not be made links nothing.
#include "navstore_fixture.h"

namespace {

U16 s_answer = NAV_ID_NONE;
U32 s_asked = 0;
U16 Hook(BOOLEAN, U16, U16)
{
    s_asked++;
    return s_answer;
}

class LinkHookTest : public NavStoreTest {
protected:
    U16 lockedGroup = NAV_ID_NONE;
    void SetUp() override
    {
        NavStoreTest::SetUp();
        T_NAV_SERVICES svc = *T_NAV_pGetServices();
        svc.pfnCopyContentForAddLink = Hook;
        T_NAV_vSetServices(&svc);
        s_asked = 0;
        GROUP_HEADER h{};
        h.u8Status = WPT_STATUS_GROUP_HEADER;
        h.bWpNotShared = 1;
        h.u16ParentIndex = Root();
        h.u16FirstBodyIndex = NAV_ID_NONE;
        h.u32DateTime = 1500000000;
        strcpy(h.sName, "LOCKED");
        lockedGroup = T_NAV_GROUP_DATA_nNewGroup(&h);
        ASSERT_NE(lockedGroup, NAV_ID_NONE);
    }
    bool Holds(U16 item) const
    {
        U16 b = T_NAV_pGetGroupSlot(lockedGroup)->header.u16FirstBodyIndex;
        for (int n = 0; n < 100 && b != NAV_ID_NONE; n++) {
            for (U16 i : T_NAV_pGetGroupSlot(b)->body.u16Item)
                if (i == item)
                    return true;
            b = T_NAV_pGetGroupSlot(b)->body.u16NextIndex;
        }
        return false;
    }
};

TEST_F(LinkHookTest, TheHooksAnswerIsLinkedAndNoCopyLinksNothing)
{
    const U16 shared = Add(Wpt("S", 100, 200));
    const U16 copy = Add(Wpt("S", 100, 200, true));
    s_answer = NAV_ID_NONE;
    EXPECT_FALSE(T_NAV_GROUP_DATA_bAddLink(lockedGroup, shared)) << "no copy could be made";
    EXPECT_EQ(s_asked, 1u);
    EXPECT_EQ(T_NAV_pGetGroupSlot(lockedGroup)->header.u16FirstBodyIndex, NAV_ID_NONE);
    s_answer = copy;
    EXPECT_TRUE(T_NAV_GROUP_DATA_bAddLink(lockedGroup, shared));
    EXPECT_TRUE(Holds(copy));
    EXPECT_FALSE(Holds(shared));
}

} // namespace
