// Stand-ins for the alarm module's notes: they record the English text with
// the name put in.
#include <string>
#include <vector>

#include "navigation/t_nav_alarm.h"

std::vector<std::string> g_travelNotes;

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN)
{
    std::string t = (*pText)[0];
    const size_t at = t.find("{XXX}");
    if (at != std::string::npos)
        t.replace(at, 5, pParam ? pParam : "");
    g_travelNotes.push_back(t);
}
void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText) { g_travelNotes.push_back((*pText)[0]); }
void T_NAV_vSetNavUINoteWithTimeout(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, S32, BOOLEAN bName)
{
    T_NAV_vSetNavUINote(pText, pParam, bName);
}
void T_NAV_ALARM_vResetArrival(void) {}
// The task and the tick come along with the task state; their alarms do nothing.
void T_NAV_ALARM_vInit(void) {}
void T_NAV_vUpdateAlarms(BOOLEAN, BOOLEAN, BOOLEAN, BOOLEAN, NAV_ARRIVAL_FUNCTION) {}
void T_NAV_vUpdateAisAlarm(BOOLEAN, ais_DeviceInfo*) {}
