// "E" over the link: a whole navigation set from the PC replaces the store,
// and a transfer that breaks off leaves it as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_mbox.h"
#include "link_support.h"
#include "navdata/t_nav_data.h"
#include "navdata/t_nav_data_internal.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_nvram_movinand.h"
#include "navdata/t_nav_nvram_movinand_internal.h"
#include "navdata/navstore_set.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "position/t_pcc.h"
#include "position/u_xmodem.h"
#include "support/t_support.h"

using namespace linktest;

namespace {

const Bytes kAck = {'#', 'A', 'C', 'K', '\n', '\r'};
const Bytes kNak = {'#', 'N', 'A', 'K', '\n', '\r'};

class PccNavSetTest : public NavSetTest {
protected:
    void SetUp() override
    {
        NavSetTest::SetUp();
        T_PCC_vReset();
        PurgeQueues();
    }
    void TearDown() override
    {
        PurgeQueues();
        NavSetTest::TearDown();
    }
    static void AddTrack(const char* name, U32 points)
    {
        U16 i = T_NAV_nAddTrack(MakeTrack(0, points), 1300000000, name, FALSE);
        T_NAV_GROUP_DATA_bAddLink(Root(), TrackId(i));
    }
    static std::set<std::string> Names()
    {
        std::set<std::string> out;
        for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
            if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED)
                out.insert(std::string("W") + T_NAV_pGetWaypoint(s)->sName);
        for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
            if (T_NAV_pGetTrackHeader(t)->u16Count != 0)
                out.insert(std::string("T") + T_NAV_pGetTrackHeader(t)->sName);
        return out;
    }
    std::map<std::string, Bytes> Files() const
    {
        std::map<std::string, Bytes> out;
        for (const char* d : {"wpts", "routes", "tracks"}) {
            DIR* dir = opendir((root + "/" + d).c_str());
            if (dir == NULL)
                continue;
            while (struct dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                FILE* f = fopen((root + "/" + d + "/" + e->d_name).c_str(), "rb");
                Bytes b;
                for (int c; f && (c = fgetc(f)) != EOF;)
                    b.push_back((U8)c);
                if (f)
                    fclose(f);
                out[std::string(d) + "/" + e->d_name] = b;
            }
            closedir(dir);
        }
        return out;
    }
    // Plays the PC: "#E", then the blocks of the stream up to `blocks` of
    // them; a whole stream ends with EOT, a cut one with CAN CAN. Returns
    // what the unit said after the transfer.
    static Bytes SendSet(const Bytes& stream, size_t blocks = SIZE_MAX)
    {
        PeerSend(std::string("#E\r"));
        auto done = std::async(std::launch::async, [] { T_PCC_bProcessInput(); });
        Bytes start = PeerRead(7);
        EXPECT_EQ(start, (Bytes{'#', 'A', 'C', 'K', '\n', '\r', 'C'}));
        U8 number = 1;
        size_t sent = 0;
        for (size_t at = 0; at < stream.size() && sent < blocks; at += 1024, sent++) {
            const Bytes data(stream.begin() + (long)at, stream.begin() + (long)std::min(stream.size(), at + 1024));
            PeerSend(Block(number++, data));
            // Until the first block arrives the unit asks for it again with a
            // 'C' each second; a slow start can leave one in the line.
            Bytes answer = PeerRead(1);
            while (number == 2 && answer == Bytes{'C'})
                answer = PeerRead(1);
            if (answer != Bytes{XMODEM_ACK}) {
                // The unit stopped the transfer.
                PeerRead(7);
                break;
            }
        }
        if (sent * 1024 >= stream.size()) {
            PeerSend(Bytes{XMODEM_EOT});
            EXPECT_EQ(PeerRead(1), Bytes{XMODEM_NAK});
            PeerSend(Bytes{XMODEM_EOT});
            EXPECT_EQ(PeerRead(1), Bytes{XMODEM_ACK});
        } else {
            PeerSend(Bytes{XMODEM_CAN, XMODEM_CAN});
        }
        done.get();
        return PeerReadAll();
    }
};

