// TrueType text: faces compiled into the program, rendered through
// FreeType's caches, measured and drawn into bitmaps.
#pragma once
#include "graphics/g_bitmap.h"

typedef struct tag_CHAR_DESC {
    const BYTE* pBuffer;
    U32 u32Width;
} CHAR_DESC;

// The font handle drawing code passes around: one per face and size index.
typedef struct tag_FONT_DEF {
    union {
        const CHAR_DESC* const* ppCharDesc; // bitmap fonts (none in this system)
        const U8* pu8TTFdata;               // TrueType: its size record; font files: the bytes
    };
    U32 u32Height;    // size index
    U32 u32Ascender;  // full line height in pixels
    U32 u32Descender; // depth below the baseline in pixels
    U32 u32MaxWidth;  // largest advance; for font files the length in bytes
    U32 u32InterCharSpacing;
} FONT_DEF;

#define TRUETYPE_SIZES 162

// The compiled-in font files.
extern const FONT_DEF MyriadPro_Bold_Cvlcoding;
extern const FONT_DEF MyriadPro_Regular_Cvlcoding;
extern const FONT_DEF ARIALUNI;

// Row 0 bold, row 1 regular; one entry per size index.
extern FONT_DEF myriad_pro_fonts[2][TRUETYPE_SIZES];
extern FONT_DEF arialuni_fonts[1][TRUETYPE_SIZES];

#define G_TRUETYPE_DECLARE_SIZE(n)                                                                                     \
    extern const FONT_DEF* const myriad_pro_size##n##_font_def_ptr;                                                    \
    extern const FONT_DEF* const myriad_pro_bold_size##n##_font_def_ptr;                                               \
    extern const FONT_DEF* const arialuni_size##n##_font_def_ptr;
G_TRUETYPE_DECLARE_SIZE(12)
G_TRUETYPE_DECLARE_SIZE(14)
G_TRUETYPE_DECLARE_SIZE(16)
G_TRUETYPE_DECLARE_SIZE(17)
G_TRUETYPE_DECLARE_SIZE(19)
G_TRUETYPE_DECLARE_SIZE(21)
G_TRUETYPE_DECLARE_SIZE(26)
G_TRUETYPE_DECLARE_SIZE(32)
G_TRUETYPE_DECLARE_SIZE(38)
G_TRUETYPE_DECLARE_SIZE(44)
G_TRUETYPE_DECLARE_SIZE(57)
G_TRUETYPE_DECLARE_SIZE(62)
G_TRUETYPE_DECLARE_SIZE(71)
G_TRUETYPE_DECLARE_SIZE(76)
G_TRUETYPE_DECLARE_SIZE(100)
G_TRUETYPE_DECLARE_SIZE(133)
G_TRUETYPE_DECLARE_SIZE(161)
#undef G_TRUETYPE_DECLARE_SIZE
extern const FONT_DEF* const myriad_pro_bold_size9_font_def_ptr;
extern const FONT_DEF* const arialuni_size9_font_def_ptr;

BOOLEAN G_TRUETYPE_bInit(void);
void G_TRUETYPE_vSelectFontSet(int nSelectSet);
// Between these, this thread's horizontal texts look each glyph, its bitmap
// and each kerning pair up once; the pixels drawn are the same. Pairs nest.
void G_TRUETYPE_vBeginFrameGlyphs(void);
void G_TRUETYPE_vEndFrameGlyphs(void);
void G_TRUETYPE_vSetASCIIMode(BOOLEAN bASCII);
// This thread reads 8-bit texts through the map of set nSet (0 or 1) rather
// than the selected one, until called with -1; returns the previous setting.
// Lets a text stored in the other variant draw right without touching the
// map the other tasks draw through.
int G_TRUETYPE_nSetThreadFontSet(int nSet);
// The selected map of the re-encoded faces (0 device set 1, 1 device set 2).
int G_TRUETYPE_nGetCharmap(void);

U32 G_TRUETYPE_M_u32GetWidth(char* pText, const FONT_DEF* pFontPtr);
void G_TRUETYPE_M_vPut(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, const FONT_DEF* pFontPtr);
// The text drawn four times in colorOutline, one pixel off along each
// diagonal ((-1,-1), (1,1), (-1,1), (1,-1) in that order), then once in
// colorText at the anchor, which is left at that draw's pen end. Within a
// frame of kept glyphs the glyphs are walked once for all five.
void G_TRUETYPE_M_vPutOutlined(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, COLOR colorOutline,
                               const FONT_DEF* pFontPtr);
U32 G_TRUETYPE_u32GetWidth(char* pText, U32 u32Size, U32 u32FontStyle);
void G_TRUETYPE_vPut(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, U32 u32Height, U32 u32FontStyle);
void G_TRUETYPE_vPutNumWidthFixed(BITMAP* pBmp, char* pText, POINT* pAnchor, COLOR colorText, U32 u32Height,
                                  U32 u32FontStyle);
U32 G_TRUETYPE_u32GetWidthNumWidthFixed(char* pText, U32 u32Height, U32 u32FontStyle);
void G_TRUETYPE_M_vPutRotated(BITMAP* pBmp, char* pText, POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFontPtr,
                              const POINT* pptRotateCenter, double dRotateAngle);
void G_TRUETYPE_vPutRotated(BITMAP* pBmp, char* pText, const POINT* pptAnchor, const POINT* pptRotateCenter,
                            double dRotateAngle, COLOR colorText, U32 u32Height, U32 u32FontStyle);
void vDrawRotateText(BITMAP* pBmp, char* pText, POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFontPtr,
                     const POINT* pptRotateCenter, double dRotateAngle, int s32OutLineThickness,
                     COLOR cOutLineColor, BOOLEAN bHasBackGround, COLOR cBackGroundColor);
void vDrawRotateDepth(BITMAP* pBmp, char* pText, POINT* pptAnchor, COLOR colorText, const FONT_DEF* pFontPtr,
                      const FONT_DEF* pDecimalFontPtr, const POINT* pptRotateCenter, double dRotateAngle,
                      int s32OutLineThickness, COLOR cOutLineColor, BOOLEAN bHasBackGround, COLOR cBackGroundColor);

// Releases FreeType and its caches so that set-up can run again (tests).
void G_TRUETYPE_vDone(void);
