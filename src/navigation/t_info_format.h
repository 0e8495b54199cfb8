// The value and unit texts of one data-dictionary item as a data box shows
// them. The placement right of the data-box column (core/h_databox.h) and the
// time, distance and depth formatters (ui/t_info_text.h) come with it.
#pragma once
#include "core/h_databox.h"
#include "graphics/g_truetype.h"
#include "ui/t_info_text.h"

// Formats item fcid into pValue (at least 40 bytes; 16-bit text in a
// wide-text language) and *ppUnits (a constant text of the current language,
// or the empty text), and sets *pbValid from the item's time-out. Waypoint
// names keep at most nNameLimit bytes and no more characters than fit in
// nPixelBudget pixels of the value font. Returns the width of value plus
// units in pixels, and each part through pnValueWidth and pnUnitsWidth (may
// be NULL); with SMALL_TENTHS and a tenths font of its own a number with a
// point measures its whole part, one "4" of the tenths font and 8 pixels.
// 0, outputs untouched, when the item does not exist.
S32 T_INFO_nInfoStrings(char* pValue, const char** ppUnits, BOOLEAN* pbValid, S32 nPixelBudget, FOURCHARID fcid,
                        const FONT_DEF* pValueFont, const FONT_DEF* pUnitsFont, const FONT_DEF* pTenthsFont,
                        DIGITS_FORMAT eFormat, U32 u32Language, S32 nNameLimit, S32* pnValueWidth,
                        S32* pnUnitsWidth);

// The texts of item fcid as a data box shows them with DONT_FORCE; the unit
// copied into pUnits (at most 20 bytes), two blanks when the item does not
// exist.
void T_INFO_vGetData(FOURCHARID fcid, BOOLEAN* pbValid, char* pValue, char* pUnits, const FONT_DEF* pValueFont,
                     const FONT_DEF* pUnitsFont, U32 u32Language);
