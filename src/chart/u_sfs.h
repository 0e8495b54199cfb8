// Fishing-prediction cards: the card test, and the list of the lakes on the
// cards of one or both slots with their package folders and corners.
#pragma once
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
