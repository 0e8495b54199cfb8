// Message boxes: answers by key, queue order, time-outs, pane-bound keys,
// removals and the built-in map update dialog.
#include <gtest/gtest.h>

#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_bitmap.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "keys_support.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "ui/u_dialog.h"
#include "ui/t_messagebox_internal.h"
#include "ui/u_keyboard.h"

namespace {

// Mailbox numbers put in the database as the keyboard task's (FCID_TKBD, in SetUp) and the view
// task's (FCID_TVUE, in the run-system test). Whatever the message-box code sends to those tasks
// queues here and is read back with keystest::Drain.
constexpr MBOX kFakeKeyboard = 63;
constexpr MBOX kFakeView = 64;

// Counters bumped by the Yes and No actions. SetUp and each table case zero them, so a count of 1
// means the box ran that action exactly once.
int s_yes, s_no;
void Yes() { s_yes++; }
void No() { s_no++; }

// Hands the message-box task a key-down message shaped like one from the keyboard task. It is
// built in H_MEMORY memory with placement new and passed on, and the test keeps no pointer to it.
// Keys other than KEY_CURSOR use the default CURSOR_UP.
void Key(U32 key, CURSOR_POSITION cursor = CURSOR_UP)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    msg->header.Cmd = CMD_ID_KEY_CHANGE;
    msg->key = key;
    msg->state = KEY_DOWN;
    msg->cursor = cursor;
    T_MESSAGEBOX_vHandleMessage(&msg->header.msghdr);
}

// Like Key, for a message that carries only a command, such as CMD_ID_RUN_SYSTEM.
void Send(CMD_ID cmd)
{
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = cmd;
    T_MESSAGEBOX_vHandleMessage(&msg->msghdr);
}

// Tally of one drain of the keyboard mailbox: how many register and unregister requests it held,
// and the usage of the last register request (REGISTER_BASIC when there was none).
struct KeyTraffic {
    int registers = 0, unregisters = 0;
    KEY_USAGE lastUsage = REGISTER_BASIC;
};

// Empties the keyboard mailbox, counting each request by its command and freeing every message.
// Each call therefore reports only what was sent since the previous call, and several tests call
// it with the result unused just to start the next count from zero.
KeyTraffic DrainKeys()
{
    KeyTraffic t;
    for (MsgHeader* m : keystest::Drain(kFakeKeyboard)) {
        // Every message starts with the generic header, so the command is read through it first.
        // Only a register request is then read as MSG_REGISTER_FOR_KEYS to get its usage.
        auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (gm->Cmd == CMD_ID_REGISTER_FOR_KEYS) {
            t.registers++;
            t.lastUsage = reinterpret_cast<MSG_REGISTER_FOR_KEYS*>(m)->usage;
        } else if (gm->Cmd == CMD_ID_UNREGISTER_FOR_KEYS) {
            t.unregisters++;
        }
        H_MEMORY_vFree(m);
    }
    return t;
}

class MessageBox : public ::testing::Test {
protected:
    // Runs once for the whole suite: the kernel and the TrueType fonts that the drawing calls
    // need.
    static void SetUpTestSuite()
    {
        keystest::InitKernelOnce();
        G_TRUETYPE_bInit();
    }
    void SetUp() override
    {
        // Each test starts with: the non-Unicode language mode; none of the items it touches in
        // the database; the keyboard mailbox published under FCID_TKBD; an empty message-box
        // queue; zeroed counters; and a fresh full-screen bitmap.
        U_WSTRING_vSetUnicodeLanguage(FALSE);
        for (FOURCHARID id : {FCID_TKBD, FCID_IBMU, FCID_TMBX, FCID_TVUE, FCID_CVAS, FCID_SLNG})
            H_DATABASE_vDeleteEntry(id);
        ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TKBD, (U32)kFakeKeyboard, P_NORMAL, D_MAILBOX, nullptr,
                                                     DB_NEVER_EXPIRES));
        tmessagebox::ResetState();
        s_yes = s_no = 0;
        bmp = G_BUFFERS_pCreateFullScreenBitmap();
        // The three semaphores are read once with the results unused, the same way the tests below
        // read one to start a later check afresh.
        keystest::Signalled(SEMA_KEYCLICK_GOOD);
        keystest::Signalled(SEMA_KEYCLICK_BAD);
        keystest::Signalled(SEMA_VIEW_UPDATE);
    }
    void TearDown() override
    {
        // The queue is reset before the mailboxes are drained, so key messages sent while the
        // boxes go away are freed here too.
        tmessagebox::ResetState();
        DrainKeys();
        for (MsgHeader* m : keystest::Drain(kFakeView))
            H_MEMORY_vFree(m);
        G_BUFFERS_vFreeFullScreenBitmap(bmp);
        for (FOURCHARID id : {FCID_TKBD, FCID_IBMU, FCID_TMBX, FCID_TVUE, FCID_CVAS})
            H_DATABASE_vDeleteEntry(id);
    }
    // Draws both layers with an empty window specification: the one for whole-screen boxes and the
    // one for pane-bound boxes. In these tests a box takes its keys and starts its time-out only
    // when drawn, so Draw is what turns a queued box into a shown one.
    void Draw()
    {
        WINDOW_SPECIFICATION w = {};
        T_MESSAGEBOX_vDrawMessageBoxLayer(bmp, &w);
        T_MESSAGEBOX_vDrawLocalMessageBoxLayer(bmp, &w);
    }
    BITMAP* bmp = nullptr;
};

