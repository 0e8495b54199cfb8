// Entry of the NMEA task, for the task table (the rest is in t_nmea.h).
#pragma once

void T_NMEA_vMain(void);
