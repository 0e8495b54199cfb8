/*
 * Supplies the values that describe this device to a Bluetooth peer: model, serial number and
 * hardware revision from the database, firmware version, fixed names and languages, and byte
 * blocks of length-prefixed parameters. The local adapter address comes through a replaceable
 * reader, by default HciAddress over BlueZ's HCI sockets. U_MISC_BLUETOOTH_vSetAddressReader swaps
 * that reader. Returned texts and parameter blocks live in static buffers, so each call overwrites
 * the result of the previous one.
 */
#include "bluetooth/u_misc_bluetooth.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_model.h"
#include "core/u_version.h"
#include "kernel/l_log.h"

namespace {

// The kernel's reported count is clamped to this, so the loop stays inside the allocated dev_req
// array.
constexpr int kMaxAdapters = 16;
constexpr char kProtocolName[] = "com.dovk.castlinebt";

// Room for three 32-bit values of any sign (11 characters each) and the zero.
char s_acSerialNumber[3 * 11 + 1];
// Eleven characters for any 32-bit int plus the terminator.
char s_acHardwareVersion[12];
// With the current parameters each block takes 34 bytes.
U8 s_au8Protocol[48];
U8 s_au8Transport[48];

// The local adapter's address over BlueZ's HCI interface.
BOOLEAN HciAddress(U8* out)
{
    const int sock = socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, BTPROTO_HCI);
    if (sock < 0) {
        log_me("Can't open HCI socket.");
        return FALSE;
    }
    auto* list = static_cast<hci_dev_list_req*>(calloc(1, sizeof(hci_dev_list_req) + kMaxAdapters * sizeof(hci_dev_req)));
    if (!list) {
        log_me("Can't allocate memory");
        close(sock);
        return FALSE;
    }
    list->dev_num = kMaxAdapters;
    BOOLEAN found = FALSE;
    if (ioctl(sock, HCIGETDEVLIST, (void*)list) < 0) {
        log_me("Can't get device list");
    } else {
        // Each adapter with a nonzero address overwrites out, so the last such adapter in the list
        // wins.
        const int n = list->dev_num < kMaxAdapters ? list->dev_num : kMaxAdapters;
        for (int i = 0; i < n; i++) {
            hci_dev_info info = {};
            info.dev_id = list->dev_req[i].dev_id;
            if (ioctl(sock, HCIGETDEVINFO, (void*)&info) < 0)
                continue;
            bdaddr_t addr = info.bdaddr;
            const bdaddr_t zero = {};
            // An adapter that is up but reports an all-zero address is asked directly, waiting up
            // to 1000 ms.
            if (hci_test_bit(HCI_UP, &info.flags) && memcmp(&addr, &zero, sizeof addr) == 0) {
                const int dd = hci_open_dev(info.dev_id);
                if (dd >= 0) {
                    hci_read_bd_addr(dd, &addr, 1000);
                    hci_close_dev(dd);
                }
            }
            if (memcmp(&addr, &zero, sizeof addr) == 0)
                continue;
            // bdaddr_t holds the least significant byte first, so b[5] becomes out[0].
            for (int b = 0; b < 6; b++)
                out[b] = addr.b[5 - b]; // most significant first
            found = TRUE;
        }
    }
    free(list);
    close(sock);
    return found;
}

U_MISC_BLUETOOTH_ADDRESS_READER s_pfReader = HciAddress;

BOOLEAN Read(FOURCHARID id, U32* out)
{
    // The two trailing outputs are not wanted.
    return H_DATABASE_bFetchU32(id, out, nullptr, nullptr);
}

// One parameter: length (with these four bytes) and id, big-endian, then data.
int PutParameter(U8* at, U16 id, const void* data, int size)
{
    // The length counts the four header bytes: one data byte gives 00 05, then the id.
    const int length = 4 + size;
    at[0] = (U8)(length >> 8);
    at[1] = (U8)length;
    at[2] = (U8)(id >> 8);
    at[3] = (U8)id;
    if (size > 0)
        memcpy(at + 4, data, (size_t)size);
    return length;
}

} // namespace

void U_MISC_BLUETOOTH_vSetAddressReader(U_MISC_BLUETOOTH_ADDRESS_READER pfReader)
{
    // A null reader restores HciAddress.
    s_pfReader = pfReader ? pfReader : HciAddress;
}

U32 U_MISC_BLUETOOTH_eFetchModelNumber(void)
{
    U32 model = 0;
    // Falls back to MODEL_BUILD when no model is stored.
    return Read(FCID_SMDL, &model) ? model : MODEL_BUILD;
}

const char* U_MISC_BLUETOOTH_pcFetchUnitName(void)
{
    return MODEL_pcFetchModelText(U_MISC_BLUETOOTH_eFetchModelNumber());
}