TEST_F(MessageBox, AnswersByKindAndKey)
{
    // Each case queues one box, draws it and sends one key. It then checks which action ran, which
    // click was signalled, whether the box is still the head, and that a redraw is asked for
    // exactly when the box went away. Example: TitledNoLeft has FALSE and a null No action, so
    // West is refused with a bad click and the box stays, while EXIT closes it with a good click
    // and runs nothing.
    enum Kind { TitledNoLeft, TitledNoLeftWithNo, TitledWithLeft, CancelOnly, LanguageWarning, Basic };
    // good and bad are the expected key clicks; stays means the box is still the head of the queue
    // after the key.
    struct Case {
        Kind kind;
        U32 key;
        CURSOR_POSITION cursor;
        int yes, no;
        bool good, bad, stays;
    } const cases[] = {
        {TitledNoLeft, KEY_CURSOR, CURSOR_WEST, 0, 0, false, true, true},
        {TitledNoLeft, KEY_EXIT, CURSOR_UP, 0, 0, true, false, false},
        {TitledNoLeft, KEY_CURSOR, CURSOR_EAST, 1, 0, false, false, false},
        {TitledNoLeftWithNo, KEY_CURSOR, CURSOR_WEST, 0, 1, false, false, false},
        {TitledNoLeftWithNo, KEY_EXIT, CURSOR_UP, 0, 1, false, false, false},
        {TitledWithLeft, KEY_CURSOR, CURSOR_NORTH, 0, 0, false, true, true},
        {TitledWithLeft, KEY_MENU, CURSOR_UP, 0, 0, false, true, true},
        {CancelOnly, KEY_CURSOR, CURSOR_EAST, 0, 0, false, true, true},
        {CancelOnly, KEY_EXIT, CURSOR_UP, 0, 1, false, false, false},
        {CancelOnly, KEY_CURSOR, CURSOR_WEST, 0, 1, false, false, false},
        // No on the left and Yes on the right, as everywhere; EXIT answers No.
        {LanguageWarning, KEY_EXIT, CURSOR_UP, 0, 1, false, false, false},
        {LanguageWarning, KEY_CURSOR, CURSOR_EAST, 1, 0, false, false, false},
        {LanguageWarning, KEY_CURSOR, CURSOR_WEST, 0, 1, false, false, false},
        {Basic, KEY_CURSOR, CURSOR_WEST, 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " key " << c.key << " cursor " << c.cursor);
        // Reset per case, so a box that stayed in the previous case is not the one that answers
        // here.
        tmessagebox::ResetState();
        s_yes = s_no = 0;
        switch (c.kind) {
        case TitledNoLeft:
            // FALSE with a null No action. Passing No instead (TitledNoLeftWithNo) makes West and
            // EXIT run No without any click.
            T_MESSAGEBOX_vSetupConfMessageWithTitle("Delete?", nullptr, Yes, FALSE, 0);
            break;
        case TitledNoLeftWithNo:
            T_MESSAGEBOX_vSetupConfMessageWithTitle("Delete?", No, Yes, FALSE, 0);
            break;
        case TitledWithLeft:
            T_MESSAGEBOX_vSetupConfMessageWithTitle("Delete?", No, Yes, TRUE, 0);
            break;
        case CancelOnly:
            T_MESSAGEBOX_vSetupConfMessageNoTitleWithCancel("Copying", No, 0);
            break;
        case LanguageWarning:
            T_MESSAGEBOX_vSetupLanguageModeChangeWarnMessageWithTitle("Asian Mode", "Change?", No, Yes, TRUE, 0);
            break;
        case Basic:
            T_MESSAGEBOX_vSetupBasicMessage("Wait", 0);
            break;
        }
        // Drawn first, because only a shown box takes keys.
        Draw();
        Key(c.key, c.cursor);
        EXPECT_EQ(s_yes, c.yes);
        EXPECT_EQ(s_no, c.no);
        EXPECT_EQ(keystest::Signalled(SEMA_KEYCLICK_GOOD), c.good);
        EXPECT_EQ(keystest::Signalled(SEMA_KEYCLICK_BAD), c.bad);
        // A box that stays must not ask for a redraw; one that goes must.
        EXPECT_EQ(T_MESSAGEBOX_pHeadConf() != nullptr, c.stays);
        EXPECT_EQ(keystest::Signalled(SEMA_VIEW_UPDATE), !c.stays);
    }
}

