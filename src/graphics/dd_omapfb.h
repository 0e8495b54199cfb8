// The frame-buffer device: mode, mapping, panning and the colour key.
// With a device root set, "/dev/fb0" is a plain file of the real buffer's
// size and the requests are answered by a stand-in that records them; each
// pan also writes "xoffset yoffset yres pans" into "/dev/fb0.pan" beside it
// (pans: the pans so far, this one included).
#pragma once
#include <linux/fb.h>
#include "kernel/l_types.h"

typedef struct tag_osal_buf_t {
    void* buffer;
    int displayIdx;
} osal_buf_t;

typedef struct tag_osal_surface_t {
    void* virtDisplays[4];
    int displaySize; // bytes per page
    int fd;
} osal_surface_t;

typedef struct tag_omapfb_osal_surface_t {
    osal_surface_t s;
    int displayIdx; // next page to hand out
    struct fb_var_screeninfo varInfo;
    struct fb_fix_screeninfo fixInfo;
    size_t mapSize; // bytes mapped by omapfb_start
} omapfb_osal_surface_t;

typedef struct tag_omapfb_color_key {
    U8 channel_out;
    U32 background;
    U32 trans_key;
    U8 key_type;
} omapfb_color_key;

#define OMAPFB_GET_COLOR_KEY 0x40104F33
#define OMAPFB_SET_COLOR_KEY 0x40104F32

typedef enum {
    OSAL_VIDEO_RGB24,
    OSAL_VIDEO_ARGB32,
    OSAL_VIDEO_RGBA32,
    OSAL_VIDEO_RGB565,
    OSAL_VIDEO_YCBCR,
} osalcolorspaceenum_t;

int xioctl_trace(int fd, unsigned long request, const char* name, void* arg);
int omapfb_open(omapfb_osal_surface_t* pS);
int omapfb_start(omapfb_osal_surface_t* pS);
void omapfb_set_chromakey(omapfb_osal_surface_t* pS, int chroma_val);
void omapfb_getpbuff(omapfb_osal_surface_t* pS, osal_buf_t* pBuf);
void omapfb_putpbuff(omapfb_osal_surface_t* pS, osal_buf_t* pBuf);
void omapfb_pan(omapfb_osal_surface_t* pS, int xoffset, int yoffset);
void omapfb_fillrgb(omapfb_osal_surface_t* pS, uint32_t rgbValue);
void omapfb_dump(omapfb_osal_surface_t* pS);
int omapfb_setformat(omapfb_osal_surface_t* pS, int w, int h, osalcolorspaceenum_t pixfmt);
int omapfb_stop(omapfb_osal_surface_t* pS);
void omapfb_close(omapfb_osal_surface_t* pS);

// What the stand-in has seen since the device was last opened.
typedef struct tag_OMAPFB_HOST_STATE {
    struct fb_var_screeninfo varInfo; // the mode in force
    U32 u32ModeSets;                  // FBIOPUT_VSCREENINFO requests
    U32 u32PanCount;                  // FBIOPAN_DISPLAY requests
    U32 u32VsyncCount;
    omapfb_color_key colorKey;
} OMAPFB_HOST_STATE;

// True when the device root is set and the stand-in answers the requests.
BOOLEAN OMAPFB_bHostDevice(void);
const OMAPFB_HOST_STATE* OMAPFB_pHostState(void);
// Mode the stand-in reports before the program sets its own (a board with
// another panel); applies from the next open.
void OMAPFB_vHostSetStartMode(U32 xres, U32 yres, U32 bitsPerPixel);
