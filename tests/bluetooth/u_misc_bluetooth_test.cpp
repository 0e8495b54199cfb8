// The phone-link identification values from the settings, and the two
// parameter groups byte for byte, with a fake adapter backend.
#include "bluetooth/u_misc_bluetooth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_model.h"
#include "kernel/l_kernel.h"

namespace {

using Bytes = std::vector<U8>;

// Copies n bytes from p so that whole byte sequences compare with EXPECT_EQ; n must not be
// negative.
Bytes Of(const U8* p, int n)
{
    return Bytes(p, p + n);
}

// Address reader that writes a fixed six-byte address and reports success.
BOOLEAN FakeAdapter(U8* out)
{
    const U8 addr[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(out, addr, 6);
    return TRUE;
}

BOOLEAN NoAdapter(U8* out)
{
    memset(out, 0xEE, 6); // what a failed lookup leaves must not reach the caller
    return FALSE;
}

struct PhoneLink : ::testing::Test {
    // The kernel is set up once per process, while the settings database is reset before every
    // test so that stored values do not reach the next test.
    void SetUp() override
    {
        static std::once_flag once;
        std::call_once(once, [] { L_KERNEL_vInit(); });
        H_DATABASE_vInit();
    }
    // Puts the default address backend back so that a reader installed by one test does not reach
    // the next.
    void TearDown() override { U_MISC_BLUETOOTH_vSetAddressReader(nullptr); }
    // Stores v under id with no expiry, where the functions under test read it.
    static void Put(FOURCHARID id, U32 v)
    {
        H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    }
};

TEST_F(PhoneLink, SerialNumberAndHardwareVersion)
{
    // The serial is the three values printed as signed decimals, zero-padded to at least 5, 2 and
    // 4 digits, with an unset value read as 0. For example, 12345, 7 and 42 give 12345, 07 and
    // 0042. Wider values keep all their digits, so three INT_MAX values give 30 characters.
    struct Serial {
        int a, b, c; // -1: not set
        const char* text;
    } serials[] = {
        {12345, 7, 42, "12345070042"},
        {-1, -1, -1, "00000000000"},
        {1, -1, 3, "00001000003"},
        {(int)0x7FFFFFFF, (int)0x7FFFFFFF, (int)0x7FFFFFFF, "214748364721474836472147483647"},
        {(int)0x80000000, 0, 0, "-2147483648000000"},
    };
    for (const Serial& s : serials) {
        // The database is reset for each case so that a value from the previous row cannot be read
        // as this row's unset one.
        H_DATABASE_vInit();
        const FOURCHARID ids[] = {FCID_SEDU, FCID_SEIU, FCID_SENU};
        const int values[] = {s.a, s.b, s.c};
        for (int i = 0; i < 3; i++)
            if (values[i] != -1)
                Put(ids[i], (U32)values[i]);
        EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchSerialNumber(), s.text);
    }
    // A stored 0 yields "1.0.", no stored value yields "1.0", and any other value yields its
    // signed decimal.
    struct Revision {
        int crev; // -1: not set
        const char* text;
    } revisions[] = {{0, "1.0."}, {3, "3"}, {-1, "1.0"}, {(int)0x7FFFFFFF, "2147483647"}, {(int)0x80000000, "-2147483648"}};
    for (const Revision& r : revisions) {
        H_DATABASE_vInit();
        if (r.crev != -1)
            Put(FCID_CREV, (U32)r.crev);
        EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchHardwareVersion(), r.text) << r.crev;
    }
}

