// Fishing-prediction cards: the card test, and the list of the lakes on the
// cards of one or both slots with their package folders and corners.
#pragma once
#include <stddef.h>

#include "kernel/l_types.h"

typedef enum tag_SFS_CARD_LOCATION : U32 {
    MMC0 = 0,
    MMC1 = 1,
    BOTH = 2,
} SFS_CARD_LOCATION;

typedef struct GmqLakeListItemTag {
    char cLakeName[128];
    char cPath[20];    // "/mnt/mmc0/lakes" or "/mnt/mmc1/lakes"
    char cLakeDir[20]; // the lake's folder inside cPath
    double dLon1, dLat1, dLon2, dLat2, dLon3, dLat3, dLon4, dLat4;
} GmqLakeListItem;

// Lakes kept at most: what the largest memory block of the pools holds.
constexpr U32 U_SFS_MAX_LAKES = 819896 / sizeof(GmqLakeListItem);
// Largest files read (each whole, before parsing): the list ("lakes/
// lakelist.txt", lines of up to 255 bytes) and a lake's "grid.txt" (a few
// keyword lines); anything larger is no such file.
constexpr size_t U_SFS_LIST_FILE_MAX = 4 * 1024 * 1024;
constexpr size_t U_SFS_GRID_FILE_MAX = 64 * 1024;

// TRUE when the slot's card holds "lakes/lakelist.txt" and "lakes/shcvlgmq.bin".
BOOLEAN U_SFS_bIsGillmapCard(U32 u32DeviceNum);
// Rebuilds the list from slot 0, slot 1 (any other number is a slot number)
// or BOTH; FALSE, and the list not loaded, when a list file or the lake
// folder of a slot cannot be read.
BOOLEAN U_SFS_bLoadLakeList(U32 eCardLocation);
// Index of the first lake after s32Index (-1: from the start) named exactly
// cNewLake; -1 when none.
S32 U_SFS_s32ExistingLakeIndex(const char* cNewLake, S32 s32Index);
// The list is loaded and the index is below the count.
BOOLEAN U_SFS_bIsRecordValid(U32 u32Index);
// A lake's name, card folder and own folder; NULL for an invalid record.
char* U_SFS_pGetLakeName(U32 u32Index);
char* U_SFS_pGetPath(U32 u32Index);
char* U_SFS_pGetLakeDirectory(U32 u32Index);
// A lake's record; NULL for an invalid record.
const GmqLakeListItem* U_SFS_pGetRecord(U32 u32Index);
// Lakes of the loaded list; 0 when not loaded.
U32 U_SFS_u32NumberOfRecords(void);

// A lake package's "grid.txt": the grid's size, the UTM position of its
// lower-left point, the cell size and the zone. Read by the lake list here
// and by the fishing-prediction engine when it loads a lake.
class CReadGridFile {
public:
    enum DATUM_PLANE { UNKNOWN = 0, GRS80 = 1 };
    struct Lake_Data {
        int iNumberRows;
        int iNumberCols;
        double dUtmXCenter; // whole metres
        double dUtmYCenter;
        int s32CellSize;
        bool bUtmProjection;
        int s32UtmZone;     // kept from the caller's record when the file gives none
        DATUM_PLANE m_eDatum;
    };

    // Reads the grid file at the (device-root relative) path pcLakePath into
    // the record; FALSE, with "LakeGridFile file not found", when it cannot
    // be opened. Lines that do not fit the format are skipped.
    bool bGetLakeDataFromGrid(const char* pcLakePath, Lake_Data& lakeDataRecord);
    // Zeroes every field but the zone and the datum.
    void vInitLakeDataRecord(Lake_Data& lakeDataRecord);
};
