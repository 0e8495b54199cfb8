// The fishing-prediction engine object: the loaded lake's rule tables and
// preview picture. One object, no virtual operations; the rest of the
// system reaches it only through the Sfs_ functions. Megabytes of tables:
// never on a stack.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <atomic>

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

// The match raster; a scratch buffer while a lake loads.
constexpr size_t SFS_RESULT_BYTES = 1024 * 10240;
extern unsigned char SfsResult[SFS_RESULT_BYTES];

constexpr int SFS_MAX_GRID_WIDTH = 8192;   // columns the raster holds
constexpr int SFS_MAX_GRID_HEIGHT = 10240; // rows
constexpr int SFS_NAME_MAX = 127;          // lake folder and display names
constexpr long SFS_COPY_MAX = 10485760;    // a package file copied into the cache

// One 16-byte record of a lake's cell file; delta 0xFFFF marks a skip
// record whose bytes 2-5 hold the distance. The 4- and 2-bit fields fill
// each byte from bit 0 up.
struct CSfsData {
    uint16_t delta;
    uint16_t depth; // feet
    uint8_t plan : 4, prof : 4;
    uint8_t aspect : 4, slope : 4;
    uint8_t dropoffDist : 4, shorelineDist : 4;
    uint8_t boatrampDist : 4, vegetationDist : 4;
    uint8_t shallowDist : 4, deepDist : 4;
    uint8_t pointsDist : 4, insidebendsDist : 4;
    uint8_t ledgesDist : 4, sharpslopeDist : 4;
    uint8_t inletsDist : 4, covesDist : 4;
    uint8_t mainlakeDist : 4, region : 4;
    uint8_t springMorning : 2, springMidday : 2, springAfternoon : 2, summerMorning : 2;
    uint8_t summerMidday : 2, summerAfternoon : 2, autumnMorning : 2, autumnMidday : 2;
    uint8_t autumnAfternoon : 2, : 6;
};
static_assert(sizeof(CSfsData) == 16, "a cell record is 16 bytes");

// "lakeinfo.txt": the cached lake's record, written raw.
typedef struct S_SingleLakeInfo {
    int32_t s32Width;
    int32_t s32Height;
    int32_t s32TotalPoints;
    char cLakeName[128];
    int32_t s32MaxDepth;
} S_SingleLakeInfo;
static_assert(sizeof(S_SingleLakeInfo) == 144, "the lake record is 144 bytes");

typedef enum { CS_LAKE_ENTIRE_LAKE = 0, CS_LAKE_MAIN_LAKE_CHANNEL = 1, CS_LAKE_INLETS = 2,
               CS_LAKE_COVES_BAYS_WITH_INLETS = 3, CS_LAKE_COVES_BAYS_SIDE_CHANNEL = 4 } CS_Lake_Region_Type;
typedef enum { CS_DEPTH_LGB_NS = 0, CS_DEPTH_LGB_LESS = 1, CS_DEPTH_LGB_GREATER = 2, CS_DEPTH_LGB_BETWEEN = 3 } CS_Depth_Lgb_Type;
typedef enum { CS_SLOPE_NS = 0, CS_FLAT = 1, CS_GRADUAL = 2, CS_MODERATE = 3, CS_SHARP = 4, CS_VERY_SHARP = 5 } CS_Slope_Type;
typedef enum { CS_ASPECT_NS = 0, CS_N = 1, CS_NE = 2, CS_E = 3, CS_SE = 4, CS_S = 5, CS_SW = 6, CS_W = 7,
               CS_NW = 8 } CS_Aspect_Type;
typedef enum {
    CS_SHORELINE = 0, CS_BOAT_RAMPS = 1, CS_VEGETATION = 2, CS_SHALLOW_WATER = 3, CS_DEEP_WATER = 4,
    CS_BASE_OF_DROP_OFFS = 5, CS_POINTS = 6, CS_INSIDE_BENDS = 7, CS_LEDGES = 8, CS_INLETS = 9, CS_COVES_BAYS = 10,
    CS_MAIN_LAKE = 11, CS_DROP_OFFS = 12, CS_PROXIMITY_TYPE_NS = 99
} CS_Proximity_Type;