TEST_F(PccNavSetTest, WholeSetReplacesTheStore)
{
    AddLinked(Wpt("NEW1", 100, 200));
    AddLinked(Wpt("NEW2", 300, 400));
    AddTrack("NEWTRK", 700);
    const auto sent = Names();
    const Bytes stream = Stream();
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    AddLinked(Wpt("OLD", 1, 2));
    AddTrack("OLDTRK", 5);

    EXPECT_EQ(SendSet(stream), Bytes{});
    EXPECT_EQ(Names(), sent);
    T_NAV_GROUP_DATA_vResetModule();
    T_NAV_vInitTracksWaypointsRoutes();
    EXPECT_EQ(Names(), sent);
}

TEST_F(PccNavSetTest, BrokenOffOrDamagedSetLeavesTheStoreAndIsRefused)
{
    AddLinked(Wpt("NEW1", 100, 200));
    AddTrack("NEWTRK", 700);
    const Bytes stream = Stream();
    T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
    AddLinked(Wpt("OLD", 1, 2));
    AddTrack("OLDTRK", 5);
    const auto names = Names();
    const auto files = Files();
    Bytes damaged = stream;
    damaged[NAV_REC_TRACK_BYTES] = 9; // the record after the track: no such kind
    struct Case {
        const char* what;
        Bytes data;
        size_t blocks;
    } cases[] = {
        {"no block", stream, 0},
        {"half the track", stream, 64},
        {"all but the last block", stream, stream.size() / 1024},
        {"record of no known kind", damaged, SIZE_MAX},
    };
    for (const Case& c : cases) {
        PurgeQueues();
        const Bytes heard = SendSet(c.data, c.blocks);
        ASSERT_GE(heard.size(), kNak.size()) << c.what;
        EXPECT_EQ(Bytes(heard.end() - 6, heard.end()), kNak) << c.what;
        EXPECT_EQ(Names(), names) << c.what;
        EXPECT_EQ(Files(), files) << c.what;
    }
}

int g_allocsLeft = 0;
void* FailingStreamAlloc(size_t n) { return --g_allocsLeft == 0 ? NULL : malloc(n); }

// A stream whose memory cannot be had is refused, not sent as an empty set.
TEST_F(PccNavSetTest, StreamWithoutMemoryIsRefused)
{
    AddLinked(Wpt("NEW1", 100, 200));
    for (const char* line : {"#e\r", "#g\r"}) {
        for (int failing : {1, 2}) {
            SCOPED_TRACE(std::string(line, 2) + ", allocation " + std::to_string(failing) + " fails");
            PurgeQueues();
            g_allocsLeft = failing;
            tnavdata::g_pfnStreamAlloc = FailingStreamAlloc;
            PeerSend(std::string(line));
            auto done = std::async(std::launch::async, [] { T_PCC_bProcessInput(); });
            const Bytes heard = PeerRead(6);
            EXPECT_EQ(heard, kNak);
            if (heard != kNak)
                PeerSend(Bytes{XMODEM_CAN, XMODEM_CAN}); // a transfer was started: end it
            done.get();
            tnavdata::g_pfnStreamAlloc = NULL;
        }
    }
    EXPECT_FALSE(Stream().empty()) << "the stream is not left busy";
}

// What the PC took of an upload: the blocks' data, padding included, and
// whether the unit ended it with EOT (a whole set) or with what else it sent.
struct Taken {
    Bytes data;
    bool whole = false;
    Bytes end;
};

// Plays the PC taking the set with `line`: "C", then every sound block
// acknowledged, until the unit ends the transfer or stops it.
Taken TakeSet(const std::string& line)
{
    PeerSend(line);
    auto done = std::async(std::launch::async, [] { T_PCC_bProcessInput(); });
    Taken t;
    EXPECT_EQ(PeerRead(kAck.size()), kAck);
    PeerSend(Bytes{XMODEM_CRC_REQUEST});
    for (U8 number = 1;; number++) {
        const Bytes head = PeerRead(1);
        if (head == Bytes{XMODEM_EOT}) {
            PeerSend(Bytes{XMODEM_ACK});
            t.whole = true;
            break;
        }
        if (head != Bytes{XMODEM_STX}) {
            t.end = head;
            break;
        }
        const Bytes rest = PeerRead(2 + XMODEM_BLOCK_SIZE + 2);
        const bool sound = rest.size() == 2 + XMODEM_BLOCK_SIZE + 2 && rest[0] == number &&
                           rest[1] == (U8)~number &&
                           U_XMODEM_u16Crc(&rest[2], XMODEM_BLOCK_SIZE) == (U16)(rest[1026] << 8 | rest[1027]);
        if (!sound) {
            ADD_FAILURE() << "block " << (int)number << " came damaged";
            PeerSend(Bytes{XMODEM_CAN, XMODEM_CAN});
            break;
        }
        t.data.insert(t.data.end(), rest.begin() + 2, rest.begin() + 2 + XMODEM_BLOCK_SIZE);
        PeerSend(Bytes{XMODEM_ACK});
    }
    done.get();
    const Bytes more = PeerReadAll();
    t.end.insert(t.end.end(), more.begin(), more.end());
    return t;
}

