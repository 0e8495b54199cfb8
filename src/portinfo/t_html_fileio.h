// The page file layer of the pilot-book reader: an explicit read position per
// open page file, re-seeked before every read, and the suffix table that says
// which files are pages.
#pragma once
#include <stdio.h>

#include "kernel/l_types.h"

typedef struct tagHT_FILE {
    FILE* fileid;
    unsigned int start;  // 1 while the read position is 0
    unsigned int end;    // 1 once the position is at the end of the file
    unsigned long offset;
} HT_FILE;

// Largest block the reader asks for at a time.
constexpr unsigned int PB_BLOCK_SIZE = 512;

int pb_fileopen(const unsigned char* filename, HT_FILE* pFile);
int pb_fileclose(HT_FILE* pFile);
void pb_readblock(unsigned char* buffer, unsigned int* size, HT_FILE* pFile);
unsigned char pb_readbyte(HT_FILE* pFile);
unsigned short pb_readword(HT_FILE* pFile);
unsigned long pb_readlong(HT_FILE* pFile);

typedef struct tagHT_SUFFIX_BINDING {
    const char* suffix;
    const char* content_type;
    const char* transfer_encoding;
    double quality;
} HT_SUFFIX_BINDING;

// Binds the suffix table; idempotent.
void HTFileInit(void);
// The binding of a file name's suffix (letter case ignored); the "*.*" entry for
// an unknown suffix, "*" for a name without one.
const HT_SUFFIX_BINDING* HTBind_getSuffix(const char* filename);
// TRUE when the name's suffix binds to text/html.
BOOLEAN HTBind_bIsPage(const char* filename);
