// Encryption of the trolling-motor autopilot link: the authentication block
// under the link's 256-bit key, the answer to the autopilot's challenge, and
// the hooks of the encrypted message type, whose messages carry a message
// block, the payload's length and the payload, chained with AES-128 under the
// connection's data key.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

// The link key lives in the settings folder, private to the unit's user:
// 64 hexadecimal digits on one line.
#define IPCRYPT_KEY_FILE "ipcrypt_key.txt"

typedef struct {
    U8 au8Random[16];
    U8 au8Key[16];
    U8 au8Chal[16];
} IPCRYPT_AUTH;

typedef enum { ALIGN_MEMORY = 0, ALIGN_STRUCT = 1 } G_DATA_ALIGNMENT;

struct tag_G_DATA_TYPE;
typedef struct tag_G_DATA_TYPE G_DATA_TYPE;

// A message type's hooks, as the generic data-type framework calls them.
typedef int (*G_DATA_SERIALIZE)(void* pMsg, void** ppOut, int* pnRoom, int* pnSize, const G_DATA_TYPE* pType);
typedef int (*G_DATA_DESERIALIZE)(void** ppMsg, void* pIn, int* pnLength, int* pnSize, const G_DATA_TYPE* pType);
typedef int (*G_DATA_LENGTH)(void* pMsg, const G_DATA_TYPE* pType);
typedef int (*G_DATA_DEALLOCATE)(void* pMsg, BOOLEAN bTypeAllocated, const G_DATA_TYPE* pType);
typedef int (*G_DATA_ALIGN)(G_DATA_ALIGNMENT eAlignment, const G_DATA_TYPE* pType);

struct tag_G_DATA_TYPE {
    G_DATA_SERIALIZE pfSerialize;
    G_DATA_DESERIALIZE pfDeserialize;
    G_DATA_LENGTH pfLength;
    G_DATA_DEALLOCATE pfDeallocate;
    G_DATA_ALIGN pfAlignment;
    const G_DATA_TYPE* const* DataTypes; // [0]: the payload type the encrypted type wraps
};

// Reads the link key from its file and sets up its schedules. Without the
// file (or with a broken one) the exchange is refused: the authentication
// block functions then leave nothing of use in the block.
void U_IPCRYPT_vInit(void);
BOOLEAN U_IPCRYPT_bAuthKeyReady(void);
// Sets the connection's data key; the replay guard starts afresh.
void U_IPCRYPT_vSetDataKey(U8* pu8Key);
void U_IPCRYPT_vSetIVector(U8* pu8Block);
// Fills a random block or challenge from the OS random source.
BOOLEAN U_IPCRYPT_bRandom(U8* pu8Out, int nBytes);
void U_IPCRYPT_vEncryptAuth(IPCRYPT_AUTH* pAuth);
void U_IPCRYPT_vDecryptAuth(IPCRYPT_AUTH* pAuth);
void U_IPCRYPT_vCalculateResponse(U8* pu8Response, U8* pu8Challenge);

int U_IPCRYPT_nGmsgSerializer(void* pMsg, void** ppOut, int* pnRoom, int* pnSize, const G_DATA_TYPE* pType);
int U_IPCRYPT_nGmsgDeserializer(void** ppMsg, void* pIn, int* pnLength, int* pnSize, const G_DATA_TYPE* pType);
int U_IPCRYPT_nGmsgDeallocator(void* pMsg, BOOLEAN bTypeAllocated, const G_DATA_TYPE* pType);
int U_IPCRYPT_nGmsgLength(void* pMsg, const G_DATA_TYPE* pType);
int U_IPCRYPT_nGmsgAlignment(G_DATA_ALIGNMENT eAlignment, const G_DATA_TYPE* pType);

// Cipher-block chaining with a zero initialisation vector, in place, over
// whole 16-byte blocks.
void U_IPCRYPT_vChainEncrypt(U8* pu8Data, int nLength, const U32* pu32RoundKeys, int nRounds);
void U_IPCRYPT_vChainDecrypt(U8* pu8Data, int nLength, const U32* pu32RoundKeys, int nRounds);

// The autopilot's recorded track: a 256-byte header and 352 points.
typedef struct {
    U32 u32Count;
    U32 u32DateTime;
    char acName[12];
    U32 u32Flags;
    U32 u32TotalLengthFeet;
    U32 u32LastUse;
    U8 u8Visibility, u8Style, u8Colour, u8Spare;
    POINT aptBounds[2];
    U64 u64UID;
    U32 u32ModificationTime;
    U32 bChartDisplay;
    POINT ptClosest;
    U32 u32Distance;
    U32 u32Bearing;
    U32 u32CardId;
    POINT ptOrigin;
    U32 u32PointsHash;
} LOOMET_HEADER_FIELDS;
typedef struct {
    LOOMET_HEADER_FIELDS fields;
    U8 au8Reserved[256 - sizeof(LOOMET_HEADER_FIELDS)];
} LOOMET_HEADER_V1;
typedef struct {
    LOOMET_HEADER_V1 header;
    POINT aPoints[352];
} LOOMET_V1;
typedef LOOMET_V1 LOOMET;
static_assert(sizeof(LOOMET_HEADER_V1) == 256);

void U_ROVEO_COMMON_vGenerateLoometUID(LOOMET* pLoomet);
