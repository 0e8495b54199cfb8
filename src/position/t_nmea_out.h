// NMEA 0183 output on the external port: position, course, speed, time,
// heading, depth, water temperature and the active navigation, in four
// phases so that each sentence goes out every one, two or four seconds.
#pragma once
#include "kernel/l_types.h"
#include "geo/nv_calc.h"

typedef enum tag_NMEA_TALKER_ID_TYPE : U32 {
    NMEA_TALKER_ID_IN = 0,
    NMEA_TALKER_ID_GP = 1,
} NMEA_TALKER_ID_TYPE;

typedef struct tag_NMEA_OUT_DATA {
    BOOLEAN bNMEAOutEnabled;
    BOOLEAN bGPSOutEnabled;
    BOOLEAN bGPSValid;
    char sPosition[26];
    char sTime[8];
    char sDate[8];
    U32 nFixIndicator;
    float fHeading;
    float fMagneticVariation;
    float fSpeed;
    S32 nLocalTimeZone;
    BOOLEAN bNavOutEnabled;
    BOOLEAN bNavValid;
    BOOLEAN bACE;
    BOOLEAN bPPD;
    char sOrigName[12];
    char sDestName[12];
    char sDestPosition[26];
    float fTRK;
    float fBRG;
    float fXTE;
    float fDTG;
    float fDCV;
    BOOLEAN bDepthValid;
    float fDepth;
    float fDepthOffset;
    BOOLEAN bTempValid;
    float fTemp;
    float fHeadingTrue;
    float fMagneticSensorHeading;
    // Validity of the compass items and of the variation: a heading sentence
    // never carries a value that is not there.
    BOOLEAN bHeadingTrueValid;
    BOOLEAN bMagneticSensorHeadingValid;
    BOOLEAN bMagneticVariationValid;
} NMEA_OUT_DATA;

// Longest sentence NMEA 0183 allows, "$" to LF.
constexpr int NMEA_MAX_SENTENCE = 82;

// One output step, once per second from the NMEA task.
void T_NMEA_vHandleTransmit(void);
void T_NMEA_vFetchData(NMEA_OUT_DATA* pData);
// "DDMM.MMMM,N,DDDMM.MMMM,E," with the trailing comma; pText holds 26 bytes.
void T_NMEA_vPrintPosition(POSITION pos, char* pText);
// Deviation and its direction letter of the last input HDG sentence;
// a direction of 0 means none was received.
void T_NMEA_vSetMagDeviation(float fDeviation, char cDirection);

void T_NMEA_vTransmitDPT(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitHDG(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitHDT(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitRMC(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitGGA(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitZDA(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitGLL(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitVTG(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitMTW(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitRMB(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitAPB(const NMEA_OUT_DATA* pData);
void T_NMEA_vTransmitBWR(const NMEA_OUT_DATA* pData);
