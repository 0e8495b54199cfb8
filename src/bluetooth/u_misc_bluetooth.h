// The unit's identification for a phone link: names, serial number, versions,
// message ids, power, languages, and two ready-made parameter groups (the
// maker's app protocol and the Bluetooth transport with the adapter's address).
// Texts and byte strings live in module buffers, overwritten by the next call.
#pragma once
#include "kernel/l_types.h"

// Reads the local adapter's address, most significant byte first; FALSE
// when there is none. The default reader asks BlueZ over an HCI socket.
typedef BOOLEAN (*U_MISC_BLUETOOTH_ADDRESS_READER)(U8* pu8Address);
// Installs another reader (tests); NULL restores the HCI one.
void U_MISC_BLUETOOTH_vSetAddressReader(U_MISC_BLUETOOTH_ADDRESS_READER pfReader);

U32 U_MISC_BLUETOOTH_eFetchModelNumber(void);
const char* U_MISC_BLUETOOTH_pcFetchUnitName(void);
const char* U_MISC_BLUETOOTH_pcFetchModelName(void);
const char* U_MISC_BLUETOOTH_pcFetchManufacturerName(void);
const char* U_MISC_BLUETOOTH_pcFetchSerialNumber(void);
const char* U_MISC_BLUETOOTH_pcFetchFirmwareVersion(void);
const char* U_MISC_BLUETOOTH_pcFetchHardwareVersion(void);
const U8* U_MISC_BLUETOOTH_pu8FetchDeviceMessageIDs(int* pnLength);
const U8* U_MISC_BLUETOOTH_pu8FetchExternalAccessoryMessageIDs(int* pnLength);
const U8* U_MISC_BLUETOOTH_pu8FetchPowerProvidingCapability(int* pnLength);
const U8* U_MISC_BLUETOOTH_pu8MaximumCurrentDrawnFromDevice(int* pnLength);
const char* U_MISC_BLUETOOTH_pcFetchCurrentLanguage(void);
const char* U_MISC_BLUETOOTH_pcFetchSupportedLanguages(void);
const U8* U_MISC_BLUETOOTH_pu8SupportedExternalAccessoryProtocol(int* pnLength);
const U8* U_MISC_BLUETOOTH_pu8BluetoothTransportComponent(int* pnLength);
// TRUE with the adapter's address; FALSE and six zero bytes without one.
BOOLEAN U_MISC_BLUETOOTH_bFetchMyBluetoothMACAddress(U8* pu8Address);
