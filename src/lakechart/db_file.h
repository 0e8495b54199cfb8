// The lake-chart library's file layer: open, seek, read and close with
// timing statistics, and a read cache keyed by file, offset and length, so
// that the repeated small index and record reads of a render hit memory.
//
// Only one buffered file is in use at a time: while one is open, db_fseek
// and db_fread act on it whatever stream they are given, so a caller closes
// a buffered file before reading another through this layer.
#pragma once
#include <stdint.h>
#include <stdio.h>

constexpr int DB_READ_SITES = 36;     // call sites of db_fread
constexpr int DB_NAME_ENTRIES = 33;   // name-table entries, 32 in use at most
constexpr int DB_NAME_IN_USE = 32;
constexpr int DB_KEY_LENGTH = 10;     // 9 characters and the terminator
constexpr int DB_CACHE_ENTRIES = 1024;
constexpr int DB_DEFAULT_READ_BUFFER = 1048576;
constexpr int DB_PATH_LENGTH = 128;

// The statistics (zeroed at the start of every render by db_ResetStats).
typedef struct DB_STATS {
    int nOpenFiles;                 // open now
    char openFile[DB_PATH_LENGTH];  // path of the last file opened
    int numopen;                    // opens tried
    int maxopentime;                // ms
    int numseek;
    int maxseektime;                // ms
    int numreads;
    int64_t totread;                // bytes asked for
    int64_t totreadtime;            // ms
    int64_t actualRead;             // bytes read from the medium by the cache
    int NotNeededReads;
    int readloc[DB_READ_SITES];     // reads per call site
    int readtim[DB_READ_SITES];     // ms per call site
    int64_t filecnt[DB_NAME_ENTRIES]; // bytes per name-table entry
    int filetim[DB_NAME_ENTRIES];   // ms per name-table entry
    int ord[8];                     // see SortFileTimes
} DB_STATS;

extern DB_STATS db_stats;
// Timing on: the library's debug statistics (the composer sets it).
extern int Dbug;

// fopen of a card file below the device root (no statistics).
FILE* cl_fopen(const char* path, const char* mode);

FILE* db_fopen(const char* path, const char* mode);
// Opened for reading through the cache; a plain db_fopen without buffering.
FILE* db_fopen2(const char* path);
int db_fseek(FILE* stream, long offset, int whence);
// Bytes read (0 or less when nothing was); site names the caller.
int db_fread(void* buffer, int site, int length, FILE* stream);
// 1 when anything was read: through db_fread when buffered, else fread.
int db_fread2(void* buffer, int site, int length, FILE* stream, int buffered);
int db_fclose(FILE* stream);

// release non-zero: frees the cache and re-arms it; zero: the first call
// after arming empties the cache and takes its memory from the heap
// (buffering off for the card when the heap refuses).
void InitReadBuffer(int release);
int BufferedRead(FILE* stream, int entry, int length, void* buffer);
// Empties the cache without freeing it.
void db_EmptyReadCache(void);
// Empties the cache and the name table.
void db_ClearNameTable(void);
// "READBUF=": the cache size for cards opened from now on; 0 disables it.
void db_SetReadBufferSize(int bytes);
// The cache size in force for the open card.
int db_GetReadBufferSize(void);

void db_ResetStats(void);
// db_stats.ord: up to eight name-table entries by falling time.
void SortFileTimes(void);
// Milliseconds of the free-running clock while Dbug is on, else 0.
uint32_t GetClockTicks(void);

// One 16- or 32-bit little-endian value through db_fread; 0 on a failed read.
int16_t cl_freadS16(FILE* stream);
int32_t cl_freadS32(FILE* stream);
