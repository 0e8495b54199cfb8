// The object-text library's frame: settings, loading the objects found at one place
// into descriptors (masters with their slaves), and the choice of the rule that writes
// a descriptor's sentence.
#include "chartengine/xp_lib.h"

#include "chartengine/ch2_s57.h"
#include "chartengine/xp_master.h"
#include "chartengine/xp_single.h"
#include "chartengine/xp_systext.h"
#include "chartengine/xp_util.h"

#include <cstring>
#include <mutex>

namespace {

// Loading states of XP_LIBSTATE::ucObjectType.
constexpr UCHAR kNoObject = 0;
// Set when the found object's code is a master code; the master-slave loader then starts a new
// descriptor marked as a master.
constexpr UCHAR kMasterNext = 1;
// The last stored object of a descriptor had its group flag on, so the next found objects are
// tried as its slaves until one has the flag off or is not a slave code.
constexpr UCHAR kGroupOpen = 2;
// The found object is written as a descriptor of its own, and the kind is chosen again for the
// next object.
constexpr UCHAR kSingle = 3;

// The settings of one task. Each task describing objects has its own, so the chart
// task's xp_Init cannot switch the language or the chart under another task's text.
struct XP_LIBSTATE {
    const char* const* pAttributeTable = nullptr;
    const char* const* pSystemTextTable = nullptr;
    const XP_LANGUAGE_TEXTS* pTexts = nullptr; // value texts
    RESOURCECONTEXT2* pResource = nullptr;
    // Port service guides and panoramic photos read from these resources; every other object code
    // uses pResource, as xp_GetResourceContextOf shows.
    RESOURCECONTEXT2* pPsgResource = nullptr;
    RESOURCECONTEXT2* pPanphoResource = nullptr;
    SINT iDepthUnit = XP_DEPTH_METRES;
    // Carried from one found object to the next; the loaders set it back to kNoObject when a
    // descriptor is counted or a load fails.
    UCHAR ucObjectType = kNoObject;
};

thread_local XP_LIBSTATE t_state;

// xp_load_object_info sends a found object whose code is in this list through the master-slave
// path.
const UCHAR kMasterCodes[22] = {12, 13, 14, 16, 15, 11, 6, 7, 9, 8, 5, 40, 76, 19, 101, 131, 17, 94, 97, 72, 73, 159};

bool IsMasterCode(SINT code)
{
    for (UCHAR m : kMasterCodes)
        if (m == code)
            return true;
    return false;
}

bool IsSlaveCode(SINT code)
{
    return code == XP_OBJ_FOG_SIGNAL || code == XP_OBJ_LIGHT || code == XP_OBJ_TOPMARK || code == XP_OBJ_POI_WRECK;
}

// The texts the phrase constructors take from this library.
void SourceResourceText(UINT16 objectCode, UINT32 resourceId, char* pOut, UINT uiOutSize)
{
    if (!pOut || uiOutSize == 0)
        return;
    // The resource text is read into this per-thread buffer first, then copied into the caller's
    // buffer with the caller's size as the limit.
    static thread_local char text[XP_TEXT_SIZE];
    xp_GetResourceText(objectCode, resourceId, text);
    xp_CopyText(pOut, text, (SINT)uiOutSize);
}

const char* SourceShortDescription(UINT16 objectCode)
{
    return xp_ch2_GetS57CodeTextShortDescription(objectCode);
}

void InstallPhraseSources()
{
    static std::once_flag once;
    // The sources are shared by every thread and installed once, even when several tasks call
    // xp_Init.
    std::call_once(once, [] {
        static const XP_PHRASE_SOURCES sources = {SourceResourceText, SourceShortDescription};
        xp_SetPhraseSources(&sources);
    });
}

const char* TableText(const char* const* table, SINT count, SINT index)
{
    // Indexes run from 1 to count and read table[index] directly, so entry 0 is never returned; a
    // missing table or a null entry gives an empty string.
    if (!table || index < 1 || index > count)
        return "";
    const char* t = table[index];
    return t ? t : "";
}

UCHAR FoundCode(const XP_OBJSLIST_CONTEXT* list)
{
    return list->sFeatureCtx.sFeatureRecordInfo.ucS57Type;
}

bool GroupFlag(const XP_OBJSLIST_CONTEXT* list)
{
    return list->sFeatureCtx.sFeatureRecordInfo.bGroupFlag != 0;
}

void ClearDescriptor(XP_OBJ_DESCR* d)
{
    // Only the line count, the abbreviation's first byte and the relation info are reset; old line
    // contents stay until new lines overwrite them.
    d->iMaxLines = 0;
    d->ucAbrChr[0] = 0;
    std::memset(&d->sMasterRelationInfo, 0, sizeof d->sMasterRelationInfo);
}

// Adds the object line of the found object; false when the descriptor is full.
bool AddObjectLine(XP_OBJ_DESCR* d, UCHAR code)
{
    // A negative or full count refuses the line, so the line arrays are not indexed at or past
    // XP_MAX_LINES.
    if (d->iMaxLines < 0 || d->iMaxLines >= XP_MAX_LINES)
        return false;
    d->uiObjCode[d->iMaxLines] = code;
    d->ucObjType[d->iMaxLines] = XP_LINE_OBJECT;
    d->iMaxLines++;
    return true;
}

// Reads the found object's attributes into descriptor d: success at their end,
// XP_STATUS_DESCRIPTOR_FULL, or the reader's error. A value the reader cannot read
// (counted in the map context) is left out; the object keeps the rest.
ERRORCODE ReadAttributes(MAPCONTEXT2* map, XP_OBJSLIST_CONTEXT* list, XP_OBJ_DESCR* d)
{
    // A feature has at most 64 attribute positions; the bound guards a reader that
    // would not advance.
    for (SINT n = 0; n < 4 * CH2_S57_MAX_ATTRIBUTES; n++) {
        // Only the first call passes TRUE; an unreadable value is skipped but still uses up one of
        // the bounded iterations.
        ERRORCODE e = ch2_GetAttribute(map, &list->sFeatureCtx, &list->sAttributeInfo, n == 0 ? TRUE : FALSE);
        if (ch2_IsUnreadableAttribute(e))
            continue;
        if (CH2_bIsError(e))
            return e;
        if (e == CH2_STATUS_NO_MORE_ATTRIBUTES || e == CH2_STATUS_NO_ATTRIBUTES)
            return XP_STATUS_SUCCESS;
        // Reserved values are skipped here, so objects loaded by this path get no not-available or
        // unknown lines, although xp_load_attributes can write them.
        if (e == CH2_STATUS_RESERVED_VALUE_1 || e == CH2_STATUS_RESERVED_VALUE_2)
            continue;
        if (xp_load_attributes(d, &list->sAttributeInfo, e) == XP_STATUS_DESCRIPTOR_FULL)
            return XP_STATUS_DESCRIPTOR_FULL;
    }
    return XP_STATUS_SUCCESS;
}

void CountDescriptor(XP_OBJSLIST_INFO* info)
{
    if (info->iMaxLines < XP_MAX_OBJECTS)
        info->iMaxLines++;
    t_state.ucObjectType = kNoObject;
}

ERRORCODE LoadSingle(MAPCONTEXT2* map, XP_OBJSLIST_CONTEXT* list)
{
    XP_OBJSLIST_INFO* info = &list->sObjsInfo;
    // The only caller, xp_load_object_info, has already checked that iMaxLines is below
    // XP_MAX_OBJECTS, so this is the next free descriptor.
    XP_OBJ_DESCR* d = &info->sObjDescr[info->iMaxLines];
    ClearDescriptor(d);
    AddObjectLine(d, FoundCode(list));
    ERRORCODE e = ReadAttributes(map, list, d);
    if (CH2_bIsError(e)) {
        // Not counted: the next object starts this descriptor afresh.
        ClearDescriptor(d);
        t_state.ucObjectType = kNoObject;
        return e;
    }
    CountDescriptor(info);
    return e;
}

} // namespace

