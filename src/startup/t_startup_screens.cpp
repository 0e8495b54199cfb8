// The start-up task's screens: splash, start-up menu, chart warning and
// System Status. They only read state and draw.
#include <stdio.h>
#include <string.h>

#include <string>

#include "core/h_databox.h"
#include "core/h_database.h"
#include "kernel/l_seam.h"
#include "core/h_items.h"
#include "core/u_model.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "core/u_version.h"
#include "kernel/l_utils.h"
#include "graphics/g_color.h"
#include "graphics/g_box.h"
#include "graphics/g_fonts.h"
#include "graphics/g_image32.h"
#include "graphics/g_line.h"
#include "graphics/g_truetype.h"
#include "startup/t_startup_internal.h"
#include "ui/u_dialog.h"
#include "startup/u_startup_art.h"

namespace {

constexpr COLOR kPersonalColour = 0xE600;

// The numbers passed in are positions in the global colour table, not colour values.
COLOR Col(U32 index) { return gCOLOR_pcolColorTable[index]; }
bool Wide() { return U_WSTRING_bIsUnicodeLanguage(); }
const char* Text(const ARRAY_OF_STRING_PTRS& obj) { return obj[nCurrentLanguage()]; }

// In a Unicode language, the arialuni font of the same size replaces Myriad Pro bold. Sizes other
// than 14, 19 and 26 fall back to 17, so Bold(20) gives the size-17 font.
const FONT_DEF* Bold(U32 size)
{
    const bool w = Wide();
    switch (size) {
    case 14:
        return w ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
    case 19:
        return w ? arialuni_size19_font_def_ptr : myriad_pro_bold_size19_font_def_ptr;
    case 26:
        return w ? arialuni_size26_font_def_ptr : myriad_pro_bold_size26_font_def_ptr;
    default:
        return w ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    }
}

const FONT_DEF* Regular17() { return Wide() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr; }

S32 Width(const char* text, const FONT_DEF* font) { return (S32)G_TRUETYPE_M_u32GetWidth(const_cast<char*>(text), font); }

void Put(BITMAP* b, const char* text, S32 x, S32 y, COLOR c, const FONT_DEF* font)
{
    POINT at = {x, y};
    G_TRUETYPE_M_vPut(b, const_cast<char*>(text), &at, c, font);
}

void PutCentred(BITMAP* b, const char* text, S32 left, S32 width, S32 y, COLOR c, const FONT_DEF* font)
{
    // The text starts half the spare width in: left 266, width 300 and a 100-pixel text give x
    // 366. A text wider than the area starts left of left.
    Put(b, text, left + (width - Width(text, font)) / 2, y, c, font);
}

// An ASCII text in the current language's encoding.
std::string Local(const char* ascii)
{
    // Narrow languages use the ASCII bytes unchanged.
    if (!Wide())
        return ascii;
    char buf[128] = {};
    // Two bytes are kept free, and the string keeps the wide length plus 2, so the two-byte
    // terminator travels with it to c_str callers.
    U_WSTRING_vAscii2Unicode(buf, ascii, sizeof buf - 2, TRUE);
    return std::string(buf, U_WSTRING_u32w_strlen(buf, TRUE) + 2);
}

std::string Concat(const char* local, const char* ascii)
{
    // The first text is already in the current encoding. Only the second is converted from ASCII
    // before it is appended.
    if (!Wide())
        return std::string(local) + ascii;
    char buf[256] = {};
    U_WSTRING_vw_strncpy(buf, local, sizeof buf - 2, TRUE);
    U_WSTRING_vAscii2UnicodeCat(buf, ascii, sizeof buf - 2);
    return std::string(buf, U_WSTRING_u32w_strlen(buf, TRUE) + 2);
}

// Two texts of the current encoding, one after the other.
std::string Join(const std::string& a, const char* b)
{
    // Both texts are already in the current encoding. The result keeps the two-byte terminator, as
    // Local does.
    if (!Wide())
        return a + b;
    char buf[256] = {};
    U_WSTRING_vw_strncpy(buf, a.c_str(), sizeof buf - 2, TRUE);
    U_WSTRING_vw_strncat(buf, b, sizeof buf - 2, TRUE);
    return std::string(buf, U_WSTRING_u32w_strlen(buf, TRUE) + 2);
}

void Frame(BITMAP* b, S32 x, S32 y, S32 w, S32 h, U32 thickness, U32 radius, COLOR c)
{
    // Each pass draws one rounded outline, 1 pixel further in on every side. Thickness 3 over
    // 800×480 at 0,0 draws 800×480, then 798×478 at 1,1, then 796×476 at 2,2.
    for (U32 i = 0; i < thickness; i++) {
        POINT at = {x + (S32)i, y + (S32)i};
        G_BOX_vDrawRounded(b, c, &at, (U32)(w - 2 * (S32)i), (U32)(h - 2 * (S32)i), radius);
    }
}

// Lines of a wrapped paragraph, top line first; returns the line count.
U16 Wrap(const char* text, const FONT_DEF* font, S32 width, LINEOFTEXT* lines)
{
    return U_DIALOG_u16ExtractTextIntoLines(text, lines, font, (U16)width, FALSE);
}

void DrawLines(BITMAP* b, const LINEOFTEXT* lines, U16 n, S32 left, S32 width, S32 topY, S32 lh, const FONT_DEF* font)
{
    const bool wide = Wide();
    for (U16 i = 0; i < n; i++) {
        // A line holds at most 255 bytes, so the 260-byte zeroed buffer always leaves at least
        // five zero bytes after it.
        char buf[260] = {};
        memcpy(buf, lines[i].pcStartOfText, lines[i].u8NumberOfCharsInLine);
        (void)wide; // a wide line's bytes end with the two zero bytes of buf
        // Each line is centred by its own measured width. Line i sits i line-heights below topY.
        S32 x = left + (width - (S32)lines[i].u16WidthOfLine) / 2;
        Put(b, buf, x, topY - i * lh, Col(35), font);
    }
}

BOOLEAN FetchU32(FOURCHARID id, U32* v)
{
    BOOLEAN valid = FALSE;
    // True only when the fetch succeeds and the value is marked valid.
    return H_DATABASE_bFetchU32(id, v, &valid, nullptr) && valid;
}

// A factory word never written reads 0xFFFFFFFF: the same as missing.
bool FactoryWord(FOURCHARID id, U32* v) { return FetchU32(id, v) && *v != 0xFFFFFFFF; }


// Both entries are empty until set, and the readers then report 0 and null.
T_STARTUP_BASEMAP_HOOKS s_baseMap = {};

U32 BaseMapDataVersion()
{
    return s_baseMap.pfnDataVersion != nullptr ? s_baseMap.pfnDataVersion(L_UTILS_cpGetPathnamePtr()) : 0;
}

const char* BaseMapSoftwareNumber()
{
    return s_baseMap.pfnSoftwareNumber != nullptr ? s_baseMap.pfnSoftwareNumber() : nullptr;
}

} // namespace

