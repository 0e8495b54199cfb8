// A remote screen drawn into an 800 x 480 page compared with its reference
// picture (golden/<name>.png beside this file).
#pragma once
#include <string>

#include "support/t_golden.h"

namespace btgolden {

inline void ExpectMatches(const BITMAP& bm, const std::string& name)
{
    tsupport::ExpectMatchesGolden(bm, tsupport::GoldenPath(__FILE__, name), name);
}

} // namespace btgolden
