// The settings store: one 4-byte slot per "S" key and a bitmap of the slots
// that hold a value, plus the sonar and personal data blocks, all in files
// under the application root.
#pragma once
#include <sys/types.h>

#include "core/h_database.h"

typedef enum tag_NVRAM_FILENAMES_ED : U32 {
    nfSONAR_DATA = 0,
    nfPERSONAL_DATA = 1,
    nfFCID_STATBIT = 2,
    nfFCID_ENTRIES = 3,
    NUMBER_OF_NVRAM_FILES = 4,
} NVRAM_FILENAMES_ED;

typedef struct tag_NVR_ENTRY {
    FOURCHARID id;
    DB_DATA_TYPE data;
} NVR_ENTRY;

typedef enum tag_NVR_STATE : U32 {
    STATE_ACTIVE = 1,
    STATE_HARDWARE_FAILURE = 2,
    STATE_VIRGIN = 3,
} NVR_STATE;

typedef struct tag_UNIT_HEADER_CONTROL {
    FOURCHARID id;
    BOOLEAN bRegistered; // set by the settings task
} UNIT_HEADER_CONTROL;

typedef struct tag_SONAR_DATA_BLOCK {
    U16 au16Data[254];
} SONAR_DATA_BLOCK;

typedef struct tag_PERSONALIZATION_DATA_BLOCK {
    U16 au16Data[126];
} PERSONALIZATION_DATA_BLOCK;

constexpr U32 NVR_SLOTS_S = 46656;             // "S000" .. "SZZZ"
constexpr U32 NVR_SLOT_NVER = 46656;
constexpr U32 NVR_SLOT_CREV = 46657;
constexpr U32 NVR_SLOT_FFST = 46658;
constexpr U32 NVR_STATBIT_WORDS = 1459;
constexpr U32 NVR_HEADER_ENTRIES = 20;
constexpr FOURCHARID NVR_HEADER_END = 0xFFFFFFF0u;

// Both must be passed to H_NVRAM_bScratchNVR; a guard against accidents.
constexpr U32 NVR_SCRATCH_CODE_1 = 0x5C2A7E11u;
constexpr U32 NVR_SCRATCH_CODE_2 = 0xA3D5C0DEu;

extern UNIT_HEADER_CONTROL s_4chHeader[NVR_HEADER_ENTRIES];

NVR_STATE H_NVRAM_eInit(void);
BOOLEAN H_NVRAM_bWriteFCID(NVR_ENTRY* entry);
BOOLEAN H_NVRAM_bGetItemByID(NVR_ENTRY* entry);
// Forgets a stored key: it reads as never stored, and the next flush
// rewrites the store without it.
void H_NVRAM_vForgetFCID(FOURCHARID id);
BOOLEAN H_NVRAM_bReadUnitHeaderEntry(U32 index, NVR_ENTRY* entry);
BOOLEAN H_NVRAM_bGetItemByNumber(U32 slot, NVR_ENTRY* entry);
// Iterators over the stored slots in ascending order; index 0 restarts.
BOOLEAN H_NVRAM_bReadSEntry(U32 index, NVR_ENTRY* entry);
BOOLEAN H_NVRAM_bReadFEntry(U32 index, NVR_ENTRY* entry);
// Makes every write since the last call durable.
void H_NVRAM_vFlashWriteBack(void);

BOOLEAN H_NVRAM_bReadSonarData(SONAR_DATA_BLOCK* block);
BOOLEAN H_NVRAM_bWriteSonarData(const SONAR_DATA_BLOCK* block);
BOOLEAN H_NVRAM_bReadPersonalizationData(PERSONALIZATION_DATA_BLOCK* block);
BOOLEAN H_NVRAM_bWritePersonalizationData(const PERSONALIZATION_DATA_BLOCK* block);
BOOLEAN H_NVRAM_bReadBlock(NVRAM_FILENAMES_ED file, void* buffer, U32 size);
BOOLEAN H_NVRAM_bWriteBlock(NVRAM_FILENAMES_ED file, const void* buffer, U32 size);

void H_NVRAM_vVersionChangeFindAndSave(FOURCHARID id);
BOOLEAN H_NVRAM_bScratchNVR(U32 code1, U32 code2);

// Forgets what was read from the files, as at a restart; unflushed writes
// are lost.
void H_NVRAM_vClose(void);
// Test seam: the write call used for the files (NULL restores write(2)).
typedef ssize_t (*NVRAM_WRITE_FN)(int fd, const void* buffer, size_t size);
void H_NVRAM_vSetWriteFunction(NVRAM_WRITE_FN fn);