// The advanced search's criteria; flags are 0 or not.
typedef struct CAdvancedSearchData {
    int32_t bEntireLake, bInlets, bMainLakeChannel, bCovesBaysWithInlets, bCovesBaysSideChannel;
    int32_t s32DepthEnum, s32DepthLower, s32DepthHigher;
    int32_t bFlat, bGradual, bModerate, bSharp, bVerySharp;
    int32_t bNorth, bNortheast, bNorthwest, bSouth, bSoutheast, bSouthwest, bEast, bWest;
    int32_t s32SunExposure, s32Season, s32TimeOfDay;
    int32_t s32ProximityEnum, s32ProximityDistance, s32ProximitySearchType;
    int32_t bPointsHumps, bInsideBends, bLedgesLips, bBasesOfDropoffs, bSpotsOnSpots;
} CAdvancedSearchData;
static_assert(sizeof(CAdvancedSearchData) == 32 * 4, "32 fields");

constexpr int SFS_RASTER_COLUMNS = 8192;
constexpr int SFS_RASTER_ROWS = 10240;

typedef struct _xmlDoc* xmlDocPtr_fwd;
typedef struct _xmlNode* xmlNodePtr_fwd;

class CFishSearch {
public:
    // The one engine, created on first use.
    static CFishSearch* instance();

    // "data.gmq" header, little-endian on the card.
    struct COutputHeader {
        uint32_t compress_filesize;
        uint32_t uncompress_filesize;
        int16_t width;
        int16_t height;
    };

    // ---- lake packages and the unit cache ----
    // Unpacks the package in folder `lake` of the card's lake root `path`
    // into the cache and reloads it from there; TRUE once unpacked (whether
    // the lake then loaded is bIsLakeLoaded).
    bool bLoadLake(const char* path, const char* lake, const char* pLakeName);
    // Loads the lake the cache holds, if any.
    void vLoadLakeFromInternal();
    bool bIsLakeLoaded() const { return m_bLakeLoaded.load(std::memory_order_acquire); }
    int32_t s32GetMaxDepth() const { return m_s32MaxDepth; }
    uint32_t u32GetTotalPoints() const { return m_u32TotalPoints; }
    int32_t s32GetCellSize() const { return m_s32CellSize; }
    int32_t s32GetUtmZone() const { return m_s32UtmZone; }
    void vGetUtmPosition(double dLat, double dLong, double* pdUtmX, double* pdUtmY);
    const char* pcCurrentLakeName() const { return m_pcCurrentLakeName; }
    const char* pcCurrentLakePathName() const { return m_pcCurrentLakePathName; }
    int s32LoadingPercentage() const { return m_LoadingPercentage.load(); }
    int s32LoadingTimeinMs() const { return m_LoadingTimeinMs.load(); }

    // ---- searches and the match raster ----
    // Species search over the loaded lake; FALSE without a lake or cells.
    bool bSearchSpieces(const FISH_INFO_SPECIES_SEARCH_INFO* pSpeciesSearchInfo);
    // The same with the built-in test conditions.
    bool bSearchSpieces();
    // Advanced search; the match count after the walk, 0 without a lake or cells.
    int s32AdvancedSearch(const CAdvancedSearchData* critieria);
    void vSetupAdvancedSearch(const CAdvancedSearchData* critieria);
    bool bCheckDepth(const CAdvancedSearchData* c, const CSfsData* d) const;
    bool bCheckSunExposure(const CAdvancedSearchData* c, const CSfsData* d) const;
    bool bCheckProximity(const CAdvancedSearchData* c, const CSfsData* d) const;
    bool bChekPlanProof(const CAdvancedSearchData* c, const CSfsData* d) const;
    bool bAdvancedMatch(const CAdvancedSearchData* c, const CSfsData* d) const;
    static bool bSpeciesMatch(const FISH_INFO_SPECIES_SEARCH_INFO* p, const CSfsData* d);
    // Marks raster column posX, row posY (0 the southern row); 1 when newly set.
    int s32WriteMatchPixel(int posX, int posY);
    static bool bReadMatchPixel(int posX, int posY);
    void vClearSearchResult();
    void vClearSearchStatusKeepResult();
    bool bHasSearchResult() const { return m_s32MatchCount.load() != 0; }
    int32_t s32GetMatchingCount() const { return m_s32MatchCount.load(); }
    int s32GetSequenceNo() const { return m_s32SfsSearchSeqNo.load(); }
    bool bCheckSequenceNo(int s32SequenceNo) const;
    bool bGetLakeBoundary(double* pdLeftLon, double* pdBottomLat, double* pdRightLon, double* pdTopLat) const;
    bool bGetLakeBoundaryinUTM(double* pdLeftUtm, double* pdBottomUtm, double* pdRightUtm, double* pdTopUtm) const;
    bool bHasFishInBoundary(double dLeftUtm, double dBottomUtm, double dRightUtm, double dTopUtm, double* pdFindLon,
                            double* pdFindLat) const;
    void vGetSfsStatus(char* pLakeName, bool* bIsLoaded, uint32_t* pLoadingTimer, uint32_t* pLoadingPercentage,
                       bool* bIsSearching, uint32_t* pSearchingTimer, uint32_t* pSearchPercentage,
                       int32_t* s32TotalResult) const;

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
    // The walk shared by the searches: each cell of the cell file is handed
    // to the test; -1 when the search could not start.
    template <class TEST> int s32Walk(TEST test, bool bSpecies, const CAdvancedSearchData* pAdvanced);