void T_STARTUP_vFormatDemoCountdown(int nSeconds, char* pOut, U32 u32Size)
{
    char count[8];
    // "%2d" pads to two characters, so 7 becomes " 7".
    snprintf(count, sizeof count, "%2d", nSeconds);
    const char* tmpl = Text(Demo_Mode);
    if (Wide()) {
        // The two digits take the place of both marks of "##".
        char* args[1] = {count};
        U_WSTRING_vReplaceCrossHatchWithNString(tmpl, pOut, args, 1, TRUE, FALSE, u32Size);
        return;
    }
    std::string s = tmpl;
    // Only the first "##" is replaced. A template without one is copied unchanged, and snprintf
    // cuts the result to u32Size.
    const size_t at = s.find("##");
    if (at != std::string::npos)
        s.replace(at, 2, count);
    snprintf(pOut, u32Size, "%s", s.c_str());
}

void T_STARTUP_vSetBaseMapHooks(const T_STARTUP_BASEMAP_HOOKS* pHooks)
{
    // A null pointer clears both entries.
    s_baseMap = pHooks != nullptr ? *pHooks : T_STARTUP_BASEMAP_HOOKS{};
}

void T_STARTUP_vDisplaySplashScreen(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const STARTUP_SCREEN_STATE st = T_STARTUP_ScreenState();
    POINT origin = {0, 0};
    G_IMAGE32_vPut(pBitmap, U_STARTUP_ART_pSplash(), &origin);
    U32 lang = 0, model = 0;
    // Without a language, a model, or a model equal to MODEL_BUILD, only the background picture is
    // drawn.
    if (!H_DATABASE_bFetchU32(FCID_SLNG, &lang, nullptr, nullptr) ||
        !H_DATABASE_bFetchU32(FCID_SMDL, &model, nullptr, nullptr) || model != MODEL_BUILD)
        return;
    const ICON* logo = U_STARTUP_ART_pLogo();
    // The logo is centred across the screen. With its height of 64, at.y is 158.
    POINT at = {(SCREEN_WIDTH - logo->nWidth) / 2, 221 - logo->nHeight + 1};
    G_ICON_vPut(pBitmap, logo, &at);
    if (!st.bDisplayFullSplashScreen)
        return;
    POINT block = {0, 30};
    const U32 blockHeight =
        U_DIALOG_u32DrawMessageBlock(pBitmap, Text(Press_MENU_for_Startup_Options), Bold(14), 0,
                                     JUSTIFICATION_CENTER, JUSTIFICATION_BOTTOM, &block, SCREEN_WIDTH, Col(199),
                                     Col(196));
    // Up to four lines split at 0x03; the text ends at its first NUL.
    const char* p = st.acPersonalString;
    std::string lines[4];
    int n = 0;
    // Each 0x03 starts a new line and a fourth separator ends the scan. "AB\x03CD" gives two
    // lines, an empty text gives none, and a trailing 0x03 adds an empty line.
    if (p[0] != 0) {
        size_t i = 0;
        n = 1;
        for (; i < 252 && p[i] != 0; i++) {
            if (p[i] == 0x03) {
                if (n == 4)
                    break;
                n++;
                continue;
            }
            lines[n - 1] += p[i];
        }
    }
    const FONT_DEF* f = Bold(17);
    const S32 h = (S32)G_FONTS_u32GetHeight(f);
    const S32 last = 418 - h - n * h / 2;
    for (int i = 0; i < n; i++)
        PutCentred(pBitmap, lines[i].c_str(), 0, SCREEN_WIDTH, last + (n - 1 - i) * h, kPersonalColour, f);
    if (MODEL_bInternationalModel2()) {
        const char b[] = "B";
        // The "B" sits against the right clip edge, one pixel above the message block.
        Put(pBitmap, b, pBitmap->s32ClipRight - Width(b, f) + 1, 30 + (S32)blockHeight + 1, Col(32), f);
    }
}

