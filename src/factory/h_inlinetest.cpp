/*
 * Runs the factory hardware checks. Most read an item from the database and compare it with caller
 * limits, returning PENDING until a usable value exists. Others exercise a card slot, files, the
 * backlight item, the keypad sequence, a chart checksum list, the I2C authentication chip and a
 * Bluetooth RFCOMM link. The keypad check is a step machine the caller drives one key event at a
 * time, keeping the step and both texts between calls. The chip and link checks call a registered
 * reader when one is stored, and the built-in device access otherwise.
 */
#include "factory/h_inlinetest.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "platform/dd_sd.h"
#include "platform/p_host.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

namespace {

// The replacement readers are read and written atomically, so the setters and the tests may run on
// different threads.
std::atomic<H_INLINETEST_MFI_READER> s_pfnMfi{nullptr};
std::atomic<H_INLINETEST_BT_LINK> s_pfnBtLink{nullptr};
// Counts backlight calls; the count mod 3 picks the level.
std::atomic<U32> s_u32BacklightStep{0};

// Returns false only when the fetch itself fails; the item's validity comes back separately in
// *valid.
bool FetchFloat(FOURCHARID id, float* value, bool* valid)
{
    BOOLEAN v = FALSE;
    if (!H_DATABASE_bFetchFloat(id, value, &v, nullptr))
        return false;
    *valid = v != FALSE;
    return true;
}

U32 Rounded(float f)
{
    // Rounds half up by adding 0.5 and truncating: 12.5 gives 13 and 12.4 gives 12.
    return (U32)(f + 0.5f);
}

TEST_RESULT Within(FOURCHARID id, U32* pDisplay, float min, float max, bool needValid)
{
    float value = 0;
    bool valid = false;
    // PENDING when the fetch fails or a required validity flag is clear. The limits are inclusive
    // and apply to the unrounded value, so with limits 10 to 20 a reading of 20.3 fails even
    // though 20 is displayed.
    if (!FetchFloat(id, &value, &valid) || (needValid && !valid))
        return PENDING;
    *pDisplay = Rounded(value);
    return min <= value && value <= max ? PASS : FAIL;
}

// Signals the semaphore for an accepted key step; BadClick signals the one for a rejected key.
void GoodClick()
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void BadClick()
{
    L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

struct KEY_NAME {
    U32 key;
    const char* name;
};
// Key codes are single bits. A code missing from this table has no name, so the keypad test
// rejects it.
constexpr KEY_NAME kKeyNames[] = {{1, "Power Key--"},     {2, "View Key--"},     {4, "Menu Key--"},
                                  {8, "Exit Key--"},      {0x20, "Zoom in Key--"}, {0x40, "Zoom out Key--"},
                                  {0x80, "Mark Key--"},   {0x100, "Goto Key--"}, {0x200, "Info Key--"}};
constexpr U32 kCursorKey = 0x10;
// The key of each press/release pair, in test order (cursor pairs by direction).
constexpr U32 kPairKey[] = {2, 4, 8, 1, 0x100, 0x80, 0x200, 0x40, 0x20};
// Cursor directions by pair for the steps from kFirstCursorStep: steps 18 and 19 are north, 20 and
// 21 south, 22 and 23 east, 24 and 25 west.
constexpr CURSOR_POSITION kPairCursor[] = {CURSOR_NORTH, CURSOR_SOUTH, CURSOR_EAST, CURSOR_WEST};
constexpr S32 kFirstCursorStep = TESTING_KEY_CURSOR_NORTH_DOWN;

// Any other cursor value gives an empty but non-null name, so the key still counts as known.
const char* CursorName(CURSOR_POSITION c)
{
    switch (c) {
    case CURSOR_NORTH: return "Cursor North Key--";
    case CURSOR_EAST: return "Cursor East Key--";
    case CURSOR_SOUTH: return "Cursor South Key--";
    case CURSOR_WEST: return "Cursor West Key--";
    case CURSOR_UP: return "Cursor Key--";
    default: return "";
    }
}

void Append(char* text, U32 size, const char* more)
{
    // strnlen stops at size, so an unterminated buffer yields size and nothing is appended;
    // otherwise snprintf cuts the addition to fit and always terminates it.
    const size_t len = strnlen(text, size);
    if (len + 1 < size)
        snprintf(text + len, size - len, "%s", more);
}

MFI_READ ReadI2c(U8 out[8])
{
    const std::string bus = P_HOST_DevicePath("/dev/i2c-1");
    const int fd = open(bus.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return MFI_READ_NO_BUS;
    int tries = 0;
    // Selects the chip at I2C address 0x11, retrying every 500 µs and giving up after 1000
    // failures.
    while (ioctl(fd, I2C_SLAVE, 0x11) < 0) {
        log_me("Select Chip error");
        perror("Select Chip");
        if (++tries >= 1000) {
            close(fd);
            return MFI_READ_FAILED;
        }
        usleep(500);
    }
    usleep(1000);
    int transfers = 0, reads = 0;
    // Each round writes register address 0 as a one-byte write message (flags 0) and then reads 8
    // bytes. There are at most 1000 rounds, each starting with a 1 ms pause, and a failed transfer
    // or a short read just starts the next round.
    for (int i = 0; i < 1000; ++i) {
        usleep(1000);
        U8 reg = 0;
        struct i2c_msg msg = {0x11, 0, 1, &reg};
        struct i2c_rdwr_ioctl_data data = {&msg, 1};
        if (ioctl(fd, I2C_RDWR, &data) < 0) {
            if (++transfers >= 1000)
                break;
            continue;
        }
        usleep(1000);
        if (read(fd, out, 8) == 8) {
            close(fd);
            return MFI_READ_OK;
        }
        if (++reads >= 1000)
            break;
    }
    close(fd);
    return MFI_READ_FAILED;
}

// The adapter that holds a connection to the address.
struct FIND_CONN {
    bdaddr_t addr;
};

// Callback for hci_for_each_dev: asks this adapter for up to 10 of its connections and returns 1,
// which ends the scan at this adapter, when one of them is to the wanted address.
int HasConnection(int sock, int devId, long arg)
{
    auto* find = reinterpret_cast<FIND_CONN*>(arg);
    char buf[sizeof(struct hci_conn_list_req) + 10 * sizeof(struct hci_conn_info)];
    auto* cl = reinterpret_cast<struct hci_conn_list_req*>(buf);
    cl->dev_id = (uint16_t)devId;
    cl->conn_num = 10;
    if (ioctl(sock, HCIGETCONNLIST, cl) != 0)
        return 0;
    for (int i = 0; i < cl->conn_num; ++i)
        if (bacmp(&cl->conn_info[i].bdaddr, &find->addr) == 0)
            return 1;
    return 0;
}

bool ReadRssi(const bdaddr_t& addr, S32* rssi)
{
    FIND_CONN find = {addr};
    // devId is the first up adapter holding a connection to the address, or negative when none
    // does.
    const int devId = hci_for_each_dev(HCI_UP, HasConnection, reinterpret_cast<long>(&find));
    if (devId < 0) {
        fprintf(stderr, "Not connected.\n");
        return false;
    }
    const int dd = hci_open_dev(devId);
    if (dd < 0) {
        log_me("HCI device open failed");
        return false;
    }
    char buf[sizeof(struct hci_conn_info_req) + sizeof(struct hci_conn_info)];
    auto* cr = reinterpret_cast<struct hci_conn_info_req*>(buf);
    bacpy(&cr->bdaddr, &addr);
    cr->type = ACL_LINK;
    int8_t value = 0;
    // The connection info supplies the ACL handle that hci_read_rssi needs; the RSSI read waits up
    // to 1000 ms.
    bool ok = ioctl(dd, HCIGETCONNINFO, reinterpret_cast<unsigned long>(cr)) == 0;
    if (!ok)
        log_me("Get connection info failed");
    if (ok && hci_read_rssi(dd, htobs(cr->conn_info->handle), &value, 1000) < 0) {
        log_me("Read RSSI failed");
        ok = false;
    }
    // Once the adapter has opened, *rssi is written whether or not the reads succeeded; the return
    // value tells which.
    hci_close_dev(dd);
    *rssi = value;
    return ok;
}

// 9999 marks "no reading". It is set first and set again whenever a reading fails.
BOOLEAN RfcommLink(const char* address, S32* rssi)
{
    *rssi = 9999;
    bdaddr_t addr;
    if (address == nullptr || str2ba(address, &addr) != 0)
        return FALSE;
    // An RFCOMM stream to channel 1 of the station. Holding this connection open is what lets
    // ReadRssi find an adapter linked to the address.
    const int s = socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (s < 0) {
        perror("Error connecting");
        return FALSE;
    }
    struct sockaddr_rc peer = {};
    peer.rc_family = AF_BLUETOOTH;
    peer.rc_channel = 1;
    bacpy(&peer.rc_bdaddr, &addr);
    const int r = connect(s, reinterpret_cast<struct sockaddr*>(&peer), sizeof peer);
    if (r != 0) {
        perror(r > 0 ? "uh oh" : "Error connecting");
        close(s);
        return FALSE;
    }
    S32 value = 0;
    int readings = 0;
    // Reads until the RSSI is negative or 100 readings are taken. A negative value on the 100th
    // reading returns TRUE at once, without the echo; in every other case the echo below decides
    // the result.
    do {
        if (!ReadRssi(addr, &value)) {
            close(s);
            *rssi = 9999;
            return FALSE;
        }
        ++readings;
    } while (value >= 0 && readings < 100);
    *rssi = value;
    if (readings == 100 && value < 0) {
        close(s);
        return TRUE;
    }
    // Sends the 11 characters without a terminator, waits a second, then reads at most 11 bytes
    // back into a buffer prefilled with 'X'. A short reply therefore leaves an 'X' in place and
    // fails the compare.
    static const char hello[] = "Hello World";
    const bool sent = write(s, hello, 11) == 11;
    if (!sent)
        perror("Write failed:");
    char in[16];
    memset(in, 'X', 15);
    in[15] = 0;
    L_CLOCK_Sleep(1000);
    const ssize_t n = sent ? read(s, in, 11) : -1;
    if (sent && n < 0)
        perror("Read failed:");
    close(s);
    return sent && n > 0 && memcmp(in, hello, 11) == 0 ? TRUE : FALSE;
}

std::string Md5Hex(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, which never equals a 32-digit checksum.
    if (!in)
        return "";
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    char buf[65536];
    // The condition also lets the final partial block through: its read sets failbit but leaves
    // gcount above 0.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        EVP_DigestUpdate(ctx, buf, (size_t)in.gcount());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char two[3];
    // Each digest byte becomes two lowercase hex digits, giving 32 digits for MD5.
    for (unsigned int i = 0; i < len; ++i) {
        snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

} // namespace

TEST_RESULT H_INLINETEST_eTestSpeed(U32* pDisplay, S16 s16Min, S16 s16Max)
{
    // Speed and transducer temperature pass even with an invalid value; only the speed-sensor
    // temperature test below requires validity.
    return Within(FCID_ISTW, pDisplay, s16Min, s16Max, false);
}

TEST_RESULT H_INLINETEST_eTestTransducerWaterTemperatue(U32* pDisplay, U16 u16Min, U16 u16Max)
{
    return Within(FCID_ITMT, pDisplay, u16Min, u16Max, false);
}

TEST_RESULT H_INLINETEST_eTestSpeedWaterTemperatue(U32* pDisplay, U16 u16Min, U16 u16Max)
{
    return Within(FCID_ITMS, pDisplay, u16Min, u16Max, true);
}

TEST_RESULT H_INLINETEST_eBatteryVoltage(U32* pDisplay, S16 s16Max, S16 s16Min)
{
    float value = 0;
    bool valid = false;
    if (!FetchFloat(FCID_IVLT, &value, &valid) || !valid)
        return PENDING;
    *pDisplay = Rounded(value);
    // Unlike Within, the limits apply to the rounded value: with a maximum of 14, a reading of
    // 14.4 passes as 14 and 14.5 fails as 15. The maximum parameter comes before the minimum.
    return *pDisplay < (U32)s16Min || *pDisplay > (U32)s16Max ? FAIL : PASS;
}

TEST_RESULT H_INLINETEST_eAccessoryPort(U32*)
{
    BOOLEAN value = FALSE, valid = FALSE;
    // PASS only for a valid TRUE item; a valid FALSE item fails.
    if (!H_DATABASE_bFetchBoolean(FCID_AC01, &value, &valid, nullptr) || !valid)
        return PENDING;
    return value ? PASS : FAIL;
}

TEST_RESULT H_INLINETEST_eTestGPS(U32* pDisplay, S16 s16Max, S16 s16Min, S16 s16Satellite)
{
    *pDisplay = T_NMEA_u32GetAvgCnoValues((U8)s16Satellite);
    return *pDisplay < (U32)s16Min || *pDisplay > (U32)s16Max ? FAIL : PASS;
}

int H_INLINETEST_eTestMMC(U32 u32Slot)
{
    // Unmounts first so the card is initialised afresh; an empty slot gives PENDING.
    DD_SD_vUmount(u32Slot);
    if (!DD_SD_bInitCard(u32Slot)) {
        log_me("MMC test: no card in slot %u", (unsigned)u32Slot);
        return PENDING;
    }
    // Seeded once from the tick count; file names run from test0000.txt to test0999.txt.
    static std::minstd_rand rng{(unsigned)L_CLOCK_qwGetTimeInTicks()};
    char name[64];
    snprintf(name, sizeof name, "/mnt/mmc%u/test%04u.txt", (unsigned)u32Slot, (unsigned)(rng() % 1000));
    const std::string path = P_HOST_DevicePath(name);
    static const char written[] = "Testing SD write\n";
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_TRUNC empties any
    // existing file of the same name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_me("MMC test: %s not created", name);
        return FAIL;
    }
    int result = PASS;
    // Both the write and the fsync must succeed before the read-back.
    const bool ok = write(fd, written, sizeof written - 1) == (ssize_t)(sizeof written - 1) && fsync(fd) == 0;
    close(fd);
    if (!ok) {
        result = FAIL;
    } else if (FILE* f = fopen(path.c_str(), "re")) {
        char line[100] = {};
        // The 18 bytes compared are the 17 written characters plus the terminator fgets stores
        // after the newline, so only an exact line matches.
        if (fgets(line, sizeof line, f) == nullptr || memcmp(line, written, 18) != 0)
            result = FAIL_ON_READ;
        fclose(f);
    } else {
        result = FAIL_ON_READ;
    }
    // The file is removed whatever the result.
    unlink(path.c_str());
    log_me("MMC test: slot %u result %d", (unsigned)u32Slot, result);
    return result;
}

TEST_RESULT H_INLINETEST_eTestMMCCardPresent(U32 u32Slot)
{
    sync();
    // PASS means the card is gone: the check stays PENDING while a card is present.
    return DD_SD_bIsCardPresent(u32Slot) ? PENDING : PASS;
}

TEST_RESULT H_INLINETEST_eCheckNand(const char* pFile1, const char* pFile2, BOOLEAN bRequireBoth)
{
    // A file counts when it opens for reading; a NULL path counts as missing.
    auto counts = [](const char* path) {
        if (path == nullptr)
            return false;
        FILE* f = fopen(path, "re");
        if (f == nullptr)
            return false;
        fclose(f);
        return true;
    };
    const bool a = counts(pFile1), b = counts(pFile2);
    return (bRequireBoth ? a && b : a || b) ? PASS : FAIL;
}

TEST_RESULT H_INLINETEST_eTestBackLight(void)
{
    static const U32 levels[] = {3, 6, 10};
    // fetch_add gives each caller, even concurrent ones, its own step.
    const U32 step = s_u32BacklightStep.fetch_add(1);
    H_DATABASE_bUpdateValueU32(FCID_SBAK, levels[step % 3], 1);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return PASS;
}

void H_INLINETEST_vHandleKeypadTest(const MSG_KEY_CHANGE* pKey, TESTING_KEY* pStep, char* pLast, char* pPrevious,
                                    U32 u32TextSize)
{
    // The previous event's text moves to pPrevious before pLast is rebuilt for this event.
    if (pLast[0] != 0) {
        snprintf(pPrevious, u32TextSize, "%s", pLast);
        pLast[0] = 0;
    }
    const char* name = nullptr;
    if (pKey->key == kCursorKey) {
        name = CursorName(pKey->cursor);
    } else {
        for (const KEY_NAME& k : kKeyNames)
            if (k.key == pKey->key)
                name = k.name;
    }
    // An unnamed key only gets a bad click; the step is left untouched.
    if (name == nullptr)
        BadClick();
    else
        Append(pLast, u32TextSize, name);

    S32 step = *pStep;
    // press is the down step of the current pair: steps 6 and 7 both give 6, the power key's pair.
    const S32 press = step & ~1;
    const bool releaseStep = (step & 1) != 0;
    // Once the step passes LAST_KEY the sequence is complete, and further events only update the
    // texts.
    if (step <= LAST_KEY && name != nullptr) {
        if (step < kFirstCursorStep) {
            // kPairKey[step / 2] is the pair's key; steps 0 and 1, for example, want the view key
            // (2). The right key advances on its down at a press step and on its up at a release
            // step. Any other key sets the step back to the pair's press step and gives a bad
            // click if it was a key down.
            if (pKey->key == kPairKey[step / 2]) {
                if (!releaseStep && pKey->state == KEY_DOWN) {
                    ++step;
                    GoodClick();
                } else if (releaseStep && pKey->state == KEY_UP) {
                    ++step;
                }
            } else {
                step = press;
                if (pKey->state == KEY_DOWN)
                    BadClick();
            }
        } else if (pKey->key != kCursorKey) {
            step = press;
            if (pKey->state == KEY_DOWN)
                BadClick();
        } else if (pKey->cursor == CURSOR_UP) {
            if (releaseStep)
                ++step;
        } else if (pKey->cursor == CURSOR_NORTH || pKey->cursor == CURSOR_EAST || pKey->cursor == CURSOR_SOUTH ||
                   pKey->cursor == CURSOR_WEST) {
            const CURSOR_POSITION expected = kPairCursor[(step - kFirstCursorStep) / 2];
            // At a press step, the expected direction advances on key down. Any direction at a
            // release step, or the wrong direction, sets the pair back.
            if (!releaseStep && pKey->cursor == expected) {
                if (pKey->state == KEY_DOWN) {
                    ++step;
                    GoodClick();
                }
            } else {
                step = press;
                BadClick();
            }
        }
    }
    *pStep = (TESTING_KEY)step;
    // The action word follows the key name, as in "Menu Key--Pressed".
    if (pKey->state == KEY_DOWN)
        Append(pLast, u32TextSize, "Pressed");
    else if (pKey->state == KEY_UP)
        Append(pLast, u32TextSize, "Released");
}

BOOLEAN H_INLINETEST_bVerifyMapChecksums(const char* pListPath)
{
    BOOLEAN done = FALSE, valid = FALSE;
    // A set SNMV item skips the whole check.
    if (H_DATABASE_bFetchBoolean(FCID_SNMV, &done, &valid, nullptr) && done)
        return TRUE;
    if (pListPath == nullptr)
        return FALSE;
    std::ifstream list(pListPath);
    if (!list)
        return FALSE;
    std::string folder = pListPath;
    // Keeps the folder with its final slash. A path without a slash gives an empty folder, because
    // rfind's npos plus 1 is 0.
    folder = folder.substr(0, folder.rfind('/') + 1);
    std::string line;
    int files = 0;
    while (std::getline(list, line)) {
        // CRLF line endings are accepted, and blank lines are skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // "<32 hex digits>  <name>" or "<hex> *<name>", as md5sum writes it.
        if (line.size() < 35 || line[32] != ' ' || (line[33] != ' ' && line[33] != '*'))
            return FALSE;
        std::string name = line.substr(34);
        if (name.empty())
            return FALSE;
        // Absolute names are used as they stand; other names are taken relative to the list's
        // folder.
        const std::string path = name[0] == '/' ? name : folder + name;
        // Only the expected digits need lowercasing, because Md5Hex always writes lowercase.
        std::string want = line.substr(0, 32);
        for (char& c : want)
            c = (char)tolower((unsigned char)c);
        // The first mismatch or missing file fails the whole check at once.
        if (Md5Hex(path) != want)
            return FALSE;
        ++files;
    }
    // An empty list fails rather than passes.
    if (files == 0)
        return FALSE;
    // Stores SNMV so later calls return early, then signals SEMA_NVRAM_UPDATE.
    H_DATABASE_bUpdateEverythingBoolean(FCID_SNMV, TRUE, 1, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    L_SEMA_Signal(SEMA_NVRAM_UPDATE);
    return TRUE;
}

void H_INLINETEST_vSetMfiReader(H_INLINETEST_MFI_READER pfn)
{
    s_pfnMfi.store(pfn);
}

MFI_READ H_INLINETEST_eReadMfi(U8 au8Out[8])
{
    // A registered reader replaces the bus access; storing NULL brings back ReadI2c.
    if (H_INLINETEST_MFI_READER pfn = s_pfnMfi.load())
        return pfn(au8Out);
    return ReadI2c(au8Out);
}

void H_INLINETEST_vSetBluetoothLink(H_INLINETEST_BT_LINK pfn)
{
    s_pfnBtLink.store(pfn);
}

BOOLEAN H_INLINETEST_bBluetoothLink(const char* pAddress, S32* ps32Rssi)
{
    // A registered link test replaces the RFCOMM link; storing NULL brings back RfcommLink.
    if (H_INLINETEST_BT_LINK pfn = s_pfnBtLink.load())
        return pfn(pAddress, ps32Rssi);
    return RfcommLink(pAddress, ps32Rssi);
}
