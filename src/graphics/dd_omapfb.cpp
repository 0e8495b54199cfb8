// The frame-buffer device and its host stand-in.
#include "graphics/dd_omapfb.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kernel/l_log.h"
#include "platform/p_host.h"

#ifndef FBIO_WAITFORVSYNC
// Defined here only when the system headers lack it, so the vsync wait in vPanTo builds either
// way.
#define FBIO_WAITFORVSYNC _IOW('F', 0x20, __u32)
#endif

// The surface given to the last omapfb_open; omapfb_pan pans this one and ignores its own surface
// argument.
static omapfb_osal_surface_t* g_pS = nullptr;
// Horizontal pan offset kept across page flips: omapfb_open resets it to 0, omapfb_pan sets it,
// and every vPanTo writes it back into the mode.
static int g_offset = 0;

// Stand-in: 800 x 1920 pixels of 16 bits, the size of the board's buffer.
static constexpr off_t HOST_FILE_SIZE = 800 * 1920 * 2;
// TRUE when the last open found a non-empty device root; together with s_hostFd it sends
// xioctl_trace to nHostIoctl instead of the kernel.
static BOOLEAN s_bHost = FALSE;
// -1 while no host file is open; omapfb_close clears it.
static int s_hostFd = -1;
// The host device's mode, colour key and counters of pans, mode sets and vsync waits; zeroed at
// every host open.
static OMAPFB_HOST_STATE s_host;
// Read only by nOpenDevice, so a mode set here applies from the next open on, never to a device
// already open.
static struct fb_var_screeninfo s_hostStartMode;
static BOOLEAN s_bHostStartModeSet = FALSE;

// All other fields are zeroed; 16 bits per pixel gets the RGB565 channel layout and any other
// depth gets 8-bit channels at bits 16, 8 and 0.
static void vDefaultStartMode(struct fb_var_screeninfo* v, U32 xres, U32 yres, U32 bpp)
{
    memset(v, 0, sizeof(*v));
    v->xres = v->xres_virtual = xres;
    v->yres = v->yres_virtual = yres;
    v->bits_per_pixel = bpp;
    if (bpp == 16) {
        v->red = {11, 5, 0};
        v->green = {5, 6, 0};
        v->blue = {0, 5, 0};
    } else {
        v->red = {16, 8, 0};
        v->green = {8, 8, 0};
        v->blue = {0, 8, 0};
    }
}

// The flag stays TRUE afterwards, so every later host open starts from this mode instead of 800 x
// 480 at 16 bits.
void OMAPFB_vHostSetStartMode(U32 xres, U32 yres, U32 bitsPerPixel)
{
    vDefaultStartMode(&s_hostStartMode, xres, yres, bitsPerPixel);
    s_bHostStartModeSet = TRUE;
}

BOOLEAN OMAPFB_bHostDevice(void)
{
    return s_bHost;
}

// Points at the live state, so a caller sees later ioctls change it.
const OMAPFB_HOST_STATE* OMAPFB_pHostState(void)
{
    return &s_host;
}

// The pan position beside the buffer file, so that a screen-shot tool in
// another process knows which page is on the screen; the count of pans
// after it tells the tool whether the page stayed on while it read it. It
// is written aside and renamed into place, so a reader finds the previous
// position or the new one, never a file cut short.
static void vHostWritePanFile(void)
{
    // The file sits beside the buffer file, wherever the device root puts it.
    const std::string path = P_HOST_DevicePath("/dev/fb0") + ".pan";
    const std::string aside = path + ".new";
    // Never written through a link put in its place, nor a link replaced
    // (said once, not at every pan).
    static bool s_bLinkSaid = false;
    // lstat, not stat, so the link itself is seen rather than what it points to.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!s_bLinkSaid) {
            s_bLinkSaid = true;
            log_me("omapfb: %s is a link, the pan position is not written", path.c_str());
        }
        return;
    }
    // O_NOFOLLOW makes the open fail if the aside name is a link; O_TRUNC drops any earlier
    // content.
    const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f == nullptr) {
        if (fd >= 0)
            close(fd);
        return;
    }
    // After a pan to page 2 of a 480-line mode the line reads "0 960 480" followed by the pan
    // count.
    fprintf(f, "%u %u %u %u\n", s_host.varInfo.xoffset, s_host.varInfo.yoffset, s_host.varInfo.yres,
            s_host.u32PanCount);
    // On any failure the aside file is removed and the previous position file stays in place.
    if (fclose(f) != 0 || rename(aside.c_str(), path.c_str()) != 0)
        unlink(aside.c_str());
}

