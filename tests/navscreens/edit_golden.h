// A screen drawn into an 800 x 480 page compared with its reference picture
// (golden/<name>.png beside this file).
#pragma once
#include <string>

#include "graphics/gfx_canvas.h"
#include "support/t_golden.h"

namespace editgolden {

inline void ExpectMatches(const gfxtest::Canvas& c, const std::string& name)
{
    tsupport::ExpectMatchesGolden(c.bm, tsupport::GoldenPath(__FILE__, name), name);
}

} // namespace editgolden
