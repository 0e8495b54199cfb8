// The unit profile "profile.txt" on each writable card: the software version,
// the unit's identification items and the owner's four lines. A card's
// profile of this unit, or a blank one, hands its owner lines to the unit.
#pragma once
#include "kernel/l_types.h"
#include "core/h_nvram.h"

constexpr U32 MMC_PROFILE_IDS = 14;
constexpr U32 MMC_PROFILE_LINE_CHARS = 20;
constexpr U32 MMC_PROFILE_FILE_BYTES = 512; // a file this long or longer is unreadable

// The version texts are 8-bit here.
typedef struct tag_MMC_VERSION_TEXTS {
    char version[40];
    char date[40];
    char speed[20];
    char rev[20];
} MMC_VERSION_TEXTS;

typedef struct tag_MMC_PROFILE_DATA {
    int numVerNumX1000;
    MMC_VERSION_TEXTS sVersionInfo;
    U32 u32IdVals[MMC_PROFILE_IDS];
    char PersonalizationData[4][MMC_PROFILE_LINE_CHARS + 1];
} MMC_PROFILE_DATA;

typedef char MMC_OWNER_LINES[4][MMC_PROFILE_LINE_CHARS + 1];

// The unit's current profile into the task's record (owner lines from the
// settings task, empty without it).
BOOLEAN T_MMC_bFillProfileStruct(void);
const MMC_PROFILE_DATA* T_MMC_psProfileData(void);
// Writes the record as "profile.txt" of the slot's card; TRUE when written.
BOOLEAN T_MMC_bWriteProfileFile(int slot);
BOOLEAN T_MMC_bComparePersonalizationData(const MMC_OWNER_LINES lines);
void T_MMC_vCopyPersonalizationData(const MMC_OWNER_LINES lines);
// Stores the lines in the settings task's personalisation block.
void T_MMC_vUpdatePersonalizationData(const MMC_OWNER_LINES lines);
// The block: each line followed by 0x03, the fourth without it and only when
// not empty, then NUL.
void T_MMC_vCompressPersonalizationData(const MMC_OWNER_LINES lines, PERSONALIZATION_DATA_BLOCK* pBlock);
void T_MMC_vDecompressPersonalizationData(const PERSONALIZATION_DATA_BLOCK* pBlock, MMC_OWNER_LINES lines);

// The file's text (20 CR LF lines) of a profile; its length, 0 when it does
// not fit.
U32 T_MMC_u32FormatProfile(const MMC_PROFILE_DATA* pProfile, char* pOut, U32 u32Size);
// Parses a file's text into *pProfile (fields not in the text keep what they
// held); FALSE for a malformed profile.
BOOLEAN T_MMC_bParseProfile(const char* pText, U32 u32Length, MMC_PROFILE_DATA* pProfile);
// The mount's profile step for a card: read, compare the serial numbers,
// adopt the owner lines and rewrite the file as the rules say.
void T_MMC_vProfileExchange(U32 slot, BOOLEAN bWriteEnabled);
