// Languages and text blocks of a chart file.
//
// The text index keeps, for each block, the address of the block's record head
// (in ulStartAddress) rather than of its first entry: a lookup re-reads the
// head so that its scan stops at the record's end even when a block lacks the
// number it claims to hold.
#include "chartengine/ch2_text.h"

#include "chartengine/ch2_fieldread.h"
#include "chartengine/ch2_record.h"
#include "chartengine/ch2_try.h"

namespace {

constexpr UINT kFirstTextNumber = 9;
constexpr UINT32 kLanguageEntryBytes = 7;

// Copies an entry's text of `length` bytes at the read position, bounded by the
// record end and the caller's capacity; *pLength gets the bytes written.
ERRORCODE CopyText(CHARTCONTEXT2* c, UINT32 end, UINT32 length, BOOL unicode, char* out, UINT16* pLength)
{
    if (!ch2_FieldFits(c, end, length))
        return CH2_STATUS_TEXT_NOT_FOUND; // the entry does not fit its block
    UINT32 m = length < *pLength ? length : *pLength;
    if (unicode)
        m &= ~1u; // whole 16-bit characters only
    if (m > 0)
        CH2_TRY_SUCCESS(ch2_ReadBlock((UCHAR*)out, (SINT)m, c));
    *pLength = (UINT16)m;
    return CH2_STATUS_SUCCESS;
}

// Scans the entries of the block whose body lies at r (after its two numbers)
// for number n, within the record.
ERRORCODE ScanBlock(RECORDCONTEXT2* r, UINT n, BOOL unicode, char* out, UINT16* pLength)
{
    CHARTCONTEXT2* c = &r->sChartContext;
    const UINT32 end = r->ulNextRecordAddress;
    UINT number, length;
    while (ch2_FieldFits(c, end, 4)) {
        CH2_TRY_SUCCESS(ch2_ReadWord(c, &number));
        CH2_TRY_SUCCESS(ch2_ReadWord(c, &length));
        if (number > n)
            break;
        if (number == n)
            return CopyText(c, end, length, unicode, out, pLength);
        if (!ch2_FieldFits(c, end, length))
            break;
        c->Address += length;
    }
    return CH2_STATUS_TEXT_NOT_FOUND;
}

// Reads a text block's two numbers; false when the body cannot hold them.
ERRORCODE ReadBlockRange(RECORDCONTEXT2* r, UINT* pMin, UINT* pMax, bool* pOk)
{
    CHARTCONTEXT2* c = &r->sChartContext;
    *pOk = ch2_FieldFits(c, r->ulNextRecordAddress, 4);
    if (!*pOk)
        return CH2_STATUS_SUCCESS;
    CH2_TRY_SUCCESS(ch2_ReadWord(c, pMin));
    CH2_TRY_SUCCESS(ch2_ReadWord(c, pMax));
    return CH2_STATUS_SUCCESS;
}

bool SelectedLanguageValid(const RESOURCECONTEXT2* p)
{
    SINT count = p->sLanguageDirectory.iNumOfLanguages;
    if (count > CH2_MAX_LANGUAGES)
        count = CH2_MAX_LANGUAGES;
    return (SINT)p->usCurrentlySelectedLanguage < count;
}

} // namespace