TEST_F(PhoneLink, NamesModelAndFixedValues)
{
    // Without a stored model the number is 599 and both names are the model text for 599; storing
    // 600 afterwards changes the number.
    EXPECT_EQ(U_MISC_BLUETOOTH_eFetchModelNumber(), 599u);
    EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchUnitName(), MODEL_pcFetchModelText(599));
    EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchModelName(), MODEL_pcFetchModelText(599));
    Put(FCID_SMDL, 600);
    EXPECT_EQ(U_MISC_BLUETOOTH_eFetchModelNumber(), 600u);
    EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchManufacturerName(), "Halvern Outdoors");
    EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchCurrentLanguage(), "en");
    EXPECT_STREQ(U_MISC_BLUETOOTH_pcFetchSupportedLanguages(), "en");
    EXPECT_NE(U_MISC_BLUETOOTH_pcFetchFirmwareVersion(), nullptr);
    int n = -1;
    const U8* p = U_MISC_BLUETOOTH_pu8FetchDeviceMessageIDs(&n);
    EXPECT_EQ(Of(p, n), (Bytes{0xEA, 0x00, 0xEA, 0x01}));
    // Only the count is checked, because the list is empty.
    U_MISC_BLUETOOTH_pu8FetchExternalAccessoryMessageIDs(&n);
    EXPECT_EQ(n, 0);
    p = U_MISC_BLUETOOTH_pu8FetchPowerProvidingCapability(&n);
    EXPECT_EQ(Of(p, n), (Bytes{0}));
    p = U_MISC_BLUETOOTH_pu8MaximumCurrentDrawnFromDevice(&n);
    EXPECT_EQ(Of(p, n), (Bytes{0, 0}));
}

TEST_F(PhoneLink, ParameterGroupsByteForByte)
{
    int n = 0;
    const U8* p = U_MISC_BLUETOOTH_pu8SupportedExternalAccessoryProtocol(&n);
    // In each group the first two bytes, big-endian, equal the group's own byte count. The first
    // group is headed 0,5 and holds five bytes. The second is headed 0,24: 4 header bytes plus the
    // 19-character name and its terminator. The last group is five bytes again.
    Bytes protocol = {0, 5, 0, 0, 1, 0, 24, 0, 1};
    for (const char* c = "com.dovk.castlinebt"; *c; c++)
        protocol.push_back((U8)*c);
    protocol.push_back(0);
    for (U8 b : {0, 5, 0, 2, 0})
        protocol.push_back(b);
    EXPECT_EQ(Of(p, n), protocol);

    U_MISC_BLUETOOTH_vSetAddressReader(FakeAdapter);
    p = U_MISC_BLUETOOTH_pu8BluetoothTransportComponent(&n);
    // The groups follow the same layout: 6, then 14 (4 plus "Bluetooth" and its terminator), then
    // 4, then 10 (4 plus the six address bytes). That makes the 34 bytes asserted below and puts
    // the address at bytes 28 to 33.
    Bytes transport = {0, 6, 0, 0, 0x00, 0x01, 0, 14, 0, 1};
    for (const char* c = "Bluetooth"; *c; c++)
        transport.push_back((U8)*c);
    transport.push_back(0);
    for (U8 b : {0, 4, 0, 2, 0, 10, 0, 3, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55})
        transport.push_back(b);
    ASSERT_EQ(transport.size(), 34u);
    EXPECT_EQ(Of(p, n), transport);
}

TEST_F(PhoneLink, AddressOnlyWithAnAdapter)
{
    U8 addr[6];
    U_MISC_BLUETOOTH_vSetAddressReader(FakeAdapter);
    EXPECT_TRUE(U_MISC_BLUETOOTH_bFetchMyBluetoothMACAddress(addr));
    EXPECT_EQ(Of(addr, 6), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    U_MISC_BLUETOOTH_vSetAddressReader(NoAdapter);
    EXPECT_FALSE(U_MISC_BLUETOOTH_bFetchMyBluetoothMACAddress(addr));
    // A failed lookup hands back zeros, not the 0xEE the reader left.
    EXPECT_EQ(Of(addr, 6), Bytes(6, 0));
    int n = 0;
    const U8* p = U_MISC_BLUETOOTH_pu8BluetoothTransportComponent(&n);
    // The transport group then carries the zeroed address at offset 28.
    EXPECT_EQ(Of(p + 28, 6), Bytes(6, 0));

    // The HCI backend on this machine: an address only when an adapter answers.
    U_MISC_BLUETOOTH_vSetAddressReader(nullptr);
    memset(addr, 0xEE, sizeof addr);
    // Whether this machine has an adapter is not fixed, so only the failing outcome is checked.
    if (!U_MISC_BLUETOOTH_bFetchMyBluetoothMACAddress(addr)) {
        EXPECT_EQ(Of(addr, 6), Bytes(6, 0));
    }
}

} // namespace