TEST_F(MessageBox, LanguageWarningShowsNoLeftAndYesRight)
{
    // The warning takes the title first and the statement second, and fills in the choice texts
    // itself.
    T_MESSAGEBOX_vSetupLanguageModeChangeWarnMessageWithTitle("Asian Mode", "Change?", No, Yes, TRUE, 0);
    const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->pTitle, "Asian Mode");
    EXPECT_STREQ(n->pLeftChoice, "No");
    EXPECT_STREQ(n->pRightChoice, "Yes");
}

// Drawn with the title every confirmation carries, the warning is pixel for
// pixel a titled confirmation: its No and Yes sit where they sit everywhere.
TEST_F(MessageBox, LanguageWarningLooksLikeEveryOtherConfirmation)
{
    // A titled confirmation is drawn first with only the statement. The title its setup filled in
    // is then given to the warning with the same statement, and the two screens are compared over
    // all 800 by 480 pixels.
    const char* statement = "WARNING: Changing language mode will delete all waypoints, routes, and tracks.";
    BITMAP* plain = G_BUFFERS_pCreateFullScreenBitmap();
    G_BMP_vSet(plain, 0);
    // Both screens start at 0, so any pixel that is not 0 was painted by a box.
    G_BMP_vSet(bmp, 0);
    T_MESSAGEBOX_vSetupConfMessageWithTitle(statement, No, Yes, TRUE, 0);
    const char* confirm = T_MESSAGEBOX_pHeadConf()->pTitle;
    WINDOW_SPECIFICATION w = {};
    T_MESSAGEBOX_vDrawMessageBoxLayer(plain, &w);
    // Reset so the warning is the only box that Draw shows below.
    tmessagebox::ResetState();
    T_MESSAGEBOX_vSetupLanguageModeChangeWarnMessageWithTitle(confirm, statement, No, Yes, TRUE, 0);
    Draw();
    size_t differ = 0, drawn = 0;
    for (S32 y = 0; y < 480; y++)
        for (S32 x = 0; x < 800; x++) {
            // differ counts pixels where the two screens disagree; drawn counts pixels the plain
            // confirmation painted.
            differ += *G_BITMAP_pcolLogical(bmp, x, y) != *G_BITMAP_pcolLogical(plain, x, y);
            drawn += *G_BITMAP_pcolLogical(plain, x, y) != 0;
        }
    G_BUFFERS_vFreeFullScreenBitmap(plain);
    // Without this check, two empty screens would pass as equal.
    EXPECT_GT(drawn, 10000u);
    EXPECT_EQ(differ, 0u);
}

TEST_F(MessageBox, OneBoxAtATimeInArrivalOrderWithKeysWhileShown)
{
    // A writable buffer, so it can be overwritten after queuing to show that the box copied its
    // text.
    char text[] = "First";
    T_MESSAGEBOX_vSetupConfMessageWithTitle(text, No, Yes, TRUE, 0);
    strcpy(text, "Other"); // the box keeps its own copy
    T_MESSAGEBOX_vSetupConfMessageNoTitle("Second", No, Yes, TRUE, 0);
    // Queued but not yet drawn: no key request has gone out.
    EXPECT_EQ(DrainKeys().registers, 0); // keys are taken when shown
    Draw();
    KeyTraffic t = DrainKeys();
    // The first drawing sends two register requests, the last with REGISTER_DIALOG_BOX, and shows
    // the box queued first.
    EXPECT_EQ(t.registers, 2);
    EXPECT_EQ(t.lastUsage, REGISTER_DIALOG_BOX);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "First");
    Draw(); // already held: no second registration
    EXPECT_EQ(DrainKeys().registers, 0);

    // East answers Yes. The answered box gives its keys back with one unregister request, and the
    // second box becomes the head; it takes keys only at its own drawing, two registrations again.
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s_yes, 1);
    EXPECT_EQ(DrainKeys().unregisters, 1);
    ASSERT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "Second");
    Draw();
    EXPECT_EQ(DrainKeys().registers, 2);
    Key(KEY_EXIT);
    EXPECT_EQ(s_no, 1);
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
    // With the queue empty, the key is dropped without any click.
    Key(KEY_EXIT); // nothing queued: ignored
    EXPECT_FALSE(keystest::Signalled(SEMA_KEYCLICK_BAD));
    EXPECT_FALSE(keystest::Signalled(SEMA_KEYCLICK_GOOD));
}

