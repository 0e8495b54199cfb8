// Every data-dictionary key of the tree, once, with the data type the
// dictionary keeps for it and what the item is.
//
// The constant of a key is FCID_ followed by the key itself ("ISOG" is
// FCID_ISOG), so a key seen in a log, a settings file or a test greps straight
// to its row, and a mistyped name does not compile. First letters: C current
// state, T a task's mailbox, I a live value, S a setting (stored when the
// settings store keeps it), others as grouped below.
//
// The type column is the DATA_TYPE the writers give the item (or the unit
// kind its readers convert it with). D_UNKNOWN: the item has no unit kind, or
// no writer in the tree states one.
//
// Keys made at run time are not listed: the satellite items "ISAA".."ISAK"
// and "ISB1".."ISBK" (position; "ISA1".."ISA9" are listed, the simulator
// writes them by name), the settings-store slots "S000".."SZZZ", the
// stored profile slots "S101".."S359", the sonar options "SO01".."SO14"
// and the accessory items "XX01".."XX30" (each by its module from the slot
// or number).
#pragma once
#include "core/h_units.h"

// X(key, type, text), one row per key.
#define H_ITEMS_LIST(X) \
    /* System state, current values and flags ("C...") */                  \
    X(CCST, D_UNKNOWN, "system state (SYSTEM_STATE)")                      \
    X(CVEW, D_SIGNED32, "current view")                                    \
    X(CCLO, D_UNKNOWN, "chirp label shown")                                \
    X(CVAS, D_SIGNED32, "active pane of a split view")                     \
    X(CMNU, D_UNKNOWN, "active menu of the menu task (ACTIVE_MENU)")       \
    X(CUSR, D_UNKNOWN, "current user mode (MENU_USER_LEVEL)")              \
    X(CKCK, D_UNKNOWN, "key clicks on")                                    \
    X(CPSM, D_UNKNOWN, "menu item whose selection box sits lower")         \
    X(CDSM, D_UNKNOWN, "point-of-sale demonstration running")              \
    X(CSBM, D_UNKNOWN, "display standby active")                           \
    X(CSD0, D_UNKNOWN, "card present in slot 0")                           \
    X(CSD1, D_UNKNOWN, "card present in slot 1")                           \
    X(CSL0, D_UNKNOWN, "card kind in slot 0 (SH_MAP_CARD_TYPE)")           \
    X(CSL1, D_UNKNOWN, "card kind in slot 1 (SH_MAP_CARD_TYPE)")           \
    X(CCHA, D_UNKNOWN, "chart card of slot 0")                             \
    X(CCH1, D_UNKNOWN, "chart card of slot 1")                             \
    X(CREV, D_UNKNOWN, "hardware revision")                                \
    X(CGPS, D_UNKNOWN, "source id of the receiver in use (GPS_SOURCE_ID)") \
    X(CHDR, D_UNKNOWN, "heading sentence rate of the compass, Hz")         \
    X(CGRP, D_UNKNOWN, "current navigation group")                         \
    X(CLWC, D_UNKNOWN, "last created waypoint (slot)")                     \
    X(CLRT, D_UNKNOWN, "last saved route (slot)")                          \
    X(CNVR, D_UNKNOWN, "settings store usable")                            \
    X(CSNE, D_UNKNOWN, "navigation data export to the card running")       \
    X(CBMI, D_UNKNOWN, "no card import offered while non-zero")            \
    X(CMMC, D_UNKNOWN, "software-update progress screen shown")            \
    X(CDWD, D_UNKNOWN, "fishing-prediction overlay drawn again (live bathymetry)") \
    X(CALL, D_UNKNOWN, "fishing-prediction overlay drawn again (live bathymetry, all)") \
    X(CACD, D_UNKNOWN, "fishing-prediction overlay changed under a moving cursor (live map)") \
    /* Task mailboxes ("T...") */                                          \
    X(TDSP, D_MAILBOX, "display task")                                     \
    X(TVUE, D_MAILBOX, "view task")                                        \
    X(TVKY, D_MAILBOX, "view-key task")                                    \
    X(TKBD, D_MAILBOX, "keyboard task")                                    \
    X(TMNU, D_MAILBOX, "menu task")                                        \
    X(TMBX, D_MAILBOX, "message-box task")                                 \
    X(TTAR, D_MAILBOX, "start-up task")                                    \
    X(TNVR, D_MAILBOX, "settings store task")                              \
    X(TMMC, D_MAILBOX, "memory-card task")                                 \
    X(TTST, D_MAILBOX, "factory test task")                                \
    X(TNME, D_MAILBOX, "NMEA task")                                        \
    X(TURT, D_MAILBOX, "UART task")                                        \
    X(TPCC, D_MAILBOX, "PC link task")                                     \
    X(TNAV, D_UNKNOWN, "navigation task")                                  \
    X(TSND, D_UNKNOWN, "tone task")                                        \
    X(TALR, D_MAILBOX, "alarm task")                                       \
    X(TTON, D_MAILBOX, "tone task")                                        \
    X(TBTR, D_MAILBOX, "Bluetooth remote task")                            \
    X(TGMQ, D_MAILBOX, "fishing-prediction task")                          \
    X(TACC, D_MAILBOX, "accessory-communication task")                     \
    X(TSPD, D_MAILBOX, "speed task")                                       \
    X(TBAT, D_MAILBOX, "battery task")                                     \
    X(TTEM, D_MAILBOX, "water-temperature task")                           \
    X(TAUX, D_MAILBOX, "accessory task")                                   \
    X(THTM, D_MAILBOX, "HTML task")                                        \
    X(TC3D, D_MAILBOX, "3D chart task")                                    \
    X(TINF, D_MAILBOX, "information task")                                 \
    /* Position, heading and time from the receivers ("I...") */           \
    X(IPFI, D_UNKNOWN, "fix quality (0 none)")                             \
    X(ILAT, D_POSITION_LAT_MM, "own latitude, map metres")                 \
    X(ILON, D_POSITION_LON_MM, "own longitude, map metres")                \
    X(ILTD, D_POSITION_LAT, "latitude in the display datum, degrees")      \
    X(ILND, D_POSITION_LON, "longitude in the display datum, degrees")     \
    X(IPOS, D_POINTER, "latitude and longitude record, display datum")     \
    X(IMGV, D_UNKNOWN, "magnetic variation at the position, degrees")      \
    X(ISOG, D_SPEED, "speed over ground, m/s")                             \
    X(ISPD, D_SPEED, "speed the trip log uses, m/s")                       \
    X(ISTW, D_SPEED, "water speed from the paddle wheel, m/s")             \
    X(ITLS, D_SPEED, "average speed of the trip log, m/s")                 \
    X(IHDG, D_HEADING, "course over ground, degrees true")                 \
    X(IHDC, D_HEADING, "compass heading, degrees true")                    \
    X(IHDM, D_HEADING, "magnetic heading, degrees")                        \
    X(IHDT, D_HEADING, "true heading, degrees")                            \
    X(IROT, D_FLOAT, "rate of turn, degrees per minute")                   \
    X(IPTH, D_ELEVATION_ANGLE, "pitch, degrees")                           \
    X(IROL, D_ELEVATION_ANGLE, "roll, degrees")                            \
    X(ITME, D_DATETIME, "UTC date and time, seconds since 1970")           \
    X(IDTM, D_DATETIME, "UTC date and time, seconds since 1970")           \
    X(IEPE, D_DISTANCE, "estimated position error, metres")                \
    X(IHDP, D_FLOAT, "horizontal dilution of precision")                   \
    X(IALT, D_DEPTH, "altitude above mean sea level")                      \
    X(IDGA, D_FLOAT, "age of differential corrections, seconds")           \
    X(IDGS, D_UNKNOWN, "differential reference station id")                \
    X(ISAN, D_UNKNOWN, "satellites in use")                                \
    X(ISA1, D_SAT_DATA, "satellite channel 1, packed")                     \
    X(ISA2, D_SAT_DATA, "satellite channel 2, packed")                     \
    X(ISA3, D_SAT_DATA, "satellite channel 3, packed")                     \
    X(ISA4, D_SAT_DATA, "satellite channel 4, packed")                     \
    X(ISA5, D_SAT_DATA, "satellite channel 5, packed")                     \
    X(ISA6, D_SAT_DATA, "satellite channel 6, packed")                     \
    X(ISA7, D_SAT_DATA, "satellite channel 7, packed")                     \
    X(ISA8, D_SAT_DATA, "satellite channel 8, packed")                     \
    X(ISA9, D_SAT_DATA, "satellite channel 9, packed")                     \
    X(IGSM, D_UNKNOWN, "fix mode (1 none, 2 2D, 3 3D)")                    \
    X(IPCD, D_UNKNOWN, "compass data present")                             \
    X(IPCS, D_UNKNOWN, "chart selection and card state")                   \
    X(ICAC, D_UNKNOWN, "chart cursor active")                              \
    /* Navigation ("I...") */                                              \
    X(ICWP, D_UNKNOWN, "waypoint under the cursor (slot)")                 \
    X(ICLT, D_POSITION_LAT_MM, "cursor latitude, map metres")            \
    X(ICLN, D_POSITION_LON_MM, "cursor longitude, map metres")           \
    X(ICTD, D_POSITION_LAT, "cursor latitude in the map datum, degrees")   \
    X(ICND, D_POSITION_LON, "cursor longitude in the map datum, degrees")  \
    X(ICHD, D_HEADING, "heading the cursor moves by")                      \
    X(ICBH, D_HEADING, "bearing from the boat to the cursor")              \
    X(ICBD, D_DISTANCE, "distance from the boat to the cursor")            \
    X(ITWP, D_WAYPOINT, "target waypoint (slot)")                          \
    X(IGWP, D_UNKNOWN, "trolling-grid waypoint (slot)")                    \
    X(INIP, D_UNKNOWN, "active leg number, 0 when not navigating")         \
    X(CCRT, D_UNKNOWN, "stored route being travelled, -1 none")           \
    X(CCNC, D_UNKNOWN, "continuous navigation reached its end")           \
    X(IPNE, D_UNKNOWN, "trolling-motor autopilot connected")              \
    X(IARO, D_UNKNOWN, "chart auto-range override")                       \
    X(IAZR, D_UNKNOWN, "chart auto-zoom re-arm")                          \
    X(IOWP, D_WAYPOINT, "origin waypoint of the leg")                      \
    X(IDWP, D_WAYPOINT, "destination waypoint of the leg")                 \
    X(ITRK, D_HEADING, "desired track of the leg")                         \
    X(IXTE, D_DISTANCE, "cross-track error")                               \
    X(IBRG, D_HEADING, "bearing to the destination")                       \
    X(IDTG, D_DISTANCE, "distance to go")                                  \
    X(IDCV, D_SPEED, "closing speed")                                      \
    X(IACE, D_UNKNOWN, "arrival circle entered")                           \
    X(IPPD, D_UNKNOWN, "past the perpendicular of the destination")        \
    X(ITTG, D_TIME, "time to go to the destination")                       \
    X(IDTF, D_DISTANCE, "distance to the final point")                     \
    X(ITTF, D_TIME, "time to go to the final point")                       \
    X(ICMG, D_HEADING, "course made good on the leg")                      \
    X(IVMG, D_SPEED, "velocity made good along the track")                 \
    X(IETM, D_SIGNED32, "seconds since navigation began")                  \
    X(ISMG, D_SPEED, "speed made good on the leg")                         \
    X(IETA, D_DATETIME, "arrival time at the destination")                 \
    X(IETF, D_DATETIME, "arrival time at the final point")                 \
    X(MOBT, D_LONG_TIME, "seconds since man overboard")                    \
    X(MOBX, D_POSITION_LAT, "man-overboard latitude, degrees")              \
    X(MOBY, D_POSITION_LON, "man-overboard longitude, degrees")             \
    X(IDST, D_UNKNOWN, "distance travelled since navigation began (float)")\
    X(IDLT, D_UNKNOWN, "drift anchor, map metres north")                   \
    X(IDLN, D_UNKNOWN, "drift anchor, map metres east")                    \
    X(KZHD, D_UNKNOWN, "zoom key held: zoom on continuously")              \
    X(ITAW, D_TIME, "alarm timer")                                         \
    X(IRT0, D_UNKNOWN, "route 1 under the cursor (index)")                 \
    X(IRT1, D_UNKNOWN, "route 2 under the cursor (index)")                 \
    X(IRT2, D_UNKNOWN, "route 3 under the cursor (index)")                 \
    X(IRT3, D_UNKNOWN, "route 4 under the cursor (index)")                 \
    X(IRT4, D_UNKNOWN, "route 5 under the cursor (index)")                 \
    /* Other instruments ("I...") */                                       \
    X(IDEP, D_UNKNOWN, "depth")                                            \
    X(ITMP, D_TEMPERATURE, "water temperature")                            \
    X(IVLT, D_VOLTAGE, "supply voltage")                                   \
    X(IDER, D_DEPTH, "depth of a remote sounder")                          \
    X(ITMO, D_TIME, "time item of a data box")                             \
    X(IBAT, D_PERCENT, "battery charge")                                   \
    X(ITMT, D_TEMPERATURE, "water temperature of a second sensor")         \
    X(ITMS, D_TEMPERATURE, "auxiliary temperature")                        \
    X(IFTS, D_UNKNOWN, "a transducer temperature was read")                \
    X(IFTA, D_UNKNOWN, "an external temperature was read")                 \
    X(IBTR, D_UNKNOWN, "Bluetooth remote connected")                       \
    X(IBTD, D_UNKNOWN, "Bluetooth remote dongle connected")                \
    X(IRDR, D_UNKNOWN, "radar connected")                                  \
    X(IRTP, D_TEMPERATURE, "remote temperature")                           \
    X(IRTS, D_TEMPERATURE, "remote auxiliary temperature")                 \
    X(ITXD, D_UNSIGNED32, "transducer detected")                           \
    X(IBMU, D_UNKNOWN, "state of the built-in map update")                 \
    X(IVN1, D_UNKNOWN, "NMEA 2000 one-engine view flag")                   \
    X(IVNE, D_UNKNOWN, "NMEA 2000 two-engine view flag")                   \
    X(IVND, D_UNKNOWN, "NMEA 2000 data view flag")                         \
    X(IVNG, D_UNKNOWN, "NMEA 2000 gauge view flag")                        \
    /* Receivers and ports ("G...", "U...") */                             \
    X(GPSI, D_UNKNOWN, "receiver status, internal port")                   \
    X(GPSE, D_UNKNOWN, "receiver status, external port")                   \
    X(GPSG, D_UNKNOWN, "receiver status, gateway port")                    \
    X(GPSX, D_UNKNOWN, "receiver status, remote external port")            \
    X(GPSR, D_UNKNOWN, "receiver status, remote internal port")            \
    X(GPSC, D_UNKNOWN, "compass receiver status")                          \
    X(UGPS, D_UNKNOWN, "fix quality of a port changed")                    \
    /* Compass reports ("J...") */                                         \
    X(JCSV, D_UNKNOWN, "compass report 1, value 1")                        \
    X(JCHV, D_UNKNOWN, "compass report 1, value 2")                        \
    X(JCCB, D_UNKNOWN, "compass report 1, value 3")                        \
    X(JCZX, D_UNKNOWN, "compass report 5, value 1")                        \
    X(JCZY, D_UNKNOWN, "compass report 5, value 2")                        \
    X(JCZZ, D_UNKNOWN, "compass report 5, value 3")                        \
    X(JCHX, D_UNKNOWN, "compass report 5, value 4")                        \
    X(JCHY, D_UNKNOWN, "compass report 5, value 5")                        \
    X(JCSX, D_UNKNOWN, "compass report 5, value 6")                        \
    X(JCSY, D_UNKNOWN, "compass report 5, value 7")                        \
    /* Chart layer groups ("JL..": one flag per bit of "SLAY") */          \
    X(JL00, D_UNKNOWN, "chart layer group 0 on")                           \
    X(JL01, D_UNKNOWN, "chart layer group 1 on")                           \
    X(JL02, D_UNKNOWN, "chart layer group 2 on")                           \
    X(JL03, D_UNKNOWN, "chart layer group 3 on")                           \
    X(JL04, D_UNKNOWN, "chart layer group 4 on")                           \
    X(JL05, D_UNKNOWN, "chart layer group 5 on")                           \
    X(JL06, D_UNKNOWN, "chart layer group 6 on")                           \
    X(JL07, D_UNKNOWN, "chart layer group 7 on")                           \
    X(JL08, D_UNKNOWN, "chart layer group 8 on")                           \
    X(JL09, D_UNKNOWN, "chart layer group 9 on")                           \
    X(JL10, D_UNKNOWN, "chart layer group 10 on")                          \
    X(JL11, D_UNKNOWN, "chart layer group 11 on")                          \
    X(JL12, D_UNKNOWN, "chart layer group 12 on")                          \
    X(JL13, D_UNKNOWN, "chart layer group 13 on")                          \
    X(JL14, D_UNKNOWN, "chart layer group 14 on")                          \
    X(JL15, D_UNKNOWN, "chart layer group 15 on")                          \
    X(JL16, D_UNKNOWN, "chart layer group 16 on")                          \
    X(JL17, D_UNKNOWN, "chart layer group 17 on")                          \
    X(JL18, D_UNKNOWN, "chart layer group 18 on")                          \
    X(JL19, D_UNKNOWN, "chart layer group 19 on")                          \
    X(JL20, D_UNKNOWN, "chart layer group 20 on")                          \
    X(JL21, D_UNKNOWN, "chart layer group 21 on")                          \
    X(JL22, D_UNKNOWN, "chart layer group 22 on")                          \
    X(JL23, D_UNKNOWN, "chart layer group 23 on")                          \
    X(JL24, D_UNKNOWN, "chart layer group 24 on")                          \
    X(JL25, D_UNKNOWN, "chart layer group 25 on")                          \
    X(JL26, D_UNKNOWN, "chart layer group 26 on")                          \
    X(JL27, D_UNKNOWN, "chart layer group 27 on")                          \
    /* Data-box entries ("B...") and analogue inputs ("A...") */           \
    X(BPTH, D_FCID, "data-box entry naming the pitch item")                \
    X(BROL, D_FCID, "data-box entry naming the roll item")                 \
    X(BHDI, D_FCID, "data-box entry naming the compass heading item")      \
    X(BHDG, D_FCID, "data-box entry naming the course over ground")        \
    X(BPOS, D_POINTER, "data box: position")                               \
    X(BTIM, D_POINTER, "data box: time and date")                          \
    X(BSUN, D_POINTER, "data box: sunrise and sunset")                     \
    X(BMPH, D_POINTER, "data box: moon phase")                             \
    X(BTMO, D_POINTER, "data box: time")                                   \
    X(BTAW, D_FCID, "data-box entry naming the alarm timer")               \
    X(BSOG, D_FCID, "data-box entry naming the speed over ground")         \
    X(BVLT, D_FCID, "data-box entry naming the battery voltage")           \
    X(BSTW, D_FCID, "data-box entry naming the water speed")               \
    X(BTLX, D_POINTER, "data box: trip log")                               \
    X(BSPD, D_FCID, "speed data box, asked for by name only")              \
    X(BDEP, D_FCID, "depth data box, asked for by name only")              \
    X(BXTE, D_FCID, "cross-track data box, asked for by name only")        \
    X(BBRG, D_FCID, "bearing data box, asked for by name only")            \
    X(BTMP, D_FCID, "data-box entry naming the water temperature")         \
    X(QTTG, D_FCID, "data-box entry naming the time to go")                \
    X(QBRG, D_FCID, "data-box entry naming the bearing")                   \
    X(QCTD, D_POINTER, "data box: cross-track error over distance to go")  \
    X(QTSP, D_POINTER, "data box: time to go over speed")                  \
    X(QXTE, D_FCID, "data-box entry naming the cross-track error")         \
    X(QWTG, D_POINTER, "data box: waypoint over time to go")               \
    X(QVMG, D_FCID, "data-box entry naming the velocity made good")        \
    X(QDTG, D_POINTER, "data box: next waypoint, time and distance to go") \
    X(QETA, D_POINTER, "data box: next waypoint, arrival time, distance")  \
    X(QDTF, D_POINTER, "data box: last waypoint, time and distance to go") \
    X(QETF, D_POINTER, "data box: last waypoint, arrival time, distance")  \
    X(QCOS, D_POINTER, "data box: course and speed made good")             \
    X(QTOC, D_POINTER, "data box: track over course made good")            \
    X(AD00, D_UNKNOWN, "analogue input 0, raw sample")                     \
    X(AD02, D_UNKNOWN, "analogue input 2, raw sample")                     \
    X(AD05, D_UNKNOWN, "analogue input 5, raw sample")                     \
    /* Other items ("D...", "E...", "F...", "H...", "N...") */             \
    X(DSFB, D_POINTER, "screen frame buffer on display")                   \
    X(DLUA, D_UNKNOWN, "asks for the update check of the download folder")   \
    X(DCIP, D_UNKNOWN, "phone-app capture transfer in progress")           \
    X(DLIP, D_UNKNOWN, "phone-app log transfer in progress")               \
    X(ECPM, D_UNKNOWN, "counter cleared at every start")                   \
    X(ELPM, D_UNKNOWN, "counter cleared at every start")                   \
    X(ENPM, D_UNKNOWN, "counter cleared at every start")                   \
    X(HACH, D_UNKNOWN, "height of the warning bar above the cursor bar")   \
    X(INVL, D_UNKNOWN, "placeholder box key: always shows dashes")         \
    X(DDB1, D_UNKNOWN, "debug data box 1")                                 \
    X(DDB2, D_UNKNOWN, "debug data box 2")                                 \
    X(DDB3, D_UNKNOWN, "debug data box 3")                                 \
    X(DDB4, D_UNKNOWN, "debug data box 4")                                 \
    X(DDB5, D_UNKNOWN, "debug data box 5")                                 \
    X(DDB6, D_UNKNOWN, "debug data box 6")                                 \
    X(NVER, D_UNKNOWN, "settings store version")                           \
    X(FFST, D_UNKNOWN, "settings store slot after the hardware revision")  \
    /* Unit identity and version settings */                               \
    X(SMDL, D_UNKNOWN, "registered model")                                 \
    X(SIMT, D_UNKNOWN, "international model type")                         \
    X(SEDB, D_UNKNOWN, "unit identity word")                               \
    X(SEDU, D_UNKNOWN, "unit identity word, part of the serial number")    \
    X(SEIB, D_UNKNOWN, "unit identity word")                               \
    X(SEIU, D_UNKNOWN, "unit identity word, part of the serial number")    \
    X(SENB, D_UNKNOWN, "unit identity word")                               \
    X(SENU, D_UNKNOWN, "unit identity word, part of the serial number")    \
    X(SETB, D_UNKNOWN, "unit identity word")                               \
    X(SCOM, D_UNKNOWN, "factory setting kept by the demonstration")        \
    X(SMAC, D_UNKNOWN, "factory setting kept by the demonstration")        \
    X(SCFO, D_UNKNOWN, "unit header setting")                              \
    X(SSTD, D_UNKNOWN, "unit header setting")                              \
    X(SCUO, D_UNKNOWN, "setting saved in every state")                     \
    X(SCOP, D_UNKNOWN, "setting saved in every state")                     \
    X(SNNS, D_UNKNOWN, "setting saved in every state")                     \
    X(SNNT, D_UNKNOWN, "setting saved in every state")                     \
    X(SFVR, D_UNKNOWN, "firmware version that wrote the settings")         \
    X(SAGE, D_TIME, "operating time, seconds")                             \
    X(STAW, D_TIME, "countdown timer duration, seconds")                   \
    X(SAGS, D_UNKNOWN, "operating time saved at start")                    \
    X(SNMV, D_UNKNOWN, "built-in chart checksums verified")                \
    X(AC01, D_UNKNOWN, "accessory port test line answered (factory test)") \
    X(STTP, D_UNKNOWN, "factory tests passed (bit mask)")                  \
    X(SFID, D_UNKNOWN, "number of the last saved picture")                 \
    X(SFSR, D_UNKNOWN, "number of the last saved recording")               \
    /* General settings */                                                 \
    X(SLNG, D_UNKNOWN, "language")                                         \
    X(SLNS, D_UNKNOWN, "language set (0 all, 1 Asian)")                    \
    X(SQCD, D_UNKNOWN, "quick configuration done")                         \
    X(SRDF, D_UNKNOWN, "quick configuration requested")                    \
    X(SSRD, D_UNKNOWN, "factory defaults to be restored")                  \
    X(SDEN, D_UNKNOWN, "demonstration enabled")                            \
    X(SSEN, D_UNKNOWN, "demonstration setting written at start")           \
    X(SDBV, D_UNKNOWN, "demonstration balloons on")                        \
    X(SDBO, D_UNKNOWN, "data-box option")                                  \
    X(SFMT, D_UNKNOWN, "digits format of the data boxes (DIGITS_FORMAT)")  \
    X(SBMO, D_UNKNOWN, "Bluetooth mobile on")                              \
    X(SUSR, D_UNKNOWN, "user mode saved at shutdown")                      \
    X(SMSU, D_UNKNOWN, "super-user (service) menus on")                    \
    X(SMSG, D_UNKNOWN, "simulation banner on")                             \
    X(SBAK, D_UNKNOWN, "backlight level, 0 to 10")                         \
    X(SPAL, D_UNKNOWN, "colour palette (1 day, 3 night)")                  \
    X(SCPP, D_UNKNOWN, "setting cleared when the demonstration ends")      \
    X(SCDW, D_UNKNOWN, "setting cleared with the factory defaults")        \
    X(SCIW, D_UNKNOWN, "setting cleared with the factory defaults")        \
    X(STMD, D_UNKNOWN, "sound mode (TONE_MODE)")                           \
    X(STON, D_UNKNOWN, "beeper pitch (TONE_PITCH)")                        \
    X(SCAS, D_PERCENT, "paddle-wheel calibration, percent")                \
    X(SFSP, D_UNKNOWN, "the speed box was once placed in the boxes")       \
    X(STLD, D_DISTANCE, "trip-log distance, metres")                       \
    X(STLT, D_TIME, "trip-log time, seconds")                              \
    X(SICE, D_UNKNOWN, "ice-fishing mode")                                 \
    X(SK01, D_UNKNOWN, "wireless remote: held MARK action")                \
    X(SK12, D_UNKNOWN, "wireless remote: PLUS/MINUS on 2D sonar")          \
    X(SK22, D_UNKNOWN, "wireless remote: PLUS/MINUS on down imaging")      \
    X(SK32, D_UNKNOWN, "wireless remote: PLUS/MINUS on side imaging")      \
    X(SK42, D_UNKNOWN, "wireless remote: PLUS/MINUS on 360 sonar")         \
    X(SK52, D_UNKNOWN, "wireless remote: PLUS/MINUS on maker's charts")    \
    X(SK62, D_UNKNOWN, "wireless remote: PLUS/MINUS on vendor's charts")   \
    X(SK72, D_UNKNOWN, "wireless remote: PLUS/MINUS on radar")             \
    X(SK13, D_UNKNOWN, "wireless remote: MENU on 2D sonar")                \
    X(SK23, D_UNKNOWN, "wireless remote: MENU on down imaging")            \
    X(SK33, D_UNKNOWN, "wireless remote: MENU on side imaging")            \
    X(SK43, D_UNKNOWN, "wireless remote: MENU on 360 sonar")               \
    X(SK53, D_UNKNOWN, "wireless remote: MENU on maker's charts")          \
    X(SK63, D_UNKNOWN, "wireless remote: MENU on vendor's charts")         \
    X(SK73, D_UNKNOWN, "wireless remote: MENU on radar")                   \
    X(SK14, D_UNKNOWN, "wireless remote: held MENU on 2D sonar")           \
    X(SK24, D_UNKNOWN, "wireless remote: held MENU on down imaging")       \
    X(SK34, D_UNKNOWN, "wireless remote: held MENU on side imaging")       \
    X(SK44, D_UNKNOWN, "wireless remote: held MENU on 360 sonar")          \
    X(SK54, D_UNKNOWN, "wireless remote: held MENU on maker's charts")     \
    X(SK64, D_UNKNOWN, "wireless remote: held MENU on vendor's charts")    \
    X(SK74, D_UNKNOWN, "wireless remote: held MENU on radar")              \
    X(SSTS, D_UNKNOWN, "selected transducer")                              \
    X(SDIF, D_FCID, "down-imaging frequency (an SSF. key)")                \
    X(SSIF, D_FCID, "side-imaging frequency (an SSF. key)")                \
    X(SSF1, D_UNKNOWN, "imaging frequency choice: 1200 kHz")               \
    X(SSF4, D_UNKNOWN, "imaging frequency choice: 455 kHz")                \
    X(SSF5, D_UNKNOWN, "imaging frequency choice: 800 kHz")                \
    X(SNID, D_UNKNOWN, "NMEA 2000 views offered when 1")                   \
    X(SIS1, D_UNKNOWN, "data box shown in info box 1")                     \
    X(SIS2, D_UNKNOWN, "data box shown in info box 2")                     \
    X(SIS3, D_UNKNOWN, "data box shown in info box 3")                     \
    X(SIS4, D_UNKNOWN, "data box shown in info box 4")                     \
    X(SIS5, D_UNKNOWN, "data box shown in info box 5")                     \
    X(SVEW, D_UNKNOWN, "view saved at shutdown")                           \
    X(SCSC, D_UNKNOWN, "MARK captures the screen (0 off, 2 on)")           \
    X(SSPA, D_UNKNOWN, "motor select range, degrees")                      \
    X(SSPS, D_UNKNOWN, "motor step factor")                                \
    /* Units */                                                            \
    X(SUTE, D_UNITS, "temperature unit")                                   \
    X(SATM, D_TEMPERATURE, "water-temperature alarm set point")            \
    X(SCAT, D_FLOAT, "temperature offset (display unit)")                  \
    X(SATX, D_TEMPERATURE, "second sensor temperature alarm set point")    \
    X(SCAX, D_FLOAT, "second sensor temperature offset")                   \
    X(SFTM, D_UNKNOWN, "the temperature box was once placed")              \
    X(SLBV, D_VOLTAGE, "low-battery alarm set point, volts")               \
    X(SUSP, D_UNITS, "speed unit")                                         \
    X(SUDS, D_UNITS, "distance unit")                                      \
    X(SUHD, D_UNITS, "north reference (heading unit)")                     \
    X(SUDP, D_UNITS, "depth unit")                                         \
    X(SUPR, D_UNITS, "pressure unit")                                      \
    X(SUAT, D_UNITS, "altitude unit")                                      \
    /* Position, NMEA and AIS settings */                                  \
    X(SLAT, D_POSITION_LAT_MM, "last fix, map metres")                     \
    X(SLON, D_POSITION_LON_MM, "last fix, map metres")                     \
    X(SDTM, D_UNKNOWN, "map datum")                                        \
    X(SIPF, D_UNKNOWN, "position format")                                  \
    X(SDST, D_UNKNOWN, "daylight saving time")                             \
    X(SLTZ, D_UNKNOWN, "local time zone, minutes")                         \
    X(STDB, D_DATETIME, "build date written with the first time")          \
    X(SNOE, D_UNKNOWN, "NMEA 0183 output on")                              \
    X(SNGE, D_UNKNOWN, "NMEA output group enable (position)")              \
    X(SNNE, D_UNKNOWN, "NMEA output group enable (navigation)")            \
    X(SNTP, D_UNKNOWN, "talker id of the output (0 IN, 1 GP)")             \
    X(SVGD, D_UNKNOWN, "GPS diagnostic view shown")                        \
    X(SGPP, D_UNKNOWN, "receiver override (GPS_SOURCE_ID, 14 auto)")       \
    X(SNAM, D_UNKNOWN, "acquisition mode of the internal receiver")        \
    X(SGPO, D_UNKNOWN, "internal receiver output rate (0 5 Hz, 1 10 Hz)")  \
    X(SGSC, D_UNKNOWN, "GLONASS reception on")                             \
    X(SCCG, D_UNKNOWN, "course computed from positions")                   \
    X(SITP, D_UNKNOWN, "input kept ignored after the baud rate is found")  \
    X(SLBL, D_UNKNOWN, "navigation display setting")                       \
    X(SAIS, D_UNKNOWN, "AIS decoding on")                                  \
    X(STCL, D_TIME, "navigation display time setting")                     \
    X(SCHO, D_SIGNED32, "compass heading offset, degrees")                 \
    X(SNHL, D_UNKNOWN, "heading line on the chart")                        \
    X(SCPA, D_UNKNOWN, "CPA limit, nautical miles")                        \
    X(STCP, D_UNKNOWN, "TCPA limit, seconds")                              \
    /* Navigation store settings */                                        \
    X(SWID, D_UNKNOWN, "automatic waypoint name counter")                  \
    X(SWCN, D_UNKNOWN, "waypoint name counter of the manager")             \
    X(SRCN, D_UNKNOWN, "automatic route name counter")                     \
    X(SGID, D_UNKNOWN, "automatic group name counter")                     \
    X(SNDG, D_UNKNOWN, "default group id")                                 \
    X(SUID, D_UNKNOWN, "unit id")                                          \
    X(SNWS, D_UNKNOWN, "sort order of the waypoint and point lists")       \
    X(SNTV, D_UNKNOWN, "visibility bits of tracks 0 to 31")                \
    X(SNV2, D_UNKNOWN, "visibility bits of tracks 32 to 49")               \
    X(SNDS, D_UNKNOWN, "line style of a new track")                        \
    X(SNRC, D_UNKNOWN, "colour of a new track")                            \
    X(SNDV, D_UNKNOWN, "visibility of a new track")                        \
    X(SNCL, D_UNKNOWN, "declutter scale of the left pane")                 \
    X(SNCS, D_UNKNOWN, "declutter scale of the single pane")               \
    /* Alarm settings restored by the alarm task */                         \
    X(SDA1, D_DEPTH, "shallow depth alarm set point, 0 off")               \
    X(SDA2, D_DEPTH, "deep depth alarm set point, 0 off")                  \
    X(SATP, D_TEMPERATURE, "water temperature alarm set point")            \
    X(SWTP, D_TEMPERATURE, "water temperature alarm setting")              \
    X(SAI1, D_PERCENT, "analog input alarm 1")                             \
    X(SAI2, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAI4, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAI5, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAI6, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAI7, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAI8, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAI9, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAIA, D_UNSIGNED32, "analog input alarm setting")                    \
    X(SAIC, D_UNSIGNED32, "analog input alarm setting")                    \
    /* Navigation engine settings */                                       \
    X(SNAO, D_DISTANCE, "off-course alarm distance, 0 off")                \
    X(SNAA, D_DISTANCE, "arrival alarm distance, 0 off")                   \
    X(CNDA, D_DISTANCE, "drift alarm distance, 0 off")                     \
    X(SNCR, D_DISTANCE, "casting rings radius, 0 off")                     \
    X(SNTI, D_UNKNOWN, "trackpoint interval, seconds")                     \
    X(SNTD, D_DISTANCE, "track minimum distance")                          \
    X(SNWP, D_UNKNOWN, "waypoint proximity flags shown")                   \
    X(SIDF, D_UNKNOWN, "date format")                                      \
    X(SITF, D_UNKNOWN, "time format")                                      \
    X(SCOC, D_UNKNOWN, "lake chart depth colours, -1 off")                 \
    X(SCRC, D_SIGNED32, "right pane overlay depth colours, -1 off")        \
    X(SCHD, D_DEPTH, "lake chart highlighted depth")                       \
    X(SCHR, D_DEPTH, "lake chart highlight range")                         \
    X(SCLO, D_DEPTH, "lake chart water level offset")                      \
    X(SCHZ, D_DEPTH, "lake chart shallow water highlight")                 \
    X(SCCL, D_UNKNOWN, "lake chart contour lines shown")                   \
    X(SCB1, D_UNKNOWN, "lake chart base layer choice, -1 none")            \
    X(SCB2, D_UNKNOWN, "lake chart base layer card kind, -1 none")         \
    X(SCB3, D_UNKNOWN, "lake chart base layer cache id, NULL none")        \
    X(SCO1, D_UNKNOWN, "lake chart overlay layer choice, -1 none")         \
    X(SCO2, D_UNKNOWN, "lake chart overlay layer card kind, -1 none")      \
    X(SCO3, D_UNKNOWN, "lake chart overlay layer cache id, NULL none")     \
    X(SO1R, D_UNKNOWN, "right pane overlay layer choice, -1 none")         \
    X(SO2R, D_UNKNOWN, "right pane overlay layer card kind, -1 none")      \
    X(SO3R, D_UNKNOWN, "right pane overlay layer cache id, NULL none")     \
    X(CLMO, D_UNKNOWN, "lake chart overlay record, -1 none")               \
    X(CALT, D_UNKNOWN, "lake chart overlay transparency")                  \
    X(SCOT, D_UNKNOWN, "map offset north")                                 \
    X(SCON, D_UNKNOWN, "map offset east")                                  \
    X(SPVO, D_UNKNOWN, "3D view outline shown")                            \
    X(SCOE, D_UNKNOWN, "easy view text")                                   \
    X(SCTS, D_UNKNOWN, "built-in map text size")                           \
    X(SCYS, D_UNKNOWN, "built-in map symbol size")                         \
    X(SZCC, D_UNKNOWN, "split of the chart+chart view")                    \
    X(SZI2, D_UNKNOWN, "split of the chart+bird's-eye instrument view")    \
    /* Profiles */                                                         \
    X(SUPC, D_UNKNOWN, "current chart profile")                            \
    X(SUPS, D_UNKNOWN, "current sonar profile")                            \
    /* Chart profile settings */                                           \
    X(SNWD, D_UNKNOWN, "waypoint decluttering")                            \
    X(SNCM, D_UNKNOWN, "continuous navigation mode")                       \
    X(SCLG, D_UNKNOWN, "latitude/longitude grid")                          \
    X(SCSS, D_UNKNOWN, "spot soundings")                                   \
    X(SCTC, D_UNKNOWN, "chart profile setting")                            \
    X(SNUP, D_UNKNOWN, "north-up indicator")                               \
    X(SAZM, D_UNKNOWN, "auto zoom")                                        \
    X(SARS, D_UNKNOWN, "auto range")                                       \
    X(SLAY, D_UNKNOWN, "chart layer mask")                                 \
    X(SCOR, D_UNKNOWN, "chart orientation")                                \
    X(SCCP, D_UNKNOWN, "course projection line")                           \
    X(SCSN, D_UNKNOWN, "navaids on the bird's eye view")                   \
    X(SCDL, D_UNKNOWN, "chart detail level")                               \
    X(SCMB, D_UNKNOWN, "map borders")                                      \
    X(SVOS, D_UNKNOWN, "vessel offset")                                    \
    X(SNGA, D_FLOAT, "trolling grid rotation, degrees")                    \
    X(SCSD, D_DEPTH, "shaded depth")                                       \
    X(SNOS, D_SPEED, "offset speed of the vessel offset")                  \
    /* Sonar profile settings */                                           \
    X(STVG, D_UNKNOWN, "time-varied-gain view")                            \
    X(SSIN, D_UNKNOWN, "sonar profile setting")                            \
    X(SSBL, D_UNKNOWN, "sonar profile setting")                            \
    X(SSNF, D_UNKNOWN, "noise filter")                                     \
    X(SSMD, D_DEPTH, "maximum depth to ping")                              \
    X(SSWA, D_UNKNOWN, "water type")                                       \
    X(SFEF, D_UNKNOWN, "temperature titles numbered (Temp.1..4)")          \
    X(SIRO, D_UNKNOWN, "data boxes over the sonar views")                  \
    X(SRPS, D_UNKNOWN, "ping rate")                                        \
    X(SSFI, D_UNKNOWN, "sonar profile setting")                            \
    X(SSFS, D_UNKNOWN, "sonar profile setting")                            \
    X(SSSP, D_UNKNOWN, "sonar profile setting")                            \
    X(SSS2, D_UNKNOWN, "sonar profile setting")                            \
    X(SSQL, D_UNKNOWN, "sonar profile setting")                            \
    X(SSBV, D_UNKNOWN, "sonar profile setting")                            \
    X(SSZW, D_UNKNOWN, "sonar profile setting")                            \
    X(SSDL, D_UNKNOWN, "sonar profile setting")                            \
    X(SSCL, D_UNKNOWN, "sonar profile setting")                            \
    X(SSPL, D_UNKNOWN, "sonar profile setting")                            \
    X(SSWV, D_UNKNOWN, "sonar profile setting")                            \
    X(SSSS, D_UNKNOWN, "sonar profile setting")                            \
    X(SSSN, D_UNKNOWN, "sonar profile setting")                            \
    X(SSSL, D_UNKNOWN, "sonar profile setting")                            \
    X(SITM, D_UNKNOWN, "sonar profile setting")                            \
    X(SSSC, D_UNKNOWN, "sonar profile setting")                            \
    X(SDSS, D_UNKNOWN, "sonar profile setting")                            \
    X(SDSN, D_UNKNOWN, "sonar profile setting")                            \
    X(SDSL, D_UNKNOWN, "sonar profile setting")                            \
    X(SDSC, D_UNKNOWN, "sonar profile setting (two slots)")                \
    X(SSS8, D_UNKNOWN, "sonar profile setting")                            \
    X(SSS4, D_UNKNOWN, "sonar profile setting")                            \
    X(SSRW, D_UNKNOWN, "sonar profile setting")                            \
    X(SSSR, D_UNKNOWN, "sonar profile setting")                            \
    X(SSLD, D_UNKNOWN, "sonar profile setting")                            \
    X(SDPO, D_UNKNOWN, "depth offset")                                     \
    X(SSUD, D_UNKNOWN, "sonar profile setting")                            \
    X(SSBR, D_UNKNOWN, "sonar profile setting")                            \
    /* Navigation engine: task, settings and pane state */                 \
    X(SNBS, D_SIGNED32, "bird's eye view scale level")                      \
    X(INCN, D_SIGNED32, "scale level of the waypoint manager's chart preview") \
    X(SNLT, D_POSITION_LAT_MM, "simulation start latitude")                 \
    X(SNLN, D_POSITION_LON_MM, "simulation start longitude")                \
    X(SINE, D_UNKNOWN, "simulator follows the trolling motor")            \
    X(IPRP, D_UNKNOWN, "trolling-motor propeller running")               \
    X(IPPT, D_UNKNOWN, "trolling-motor propeller speed setting")         \
    X(IPMH, D_SIGNED32, "trolling-motor heading, tenths of a degree")     \
    X(SNDC, D_UNSIGNED32, "saved-track default colour (second)")            \
    X(SNCC, D_UNSIGNED32, "current-track colour")                          \
    X(SNCP, D_UNSIGNED32, "current-track style")                           \
    X(SNS1, D_UNSIGNED32, "line styles of tracks 0 to 7, 4 bits each")     \
    X(SNS2, D_UNSIGNED32, "line styles of tracks 8 to 15, 4 bits each")    \
    X(SNS3, D_UNSIGNED32, "line styles of tracks 16 to 23, 4 bits each")   \
    X(SNS4, D_UNSIGNED32, "line styles of tracks 24 to 31, 4 bits each")   \
    X(SNS5, D_UNSIGNED32, "line styles of tracks 32 to 39, 4 bits each")   \
    X(SNS6, D_UNSIGNED32, "line styles of tracks 40 to 47, 4 bits each")   \
    X(SNS7, D_UNSIGNED32, "line styles of tracks 48 to 55, 4 bits each")   \
    X(SNS8, D_UNSIGNED32, "line styles of tracks 56 to 63, 4 bits each")   \
    X(SNC1, D_UNSIGNED32, "colours of tracks 0 to 7, 4 bits each")         \
    X(SNC2, D_UNSIGNED32, "colours of tracks 8 to 15, 4 bits each")        \
    X(SNC3, D_UNSIGNED32, "colours of tracks 16 to 23, 4 bits each")       \
    X(SNC4, D_UNSIGNED32, "colours of tracks 24 to 31, 4 bits each")       \
    X(SNC5, D_UNSIGNED32, "colours of tracks 32 to 39, 4 bits each")       \
    X(SNC6, D_UNSIGNED32, "colours of tracks 40 to 47, 4 bits each")       \
    X(SNC7, D_UNSIGNED32, "colours of tracks 48 to 55, 4 bits each")       \
    X(SNC8, D_UNSIGNED32, "colours of tracks 56 to 63, 4 bits each")       \
    X(IPEN, D_UNKNOWN, "chart aerial-photo data present")                   \
    X(IPPB, D_UNKNOWN, "chart pilot-book data present")                     \
    X(SPOT, D_UNSIGNED32, "aerial overlay transparency, percent")           \
    X(SPVT, D_UNSIGNED32, "3D view setting of the 3D chart task")           \
    X(SPCO, D_UNSIGNED32, "chart aerial overlay")                           \
    X(SP3E, D_UNKNOWN, "3D chart view shown")                               \
    X(SP3O, D_UNKNOWN, "3D aerial overlay shown")                           \
    X(SWDI, D_UNSIGNED32, "default waypoint icon")                          \
    X(STOS, D_UNKNOWN, "choose the icon when marking")                      \
    X(SVCH, D_UNKNOWN, "chart and pilot book view")                         \
    X(SZCH, D_UNSIGNED32, "split of the chart and pilot book view, percent") \
    X(SZCB, D_UNSIGNED32, "split of the chart and bird's eye view, percent") \
    X(SZCO, D_UNSIGNED32, "split of the chart and 2D view, percent")        \
    X(OSXS, D_FLOAT, "vessel offset x, small chart pane")                   \
    X(OSYS, D_FLOAT, "vessel offset y, small chart pane")                   \
    X(OSXL, D_FLOAT, "vessel offset x, large chart pane")                   \
    X(OSYL, D_FLOAT, "vessel offset y, large chart pane")                   \
    X(KZMC, D_SIGNED32, "zoom key state, main chart pane")                  \
    X(KZLC, D_SIGNED32, "zoom key state, left chart pane")                  \
    X(KSMC, D_FLOAT, "zoom step, main chart pane")                          \
    X(KSLC, D_FLOAT, "zoom step, left chart pane")                          \
    X(KTMC, D_UNSIGNED32, "zoom time, main chart pane")                     \
    X(KTLC, D_UNSIGNED32, "zoom time, left chart pane")                     \
    X(OMLC, D_FLOAT, "perspective pitch, main chart pane")                  \
    X(OLLC, D_FLOAT, "perspective pitch, left chart pane")                  \
    X(OLPC, D_FLOAT, "perspective pan, left chart pane")                    \
    X(OMPC, D_FLOAT, "perspective pan, main chart pane")                    \
    X(OMCC, D_SIGNED32, "perspective count, main chart pane")               \
    X(OLCC, D_SIGNED32, "perspective count, left chart pane")               \
    X(CTRE, D_UNKNOWN, "live track recording")                              \
    X(SCTV, D_UNKNOWN, "current track visible")                             \
    X(CSDE, D_SIGNED32, "card slot event, -1 none")                         \
    X(CSLR, D_UNKNOWN, "chart-select reload request")                       \
    X(SCSL, D_UNSIGNED32, "chart selection")                                \
    X(SCCI, D_UNSIGNED32, "lake-chart contour interval index")              \
    X(CLMR, D_UNKNOWN, "chart layer menu rebuild request")                  \
    X(CLGB, D_UNSIGNED32, "grouping of the base chart layer")               \
    X(CLMB, D_UNSIGNED32, "base chart layer index")                         \
    X(TCRT, D_MAILBOX, "chart task")                                        \
    X(TCIN, D_MAILBOX, "chart-information task")                            \
    X(TCSM, D_MAILBOX, "chart-select task")                                 \
    X(CLRO, D_UNKNOWN, "right pane overlay record, -1 none")                \
    X(CLGO, D_UNKNOWN, "grouping of the overlay chart layer, -1 none")      \
    X(CLGR, D_UNKNOWN, "grouping of the right pane overlay layer, -1 none") \
    X(CART, D_UNKNOWN, "right pane lake chart overlay transparency")        \
    X(CS07, D_UNKNOWN, "fishing-prediction matches shown on the chart")     \
    X(CS01, D_UNKNOWN, "fishing-prediction criterion: target species") \
    X(CS02, D_UNKNOWN, "fishing-prediction criterion: time of year") \
    X(CS03, D_UNKNOWN, "fishing-prediction criterion: time of day") \
    X(CS04, D_UNKNOWN, "fishing-prediction criterion: weather") \
    X(CS05, D_UNKNOWN, "fishing-prediction criterion: wind") \
    X(CS06, D_UNKNOWN, "fishing-prediction criterion: water") \
    X(CS08, D_UNKNOWN, "fishing-prediction criterion: entire lake") \
    X(CS09, D_UNKNOWN, "fishing-prediction criterion: inlets") \
    X(CS10, D_UNKNOWN, "fishing-prediction criterion: main lake/channel") \
    X(CS11, D_UNKNOWN, "fishing-prediction criterion: coves/bays with inlets") \
    X(CS12, D_UNKNOWN, "fishing-prediction criterion: coves/bays/side channel") \
    X(CS13, D_UNKNOWN, "fishing-prediction criterion: depth start") \
    X(CS14, D_UNKNOWN, "fishing-prediction criterion: depth end") \
    X(CS15, D_UNKNOWN, "fishing-prediction criterion: flat") \
    X(CS16, D_UNKNOWN, "fishing-prediction criterion: gradual") \
    X(CS17, D_UNKNOWN, "fishing-prediction criterion: moderate") \
    X(CS18, D_UNKNOWN, "fishing-prediction criterion: sharp slope") \
    X(CS19, D_UNKNOWN, "fishing-prediction criterion: very sharp slope") \
    X(CS20, D_UNKNOWN, "fishing-prediction criterion: north") \
    X(CS21, D_UNKNOWN, "fishing-prediction criterion: northeast") \
    X(CS22, D_UNKNOWN, "fishing-prediction criterion: east") \
    X(CS23, D_UNKNOWN, "fishing-prediction criterion: southeast") \
    X(CS24, D_UNKNOWN, "fishing-prediction criterion: south") \
    X(CS25, D_UNKNOWN, "fishing-prediction criterion: southwest") \
    X(CS26, D_UNKNOWN, "fishing-prediction criterion: west") \
    X(CS27, D_UNKNOWN, "fishing-prediction criterion: northwest") \
    X(CS28, D_UNKNOWN, "fishing-prediction criterion: sun exposure") \
    X(CS29, D_UNKNOWN, "fishing-prediction criterion: exposure season") \
    X(CS30, D_UNKNOWN, "fishing-prediction criterion: exposure time of day") \
    X(CS31, D_UNKNOWN, "fishing-prediction criterion: proximity") \
    X(CS32, D_UNKNOWN, "fishing-prediction criterion: distance from") \
    X(CS33, D_UNKNOWN, "fishing-prediction criterion: points/humps") \
    X(CS34, D_UNKNOWN, "fishing-prediction criterion: inside bends/holes") \
    X(CS35, D_UNKNOWN, "fishing-prediction criterion: ledge/drop-offs") \
    X(CS36, D_UNKNOWN, "fishing-prediction criterion: base of drop-offs") \
    X(CS37, D_UNKNOWN, "fishing-prediction criterion: spot on spots only") \
    X(CS38, D_UNKNOWN, "fishing-prediction criterion: proximity distance") \
    X(CS39, D_UNKNOWN, "fishing-prediction criterion: depth range") \
    X(CS40, D_UNKNOWN, "fishing-prediction criterion: depth") \
    X(CSMR, D_UNKNOWN, "fishing-prediction results changed")                \
    X(IPCG, D_UNKNOWN, "point-of-sale chart image shown")                   \
    X(ICPM, D_SIGNED32, "pixels per 2^20 map metres of the focused chart")  \
    X(IBPM, D_SIGNED32, "pixels per 2^20 map metres of the bird's eye view") \
    X(IBCX, D_SIGNED32, "reference pixel column of the bird's eye view")  \
    X(IBCY, D_SIGNED32, "reference pixel row of the bird's eye view")     \
    X(IBEO, D_SIGNED32, "eye distance of the bird's eye view, map metres") \
    X(IBCR, D_SIGNED32, "right edge column of the bird's eye pane")       \
    X(IBP3, D_UNKNOWN, "bird's eye pane drawn by the 3D renderer")        \
    X(ICPX, D_SIGNED32, "cursor pixel x of the chart pane")                 \
    X(ICPY, D_SIGNED32, "cursor pixel y of the chart pane")                 \
    X(ICHH, D_HEADING, "cursor heading")                                    \
    X(SCBC, D_UNKNOWN, "chart setting that only redraws the charts")        \
    X(SCDC, D_UNSIGNED32, "lake chart depth colours of the base layer")     \
    X(SCOL, D_UNSIGNED32, "lake chart contour lines of the overlay")        \
    X(SCRL, D_UNSIGNED32, "lake chart contour lines of the right overlay")  \
    X(SCOD, D_DEPTH, "lake chart highlighted depth of the overlay")         \
    X(SCRD, D_DEPTH, "lake chart highlighted depth of the right overlay")   \
    X(SCOQ, D_DEPTH, "lake chart highlight range of the overlay")           \
    X(SCRQ, D_DEPTH, "lake chart highlight range of the right overlay")     \
    X(SCOZ, D_DEPTH, "lake chart shallow water highlight of the overlay")   \
    X(SCRZ, D_DEPTH, "lake chart shallow water highlight of the right overlay")\
    X(SC50, D_FCID, "data-box slot 0 of the split chart column")            \
    X(SC51, D_FCID, "data-box slot 1 of the split chart column")            \
    X(SC52, D_FCID, "data-box slot 2 of the split chart column")            \
    X(SC53, D_FCID, "data-box slot 3 of the split chart column")            \
    X(SC54, D_FCID, "data-box slot 4 of the split chart column")            \
    /* View display flags ("SV..", the views of the view selection) */     \
    X(SVSO, D_UNKNOWN, "sonar view")                                       \
    X(SVSZ, D_UNKNOWN, "sonar zoom view")                                  \
    X(SV14, D_UNKNOWN, "sonar ice view")                                   \
    X(SV10, D_UNKNOWN, "sonar zoom ice view")                              \
    X(SVDH, D_UNKNOWN, "side and down combination view")                   \
    X(SSDH, D_UNKNOWN, "side sonar and down combination view")             \
    X(SVNA, D_UNKNOWN, "chart view")                                       \
    X(SV17, D_UNKNOWN, "chart ice view")                                   \
    X(SVHI, D_UNKNOWN, "bird's eye view")                                  \
    X(SVCC, D_UNKNOWN, "chart and chart view")                             \
    X(SV20, D_UNKNOWN, "chart and chart ice view")                         \
    X(SVCB, D_UNKNOWN, "chart and bird's eye view")                        \
    X(SVCN, D_UNKNOWN, "chart without readouts view")                      \
    X(SVCO, D_UNKNOWN, "chart and sonar view")                             \
    X(SV19, D_UNKNOWN, "chart and 2D ice view")                            \
    X(SV18, D_UNKNOWN, "chart and flasher ice view")                       \
    X(SVC6, D_UNKNOWN, "chart, down and side view")                        \
    X(SVIC, D_UNKNOWN, "chart instrument view")                            \
    X(SVI2, D_UNKNOWN, "chart and bird's eye instrument view")             \
    X(SVST, D_UNKNOWN, "system status view")                               \
    X(SVAC, D_UNKNOWN, "accessory test view")                              \
    X(SVCR, D_UNKNOWN, "capture review view")                              \
    X(SVDR, D_UNKNOWN, "downrigger view")                                  \
    X(SVPC, D_UNKNOWN, "PC link screen")                                   \
    X(SVL9, D_UNKNOWN, "card transfer progress screen")

