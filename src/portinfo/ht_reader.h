// The pilot-book page reader: libxml2's HTML parser in push mode, fed by the
// page file layer, turns a page into a flat list of styled elements (text,
// links, images, line breaks, comments, the title) kept in fixed buffers.
#pragma once
#include "kernel/l_types.h"

typedef U32 DISPLAY_FORMAT;

constexpr DISPLAY_FORMAT HT_ALIGN_MASK = 0xC0000000u;
constexpr DISPLAY_FORMAT HT_ALIGN_LEFT = 0x80000000u;
constexpr DISPLAY_FORMAT HT_ALIGN_CENTRE = 0xC0000000u;
constexpr DISPLAY_FORMAT HT_ALIGN_RIGHT = 0x40000000u;
constexpr DISPLAY_FORMAT HT_BOLD = 0x20000000u;
constexpr DISPLAY_FORMAT HT_ITALIC = 0x10000000u;
constexpr DISPLAY_FORMAT HT_UNDERLINE = 0x08000000u;
constexpr DISPLAY_FORMAT HT_TITLE = 0x04000000u;
constexpr DISPLAY_FORMAT HT_HYPERLINK = 0x02000000u;
constexpr DISPLAY_FORMAT HT_BOOKMARK = 0x01000000u;
constexpr DISPLAY_FORMAT HT_IMAGE = 0x00800000u;
constexpr DISPLAY_FORMAT HT_LINEBREAK = 0x00400000u;
constexpr DISPLAY_FORMAT HT_HIDDEN = 0x00200000u;
constexpr DISPLAY_FORMAT HT_PREFORMATTED = 0x00100000u;
constexpr DISPLAY_FORMAT HT_STRIKE = 0x00080000u;
constexpr DISPLAY_FORMAT HT_COMMENT = 0x00040000u;
constexpr DISPLAY_FORMAT HT_LEVEL_MASK = 0x000000FFu;

constexpr DISPLAY_FORMAT HT_WORD_LINEBREAK = 0x600000u;
constexpr DISPLAY_FORMAT HT_WORD_COMMENT = 0x240000u;
constexpr DISPLAY_FORMAT HT_WORD_TITLE = 0x4200000u;
constexpr DISPLAY_FORMAT HT_START_FORMAT = 0x80000003u;

constexpr int HT_TEXT_SIZE = 12000;
constexpr int HT_ATTRIB_SIZE = 3000;
constexpr int HT_MAX_TAGS = 2000;
constexpr int HT_STACK_SIZE = 75;
constexpr int HT_URL_SIZE = 256;
constexpr long HT_MAX_VALUE = 256;        // attribute values and comments are cut to this
constexpr U32 HT_HEADING_BIT = 0x200;

// Attribute numbers of the tags that carry attributes.
constexpr int HT_A_HREF = 5;
constexpr int HT_A_NAME = 8;
constexpr int HT_IMG_ALIGN = 0;
constexpr int HT_IMG_ALT = 1;
constexpr int HT_IMG_HEIGHT = 5;
constexpr int HT_IMG_SRC = 11;
constexpr int HT_IMG_WIDTH = 16;

// State bits of the reader.
constexpr unsigned long HT_IN_TITLE = 1;
constexpr unsigned long HT_HAVE_TITLE = 2;
constexpr unsigned long HT_IN_PRE = 4;

typedef struct tagHT_VALUE {
    char* value; // into a buffer of the context; not zero-terminated
    long len;
} HT_VALUE;

typedef struct tagHT_ATTRIB_DATA {
    HT_VALUE* attrib_values; // heap array owned by the element, present attributes only
    unsigned long attributes;
} HT_ATTRIB_DATA;

typedef union tagHT_TAGVALUE {
    HT_VALUE text_data;
    HT_ATTRIB_DATA attrib_data;
} HT_TAGVALUE;

typedef struct tagHT_TAGDATA {
    DISPLAY_FORMAT tag_num;
    HT_TAGVALUE tag_value;
} HT_TAGDATA;

typedef struct tagHT_TDATA {
    char buff[HT_TEXT_SIZE];
    long current_pos;
} HT_TDATA;

typedef struct tagHT_ADATA {
    char buff[HT_ATTRIB_SIZE];
    long current_pos;
} HT_ADATA;

typedef struct tagHT_TAGLIST {
    HT_TAGDATA tag_data[HT_MAX_TAGS];
    int last_tag;
    int current_tag;
} HT_TAGLIST;

typedef struct tagFORMAT_STACK {
    unsigned int stack[HT_STACK_SIZE];
    int top;
    int size;
} FORMAT_STACK;

typedef struct tagCURRENT_INFO {
    DISPLAY_FORMAT current_format;
    unsigned long tag_bits;
} CURRENT_INFO;

typedef struct tagHT_CONTEXT {
    unsigned char url[HT_URL_SIZE];
    HT_TDATA text_data;
    HT_TAGLIST tag_list;
    HT_ADATA attrib_data;
    FORMAT_STACK format_stack;
    CURRENT_INFO current_info;
} HT_CONTEXT;

