/*
 * Tests the item database, whose entries are keyed by four-character ids and hold a value, an
 * owner priority, a data type, a text pointer and a time-out. A write from a weaker priority is
 * refused until the owner's time-out runs out. The update calls return TRUE for a refused write,
 * but a refused write of the value already held returns FALSE. Mailboxes subscribe per item with
 * three wishes (changes, invalid, updates) and receive CMD_ID_NEW_DATA messages, which Drain
 * collects. Each test runs on a manual clock with a freshly reset database and drained mailboxes,
 * so neither time nor messages leak between tests.
 */
#include "core/h_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

// Three distinct mailboxes used only as message destinations in these tests.
constexpr MBOX kBoxA = M_PLUMEO;
constexpr MBOX kBoxB = M_DOWNRIGGER;
constexpr MBOX kBoxC = M_GATEWAY;

struct Note {
    FOURCHARID id;
    U32 value;
    BOOLEAN valid;
};

// Empties a mailbox, checking that every message is a NEW_DATA message and recording its id, value
// and validity in arrival order; each message is released with H_MEMORY_vDumpMail.
std::vector<Note> Drain(MBOX m)
{
    std::vector<Note> out;
    while (MsgHeader* h = L_MBOX_Receive(m)) {
        auto* msg = reinterpret_cast<MESSAGE_NEW_DATA*>(h);
        EXPECT_EQ(msg->Header.Cmd, CMD_ID_NEW_DATA);
        out.push_back({msg->FourCharId, msg->dbValue.u32Val, msg->bValid});
        H_MEMORY_vDumpMail(h);
    }
    return out;
}

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L_CLOCK_UseManualClock(TRUE);
        // Start on a whole second so time-outs fall on exact steps.
        struct timespec now;
        L_CLOCK_GetMonotonic(&now);
        // Moves the clock forward to the next whole second, for example from 3.250 s by 750 ms to
        // 4.000 s; at an exact second it moves a full 1000 ms, which still lands on a whole
        // second.
        L_CLOCK_Advance((TICKS)(1000 - now.tv_nsec / 1000000));
        H_DATABASE_vInit();
        for (MBOX m : {kBoxA, kBoxB, kBoxC})
            Drain(m);
    }
    void TearDown() override
    {
        for (MBOX m : {kBoxA, kBoxB, kBoxC})
            Drain(m);
        H_DATABASE_vInit();
        L_CLOCK_UseManualClock(FALSE);
    }
};

const FOURCHARID kPos = FOURCC("NPOS");

FOURCHARID Key(const char* s)
{
    return H_ITEMS_KeyFromText(s);
}

// The owner writes 6 at P_EXTERNAL_GPS with a 5-second time-out. A weaker writer is refused up to
// 4999 ms and accepted at 5000 ms; a writer of equal or stronger priority is accepted at once.
TEST_F(DatabaseTest, WeakerSourceWinsOnlyAfterOwnersTimeOut)
{
    struct Case {
        const char* what;
        TICKS after;   // since the owner's write
        U32 writer;
        U32 value;
        BOOLEAN result;
        U32 held;
    } cases[] = {
        {"weaker, at once, other value", 0, P_INTERNAL_GPS, 7, TRUE, 6},
        {"weaker, at once, same value", 0, P_INTERNAL_GPS, 6, FALSE, 6},
        {"weaker, just before 5 s", 4999, P_INTERNAL_GPS, 7, TRUE, 6},
        {"weaker, at 5 s", 5000, P_INTERNAL_GPS, 7, FALSE, 7},
        {"weaker, long after", 60000, P_UNOWNED, 9, FALSE, 9},
        {"equal, at once", 0, P_EXTERNAL_GPS, 8, FALSE, 8},
        {"stronger, at once", 0, P_NORMAL, 8, FALSE, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H_DATABASE_vInit();
        // The first write of a new item is accepted, so it returns FALSE.
        ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(kPos, 6, P_EXTERNAL_GPS, D_UNSIGNED32, nullptr, 5));
        L_CLOCK_Advance(c.after);
        EXPECT_EQ(H_DATABASE_bUpdateValueU32(kPos, c.value, c.writer), c.result);
        U32 v = 0;
        ASSERT_TRUE(H_DATABASE_bFetchU32(kPos, &v, nullptr, nullptr));
        EXPECT_EQ(v, c.held);
    }
}