// ---- Settings ----

ERRORCODE xp_Init(SINT language, RESOURCECONTEXT2* pResource, RESOURCECONTEXT2* pPsgResource,
                  RESOURCECONTEXT2* pPanphoResource, SINT depthUnit)
{
    InstallPhraseSources();
    t_state.pResource = pResource;
    t_state.pPsgResource = pPsgResource;
    t_state.pPanphoResource = pPanphoResource;
    t_state.iDepthUnit = depthUnit;
    // The language is set before the tables are fetched, because they are taken from the language
    // it chose; a number outside 1 to 4 gives English.
    ERRORCODE e = xp_SetLanguage(language);
    const XP_LANGUAGE_TEXTS* texts = xp_GetLanguageTexts(xp_GetLanguage());
    t_state.pAttributeTable = texts->pAttributeTable;
    t_state.pSystemTextTable = texts->pSystemTextTable;
    t_state.pTexts = texts;
    return e;
}

SINT xp_GetDepthUnit()
{
    return t_state.iDepthUnit;
}

RESOURCECONTEXT2* xp_GetResourceContextOf(SINT objCode)
{
    if (objCode == XP_OBJ_PORT_SERVICE_GUIDE)
        return t_state.pPsgResource;
    if (objCode == XP_OBJ_PANORAMIC_PHOTO)
        return t_state.pPanphoResource;
    return t_state.pResource;
}