ERRORCODE ch2_LoadLanguageDirectory(SINT chartId, RESOURCECONTEXT2* pResource, UINT32* pCount)
{
    *pCount = 0;
    LANGUAGEDIRECTORY2* dir = &pResource->sLanguageDirectory;
    dir->iNumOfLanguages = 0;
    CH2_TRY_SUCCESS(ch2_ChartPresence(chartId));
    RECORDCONTEXT2 r;
    SetRecordContext(&r, chartId, 0);
    SINT found = 0;
    CH2_TRY_SUCCESS(FindRecord(&r, CH2_RECORD_LANGUAGE_DIRECTORY, &found));
    if (found != CH2_RECORD_LANGUAGE_DIRECTORY)
        return CH2_STATUS_NO_LANGUAGE_DIRECTORY;
    CHARTCONTEXT2* c = &r.sChartContext;
    SINT n = 0;
    // Whole entries only; a card listing more than the directory holds keeps
    // its first ones.
    while (n < CH2_MAX_LANGUAGES && ch2_FieldFits(c, r.ulNextRecordAddress, kLanguageEntryBytes)) {
        LANGUAGEDIRECTORYITEM2* item = &dir->sLanglist[n];
        UINT a, b, unicode;
        CH2_TRY_SUCCESS(ch2_ReadByte(c, &a));
        CH2_TRY_SUCCESS(ch2_ReadByte(c, &b));
        CH2_TRY_SUCCESS(ch2_ReadByte(c, &unicode));
        CH2_TRY_SUCCESS(ch2_ReadLong(c, &item->ulAddressOfTheResourceTable));
        item->cLanguage[0] = (UCHAR)a;
        item->cLanguage[1] = (UCHAR)b;
        item->ucUnicodeIndicator = (UCHAR)unicode;
        n++;
    }
    dir->iNumOfLanguages = n;
    *pCount = (UINT32)n;
    ERRORCODE e = ch2_ChartPresence(chartId);
    if (e != CH2_STATUS_SUCCESS)
        return e;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_SetLanguage(const char code[2], RESOURCECONTEXT2* pResource)
{
    const LANGUAGEDIRECTORY2* dir = &pResource->sLanguageDirectory;
    SINT count = dir->iNumOfLanguages < CH2_MAX_LANGUAGES ? dir->iNumOfLanguages : CH2_MAX_LANGUAGES;
    for (SINT i = 0; i < count; i++) {
        if (dir->sLanglist[i].cLanguage[0] == (UCHAR)code[0] && dir->sLanglist[i].cLanguage[1] == (UCHAR)code[1]) {
            pResource->usCurrentlySelectedLanguage = (UINT16)i;
            return CH2_STATUS_SUCCESS;
        }
    }
    return CH2_STATUS_NO_LANGUAGE_TEXT;
}

ERRORCODE ch2_SelectLanguage(RESOURCECONTEXT2* pResource, const char userCode[2])
{
    if (ch2_SetLanguage("LL", pResource) == CH2_STATUS_SUCCESS)
        return CH2_STATUS_SUCCESS;
    if (ch2_SetLanguage(userCode, pResource) == CH2_STATUS_SUCCESS)
        return CH2_STATUS_SUCCESS;
    return ch2_SetLanguage("EN", pResource);
}

ERRORCODE ch2_GetLanguage(char code[2], RESOURCECONTEXT2* pResource)
{
    if (!SelectedLanguageValid(pResource))
        return CH2_STATUS_LANGUAGE_BEYOND;
    const LANGUAGEDIRECTORYITEM2& item = pResource->sLanguageDirectory.sLanglist[pResource->usCurrentlySelectedLanguage];
    code[0] = (char)item.cLanguage[0];
    code[1] = (char)item.cLanguage[1];
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_LoadTextResourceTable(RESOURCECONTEXT2* pResource)
{
    if (!SelectedLanguageValid(pResource))
        return CH2_STATUS_LANGUAGE_BEYOND;
    RESOURCETABLE2* table = &pResource->sTextResourceTable;
    const LANGUAGEDIRECTORYITEM2& lang = pResource->sLanguageDirectory.sLanglist[pResource->usCurrentlySelectedLanguage];
    table->iNumOfEntries = 0;
    RECORDCONTEXT2 r;
    SetRecordContext(&r, pResource->iChartDeviceId, lang.ulAddressOfTheResourceTable);
    SINT count = 0;
    // Each record moves the walk forward by its head and body, so the chain ends.
    for (;;) {
        UINT32 head = r.sChartContext.Address;
        SINT type;
        ERRORCODE e = GetRecordTypeAndLength(&r, &type);
        if (e != CH2_STATUS_SUCCESS) {
            table->iNumOfEntries = count;
            return e;
        }
        if (type == CH2_RECORD_LINK) {
            // A later search from here meets the end of the chain at once.
            table->ulAddressOfFirstRecordOutsideTable = head;
            break;
        }
        if (type == CH2_RECORD_TEXT_BLOCK) {
            if (count == CH2_MAX_TEXT_BLOCKS) {
                // Texts of this block and the ones after it are found by the
                // linear search, which starts here.
                table->iNumOfEntries = count;
                table->ulAddressOfFirstRecordOutsideTable = head;
                return CH2_STATUS_TEXT_INDEX_FULL;
            }
            UINT lo, hi;
            bool ok;
            e = ReadBlockRange(&r, &lo, &hi, &ok);
            if (e != CH2_STATUS_SUCCESS) {
                table->iNumOfEntries = count;
                return e;
            }
            if (ok) {
                table->usMinId[count] = (UINT16)lo;
                table->usMaxId[count] = (UINT16)hi;
                table->ulStartAddress[count] = head;
                count++;
            }
        }
        NextRecord(&r);
    }
    table->iNumOfEntries = count;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE GetResourceTextFromLanguage(SINT chartId, UINT n, const LANGUAGEDIRECTORYITEM2* pLanguage, UINT32 start,
                                      char* pOut, UINT16* pLength)
{
    RECORDCONTEXT2 r;
    SetRecordContext(&r, chartId, start);
    for (;;) {
        SINT type;
        CH2_TRY_SUCCESS(GetRecordTypeAndLength(&r, &type));
        if (type == CH2_RECORD_LINK)
            return CH2_STATUS_TEXT_NOT_FOUND;
        if (type == CH2_RECORD_TEXT_BLOCK) {
            UINT lo, hi;
            bool ok;
            CH2_TRY_SUCCESS(ReadBlockRange(&r, &lo, &hi, &ok));
            if (ok && lo <= n && n <= hi)
                return ScanBlock(&r, n, pLanguage->ucUnicodeIndicator == 1, pOut, pLength);
        }
        NextRecord(&r);
    }
}

ERRORCODE ch2_GetResourceText(UINT n, RESOURCECONTEXT2* pResource, char* pOut, UINT16* pLength)
{
    UINT16 from = 0;
    return ch2_GetResourceTextAndLanguage(n, pResource, pOut, pLength, &from);
}

ERRORCODE ch2_GetResourceTextAndLanguage(UINT n, RESOURCECONTEXT2* pResource, char* pOut, UINT16* pLength,
                                         UINT16* pLanguage)
{
    *pLanguage = pResource->usCurrentlySelectedLanguage;
    if (n < kFirstTextNumber) {
        if (*pLength > 0)
            pOut[0] = 0;
        *pLength = 0;
        return CH2_STATUS_TEXT_NUMBER_LOW;
    }
    if (!SelectedLanguageValid(pResource)) {
        *pLength = 0;
        return CH2_STATUS_LANGUAGE_BEYOND;
    }
    const SINT chartId = pResource->iChartDeviceId;
    const UINT16 selected = pResource->usCurrentlySelectedLanguage;
    const LANGUAGEDIRECTORYITEM2* lang = &pResource->sLanguageDirectory.sLanglist[selected];
    const RESOURCETABLE2* table = &pResource->sTextResourceTable;
    SINT entries = table->iNumOfEntries;
    if (entries > CH2_MAX_TEXT_BLOCKS)
        entries = CH2_MAX_TEXT_BLOCKS;

    ERRORCODE e;
    if (entries <= 0) {
        e = GetResourceTextFromLanguage(chartId, n, lang, lang->ulAddressOfTheResourceTable, pOut, pLength);
    } else if (n > table->usMaxId[entries - 1]) {
        e = GetResourceTextFromLanguage(chartId, n, lang, table->ulAddressOfFirstRecordOutsideTable, pOut, pLength);
    } else {
        e = CH2_STATUS_TEXT_NOT_FOUND;
        SINT low = 0, high = entries - 1;
        while (low <= high) {
            SINT mid = (low + high + 1) / 2;
            if (table->usMinId[mid] > n) {
                high = mid - 1;
                continue;
            }
            low = mid + 1;
            if (n <= table->usMaxId[mid]) {
                RECORDCONTEXT2 r;
                SetRecordContext(&r, chartId, table->ulStartAddress[mid]);
                SINT type;
                CH2_TRY_SUCCESS(GetRecordTypeAndLength(&r, &type));
                UINT lo, hi;
                bool ok;
                CH2_TRY_SUCCESS(ReadBlockRange(&r, &lo, &hi, &ok));
                if (type == CH2_RECORD_TEXT_BLOCK && ok)
                    e = ScanBlock(&r, n, lang->ucUnicodeIndicator == 1, pOut, pLength);
                break;
            }
        }
    }
    if (e == CH2_STATUS_TEXT_NOT_FOUND && selected != 0) {
        const LANGUAGEDIRECTORYITEM2* first = &pResource->sLanguageDirectory.sLanglist[0];
        e = GetResourceTextFromLanguage(chartId, n, first, first->ulAddressOfTheResourceTable, pOut, pLength);
        *pLanguage = 0;
    }
    // Nothing was copied: a caller that terminates at the length stays inside
    // its buffer.
    if (e != CH2_STATUS_SUCCESS)
        *pLength = 0;
    return e;
}
