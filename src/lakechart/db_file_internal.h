// The read cache's module state, for the tests' probes.
#pragma once
#include <stdint.h>

#include "lakechart/db_file.h"

// One cached read: {entry number, offset, length, bytes got, data offset}.
typedef struct DB_CACHE_ENTRY {
    int32_t entry;
    int32_t offset;
    int32_t length;
    int32_t got;
    int32_t data;
} DB_CACHE_ENTRY;
static_assert(sizeof(DB_CACHE_ENTRY) * DB_CACHE_ENTRIES == 20480);

typedef struct DB_CACHE {
    int READ_BUFFER_SIZE;     // in force for the open card
    int configuredSize;       // from the parameter file, for the next card
    int armed;                // the next InitReadBuffer(0) allocates
    unsigned char* pReadBuffer;
    DB_CACHE_ENTRY* pReadBufferIndex;
    int nInBuffer;
    int ReadBufferLength;
    char OpenedFiles[DB_NAME_ENTRIES][DB_KEY_LENGTH];
    int NumOpenedFiles;
    int CurrentOpenFile;      // -1 for none
    int32_t FilePos[DB_NAME_ENTRIES];
    int32_t FileLength[DB_NAME_ENTRIES];
} DB_CACHE;

extern DB_CACHE db_cache;

// The name-table key of a path: from the last separator, cut at the last
// ".", at most 9 characters, lower-cased.
void db_MakeKey(const char* path, char key[DB_KEY_LENGTH]);