// With a 2-second time-out the item is still valid at 1999 ms and invalid at 2000 ms; the fetch
// itself succeeds in both cases.
TEST_F(DatabaseTest, ValidityFollowsTheTimeOutAlone)
{
    H_DATABASE_bUpdateEverythingU32(kPos, 1, P_NORMAL, D_UNSIGNED32, nullptr, 2);
    BOOLEAN valid = FALSE;
    L_CLOCK_Advance(1999);
    ASSERT_TRUE(H_DATABASE_bFetchU32(kPos, nullptr, &valid, nullptr));
    EXPECT_TRUE(valid);
    L_CLOCK_Advance(1);
    ASSERT_TRUE(H_DATABASE_bFetchU32(kPos, nullptr, &valid, nullptr));
    EXPECT_FALSE(valid);
}

// When the owner rewrites the value it already holds, the call returns FALSE and sends a message
// only to the update subscriber; a new value reaches both subscribers.
TEST_F(DatabaseTest, SameValueByOwnerReachesOnlyUpdateSubscribers)
{
    H_DATABASE_bUpdateValueU32(kPos, 5, P_NORMAL);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, TRUE, FALSE, FALSE); // changes
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxB, FALSE, FALSE, TRUE); // updates
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(kPos, 5, P_NORMAL));
    EXPECT_TRUE(Drain(kBoxA).empty());
    auto b = Drain(kBoxB);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].id, kPos);
    EXPECT_EQ(b[0].value, 5u);
    EXPECT_TRUE(b[0].valid);

    H_DATABASE_bUpdateValueU32(kPos, 6, P_NORMAL);
    EXPECT_EQ(Drain(kBoxA).size(), 1u);
    EXPECT_EQ(Drain(kBoxB).size(), 1u);
}

TEST_F(DatabaseTest, SubscriptionBeforeFirstWrite)
{
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, TRUE, FALSE, FALSE);
    U32 v = 1234;
    BOOLEAN valid = TRUE;
    // Fetching an item that was never written returns FALSE, leaves the value untouched and
    // reports it as invalid.
    EXPECT_FALSE(H_DATABASE_bFetchU32(kPos, &v, &valid, nullptr));
    EXPECT_EQ(v, 1234u);
    EXPECT_FALSE(valid);
    // An invalid item always counts as changed, even when the value is 0.
    H_DATABASE_bUpdateValueU32(kPos, 0, P_DEFAULT_SETTING);
    auto a = Drain(kBoxA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].value, 0u);
    EXPECT_TRUE(a[0].valid);
}

// The sweep sends one invalid notice for each item whose finite time-out has passed, carrying the
// last value; the never-expiring item is not sent. A second sweep sends nothing, because the item
// is already invalid.
TEST_F(DatabaseTest, SweepInvalidatesOnlyFiniteTimeOutsOnce)
{
    const FOURCHARID forever = FOURCC("SFOR");
    H_DATABASE_bUpdateEverythingU32(kPos, 3, P_EXTERNAL_GPS, D_UNSIGNED32, nullptr, 5);
    H_DATABASE_bUpdateEverythingU32(forever, 4, P_EXTERNAL_GPS, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    for (FOURCHARID id : {kPos, forever})
        H_DATABASE_bRegisterForDataWithConditions(id, kBoxA, FALSE, TRUE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxB, TRUE, FALSE, FALSE);

    // At 4 s the 5-second time-out has not run out, so the first sweep must find nothing to send.
    L_CLOCK_Advance(4000);
    H_DATABASE_vSendAllInvalidData();
    EXPECT_TRUE(Drain(kBoxA).empty());

    L_CLOCK_Advance(1000000);
    H_DATABASE_vSendAllInvalidData();
    auto a = Drain(kBoxA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, kPos);
    EXPECT_EQ(a[0].value, 3u);
    EXPECT_FALSE(a[0].valid);
    // Any wish hears of the time-out.
    auto b = Drain(kBoxB);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FALSE(b[0].valid);

    H_DATABASE_vSendAllInvalidData();
    EXPECT_TRUE(Drain(kBoxA).empty());

    // The timed-out owner no longer holds the item.
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(kPos, 3, P_UNOWNED));
    auto c = Drain(kBoxB);
    ASSERT_EQ(c.size(), 1u); // invalid -> valid counts as a change
    EXPECT_TRUE(c[0].valid);
}