// Tag numbers of the tags the reader knows.
enum HT_TAG {
    HT_TAG_A = 0, HT_TAG_B = 6, HT_TAG_BIG = 10, HT_TAG_BR = 13, HT_TAG_CENTER = 16, HT_TAG_FONT = 30,
    HT_TAG_H1 = 34, HT_TAG_H6 = 39, HT_TAG_I = 43, HT_TAG_IMG = 45, HT_TAG_P = 64, HT_TAG_PRE = 66,
    HT_TAG_SMALL = 72, HT_TAG_STRIKE = 74, HT_TAG_TITLE = 86, HT_TAG_U = 89, HT_TAG_OTHER = -1
};

// Set-up and parsing.
void ht_initHTML(void);
void ht_shutdownHTML(void);
void ht_garbageCollect(void);
void ht_initHTContext(HT_CONTEXT* pCtx);
void ht_resetHTContext(HT_CONTEXT* pCtx);
// Reads the page at a "file:" URL; 0 when the URL is no local file URL.
int ht_parseFile(const char* url, HT_CONTEXT* pCtx);
// The same over a page held in memory (tests, fuzzing, the tools).
int ht_parseMemory(const char* url, const char* data, long len, HT_CONTEXT* pCtx);

// The reader's events, as the parser adapter calls them. present[] and value[]
// are indexed by the tag's attribute number (HT_MAX_ATTRIBS entries; a present
// attribute without a value has a NULL value). Texts are 8-bit.
constexpr int HT_MAX_ATTRIBS = 17;
void ht_beginElement(HT_CONTEXT* pCtx, int tag, const BOOLEAN* present, const char* const* value);
void ht_endElement(HT_CONTEXT* pCtx, int tag);
void ht_addText(HT_CONTEXT* pCtx, const char* text, long length);
// A comment's inner text (without its "<!--" and "-->").
void ht_addComment(HT_CONTEXT* pCtx, const char* text, long length);
char* ht_addHTAData(HT_ADATA* pData, const char* text, long* len);

// Walking the list.
BOOLEAN ht_gotoFirstElement(HT_CONTEXT* pCtx);
BOOLEAN ht_gotoNextElement(HT_CONTEXT* pCtx);
BOOLEAN ht_gotoPrevElement(HT_CONTEXT* pCtx);
BOOLEAN ht_gotoLastElement(HT_CONTEXT* pCtx);
int ht_getCurrentElementIndex(HT_CONTEXT* pCtx);
DISPLAY_FORMAT ht_getCurrentElement(HT_CONTEXT* pCtx);
char* ht_getCurrentElementText(HT_CONTEXT* pCtx);
long ht_getCurrentElementTextLen(HT_CONTEXT* pCtx);
char* ht_getCurrentElementHLink(HT_CONTEXT* pCtx);
long ht_getCurrentElementHLinkLen(HT_CONTEXT* pCtx);
char* ht_getCurrentElementBMark(HT_CONTEXT* pCtx);
long ht_getCurrentElementBmarkLen(HT_CONTEXT* pCtx);
char* ht_getCurrentImageSrcTxt(HT_CONTEXT* pCtx);
long ht_getCurrentImageSrcTxtLen(HT_CONTEXT* pCtx);
char* ht_getCurrentImageAltTxt(HT_CONTEXT* pCtx);
long ht_getCurrentImageAltTxtLen(HT_CONTEXT* pCtx);
void ht_getCurrentImageDim(HT_CONTEXT* pCtx, int* width, int* height);
unsigned char* ht_getCurrentURL(HT_CONTEXT* pCtx);

// Tests on a format word.
int ht_isDisplayableElement(DISPLAY_FORMAT f);
int ht_isPreFormattedText(DISPLAY_FORMAT f);
int ht_isImageElement(DISPLAY_FORMAT f);
int ht_isLineBreak(DISPLAY_FORMAT f);
int ht_isFontBold(DISPLAY_FORMAT f);
int ht_isFontItalic(DISPLAY_FORMAT f);
int ht_isUnderLine(DISPLAY_FORMAT f);
int ht_isStrikeThrough(DISPLAY_FORMAT f);
int ht_isHyperLink(DISPLAY_FORMAT f);
int ht_isComment(DISPLAY_FORMAT f);
DISPLAY_FORMAT ht_getFontAlignment(DISPLAY_FORMAT f);
int ht_getFontLevel(DISPLAY_FORMAT f);

// Format stack.
void ht_initFormatStack(FORMAT_STACK* pStack);
BOOLEAN ht_formatStackPUSH(FORMAT_STACK* pStack, int level, int tag);
BOOLEAN ht_formatStackPOP(FORMAT_STACK* pStack, int* level, int tag);
void ht_formatStackPEEK(FORMAT_STACK* pStack, int* level);