TEST_F(MessageBox, TimeOutsCountFromTheFirstDrawingAndRunNoCallback)
{
    // A manual clock: time moves only through L_CLOCK_Advance.
    keystest::ManualClock clock;
    // The last argument is the time-out, with 0 meaning none. The 3 here lasts 3000 ms counted
    // from the first drawing, and the 10000 ms spent queued does not count. At 3000 ms after the
    // drawing the box is still up; at 3001 ms it is gone.
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Timed", No, Yes, TRUE, 3);
    T_MESSAGEBOX_vSetupBasicMessage("Forever", 0);
    L_CLOCK_Advance(10000); // queued time does not count
    Draw();
    EXPECT_EQ(DrainKeys().registers, 2);
    L_CLOCK_Advance(3000);
    Draw();
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "Timed");
    L_CLOCK_Advance(1);
    Draw();
    // A timed-out box runs neither action but still gives its keys back.
    EXPECT_EQ(s_yes + s_no, 0);
    EXPECT_EQ(DrainKeys().unregisters, 1);
    ASSERT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "Forever");
    Draw(); // a basic box takes no keys
    EXPECT_EQ(DrainKeys().registers, 0);
    // Ten minutes on, the basic box with time-out 0 is still there; only removal by its statement
    // takes it away.
    L_CLOCK_Advance(600000);
    Draw();
    EXPECT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    T_MESSAGEBOX_vRemoveAllMatching("Forever");
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);

    // An info box times out the same way: 2 lasts until 2000 ms after its drawing, and the box is
    // gone at 2001 ms.
    T_MESSAGEBOX_vSetupInfoMessage("Note", 2);
    Draw();
    L_CLOCK_Advance(2001);
    Draw();
    EXPECT_EQ(T_MESSAGEBOX_pHeadInfo(), nullptr);
}

TEST_F(MessageBox, LocalBoxHoldsTheCursorOnlyWhileItsPaneIsActive)
{
    // The left pane is made active, while the box below belongs to the right pane.
    H_DATABASE_bUpdateEverythingS32(FCID_CVAS, SPLIT_LEFT_WINDOW, P_NORMAL, D_UNKNOWN, nullptr,
                                    DB_NEVER_EXPIRES);
    T_MESSAGEBOX_vSetupLocalConfMessageWithTitle("Right pane", No, Yes, TRUE, 0, 0, SPLIT_RIGHT_WINDOW);
    // Drawn while its pane is not active, the local box takes no keys.
    Draw();
    EXPECT_EQ(DrainKeys().registers, 0);
    // With its pane active, the next drawing registers once, with REGISTER_VIEW. Moving back to
    // the left pane gives the keys back with one unregister.
    H_DATABASE_bUpdateValueS32(FCID_CVAS, SPLIT_RIGHT_WINDOW, P_NORMAL);
    Draw();
    KeyTraffic t = DrainKeys();
    EXPECT_EQ(t.registers, 1);
    EXPECT_EQ(t.lastUsage, REGISTER_VIEW);
    H_DATABASE_bUpdateValueS32(FCID_CVAS, SPLIT_LEFT_WINDOW, P_NORMAL);
    Draw();
    EXPECT_EQ(DrainKeys().unregisters, 1);

    // A confirmation box comes first: the local box neither shows nor answers.
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Global", No, Yes, TRUE, 0);
    // With a whole-screen confirmation queued, the first key answers that box, and the local box
    // is still queued.
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(s_yes, 1);
    EXPECT_NE(T_MESSAGEBOX_pHeadLocal(), nullptr);
    // Once the whole-screen box is gone, the next key reaches the local box; West answers it with
    // No and removes it.
    Key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(s_no, 1);
    EXPECT_EQ(T_MESSAGEBOX_pHeadLocal(), nullptr);
}