void T_STARTUP_vDisplayStartupMenu(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const STARTUP_SCREEN_STATE st = T_STARTUP_ScreenState();
    POINT origin = {0, 0};
    G_BOX_vDrawFilled(pBitmap, Col(77), &origin, SCREEN_WIDTH, SCREEN_HEIGHT);
    PutCentred(pBitmap, Text(Startup_Options), 0, SCREEN_WIDTH, 400, Col(35), Bold(19));
    POINT key = {183, 33};
    G_ICON_vPut(pBitmap, U_STARTUP_ART_pCursorKey(), &key);

    const ARRAY_OF_STRING_PTRS* labels[3] = {&Normal, &Simulator, &System_Status};
    const FONT_DEF* f = Bold(17);
    S32 widest = 0;
    for (const ARRAY_OF_STRING_PTRS* l : labels) {
        S32 w = Width(Text(*l), f);
        widest = w > widest ? w : widest;
    }
    // Half as wide again as the widest label plus 72, capped at the screen width: a widest label
    // of 120 gives 252.
    S32 boxW = widest * 3 / 2 + 72;
    if (boxW > SCREEN_WIDTH)
        boxW = SCREEN_WIDTH;
    const S32 boxX = 266, rowH = 54;
    // The rows are 54 apart, the same as rowH, so they touch. The backing box runs from 139 to
    // 301, a height of 162.
    const S32 rows[3] = {247, 193, 139};
    const S32 fh = (S32)G_FONTS_u32GetHeight(f);
    POINT back = {boxX, rows[2]};
    G_BOX_vDrawFilled(pBitmap, Col(237), &back, (U32)boxW, (U32)(rows[0] + rowH - rows[2]));
    for (int i = 0; i < 3; i++) {
        POINT at = {boxX, rows[i]};
        // Only a menu line of 0, 1 or 2 highlights a row. Any other value leaves every row plain.
        if (i == st.s32MenuLine) {
            G_BOX_vDrawFilled(pBitmap, Col(241), &at, (U32)boxW, (U32)rowH);
            POINT a = {boxX + 8, rows[i] + 4}, b = {boxX + boxW - 9, rows[i] + 4};
            G_LINE_vDraw(pBitmap, Col(35), &a, &b);
        }
        G_BOX_vDraw(pBitmap, Col(236), &at, (U32)boxW, (U32)rowH);
        PutCentred(pBitmap, Text(*labels[i]), boxX, boxW, rows[i] + (rowH - fh) / 2 + 4, Col(35), f);
    }
    PutCentred(pBitmap, Text(Press_Right_Cursor_Arrow_to_Select), boxX, boxW, 314, Col(35), f);
}