// After ownership is given up, a writer weaker than P_UNOWNED is refused (TRUE); only the invalid
// subscriber is told, and it receives the old value 3 still marked invalid.
TEST_F(DatabaseTest, RefusedWriteOnInvalidItemReachesOnlyInvalidSubscribers)
{
    H_DATABASE_bUpdateValueU32(kPos, 3, P_NORMAL);
    H_DATABASE_vRelinquishOwnership(kPos);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, FALSE, TRUE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxB, TRUE, FALSE, TRUE);
    // Weaker than even an unowned item: refused, the item stays invalid.
    EXPECT_TRUE(H_DATABASE_bUpdateValueU32(kPos, 4, P_UNOWNED + 1));
    auto a = Drain(kBoxA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].value, 3u);
    EXPECT_FALSE(a[0].valid);
    EXPECT_TRUE(Drain(kBoxB).empty());
}

// Giving up ownership notifies invalid subscribers with the last value and frees the item, so a
// P_UNOWNED write of 9 is accepted.
TEST_F(DatabaseTest, RelinquishNotifiesAndFreesTheItem)
{
    H_DATABASE_bUpdateValueU32(kPos, 3, P_HIGHEST);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, FALSE, TRUE, FALSE);
    H_DATABASE_vRelinquishOwnership(kPos);
    auto a = Drain(kBoxA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_FALSE(a[0].valid);
    EXPECT_EQ(a[0].value, 3u);
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(kPos, 9, P_UNOWNED));
}

TEST_F(DatabaseTest, RelinquishOfUnknownKeyIsFatal)
{
    // Giving up ownership of an id that was never stored ends the process with exit code 10.
    EXPECT_EXIT(H_DATABASE_vRelinquishOwnership(FOURCC("XXXX")), ::testing::ExitedWithCode(10), "");
}