// A box open while the language changes draws its object texts (statement,
// title, choices) in the new language at its next drawing: pixel for pixel
// the box queued in that language. A composed statement keeps its words.
TEST_F(MessageBox, OpenBoxDrawsInTheLanguageChosenAfterIt)
{
    enum Kind { CONF, LOCAL, NOTE };
    struct Case {
        const char* what;
        Kind kind;
        unsigned lang;
    } cases[] = {
        {"confirmation into Danish", CONF, LANGUAGE_DANISH},
        {"confirmation into Simplified Chinese", CONF, LANGUAGE_CHINESE_SIMPLIFIED},
        {"pane box into Danish", LOCAL, LANGUAGE_DANISH},
        {"note into Simplified Chinese", NOTE, LANGUAGE_CHINESE_SIMPLIFIED},
    };
    // Queues the chosen kind with the statement from the Setup text table for the given language.
    // LOCAL boxes use the full-window pane.
    auto queue = [](Kind k, unsigned lang) {
        const char* statement = ::Setup[lang];
        if (k == CONF)
            T_MESSAGEBOX_vSetupConfMessageWithTitle(statement, No, Yes, TRUE, 0);
        else if (k == LOCAL)
            T_MESSAGEBOX_vSetupLocalConfMessageWithTitle(statement, No, Yes, TRUE, 0, 0, SPLIT_FULL_WINDOW);
        else
            T_MESSAGEBOX_vSetupInfoMessage(statement, 0);
    };
    // Writes the language item and turns Unicode text mode on for every language from
    // LANGUAGE_JAPANESE onward, in the enum's order.
    auto setLanguage = [](unsigned lang) {
        H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        U_WSTRING_vSetUnicodeLanguage(lang >= LANGUAGE_JAPANESE ? TRUE : FALSE);
    };
    // Counts the pixels that differ between two screens over the whole 800 by 480 area.
    auto differ = [](BITMAP* a, BITMAP* b) {
        size_t n = 0;
        for (S32 y = 0; y < 480; y++)
            for (S32 x = 0; x < 800; x++)
                n += *G_BITMAP_pcolLogical(a, x, y) != *G_BITMAP_pcolLogical(b, x, y);
        return n;
    };
    BITMAP* fresh = G_BUFFERS_pCreateFullScreenBitmap();
    BITMAP* english = G_BUFFERS_pCreateFullScreenBitmap();
    // Each case draws three screens. fresh is the box queued in the target language; english is
    // the same box queued and drawn in English; bmp is that English box drawn again after the
    // language changed. bmp must equal fresh, and english must differ from fresh so that the
    // comparison can tell the two languages apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WINDOW_SPECIFICATION w = {};
        // Queued in the new language from the start.
        setLanguage(c.lang);
        queue(c.kind, c.lang);
        G_BMP_vSet(fresh, 0);
        T_MESSAGEBOX_vDrawMessageBoxLayer(fresh, &w);
        T_MESSAGEBOX_vDrawLocalMessageBoxLayer(fresh, &w);
        // Reset and drain between screens, so each screen shows one box and its key requests do
        // not pile up in the keyboard mailbox.
        tmessagebox::ResetState();
        DrainKeys();
        // Queued in English, drawn once, then the language changes.
        setLanguage(LANGUAGE_ENGLISH);
        queue(c.kind, LANGUAGE_ENGLISH);
        G_BMP_vSet(english, 0);
        T_MESSAGEBOX_vDrawMessageBoxLayer(english, &w);
        T_MESSAGEBOX_vDrawLocalMessageBoxLayer(english, &w);
        setLanguage(c.lang);
        G_BMP_vSet(bmp, 0);
        Draw();
        EXPECT_GT(differ(english, fresh), 0u) << "the two languages must look different for the test to tell";
        EXPECT_EQ(differ(bmp, fresh), 0u);
        tmessagebox::ResetState();
        DrainKeys();
    }
    // A composed statement is no object's text: it stays as it was queued.
    setLanguage(LANGUAGE_ENGLISH);
    // A literal statement not taken from any text table. After the switch to Danish it still reads
    // as queued, and it is then drawn once with no check on its pixels.
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Route 7 has 12 points", No, Yes, TRUE, 0);
    setLanguage(LANGUAGE_DANISH);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "Route 7 has 12 points");
    Draw();
    // Set back to English so the next test starts from it; TearDown does not delete the language
    // item.
    setLanguage(LANGUAGE_ENGLISH);
    G_BUFFERS_vFreeFullScreenBitmap(fresh);
    G_BUFFERS_vFreeFullScreenBitmap(english);
}