// 800 pixels of 16 bits give 1,600 bytes, the only line length omapfb_start accepts.
static U32 u32HostLineLength(void)
{
    return s_host.varInfo.xres_virtual * (s_host.varInfo.bits_per_pixel / 8);
}

// A failed fstat gives 0, so FBIOPUT_VSCREENINFO rejects any mode needing memory and smem_len
// reads as 0.
static int nHostFileSize(void)
{
    struct stat st;
    if (fstat(s_hostFd, &st) != 0)
        return 0;
    return (int)st.st_size;
}

// The requests a frame-buffer driver answers, kept in memory.
static int nHostIoctl(unsigned long request, void* arg)
{
    switch (request) {
    // smem_len is the file's size, so omapfb_start never maps past the file's end.
    case FBIOGET_FSCREENINFO: {
        auto* fix = static_cast<struct fb_fix_screeninfo*>(arg);
        memset(fix, 0, sizeof(*fix));
        snprintf(fix->id, sizeof(fix->id), "hostfb");
        fix->smem_len = (U32)nHostFileSize();
        fix->type = FB_TYPE_PACKED_PIXELS;
        fix->visual = FB_VISUAL_TRUECOLOR;
        fix->line_length = u32HostLineLength();
        return 0;
    }
    case FBIOGET_VSCREENINFO:
        *static_cast<struct fb_var_screeninfo*>(arg) = s_host.varInfo;
        return 0;
    // A mode is taken only if the visible area fits the virtual one and the virtual one fits the
    // file; 800 x 1920 at 16 bits needs 3,072,000 bytes, exactly the created file.
    case FBIOPUT_VSCREENINFO: {
        auto* v = static_cast<struct fb_var_screeninfo*>(arg);
        U64 need = (U64)v->xres_virtual * (v->bits_per_pixel / 8) * v->yres_virtual;
        if (v->xres > v->xres_virtual || v->yres > v->yres_virtual || need > (U64)nHostFileSize()) {
            errno = EINVAL;
            return -1;
        }
        s_host.varInfo = *v;
        s_host.u32ModeSets++;
        return 0;
    }
    // The offsets are checked against the mode in force, not the one passed, and only the offsets
    // are copied; each accepted pan bumps the count and rewrites the pan file.
    case FBIOPAN_DISPLAY: {
        auto* v = static_cast<struct fb_var_screeninfo*>(arg);
        if (v->yoffset + s_host.varInfo.yres > s_host.varInfo.yres_virtual ||
            v->xoffset + s_host.varInfo.xres > s_host.varInfo.xres_virtual) {
            errno = EINVAL;
            return -1;
        }
        s_host.varInfo.xoffset = v->xoffset;
        s_host.varInfo.yoffset = v->yoffset;
        s_host.u32PanCount++;
        vHostWritePanFile();
        return 0;
    }
    // Returns at once; only the count records the wait.
    case FBIO_WAITFORVSYNC:
        s_host.u32VsyncCount++;
        return 0;
    case OMAPFB_GET_COLOR_KEY:
        *static_cast<omapfb_color_key*>(arg) = s_host.colorKey;
        return 0;
    case OMAPFB_SET_COLOR_KEY:
        s_host.colorKey = *static_cast<omapfb_color_key*>(arg);
        return 0;
    // Unknown requests fail with ENOTTY, as a driver without that request would.
    default:
        errno = ENOTTY;
        return -1;
    }
}

