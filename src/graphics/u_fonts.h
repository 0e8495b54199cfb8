// Font-set hook; the TrueType module picks its faces itself.
#pragma once
#include "core/u_language.h"

void U_FONTS_vSelectFontSet(LANGUAGE lang);