TEST_F(MessageBox, RemovalByStatementTakesEveryEqualBoxAndKeysFollow)
{
    // Three boxes say Same: two whole-screen and one pane-bound. Removal by statement takes all
    // three from both queues, leaving Keep alone in the whole-screen queue and Local in the local
    // one.
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Same", No, Yes, TRUE, 0);
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Keep", No, Yes, TRUE, 0);
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Same", No, Yes, TRUE, 0);
    T_MESSAGEBOX_vSetupLocalConfMessageNoTitle("Same", No, Yes, TRUE, 0, 0, SPLIT_FULL_WINDOW);
    T_MESSAGEBOX_vSetupLocalConfMessageNoTitle("Local", No, Yes, TRUE, 0, 0, SPLIT_FULL_WINDOW);
    Draw();
    // Drained so the counts below show only what the removals send.
    DrainKeys();
    T_MESSAGEBOX_vRemoveAllMatching("Same");
    ASSERT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "Keep");
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf()->pNext, nullptr);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadLocal()->pStatement, "Local");
    // Removing the shown whole-screen box with nothing behind it sends one unregister for its
    // keys, and one register with REGISTER_VIEW for the pane-bound box now in front.
    T_MESSAGEBOX_vRemoveAllMatching("Keep");
    KeyTraffic t = DrainKeys(); // box keys exchanged for the local box's
    EXPECT_EQ(t.unregisters, 1);
    EXPECT_EQ(t.registers, 1);
    EXPECT_EQ(t.lastUsage, REGISTER_VIEW);
    // Removing the last box sends one unregister.
    T_MESSAGEBOX_vRemoveAllMatching("Local");
    EXPECT_EQ(DrainKeys().unregisters, 1);
}

// Questions whose Yes runs a given action go, shown or waiting, and the
// keys the shown one held follow what is left; other questions stay.
TEST_F(MessageBox, RemovalByActionTakesItsQuestionsAndKeysFollow)
{
    // A static counter, so the lambda needs no capture and converts to the MESSAGEBOX_ACTION
    // function pointer.
    static int s_other = 0;
    s_other = 0;
    const MESSAGEBOX_ACTION other = [] { s_other++; };
    // The queue holds Card (Yes), Other card (other) and Card (Yes). The first is the one drawn,
    // and it holds the keys.
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Card", No, Yes, TRUE, 0);
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Other card", nullptr, other, TRUE, 0);
    T_MESSAGEBOX_vSetupConfMessageWithTitle("Card", No, Yes, TRUE, 0);
    Draw();
    EXPECT_EQ(DrainKeys().registers, 2);
    // Cleared so the check after the removal sees only the redraw that the removal asked for.
    keystest::Signalled(SEMA_VIEW_UPDATE);
    // Both Card questions go, the shown one and the waiting one. Other card moves to the front and
    // keeps the keys without an unregister.
    T_MESSAGEBOX_vRemoveAllAnswering(Yes);
    ASSERT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_STREQ(T_MESSAGEBOX_pHeadConf()->pStatement, "Other card");
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf()->pNext, nullptr);
    EXPECT_EQ(DrainKeys().unregisters, 0) << "the question left up keeps the keys";
    EXPECT_TRUE(keystest::Signalled(SEMA_VIEW_UPDATE));
    // Removing the last question sends one unregister and asks for a redraw.
    T_MESSAGEBOX_vRemoveAllAnswering(other);
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_EQ(DrainKeys().unregisters, 1);
    EXPECT_TRUE(keystest::Signalled(SEMA_VIEW_UPDATE));
    EXPECT_EQ(s_yes + s_no + s_other, 0) << "no answer runs";
    T_MESSAGEBOX_vRemoveAllAnswering(Yes);
    EXPECT_FALSE(keystest::Signalled(SEMA_VIEW_UPDATE)) << "nothing removed, nothing to draw again";
}

