// TrueType text through FreeType's cache subsystem, memory from the pools.
#include "graphics/g_truetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H
#include FT_SYSTEM_H
#include FT_SIZES_H

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/u_model.h"
#include "core/u_unicode.h"
#include "core/u_wstring.h"
#include "graphics/g_image32.h"
#include "graphics/g_string.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"

namespace {

struct FontFaceDescriptor {
    const U8* pData;
    FT_Long nSize;
    FT_Face face;
};

struct FontInfo {
    FTC_ScalerRec scaler;
    FTC_ImageTypeRec imageType;
};

// The largest pool block; FreeType gets an error instead of the fatal path.
constexpr U32 LARGEST_POOL_BLOCK = 819896;

FontFaceDescriptor s_FontFaceDesciptor[3];
FontInfo s_FontInfo[3][TRUETYPE_SIZES];
S32 s_s32Heights[TRUETYPE_SIZES];
std::atomic<int> s_nCharmap{0};
// A map this thread reads 8-bit texts through instead of s_nCharmap; -1 none.
thread_local int t_nThreadCharmap = -1;
std::atomic<BOOLEAN> s_bASCII{FALSE};
S32 s_s32FixedWidths[3][256];
BOOLEAN s_bDomestic = FALSE;
BOOLEAN s_bReady = FALSE;

FT_Library s_FontLibrary = nullptr;
FT_Memory s_pMemory = nullptr;
FTC_Manager s_ftc_Manager = nullptr;
FTC_SBitCache s_sbits_cache = nullptr;
FTC_CMapCache s_cmap_cache = nullptr;

// Device character set (both variants) to Unicode; 0 where a set lacks the code.
U16 s_au16DeviceToUnicode[2][256];

enum GLYPH_LOOKUP {
    GLYPH_8BIT, // device set through the selected map, or plain codes in ASCII mode
    GLYPH_CMAP, // device set through the selected map only
    GLYPH_WIDE, // Unicode units through the Unicode face
};

struct GLYPH_BITMAP {
    int width;
    int rows;
    int pitch;
    int top;
    const U8* buffer;
    int nKept; // its entry among the frame's kept bitmaps; -1 when not kept
};

void* ft_alloc(FT_Memory, long size)
{
    if (size <= 0 || (unsigned long)size > LARGEST_POOL_BLOCK)
        return nullptr;
    return H_MEMORY_pvMalloc((U32)size);
}

void ft_free(FT_Memory, void* block)
{
    if (block != nullptr)
        H_MEMORY_vFree(block);
}

void* ft_realloc(FT_Memory, long, long new_size, void* block)
{
    if (new_size <= 0 || (unsigned long)new_size > LARGEST_POOL_BLOCK)
        return nullptr;
    return H_MEMORY_pvRealloc(block, (U32)new_size);
}

FT_Memory G_TRUETYPE_pNewMemory()
{
    FT_Memory memory = static_cast<FT_Memory>(H_MEMORY_pvMalloc(sizeof(FT_MemoryRec_)));
    memory->user = nullptr;
    memory->alloc = ft_alloc;
    memory->free = ft_free;
    memory->realloc = ft_realloc;
    return memory;
}

void G_TRUETYPE_vDoneMemory(FT_Memory memory)
{
    H_MEMORY_vFree(memory);
}

int nFaceIndex(FTC_FaceID id)
{
    for (int f = 0; f < 3; f++)
        if (id == &s_FontFaceDesciptor[f])
            return f;
    return -1;
}

FT_Error G_TRUETYPE_FaceRequester(FTC_FaceID face_id, FT_Library library, FT_Pointer request_data, FT_Face* aface)
{
    (void)request_data;
    int f = nFaceIndex(face_id);
    if (f < 0 || s_FontFaceDesciptor[f].pData == nullptr) {
        log_me("Unknown face id: %p\n", face_id);
        return 1;
    }
    FontFaceDescriptor& d = s_FontFaceDesciptor[f];
    if (d.face == nullptr) {
        FT_Error e = FT_New_Memory_Face(library, d.pData, d.nSize, 0, &d.face);
        if (e != 0) {
            d.face = nullptr;
            return e;
        }
    }
    *aface = d.face;
    if (f == 2)
        return FT_Select_Charmap(d.face, FT_ENCODING_UNICODE);
    return 0;
}

// The cache manager closes the faces it was handed when it goes.
void vForgetFaces()
{
    for (auto& d : s_FontFaceDesciptor)
        d.face = nullptr;
}

using FontLock = L_MUTEX_Scope<RES_TRUETYPE_FONT>;

const FontInfo* pInfoOf(const FONT_DEF* pFont)
{
    if (pFont == nullptr || !s_bReady)
        return nullptr;
    return reinterpret_cast<const FontInfo*>(pFont->pu8TTFdata);
}

FT_Face pFaceOf(int f)
{
    FT_Face face = nullptr;
    if (s_FontFaceDesciptor[f].pData == nullptr)
        return nullptr;
    if (FTC_Manager_LookupFace(s_ftc_Manager, &s_FontFaceDesciptor[f], &face) != 0)
        return nullptr;
    return face;
}

// Index of the face's Unicode map (selected when the face was opened).
int nUnicodeMap(FTC_FaceID id)
{
    int f = nFaceIndex(id);
    FT_Face face = f < 0 ? nullptr : pFaceOf(f);
    if (face == nullptr || face->charmap == nullptr)
        return -1;
    return FT_Get_Charmap_Index(face->charmap);
}


BOOLEAN bLookupSize(const FONT_DEF* pFont, FT_Size* pSize)
{
    const FontInfo* info = pInfoOf(pFont);
    // A size of no pixels has nothing to draw.
    if (info == nullptr || info->scaler.height == 0)
        return FALSE;
    return FTC_Manager_LookupSize(s_ftc_Manager, const_cast<FTC_Scaler>(&info->scaler), pSize) == 0;
}

FT_UInt uGlyph(const FONT_DEF* pFont, U32 code, GLYPH_LOOKUP eLookup)
{
    const FontInfo* info = pInfoOf(pFont);
    if (info == nullptr)
        return 0;
    if (eLookup == GLYPH_WIDE) {
        FT_Face uni = pFaceOf(2);
        return uni == nullptr ? 0 : FT_Get_Char_Index(uni, code);
    }
    if (eLookup == GLYPH_8BIT && s_bASCII.load(std::memory_order_relaxed)) {
        FT_Face bold = pFaceOf(0);
        return bold == nullptr ? 0 : FT_Get_Char_Index(bold, code);
    }
    // The faces are read through their Unicode map: device code -> Unicode -> glyph.
    int map = t_nThreadCharmap >= 0 ? t_nThreadCharmap : s_nCharmap.load(std::memory_order_relaxed);
    U32 u = map < 2 ? s_au16DeviceToUnicode[map][code & 0xFF] : (code & 0xFF);
    if (u == 0)
        return 0;
    int cmap = nUnicodeMap(info->scaler.face_id);
    if (cmap < 0)
        return 0;
    return FTC_CMapCache_Lookup(s_cmap_cache, info->scaler.face_id, cmap, u);
}

BOOLEAN bGlyphBitmap(const FONT_DEF* pFont, FT_UInt glyph, GLYPH_BITMAP* pOut)
{
    pOut->nKept = -1;
    const FontInfo* info = pInfoOf(pFont);
    if (info == nullptr)
        return FALSE;
    FTC_SBit sbit = nullptr;
    if (FTC_SBitCache_Lookup(s_sbits_cache, const_cast<FTC_ImageType>(&info->imageType), glyph, &sbit, nullptr) != 0)
        return FALSE;
    if (sbit->buffer != nullptr || sbit->width != 255) {
        pOut->width = sbit->width;
        pOut->rows = sbit->height;
        pOut->pitch = sbit->pitch;
        pOut->top = sbit->top;
        pOut->buffer = sbit->buffer;
        return TRUE;
    }
    // Too large for the small-bitmap cache (advance or top beyond 127
    // pixels): render it on the spot instead of losing it.
    FT_Size size;
    if (!bLookupSize(pFont, &size) || FT_Activate_Size(size) != 0)
        return FALSE;
    if (FT_Load_Glyph(size->face, glyph, FT_LOAD_RENDER) != 0)
        return FALSE;
    const FT_Bitmap& bm = size->face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        return FALSE;
    pOut->width = (int)bm.width;
    pOut->rows = (int)bm.rows;
    pOut->pitch = bm.pitch;
    pOut->top = size->face->glyph->bitmap_top;
    pOut->buffer = bm.buffer;
    return TRUE;
}

S32 s32Kerning(const FONT_DEF* pFont, FT_UInt prev, FT_UInt glyph)
{
    FT_Size size;
    if (prev == 0 || !bLookupSize(pFont, &size))
        return 0;
    FT_Vector delta;
    if (FT_Get_Kerning(size->face, prev, glyph, FT_KERNING_UNFITTED, &delta) != 0)
        return 0;
    return (S32)(delta.x >> 6);
}

// ---- the frame's glyphs ----
// A frame of many short texts in a few fonts (the chart overlay's names)
// looks each glyph up once: its index, a copy of its bitmap and the kerning
// of the pairs met. Only the thread that opened the frame reads it, always
// under the font lock; the copies outlive FreeType's own small cache.

constexpr U32 kFrameGlyphs = 512;      // power of two
constexpr U32 kFramePairs = 1024;      // power of two
constexpr U32 kFrameBitmapBytes = 128 * 1024;
constexpr U32 kOutlineCells = 8192;    // an outlined text's box, one cell a pixel
constexpr U32 kOutlineGlyphs = 64;
constexpr U32 kOutlineBoxCells = 32768; // the kept glyphs' outline boxes
constexpr U32 kNoBox = 0xFFFFFFFF;

struct FrameGlyph {
    const FONT_DEF* pFont;
    U32 code;
    int nMapKey;
    FT_UInt id;
};
struct FrameBitmap {
    const FONT_DEF* pFont;
    FT_UInt id;
    GLYPH_BITMAP bm;
    // Where its outline box starts among the frame's boxes, plus one: 0 not
    // made yet, kNoBox no room.
    U32 u32Box;
};
struct FramePair {
    const FONT_DEF* pFont;
    FT_UInt prev;
    FT_UInt id;
    S32 s32Kern;
};
struct FrameCache {
    FrameGlyph glyphs[kFrameGlyphs];
    FrameBitmap bitmaps[kFrameGlyphs];
    FramePair pairs[kFramePairs];
    U8 bytes[kFrameBitmapBytes];
    U32 u32Used;
    // Per pixel of an outlined text, five planes: the alphas of its four
    // outline draws and of the text draw, in the order they are blended.
    U8 outline[5 * kOutlineCells];
    // Per kept glyph, the same five planes over its bitmap grown by a pixel
    // on each side: a text's planes are its glyphs' boxes or-ed together,
    // since no two glyphs of one draw cover a pixel.
    U8 boxes[5 * kOutlineBoxCells];
    U32 u32BoxUsed; // cells
};

FrameCache* s_pFrame = nullptr; // owned while a frame is open
bool s_bFrameOwnerSet = false;
std::thread::id s_FrameOwner;
U32 s_u32FrameDepth = 0;

// Forgets every glyph; the byte store is reused from its start.
void vClearFrame()
{
    if (s_pFrame == nullptr)
        return;
    memset(s_pFrame->glyphs, 0, sizeof s_pFrame->glyphs);
    memset(s_pFrame->bitmaps, 0, sizeof s_pFrame->bitmaps);
    memset(s_pFrame->pairs, 0, sizeof s_pFrame->pairs);
    s_pFrame->u32Used = 0;
    s_pFrame->u32BoxUsed = 0;
}

FrameCache* pFrameCache()
{
    if (s_pFrame == nullptr || !s_bFrameOwnerSet || s_FrameOwner != std::this_thread::get_id())
        return nullptr;
    return s_pFrame;
}

U32 u32Slot(const void* p, U32 a, U32 b, U32 mask)
{
    uintptr_t h = reinterpret_cast<uintptr_t>(p) >> 4;
    h = h * 0x9E3779B1u ^ a * 0x85EBCA6Bu ^ b * 0xC2B2AE35u;
    return (U32)(h ^ (h >> 15)) & mask;
}

// Which map an 8-bit code goes through now: the glyph of a code follows it.
int nMapKey(GLYPH_LOOKUP eLookup)
{
    if (eLookup == GLYPH_WIDE)
        return 3;
    if (eLookup == GLYPH_8BIT && s_bASCII.load(std::memory_order_relaxed))
        return 4;
    return t_nThreadCharmap >= 0 ? t_nThreadCharmap : s_nCharmap.load(std::memory_order_relaxed);
}

FT_UInt uFrameGlyph(const FONT_DEF* pFont, U32 code, GLYPH_LOOKUP eLookup)
{
    FrameCache* c = pFont != nullptr ? pFrameCache() : nullptr;
    if (c == nullptr)
        return uGlyph(pFont, code, eLookup);
    const int key = nMapKey(eLookup);
    FrameGlyph& g = c->glyphs[u32Slot(pFont, code, (U32)key, kFrameGlyphs - 1)];
    if (g.pFont == pFont && g.code == code && g.nMapKey == key)
        return g.id;
    const FT_UInt id = uGlyph(pFont, code, eLookup);
    g = FrameGlyph{pFont, code, key, id};
    return id;
}

BOOLEAN bFrameGlyphBitmap(const FONT_DEF* pFont, FT_UInt glyph, GLYPH_BITMAP* pOut)
{
    FrameCache* c = pFont != nullptr ? pFrameCache() : nullptr;
    if (c == nullptr)
        return bGlyphBitmap(pFont, glyph, pOut);
    FrameBitmap& b = c->bitmaps[u32Slot(pFont, glyph, 0, kFrameGlyphs - 1)];
    if (b.pFont == pFont && b.id == glyph) {
        *pOut = b.bm;
        return TRUE;
    }
    if (!bGlyphBitmap(pFont, glyph, pOut))
        return FALSE;
    // Only rows read top to bottom are copied; anything else is read from FreeType each time.
    const U32 bytes = pOut->pitch > 0 && pOut->rows > 0 ? (U32)pOut->pitch * (U32)pOut->rows : 0;
    if (pOut->buffer != nullptr && (pOut->pitch <= 0 || pOut->rows <= 0 || bytes > kFrameBitmapBytes - c->u32Used))
        return TRUE;
    GLYPH_BITMAP kept = *pOut;
    if (pOut->buffer != nullptr) {
        memcpy(c->bytes + c->u32Used, pOut->buffer, bytes);
        kept.buffer = c->bytes + c->u32Used;
        c->u32Used += bytes;
    }
    kept.nKept = (int)(&b - c->bitmaps);
    b = FrameBitmap{pFont, glyph, kept, 0};
    *pOut = kept;
    return TRUE;
}

S32 s32FrameKerning(const FONT_DEF* pFont, FT_UInt prev, FT_UInt glyph)
{
    FrameCache* c = pFont != nullptr ? pFrameCache() : nullptr;
    if (c == nullptr || prev == 0)
        return s32Kerning(pFont, prev, glyph);
    FramePair& k = c->pairs[u32Slot(pFont, prev, glyph, kFramePairs - 1)];
    if (k.pFont == pFont && k.prev == prev && k.id == glyph)
        return k.s32Kern;
    const S32 kern = s32Kerning(pFont, prev, glyph);
    k = FramePair{pFont, prev, glyph, kern};
    return kern;
}

// bAllowWide FALSE: the text is 8-bit whatever the wide-text mode.
U32 u32Width(const char* pText, const FONT_DEF* pFont, bool bAllowWide = true);

S32 s32FixedWidth(int row, U32 size)
{
    return size < 256 ? s_s32FixedWidths[row][size] : 0;
}

} // namespace