// Retries while a call is interrupted; errno is saved around log_me and restored so perror and the
// caller see the failing call's own error.
int xioctl_trace(int fd, unsigned long request, const char* name, void* arg)
{
    int r;
    do {
        if (s_bHost && fd == s_hostFd)
            r = nHostIoctl(request, arg);
        else
            r = ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    if (r == -1) {
        int e = errno;
        log_me("errno %d %s\n", e, name);
        errno = e;
        perror(name);
    }
    return r;
}

// An empty root opens the real device; otherwise the host file is opened, or created at
// HOST_FILE_SIZE when missing, and O_EXCL makes creation fail rather than truncate a file another
// process made meanwhile.
static int nOpenDevice(void)
{
    std::string root = P_HOST_DeviceRoot();
    s_bHost = !root.empty();
    if (!s_bHost)
        return open("/dev/fb0", O_RDWR);

    std::string path = P_HOST_DevicePath("/dev/fb0");
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 && ftruncate(fd, HOST_FILE_SIZE) != 0) {
            close(fd);
            fd = -1;
        }
    }
    s_hostFd = fd;
    // Reset even when the open failed, so stale counters never carry into a new session.
    memset(&s_host, 0, sizeof(s_host));
    if (s_bHostStartModeSet)
        s_host.varInfo = s_hostStartMode;
    else
        vDefaultStartMode(&s_host.varInfo, 800, 480, 16);
    return fd;
}

// Reads the mode, sets 800 x 480 visible within 1,920 virtual lines (four pages), then reads back;
// displaySize becomes 480 x 1,600 = 768,000 bytes per page.
int omapfb_open(omapfb_osal_surface_t* pS)
{
    // Stored before any check, so omapfb_pan has a surface even after a failed open.
    g_pS = pS;
    pS->s.fd = nOpenDevice();
    if (pS->s.fd < 0) {
        perror("omapfb_open");
        return -1;
    }
    if (xioctl_trace(pS->s.fd, FBIOGET_FSCREENINFO, "FBIOGET_FSCREENINFO", &pS->fixInfo) < 0)
        return -1;
    if (xioctl_trace(pS->s.fd, FBIOGET_VSCREENINFO, "FBIOGET_VSCREENINFO", &pS->varInfo) < 0)
        return -1;
    // Page hand-out by omapfb_getpbuff restarts at page 0.
    pS->displayIdx = 0;
    if (xioctl_trace(pS->s.fd, FBIOGET_VSCREENINFO, "FBIOGET_VSCREENINFO", &pS->varInfo) < 0)
        return -1;
    pS->varInfo.xres = 800;
    pS->varInfo.yres = 480;
    pS->varInfo.xres_virtual = 800;
    pS->varInfo.yres_virtual = 1920;
    pS->varInfo.xoffset = 0;
    pS->varInfo.yoffset = 0;
    g_offset = 0;
    if (xioctl_trace(pS->s.fd, FBIOPUT_VSCREENINFO, "FBIOPUT_VSCREENINFO", &pS->varInfo) < 0)
        return -1;
    // Pages are sized from the mode now in force, not the one found at start.
    if (xioctl_trace(pS->s.fd, FBIOGET_FSCREENINFO, "FBIOGET_FSCREENINFO", &pS->fixInfo) < 0)
        return -1;
    if (xioctl_trace(pS->s.fd, FBIOGET_VSCREENINFO, "FBIOGET_VSCREENINFO", &pS->varInfo) < 0)
        return -1;
    pS->s.displaySize = (int)(pS->varInfo.yres * pS->fixInfo.line_length);
    return 0;
}

int omapfb_start(omapfb_osal_surface_t* pS)
{
    // 1,920 lines of 1,600 bytes map 3,072,000 bytes, exactly four 768,000-byte pages.
    size_t mapSize = (size_t)pS->varInfo.yres_virtual * pS->fixInfo.line_length;
    // Four 800 x 480 pages of RGB565 or nothing: any other layout would put
    // pages past the mapping or give them the wrong stride.
    if (pS->varInfo.bits_per_pixel != 16 || pS->fixInfo.line_length != 800 * 2 || pS->varInfo.yres != 480 ||
        mapSize < 4 * (size_t)pS->s.displaySize || (pS->fixInfo.smem_len != 0 && mapSize > pS->fixInfo.smem_len)) {
        fprintf(stderr, "omapfb_start: unusable mode %ux%u, %u bpp, line %u, memory %u\n", pS->varInfo.xres,
                pS->varInfo.yres, pS->varInfo.bits_per_pixel, pS->fixInfo.line_length, pS->fixInfo.smem_len);
        return -1;
    }
    void* p = mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, pS->s.fd, 0);
    if (p == MAP_FAILED) {
        perror("omapfb_start");
        return -1;
    }
    pS->mapSize = mapSize;
    // Page k starts k x displaySize into the one mapping, the same place vPanTo's yoffset of yres
    // x k shows, since displaySize is yres x line_length.
    for (int k = 0; k < 4; k++)
        pS->s.virtDisplays[k] = static_cast<U8*>(p) + (size_t)k * pS->s.displaySize;
    return 0;
}

