// Software-update images: the checks of an image's trailer shared by the card
// update and the PC link, the whole-image read and the hand-over file that
// tells the system around the program which image to apply.
#pragma once
#include "kernel/l_types.h"

// An image's last bytes: NUL-ended "key=value" texts.
constexpr U32 UPDATE_TRAILER_BYTES = 512;
constexpr U64 UPDATE_MAX_IMAGE_BYTES = 64ull * 1024 * 1024;

// The update name of a model's images; NULL for a model without one.
const char* U_UPDATE_pcModelName(U32 u32Model);
// The first "model" entry of the trailer is the unit's update name or
// exactly "all".
BOOLEAN U_UPDATE_bModelAccepted(const char* pTrailer, U32 u32Model);
// The first "version" entry as a decimal integer (version x 1000); 0 when
// absent or not a plain number.
U32 U_UPDATE_u32TrailerVersion(const char* pTrailer);
// A version text "1.900" as 1900; 0 when it is not "digits.digits".
U32 U_UPDATE_u32ParseVersionText(const char* pText);
// The running software's version x 1000.
U32 U_UPDATE_u32CurrentVersion(void);

// Reads a whole image from an open descriptor once, to its end, keeping its
// last 512 bytes. FALSE unless it is a regular file of 512 bytes to 64 MiB
// whose size held while it was read.
BOOLEAN U_UPDATE_bReadTrailerFd(int fd, char pTrailer[UPDATE_TRAILER_BYTES]);
// The same for a file named directly in a folder; links are not followed and
// a name with a '/' is refused.
BOOLEAN U_UPDATE_bReadTrailer(const char* pFolder, const char* pName, char pTrailer[UPDATE_TRAILER_BYTES]);

// Writes the image path, exactly, into the hand-over file "/tmp/up_fname.txt"
// (under the device root): written aside, synced, then renamed over it, mode
// 0600, no link followed. FALSE, with no hand-over file changed, on failure.
BOOLEAN U_UPDATE_bWriteHandOver(const char* pImagePath);
// Where the hand-over file is (the device root in front).
const char* U_UPDATE_pcHandOverPath(void);