// ---- tables ----------------------------------------------------------------

FONT_DEF myriad_pro_fonts[2][TRUETYPE_SIZES];
FONT_DEF arialuni_fonts[1][TRUETYPE_SIZES];

#define G_TRUETYPE_DEFINE_SIZE(n)                                                                                      \
    const FONT_DEF* const myriad_pro_size##n##_font_def_ptr = &myriad_pro_fonts[1][n];                                 \
    const FONT_DEF* const myriad_pro_bold_size##n##_font_def_ptr = &myriad_pro_fonts[0][n];                            \
    const FONT_DEF* const arialuni_size##n##_font_def_ptr = &arialuni_fonts[0][n];
G_TRUETYPE_DEFINE_SIZE(12)
G_TRUETYPE_DEFINE_SIZE(14)
G_TRUETYPE_DEFINE_SIZE(16)
G_TRUETYPE_DEFINE_SIZE(17)
G_TRUETYPE_DEFINE_SIZE(19)
G_TRUETYPE_DEFINE_SIZE(21)
G_TRUETYPE_DEFINE_SIZE(26)
G_TRUETYPE_DEFINE_SIZE(32)
G_TRUETYPE_DEFINE_SIZE(38)
G_TRUETYPE_DEFINE_SIZE(44)
G_TRUETYPE_DEFINE_SIZE(57)
G_TRUETYPE_DEFINE_SIZE(62)
G_TRUETYPE_DEFINE_SIZE(71)
G_TRUETYPE_DEFINE_SIZE(76)
G_TRUETYPE_DEFINE_SIZE(100)
G_TRUETYPE_DEFINE_SIZE(133)
G_TRUETYPE_DEFINE_SIZE(161)
#undef G_TRUETYPE_DEFINE_SIZE
const FONT_DEF* const myriad_pro_bold_size9_font_def_ptr = &myriad_pro_fonts[0][9];
const FONT_DEF* const arialuni_size9_font_def_ptr = &arialuni_fonts[0][9];

