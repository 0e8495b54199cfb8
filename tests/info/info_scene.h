// A scene for the data-box drawing: the dictionary as the tasks leave it
// (descriptors of both kinds, items with values, validity and time-outs, unit
// and format settings, the current view and pane), a full-screen page to draw
// into and readers of what was drawn.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/h_database.h"
#include "core/h_databox.h"
#include "core/h_items.h"
#include "core/u_wstring.h"
#include "geo/u_convert.h"
#include "graphics/g_bmp.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_truetype.h"
#include "info/t_info_internal.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_kernel.h"
#include "platform/p_cmd_ids.h"
#include "ui/u_view.h"

namespace infoscene {

inline void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        L_CLOCK_UseManualClock(TRUE);
        G_TRUETYPE_bInit();
        U_CONVERT_vInitialiseConversionUtility();
    });
}

// The information task's copy of a setting, as its change message leaves it.
inline void Mirror(FOURCHARID fcid, U32 v)
{
    tinfo::InfoTask& st = tinfo::State();
    const BOOLEAN running = st.bSystemRunning;
    st.bSystemRunning = TRUE;
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = fcid;
    m->dbValue.u32Val = v;
    m->bValid = TRUE;
    T_INFO_vHandleMessage(&m->Header.msghdr);
    st.bSystemRunning = running;
}
inline void Setting(FOURCHARID fcid, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(fcid, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    if (fcid == FCID_SDBO || fcid == FCID_SPAL || fcid == FCID_CCLO)
        Mirror(fcid, v);
}
inline void Signed(FOURCHARID fcid, S32 v) { H_DATABASE_bUpdateEverythingS32(fcid, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
// A live value of a data type, valid for a minute.
inline void Item(FOURCHARID fcid, float v, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingFloat(fcid, v, P_NORMAL, type, nullptr, 60);
}
inline void ItemU32(FOURCHARID fcid, U32 v, DATA_TYPE type)
{
    H_DATABASE_bUpdateEverythingU32(fcid, v, P_NORMAL, type, nullptr, 60);
}
// The item keeps its value but times out.
inline void TimeOut(FOURCHARID fcid)
{
    DB_DATA_TYPE v;
    DB_ATTRIBUTES a{};
    ASSERT_TRUE(H_DATABASE_bFetch(fcid, &v, nullptr, &a));
    H_DATABASE_bUpdateEverything(fcid, v, P_NORMAL, a.DataType, nullptr, 1);
    L_CLOCK_Advance(5000);
    H_DATABASE_vSendAllInvalidData();
}
// A descriptor naming an item, and a selection setting naming a descriptor.
inline void Descriptor(FOURCHARID key, FOURCHARID item)
{
    H_DATABASE_bUpdateEverythingU32(key, item, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
}
inline void Select(FOURCHARID setting, FOURCHARID descriptor)
{
    H_DATABASE_bUpdateEverythingU32(setting, descriptor, P_NORMAL, D_FCID, nullptr, DB_NEVER_EXPIRES);
}
inline void View(S32 view, S32 pane = SPLIT_FULL_WINDOW)
{
    Signed(FCID_CVEW, view);
    Signed(FCID_CVAS, pane);
}
inline void Navigating(bool on) { ItemU32(FCID_INIP, on ? 1 : 0, D_UNKNOWN); }

// A fresh dictionary: 8-bit text, "Off" everywhere, blink phase on.
inline void Reset()
{
    InitOnce();
    H_DATABASE_vInit();
    tinfo::ResetState();
    U_WSTRING_vSetUnicodeLanguage(FALSE);
    T_INFO_vSetBlinkState(TRUE);
    T_INFO_vClearBoxRenderers();
    for (FOURCHARID f : {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4, FCID_SIS5, FCID_SC50, FCID_SC51, FCID_SC52,
                         FCID_SC53, FCID_SC54})
        Select(f, 0);
    Setting(FCID_SFMT, SMALL_TENTHS);
    Mirror(FCID_SPAL, 1);
}

// The 800 x 480 page, cleared to one colour.
struct Page {
    BITMAP* bm = G_BUFFERS_pCreateFullScreenBitmap();
    COLOR ground;
    explicit Page(COLOR c = 0x1234) : ground(c) { Clear(); }
    ~Page() { G_BUFFERS_vFreeFullScreenBitmap(bm); }
    Page(const Page&) = delete;
    void Clear() { G_BMP_vSet(bm, ground); }
    COLOR At(S32 x, S32 y) const { return *G_BITMAP_pcolLogical(bm, x, y); }
    // Pixels of colour c (or, with `other`, of any colour but the ground) in a rectangle.
    int Count(S32 x0, S32 y0, S32 x1, S32 y1, COLOR c) const
    {
        int n = 0;
        for (S32 y = y0; y <= y1; y++)
            for (S32 x = x0; x <= x1; x++)
                n += At(x, y) == c;
        return n;
    }
    int Drawn(S32 x0, S32 y0, S32 x1, S32 y1) const
    {
        int n = 0;
        for (S32 y = y0; y <= y1; y++)
            for (S32 x = x0; x <= x1; x++)
                n += At(x, y) != ground;
        return n;
    }
    // The page as an RGB PNG (reference pictures, and a look at a failure).
    bool Save(const std::string& path) const
    {
        std::vector<png_byte> rgb;
        for (S32 y = SCREEN_HEIGHT - 1; y >= 0; y--)
            for (S32 x = 0; x < SCREEN_WIDTH; x++) {
                const COLOR v = At(x, y);
                const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                rgb.push_back((png_byte)((r << 3) | (r >> 2)));
                rgb.push_back((png_byte)((g << 2) | (g >> 4)));
                rgb.push_back((png_byte)((b << 3) | (b >> 2)));
            }
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = SCREEN_WIDTH;
        img.height = SCREEN_HEIGHT;
        img.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    }
    bool Same(const Page& o) const
    {
        for (S32 y = 0; y < SCREEN_HEIGHT; y++)
            for (S32 x = 0; x < SCREEN_WIDTH; x++)
                if (At(x, y) != o.At(x, y))
                    return false;
        return true;
    }
    // Left-most and right-most columns holding colour c within rows y0..y1; -1 when none.
    std::pair<S32, S32> Columns(S32 y0, S32 y1, COLOR c) const
    {
        S32 lo = -1, hi = -1;
        for (S32 x = 0; x < SCREEN_WIDTH; x++)
            for (S32 y = y0; y <= y1; y++)
                if (At(x, y) == c) {
                    if (lo < 0)
                        lo = x;
                    hi = x;
                    break;
                }
        return {lo, hi};
    }
};

inline COLOR Entry(U32 n) { return gCOLOR_pcolColorTable[n]; }

} // namespace infoscene