// With the memory for new items gone, a write of a new item fails at once
// with a log line instead of waiting for ever; items that exist still take
// writes.
TEST_F(DatabaseTest, NewItemWithoutMemoryFailsInsteadOfWaiting)
{
    // This item is created before memory runs out, so the test can check that writes to an
    // existing item still work afterwards.
    H_DATABASE_bUpdateEverythingU32(FOURCC("SOLD"), 1, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // The alarm turns an endless wait into a failed child process; ScaledMs scales the 20-second
    // limit.
    const unsigned limitSec = (unsigned)tsupport::ScaledMs(20000) / 1000;
    EXPECT_EXIT(
        {
            alarm(limitSec); // a wait without limit ends here
            dup2(2, 1); // the log, where the death test reads
            auto key = [](U32 i) {
                // Builds 'Q' plus three base-26 letters, for example i=27 gives "QBBA"; 17000 is
                // below 26^3 = 17576, so every key is distinct.
                return MAKE_FOURCHARID('Q', (char)('A' + i % 26), (char)('A' + i / 26 % 26), (char)('A' + i / 676));
            };
            U32 i = 0;
            while (i < 17000 && !H_DATABASE_bUpdateEverythingU32(key(i), 1, P_NORMAL, D_UNKNOWN, nullptr,
                                                                  DB_NEVER_EXPIRES))
                ++i;
            bool ok = i < 17000 && !H_DATABASE_bFetchU32(key(i), nullptr, nullptr, nullptr) &&
                      !H_DATABASE_bRegisterForDataWithConditions(key(i + 1), kBoxA, TRUE, TRUE, TRUE);
            DB_DATA_TYPE def = DB_DATA_U32(7);
            H_DATABASE_vReadOrSetDefault(key(i + 2), &def, P_DEFAULT_SETTING, nullptr);
            U32 v = 0;
            ok = ok && def.u32Val == 7 && !H_DATABASE_bUpdateValueU32(FOURCC("SOLD"), 2, P_NORMAL) &&
                 H_DATABASE_bFetchU32(FOURCC("SOLD"), &v, nullptr, nullptr) && v == 2;
            fflush(stdout);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Database: no memory for item Q");
}

// The walk returns each valid item whose id starts with cMatch, matching case-sensitively, so 't'
// finds nothing. The deleted item and the subscribed but never-written "TSUB" are skipped, each
// written key appears once, and after the end the walk keeps returning FALSE.
TEST_F(DatabaseTest, FetchNextBeginningWith)
{
    MULTI_FETCH_CONTROL_STRUCTURE lower = {};
    lower.cMatch = 't';
    H_DATABASE_bUpdateValueU32(FOURCC("TABC"), 1, P_NORMAL);
    EXPECT_FALSE(H_DATABASE_bFetchNextBeginningWith(&lower));

    const char* written[] = {"TKBD", "TNVR", "TVUE", "TMNU", "TDSP"};
    for (U32 i = 0; i < 5; ++i)
        H_DATABASE_bUpdateValueU32(Key(written[i]), 100 + i, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SLNG, 3, P_NORMAL);
    H_DATABASE_bRegisterForDataWithConditions(FOURCC("TSUB"), kBoxA, TRUE, TRUE, TRUE); // never written
    H_DATABASE_vDeleteEntry(FOURCC("TABC"));

    MULTI_FETCH_CONTROL_STRUCTURE ctl = {};
    ctl.cMatch = 'T';
    std::vector<FOURCHARID> seen;
    while (H_DATABASE_bFetchNextBeginningWith(&ctl)) {
        seen.push_back(ctl.id);
        EXPECT_TRUE(ctl.bValid);
    }
    EXPECT_EQ(seen.size(), 5u);
    for (const char* k : written)
        EXPECT_EQ(std::count(seen.begin(), seen.end(), Key(k)), 1) << k;
    EXPECT_FALSE(H_DATABASE_bFetchNextBeginningWith(&ctl));
}

// Registering the same mailbox again replaces its wishes instead of adding a second subscription;
// the last registration (changes only) means a rewrite of the same value sends nothing.
TEST_F(DatabaseTest, SecondSubscriptionReplacesWishes)
{
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, TRUE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, FALSE, FALSE, TRUE);
    H_DATABASE_bUpdateValueU32(kPos, 1, P_NORMAL);
    EXPECT_EQ(Drain(kBoxA).size(), 1u); // one subscription, not two
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateValueU32(kPos, 1, P_NORMAL);
    EXPECT_TRUE(Drain(kBoxA).empty()); // the later wish (changes only) won

    // After unregistering, even a change reaches no message.
    H_DATABASE_vUnregisterMailbox(kPos, kBoxA);
    H_DATABASE_bUpdateValueU32(kPos, 2, P_NORMAL);
    EXPECT_TRUE(Drain(kBoxA).empty());
}

// The Except form notifies every subscriber except the named mailbox.
TEST_F(DatabaseTest, ExceptSkipsOnlyTheGivenMailbox)
{
    for (MBOX m : {kBoxA, kBoxB})
        H_DATABASE_bRegisterForDataWithConditions(kPos, m, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateValueU32Except(kPos, 1, P_NORMAL, kBoxA);
    EXPECT_TRUE(Drain(kBoxA).empty());
    EXPECT_EQ(Drain(kBoxB).size(), 1u);
}

// Subscriptions for mailbox 0 and 9999 must not stop delivery to a real subscriber.
TEST_F(DatabaseTest, BadMailboxesInSubscriptionsAreHarmless)
{
    H_DATABASE_bRegisterForDataWithConditions(kPos, 0, TRUE, TRUE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(kPos, 9999, TRUE, TRUE, TRUE);
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, TRUE, TRUE, TRUE);
    H_DATABASE_bUpdateValueU32(kPos, 1, P_NORMAL);
    EXPECT_EQ(Drain(kBoxA).size(), 1u);
}

// Pointers are stored at full width: flipping the second-highest bit (bit 62 on a 64-bit build)
// leaves the low 32 bits as they were, yet the weaker write is refused with TRUE, which shows the
// value is compared as different.
TEST_F(DatabaseTest, PointerItemsKeepEveryBit)
{
    static int target;
    void* p = &target;
    H_DATABASE_bUpdateValueVoidPointer(FOURCC("CPTR"), p, P_NORMAL);
    void* back = nullptr;
    ASSERT_TRUE(H_DATABASE_bFetchVoidPointer(FOURCC("CPTR"), &back, nullptr, nullptr));
    EXPECT_EQ(back, p);
    // Same low 32 bits, different pointer: still a different value.
    void* other = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) ^ ((uintptr_t)1 << (sizeof(void*) * 8 - 2)));
    EXPECT_TRUE(H_DATABASE_bUpdateValueVoidPointer(FOURCC("CPTR"), other, P_UNOWNED));
}

TEST_F(DatabaseTest, TypedFormsAndBooleanLowByte)
{
    H_DATABASE_bUpdateValueFloat(FOURCC("NFLT"), -2.5f, P_NORMAL);
    float f = 0;
    ASSERT_TRUE(H_DATABASE_bFetchFloat(FOURCC("NFLT"), &f, nullptr, nullptr));
    EXPECT_EQ(f, -2.5f);
    H_DATABASE_bUpdateValueS32(FOURCC("NS32"), -7, P_NORMAL);
    S32 s = 0;
    ASSERT_TRUE(H_DATABASE_bFetchS32(FOURCC("NS32"), &s, nullptr, nullptr));
    EXPECT_EQ(s, -7);
    H_DATABASE_bUpdateValueU32(FOURCC("NBOL"), 0x102, P_NORMAL);
    BOOLEAN b = 9;
    ASSERT_TRUE(H_DATABASE_bFetchBoolean(FOURCC("NBOL"), &b, nullptr, nullptr));
    // A boolean fetch returns only the low byte: 0x102 gives 2.
    EXPECT_EQ(b, 2);
}

// A refused write still sets the type, text and time-out of an item that has default attributes,
// but not once they are set. An accepted write with time-out 0 changes the type and keeps the
// time-out at 30.
TEST_F(DatabaseTest, AttributesOfRefusedAndKeptTimeOuts)
{
    static ARRAY_OF_STRING_PTRS name = {};
    DB_ATTRIBUTES a{};
    // A refused write to an item with default attributes still names it.
    H_DATABASE_bUpdateValueU32(kPos, 1, P_HIGHEST);
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingU32(kPos, 2, P_NORMAL, D_DEPTH, &name, 30));
    ASSERT_TRUE(H_DATABASE_bFetch(kPos, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_DEPTH);
    EXPECT_EQ(a.ppcText, &name);
    EXPECT_EQ(a.u32TimeOut, 30u);
    // Once set, a refused write leaves them.
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingU32(kPos, 2, P_NORMAL, D_SPEED, nullptr, 40));
    ASSERT_TRUE(H_DATABASE_bFetch(kPos, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_DEPTH);
    // A write that takes with time-out 0 keeps the old time-out.
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(kPos, 2, P_HIGHEST, D_SPEED, nullptr, 0));
    ASSERT_TRUE(H_DATABASE_bFetch(kPos, nullptr, nullptr, &a));
    EXPECT_EQ(a.DataType, D_SPEED);
    EXPECT_EQ(a.u32TimeOut, 30u);
}