U32 TrackNamed(const char* name)
{
    for (U32 t = 0; t < NAV_MAX_TRACKS; t++)
        if (T_NAV_pGetTrackHeader(t)->u16Count != 0 && strcmp(T_NAV_pGetTrackHeader(t)->sName, name) == 0)
            return t;
    return NAV_MAX_TRACKS;
}

std::string s_unreadable;
// Opens, then fails as it reads.
int FailReading(const char* pPath, long lOffset) { return s_unreadable == pPath && lOffset >= 0 ? EIO : 0; }

// An upload that meets a track whose file cannot be read stops with the
// link's cancel, whatever it has sent by then: the PC never takes an empty
// track for it. The unit names the track in its log, and an upload with
// every file readable is whole, before and after.
TEST_F(PccNavSetTest, UploadStopsAtATrackThatCannotBeRead)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    enum class Fault { Folder, ReadError };
    const struct {
        const char* what;
        const char* track;
        Fault fault;
    } cases[] = {
        {"the first track's file is a folder", "SOUND", Fault::Folder},
        {"the second track's file fails as it is read", "BAY", Fault::ReadError},
    };
    const struct {
        const char* line;
        U32 (*segment)(U8*, void*);
    } uploads[] = {
        {"#e\r", T_NAV_DATA_u32FillBufferSegment},
        {"#g\r", T_NAV_DATA_u32FillNoGroupBufferSegment},
    };
    ASSERT_LT(TrackNamed("SOUND"), TrackNamed("BAY")) << "the cases rely on the order of the two tracks";
    for (const auto& u : uploads) {
        const Bytes stream = Stream(u.segment);
        auto expectWhole = [&](const char* when) {
            const Taken t = TakeSet(u.line);
            EXPECT_TRUE(t.whole) << when;
            ASSERT_GE(t.data.size(), stream.size()) << when;
            EXPECT_TRUE(std::equal(stream.begin(), stream.end(), t.data.begin())) << when;
            EXPECT_EQ(Bytes(t.data.begin() + (long)stream.size(), t.data.end()),
                      Bytes(t.data.size() - stream.size(), XMODEM_PAD))
                << when;
        };
        SCOPED_TRACE(std::string(u.line, 2));
        PurgeQueues();
        expectWhole("every file readable");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const U32 index = TrackNamed(c.track);
            const std::string file = Path("tracks", index);
            if (c.fault == Fault::Folder) {
                ASSERT_EQ(0, rename(file.c_str(), (file + ".kept").c_str()));
                ASSERT_EQ(0, mkdir(file.c_str(), 0700));
            } else {
                s_unreadable = file;
                tnavnvram::g_pfnReadFault = FailReading;
            }
            PurgeQueues();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const Taken t = TakeSet(u.line);
            const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            tnavnvram::g_pfnReadFault = NULL;
            if (c.fault == Fault::Folder) {
                ASSERT_EQ(0, rmdir(file.c_str()));
                ASSERT_EQ(0, rename((file + ".kept").c_str(), file.c_str()));
            }

            EXPECT_FALSE(t.whole);
            EXPECT_EQ(t.end, Bytes(8, XMODEM_CAN));
            // What was sent is the stream up to the track, nothing in its place.
            ASSERT_LT(t.data.size(), stream.size());
            EXPECT_TRUE(std::equal(t.data.begin(), t.data.end(), stream.begin()));
            const std::string named = "track " + std::to_string(index) + " (" + c.track + ")";
            EXPECT_NE(std::string::npos, log.find(named)) << log;
        }
        // Each failed upload gave the stream up: the next starts, and is whole.
        PurgeQueues();
        expectWhole("every file readable again");
    }
}

