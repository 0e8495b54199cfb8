// Languages and text resources of a chart file.
#pragma once
#include "chartengine/ch2_types.h"

// Loads the language directory (the first 10 entries when a card lists more).
ERRORCODE ch2_LoadLanguageDirectory(SINT chartId, RESOURCECONTEXT2* pResource, UINT32* pCount);
// Selects the language whose two letters match exactly; 0x10008113 when none.
ERRORCODE ch2_SetLanguage(const char code[2], RESOURCECONTEXT2* pResource);
ERRORCODE ch2_GetLanguage(char code[2], RESOURCECONTEXT2* pResource);
// Indexes the selected language's text blocks (up to 5000; 0x10008128 beyond,
// and the texts of the blocks left out are searched linearly from the first of
// them). ulStartAddress holds each block's record head, so that a lookup stays
// within the block's record.
ERRORCODE ch2_LoadTextResourceTable(RESOURCECONTEXT2* pResource);
// Copies text number n; *pLength is the capacity in bytes on entry and the bytes
// written on return (0 when nothing was found; a 16-bit text is cut to whole
// characters). Not terminated. Falls back to the directory's first language.
ERRORCODE ch2_GetResourceText(UINT n, RESOURCECONTEXT2* pResource, char* pOut, UINT16* pLength);
// The same, with the directory index of the language the text was copied from in
// *pLanguage: its character width, not the selected one's, says how to read the bytes.
ERRORCODE ch2_GetResourceTextAndLanguage(UINT n, RESOURCECONTEXT2* pResource, char* pOut, UINT16* pLength,
                                         UINT16* pLanguage);
// Linear search of one language's blocks from address start.
ERRORCODE GetResourceTextFromLanguage(SINT chartId, UINT n, const LANGUAGEDIRECTORYITEM2* pLanguage, UINT32 start,
                                      char* pOut, UINT16* pLength);

// The chart task's choice: "LL", then the user's letters, then "EN".
ERRORCODE ch2_SelectLanguage(RESOURCECONTEXT2* pResource, const char userCode[2]);