static void vBuildDeviceSetTables()
{
    memset(s_au16DeviceToUnicode, 0, sizeof(s_au16DeviceToUnicode));
    // Set 1 holds each code once. Set 2 gives twelve codes both to a Latin
    // letter none of its languages writes and to a Cyrillic one: the
    // Cyrillic letter, the later row, is the glyph its map draws.
    for (int r = 0; r < UNICODE_TABLE_ROWS; r++) {
        const UNICODE_TABLE_ROW& row = Unicode_Table_Hex[r];
        if (row.u8FontSet1 != 0 && s_au16DeviceToUnicode[0][row.u8FontSet1] == 0)
            s_au16DeviceToUnicode[0][row.u8FontSet1] = row.u16Unicode;
        if (row.u8FontSet2 != 0)
            s_au16DeviceToUnicode[1][row.u8FontSet2] = row.u16Unicode;
    }
}

static void vFillMetrics(FONT_DEF* row)
{
    for (int j = 0; j < TRUETYPE_SIZES; j++) {
        FT_Size size;
        if (!bLookupSize(&row[j], &size))
            continue;
        row[j].u32Ascender = (U32)(size->metrics.height / 64);
        row[j].u32Descender = (U32)(-(size->metrics.descender / 64));
        row[j].u32MaxWidth = (U32)(size->metrics.max_advance / 64);
    }
}

// The width of "0" in the style's Myriad face at every size, as an 8-bit
// text whatever the text mode is while the fonts are set up.
static void vFillFixedWidths(int row, U32 style)
{
    for (U32 s = 0; s < 256; s++)
        s_s32FixedWidths[row][s] =
            s > 0 && s < TRUETYPE_SIZES ? (S32)u32Width("0", &myriad_pro_fonts[style == 1 ? 1 : 0][s], false) : 0;
}

BOOLEAN G_TRUETYPE_bInit(void)
{
    FontLock lock;
    if (s_bReady)
        return TRUE;
    s_bDomestic = MODEL_bDomesticModel();
    vBuildDeviceSetTables();

    const FONT_DEF* files[3] = {&MyriadPro_Bold_Cvlcoding, &MyriadPro_Regular_Cvlcoding, &ARIALUNI};
    int faces = s_bDomestic ? 2 : 3;
    memset(s_FontFaceDesciptor, 0, sizeof(s_FontFaceDesciptor));
    memset(myriad_pro_fonts, 0, sizeof(myriad_pro_fonts));
    memset(arialuni_fonts, 0, sizeof(arialuni_fonts));
    memset(s_FontInfo, 0, sizeof(s_FontInfo));
    memset(s_s32FixedWidths, 0, sizeof(s_s32FixedWidths));
    for (int f = 0; f < faces; f++) {
        s_FontFaceDesciptor[f].pData = files[f]->pu8TTFdata;
        s_FontFaceDesciptor[f].nSize = (FT_Long)files[f]->u32MaxWidth;
    }
    for (int f = 0; f < faces; f++) {
        FONT_DEF* row = f < 2 ? myriad_pro_fonts[f] : arialuni_fonts[0];
        for (int j = 0; j < TRUETYPE_SIZES; j++) {
            s_s32Heights[j] = j * 60 / 44;
            FontInfo& fi = s_FontInfo[f][j];
            fi.scaler.face_id = &s_FontFaceDesciptor[f];
            fi.scaler.width = fi.scaler.height = (FT_UInt)s_s32Heights[j];
            fi.scaler.pixel = 1;
            fi.scaler.x_res = fi.scaler.y_res = 0;
            fi.imageType.face_id = &s_FontFaceDesciptor[f];
            fi.imageType.width = fi.imageType.height = s_s32Heights[j];
            fi.imageType.flags = FT_LOAD_RENDER;
            row[j].pu8TTFdata = reinterpret_cast<const U8*>(&fi);
            row[j].u32Height = (U32)j;
        }
    }

    s_pMemory = G_TRUETYPE_pNewMemory();
    if (FT_New_Library(s_pMemory, &s_FontLibrary) != 0) {
        G_TRUETYPE_vDoneMemory(s_pMemory);
        s_pMemory = nullptr;
        s_FontLibrary = nullptr;
        return FALSE;
    }
    FT_Add_Default_Modules(s_FontLibrary);
    FT_Set_Default_Properties(s_FontLibrary);
    FT_Error e = s_bDomestic ? FTC_Manager_New(s_FontLibrary, 2, 4, 0x40000, G_TRUETYPE_FaceRequester, nullptr,
                                               &s_ftc_Manager)
                             : FTC_Manager_New(s_FontLibrary, 3, 1, 0x8000, G_TRUETYPE_FaceRequester, nullptr,
                                               &s_ftc_Manager);
    if (e == 0)
        e = FTC_SBitCache_New(s_ftc_Manager, &s_sbits_cache);
    if (e == 0)
        e = FTC_CMapCache_New(s_ftc_Manager, &s_cmap_cache);
    if (e != 0) {
        G_TRUETYPE_vDone();
        return FALSE;
    }
    s_bReady = TRUE;

    vFillMetrics(myriad_pro_fonts[0]);
    vFillMetrics(myriad_pro_fonts[1]);
    vFillFixedWidths(0, 0);
    vFillFixedWidths(1, 1);
    if (!s_bDomestic) {
        vFillMetrics(arialuni_fonts[0]);
        vFillFixedWidths(2, 0);
    }
    return TRUE;
}

