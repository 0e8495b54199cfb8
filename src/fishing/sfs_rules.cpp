// The lake's rule file: species, seasons, times of day, their range
// conditions and depth adjustments.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "fishing/sfs_fishsearch.h"
#include "platform/p_host.h"
#include "platform/u_file.h"

namespace {

// The rule file nests fish, species, season, time_of_day, then condition, each named by its name
// attribute. A condition named none holds str lines of ranges; any other condition holds a
// changeInDepth str.
const char FISH_ELEMENT[] = "fish";
const char SPECIES_ELEMENT[] = "species";
const char SEASON_ELEMENT[] = "season";
const char TIME_OF_DAY_ELEMENT[] = "time_of_day";
const char CONDITION_ELEMENT[] = "condition";
const char STR_ELEMENT[] = "str";
const char NAME_ATTRIBUTE[] = "name";
const char SEARCH_CONDITION_NONE_ELEMENT[] = "none";
const char SEARCH_CONDITION_MESSAGE[] = "message";
const char SEARCH_CONDITION_CHANGEINDEPTH[] = "changeInDepth";

// Text and comment nodes between elements are skipped here.
bool IsElement(xmlNodePtr n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, (const xmlChar*)name) == 0;
}

// The node's "name" attribute; freed by the holder.
struct Name {
    // Null when the attribute is absent; each caller checks for that.
    xmlChar* p;
    explicit Name(xmlNodePtr n) : p(xmlGetProp(n, (const xmlChar*)NAME_ATTRIBUTE)) {}
    ~Name() { xmlFree(p); }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    const char* c() const { return (const char*)p; }
};

// The element's text, freed with the holder. c() gives an empty string for a null result, so
// sscanf always receives a string.
struct Content {
    xmlChar* p;
    explicit Content(xmlNodePtr n) : p(xmlNodeGetContent(n)) {}
    ~Content() { xmlFree(p); }
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    const char* c() const { return p ? (const char*)p : ""; }
};

// Refuses empty names and names longer than max.
bool Fits(const char* name, size_t max)
{
    const size_t len = strlen(name);
    return len >= 1 && len <= max;
}

// Copies the terminator as well; the caller must already have checked the length.
void Copy(char* dst, const char* src)
{
    memcpy(dst, src, strlen(src) + 1);
}

} // namespace

// Parsing always appends to the last entry of each level. Each Last function returns null when
// that level, or any level above it, is empty.
SINGLE_FISH_INFO* CFishSearch::LastSpecies()
{
    SFS_FISH_SEARCH_INFO& t = m_sFishSearchInfo;
    return t.s32MaxFishInfo > 0 ? &t.sFishInfo[t.s32MaxFishInfo - 1] : nullptr;
}

FISH_INFO_SEASON* CFishSearch::LastSeason()
{
    SINGLE_FISH_INFO* s = LastSpecies();
    return s != nullptr && s->s32FishSeason > 0 ? &s->sFishSeason[s->s32FishSeason - 1] : nullptr;
}

FISH_INFO_TIME_OF_DAY* CFishSearch::LastTimeOfDay()
{
    FISH_INFO_SEASON* s = LastSeason();
    return s != nullptr && s->s32FishTimeofDay > 0 ? &s->sFishTimeofDay[s->s32FishTimeofDay - 1] : nullptr;
}

// A refused name changes no count. Callers detect the refusal by comparing counts.
void CFishSearch::vAddSpeciesName(const char* pName)
{
    SFS_FISH_SEARCH_INFO& t = m_sFishSearchInfo;
    if (!Fits(pName, SFS_SPECIES_NAME_MAX) || t.s32MaxFishInfo >= SFS_MAX_SPECIES)
        return;
    SINGLE_FISH_INFO& s = t.sFishInfo[t.s32MaxFishInfo++];
    // Zeroed because a dropped species' slot is reused, and its old season counts must not carry
    // over.
    memset(&s, 0, sizeof s);
    Copy(s.cFishSpeciesName, pName);
}

void CFishSearch::vAddSeasonName(const char* pName)
{
    SINGLE_FISH_INFO* sp = LastSpecies();
    if (sp == nullptr || !Fits(pName, SFS_SEASON_NAME_MAX) || sp->s32FishSeason >= SFS_MAX_SEASONS)
        return;
    FISH_INFO_SEASON& s = sp->sFishSeason[sp->s32FishSeason++];
    memset(&s, 0, sizeof s);
    Copy(s.cFishInfoSeasonName, pName);
}

void CFishSearch::vAddTimeofDayName(const char* pName)
{
    FISH_INFO_SEASON* se = LastSeason();
    if (se == nullptr || !Fits(pName, SFS_TIME_OF_DAY_NAME_MAX) || se->s32FishTimeofDay >= SFS_MAX_TIMES_OF_DAY)
        return;
    FISH_INFO_TIME_OF_DAY& t = se->sFishTimeofDay[se->s32FishTimeofDay++];
    memset(&t, 0, sizeof t);
    Copy(t.cFishInfoTimeofDay, pName);
}