// Applied to one row, this turns X(ISOG, D_SPEED, "speed over ground, m/s") into constexpr
// FOURCHARID FCID_ISOG = FOURCC("ISOG");. Here #key makes the key token a string literal for
// FOURCC, ## pastes the same token onto FCID_, and the type and text arguments are dropped. Each
// row defines a variable of its own, so a key entered twice is a redefinition and stops the build.
// That is what keeps every key in the list unique. A FOURCC that cannot be evaluated at compile
// time would stop the build as well, since the result initializes a constexpr variable.
#define H_ITEMS_CONSTANT(key, type, text) constexpr FOURCHARID FCID_##key = FOURCC(#key);
// Expands the whole list into one constant per row, in list order. Being constexpr, the constants
// can serve as case labels and in static_assert. As const variables at namespace scope that are
// not declared inline, they give each translation unit that includes the header its own copy. They
// must exist before H_ITEMS_aTable below, because every row of that table names its constant.
H_ITEMS_LIST(H_ITEMS_CONSTANT)
#undef H_ITEMS_CONSTANT

typedef struct tag_H_ITEM_INFO {
    // The key value of the row. The row macro stores the FCID_ constant here, so the field always
    // equals that constant, and H_ITEMS_eDataType matches on this field alone.
    FOURCHARID id;
    // Built by joining the literal "FCID_" with the stringized key, so the ISOG row holds
    // "FCID_ISOG", the identifier a grep finds. It is a string literal with static storage, never
    // null, and may be kept by pointer for the life of the program.
    const char* pcName; // the constant's name
    // The type column exactly as written in the row. A row marked D_UNKNOWN stores D_UNKNOWN here,
    // which is the same value H_ITEMS_eDataType returns for an unlisted key. This field alone
    // therefore cannot tell a listed item without a unit kind from a key that is not in the list.
    DATA_TYPE eType;
    // The third column of the row. Like pcName it is a string literal that lives for the whole
    // program, so it can be handed to a log or a display without copying.
    const char* pcText; // what the item is
} H_ITEM_INFO;