void G_TRUETYPE_vDone(void)
{
    FontLock lock;
    s_bReady = FALSE;
    vClearFrame(); // glyph numbers are the old faces'
    if (s_ftc_Manager != nullptr)
        FTC_Manager_Done(s_ftc_Manager);
    s_ftc_Manager = nullptr;
    s_sbits_cache = nullptr;
    s_cmap_cache = nullptr;
    vForgetFaces();
    if (s_FontLibrary != nullptr)
        FT_Done_Library(s_FontLibrary);
    s_FontLibrary = nullptr;
    if (s_pMemory != nullptr)
        G_TRUETYPE_vDoneMemory(s_pMemory);
    s_pMemory = nullptr;
    memset(myriad_pro_fonts, 0, sizeof(myriad_pro_fonts));
    memset(arialuni_fonts, 0, sizeof(arialuni_fonts));
    s_nCharmap = 0;
    s_bASCII = FALSE;
}

void G_TRUETYPE_vBeginFrameGlyphs(void)
{
    FontLock lock;
    if (s_bFrameOwnerSet && s_FrameOwner != std::this_thread::get_id())
        return; // another thread's frame: this one draws uncached
    if (s_u32FrameDepth++ > 0)
        return;
    s_FrameOwner = std::this_thread::get_id();
    s_bFrameOwnerSet = true;
    if (s_pFrame == nullptr)
        s_pFrame = new (std::nothrow) FrameCache; // without it, texts draw uncached
    vClearFrame();
}

void G_TRUETYPE_vEndFrameGlyphs(void)
{
    FontLock lock;
    if (!s_bFrameOwnerSet || s_FrameOwner != std::this_thread::get_id() || s_u32FrameDepth == 0)
        return;
    if (--s_u32FrameDepth == 0)
        s_bFrameOwnerSet = false;
}

void G_TRUETYPE_vSelectFontSet(int nSelectSet)
{
    s_nCharmap = (nSelectSet == 1 || nSelectSet == 2) ? nSelectSet : 0;
}

void G_TRUETYPE_vSetASCIIMode(BOOLEAN bASCII)
{
    s_bASCII = bASCII;
}

int G_TRUETYPE_nSetThreadFontSet(int nSet)
{
    const int before = t_nThreadCharmap;
    t_nThreadCharmap = nSet == 0 || nSet == 1 ? nSet : -1;
    return before;
}

int G_TRUETYPE_nGetCharmap(void)
{
    return s_nCharmap;
}

// ---- measuring and drawing -------------------------------------------------

namespace {

// One step of a text: a space, a glyph, or a character without a glyph.
struct TextWalker {
    const U8* p;
    U32 len;
    U32 pos = 0;
    bool wide;
    GLYPH_LOOKUP eLookup;

