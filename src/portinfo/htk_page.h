// The pilot-book page toolkit: the page record, the layout of a parsed page
// into positioned pieces with the raster layer's fixed-width fonts, its
// drawing, and the link, comment and text-search operations on it.
#pragma once
#include "graphics/gr_context.h"
#include "graphics/gr_symbol.h" // PIXELPOS
#include "portinfo/ht_reader.h"

// Statuses (any of the top four bits set counts as success).
constexpr ERRORCODE HTK_SUCCESS = 0x80000000u;
constexpr ERRORCODE HTK_ERR_RANGE = 0x400001u;
constexpr ERRORCODE HTK_ERR_NULL = 0x400002u;
constexpr ERRORCODE HTK_ERR_LINKS_FULL = 0x400003u;
constexpr ERRORCODE HTK_NO_EARLIER_LINK = 0x10400001u;
constexpr ERRORCODE HTK_NO_LATER_LINK = 0x10400002u;
constexpr ERRORCODE HTK_NO_EARLIER_COMMENT = 0x10400003u;
constexpr ERRORCODE HTK_NO_LATER_COMMENT = 0x10400004u;
constexpr ERRORCODE HTK_COMMENT_NOT_FOUND = 0x10400005u;
constexpr ERRORCODE HTK_TEXT_NOT_FOUND = 0x10400006u;
constexpr ERRORCODE HTK_NO_LINK_AT_POS = 0x10400007u;
constexpr ERRORCODE HTK_TOO_MANY_COMMENTS = 0x10400008u;
constexpr ERRORCODE HTK_TOO_MANY_LINKS = 0x10400009u;

inline bool HTK_bIsError(ERRORCODE e) { return (e & 0xF0000000u) == 0; }

enum { STANDARD_WRAP = 0, STRICT_WRAP = 1 };
enum { HTML_START = 0, HTML_UP = 1, HTML_DOWN = 2, HTML_END = 3 };

constexpr int HTK_LEVELS = 6;
constexpr int HTK_STYLES = 4;
constexpr int HTK_MAX_IMAGES = 100;
constexpr int HTK_MAX_DISPLAY = 12000;
constexpr int HTK_DISPLAY_CAP = 11999; // elements counted; further ones overwrite the last slot
constexpr int HTK_MAX_LINKS = 600;
constexpr int HTK_MAX_BOOKMARKS = 50;
constexpr int HTK_MAX_COMMENTS = 100;
constexpr int HTK_MAX_HIGHLIGHTS = 20;
constexpr int HTK_PIECE_BUFFER = 504;
constexpr int HTK_NOIMAGE_SIZE = 32;
constexpr U32 HTK_INITIALIZED = 123456;
constexpr int HTK_PATH_SIZE = 512; // the path conversions' output buffers

typedef SINT FONTINDEX;

// A size in pixels.
typedef struct tagHTK_PIXELDIM {
    SINT pw;
    SINT ph;
} HTK_PIXELDIM;

typedef struct tagHTK_FONT_INFO {
    FONTINDEX font;
    U8 zoom_x;
    U8 zoom_y;
} HTK_FONT_INFO;

typedef struct tagHTK_FONT_DETAIL {
    HTK_FONT_INFO info;
    SINT char_width;
    SINT char_height;
} HTK_FONT_DETAIL;

typedef struct tagTEXT_ELEMENT_LIMITS {
    U8* text;
    SINT len;
} TEXT_ELEMENT_LIMITS;

typedef struct tagIMAGE_ELEMENT {
    HTK_PIXELDIM image_dimension;
    TEXT_ELEMENT_LIMITS src;
    TEXT_ELEMENT_LIMITS alt;
    BOOL available;
    const U8* image; // one byte per pixel, rows from the top
} IMAGE_ELEMENT;

typedef struct tagDISPLAY_ELEMENT_LIMITS {
    U8* text; // into the text buffer, or the IMAGE_ELEMENT of an image
    SINT len;
} DISPLAY_ELEMENT_LIMITS;

typedef struct tagDISPLAY_ELEMENT {
    DISPLAY_FORMAT dformat;
    HTK_PIXELDIM dimension;
    PIXELPOS origin; // px left edge, py bottom of its line; page coordinates, y down
    DISPLAY_ELEMENT_LIMITS limits;
} DISPLAY_ELEMENT;

typedef struct tagHYPER_LINK {
    U32 display_element_index;
    U8* link;
    SINT len;
    SINT no_diselem;
} HYPER_LINK;

typedef struct tagBOOK_MARK {
    PIXELPOS pos;
    U8* mark;
    SINT len;
} BOOK_MARK;

typedef struct tagHTK_COMMENT {
    U8* comment;
    SINT len;
    U32 display_element_index;
} HTK_COMMENT;

typedef struct tagPAGE_DETAILS {
    SINT left_margin;
    SINT top_margin;
    SINT right_margin;
    SINT bottom_margin;
    SINT linespace;
    PIXELPOS display_origin;
    HTK_PIXELDIM winDim;
    SINT max_width;
    SINT max_height;
    U32 fgColor;
    U32 bgColor;
    U32 hlink_dis_Color;
    U32 highlight_fgColor;
    U32 highlight_bgColor;
} PAGE_DETAILS;

typedef struct tagHTML_DISPLAY_INFO {
    SINT num_image_elements;
    IMAGE_ELEMENT image_elements[HTK_MAX_IMAGES];
    SINT num_display_elements;
    DISPLAY_ELEMENT display_elements[HTK_MAX_DISPLAY];
    SINT num_hyper_links;
    HYPER_LINK hyper_links[HTK_MAX_LINKS];
    SINT num_book_marks;
    BOOK_MARK book_marks[HTK_MAX_BOOKMARKS];
    SINT num_comments;
    HTK_COMMENT comments[HTK_MAX_COMMENTS];
    PAGE_DETAILS page_details;
} HTML_DISPLAY_INFO;