// For a missing item the default is stored without notifying subscribers. For an existing item the
// stored value (11) is returned in v and the given attributes are applied. P_DEFAULT_SETTING is
// weaker than P_NORMAL, so a later default write is refused.
TEST_F(DatabaseTest, ReadOrSetDefault)
{
    H_DATABASE_bRegisterForDataWithConditions(FOURCC("SDEF"), kBoxA, TRUE, TRUE, TRUE);
    DB_ATTRIBUTES attr{D_UNITS, nullptr, DB_NEVER_EXPIRES};
    DB_DATA_TYPE v = DB_DATA_U32(4);
    H_DATABASE_vReadOrSetDefault(FOURCC("SDEF"), &v, P_DEFAULT_SETTING, &attr);
    EXPECT_TRUE(Drain(kBoxA).empty());
    U32 got = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FOURCC("SDEF"), &got, nullptr, nullptr));
    EXPECT_EQ(got, 4u);

    H_DATABASE_bUpdateValueU32(FOURCC("SDEF"), 11, P_NORMAL); // the stored setting
    Drain(kBoxA);
    attr.DataType = D_DISTANCE;
    v = DB_DATA_U32(5);
    H_DATABASE_vReadOrSetDefault(FOURCC("SDEF"), &v, P_DEFAULT_SETTING, &attr);
    EXPECT_EQ(v.u32Val, 11u);
    DB_ATTRIBUTES now{};
    ASSERT_TRUE(H_DATABASE_bFetch(FOURCC("SDEF"), nullptr, nullptr, &now));
    EXPECT_EQ(now.DataType, D_DISTANCE);
    // A later default at a weaker priority is refused.
    EXPECT_TRUE(H_DATABASE_bUpdateValueU32(FOURCC("SDEF"), 5, P_DEFAULT_SETTING));
}