    // bAllowWide: the text follows the wide-text mode; else it is always 8-bit.
    TextWalker(const char* text, GLYPH_LOOKUP lookup, bool bAllowWide = true)
        : p(reinterpret_cast<const U8*>(text)), eLookup(lookup)
    {
        wide = bAllowWide && U_WSTRING_bIsUnicodeLanguage();
        len = text == nullptr ? 0 : wide ? U_WSTRING_u32w_strlen(text, FALSE) : (U32)strlen(text);
        if (wide)
            len &= ~1u;
    }
    // FALSE at the end; else *pbSpace or the glyph (0 when the face lacks it).
    bool Next(const FONT_DEF* pFont, bool* pbSpace, FT_UInt* pGlyph)
    {
        if (pos >= len)
            return false;
        U32 code;
        if (wide) {
            code = ((U32)p[pos] << 8) | p[pos + 1];
            pos += 2;
            *pbSpace = code == 0x0020 || code == 0x3000;
        } else {
            code = p[pos++];
            *pbSpace = code == 0x20;
        }
        *pGlyph = *pbSpace ? 0 : uFrameGlyph(pFont, code, wide ? GLYPH_WIDE : eLookup);
        return true;
    }
};

// Walks the pen along a text from x: a space moves it half the font's
// height, a character without a glyph is passed over and kerning applies
// between glyphs. `glyph(x, bm)` gets each glyph there is a bitmap of at
// its pen position and returns false to stop there; the pen then moves
// past it. Returns where the pen ends.
template <class Fn> S32 s32WalkPen(const char* pText, const FONT_DEF* pFont, S32 x, Fn glyph, bool bAllowWide = true)
{
    const U32 gap = pFont->u32Height / 64 + 1;
    FT_UInt prev = 0, id;
    bool space;
    TextWalker w(pText, GLYPH_8BIT, bAllowWide);
    while (w.Next(pFont, &space, &id)) {
        if (space) {
            x += (S32)(pFont->u32Height / 2);
            prev = 0;
            continue;
        }
        if (id == 0) {
            prev = 0;
            continue;
        }
        x += s32FrameKerning(pFont, prev, id);
        prev = id;
        GLYPH_BITMAP bm;
        if (!bFrameGlyphBitmap(pFont, id, &bm))
            continue;
        if (!glyph(x, bm))
            break;
        x += bm.width + (S32)gap;
    }
    return x;
}

U32 u32Width(const char* pText, const FONT_DEF* pFont, bool bAllowWide)
{
    FontLock lock;
    FT_Size size;
    if (!bLookupSize(pFont, &size))
        return 0;
    return (U32)s32WalkPen(pText, pFont, 0, [](S32, const GLYPH_BITMAP&) { return true; }, bAllowWide);
}

// Draws the text with its baseline's left end at the anchor; returns the
// pen position after the last glyph, or the anchor's x when nothing is drawn.
S32 s32Put(BITMAP* pBmp, const char* pText, const POINT* pAnchor, COLOR colorText, const FONT_DEF* pFont)
{
    if (pBmp == nullptr || pAnchor == nullptr || pText == nullptr)
        return pAnchor == nullptr ? 0 : pAnchor->x;
    if (pAnchor->x < pBmp->s32ClipLeft || pAnchor->x > pBmp->s32ClipRight)
        return pAnchor->x;
    FontLock lock;
    FT_Size size;
    if (!bLookupSize(pFont, &size))
        return pAnchor->x;
    // A text ending exactly at the left edge draws nothing; only an anchor at
    // or left of it can end there, so the width is measured only then.
    if (pAnchor->x >= pBmp->pixels_wide || (pAnchor->x <= 0 && pAnchor->x + (S32)u32Width(pText, pFont) == 0))
        return pAnchor->x;

    const U32 tr = colorText >> 11, tg = (colorText >> 5) & 0x3F, tb = colorText & 0x1F;
    const S64 stride = pBmp->__u32PixelWidthOfBuffer;
    const S64 bufRows = pBmp->__u32PixelHeightOfBuffer;
    COLOR* pixels = reinterpret_cast<COLOR*>(pBmp->pBuffer);
    return s32WalkPen(pText, pFont, pAnchor->x, [&](S32 x, const GLYPH_BITMAP& bm) {
        S32 y0 = pAnchor->y + bm.top - bm.rows;
        if (y0 + bm.rows >= pBmp->pixels_high || y0 < 0)
            return false;
        S32 cols = bm.width < pBmp->pixels_wide - x ? bm.width : pBmp->pixels_wide - x;
        for (S32 i = 0; i < bm.rows && bm.buffer != nullptr; i++) {
            const U8* src = bm.buffer + (S64)(bm.rows - 1 - i) * bm.pitch;
            S64 row = (S64)pBmp->pixels_high_full_screen - 1 - (y0 + i);
            if (row < 0 || row >= bufRows)
                continue;
            COLOR* dst = pixels + row * stride;
            // Only the columns inside the buffer's row.
            const S32 kFirst = x < 0 ? (S32)std::min<S64>(-(S64)x, cols) : 0;
            const S32 kEnd = (S32)std::max<S64>(std::min<S64>(cols, stride - x), kFirst);
            for (S32 k = kFirst; k < kEnd; k++) {
                U32 a = src[k];
                S64 col = (S64)x + k;
                if (a == 0)
                    continue;
                if (a == 255) {
                    dst[col] = colorText;
                    continue;
                }
                COLOR o = dst[col];
                U32 r = (a * tr + (255 - a) * (o >> 11)) / 255;
                U32 g = (a * tg + (255 - a) * ((o >> 5) & 0x3F)) / 255;
                U32 b = (a * tb + (255 - a) * (o & 0x1F)) / 255;
                dst[col] = (COLOR)((r << 11) | (g << 5) | b);
            }
        }
        return true;
    });
}

// The four outline draws of an outlined text, in their order, then the text.
constexpr S32 kOutlineDX[5] = {-1, 1, -1, 1, 0};
constexpr S32 kOutlineDY[5] = {-1, 1, 1, -1, 0};

// A 5-6-5 pixel as three 16-bit lanes (red, green, blue), so that one blend
// of s32Put works on all three at once.
constexpr U64 kLaneLow = 0x000000FF00FF00FFull;
constexpr U64 kLaneOne = 0x0000000100010001ull;
inline U64 u64Lanes(COLOR c)
{
    return (U64)(c >> 11) | ((U64)((c >> 5) & 0x3F) << 16) | ((U64)(c & 0x1F) << 32);
}
inline COLOR colFromLanes(U64 v)
{
    return (COLOR)(((v & 0xFF) << 11) | (((v >> 16) & 0xFF) << 5) | ((v >> 32) & 0xFF));
}
// s32Put's (a * c + (255 - a) * o) / 255 in each lane: a lane holds at most
// 255 * 63, where x / 255 is (x + 1 + (x >> 8)) >> 8. At alpha 0 it keeps o
// and at 255 it gives c, as s32Put's skip and store do.
inline U64 u64Blend(U64 o, U64 c, U32 a)
{
    const U64 x = a * c + (255 - a) * o;
    return ((x + kLaneOne + ((x >> 8) & kLaneLow)) >> 8) & kLaneLow;
}

struct PlacedGlyph {
    S32 x;
    GLYPH_BITMAP bm;
};

// Bytes a row of an outline box takes: its width + 2 cells rounded up to
// whole words, so that a row is or-ed into a text's cells a word at a time.
S32 s32BoxStride(const GLYPH_BITMAP& bm)
{
    return (bm.width + 2 + 7) & ~7;
}

// The outline box of a kept glyph, made on first use: (width + 2) by
// (rows + 2) cells, rows from the bottom, one plane per draw. NULL when the
// frame has no room left for it.
const U8* pOutlineBox(FrameCache* c, const GLYPH_BITMAP& bm)
{
    if (bm.nKept < 0 || bm.nKept >= (int)kFrameGlyphs)
        return nullptr;
    FrameBitmap& kept = c->bitmaps[bm.nKept];
    if (kept.u32Box == kNoBox || kept.bm.buffer != bm.buffer)
        return nullptr;
    if (kept.u32Box != 0)
        return c->boxes + 5 * (S64)(kept.u32Box - 1);
    const U32 bw = (U32)s32BoxStride(bm), cells = bw * ((U32)bm.rows + 2);
    if (cells > kOutlineBoxCells - c->u32BoxUsed) {
        kept.u32Box = kNoBox;
        return nullptr;
    }
    U8* box = c->boxes + 5 * (S64)c->u32BoxUsed;
    memset(box, 0, 5 * (size_t)cells);
    for (int k = 0; k < 5; k++)
        for (S32 r = 0; r < bm.rows; r++)
            memcpy(box + k * cells + (r + 1 + kOutlineDY[k]) * bw + 1 + kOutlineDX[k],
                   bm.buffer + (S64)(bm.rows - 1 - r) * bm.pitch, (size_t)bm.width);
    kept.u32Box = c->u32BoxUsed + 1;
    c->u32BoxUsed += cells;
    return box;
}

// dst |= src over n bytes, eight at a time.
inline void vOrBytes(U8* dst, const U8* src, S32 n)
{
    S32 j = 0;
    for (; j + 8 <= n; j += 8) {
        U64 a, b;
        memcpy(&a, dst + j, sizeof a);
        memcpy(&b, src + j, sizeof b);
        a |= b;
        memcpy(dst + j, &a, sizeof a);
    }
    for (; j < n; j++)
        dst[j] |= src[j];
}

// The five planes of a glyph's outline box (bh rows of n bytes each) or-ed
// into a text's cells at `at` in plane 0. N: n known when compiled, so that
// the rows need no loop of their own.
template <S32 N>
void vOrBox(U8* at, S64 plane, S64 ws, const U8* box, S32 n, S32 bh)
{
    const S32 bytes = N > 0 ? N : n;
    for (int k = 0; k < 5; k++)
        for (S32 r = 0; r < bh; r++, box += bytes)
            vOrBytes(at + k * plane + r * ws, box, bytes);
}

// Eight pixels' worth of one 5-6-5 channel or of alphas, for blending eight
// pixels at once (the compiler's vector types: SIMD where the target has it).
typedef U16 V8 __attribute__((vector_size(16)));
typedef U8 V8Bytes __attribute__((vector_size(8)));

inline V8 v8Splat(U32 v)
{
    return V8{} + (U16)v;
}
// The lane blend of u64Blend, eight pixels of one channel at once: the
// same (a * c + (255 - a) * o) / 255, which also keeps o at alpha 0 and
// gives c at 255 (checked over every alpha and channel pair), as the
// draws' skip and store do.
// bBlack: c is 0 in every lane, so its product is left out.
template <bool bBlack = false> inline V8 v8Blend(V8 o, V8 c, V8 a)
{
    const V8 x = (bBlack ? V8{} : a * c) + (v8Splat(255) - a) * o;
#ifdef __SSE2__
    // x / 255 as (x * 0x8081) >> 23, exact for every 16-bit x: the high
    // half of the product in one instruction.
    return reinterpret_cast<V8>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(x), _mm_set1_epi16((short)0x8081))) >> 7;