// Goes to the most recent time of day. It is dropped when there is none or when the table is full.
void CFishSearch::vAddRegularCondition(const FISH_INFO_SPECIES_SINGLE_SEARCH_INFO& sInfo)
{
    FISH_INFO_TIME_OF_DAY* t = LastTimeOfDay();
    if (t == nullptr)
        return;
    FISH_INFO_SPECIES_SEARCH_INFO& b = t->sSpeciesCondition.sFishSpeciesSearchInfo;
    if (b.s32SearchInfo >= SFS_MAX_CONDITIONS)
        return;
    b.sSearchInfo[b.s32SearchInfo++] = sInfo;
}

// Unlike Fits, this check accepts an empty name.
void CFishSearch::vAddOtherConditionMsg(const char* pName, int s32ChangeInDepth, const char*)
{
    FISH_INFO_TIME_OF_DAY* t = LastTimeOfDay();
    if (t == nullptr || strlen(pName) > SFS_ADJUSTMENT_NAME_MAX)
        return;
    FISH_INFO_SPECIES_CONDITION& c = t->sSpeciesCondition;
    if (c.s32SearchInfoOthers >= SFS_MAX_ADJUSTMENTS)
        return;
    FISH_INFO_SPECIES_SEARCH_INFO_OTHERS& o = c.sOtherInfo[c.s32SearchInfoOthers++];
    memset(&o, 0, sizeof o);
    Copy(o.cSearchInfoName, pName);
    o.s32ChangeInDepth = s32ChangeInDepth;
}

// True for "Walleye1" to "Walleye15" in any case. "Walleye" or "Walleye16" give false.
bool CFishSearch::bCheckInvalidSpecies(const char* pFish)
{
    char name[24];
    for (int i = 1; i <= 15; ++i) {
        snprintf(name, sizeof name, "Walleye%d", i);
        if (strcasecmp(pFish, name) == 0)
            return true;
    }
    return false;
}

// The table is cleared first, so an unreadable file leaves it empty. The result is true either
// way.
bool CFishSearch::bParseXmlFile(const char* pGpxFilename)
{
    memset(&m_sFishSearchInfo, 0, sizeof m_sFishSearchInfo);
    vParseFishSearchInfo(pGpxFilename);
    return true;
}

void CFishSearch::vParseFishSearchInfo(const char* docname)
{
    FILE* f = U_FILE_pfOpenInPlace(P_HOST_DevicePath(docname).c_str());
    if (f == nullptr)
        return;
    std::vector<char> text;
    // The size is found by seeking to the end. Empty files, files over SFS_RULE_FILE_MAX and
    // failed seeks load nothing.
    bool ok = fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? ftell(f) : -1;
    // A rule file is a few kilobytes: one beyond the buffer is refused.
    ok = ok && size > 0 && size <= SFS_RULE_FILE_MAX && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        text.resize((size_t)size);
        // The whole file is read into memory; a short read abandons the load.
        ok = fread(text.data(), 1, text.size(), f) == text.size();
    }
    fclose(f);
    if (!ok)
        return;
    // A card's file: no network, no entities, no external DTD.
    xmlDocPtr doc = xmlReadMemory(text.data(), (int)text.size(), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // Only a root element named fish is read.
    if (root != nullptr && IsElement(root, FISH_ELEMENT)) {
        for (xmlNodePtr cur = root->children; cur != nullptr; cur = cur->next) {
            if (!IsElement(cur, SPECIES_ELEMENT))
                continue;
            Name name(cur);
            if (name.p == nullptr)
                continue;
            const int before = m_sFishSearchInfo.s32MaxFishInfo;
            vAddSpeciesName(name.c());
            if (m_sFishSearchInfo.s32MaxFishInfo == before)
                continue; // not stored: its seasons go with it
            vParseSpecies(doc, cur);
            // A species is kept only when it has at least one season and is not one of the Walleye
            // names. Lowering the count drops it and frees its slot for the next species.
            if (bCheckInvalidSpecies(name.c()) || LastSpecies()->s32FishSeason == 0)
                m_sFishSearchInfo.s32MaxFishInfo--;
        }
    }
    xmlFreeDoc(doc);
}

void CFishSearch::vParseSpecies(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur)
{
    // sp stays the last species throughout, because nothing adds a species during this loop.
    SINGLE_FISH_INFO* sp = LastSpecies();
    for (xmlNodePtr n = cur->children; n != nullptr; n = n->next) {
        if (!IsElement(n, SEASON_ELEMENT))
            continue;
        Name name(n);
        if (name.p == nullptr)
            continue;
        const int before = sp->s32FishSeason;
        vAddSeasonName(name.c());
        if (sp->s32FishSeason == before)
            continue;
        vParseTimeofDay(doc, n);
        // A season without any time of day is dropped in the same way. A time of day without
        // conditions is kept.
        if (LastSeason()->s32FishTimeofDay == 0)
            sp->s32FishSeason--;
    }
}