    int s32DecodeLakeFile(FILE* source, FILE* dest, uint64_t u64Cap);
    // Copies the lake's file from one lake root to the other; FALSE when
    // the source cannot be read whole or the copy not written whole (a
    // missing source or target folder is left to the reload to report).
    bool vCopyFile(const char* pSourcePath, const char* pTargetPath, const char* pFileName);
    // The cache folder of the lake (and the cache root); FALSE when its
    // path does not fit.
    bool vCreateLakeDirectory();
    // TRUE when stat finds the unit's path (placed under the device root).
    static bool bIfFileExist(const char* pPath);
    void vDeleteOldLakeDirectory();
    void vWriteLakeInfo();
    bool bReadLakeInfo();
    void vInitLakeData();
    bool bSetGeometry(const char* pcGridPath);

    void vParseFishSearchInfo(const char* docname);
    void vParseSpecies(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    void vParseTimeofDay(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    // The base and adjustment conditions under one time of day.
    void vParseCondition(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    void vParseSearchCondition(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    void vParseSearchAdjustCondition(const char* conditionName, xmlDocPtr_fwd doc, xmlNodePtr_fwd cur);
    SINGLE_FISH_INFO* LastSpecies();
    FISH_INFO_SEASON* LastSeason();
    FISH_INFO_TIME_OF_DAY* LastTimeOfDay();

    int32_t m_s32MaxDepth = 0;
    uint32_t m_u32TotalPoints = 0;
    std::atomic<int32_t> m_s32MatchCount{0};
    std::atomic<int> m_s32SfsSearchSeqNo{0};
    double m_dUtmLeftBottomX = 0, m_dUtmLeftBottomY = 0;
    double m_dUtmRightTopX = 0, m_dUtmRightTopY = 0;
    double m_dLeftBottomLat = 0, m_dLeftBottomLong = 0;
    double m_dRightTopLat = 0, m_dRightTopLong = 0;
    int32_t m_s32CellSize = 0;
    bool m_bUtmProjection = false;
    int32_t m_s32UtmZone = 0;
    uint32_t m_u32Width = 0, m_u32Height = 0;
    std::atomic<bool> m_bLakeLoaded{false};
    std::atomic<bool> m_bLakeSearchFinished{false};
    SFS_FISH_SEARCH_INFO m_sFishSearchInfo{};
    char m_pcCurrentLakePathName[SFS_NAME_MAX + 1] = "";
    char m_pcCurrentLakeName[SFS_NAME_MAX + 1] = "";
    std::atomic<int> m_LoadingTimeinMs{0};
    uint32_t m_LoadingTimeStartinMs = 0;
    std::atomic<int> m_SearchTimeinMs{0};
    std::atomic<int> m_LoadingPercentage{0};
    std::atomic<int> m_SearchPercentage{0};
    S_SingleLakeInfo m_singleLakeInfo{};
    COutputHeader m_header{};
    bool m_bAspect[16]{}, m_bSlope[16]{}, m_bProximity[16]{}, m_bRegion[16]{}, m_bPlan[16]{}, m_bProof[16]{};

    BITMAPFILEHEADER m_bmpFileHeader{};
    BITMAPINFOHEADER m_bmpFileInfo{};
    unsigned char m_cPalette[256][4]{}; // blue, green, red, reserved
    int m_bytePerPixel = 0;
    int m_bitPerPixel = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    unsigned char* m_pData = nullptr;
};