#else
    return (x + v8Splat(1) + (x >> 8)) >> 8;
#endif
}
inline V8 v8Alphas(const U8* p)
{
    V8Bytes b;
    memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, V8);
}

// Blends one row of an outlined text's cells into the pixels: four outline
// draws, then the text. The eight-pixel steps may run on to w8 (w rounded up
// to whole steps when the row has those pixels): the cells past w are all 0,
// so those pixels are written back as they were. bOutlineBlack, bTextBlack:
// that colour is 0 (one of the two is, on the chart by day and by night),
// which saves its products.
template <bool bOutlineBlack, bool bTextBlack>
void vBlendOutlinedRow(COLOR* dst, const U8* a, S64 plane, S32 w, S32 w8, COLOR colorText, COLOR colorOutline)
{
    const V8 oR = v8Splat(colorOutline >> 11), oG = v8Splat((colorOutline >> 5) & 0x3F), oB = v8Splat(colorOutline & 0x1F);
    const V8 tR = v8Splat(colorText >> 11), tG = v8Splat((colorText >> 5) & 0x3F), tB = v8Splat(colorText & 0x1F);
    S32 j = 0;
    for (; j + 8 <= w8; j += 8) {
        U64 any = 0;
        for (int k = 0; k < 5; k++) {
            U64 v;
            memcpy(&v, a + k * plane + j, sizeof v);
            any |= v;
        }
        if (any == 0)
            continue;
        V8 p;
        memcpy(&p, dst + j, sizeof p);
        V8 r = p >> 11, g = (p >> 5) & v8Splat(0x3F), b = p & v8Splat(0x1F);
        for (int k = 0; k < 4; k++) {
            const V8 al = v8Alphas(a + k * plane + j);
            r = v8Blend<bOutlineBlack>(r, oR, al);
            g = v8Blend<bOutlineBlack>(g, oG, al);
            b = v8Blend<bOutlineBlack>(b, oB, al);
        }
        const V8 al = v8Alphas(a + 4 * plane + j);
        r = v8Blend<bTextBlack>(r, tR, al);
        g = v8Blend<bTextBlack>(g, tG, al);
        b = v8Blend<bTextBlack>(b, tB, al);
        p = (r << 11) | (g << 5) | b;
        memcpy(dst + j, &p, sizeof p);
    }
    const U64 outlineLanes = u64Lanes(colorOutline), textLanes = u64Lanes(colorText);
    for (; j < w; j++) {
        U64 v = u64Lanes(dst[j]);
        for (int k = 0; k < 5; k++)
            v = u64Blend(v, k < 4 ? outlineLanes : textLanes, a[k * plane + j]);
        dst[j] = colFromLanes(v);
    }
}

// An outlined text drawn with one walk of its glyphs: each pixel gets the
// five blends the five draws would give it, in their order. Taken only
// where that is provably the same: inside a frame, every glyph kept by the
// frame, no draw clipped but at the right edge or cut short, no two glyphs of one draw
// overlapping (so each draw gives a pixel at most one blend). FALSE leaves
// the bitmap untouched for the plain draws.
bool bPutOutlinedAtOnce(BITMAP* pBmp, const char* pText, const POINT* pAnchor, COLOR colorText, COLOR colorOutline,
                        const FONT_DEF* pFont, S32* pEnd)
{
    FontLock lock;
    FrameCache* c = pFrameCache();
    if (c == nullptr || pFont == nullptr)
        return false;
    const S32 ax = pAnchor->x, ay = pAnchor->y;
    // Every draw's anchor inside the clip and right of the left edge.
    if (ax - 1 < pBmp->s32ClipLeft || ax + 1 > pBmp->s32ClipRight || ax - 1 <= 0 || ax + 1 >= pBmp->pixels_wide)
        return false;
    FT_Size size;
    if (!bLookupSize(pFont, &size))
        return false;
    PlacedGlyph placed[kOutlineGlyphs];
    U32 n = 0;
    bool ok = true;
    // The frame's byte store only grows within a frame: a bitmap kept in it
    // stays while later glyphs are looked up.
    const uintptr_t kept0 = reinterpret_cast<uintptr_t>(c->bytes);
    const S32 end = s32WalkPen(pText, pFont, ax, [&](S32 x, const GLYPH_BITMAP& bm) {
        // No draw may stop at this glyph for the rows it would take.
        const S32 top = ay + 1 + bm.top, bottom = ay - 1 + bm.top - bm.rows;
        if (top >= pBmp->pixels_high || bottom < 0 || n == kOutlineGlyphs) {
            ok = false;
            return false;
        }
        if (bm.buffer == nullptr || bm.width <= 0 || bm.rows <= 0)
            return true; // draws nothing
        const uintptr_t at = reinterpret_cast<uintptr_t>(bm.buffer);
        if (bm.pitch < bm.width || at < kept0 || at + (uintptr_t)bm.pitch * (uintptr_t)bm.rows > kept0 + c->u32Used) {
            ok = false; // a bitmap the next look-up may take away
            return false;
        }
        placed[n++] = PlacedGlyph{x, bm};
        return true;
    });
    if (!ok)
        return false;
    if (n == 0) {
        *pEnd = end;
        return true;
    }
    const S64 stride = pBmp->__u32PixelWidthOfBuffer;
    const S64 bufRows = pBmp->__u32PixelHeightOfBuffer;
    const S64 wide = std::min<S64>(pBmp->pixels_wide, stride);
    S32 x0 = placed[0].x - 1, x1 = x0, y0 = 0x7FFFFFFF, y1 = -0x7FFFFFFF;
    for (U32 i = 0; i < n; i++) {
        const PlacedGlyph& g = placed[i];
        if (i > 0 && g.x < placed[i - 1].x + placed[i - 1].bm.width)
            return false; // overlaps the glyph before it
        if (g.x - 1 < 0)
            return false; // some draw clips its columns on the left
        x1 = std::max(x1, g.x + g.bm.width + 1);
        y0 = std::min(y0, ay + g.bm.top - g.bm.rows - 1);
        y1 = std::max(y1, ay + g.bm.top + 1);
    }
    // Every row of every draw inside the buffer.
    const S64 rowLow = (S64)pBmp->pixels_high_full_screen - 1 - (y1 - 1), rowHigh = (S64)pBmp->pixels_high_full_screen - 1 - y0;
    if (rowLow < 0 || rowHigh >= bufRows)
        return false;
    const S32 w = x1 - x0, h = y1 - y0;
    // Rows of cells wide enough for a box's whole words at its last column.
    const S32 ws = ((w + 7) & ~7) + 8;
    if ((S64)ws * h > (S64)kOutlineCells)
        return false;

    U8* cells = c->outline;
    const S64 plane = (S64)ws * h;
    memset(cells, 0, 5 * (size_t)plane);
    for (U32 i = 0; i < n; i++) {
        const GLYPH_BITMAP& bm = placed[i].bm;
        const S32 gy = ay + bm.top - bm.rows;
        if (const U8* box = pOutlineBox(c, bm)) {
            const S32 bw = s32BoxStride(bm), bh = bm.rows + 2;
            U8* at = cells + (S64)(gy - 1 - y0) * ws + (placed[i].x - 1 - x0);
            switch (bw) {
            case 8: vOrBox<8>(at, plane, ws, box, bw, bh); break;
            case 16: vOrBox<16>(at, plane, ws, box, bw, bh); break;
            case 24: vOrBox<24>(at, plane, ws, box, bw, bh); break;
            case 32: vOrBox<32>(at, plane, ws, box, bw, bh); break;
            default: vOrBox<0>(at, plane, ws, box, bw, bh); break;
            }
            continue;
        }
        for (int k = 0; k < 5; k++)
            for (S32 r = 0; r < bm.rows; r++) {
                vOrBytes(cells + k * plane + (S64)(gy + r + kOutlineDY[k] - y0) * ws + (placed[i].x + kOutlineDX[k] - x0),
                         bm.buffer + (S64)(bm.rows - 1 - r) * bm.pitch, bm.width);
            }
    }
    COLOR* pixels = reinterpret_cast<COLOR*>(pBmp->pBuffer);
    // Each draw leaves out the columns past the row's end: so do the blends.
    // Cells past a clipped width may hold ink, so no step runs beyond it.
    const S32 wIn = (S32)std::min<S64>(w, wide - x0);
    const S32 w8 = wIn < w                                 ? wIn & ~7
                   : x0 + (S64)((w + 7) & ~7) <= stride ? (w + 7) & ~7
                                                         : w;
    auto blend = colorOutline == 0 ? vBlendOutlinedRow<true, false>
                 : colorText == 0  ? vBlendOutlinedRow<false, true>
                                   : vBlendOutlinedRow<false, false>;
    for (S32 r = 0; r < h; r++)
        blend(pixels + ((S64)pBmp->pixels_high_full_screen - 1 - (y0 + r)) * stride + x0, cells + (S64)r * ws, plane,
              wIn, w8, colorText, colorOutline);
    *pEnd = end;
    return true;
}