// The current key is read first so its other fields are kept; -1 gives key type 0 and any other
// value type 2; failures of either call are only logged.
void omapfb_set_chromakey(omapfb_osal_surface_t* pS, int chroma_val)
{
    omapfb_color_key key;
    memset(&key, 0, sizeof(key));
    xioctl_trace(pS->s.fd, OMAPFB_GET_COLOR_KEY, "OMAPFB_GET_COLOR_KEY", &key);
    key.trans_key = (U32)chroma_val;
    key.key_type = (chroma_val == -1) ? 0 : 2;
    xioctl_trace(pS->s.fd, OMAPFB_SET_COLOR_KEY, "OMAPFB_SET_COLOR_KEY", &key);
}

// Pages go out in turn and wrap after four, so the fifth call returns page 0 again; nothing here
// tracks which page is in use.
void omapfb_getpbuff(omapfb_osal_surface_t* pS, osal_buf_t* pBuf)
{
    pBuf->displayIdx = pS->displayIdx;
    pBuf->buffer = pS->s.virtDisplays[pS->displayIdx];
    pS->displayIdx = (pS->displayIdx + 1) % 4;
}

// Page 3 of a 480-line mode pans to yoffset 1,440; the 200-microsecond sleep comes before the
// vsync wait, and failures of both calls are only logged.
static void vPanTo(omapfb_osal_surface_t* pS, int page)
{
    pS->varInfo.xoffset = (U32)g_offset;
    pS->varInfo.yoffset = pS->varInfo.yres * (U32)page;
    xioctl_trace(pS->s.fd, FBIOPAN_DISPLAY, "FBIOPAN_DISPLAY", &pS->varInfo);
    usleep(200);
    int arg = 0;
    xioctl_trace(pS->s.fd, FBIO_WAITFORVSYNC, "FBIO_WAITFORVSYNC", &arg);
}

void omapfb_putpbuff(omapfb_osal_surface_t* pS, osal_buf_t* pBuf)
{
    vPanTo(pS, pBuf->displayIdx);
}

// Only the horizontal offset changes; the vertical one stays at the page last shown, and the new
// offset is kept for later page flips.
void omapfb_pan(omapfb_osal_surface_t* pS, int xoffset, int yoffset)
{
    (void)pS;
    (void)yoffset;
    g_offset = xoffset;
    if (g_pS == nullptr)
        return;
    g_pS->varInfo.xoffset = (U32)g_offset;
    xioctl_trace(g_pS->s.fd, FBIOPAN_DISPLAY, "FBIOPAN_DISPLAY", &g_pS->varInfo);
}

// The page is filled with 32-bit words, displaySize / 4 of them; taking the page advances the same
// rotation omapfb_getpbuff uses.
void omapfb_fillrgb(omapfb_osal_surface_t* pS, uint32_t rgbValue)
{
    osal_buf_t buf;
    omapfb_getpbuff(pS, &buf);
    U32* p = static_cast<U32*>(buf.buffer);
    for (int i = 0; i < pS->s.displaySize / 4; i++)
        p[i] = rgbValue;
    vPanTo(pS, buf.displayIdx);
}

void omapfb_dump(omapfb_osal_surface_t* pS)
{
    const struct fb_var_screeninfo& v = pS->varInfo;
    printf("%s = %d\n", "xres", v.xres);
    printf("%s = %d\n", "yres", v.yres);
    printf("%s = %d\n", "xres_virtual", v.xres_virtual);
    printf("%s = %d\n", "yres_virtual", v.yres_virtual);
    printf("%s = %d\n", "xoffset", v.xoffset);
    printf("%s = %d\n", "yoffset", v.yoffset);
    printf("%s = %d\n", "bits_per_pixel", v.bits_per_pixel);
    printf("%s = %d\n", "nonstd", v.nonstd);
    printf("%s = %d\n", "activate", v.activate);
    printf("%s = %d\n", "height", v.height);
    printf("%s = %d\n", "width", v.width);
    printf("%s = %d\n", "red.length", v.red.length);
    printf("%s = %d\n", "blue.length", v.blue.length);
    printf("%s = %d\n", "green.length", v.green.length);
    printf("%s = %d\n", "transp.length", v.transp.length);
    printf("%s = %d\n", "red.offset", v.red.offset);
    printf("%s = %d\n", "blue.offset", v.blue.offset);
    printf("%s = %d\n", "green.offset", v.green.offset);
    printf("%s = %d\n", "transp.offset", v.transp.offset);
}

