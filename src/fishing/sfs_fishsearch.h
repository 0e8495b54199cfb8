// The fishing-prediction engine object: the loaded lake's rule tables and
// preview picture. One object, no virtual operations; the rest of the
// system reaches it only through the Sfs_ functions. Megabytes of tables:
// never on a stack.
#pragma once
#include <stdint.h>

constexpr int SFS_MAX_SPECIES = 15;
constexpr int SFS_MAX_SEASONS = 20;
constexpr int SFS_MAX_TIMES_OF_DAY = 23;
constexpr int SFS_MAX_CONDITIONS = 8;
constexpr int SFS_MAX_ADJUSTMENTS = 16;
constexpr int SFS_SPECIES_NAME_MAX = 50; // characters, terminator not counted
constexpr int SFS_SEASON_NAME_MAX = 30;
constexpr int SFS_TIME_OF_DAY_NAME_MAX = 30;
constexpr int SFS_ADJUSTMENT_NAME_MAX = 39;
constexpr long SFS_RULE_FILE_MAX = 10485760; // the text buffer

typedef struct FISH_INFO_SPECIES_SINGLE_SEARCH_INFO {
    int m_minDepth, m_maxDepth;
    int m_minPlaniform, m_maxPlaniform;
    int m_minProfile, m_maxProfile;
    int m_minSlope, m_maxSlope;
    int m_minProximityType, m_maxProximityValue;
    int m_minRegion, m_maxRegion;
} FISH_INFO_SPECIES_SINGLE_SEARCH_INFO;

typedef struct FISH_INFO_SPECIES_SEARCH_INFO {
    int s32SearchInfo;
    FISH_INFO_SPECIES_SINGLE_SEARCH_INFO sSearchInfo[SFS_MAX_CONDITIONS];
    char* cMsg; // left null
} FISH_INFO_SPECIES_SEARCH_INFO;

typedef struct FISH_INFO_SPECIES_SEARCH_INFO_OTHERS {
    char cSearchInfoName[SFS_ADJUSTMENT_NAME_MAX + 1];
    int s32ChangeInDepth; // feet
    char* cMsg;           // left null
} FISH_INFO_SPECIES_SEARCH_INFO_OTHERS;

typedef struct FISH_INFO_SPECIES_CONDITION {
    FISH_INFO_SPECIES_SEARCH_INFO sFishSpeciesSearchInfo;
    int s32SearchInfoOthers;
    FISH_INFO_SPECIES_SEARCH_INFO_OTHERS sOtherInfo[SFS_MAX_ADJUSTMENTS];
} FISH_INFO_SPECIES_CONDITION;

typedef struct FISH_INFO_TIME_OF_DAY {
    char cFishInfoTimeofDay[SFS_TIME_OF_DAY_NAME_MAX + 1];
    FISH_INFO_SPECIES_CONDITION sSpeciesCondition;
} FISH_INFO_TIME_OF_DAY;

typedef struct FISH_INFO_SEASON {
    char cFishInfoSeasonName[SFS_SEASON_NAME_MAX + 1];
    int s32FishTimeofDay;
    FISH_INFO_TIME_OF_DAY sFishTimeofDay[SFS_MAX_TIMES_OF_DAY];
} FISH_INFO_SEASON;

typedef struct SINGLE_FISH_INFO {
    char cFishSpeciesName[SFS_SPECIES_NAME_MAX + 1];
    int s32FishSeason;
    FISH_INFO_SEASON sFishSeason[SFS_MAX_SEASONS];
} SINGLE_FISH_INFO;

typedef struct SFS_FISH_SEARCH_INFO {
    int s32MaxFishInfo;
    SINGLE_FISH_INFO sFishInfo[SFS_MAX_SPECIES];
} SFS_FISH_SEARCH_INFO;

// The preview picture's headers as the file holds them (little-endian).
typedef struct BITMAPFILEHEADER {
    uint16_t bfType; // "BM"
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
} BITMAPFILEHEADER;

typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage; // after a conversion: the pixel count
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

constexpr uint32_t SFS_PREVIEW_FILE_BYTES = 786432;   // pixel data as read
constexpr uint32_t SFS_PREVIEW_PIXELS = 1048576 / 4;  // converted, 4 bytes a pixel

typedef struct _xmlDoc* xmlDocPtr_fwd;
typedef struct _xmlNode* xmlNodePtr_fwd;

class CFishSearch {
public:
    // ---- the rule file ("fish.xml") ----
    // Clears the tables and parses the file; TRUE whatever it held.
    bool bParseXmlFile(const char* pGpxFilename);
    SFS_FISH_SEARCH_INFO* pGetSearchCondition() { return &m_sFishSearchInfo; }
    void vPrintSearchInfo();
    // TRUE for the species names never kept ("Walleye1" to "Walleye15", any case).
    static bool bCheckInvalidSpecies(const char* pFish);

    // Builders, each adding to the last entry of the level above; nothing
    // when that level is empty, this one is full or the name does not fit.
    void vAddSpeciesName(const char* pName);
    void vAddSeasonName(const char* pName);
    void vAddTimeofDayName(const char* pName);
    void vAddRegularCondition(const FISH_INFO_SPECIES_SINGLE_SEARCH_INFO& sInfo);
    void vAddOtherConditionMsg(const char* pName, int s32ChangeInDepth, const char* pMsg);
    void vAddRegularConditionMsg(const char*) {}

    // ---- the preview picture ("preview.bmp") ----
    // Reads and converts an 8-, 24- or 4-bit picture into red, green, blue,
    // alpha pixels, bottom row first, at the width rounded up to 4. FALSE
    // for a missing, short or oversized file.
    bool bLoadBmpFile(const char* pBitmapFile);
    // The converted picture; 0 x 0 before any. Always TRUE.
    bool bGetPreViewIcon(int* s32Width, int* s32Height, unsigned char** pData);

    bool m_bPreviewBitmapLoaded = false; // set by the lake loader

private:
    void vParseFishSearchInfo(const char* docname);
    void vParseSpecies(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    void vParseTimeofDay(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    void vParseSearchCondition(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    void vParseSearchAdjustCondition(const char* conditionName, xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    SINGLE_FISH_INFO* LastSpecies();
    FISH_INFO_SEASON* LastSeason();
    FISH_INFO_TIME_OF_DAY* LastTimeOfDay();

    SFS_FISH_SEARCH_INFO m_sFishSearchInfo{};

    BITMAPFILEHEADER m_bmpFileHeader{};
    BITMAPINFOHEADER m_bmpFileInfo{};
    unsigned char m_cPalette[256][4]{}; // blue, green, red, reserved
    int m_bytePerPixel = 0;
    int m_bitPerPixel = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    unsigned char* m_pData = nullptr;
};