const FONT_DEF* pSizeFont(U32 u32Size, U32 u32FontStyle, BOOLEAN bCapWide)
{
    if (U_WSTRING_bIsUnicodeLanguage()) {
        if (bCapWide && u32Size > 130)
            u32Size = 130;
        if (u32Size == 0 || u32Size >= TRUETYPE_SIZES)
            return nullptr;
        return &arialuni_fonts[0][u32Size];
    }
    if (u32Size == 0 || u32Size >= TRUETYPE_SIZES)
        return nullptr;
    return &myriad_pro_fonts[u32FontStyle == 1 ? 1 : 0][u32Size];
}

} // namespace

U32 G_TRUETYPE_M_u32GetWidth(char* pText, const FONT_DEF* pFontPtr)
{
    return u32Width(pText, pFontPtr);
}

void G_TRUETYPE_M_vPut(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, const FONT_DEF* pFontPtr)
{
    if (pAnchor == nullptr)
        return;
    pAnchor->x = s32Put(pBmp, pText, pAnchor, colorText, pFontPtr);
}

void G_TRUETYPE_M_vPutOutlined(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, COLOR colorOutline,
                               const FONT_DEF* pFontPtr)
{
    if (pAnchor == nullptr)
        return;
    S32 end = 0;
    if (pBmp != nullptr && pText != nullptr && bPutOutlinedAtOnce(pBmp, pText, pAnchor, colorText, colorOutline, pFontPtr, &end)) {
        pAnchor->x = end;
        return;
    }
    for (int k = 0; k < 4; k++) {
        const POINT at = {pAnchor->x + kOutlineDX[k], pAnchor->y + kOutlineDY[k]};
        s32Put(pBmp, pText, &at, colorOutline, pFontPtr);
    }
    pAnchor->x = s32Put(pBmp, pText, pAnchor, colorText, pFontPtr);
}

U32 G_TRUETYPE_u32GetWidth(char* pText, U32 u32Size, U32 u32FontStyle)
{
    const FONT_DEF* f = pSizeFont(u32Size, u32FontStyle, FALSE);
    return f == nullptr ? 0 : u32Width(pText, f);
}

void G_TRUETYPE_vPut(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, U32 u32Height, U32 u32FontStyle)
{
    const FONT_DEF* f = pSizeFont(u32Height, u32FontStyle, TRUE);
    if (f != nullptr && pAnchor != nullptr)
        s32Put(pBmp, pText, pAnchor, colorText, f);
}

// Digits stand in columns; the decimals after "." are drawn at 70 %.
static U32 u32NumWidthFixed(BITMAP* pBmp, char* pText, const POINT* pAnchor, COLOR colorText, U32 u32Height,
                            U32 u32FontStyle)
{
    if (pText == nullptr)
        return 0;
    const BOOLEAN wide = U_WSTRING_bIsUnicodeLanguage();
    const int row = wide ? 2 : (u32FontStyle == 1 ? 1 : 0);
    const U32 hSmall = (U32)(u32Height * 0.7);
    U32 h = u32Height;
    S32 x = pAnchor != nullptr ? pAnchor->x : 0;
    S32 start = x;
    for (const U8* p = reinterpret_cast<const U8*>(pText); *p != 0; p++) {
        U8 c = *p;
        S32 advance;
        if (c == '.') {
            h = hSmall;
            advance = s32FixedWidth(row, h) / 2;
        } else {
            advance = s32FixedWidth(row, h);
        }
        // One character, 8-bit or as the wide unit 0x00, c.
        char text[4] = {wide ? (char)0 : (char)c, wide ? (char)c : (char)0, 0, 0};
        if (pBmp != nullptr && pAnchor != nullptr) {
            const FONT_DEF* f = pSizeFont(h, u32FontStyle, TRUE);
            POINT at = {x, pAnchor->y};
            if (f != nullptr)
                s32Put(pBmp, text, &at, colorText, f);
        }
        if (c == '.' || (c >= '0' && c <= '9') || c == '/' || c == '-')
            x += advance;
        else
            x += (S32)G_TRUETYPE_u32GetWidth(text, u32Height, u32FontStyle);
    }
    return (U32)(x - start);
}

void G_TRUETYPE_vPutNumWidthFixed(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, U32 u32Height,
                                  U32 u32FontStyle)
{
    if (pBmp == nullptr || pAnchor == nullptr)
        return;
    u32NumWidthFixed(pBmp, pText, pAnchor, colorText, u32Height, u32FontStyle);
}

U32 G_TRUETYPE_u32GetWidthNumWidthFixed(char* pText, U32 u32Height, U32 u32FontStyle)
{
    return u32NumWidthFixed(nullptr, pText, nullptr, 0, u32Height, u32FontStyle);
}

// ---- rotated text, labels and depth figures ----------------------------------

