// The memory-card task's share that the user interface calls: screen captures
// written to the card as a PNG file and a thumbnail file.
#pragma once
#include "graphics/g_bitmap.h"
#include "kernel/l_mbox.h"

// The thumbnail file: a 32-byte header, then 200 by 120 RGB565 pixels, first
// row lowest, stored big-endian.
constexpr U32 THUMBNAIL_WIDTH = 200;
constexpr U32 THUMBNAIL_HEIGHT = 120;
constexpr U32 THUMBNAIL_HEADER_BYTES = 32;
constexpr U32 THUMBNAIL_FILE_BYTES = THUMBNAIL_HEADER_BYTES + THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT * 2;

// Task entry (MMCTASK, mailbox 29 published as "TMMC").
void T_MMC_vMain(void);
void T_MMC_vStart(void);
void T_MMC_vHandleMessage(MsgHeader* pMsg);

// Writes the next capture pair "S%05u.PNG" and "S%05u.DAT" to the first
// writable card (each written aside and renamed when whole). FALSE, leaving
// no file behind, when there is no writable card or a write fails.
BOOLEAN T_MMC_bSaveCapture(const BITMAP* pBitmap, char* pNameOut, U32 u32NameSize);

// Test hook: captures go to this folder instead of the cards (NULL: cards).
void T_MMC_vSetCaptureFolder(const char* pFolder);