typedef struct tagHIGHLIGHT_DETAIL {
    SINT index;
    SINT start_pos;
    SINT num_chars;
} HIGHLIGHT_DETAIL;

typedef struct tagCURRENT_POS {
    SINT up_pos;
    SINT up_index;
    SINT down_pos;
    SINT down_index;
} CURRENT_POS;

typedef struct tagCURRENT_WORKING_INFO {
    SINT active_hlink_index;
    SINT active_comment_index;
    HIGHLIGHT_DETAIL hdetail[HTK_MAX_HIGHLIGHTS];
    SINT num_fill;
    CURRENT_POS cur_pos;
} CURRENT_WORKING_INFO;

typedef struct tagHTML_PAGE_INFO {
    HT_CONTEXT htcontext;
    HTML_DISPLAY_INFO displayinfo;
    CURRENT_WORKING_INFO current_info;
    U32 initialized;
} HTML_PAGE_INFO;

typedef struct tagHYPER_LINK_INFO {
    U8 hyper_link[HTK_PATH_SIZE];
    PIXELPOS pos;
} HYPER_LINK_INFO;

// Toolkit.
ERRORCODE htk_initToolKit(SINT wrapType);
ERRORCODE htk_shutdownToolKit(void);
ERRORCODE htk_garbageCollect(void);
ERRORCODE htk_AddFontInfo(const HTK_FONT_INFO* pInfo, SINT level, SINT style);
ERRORCODE htk_getFont(HTK_FONT_INFO* pOut, SINT level, SINT style);
ERRORCODE htk_getFontWidth(DISPLAY_FORMAT f, SINT* pWidth, SINT* pHeight);
ERRORCODE htk_getNormalTextDim(DISPLAY_FORMAT f, HT_CONTEXT* pCtx, HTK_PIXELDIM* pDim);

// Page record.
ERRORCODE htk_initHtml_Page_Info(HTML_PAGE_INFO* pPage);
ERRORCODE htk_setFgColor(HTML_PAGE_INFO* pPage, U32 colour);
ERRORCODE htk_setBgColor(HTML_PAGE_INFO* pPage, U32 colour);
ERRORCODE htk_setHyperLinkColor(HTML_PAGE_INFO* pPage, U32 colour);
ERRORCODE htk_setHighlightFgColor(HTML_PAGE_INFO* pPage, U32 colour);
ERRORCODE htk_setHighlightBgColor(HTML_PAGE_INFO* pPage, U32 colour);
ERRORCODE htk_setLMargin(PAGE_DETAILS* pDetails, SINT value);
ERRORCODE htk_setRMargin(PAGE_DETAILS* pDetails, SINT value);
ERRORCODE htk_setTMargin(PAGE_DETAILS* pDetails, SINT value);
ERRORCODE htk_setBMargin(PAGE_DETAILS* pDetails, SINT value);
ERRORCODE htk_setLineSpace(PAGE_DETAILS* pDetails, SINT value);
ERRORCODE htk_getCurrentPos(HTML_PAGE_INFO* pPage, PIXELPOS* pPos);
ERRORCODE htk_getDimension(HTML_PAGE_INFO* pPage, HTK_PIXELDIM* pDim);
// Heap copy of the title (free()), NULL without one.
char* htk_getTitle(HT_CONTEXT* pCtx);

// Parse a page file and lay it out for a window.
ERRORCODE htk_loadPage(const HTK_PIXELDIM* pWindow, const char* fileName, HTML_PAGE_INFO* pPage);
// The layout alone, over a context already parsed.
ERRORCODE htk_layoutPage(const HTK_PIXELDIM* pWindow, HTML_PAGE_INFO* pPage);
ERRORCODE htk_drawPage(HTML_PAGE_INFO* pPage, GR_CONTEXT* gc, const PIXELPOS* pOrigin, const PIXELPOS* pLimit,
                       BOOLEAN bHighlight);
ERRORCODE htk_drawTextOnGc(HTML_PAGE_INFO* pPage, SINT index, GR_CONTEXT* gc, BOOLEAN bHighlight);
ERRORCODE htk_loadImage(HT_CONTEXT* pCtx, IMAGE_ELEMENT* pImage);
const U8* htk_getNoImage(void);
U8* htk_getImageMemory(SINT width, SINT height);
void htk_resetImageBuffer(void);

// Paths (outputs of HTK_PATH_SIZE bytes; a result that does not fit is refused).
ERRORCODE htk_removeProtocol(const char* url, char* out);
ERRORCODE htk_convertToWindows(const char* url, char* out);
ERRORCODE htk_addProtocol(const char* path, char* out);
ERRORCODE htk_convertToLibWWW(const char* path, char* out);
ERRORCODE htk_getFileName(const char* path, char* out);

// Links, comments, search.
ERRORCODE htk_activateHyperLink(HTML_PAGE_INFO* pPage, SINT direction, HYPER_LINK_INFO* pInfo);
ERRORCODE htk_deactivateHyperLink(HTML_PAGE_INFO* pPage);
ERRORCODE htk_getHyperLinkAtPos(HTML_PAGE_INFO* pPage, const PIXELPOS* pPoint, char* out);
ERRORCODE htk_getCommentPos(HTML_PAGE_INFO* pPage, SINT direction, const char* text, PIXELPOS* pOut);
ERRORCODE htk_searchString(HTML_PAGE_INFO* pPage, SINT direction, const char* text, PIXELPOS* pOut);
void htk_initHighlightSearchDetails(HTML_PAGE_INFO* pPage);
void htk_initCurrentSearchPosDetail(HTML_PAGE_INFO* pPage);
