// Buffered card files: many small reads and writes become few large ones
// through a caller-chosen buffer. Also serves the compiled-in lake-chart
// brand picture as if it were a file.
#pragma once
#include <stdio.h>
#include "kernel/l_types.h"

typedef FILE FS_FILE;

typedef struct tagBUFFERED_IO_CONTROL {
    char* pcBuffer;
    char* pcCurrentPointer; // next byte to hand out or to fill
    FS_FILE* pFile;
    int numCount;      // reading: bytes left; writing: bytes held (command service: free bytes)
    int numBufferSize; // 4096 when the caller gives 0
    U8 u8ModeFlags;    // U_MMC_MODE_*
    BOOLEAN bAllocated; // the buffer is ours and freed at close
} BUFFERED_IO_CONTROL;

constexpr U8 U_MMC_MODE_READ = 1;
constexpr U8 U_MMC_MODE_WRITE = 2;
constexpr U8 U_MMC_MODE_APPEND = 4;
constexpr int U_MMC_DEFAULT_BUFFER = 4096;

typedef enum tagBUFFERED_IO_COMMAND {
    INITIALIZE_READ = 1,
    INITIALIZE_WRITE = 2,
    BUFFERED_READ = 3,
    BUFFERED_WRITE = 4,
    CLOSE_READ = 5,
    CLOSE_WRITE = 6,
} BUFFERED_IO_COMMAND;

// Modes "r", "rb", "w", "wb", "a", "ab"; NULL for any other mode or when the
// file cannot be opened (or lies on a read-only card and is to be written).
BUFFERED_IO_CONTROL* U_MMC_psBufferedOpen(const char* pcName, const char* pcMode, char* pBuffer, int nBufferLength);
int U_MMC_nBufferedRead(void* pBuffer, int nSize, BUFFERED_IO_CONTROL* ctl);
int U_MMC_nBufferedWrite(void* pBuffer, int nSize, BUFFERED_IO_CONTROL* ctl);
int U_MMC_nBufferedTell(BUFFERED_IO_CONTROL* ctl);
int U_MMC_nBufferedSeek(BUFFERED_IO_CONTROL* ctl, int nOffset, int nOrigin);
int U_MMC_nBufferedFlush(BUFFERED_IO_CONTROL* ctl);
// Writes what is pending, closes the file and frees the record, always;
// 0, or -1 when any write or the close failed.
int U_MMC_nBufferedClose(BUFFERED_IO_CONTROL* ctl);
BOOLEAN U_MMC_bBufferedIO(BUFFERED_IO_COMMAND eCommand, BUFFERED_IO_CONTROL* ctl, char* pData, int numByteCount,
                          FS_FILE* pFile);

int U_MMC_nShoalbookImageRead(void* pBuffer, int nSize, int* nCurrentPos);
int U_MMC_nShoalbookImageSize(void);