int FailOpening(const char* pPath, long lOffset) { return s_unreadable == pPath && lOffset < 0 ? EIO : 0; }

// After a start that could not read a waypoint's file, the store lacks it:
// an upload then would be a set without it, and a replace-all from that
// copy would delete it. The upload stops instead, and is whole again after
// a start that reads everything.
TEST_F(PccNavSetTest, UploadStopsAfterAStartThatDidNotReadTheWholeStore)
{
    ASSERT_NO_FATAL_FAILURE(Fill());
    U32 charlie = NAV_MAX_WAYPOINTS;
    for (U32 s = 0; s < NAV_MAX_WAYPOINTS; s++)
        if (T_NAV_pGetWaypoint(s)->u8Status == WPT_STATUS_STORED && strcmp(T_NAV_pGetWaypoint(s)->sName, "CHARLIE") == 0)
            charlie = s;
    ASSERT_LT(charlie, NAV_MAX_WAYPOINTS);
    const Bytes stream = Stream();

    s_unreadable = Path("wpts", charlie);
    tnavnvram::g_pfnReadFault = FailOpening;
    Restart();
    tnavnvram::g_pfnReadFault = NULL;
    ASSERT_EQ(0u, Names().count("WCHARLIE")) << "the start did read the waypoint";

    for (const char* line : {"#e\r", "#g\r"}) {
        SCOPED_TRACE(line);
        PurgeQueues();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Taken t = TakeSet(line);
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_FALSE(t.whole);
        EXPECT_EQ(t.end, Bytes(8, XMODEM_CAN));
        EXPECT_TRUE(t.data.empty()) << t.data.size() << " bytes sent";
        EXPECT_NE(std::string::npos, log.find("not read whole")) << log;
    }

    Restart();
    PurgeQueues();
    const Taken t = TakeSet("#e\r");
    EXPECT_TRUE(t.whole);
    ASSERT_GE(t.data.size(), stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), t.data.begin()));
}

// A wipe of the navigation data that cannot begin is refused before
// anything is shut down or wiped, the settings of "ALL" included. One that
// begins goes through to the reset, and the store starts empty. The
// command runs in a child, as the reset ends the process.
TEST_F(PccNavSetTest, NavigationWipeIsDoneOrRefusedWhole)
{
    const std::string settings = TestAppRoot() + "/personal.dat";
    ASSERT_NE(TestAppRoot(), "");
    const std::string erase = root + "/naverase";
    const struct {
        const char* line;
        bool blocked;
    } cases[] = {
        {"#WNAV\r", true},
        {"#WALL\r", true},
        {"#WNAV\r", false},
        {"#WALL\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line, 5) + (c.blocked ? ", the erase cannot begin" : ""));
        T_NAV_vDeleteAllTracksWaypointsRoutes(TRUE);
        AddLinked(Wpt("KEPT", 1, 2));
        AddTrack("KEPTTRK", 5);
        const auto names = Names();
        Write(settings, {1, 2, 3});
        if (c.blocked) {
            ASSERT_EQ(0, mkdir(erase.c_str(), 0777));
            ASSERT_EQ(0, mkdir((erase + "/stuck").c_str(), 0777));
        }
        PurgeQueues();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The wipe's scratch folder under the store's root, not the machine's /tmp.
            setenv("TARROW_DEVROOT", root.c_str(), 1);
            // A task the shutdown would stop.
            H_DATABASE_bUpdateEverythingU32(FCID_TNAV, M_NAV, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
            PeerSend(std::string(c.line));
            T_PCC_bProcessInput();
            _exit(PeerReadAll() == kNak && L_MBOX_Receive(M_NAV) == nullptr ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (c.blocked) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "refused at once, nothing shut down, no reset";
            EXPECT_TRUE(Exists(settings));
            ASSERT_EQ(0, rmdir((erase + "/stuck").c_str()));
            ASSERT_EQ(0, rmdir(erase.c_str()));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 10) << "the reset";
            EXPECT_EQ(Exists(settings), std::string(c.line) == "#WNAV\r") << "the settings go with ALL";
        }
        Restart();
        EXPECT_EQ(Names(), c.blocked ? names : std::set<std::string>{});
        EXPECT_FALSE(Exists(erase));
    }
    unlink(settings.c_str());
}

} // namespace