TEST_F(MessageBox, ImageBoxKeepsItsLinesEachCutToALineAndTheFirstAsStatement)
{
    // A zeroed icon: only its address is checked.
    const ICON icon = {};
    // 40 bytes longer than one line may hold, so it must come back cut to exactly
    // MESSAGEBOX_MAX_LINE_BYTES.
    const std::string longLine(MESSAGEBOX_MAX_LINE_BYTES + 40, 'x');
    const char* lines[] = {"First", nullptr, longLine.c_str(), "4", "5", "six is one too many"};
    // Six lines are given and the box keeps MESSAGEBOX_MAX_INPUT_LINES of them. The null line
    // becomes an empty string and the long one is cut. The basic box queued after it shows what a
    // box without lines holds.
    T_MESSAGEBOX_vSetupVariableConfMessageWithFixedImage("Title", lines, 6, "L", "R", No, Yes, &icon, 0, TRUE, TRUE);
    T_MESSAGEBOX_vSetupBasicMessage("Plain", 0);
    const MESSAGEBOX_CONF_NODE* n = T_MESSAGEBOX_pHeadConf();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->eType, MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE);
    EXPECT_STREQ(n->pTitle, "Title");
    EXPECT_EQ(n->pIcon, &icon);
    EXPECT_EQ(n->u32NumberOfInputLines, MESSAGEBOX_MAX_INPUT_LINES);
    EXPECT_STREQ(n->pStatement, "First");
    // pStatement holds its own copy of the first line rather than pointing at the stored line.
    EXPECT_NE(n->pStatement, n->apMultiLineStatement[0]); // a copy of its own
    EXPECT_STREQ(n->apMultiLineStatement[0], "First");
    EXPECT_STREQ(n->apMultiLineStatement[1], "");
    EXPECT_EQ(strlen(n->apMultiLineStatement[2]), MESSAGEBOX_MAX_LINE_BYTES);
    EXPECT_STREQ(n->apMultiLineStatement[4], "5");

    // A basic box counts one line, stores no lines and has no icon.
    n = n->pNext;
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->pStatement, "Plain");
    EXPECT_EQ(n->u32NumberOfInputLines, 1u);
    EXPECT_EQ(n->apMultiLineStatement[0], nullptr);
    EXPECT_EQ(n->pIcon, nullptr);
}

// The image kinds show their lines with the picture under them, the box
// placed by kind: 9 and 10 centred right of the data boxes, 11 on the screen.
TEST_F(MessageBox, ImageBoxesShowTheirPictureUnderTheLines)
{
    // A 64 by 24 picture in which every RGBA byte is 255; the size field gets the byte count,
    // 6144.
    std::vector<U8> rgba(64 * 24 * 4, 255);
    const ICON icon = {rgba.data(), nullptr, 64, 24, ICON_PNG_IMAGE32, (U32)rgba.size(), 0};
    const char* lines[] = {"Card full", "Delete some pictures"};
    // Both values of the text-centring flag must give the same box size and the same picture
    // position.
    for (BOOLEAN textCentred : {TRUE, FALSE}) {
        tmessagebox::ResetState();
        T_MESSAGEBOX_vSetupVariableConfMessageWithFixedImage("Card", lines, 2, nullptr, "OK", nullptr, Yes, &icon, 0,
                                                             textCentred, TRUE);
        Draw();
        const DIALOG_BOX b = U_DIALOG_LastBox();
        EXPECT_EQ(b.w, 420);
        // Two 23-pixel lines 11 apart with a choice, the picture and 37, the
        // frame and the title.
        EXPECT_EQ(b.h, (11 + 2 * 23) + 51 + 24 + 37 + 16 + 39);
        // The probe lies 4 pixels into the picture. x is b.x plus 178, which centres 64 pixels in
        // 420, plus 4; y is b.y plus 59 plus 4.
        EXPECT_EQ(*G_BITMAP_pcolLogical(bmp, b.x + (420 - 64) / 2 + 4, b.y + 59 + 4), 0xFFFF);
    }
}

TEST_F(MessageBox, BaseMapUpdateDialogSteps)
{
    // Reads the update state item; 99 comes back if the fetch leaves v unwritten.
    auto ibmu = [] {
        U32 v = 99;
        H_DATABASE_bFetchU32(FCID_IBMU, &v, nullptr, nullptr);
        return v;
    };
    // Yes, then No to the abort question: the update starts.
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1200, 1234, 5);
    // Asking again while the dialog is queued adds nothing: the queue still holds one box.
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1200, 1234, 5); // not twice
    ASSERT_NE(T_MESSAGEBOX_pHeadConf(), nullptr);
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf()->pNext, nullptr);
    Draw();
    // The text shows the version arguments divided by 1000 with three decimals: 1200 as 1.200 and
    // 1234 as 1.234. The third argument, 5, follows the map's name.
    std::string text = T_MESSAGEBOX_pcBaseMapText();
    EXPECT_NE(text.find("version 1.200 with Corvell Basemap 5 version 1.234"), std::string::npos) << text;
    // Yes to the update sets IBMU_CONFIRMED, and the same box now asks whether to abort.
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(ibmu(), IBMU_CONFIRMED);
    EXPECT_EQ(std::string(T_MESSAGEBOX_pcBaseMapText()), "Abort update of Corvell Basemap 5 to version 1.234?");
    // A new request while the dialog runs is refused.
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1, 2, 3); // refused while running
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf()->pNext, nullptr);
    // No to aborting starts the update: the state becomes IBMU_UPDATING and the text shows the
    // progress, 0% at first.
    Key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_EQ(ibmu(), IBMU_UPDATING);
    EXPECT_NE(std::string(T_MESSAGEBOX_pcBaseMapText()).find("  0%"), std::string::npos);
    // Cleared so the loop sees only bad clicks: while updating, EXIT, cursor and MENU are all
    // refused.
    keystest::Signalled(SEMA_KEYCLICK_GOOD);
    for (U32 key : {KEY_EXIT, KEY_CURSOR, KEY_MENU}) {
        Key(key, CURSOR_EAST);
        EXPECT_TRUE(keystest::Signalled(SEMA_KEYCLICK_BAD));
    }
    // Marking the update finished and drawing closes the dialog and puts the state back to
    // IBMU_ASKING.
    H_DATABASE_bUpdateValueU32(FCID_IBMU, IBMU_FINISHED, P_NORMAL);
    Draw();
    EXPECT_EQ(ibmu(), IBMU_ASKING);
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);

    // Yes to both: abandoned, downgrade wording.
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1300, 1234, 0);
    // With 1300 above 1234 the downgrade wording is used, and a third argument of 0 leaves the
    // number out of the name. Yes to the update and Yes to aborting leave the state at IBMU_ASKING
    // with the box gone.
    Draw();
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(std::string(T_MESSAGEBOX_pcBaseMapText()), "Abort downgrade of Corvell Basemap to version 1.234?");
    Key(KEY_CURSOR, CURSOR_EAST);
    EXPECT_EQ(ibmu(), IBMU_ASKING);
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
}