// The virtual height is four pages of h lines; YCbCr sets nonstd and keeps the current channel
// fields.
int omapfb_setformat(omapfb_osal_surface_t* pS, int w, int h, osalcolorspaceenum_t pixfmt)
{
    struct fb_var_screeninfo v = pS->varInfo;
    v.xres = v.xres_virtual = (U32)w;
    v.yres = (U32)h;
    v.yres_virtual = (U32)(4 * h);
    v.transp = {0, 0, 0};
    switch (pixfmt) {
    case OSAL_VIDEO_RGB24:
        v.bits_per_pixel = 24;
        v.red = {16, 8, 0};
        v.green = {8, 8, 0};
        v.blue = {0, 8, 0};
        break;
    case OSAL_VIDEO_ARGB32:
        v.bits_per_pixel = 32;
        v.transp = {24, 8, 0};
        v.red = {16, 8, 0};
        v.green = {8, 8, 0};
        v.blue = {0, 8, 0};
        break;
    case OSAL_VIDEO_RGBA32:
        v.bits_per_pixel = 32;
        v.red = {24, 8, 0};
        v.green = {16, 8, 0};
        v.blue = {8, 8, 0};
        v.transp = {0, 8, 0};
        break;
    case OSAL_VIDEO_RGB565:
        v.bits_per_pixel = 16;
        v.red = {11, 5, 0};
        v.green = {5, 6, 0};
        v.blue = {0, 5, 0};
        break;
    case OSAL_VIDEO_YCBCR:
        v.bits_per_pixel = 16;
        v.nonstd = 1;
        break;
    default:
        return -1;
    }
    if (xioctl_trace(pS->s.fd, FBIOPUT_VSCREENINFO, "FBIOPUT_VSCREENINFO", &v) < 0)
        return -1;
    U32 bpp = v.bits_per_pixel;
    if (xioctl_trace(pS->s.fd, FBIOGET_VSCREENINFO, "FBIOGET_VSCREENINFO", &pS->varInfo) < 0 ||
        xioctl_trace(pS->s.fd, FBIOGET_FSCREENINFO, "FBIOGET_FSCREENINFO", &pS->fixInfo) < 0)
        return -1;
    // The mode is read back and refused if the driver adjusted the size, the depth or the page
    // count.
    if (pS->varInfo.xres != (U32)w || pS->varInfo.yres != (U32)h || pS->varInfo.bits_per_pixel != bpp ||
        pS->varInfo.yres_virtual != (U32)(4 * h)) {
        printf("%d, %d, %d\n", pS->varInfo.xres, pS->varInfo.yres, pS->varInfo.bits_per_pixel);
        return -1;
    }
    // displaySize follows the line length the driver now reports.
    pS->s.displaySize = h * (int)pS->fixInfo.line_length;
    return 0;
}

// A surface not mapped returns 0 at once, so a second stop does nothing; the mapping is released
// from page 0's address.
int omapfb_stop(omapfb_osal_surface_t* pS)
{
    if (pS->mapSize == 0)
        return 0;
    if (munmap(pS->s.virtDisplays[0], pS->mapSize) != 0) {
        perror("omapfb_stop");
        return -1;
    }
    pS->mapSize = 0;
    for (auto& p : pS->s.virtDisplays)
        p = nullptr;
    return 0;
}

void omapfb_close(omapfb_osal_surface_t* pS)
{
    if (pS->s.fd >= 0)
        close(pS->s.fd);
    // Compared after the close so a later descriptor with the same number is not routed to the
    // in-memory requests.
    if (pS->s.fd == s_hostFd)
        s_hostFd = -1;
    pS->s.fd = -1;
}
