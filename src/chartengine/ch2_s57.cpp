// Lookups into the generated S-57 tables.
#include "chartengine/ch2_s57.h"

#include <algorithm>
#include <vector>

// Every type lookup goes through this row fetch, so a code outside the table gives null here and
// null, -1 or 0 in its callers.
const S57CODETRANSLATION2* ch2_GetS57CodeRow(SINT type)
{
    if (type < 0 || type >= CH2_S57_TYPES)
        return nullptr;
    return &sglS57CodeTranslationTable[type];
}

const char* ch2_GetS57CodeTextPointer(SINT type)
{
    const S57CODETRANSLATION2* row = ch2_GetS57CodeRow(type);
    return row ? row->cAcronym : nullptr;
}

SINT ch2_PositionOfAttributeInList(SINT type, SINT attributeCode)
{
    const S57CODETRANSLATION2* row = ch2_GetS57CodeRow(type);
    if (!row)
        return -1;
    for (SINT p = 0; p < CH2_S57_MAX_ATTRIBUTES; p++) {
        // The list is packed from position 0; for a list {5, 7, 0, ...}, code 7 gives 1 and code 9
        // stops at position 2 with -1.
        if (row->usAttributeCode[p] == 0)
            return -1;
        if (row->usAttributeCode[p] == attributeCode)
            return p;
    }
    return -1;
}

SINT ch2_AttributeAtPositionForS57(SINT type, UINT position)
{
    const S57CODETRANSLATION2* row = ch2_GetS57CodeRow(type);
    if (!row || position >= (UINT)CH2_S57_MAX_ATTRIBUTES)
        return 0;
    return row->usAttributeCode[position];
}

const ATTRIBUTEENCODING2* ch2_FindAttributeRow(SINT attributeCode)
{
    // Rows 0 and 1 are answered directly, because the index below is built only from rows 2 to
    // 257.
    if (attributeCode == 0 || attributeCode == 1)
        return &sglAttributeEncodingTable[attributeCode];
    // Every attribute of every feature drawn comes here: the first row of each code is
    // found once, not searched for each time.
    static const std::vector<SINT16> rowOfCode = [] {
        UINT16 top = 0;
        for (SINT r = 2; r <= 257; r++)
            top = std::max(top, sglAttributeEncodingTable[r].usCode);
        std::vector<SINT16> v((size_t)top + 1, -1);
        // Filling from row 257 down makes the lowest row win when a code repeats. If code 40 sits
        // in rows 40 and 100, row 100 is written first and row 40 overwrites it.
        for (SINT r = 257; r >= 2; r--)
            v[sglAttributeEncodingTable[r].usCode] = (SINT16)r;
        return v;
    }();
    // This also rejects negative codes, which would otherwise index before the vector.
    if (attributeCode < 2 || attributeCode >= (SINT)rowOfCode.size() || rowOfCode[attributeCode] < 0)
        return nullptr;
    return &sglAttributeEncodingTable[rowOfCode[attributeCode]];
}

UCHAR ch2_GetAttributeStorageType(SINT attributeCode)
{
    const ATTRIBUTEENCODING2* row = ch2_FindAttributeRow(attributeCode);
    return row ? (UCHAR)row->cStorageType : 0;
}

SINT ch2_GetAttributeDetailsFromAttributeCode(SINT attributeCode, SINT* pDivisor, UCHAR* pUnits)
{
    const ATTRIBUTEENCODING2* row = ch2_FindAttributeRow(attributeCode);
    if (!row)
        return -1;
    *pDivisor = row->usTextIndexOrDivisor;
    pUnits[0] = row->ucUnit1;
    pUnits[1] = row->ucUnit2;
    return 0;
}

const char* ch2_GetAttributeEnumText(SINT attributeCode, UINT value)
{
    const ATTRIBUTEENCODING2* row = ch2_FindAttributeRow(attributeCode);
    if (!row || row->usTextIndexOrDivisor == 0)
        return nullptr;
    // Only enumerated and list rows keep a text index; in other rows the field is a divisor.
    if (row->cStorageType != 'E' && row->cStorageType != 'L')
        return nullptr;
    if (value == 254)
        return cglSystemTextResourcesEnglish[CH2_TEXT_DATA_NOT_AVAILABLE];
    if (value > 254)
        return cglSystemTextResourcesEnglish[CH2_TEXT_UNKNOWN];
    if (value == 0)
        return nullptr;
    // A value beyond the table is a card fault, not a text.
    const UINT index = row->usTextIndexOrDivisor + value - 1;
    if (index >= (UINT)CH2_ENGLISH_TEXTS)
        return nullptr;
    return cglSystemTextResourcesEnglish[index];
}

const char* ch2_GetAttributeCodeTextPointer(SINT attributeCode)
{
    const ATTRIBUTEENCODING2* row = ch2_FindAttributeRow(attributeCode);
    return row ? row->cAcronym : nullptr;
}

const char* ch2_GetAttributeTextDescription(SINT attributeCode) { return ch2_GetAttributeCodeTextPointer(attributeCode); }