void T_STARTUP_vDisplayDisclaimer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const STARTUP_SCREEN_STATE st = T_STARTUP_ScreenState();
    POINT origin = {0, 0};
    const S32 W = pBitmap->pixels_wide, H = pBitmap->pixels_high;
    G_BOX_vDrawFilled(pBitmap, Col(76), &origin, (U32)W, (U32)H);
    // Once the warning is finished, only the background fill is drawn.
    if (st.eDisclaimerState == DISCLAIMER_FINISHED)
        return;
    const bool wide = Wide();
    // Wide languages double every margin.
    const S32 inset = wide ? 20 : 10, titleMargin = wide ? 40 : 20, textMargin = wide ? 60 : 30;
    Frame(pBitmap, 0, 0, W, H, 3, 12, Col(199));
    Frame(pBitmap, inset, inset, W - 2 * inset, H - 2 * inset, 2, 10, Col(199));
    PutCentred(pBitmap, Text(WARNING), titleMargin, W - 2 * titleMargin, 394, Col(35), Bold(26));

    const FONT_DEF* f = Regular17();
    const S32 lh = (S32)G_FONTS_u32GetHeight(f);
    // Static, so the one line array is reused for both paragraphs and between calls.
    static LINEOFTEXT lines[DIALOG_MAX_LINES];
    const char* first = Text(MODEL_bDomesticModel() ? Disclaimer_Paragraph_5 : Disclaimer_Paragraph_4);
    U16 n = Wrap(first, f, W - 2 * textMargin, lines);
    // Starting at 271+(n-1)*lh puts the first paragraph's bottom line at 271, whatever its line
    // count. The second paragraph starts at 198 and runs downward.
    DrawLines(pBitmap, lines, n, textMargin, W - 2 * textMargin, 271 + (n - 1) * lh, lh, f);
    const char* second = nCurrentLanguage() == LANGUAGE_JAPANESE ? Text(Japanese_Warning_2)
                                                                  : Text(Disclaimer_Paragraph_2);
    n = Wrap(second, f, W - 2 * textMargin, lines);
    DrawLines(pBitmap, lines, n, textMargin, W - 2 * textMargin, 198, lh, f);

    POINT block = {0, 30};
    U_DIALOG_u32DrawMessageBlock(pBitmap, Text(Press_EXIT_to_continue), Bold(19), 0, JUSTIFICATION_CENTER,
                                 JUSTIFICATION_BOTTOM, &block, (U32)W, Col(199), Col(196));
    // The countdown is drawn only before the point of sale, with its top 5 pixels below the
    // screen's top edge.
    if (st.eState != STATE_PRE_POINT_OF_SALE)
        return;
    char out[256] = {};
    T_STARTUP_vFormatDemoCountdown(st.nDemoModeCounter, out, sizeof out);
    const FONT_DEF* bf = Bold(19);
    PutCentred(pBitmap, out, 0, W, H - 5 - (S32)G_FONTS_u32GetHeight(bf), Col(35), bf);
}

