// The unit profile "profile.txt": its 20 lines, the parse, and the rules by
// which a card's profile hands its owner lines to the unit and is rewritten.
// A stand-in settings task keeps the owner lines.
#include "card/t_mmc_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/t_nvram.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "support/t_support.h"

namespace {

// Wrapping the array in a struct lets Lines return the four owner lines by value.
struct OwnerLines {
    MMC_OWNER_LINES l;
};

// snprintf cuts each argument to fit its line buffer and always terminates it.
OwnerLines Lines(const char* a, const char* b, const char* c, const char* d)
{
    OwnerLines o = {};
    snprintf(o.l[0], sizeof o.l[0], "%s", a);
    snprintf(o.l[1], sizeof o.l[1], "%s", b);
    snprintf(o.l[2], sizeof o.l[2], "%s", c);
    snprintf(o.l[3], sizeof o.l[3], "%s", d);
    return o;
}

// Serves the personalisation block on the settings task's mailbox.
class FakeSettings {
public:
    FakeSettings()
    {
        // The settings task's mailbox is published under FCID_TNVR. The destructor deletes the
        // entry again after the thread stops.
        H_DATABASE_bUpdateEverythingU32(FCID_TNVR, M_NVRAM, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeSettings()
    {
        // A shutdown message makes Serve return, so the join can't block forever.
        auto* m = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
        m->Cmd = CMD_ID_SHUTDOWN;
        L_MBOX_Send(M_NVRAM, &m->msghdr, 1, 0);
        m_thread.join();
        H_DATABASE_vDeleteEntry(FCID_TNVR);
    }
    void Set(const OwnerLines& lines)
    {
        // Serve reads and writes the block on its own thread, so every access goes through m_lock.
        std::lock_guard<std::mutex> lock(m_lock);
        T_MMC_vCompressPersonalizationData(lines.l, &m_block);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        MMC_OWNER_LINES l;
        T_MMC_vDecompressPersonalizationData(&m_block, l);
        return {l[0], l[1], l[2], l[3]};
    }
    int writes = 0;

private:
    void Serve()
    {
        for (;;) {
            // This blocks until the unit, or the destructor, sends mail.
            MsgHeader* h = L_MBOX_ReceiveWait(M_NVRAM);
            auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(h);
            if (gm->Cmd == CMD_ID_SHUTDOWN) {
                H_MEMORY_vDumpMail(h);
                return;
            }
            // Every message other than shutdown is taken as a personalisation message. The read
            // command copies the block out, and any other command stores the block from the
            // message and counts a write.
            auto* m = reinterpret_cast<MSG_READ_PERSONALIZED*>(gm);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (gm->Cmd == CMD_ID_READ_PERSONALIZED) {
                    m->block = m_block;
                } else {
                    m_block = m->block;
                    ++writes;
                }
            }
            // The reply is given by setting bSuccess in the message itself before its memory is
            // handed back.
            m->bSuccess = TRUE;
            H_MEMORY_vDumpMail(h);
        }
    }
    std::mutex m_lock;
    PERSONALIZATION_DATA_BLOCK m_block = {};
    std::thread m_thread;
};

TEST(ProfileBlock, OwnerLinesRoundTrip)
{
    const OwnerLines cases[] = {
        Lines("Ann", "Boat 7", "555-0100", "Harbour"),
        Lines("", "second", "", ""),
        Lines("", "", "", "last"),
        Lines("12345678901234567890", "x", "y", ""),
    };
    for (const OwnerLines& c : cases) {
        PERSONALIZATION_DATA_BLOCK b;
        T_MMC_vCompressPersonalizationData(c.l, &b);
        MMC_OWNER_LINES back;
        T_MMC_vDecompressPersonalizationData(&b, back);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(back[i], c.l[i]) << i;
    }
    PERSONALIZATION_DATA_BLOCK b;
    T_MMC_vCompressPersonalizationData(Lines("a", "", "c", "").l, &b);
    // Lines are joined by byte 3, and the block ends in a zero byte: "a", 3, "", 3, "c", 3, 0.
    EXPECT_EQ(0, memcmp(&b, "a\3\3c\3", 6));
    // A block with no terminator and over-long lines stays in bounds.
    memset(&b, 'z', sizeof b);
    MMC_OWNER_LINES back;
    T_MMC_vDecompressPersonalizationData(&b, back);
    // With no terminator anywhere in the block, decompression still stops each line at 20
    // characters.
    EXPECT_EQ(std::string(back[0]), std::string(20, 'z'));
}

class Profile : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] {
            L_KERNEL_vInit();
            H_DATABASE_vInit();
        });
        root = tsupport::MakeTempDir("profile");
        for (const char* d : {"/mnt", "/mnt/mmc0", "/mnt/mmc1"})
            ASSERT_EQ(0, mkdir((root + d).c_str(), 0755)) << d;
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        // These database values show up in the profile as hex: 19 as 0x00000013, 599 as
        // 0x00000257, 1234 as 0x000004d2.
        for (auto [id, v] : {std::pair{FCID_SEDU, 19u}, {FCID_SEIU, 4u}, {FCID_SENU, 1234u}, {FCID_SMDL, 599u}})
            H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        settings = std::make_unique<FakeSettings>();
        // Each test starts with the unit's first owner line set to "Unit owner" and the other
        // three lines empty.
        settings->Set(Lines("Unit owner", "", "", ""));
    }
    void TearDown() override
    {
        settings.reset();
        unsetenv("TARROW_DEVROOT");
        tsupport::RemoveTree(root);
    }
    std::string File() const
    {
        std::ifstream in(root + "/mnt/mmc0/profile.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Put(const std::string& text) { std::ofstream(root + "/mnt/mmc0/profile.txt", std::ios::binary) << text; }
    // The unit's own file text with changes.
    static std::string Own()
    {
        T_MMC_bFillProfileStruct();
        char text[MMC_PROFILE_FILE_BYTES];
        EXPECT_NE(0u, T_MMC_u32FormatProfile(T_MMC_psProfileData(), text, sizeof text));
        return text;
    }
    static std::string Replace(std::string s, const std::string& from, const std::string& to)
    {
        const size_t at = s.find(from);
        // A missing search text fails the test, and the string is returned unchanged.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            s.replace(at, from.size(), to);
        return s;
    }
    std::unique_ptr<FakeSettings> settings;
};

TEST_F(Profile, FreshCardGetsTheUnitsTwentyLines)
{
    // Card 0 is writable and has no profile yet, so the unit writes its own.
    T_MMC_vProfileExchange(0, TRUE);
    const std::string text = File();
    std::vector<std::string> lines;
    // Splits on CRLF and drops any text after the last CRLF. The next check makes sure there is
    // none.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(text.size(), text.rfind("\r\n") + 2);
    EXPECT_EQ(lines[0], "Profile:Ver.1.010");
    EXPECT_EQ(lines[1].rfind("Ver.1.900;Dat.", 0), 0u) << lines[1];
    const char* keys[] = {"SEDB", "SEDU", "SEIB", "SEIU", "SENB", "SENU", "SETB",
                          "SLNG", "SLNS", "SMDL", "SIMT", "WVER", "RVER", "TVER"};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(lines[2 + i].substr(0, 5), std::string(keys[i]) + ";") << i;
    EXPECT_EQ(lines[3], "SEDU;0x00000013");
    EXPECT_EQ(lines[11], "SMDL;0x00000257");
    EXPECT_EQ(lines[15], "TVER;0x00000003");
    EXPECT_EQ(lines[16], "P1;Unit owner");
    EXPECT_EQ(lines[17], "P2;");
    // A write-protected card gets nothing.
    T_MMC_vProfileExchange(1, FALSE);
    // A card passed as not writable gets no profile file at all.
    EXPECT_NE(access((root + "/mnt/mmc1/profile.txt").c_str(), F_OK), 0);
}

// Key lines in another order mark a file the unit has not rewritten.
TEST_F(Profile, SerialNumbersDecideAdoptionAndRewrite)
{
    const std::string own = Own();
    // The SEDB line is moved down to just before TVER. The content is the same, but the order
    // differs from anything the unit writes, so any rewrite shows up as a text change.
    const std::string reordered = Replace(Replace(own, "SEDB;0xffffffff\r\n", ""), "TVER;", "SEDB;0xffffffff\r\nTVER;");
    // For each card profile, the case gives the owner line the settings task should hold
    // afterwards and whether the file text should change. Protected cases expect no rewrite where
    // the writable versions of the same cards do get one.
    struct Case {
        const char* name;
        std::string card;
        bool writable;
        std::string storedFirstLine; // the unit's first owner line afterwards
        bool rewritten;
    } cases[] = {
        {"own, same", reordered, true, "Unit owner", false},
        {"own, new owner text", Replace(reordered, "P1;Unit owner", "P1;Card owner"), true, "Card owner", false},
        {"own, older software", Replace(Replace(reordered, "P1;Unit owner", "P1;Card owner"), "Ver.1.900", "Ver.1.800"),
         true, "Card owner", true},
        {"own, older software, protected", Replace(reordered, "Ver.1.900", "Ver.1.800"), false, "Unit owner", false},
        {"another unit", Replace(Replace(reordered, "SENU;0x000004d2", "SENU;0x000004d3"), "P1;Unit owner", "P1;Other"),
         true, "Unit owner", false},
        {"blank 0/0/0",
         Replace(Replace(Replace(Replace(reordered, "SEDU;0x00000013", "SEDU;0x00000000"), "SEIU;0x00000004",
                                 "SEIU;0x00000000"),
                         "SENU;0x000004d2", "SENU;0x00000000"),
                 "P1;Unit owner", "P1;Fresh owner"),
         true, "Fresh owner", false},
        {"blank 0/0/1",
         Replace(Replace(Replace(Replace(reordered, "SEDU;0x00000013", "SEDU;0x00000000"), "SEIU;0x00000004",
                                 "SEIU;0x00000000"),
                         "SENU;0x000004d2", "SENU;0x00000001"),
                 "P1;Unit owner", "P1;Fresh owner"),
         true, "Fresh owner", true},
        {"owner line 0", Replace(reordered, "P1;", "P0;"), true, "Unit owner", true},
        {"owner line 5", Replace(reordered, "P4;", "P5;"), true, "Unit owner", true},
        {"owner line 5, protected", Replace(reordered, "P4;", "P5;"), false, "Unit owner", false},
        {"cut short", reordered.substr(0, reordered.find("P3;")), true, "Unit owner", true},
        {"511 bytes", reordered + std::string(MMC_PROFILE_FILE_BYTES - 1 - reordered.size(), ' '), true, "Unit owner",
         false},
        {"512 bytes", reordered + std::string(MMC_PROFILE_FILE_BYTES - reordered.size(), ' '), true, "Unit owner", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same stored owner lines.
        settings->Set(Lines("Unit owner", "", "", ""));
        Put(c.card);
        T_MMC_vProfileExchange(0, c.writable ? TRUE : FALSE);
        EXPECT_EQ(settings->Get()[0], c.storedFirstLine);
        const std::string after = File();
        // A rewrite is detected purely as a change in the file's text.
        EXPECT_EQ(after != c.card, c.rewritten);
        if (c.rewritten) {
            // A rewritten file carries the unit's own serial, 1234, together with the owner line
            // that was stored.
            EXPECT_NE(after.find("SENU;0x000004d2"), std::string::npos);
            EXPECT_NE(after.find("P1;" + c.storedFirstLine + "\r\n"), std::string::npos);
        }
    }
}

TEST_F(Profile, ParseTakesKeysInAnyOrderUpToTver)
{
    MMC_PROFILE_DATA p = {};
    // The value set before parsing shows what happens to a key the text leaves out.
    p.u32IdVals[0] = 77; // a key the text leaves out keeps its value
    const std::string text = "Profile:Ver.1.010\r\nVer.1.900;Dat.Jan 21 2019;Rev.---;Spd.800Mhz\r\n"
                             "SEDU;0x00000013\r\nXXXX;0x00000001\r\nSENU;0x000004D2\r\nTVER;0x00000003\r\n"
                             "P2;two\r\nP1;one\r\nP4;a line longer than twenty\r\nP3;\r\n";
    ASSERT_TRUE(T_MMC_bParseProfile(text.data(), (U32)text.size(), &p));
    EXPECT_EQ(p.numVerNumX1000, 1010);
    EXPECT_STREQ(p.sVersionInfo.date, "Jan 21 2019");
    EXPECT_STREQ(p.sVersionInfo.speed, "800Mhz");
    // SEDB is absent from the text, so its slot keeps 77. The unknown XXXX line is skipped.
    EXPECT_EQ(p.u32IdVals[0], 77u);
    EXPECT_EQ(p.u32IdVals[1], 0x13u);
    EXPECT_EQ(p.u32IdVals[5], 1234u);
    EXPECT_STREQ(p.PersonalizationData[0], "one");
    EXPECT_STREQ(p.PersonalizationData[1], "two");
    // Owner lines are cut to 20 characters, and the P lines can appear in any order.
    EXPECT_STREQ(p.PersonalizationData[3], "a line longer than t");
    // Each of these must fail: an empty text, a header alone, a version line without Rev., and a
    // blank line between TVER and the owner lines.
    for (const char* bad : {"", "Profile:Ver.1.010\r\n", "Profile:Ver.1.010\r\nVer.1;Dat.2;Spd.3\r\n",
                            "Profile:Ver.1.010\r\nVer.1;Dat.2;Rev.3;Spd.4\r\nTVER;0x3\r\n\r\nP1;x\r\n"}) {
        MMC_PROFILE_DATA q = {};
        EXPECT_FALSE(T_MMC_bParseProfile(bad, (U32)strlen(bad), &q)) << bad;
    }
}

} // namespace