void CFishSearch::vParseTimeofDay(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur)
{
    FISH_INFO_SEASON* se = LastSeason();
    for (xmlNodePtr n = cur->children; n != nullptr; n = n->next) {
        if (!IsElement(n, TIME_OF_DAY_ELEMENT))
            continue;
        Name name(n);
        if (name.p == nullptr)
            continue;
        const int before = se->s32FishTimeofDay;
        vAddTimeofDayName(name.c());
        if (se->s32FishTimeofDay == before)
            continue;
        vParseCondition(doc, n);
    }
}

void CFishSearch::vParseCondition(xmlDocPtr_fwd doc, xmlNodePtr_fwd cur)
{
    for (xmlNodePtr c = cur->children; c != nullptr; c = c->next) {
        if (!IsElement(c, CONDITION_ELEMENT))
            continue;
        Name cname(c);
        if (cname.p == nullptr)
            continue;
        // A condition named none carries ranges; any other name becomes a depth adjustment under
        // that name.
        if (strcmp(cname.c(), SEARCH_CONDITION_NONE_ELEMENT) == 0)
            vParseSearchCondition(doc, c);
        else
            vParseSearchAdjustCondition(cname.c(), doc, c);
    }
}

void CFishSearch::vParseSearchCondition(xmlDocPtr_fwd, xmlNodePtr_fwd cur)
{
    for (xmlNodePtr n = cur->children; n != nullptr; n = n->next) {
        if (!IsElement(n, STR_ELEMENT))
            continue;
        Name name(n);
        // str elements named message are skipped. Any other str, named or not, is parsed as
        // ranges.
        if (name.p != nullptr && strcmp(name.c(), SEARCH_CONDITION_MESSAGE) == 0)
            continue;
        Content text(n);
        FISH_INFO_SPECIES_SINGLE_SEARCH_INFO s{};
        // All twelve numbers or nothing: missing ones would be undefined.
        if (sscanf(text.c(), "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &s.m_minDepth, &s.m_maxDepth, &s.m_minPlaniform,
                   &s.m_maxPlaniform, &s.m_minProfile, &s.m_maxProfile, &s.m_minSlope, &s.m_maxSlope,
                   &s.m_minProximityType, &s.m_maxProximityValue, &s.m_minRegion, &s.m_maxRegion) != 12)
            continue;
        vAddRegularCondition(s);
    }
}

// The last parsable changeInDepth wins, and none leaves 0. One adjustment is added for each
// condition, even one with no str.
void CFishSearch::vParseSearchAdjustCondition(const char* conditionName, xmlDocPtr_fwd, xmlNodePtr_fwd cur)
{
    int change = 0;
    for (xmlNodePtr n = cur->children; n != nullptr; n = n->next) {
        if (!IsElement(n, STR_ELEMENT))
            continue;
        Name name(n);
        if (name.p == nullptr || strcmp(name.c(), SEARCH_CONDITION_CHANGEINDEPTH) != 0)
            continue;
        Content text(n);
        int v = 0;
        if (sscanf(text.c(), "%d", &v) == 1)
            change = v;
    }
    vAddOtherConditionMsg(conditionName, change, nullptr);
}

// Prints the table in its nesting order.
void CFishSearch::vPrintSearchInfo()
{
    const SFS_FISH_SEARCH_INFO& t = m_sFishSearchInfo;
    for (int i = 0; i < t.s32MaxFishInfo; ++i) {
        const SINGLE_FISH_INFO& sp = t.sFishInfo[i];
        printf("SpeciesName %s\n", sp.cFishSpeciesName);
        for (int j = 0; j < sp.s32FishSeason; ++j) {
            const FISH_INFO_SEASON& se = sp.sFishSeason[j];
            printf("SeasonName %s\n", se.cFishInfoSeasonName);
            for (int k = 0; k < se.s32FishTimeofDay; ++k) {
                const FISH_INFO_TIME_OF_DAY& td = se.sFishTimeofDay[k];
                printf("TimeofDay %s\n", td.cFishInfoTimeofDay);
                const FISH_INFO_SPECIES_SEARCH_INFO& b = td.sSpeciesCondition.sFishSpeciesSearchInfo;
                for (int m = 0; m < b.s32SearchInfo; ++m) {
                    const FISH_INFO_SPECIES_SINGLE_SEARCH_INFO& c = b.sSearchInfo[m];
                    printf("regural condition %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d\n", c.m_minDepth,
                           c.m_maxDepth, c.m_minPlaniform, c.m_maxPlaniform, c.m_minProfile, c.m_maxProfile,
                           c.m_minSlope, c.m_maxSlope, c.m_minProximityType, c.m_maxProximityValue, c.m_minRegion,
                           c.m_maxRegion);
                }
                const FISH_INFO_SPECIES_CONDITION& sc = td.sSpeciesCondition;
                for (int m = 0; m < sc.s32SearchInfoOthers; ++m) {
                    printf("other info name %s\n", sc.sOtherInfo[m].cSearchInfoName);
                    printf("other info adjust depth %d\n", sc.sOtherInfo[m].s32ChangeInDepth);
                }
            }
        }
    }
}