void T_STARTUP_vDrawSelfTestView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    const S32 x0 = (S32)T_INFO_u32XOrigin(), right = SCREEN_WIDTH;
    POINT origin = {x0, 0};
    G_BOX_vDrawFilled(pBitmap, Col(237), &origin, (U32)(right - x0), SCREEN_HEIGHT);
    G_BOX_vDraw(pBitmap, Col(32), &origin, (U32)(right - x0), SCREEN_HEIGHT);
    POINT bar = {x0, SCREEN_HEIGHT - 38};
    G_BOX_vDrawFilled(pBitmap, Col(236), &bar, (U32)(right - x0), 38);
    PutCentred(pBitmap, Text(System_Status), x0, right - x0, 452, Col(35), Bold(19));

    char buf[64];
    std::string values[9], labels[9];
    labels[0] = Text(Self_Test_LC);
    values[0] = Text(Passed_LC);

    labels[1] = Text(Mid_Serial_Number);
    U32 sedu = 0, seiu = 0, senu = 0;
    if (FactoryWord(FCID_SEDU, &sedu) && FactoryWord(FCID_SEIU, &seiu) &&
        FactoryWord(FCID_SENU, &senu)) {
        // The three factory words print as one number: 12345, 6 and 789 give "12345060789". If any
        // word is missing or unwritten, "-----" is shown instead.
        snprintf(buf, sizeof buf, "%05u%02u%04u", sedu, seiu, senu);
        values[1] = Local(buf);
    } else {
        values[1] = Local("-----");
    }

    labels[2] = Text(Model_lc);
    U32 model = 0;
    values[2] = Local(H_DATABASE_bFetchU32(FCID_SMDL, &model, nullptr, nullptr) ? MODEL_pcFetchModelText(model)
                                                                                     : "-----");

    labels[3] = Text(Software_Version_LC);
    const VERSION_INFO* v = VERSION_pversion_infoGetCurrentVersion();
    if (Wide()) {
        values[3] = std::string((const char*)v->version, U_WSTRING_u32w_strlen((const char*)v->version, TRUE) + 2);
    } else {
        char narrow[40] = {};
        U_WSTRING_vUnicode2Ascii(narrow, (const char*)v->version, sizeof narrow - 1, TRUE);
        values[3] = narrow;
    }

    const U32 mapVersion = BaseMapDataVersion();
    // The data version is added to the label only when it is 2 or more, as " 2 ".
    if (mapVersion >= 2) {
        snprintf(buf, sizeof buf, " %u ", mapVersion);
        labels[4] = Concat(Text(Shoalbook), buf);
    } else {
        labels[4] = Text(Shoalbook);
    }
    const char* software = BaseMapSoftwareNumber();
    values[4] = Local(software != nullptr ? software : "----");

    labels[5] = Text(Voltage);
    float volts = 0;
    H_DATABASE_bFetchFloat(FCID_IVLT, &volts, nullptr, nullptr);
    // 12.34 becomes "12.3 " before the volt text. A failed fetch leaves 0, shown as "0.0".
    snprintf(buf, sizeof buf, "%0.1f ", volts);
    values[5] = Join(Local(buf), Text(V));

    labels[6] = Text(Total_Time_LC);
    U32 age = 0;
    H_DATABASE_bFetchU32(FCID_SAGE, &age, nullptr, nullptr);
    // Integer division by 3600: 7199 shows 1.
    snprintf(buf, sizeof buf, "%u ", age / 3600);
    values[6] = Join(Local(buf), Text(hrs));

    labels[7] = Local("IP Address");
    values[7] = Local("-----");
    labels[8] = Local("MAC Address");
    values[8] = Local("-----");

    const FONT_DEF* lf = Bold(17);
    const FONT_DEF* vf = Regular17();
    for (int i = 0; i < 9; i++) {
        // Row 0 is at y 387 and each row below is 45 lower, down to 27 for row 8.
        const S32 y = 27 + 45 * (8 - i);
        Put(pBitmap, labels[i].c_str(), x0 + 21, y, Col(35), lf);
        const S32 labelEnd = x0 + 21 + Width(labels[i].c_str(), lf);
        const S32 valueW = Width(values[i].c_str(), vf);
        Put(pBitmap, values[i].c_str(), 779 - valueW, y, Col(35), vf);
        // The dotted line leaves 6 pixels after the label and before the value, and is drawn only
        // when there is room between them.
        POINT a = {labelEnd + 6, y + 2}, b = {779 - valueW - 6, y + 2};
        if (b.x > a.x)
            G_LINE_vDrawPatterned(pBitmap, Col(236), &a, &b, 0xCCCC);
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_STARTUP_BASEMAP_SEAM, T_STARTUP_BASEMAP_HOOKS, &s_baseMap,
    pfnDataVersion, pfnSoftwareNumber);