// Deleting an item makes it read as never written: the fetch fails and any writer, even P_UNOWNED,
// takes it back.
TEST_F(DatabaseTest, DeletedItemReadsAsNeverWritten)
{
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxA, TRUE, FALSE, FALSE);
    H_DATABASE_bUpdateValueU32(kPos, 8, P_HIGHEST);
    Drain(kBoxA);
    H_DATABASE_vDeleteEntry(kPos);
    EXPECT_FALSE(H_DATABASE_bFetchU32(kPos, nullptr, nullptr, nullptr));
    // Never written again: any writer takes it, the subscription stays.
    EXPECT_FALSE(H_DATABASE_bUpdateValueU32(kPos, 8, P_UNOWNED));
    EXPECT_TRUE(H_DATABASE_bFetchU32(kPos, nullptr, nullptr, nullptr));
}

// A D_MAILBOX item stays with the first mailbox written into it: the same mailbox again is
// accepted, while another mailbox is refused even at P_HIGHEST.
TEST_F(DatabaseTest, TaskMailboxKeyIsTakenByTheFirstRegistration)
{
    const FOURCHARID key = FCID_TNVR;
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(key, M_NVRAM, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES));
    // The same task again is no conflict; another mailbox is refused.
    EXPECT_FALSE(H_DATABASE_bUpdateEverythingU32(key, M_NVRAM, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES));
    EXPECT_TRUE(H_DATABASE_bUpdateEverythingU32(key, M_MENU, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES));
    EXPECT_TRUE(H_DATABASE_bUpdateValueU32(key, M_MENU, P_HIGHEST));
    U32 m = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(key, &m, nullptr, nullptr));
    EXPECT_EQ(m, (U32)M_NVRAM);
}

// Only items the mailbox subscribed to and that hold a value are sent, whatever its wishes; "SNEW"
// was never written. By prefix 'S' finds "SAAA" and "SBBB", and prefix 0 sends all three written
// items.
TEST_F(DatabaseTest, SendAllToOneMailbox)
{
    H_DATABASE_bUpdateValueU32(FOURCC("SAAA"), 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("SBBB"), 2, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FOURCC("CCCC"), 3, P_NORMAL);
    H_DATABASE_bRegisterForDataWithConditions(FOURCC("SAAA"), kBoxA, FALSE, FALSE, FALSE);
    H_DATABASE_bRegisterForDataWithConditions(FOURCC("SNEW"), kBoxA, TRUE, TRUE, TRUE);
    H_DATABASE_vSendMailboxAllRegisteredItems(kBoxA);
    auto a = Drain(kBoxA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, FOURCC("SAAA"));

    H_DATABASE_vSendMailboxAllItemsBeginningWith('S', kBoxB);
    EXPECT_EQ(Drain(kBoxB).size(), 2u);
    H_DATABASE_vSendMailboxAllItemsBeginningWith(0, kBoxB);
    EXPECT_EQ(Drain(kBoxB).size(), 3u);
}

// Four threads each write their own key 2000 times while reading kPos, one thread writes kPos 500
// times, and another thread keeps draining the subscriber. Every thread must finish, and "NTH3"
// must hold the last value written to it, 1999.
TEST_F(DatabaseTest, ConcurrentWritersAndReaders)
{
    H_DATABASE_bRegisterForDataWithConditions(kPos, kBoxC, TRUE, FALSE, FALSE);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (U32 i = 0; i < 2000; ++i) {
                H_DATABASE_bUpdateValueU32(MAKE_FOURCHARID('N', 'T', 'H', (char)('0' + t)), i, P_NORMAL);
                U32 v;
                H_DATABASE_bFetchU32(kPos, &v, nullptr, nullptr);
            }
        });
    }
    std::thread writer([&] {
        for (U32 i = 0; i < 500; ++i)
            H_DATABASE_bUpdateValueU32(kPos, i, P_NORMAL);
    });
    std::thread reader([&] {
        while (!stop.load())
            Drain(kBoxC);
    });
    for (auto& th : threads)
        th.join();
    writer.join();
    // The reader is stopped only after all writers have joined, so the final Drain sees every
    // message that remains.
    stop = true;
    reader.join();
    Drain(kBoxC);
    U32 v = 0;
    ASSERT_TRUE(H_DATABASE_bFetchU32(FOURCC("NTH3"), &v, nullptr, nullptr));
    EXPECT_EQ(v, 1999u);
}

} // namespace