namespace {

struct ROTATE_STYLE {
    GLYPH_LOOKUP eLookup;
    S32 s32PenStart;
    S32 s32Baseline;
    const FONT_DEF* pDecimalFont; // depth figures: the font after "."
    BOOLEAN bOutline;
    COLOR cOutline;
    BOOLEAN bBackground;
    COLOR cBackground;
};

struct RGBA_IMAGE {
    U8* p;
    S32 w;
    S32 h;
    void Set(S32 x, S32 y, COLOR c, U8 a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        U8* px = p + ((size_t)y * w + x) * 4;
        px[0] = (U8)((c >> 11) << 3);
        px[1] = (U8)(((c >> 5) & 0x3F) << 2);
        px[2] = (U8)((c & 0x1F) << 3);
        px[3] = a;
    }
};

void vRotated(BITMAP* pBmp, const char* pText, const POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFont,
              const POINT* pptRotateCenter, double dRotateAngle, const ROTATE_STYLE& st)
{
    if (pBmp == nullptr || pText == nullptr || pptAnchor == nullptr || pptRotateCenter == nullptr)
        return;
    FontLock lock;
    FT_Size size;
    if (!bLookupSize(pFont, &size))
        return;
    if (st.pDecimalFont != nullptr && !bLookupSize(st.pDecimalFont, &size))
        return;

    const U32 h = pFont->u32Height;
    S64 W = 32;
    if (h >= 1 && h < TRUETYPE_SIZES) {
        const FONT_DEF* measure =
            U_WSTRING_bIsUnicodeLanguage() ? &arialuni_fonts[0][h] : &myriad_pro_fonts[0][h];
        W += u32Width(pText, measure, false); // rotated texts are always 8-bit
    }
    const S64 H = (S64)h + 34;
    // A label longer than the largest pool block is cut at the block's end
    // rather than asking the pools for more than they have.
    if (W * H * 4 > (S64)LARGEST_POOL_BLOCK)
        W = (S64)LARGEST_POOL_BLOCK / (H * 4);
    if (W < 1)
        return;
    U8* data = static_cast<U8*>(H_MEMORY_pvMallocNoWait((U32)(W * H * 4)));
    if (data == nullptr)
        return;
    memset(data, 0, (size_t)(W * H * 4));
    RGBA_IMAGE img = {data, (S32)W, (S32)H};

    if (st.bBackground) {
        S32 g = (S32)G_STRING_u32GetWidth(pFont, reinterpret_cast<const BYTE*>(pText));
        for (S32 y = 32; y < img.h; y++)
            for (S32 x = 0; x <= g + 3; x++)
                img.Set(x, y, st.cBackground, 255);
    }

    const FONT_DEF* glyphFont = pFont;
    const U32 gap = h / 64 + 1;
    S32 lower = 0;
    bool afterPoint = false;
    S32 x = st.s32PenStart;
    FT_UInt prev = 0, glyph;
    bool space;
    TextWalker w(pText, st.eLookup, false);
    while (true) {
        U32 before = w.pos;
        if (!w.Next(glyphFont, &space, &glyph))
            break;
        if (st.pDecimalFont != nullptr) {
            if (w.p[before] == '.') {
                afterPoint = true;
                continue;
            }
            if (afterPoint && glyphFont != st.pDecimalFont) {
                glyphFont = st.pDecimalFont;
                lower = 6;
                prev = 0;
                if (!space)
                    glyph = uGlyph(glyphFont, w.p[before], st.eLookup);
            }
        }
        if (space) {
            x += (S32)(h / 2);
            prev = 0;
            continue;
        }
        if (glyph == 0) {
            prev = 0;
            continue;
        }
        x += s32Kerning(glyphFont, prev, glyph);
        prev = glyph;
        GLYPH_BITMAP bm;
        if (!bGlyphBitmap(glyphFont, glyph, &bm))
            continue;
        S32 y0 = bm.top - bm.rows;
        if (y0 + bm.rows >= pBmp->pixels_high)
            break;
        S32 base = y0 + st.s32Baseline - lower;
        for (int pass = st.bOutline ? 0 : 1; pass < 2 && bm.buffer != nullptr; pass++) {
            for (S32 i = 0; i < bm.rows; i++) {
                const U8* src = bm.buffer + (S64)(bm.rows - 1 - i) * bm.pitch;
                for (S32 k = 0; k < bm.width; k++) {
                    U8 a = src[k];
                    if (a == 0)
                        continue;
                    if (pass == 0) {
                        img.Set(x + k - 1, base + i - 1, st.cOutline, 255);
                        img.Set(x + k + 1, base + i + 1, st.cOutline, 255);
                        img.Set(x + k - 1, base + i + 1, st.cOutline, 255);
                        img.Set(x + k + 1, base + i - 1, st.cOutline, 255);
                    } else {
                        img.Set(x + k, base + i, colorText, a);
                    }
                }
            }
        }
        x += (S32)gap + bm.width;
    }

    IMAGE32 image = {data, nullptr, img.w, img.h, 0, (U32)(W * H * 4)};
    POINT centre = {pptRotateCenter->x, pptRotateCenter->y + 32};
    G_IMAGE32_vPutRotated(pBmp, &image, pptAnchor, &centre, dRotateAngle);
    H_MEMORY_vFree(data);
}

} // namespace

void G_TRUETYPE_M_vPutRotated(BITMAP* pBmp, char* pText, POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFontPtr,
                              const POINT* pptRotateCenter, double dRotateAngle)
{
    ROTATE_STYLE st = {GLYPH_CMAP, 0, 32, nullptr, FALSE, 0, FALSE, 0};
    vRotated(pBmp, pText, pptAnchor, colorText, pFontPtr, pptRotateCenter, dRotateAngle, st);
}

void G_TRUETYPE_vPutRotated(BITMAP* pBmp, char* pText, const POINT* pptAnchor, const POINT* pptRotateCenter,
                            double dRotateAngle, COLOR colorText, U32 u32Height, U32 u32FontStyle)
{
    if (u32Height == 0 || u32Height >= TRUETYPE_SIZES)
        return;
    ROTATE_STYLE st = {GLYPH_CMAP, 0, 32, nullptr, FALSE, 0, FALSE, 0};
    vRotated(pBmp, pText, pptAnchor, colorText, &myriad_pro_fonts[u32FontStyle == 1 ? 1 : 0][u32Height],
             pptRotateCenter, dRotateAngle, st);
}

void vDrawRotateText(BITMAP* pBmp, char* pText, POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFontPtr,
                     const POINT* pptRotateCenter, double dRotateAngle, int s32OutLineThickness,
                     COLOR cOutLineColor, BOOLEAN bHasBackGround, COLOR cBackGroundColor)
{
    ROTATE_STYLE st = {GLYPH_8BIT, 2,       34, nullptr, (BOOLEAN)(s32OutLineThickness > 0), cOutLineColor,
                       bHasBackGround, cBackGroundColor};
    vRotated(pBmp, pText, pptAnchor, colorText, pFontPtr, pptRotateCenter, dRotateAngle, st);
}

void vDrawRotateDepth(BITMAP* pBmp, char* pText, POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFontPtr,
                      const FONT_DEF* pDecimalFontPtr, const POINT* pptRotateCenter, double dRotateAngle,
                      int s32OutLineThickness, COLOR cOutLineColor, BOOLEAN bHasBackGround, COLOR cBackGroundColor)
{
    if (pDecimalFontPtr == nullptr)
        return;
    ROTATE_STYLE st = {GLYPH_8BIT,     2, 34, pDecimalFontPtr, (BOOLEAN)(s32OutLineThickness > 0), cOutLineColor,
                       bHasBackGround, cBackGroundColor};
    vRotated(pBmp, pText, pptAnchor, colorText, pFontPtr, pptRotateCenter, dRotateAngle, st);
}
