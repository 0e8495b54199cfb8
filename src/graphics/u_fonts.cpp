/*
 * Selecting a font set does nothing; the language is ignored.
 */
#include "graphics/u_fonts.h"

void U_FONTS_vSelectFontSet(LANGUAGE lang)
{
    (void)lang;
}