// Builds the brace initializer of one H_ITEM_INFO, with the fields in declaration order and a
// trailing comma. A comma after the last row is allowed in a braced list, so every row expands the
// same way. The ISOG row becomes {FCID_ISOG, "FCID_ISOG", D_SPEED, "speed over ground, m/s"}. A
// field added to H_ITEM_INFO must be added here in the same position. Otherwise the later fields
// take the wrong values, and fields with no initializer are value-initialized.
#define H_ITEMS_ROW(key, type, text) {FCID_##key, "FCID_" #key, type, text},
// The array bound is deduced from the number of rows, so adding or removing a row in H_ITEMS_LIST
// resizes the table with no count to update, and the rows keep list order. Being inline constexpr,
// the table is one object with one address across every translation unit, unlike the per-unit
// FCID_ constants above. It is also usable in constant expressions, which H_ITEMS_eDataType needs
// in order to run at compile time.
inline constexpr H_ITEM_INFO H_ITEMS_aTable[] = {H_ITEMS_LIST(H_ITEMS_ROW)};
#undef H_ITEMS_ROW

// The data type of a listed key; D_UNKNOWN for any other key.
constexpr DATA_TYPE H_ITEMS_eDataType(FOURCHARID id)
{
    // Linear search in list order, with one comparison per row, so the cost of a run-time call
    // grows with the list. Keys are unique (a duplicate would not compile above), so the first
    // match is the only match. With a constant argument in a constant context, such as
    // H_ITEMS_eDataType(FCID_ISOG), the loop runs at compile time and yields D_SPEED. With a key
    // known only at run time, the loop runs on every call.
    for (const H_ITEM_INFO& item : H_ITEMS_aTable)
        if (item.id == id)
            return item.eType;
    // Reached for every key that has no row. Examples are the keys made at run time that the
    // header comment names, or a key built by H_ITEMS_KeyFromText from text that spells no listed
    // key. A listed row of type D_UNKNOWN returns the same value from the loop. A caller that must
    // know whether a key is listed at all therefore has to scan H_ITEMS_aTable itself. Track keys
    // of group '9' pass H_ITEMS_bIsTrackKey but have no row, so they also end here.
    return D_UNKNOWN;
}

