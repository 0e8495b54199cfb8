// Stand-ins for the alarm module's note and error entries: they record the
// text as shown, the name put in for its braces.
#include <string>
#include <vector>

#include "core/u_language.h"

namespace standin_track {
std::vector<std::string> notes;
std::vector<std::string> errors;
}

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN)
{
    std::string t = (*pText)[0];
    const size_t at = t.find("{XXX}");
    if (at != std::string::npos)
        t.replace(at, 5, pParam != nullptr ? pParam : "");
    standin_track::notes.push_back(t);
}

void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText) { standin_track::errors.push_back((*pText)[0]); }