const char* U_MISC_BLUETOOTH_pcFetchModelName(void)
{
    return U_MISC_BLUETOOTH_pcFetchUnitName();
}

const char* U_MISC_BLUETOOTH_pcFetchManufacturerName(void)
{
    return "Halvern Outdoors";
}

const char* U_MISC_BLUETOOTH_pcFetchSerialNumber(void)
{
    U32 a = 0, b = 0, c = 0;
    // Parts missing from the database count as zero.
    if (!Read(FCID_SEDU, &a))
        a = 0;
    if (!Read(FCID_SEIU, &b))
        b = 0;
    if (!Read(FCID_SENU, &c))
        c = 0;
    // Widths are minimums: a=123, b=4, c=56 gives "00123" "04" "0056", that is 00123040056; larger
    // values make a longer text.
    snprintf(s_acSerialNumber, sizeof s_acSerialNumber, "%05d%02d%04d", (int)a, (int)b, (int)c);
    return s_acSerialNumber;
}

const char* U_MISC_BLUETOOTH_pcFetchFirmwareVersion(void)
{
    return (const char*)VERSION_pversion_infoGetCurrentVersion()->version;
}

const char* U_MISC_BLUETOOTH_pcFetchHardwareVersion(void)
{
    U32 revision = 0;
    if (!Read(FCID_CREV, &revision))
        return "1.0";
    if (revision == 0)
        return "1.0.";
    // The decimal revision: 3 gives "3".
    snprintf(s_acHardwareVersion, sizeof s_acHardwareVersion, "%d", (int)revision);
    return s_acHardwareVersion;
}

const U8* U_MISC_BLUETOOTH_pu8FetchDeviceMessageIDs(int* pnLength)
{
    // Two two-byte ids, so the length is 4.
    static const U8 ids[] = {0xEA, 0x00, 0xEA, 0x01};
    *pnLength = sizeof ids;
    return ids;
}

const U8* U_MISC_BLUETOOTH_pu8FetchExternalAccessoryMessageIDs(int* pnLength)
{
    // Length zero; the one-byte array only gives the caller a non-null pointer.
    static const U8 none[1] = {};
    *pnLength = 0;
    return none;
}

const U8* U_MISC_BLUETOOTH_pu8FetchPowerProvidingCapability(int* pnLength)
{
    static const U8 none[] = {0};
    *pnLength = sizeof none;
    return none;
}

const U8* U_MISC_BLUETOOTH_pu8MaximumCurrentDrawnFromDevice(int* pnLength)
{
    static const U8 none[] = {0x00, 0x00};
    *pnLength = sizeof none;
    return none;
}

const char* U_MISC_BLUETOOTH_pcFetchCurrentLanguage(void)
{
    return "en";
}

const char* U_MISC_BLUETOOTH_pcFetchSupportedLanguages(void)
{
    return "en";
}

const U8* U_MISC_BLUETOOTH_pu8SupportedExternalAccessoryProtocol(int* pnLength)
{
    // Parameters 0, 1 and 2; the name is sent with its terminating zero, since sizeof counts it.
    const U8 identifier = 1, match = 0;
    int n = PutParameter(s_au8Protocol, 0, &identifier, 1);
    n += PutParameter(s_au8Protocol + n, 1, kProtocolName, sizeof kProtocolName);
    n += PutParameter(s_au8Protocol + n, 2, &match, 1);
    *pnLength = n;
    return s_au8Protocol;
}

const U8* U_MISC_BLUETOOTH_pu8BluetoothTransportComponent(int* pnLength)
{
    static const U8 identifier[] = {0x00, 0x01};
    static const char name[] = "Bluetooth";
    U8 address[6];
    // The result is ignored: when no address is found the six bytes are zeros.
    U_MISC_BLUETOOTH_bFetchMyBluetoothMACAddress(address);
    int n = PutParameter(s_au8Transport, 0, identifier, sizeof identifier);
    n += PutParameter(s_au8Transport + n, 1, name, sizeof name);
    // Header only, length 4.
    n += PutParameter(s_au8Transport + n, 2, nullptr, 0);
    n += PutParameter(s_au8Transport + n, 3, address, sizeof address);
    *pnLength = n;
    return s_au8Transport;
}

BOOLEAN U_MISC_BLUETOOTH_bFetchMyBluetoothMACAddress(U8* pu8Address)
{
    U8 address[6] = {};
    const BOOLEAN found = s_pfReader(address);
    // The caller's six bytes are always written, as zeros when the reader finds nothing.
    memcpy(pu8Address, found ? address : (const U8*)"\0\0\0\0\0\0", 6);
    return found;
}
