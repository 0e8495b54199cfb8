// Satellite data of the GPS diagnostic view's sky plot: the satellites in
// view from the dictionary, their signal statistics and label directions.
#pragma once
#include "kernel/l_types.h"

typedef struct tag_SAT_INFO {
    U8 nSatNum;
    U8 nElevation;
    U16 nAzimuth;
    U8 nSNR;
    BOOLEAN bUsed;
    U16 nAngle; // direction of its label, degrees
} SAT_INFO;

// Satellites that get a label.
constexpr U32 DIAG_MAX_LABELS = 20;
// GPS and GLONASS channels together.
constexpr U32 DIAG_MAX_SATELLITES = 40;

typedef struct tag_SAT_SIGNAL {
    S32 nAverage;
    S32 nTop4;
} SAT_SIGNAL;

// Reads "ISA1".."ISAK" then "ISB1".."ISBK" into pSats sorted by azimuth
// (pSats holds DIAG_MAX_SATELLITES); returns how many.
U32 T_NMEA_u32CollectSatellites(SAT_INFO* pSats, SAT_SIGNAL* pSignal);
// Spreads the labels of the first min(n, DIAG_MAX_LABELS) satellites round
// the plot and pulls each toward its satellite without overlapping.
void T_NMEA_vPlaceLabels(SAT_INFO* pSats, U32 n);
// Nearest directions below and above a label at u16Angle where a
// neighbouring label no longer overlaps it.
U16 T_NMEA_u16LabelLowerLimit(U16 u16Angle);
U16 T_NMEA_u16LabelUpperLimit(U16 u16Angle);

struct tag_BITMAP;
struct tag_WINDOW_SPECIFICATION;
struct tag_POINT;

// The layer's draw function: the whole view.
void T_NMEA_vDrawDiagnosticView(struct tag_BITMAP* pBitmap, struct tag_WINDOW_SPECIFICATION* psWindowSpec);
// The longitude and latitude lines; invalid values only while bBlinkStateOn.
void T_NMEA_vDrawDiagnosticLatLon(struct tag_BITMAP* pBitmap, struct tag_POINT pt, BOOLEAN bBlinkStateOn, U32 nLang);
// Rings, letters, satellites and their labels; returns the signal values.
SAT_SIGNAL T_NMEA_vDrawSkyChart(struct tag_BITMAP* pBitmap, S32 x0);
// The card of slot 0: its type (3 without card) and the text of its line.
U32 T_NMEA_vFormatMMCCardInfo(char* pText, U32 u32Size);
void T_NMEA_vDrawMMCCardInfo(struct tag_BITMAP* pBitmap, S32 x0);
// Where the view draws a satellite of this azimuth and elevation.
void T_NMEA_vSatellitePosition(U16 nAzimuth, U8 nElevation, S32 x0, S32* pX, S32* pY);
// Text of the course line ("---" when magnetic without a variation).
BOOLEAN T_NMEA_bFormatDiagCourse(char* pText, U32 u32Size);
// Text of the speed line: "ISPD", else the speed over ground "ISOG".
BOOLEAN T_NMEA_bFormatDiagSpeed(char* pText, U32 u32Size);
// The view is on screen: each fix redraws it.
BOOLEAN T_NMEA_bDiagnosticViewShown(void);
// Registers the view as its layer (first receiver detection).
void T_NMEA_vRegisterDiagnosticView(void);
