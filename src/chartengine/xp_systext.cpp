// The object-text library's own texts. The English object-class and attribute names are
// kept exactly as the chart engine's documentation gives them (some end with a blank).
#include "chartengine/xp_systext.h"

#include "chartengine/ch2_s57.h"

#include <array>

namespace {

struct ClassName {
    SINT code;
    const char* text;
};

const ClassName kEnglishClassNames[] = {
    {0, "Invalid feature"},
    {1, "Anchorage area"},
    {2, "Anchor Berth"},
    {3, "Administration area (Named)"},
    {4, "Airport/Airfield"},
    {5, "Cardinal beacon"},
    {6, "Isolated danger beacon"},
    {7, "Lateral beacon"},
    {8, "Safe water beacon"},
    {9, "Special purpose or general beacon"},
    {10, "Berth"},
    {11, "Cardinal Buoy"},
    {12, "Installation buoy"},
    {13, "Isolated danger buoy"},
    {14, "Lateral buoy"},
    {15, "Safe water buoy"},
    {16, "Special purpose or general buoy"},
    {17, "Bridge"},
    {18, "Built-up area"},
    {19, "Single building"},
    {20, "Aggregation"},
    {21, "Association"},
    {22, "Canal"},
    {23, "Causeway"},
    {24, "Cable area"},
    {25, "Overhead cable"},
    {26, "Submarine cable"},
    {27, "Coastguard station"},
    {28, "Checkpoint"},
    {29, "Coastline"},
    {30, "Conveyor"},
    {31, "CONZNE"},
    {32, "Continental shelf area"},
    {33, "Crane"},
    {34, "Caution area"},
    {35, "Control point"},
    {36, "Cargo transhipment area"},
    {37, "Current - non-gravitational"},
    {38, "Custom zone"},
    {39, "Dam"},
    {40, "Daymark"},
    {41, "Depth area"},
    {42, "Depth contour"},
    {43, "Distance mark"},
    {44, "Dumping ground"},
    {45, "Dock area"},
    {46, "Dredged area"},
    {47, "Dry dock"},
    {48, "Deep water route centerline"},
    {49, "Part of a deep water route"},
    {50, "Dyke"},
    {51, "Exclusive economic zone"},
    {52, "Fairway"},
    {53, "Ferry route"},
    {54, "Floating dock"},
    {55, "Fenceline"},
    {56, "Fog signal"},
    {57, "Fortified structure"},
    {58, "Free port area"},
    {59, "Fishing facility"},
    {60, "Fishing ground"},
    {61, "Fishery zone"},
    {62, "Gate"},
    {63, "Gridiron"},
    {64, "Harbour area"},
    {65, "Harbour facility"},
    {66, "Hulk"},
    {67, "Ice area"},
    {68, "Incineration area"},
    {69, "Inshore traffic zone"},
    {70, "Lake"},
    {71, "Light"},
    {72, "Light float"},
    {73, "Light vessel"},
    {74, "Land area"},
    {75, "Land elevation"},
    {76, "Landmark"},
    {77, "Land region"},
    {78, "Local magnetic anomaly"},
    {79, "Log pond"},
    {80, "Lock basin"},
    {81, "Accuracy of data"},
    {82, "Coverage"},
    {83, "Compilation scale of data"},
    {84, "Horizontal datum of data"},
    {85, "Horizontal datum shift parameters"},
    {86, "Navigation system of marks"},
    {87, "Quality of data"},
    {88, "Sounding datum"},
    {89, "M_UNIT"},
    {90, "Vertical datum of data"},
    {91, "Magnetic variation"},
    {92, "Marine farm/culture"},
    {93, "Military practice area"},
    {94, "Mooring/Warping facility"},
    {95, "Navigation line"},
    {96, "Obstruction"},
    {97, "Offshore platform"},
    {98, "Oil barrier"},
    {99, "Offshore production area"},
    {100, "Pilot boarding place"},
    {101, "Pile"},
    {102, "Pipeline area"},
    {103, "Overhead pipeline"},
    {104, "Submarine or land pipeline"},
    {105, "Pontoon"},
    {106, "Precautionary area"},
    {107, "Production/storage area"},
    {108, "Pylon or bridge support"},
    {109, "Radar line"},
    {110, "Radar reflector"},
    {111, "Radar range"},
    {112, "Radar station"},
    {113, "Railway"},
    {114, "Rapids"},
    {115, "Centerline of a recommended route"},
    {116, "Part of a recommended route"},
    {117, "Radio callin-in point"},
    {118, "Radio station"},
    {119, "Recommended track"},
    {120, "Restricted area"},
    {121, "Retro-reflector"},
    {122, "River"},
    {123, "Rescue station"},
    {124, "Radar transponder beacon"},
    {125, "Runway"},
    {126, "Seabed area"},
    {127, "Sea area/named water area"},
    {128, "Silo/tank"},
    {129, "Traffic signal station"},
    {130, "Warning signal station"},
    {131, "Shoreline construction"},
    {132, "Sloping ground"},
    {133, "Slope topline"},
    {134, "Small craft facility"},
    {135, "Sand waves"},
    {136, "Sounding"},
    {137, "Sea-plane landing area"},
    {138, "Spring"},
    {139, "Straight territorial sea baseline"},
    {140, "Submarine transit lane"},
    {141, "Swept area"},
    {142, "Territorial sea area"},
    {143, "Topmark"},
    {144, "Tidal stream"},
    {145, "Traffic separation line"},
    {146, "Traffic separation zone"},
    {147, "Traffic separation scheme boundary"},
    {148, "Traffic separation scheme crossing"},
    {149, "Part of a traffic separation scheme lane"},
    {150, "Traffic separation scheme roundabout"},
    {151, "Tunnel"},
    {152, "Two-way route part"},
    {153, "Unsurveyed area"},
    {154, "Underwater/awash rock"},
    {155, "Vegetation"},
    {156, "Waterfall"},
    {157, "Water turbulence"},
    {158, "Weed/Kelp"},
    {159, "Wreck"},
    {200, "Addresses"},
    {201, "Annotation"},
    {202, "Buildings"},
    {203, "Master-Slave Relation"},
    {204, "Traffic area "},
    {205, "Generic navaid "},
    {206, "Manoeuvre"},
    {207, "Line"},
    {208, "Road"},
    {209, "Settlement"},
    {210, "Line"},
    {211, "Traffic Terminal "},
    {212, "Suitable Navigational Purpose "},
    {213, "Point of Interest - Wreck "},
    {214, "Port Service Guide"},
    {215, "Panoramic Photo"},
    {216, "Unknown code"},
};

// Attribute codes 0 and 227 have empty names.
const char* const kEnglishAttributeNames[XP_ATTRIBUTE_NAMES + 1] = {
    "", // unused: the table is 1-based
    "", // code 0
    "Beacon shape", // 1
    "Buoy shape", // 2
    "Building shape", // 3
    "Buried depth", // 4
    "Call sign", // 5
    "Category of Tidal stream", // 6
    "Category of anchorage", // 7
    "Category of airport/airfield", // 8
    "Category of bridge", // 9
    "Category of built-up area", // 10
    "Category of cardinal mark", // 11
    "Category of canal", // 12
    "Category of cable", // 13
    "Category of checkpoint", // 14
    "Category of coastline", // 15
    "Category of conveyor", // 16
    "Category of coverage", // 17
    "Category of crane", // 18
    "Category of control point", // 19
    "Category of dam", // 20
    "Category of distance mark", // 21
    "Category of dock", // 22
    "Category of dumping ground", // 23
    "Category of fishing facility", // 24
    "Category of fence/wall", // 25
    "Category of fog signal", // 26
    "Category of fortified structure", // 27
    "Category of ferry", // 28
    "Category of gate", // 29
    "Category of harbour facility", // 30
    "Category of hulk", // 31
    "Category of ice", // 32
    "Category of installation buoy", // 33
    "Category of lateral mark", // 34
    "Category of light", // 35
    "Category of landmark", // 36
    "Category of land region", // 37
    "Category of marine farm/culture", // 38
    "Category of mooring/warping facility", // 39
    "Category of military practice area", // 40
    "Category of navigation line", // 41
    "Category of obstruction", // 42
    "Category of offshore platform", // 43
    "Category of oil barrier", // 44
    "Category of pilot boarding place", // 45
    "Category of pipeline/pipe", // 46
    "Category of pile", // 47
    "Category of production area", // 48
    "Category of pylon", // 49
    "Category of quality of data", // 50
    "Category of radar station", // 51
    "Category of restricted area", // 52
    "Category of radio station", // 53
    "Category of rescue station", // 54
    "Category of radar transponder beacon", // 55
    "Category of runway", // 56
    "Category of small craft facility", // 57
    "Category of sea area", // 58
    "Category of silo/tank", // 59
    "Category of signal station, traffic", // 60
    "Category of signal station, warning", // 61
    "Category of shoreline construction", // 62
    "Category of slope", // 63
    "Category of special purpose mark", // 64
    "Category of recommended track", // 65
    "Category of Traffic Separation Scheme", // 66
    "Category of vegetation", // 67
    "Category of water turbulence", // 68
    "Category of weed/kelp", // 69
    "Category of wreck", // 70
    "Category of zone of confidence in data", // 71
    "Colour", // 72
    "Colour pattern", // 73
    "Communication channel", // 74
    "Condition", // 75
    "Conspicuous, radar", // 76
    "Conspicuous, visually", // 77
    "Compilation scale", // 78
    "Current velocity", // 79
    "Date end", // 80
    "Date start", // 81
    "Depth range min value", // 82
    "Depth range max value", // 83
    "Depth unit", // 84
    "Elevation", // 85
    "Estimated range of transmission", // 86
    "Exhibition condition of light", // 87
    "Exposition of sounding", // 88
    "Function", // 89
    "Height", // 90
    "Horizontal accuracy", // 91
    "Horizontal clearance", // 92
    "Horizontal datum", // 93
    "Horizontal length", // 94
    "Horizontal width", // 95
    "Height/length units", // 96
    "Ice factor", // 97
    "Information", // 98
    "Jurisdiction", // 99
    "Lifting capacity", // 100
    "Light characteristic", // 101
    "Light visibility", // 102
    "Marks navigational - System of", // 103
    "Number of grouped lights of identical characters", // 104
    "Nature of construction", // 105
    "Nationality", // 106
    "Nature of surface - qualifying terms", // 107
    "Nature of surface", // 108
    "Object name", // 109
    "Orientation", // 110
    "Periodic date end", // 111
    "Periodic date start", // 112
    "Pilot district", // 113
    "Positional Accuracy", // 114
    "Product", // 115
    "Positional Units", // 116
    "Quality of sounding measurement", // 117
    "Radius", // 118
    "Radar wave length", // 119
    "Restriction", // 120
    "Reference year for magnetic variation", // 121
    "Sector limit start", // 122
    "Sector limit end", // 123
    "Shift parameters", // 124
    "Signal frequency", // 125
    "Signal generation", // 126
    "Signal group", // 127
    "Signal period", // 128
    "Signal sequence", // 129
    "Sounding accuracy", // 130
    "Status", // 131
    "Survey date - start", // 132
    "Survey date - end", // 133
    "Technique of sounding measurement", // 134
    "Topmark/daymark shape", // 135
    "Traffic flow", // 136
    "Value of annual change in magnetic variation", // 137
    "Value of depth contour", // 138
    "Value of local magnetic anomaly", // 139
    "Value of magnetic variation", // 140
    "Value of maximum range", // 141
    "Value of nominal range", // 142
    "Value of sounding", // 143
    "Vertical accuracy", // 144
    "Vertical clearance: closed", // 145
    "Vertical clearance", // 146
    "Vertical clearance, open", // 147
    "Vertical clearance, safe", // 148
    "Vertical datum", // 149
    "Vertical length", // 150
    "Water level effect", // 151
    "Abbreviate characteristic for a  navigational aids", // 152
    "Name of administrative area", // 153
    "Type of administrative area", // 154
    "Average speed", // 155
    "Building type", // 156
    "Manoeuvre type", // 157
    "Road type", // 158
    "Rail type", // 159
    "Settlement type", // 160
    "Place type", // 161
    "Closed at end node", // 162
    "Closed at start node", // 163
    "Way of displaying text", // 164
    "Ferry type", // 165
    "Class of ferry", // 166
    "Opening period", // 167
    "Ground level end", // 168
    "Ground level main", // 169
    "Ground level begin", // 170
    "Toll", // 171
    "Left first house number", // 172
    "Left last house number", // 173
    "Type of left address range", // 174
    "Zip code", // 175
    "Zip + 4", // 176
    "Negative restriction", // 177
    "Network class", // 178
    "Positive restriction", // 179
    "Opening period", // 180
    "Measure unit", // 181
    "Real Length", // 182
    "Right first house number", // 183
    "Right last house number", // 184
    "Type of right address range", // 185
    "Zip code", // 186
    "Zip + 4", // 187
    "local ID of the Source Data record", // 188
    "Special restriction", // 189
    "Speed limit", // 190
    "Object unique identifier", // 191
    "Form of way", // 192
    "Additional Attributes", // 193
    "Additional Attributes", // 194
    "Position accuracy", // 195
    "Position quality", // 196
    "Position source", // 197
    "Suitable Navigational purpose", // 198
    "Sub category", // 199
    "Wreck year sunk", // 200
    "Source Name", // 201
    "Zip code", // 202
    "Brands", // 203
    "Service description", // 204
    "Sub service", // 205
    "Mobile telephone number", // 206
    "Closing day", // 207
    "Morning closing time", // 208
    "Afternoon closing time", // 209
    "e-mail", // 210
    "Fax", // 211
    "Toll free", // 212
    "Image file name", // 213
    "Path of the Image file", // 214
    "Icon offset along x axis", // 215
    "Icon offset along y axis", // 216
    "Morning opening time", // 217
    "Afternoon opening time", // 218
    "Price list", // 219
    "Reference Name", // 220
    "Telephone number", // 221
    "Web-site", // 222
    "Complete street name", // 223
    "City Name", // 224
    "County Name", // 225
    "State Name", // 226
    "", // code 227
};

// System text index of an object code's short description.
SINT ShortTextOf(SINT code)
{
    if (code >= 0 && code <= 159)
        return 1201 + code;
    if (code >= 200 && code <= 213)
        return 1361 + (code - 200);
    if (code == 214)
        return 1511;
    if (code == 215)
        return 1512;
    if (code == 216)
        return 1375;
    return 0;
}

// Object codes 0..159 use pairs 666..825, codes 200..216 the 17 pairs after them.
constexpr SINT kFirstClassPair = 666;

std::array<const char*, XP_SYSTEM_TEXTS + 1> EnglishSystemTexts()
{
    std::array<const char*, XP_SYSTEM_TEXTS + 1> t;
    t.fill("");
    t[1] = "ERROR TEXT (ENGLISH)";
    t[2] = "Data not available";
    t[3] = "Unknown";
    for (const ClassName& c : kEnglishClassNames)
        t[ShortTextOf(c.code)] = c.text;
    t[XP_SYSTEXT_DETAILED] = "";
    t[1408] = "Rocks";
    return t;
}

const std::array<const char*, XP_SYSTEM_TEXTS + 1> kEnglishSystemTexts = EnglishSystemTexts();

const XP_LANGUAGE_TEXTS kEnglish = {kEnglishAttributeNames, kEnglishSystemTexts.data()};

} // namespace

const XP_LANGUAGE_TEXTS* xp_GetLanguageTexts(SINT language)
{
    // No translations yet: French, Spanish, German and Italian show the English texts.
    (void)language;
    return &kEnglish;
}

SINT xp_SystemTextResourcesLL(SINT i)
{
    if (i >= 0 && i <= 8)
        return i + 1;
    const SINT pair = i / 2;
    if (pair < kFirstClassPair || pair >= kFirstClassPair + 177)
        return 0;
    if (i % 2)
        return XP_SYSTEXT_DETAILED;
    const SINT k = pair - kFirstClassPair;
    return ShortTextOf(k < 160 ? k : 200 + (k - 160));
}

SINT xp_ClassDescriptionEntry(SINT objCode, bool detailed)
{
    SINT k;
    if (objCode >= 0 && objCode <= 176)
        k = objCode; // 160..176 read the pairs of 200..216
    else if (objCode >= 200 && objCode <= 216)
        k = 160 + (objCode - 200);
    else
        return -1;
    return 2 * (kFirstClassPair + k) + (detailed ? 1 : 0);
}