ERRORCODE xp_SetLngAttributeTable(const char* const* pTable)
{
    t_state.pAttributeTable = pTable;
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_SetLngSystemTextResourcesTable(const char* const* pTable)
{
    t_state.pSystemTextTable = pTable;
    return XP_STATUS_SUCCESS;
}

const char* xp_GetLangAttributeString(SINT index)
{
    // A thread that has not run xp_Init, or has set a null table, falls back to the English table.
    const char* const* table =
        t_state.pAttributeTable ? t_state.pAttributeTable : xp_GetLanguageTexts(XP_ENGLISH)->pAttributeTable;
    return TableText(table, XP_ATTRIBUTE_NAMES, index);
}

const char* xp_GetLangSystemTextResourcesString(SINT index)
{
    const char* const* table =
        t_state.pSystemTextTable ? t_state.pSystemTextTable : xp_GetLanguageTexts(XP_ENGLISH)->pSystemTextTable;
    return TableText(table, XP_SYSTEM_TEXTS, index);
}

const char* xp_GetLangSystemTextResourcesTerminatedString(SINT index)
{
    return xp_GetLangSystemTextResourcesString(index);
}

const char* xp_GetLangValueText(SINT index)
{
    const XP_LANGUAGE_TEXTS* texts = t_state.pTexts ? t_state.pTexts : xp_GetLanguageTexts(XP_ENGLISH);
    // Value texts are indexed from 0, unlike the attribute and system-text tables, which start at
    // 1.
    if (index < 0 || index >= CH2_ENGLISH_TEXTS)
        return "";
    const char* t = texts->pValueTexts[index];
    return t ? t : "";
}

BOOL xp_LangValuesAsWritten(void)
{
    return t_state.pTexts ? t_state.pTexts->bValuesAsWritten : FALSE;
}

// ---- Loading ----

ERRORCODE xp_reset_objectinfo_list(XP_OBJSLIST_CONTEXT* pList)
{
    // The loading state is cleared as well, so a group left open by an earlier search cannot take
    // this search's first object as a slave.
    t_state.ucObjectType = kNoObject;
    XP_OBJSLIST_INFO* info = &pList->sObjsInfo;
    info->iMaxLines = 0;
    info->iMaxLength = 0;
    for (SINT i = 0; i < XP_MAX_OBJECTS; i++) {
        ClearDescriptor(&info->sObjDescr[i]);
        // Every group starts valid with no objects; a second light, fog signal or topmark later
        // marks it invalid.
        info->sPointLayerData[i].isValidGroup = 1;
        info->sPointLayerData[i].ucNoOfObjectsInGroup = 0;
    }
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_load_attributes(XP_OBJ_DESCR* pDescr, const ATTRIBUTEINFO2* pAttribute, ERRORCODE status)
{
    if (pDescr->iMaxLines < 0 || pDescr->iMaxLines >= XP_MAX_LINES)
        return XP_STATUS_DESCRIPTOR_FULL;
    const SINT line = pDescr->iMaxLines;
    XP_OBJECT_VALUE& out = pDescr->unObjValue[line];
    pDescr->uiObjCode[line] = pAttribute->usAttributeCode;
    // A reserved value becomes a line of its own kind: not available with value 1, unknown with
    // value 2, attribute type 0.
    if (status == CH2_STATUS_RESERVED_VALUE_1 || status == CH2_STATUS_RESERVED_VALUE_2) {
        const bool notAvailable = status == CH2_STATUS_RESERVED_VALUE_1;
        pDescr->ucObjType[line] = notAvailable ? XP_LINE_NOT_AVAILABLE : XP_LINE_UNKNOWN;
        out.ucAttributeType = 0;
        out.unAttributeValue.slSignedInteger = notAvailable ? 1 : 2;
        pDescr->iMaxLines++;
        return XP_STATUS_SUCCESS;
    }
    if (status != XP_STATUS_SUCCESS) {
        // A value the reader could not give: the code alone, with no value text.
        pDescr->ucObjType[line] = XP_LINE_VALUE;
        out.ucAttributeType = 0;
        pDescr->iMaxLines++;
        return XP_STATUS_SUCCESS;
    }
    const auto& in = pAttribute->uAttributeValue;
    XP_ATTRIB_VALUE v;
    std::memset(&v, 0, sizeof v);
    switch (pAttribute->ucAttributeType) {
    case XP_ATTR_ENUM:
        v.ucEnum = in.ucEnum;
        break;
    case XP_ATTR_LIST: {
        // Each list value is counted as a line here, though the list is stored in one line: with n
        // lines used, a list is refused when its length plus n exceeds XP_MAX_LINES - 1.
        if (in.sList.iNoInList + pDescr->iMaxLines > XP_MAX_LINES - 1)
            return XP_STATUS_DESCRIPTOR_FULL;
        // A longer list keeps its first values.
        SINT n = in.sList.iNoInList;
        // For example, a count of -3 copies nothing, and a count above XP_MAX_LIST copies only
        // XP_MAX_LIST values.
        n = n < 0 ? 0 : n > XP_MAX_LIST ? XP_MAX_LIST : n;
        v.sList.iNoInList = n;
        std::memcpy(v.sList.ucAttributeListValue, in.sList.ucAttributeListValue, (size_t)n);
        break;
    }
    case XP_ATTR_FLOAT:
        // The unit of measure goes into the high four bits of the line kind, so unit 3 gives
        // XP_LINE_VALUE | 0x30.
        pDescr->ucObjType[line] = (UCHAR)(XP_LINE_VALUE | (pAttribute->ucUnitOfMeasure & 0x0F) << 4);
        out.ucAttributeType = XP_ATTR_FLOAT;
        out.unAttributeValue.fFloat = in.fFloat;
        pDescr->iMaxLines++;
        return XP_STATUS_SUCCESS;
    case XP_ATTR_SIGNED:
        v.slSignedInteger = in.slSignedInteger;
        break;
    case XP_ATTR_UNSIGNED:
        v.ulUnsignedInteger = in.ulUnsignedInteger;
        break;
    case XP_ATTR_TEXT_ID:
        v.ulUnsignedInteger = in.ulResourceId;
        break;
    case XP_ATTR_STRING: {
        v.sString.iNoOfCharsInString = in.sString.iNoOfCharsInString;
        SINT n = in.sString.iNoOfCharsInString;
        n = n < 0 ? 0 : n > XP_MAX_STRING ? XP_MAX_STRING : n;
        std::memcpy(v.sString.cString, in.sString.cString, (size_t)n);
        break;
    }
    default:
        // An unknown attribute type adds no line and leaves the count as it was.
        return XP_STATUS_SUCCESS;
    }
    // "Marks navigational - System of" 11 says nothing to the reader.
    if (pAttribute->usAttributeCode == 103 && in.ucEnum == 11)
        return XP_STATUS_SUCCESS;
    pDescr->ucObjType[line] = XP_LINE_VALUE;
    out.ucAttributeType = pAttribute->ucAttributeType;
    out.unAttributeValue = v;
    pDescr->iMaxLines++;
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_store_attributes(XP_OBJ_DESCR* pDescr, UCHAR lineKind, UINT16 code, XP_OBJECT_VALUE value)
{
    if (pDescr->iMaxLines < 0 || pDescr->iMaxLines >= XP_MAX_LINES)
        return XP_STATUS_DESCRIPTOR_FULL;
    const SINT line = pDescr->iMaxLines++;
    pDescr->ucObjType[line] = lineKind;
    pDescr->uiObjCode[line] = code;
    pDescr->unObjValue[line] = value;
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_store_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    XP_OBJSLIST_INFO* info = &pList->sObjsInfo;
    if (info->iMaxLines < 0 || info->iMaxLines >= XP_MAX_OBJECTS)
        return XP_STATUS_DESCRIPTOR_FULL;
    // The descriptor is not cleared here; it relies on xp_reset_objectinfo_list having cleared
    // every slot, and the object line is appended after any lines already present.
    XP_OBJ_DESCR* d = &info->sObjDescr[info->iMaxLines];
    if (!AddObjectLine(d, FoundCode(pList)))
        return XP_STATUS_DESCRIPTOR_FULL;
    return ReadAttributes(pMap, pList, d);
}

ERRORCODE xp_load_single_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    // The descriptor is counted only when the store succeeds; on error it stays current and
    // uncounted.
    ERRORCODE e = xp_store_object_info(pMap, pList);
    if (CH2_bIsError(e))
        return e;
    CountDescriptor(&pList->sObjsInfo);
    return e;
}

ERRORCODE xp_load_masterslave_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList)
{
    XP_OBJSLIST_INFO* info = &pList->sObjsInfo;
    // When the list is full, the object is dropped and success is returned.
    if (info->iMaxLines < 0 || info->iMaxLines >= XP_MAX_OBJECTS)
        return XP_STATUS_SUCCESS;
    const SINT n = info->iMaxLines;
    XP_OBJ_DESCR* d = &info->sObjDescr[n];
    XP_MASTER_RELATION_INFO* rel = &d->sMasterRelationInfo;
    const UCHAR code = FoundCode(pList);
    // A group left open by the previous object makes this object a slave candidate of the same
    // descriptor.
    const bool slave = t_state.ucObjectType == kGroupOpen;
    // On a failed slave load the line count is restored to this value, so the master's lines stay
    // as they were.
    const SINT linesBefore = d->iMaxLines;

    if (slave) {
        if (!IsSlaveCode(code)) {
            // A non-slave object ends the group: the master's descriptor is counted, and
            // NOT_IN_GROUP tells xp_load_object_info to load this object again into the next slot.
            CountDescriptor(info);
            return XP_STATUS_NOT_IN_GROUP;
        }
        // A wreck slave has no presence flag, so it counts as a slave but leaves all three flags
        // as they were.
        UCHAR* flag = code == XP_OBJ_LIGHT        ? &rel->isLightPresent
                      : code == XP_OBJ_FOG_SIGNAL ? &rel->isFogSignalPresent
                      : code == XP_OBJ_TOPMARK    ? &rel->isTopMarkPresent
                                                  : nullptr;
        if (flag && *flag) {
            // A second light (fog signal, topmark) makes the group invalid; it is not stored.
            info->sPointLayerData[n].isValidGroup = 0;
            // A duplicate whose group flag is off was the group's last member, so the descriptor
            // is closed here; otherwise the group stays open for the next slave.
            if (!GroupFlag(pList))
                CountDescriptor(info);
            return XP_STATUS_SUCCESS;
        }
        if (flag)
            *flag = 1;
        // The slave count and the flag are set before the attributes are read, and they stay set
        // even when the read fails.
        rel->ucNoofSlaves++;
    } else {
        ClearDescriptor(d);
        // Only an object that came in as kMasterNext is marked as a master;
        // xp_GetNaturalLanguageString uses this mark to choose the master-slave rules.
        if (t_state.ucObjectType == kMasterNext)
            rel->isMaster = 1;
    }

    ERRORCODE e = AddObjectLine(d, code) ? ReadAttributes(pMap, pList, d) : XP_STATUS_DESCRIPTOR_FULL;
    if (CH2_bIsError(e)) {
        if (slave) {
            // The master keeps what it had; the broken slave is left out.
            d->iMaxLines = linesBefore;
            CountDescriptor(info);
        } else {
            ClearDescriptor(d);
            t_state.ucObjectType = kNoObject;
        }
        return e;
    }
    // With the group flag on, the descriptor stays open for slaves and is counted later. For
    // example, a master (flag on), a light (flag on) and a topmark (flag off) fill one descriptor
    // with two slaves, which goes to rule02.
    if (GroupFlag(pList)) {
        t_state.ucObjectType = kGroupOpen;
        info->sPointLayerData[n].ucNoOfObjectsInGroup++;
    } else {
        CountDescriptor(info);
    }
    return e;
}

ERRORCODE xp_load_object_info(MAPCONTEXT2* pMap, XP_OBJSLIST_CONTEXT* pList, SINT kind)
{
    (void)kind;
    XP_OBJSLIST_INFO* info = &pList->sObjsInfo;
    // A closed group may be followed by the object that closed it: two passes at most.
    for (SINT pass = 0; pass < 2; pass++) {
        // A full list ends any open group and drops the object.
        if (info->iMaxLines < 0 || info->iMaxLines >= XP_MAX_OBJECTS) {
            t_state.ucObjectType = kNoObject;
            return XP_STATUS_SUCCESS;
        }
        // The kind is chosen only between descriptors; while a group is open, the object goes
        // straight to the master-slave loader.
        if (t_state.ucObjectType == kNoObject || t_state.ucObjectType == kSingle)
            t_state.ucObjectType = IsMasterCode(FoundCode(pList)) ? kMasterNext : kSingle;
        if (t_state.ucObjectType == kSingle)
            return LoadSingle(pMap, pList);
        ERRORCODE e = xp_load_masterslave_object_info(pMap, pList);
        // On the second pass the state is kNoObject, so the rejected object is loaded as a master
        // or as a single object of its own.
        if (e != XP_STATUS_NOT_IN_GROUP)
            return e;
    }
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_end_of_search(XP_OBJSLIST_CONTEXT* pList)
{
    // A group still open when the search ends is counted here; without this call the last master
    // and its slaves would be left out of the count.
    if (t_state.ucObjectType == kGroupOpen)
        CountDescriptor(&pList->sObjsInfo);
    t_state.ucObjectType = kNoObject;
    return XP_STATUS_SUCCESS;
}

// ---- Texts ----

void xp_RunPhraseConstructor(SINT slot, const XP_OBJ_DESCR* pDescr, char* pOut)
{
    // The output is empty when the language has no constructor in this slot; pOut must hold
    // XP_TEXT_SIZE bytes, the limit passed to the constructor.
    pOut[0] = 0;
    const XP_PHRASE_CONSTR* table = xp_GetPhraseConstr();
    if (table && slot >= 0 && slot < XP_PHRASE_CONSTR_COUNT && table[slot])
        table[slot](pDescr, pOut, XP_TEXT_SIZE);
}

ERRORCODE xp_GetNaturalLanguageString(XP_OBJ_DESCR* pDescr, char* pOut, SINT* pFlag)
{
    // The master mark alone picks the rule family; only the master-slave branch reads the slave
    // count and the presence flags.
    ERRORCODE e = pDescr->sMasterRelationInfo.isMaster ? xp_GetNaturalLanguageString_MasterSlaveObject(pDescr, pOut)
                                                       : xp_GetNaturalLanguageString_SingleObject(pDescr, pOut);
    if (CH2_bIsError(e))
        return e;
    xp_FormatTextString(pOut);
    // pFlag is optional and is set to 0 only on success.
    if (pFlag)
        *pFlag = 0;
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_GetNaturalLanguageString_SingleObject(XP_OBJ_DESCR* pDescr, char* pOut)
{
    if (pDescr->iMaxLines <= 0) {
        pOut[0] = 0;
        return XP_STATUS_SUCCESS;
    }
    ERRORCODE e = xp_IdentifyTextStringRule(pDescr->uiObjCode[0] & 0xFF, pDescr, pOut);
    char end[XP_TEXT_SIZE];
    // The end phrase is appended even when the rule returned an error; that error is then passed
    // on.
    xp_RunPhraseConstructor(XP_PHRASE_END, pDescr, end);
    xp_AppendText(pOut, XP_TEXT_SIZE, end);
    return e;
}

ERRORCODE xp_GetNaturalLanguageString_MasterSlaveObject(XP_OBJ_DESCR* pDescr, char* pOut)
{
    const XP_MASTER_RELATION_INFO& r = pDescr->sMasterRelationInfo;
    const bool l = r.isLightPresent, f = r.isFogSignalPresent, t = r.isTopMarkPresent;
    // The slave count and the presence flags choose the rule. Wreck slaves raise the count without
    // setting a flag, so one wreck gives rule09; a combination not listed writes nothing to pOut
    // and returns success.
    switch (r.ucNoofSlaves) {
    case 0:
        if (!l && !f && !t)
            return xp_masterslave_object_rule08(pDescr, pOut);
        break;
    case 1:
        if (l && !f && !t)
            return xp_masterslave_object_rule05(pDescr, pOut);
        if (!l && f && !t)
            return xp_masterslave_object_rule06(pDescr, pOut);
        if (!l && !f && t)
            return xp_masterslave_object_rule07(pDescr, pOut);
        if (!l && !f && !t)
            return xp_masterslave_object_rule09(pDescr, pOut);
        break;
    case 2:
        if (l && !f && t)
            return xp_masterslave_object_rule02(pDescr, pOut);
        if (!l && f && t)
            return xp_masterslave_object_rule03(pDescr, pOut);
        if (l && f && !t)
            return xp_masterslave_object_rule04(pDescr, pOut);
        break;
    case 3:
        if (l && f && t)
            return xp_masterslave_object_rule01(pDescr, pOut);
        break;
    default:
        break;
    }
    return XP_STATUS_SUCCESS;
}

ERRORCODE xp_IdentifyTextStringRule(SINT objCode, XP_OBJ_DESCR* pDescr, char* pOut)
{
    // A code listed here takes its rule first, so the range and predicate checks below see only
    // unlisted codes; any code left after them gets rule36.
    switch (objCode) {
    case 12: case 13: case 14: case 15: case 16:
        return xp_single_object_rule01(objCode, pDescr, pOut);
    case 6: case 7: case 8: case 9:
        return xp_single_object_rule02(objCode, pDescr, pOut);
    case 40:
        return xp_single_object_rule03(objCode, pDescr, pOut);
    case 11:
        return xp_single_object_rule04(objCode, pDescr, pOut);
    case 5:
        return xp_single_object_rule05(objCode, pDescr, pOut);
    case 71:
        return xp_single_object_rule06_15(objCode, pDescr, pOut);
    case 56:
        return xp_single_object_rule16_17(objCode, pDescr, pOut);
    case 143:
        return xp_single_object_rule18(objCode, pDescr, pOut);
    case 76:
        return xp_single_object_rule19_20(objCode, pDescr, pOut);
    case 19: case 101: case 131:
        return xp_process_rule21_22_Objects(objCode, pDescr, pOut);
    case 17:
        return xp_single_object_rule23_24(objCode, pDescr, pOut);
    case 94: case 97:
        return xp_process_rule25_26_Objects(objCode, pDescr, pOut);
    case 72: case 73:
        return xp_single_object_rule27(objCode, pDescr, pOut);
    case 96: case 159:
        return xp_process_rule28_Objects(objCode, pDescr, pOut);
    case 25: case 103:
        return xp_single_object_rule29(objCode, pDescr, pOut);
    case 26: case 41: case 46: case 104:
        return xp_single_object_rule30(objCode, pDescr, pOut);
    case 1: case 92: case 93: case 99: case 120:
        return xp_process_rule33_Objects(objCode, pDescr, pOut);
    case 42: case 75: case 141:
        return xp_process_rule34_Objects(objCode, pDescr, pOut);
    case 154:
        return xp_single_object_rule37(objCode, pDescr, pOut);
    case 214:
        return xp_single_object_rule38(objCode, pDescr, pOut);
    default:
        break;
    }
    if (objCode >= 81 && objCode <= 90)
        return xp_single_object_rule35(objCode, pDescr, pOut);
    if (xp_IsRule31Object(objCode))
        return xp_process_rule31_Objects(objCode, pDescr, pOut);
    if (xp_IsRule32Object(objCode))
        return xp_process_rule32_Objects(objCode, pDescr, pOut);
    return xp_single_object_rule36(objCode, pDescr, pOut);
}