// Per-track settings beside the listed keys: "SN", the kind ('S' line style,
// 'C' colour) and the group, four bits for each of eight tracks ('1' holds
// tracks 0 to 7, '2' tracks 8 to 15, ...).
constexpr U32 H_ITEMS_TRACK_KEY_GROUPS = 9;
// Picks the key that holds a track's four bits. The kind goes in unchecked as the third character,
// and the group character is '1' plus the track divided by 8. Which four bits of that key's value
// belong to the track is not decided here; the caller applies its own shift. Neither argument is
// range-checked. Only kind 'S' or 'C' with a track from 0 to 71 (groups '1' to '9') gives a key
// that H_ITEMS_bIsTrackKey accepts.
constexpr FOURCHARID H_ITEMS_TrackKey(char kind, U32 track)
{
    // Worked example: kind 'S' with track 20 gives 20 / 8 = 2 and '1' + 2 = '3', the key spelled
    // SNS3, whose row covers tracks 16 to 23. Track 7 still gives group '1', and track 8 is the
    // first in group '2'. Track 72 gives '1' + 9 = ':', which is not a digit. Much larger tracks
    // lose their high bits in the char conversion and land on unrelated characters.
    return MAKE_FOURCHARID('S', 'N', kind, (char)('1' + track / 8));
}
// TRUE only for a key of the shape H_ITEMS_TrackKey produces with kind 'S' or 'C' and a track from
// 0 to 71. It checks the bits of id, not the table. It therefore also accepts group keys that have
// no row in H_ITEMS_LIST and for which H_ITEMS_eDataType answers D_UNKNOWN.
constexpr bool H_ITEMS_bIsTrackKey(FOURCHARID id)
{
    // The third character is read from bits 16 to 23, and the char cast keeps only that byte,
    // dropping the fourth character above it. The comparison below can only match if
    // MAKE_FOURCHARID('S', 'N', 0, 0) fits in the low 16 bits. So this check works only when
    // MAKE_FOURCHARID puts the first character in the lowest byte, which is also the layout these
    // shifts read.
    const char kind = (char)(id >> 16);
    // The fourth character, taken from bits 24 to 31. It holds the group digit that
    // H_ITEMS_TrackKey wrote as '1' plus track / 8.
    const char group = (char)(id >> 24);
    // All three tests must hold. First, the low 16 bits must spell "SN"; the mask keeps exactly
    // the first two characters. Second, the kind must be 'S' or 'C'. Third, the group must run
    // from '1' up to but not including '1' + 9, that is '1' to '9'. So a key spelled SNC5 passes.
    // Listed keys that only begin the same way fail: SNCP, SNCC, SNCL and SNCR have letters in the
    // group place, and SNDS has 'D' as its kind. A key spelled SNS0 also fails, because '0' lies
    // below '1'.
    return (id & 0xFFFF) == (FOURCHARID)MAKE_FOURCHARID('S', 'N', 0, 0) && (kind == 'S' || kind == 'C') &&
           group >= '1' && group < (char)('1' + H_ITEMS_TRACK_KEY_GROUPS);
}

// The key written as the first four characters of a text or a received
// buffer (no terminator needed).
constexpr FOURCHARID H_ITEMS_KeyFromText(const char* p)
{
    // Copies exactly p[0] to p[3], in that order, with no case folding and no check of any kind. p
    // must not be null and must reach four readable characters. A shorter text such as "SN", whose
    // terminator sits at p[2], is read beyond its end, and a terminator within the first four
    // characters becomes part of the key. Anything after the fourth character is ignored, so a
    // received buffer "SIS1=3" yields the key spelled SIS1. Being constexpr, a call such as
    // H_ITEMS_KeyFromText("SIS1") also works in constant expressions.
    return MAKE_FOURCHARID(p[0], p[1], p[2], p[3]);
}