// The running copy's progress comes from the reader installed for it; the
// box redraws its text when the figure moves.
U32 s_u32Percent = 0;
// Progress reader installed by the test below; it returns whatever the test last stored.
U32 Percent(void) { return s_u32Percent; }

TEST_F(MessageBox, BaseMapUpdateShowsTheCopysProgress)
{
    // Installed before the dialog is queued; the Yes key and then the No key below start the
    // running copy.
    T_MESSAGEBOX_vSetBaseMapProgress(Percent);
    s_u32Percent = 0;
    T_MESSAGEBOX_vSetupUpdateBaseMapDialog(1200, 1234, 5);
    Draw();
    Key(KEY_CURSOR, CURSOR_EAST);
    Key(KEY_CURSOR, CURSOR_WEST);
    EXPECT_NE(std::string(T_MESSAGEBOX_pcBaseMapText()).find("  0%"), std::string::npos);
    // 40% shows only after a drawing, which reads the figure again.
    s_u32Percent = 40;
    Draw();
    EXPECT_NE(std::string(T_MESSAGEBOX_pcBaseMapText()).find("  40%"), std::string::npos)
        << T_MESSAGEBOX_pcBaseMapText();
    H_DATABASE_bUpdateValueU32(FCID_IBMU, IBMU_FINISHED, P_NORMAL);
    Draw();
    EXPECT_EQ(T_MESSAGEBOX_pHeadConf(), nullptr);
    // Uninstalled so no later test reads this reader.
    T_MESSAGEBOX_vSetBaseMapProgress(nullptr);
}

TEST_F(MessageBox, RunSystemPublishesTheMailboxAndRegistersBothLayers)
{
    // The view mailbox is published first, so the run-system message has somewhere to send its
    // layer requests.
    ASSERT_FALSE(H_DATABASE_bUpdateEverythingU32(FCID_TVUE, (U32)kFakeView, P_NORMAL, D_MAILBOX, nullptr,
                                                 DB_NEVER_EXPIRES));
    // Running the system publishes the message-box mailbox under FCID_TMBX. It also asks the view
    // task for two layers, in order MESSAGEBOX_LAYER then SWEEP_NOTE_LAYER, each USED_BY_ALL.
    Send(CMD_ID_RUN_SYSTEM);
    U32 mbox = 0;
    EXPECT_TRUE(H_DATABASE_bFetchU32(FCID_TMBX, &mbox, nullptr, nullptr));
    EXPECT_EQ(mbox, (U32)M_MESSAGEBOX);
    std::vector<LAYER_ID> layers;
    for (MsgHeader* m : keystest::Drain(kFakeView)) {
        layers.push_back(reinterpret_cast<MSG_REGISTER_LAYER*>(m)->layer);
        EXPECT_EQ(reinterpret_cast<MSG_REGISTER_LAYER*>(m)->where_used, USED_BY_ALL);
        H_MEMORY_vFree(m);
    }
    EXPECT_EQ(layers, (std::vector<LAYER_ID>{MESSAGEBOX_LAYER, SWEEP_NOTE_LAYER}));
}

} // namespace
