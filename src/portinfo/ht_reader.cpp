/*
 * Turns an HTML page into a flat list of styled elements inside an HT_CONTEXT. ht_parseFile or
 * ht_parseMemory resets the format state, then vRunParser feeds libxml2's push parser block by
 * block. Its SAX callbacks convert text to 8-bit, match the known tags and attributes, and call
 * ht_beginElement, ht_endElement, ht_addText and ht_addComment. Those events toggle bits of the
 * running format word, keep font levels on the format stack, and append elements whose texts live
 * in the context's fixed text and attribute buffers. After vEndParse the walk functions move a
 * cursor over the list, and ht_resetHTContext frees the heap attribute arrays that elements own
 * before the context is reused.
 */
#include "portinfo/ht_reader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <string>

#include "portinfo/ht_url.h"
#include "portinfo/t_html_fileio.h"

// Declared ahead because vRunParser, inside the anonymous namespace, calls it before its
// definition further down.
void ht_initHTML(void);

namespace {

// Stored as the target of an A tag whose HREF or NAME is present but has no value.
const char kNoHref[] = "FILE-NOT-FOUND.htm";
constexpr int kDimDigits = 50; // WIDTH and HEIGHT are read from at most this many characters

// ---- Elements ----

DISPLAY_FORMAT SetLevel(DISPLAY_FORMAT f, int level) { return (f & ~HT_LEVEL_MASK) | ((U32)level & HT_LEVEL_MASK); }
// The font level is the low byte of the running format word; HT_START_FORMAT starts it at 3.
int RawLevel(const HT_CONTEXT* c) { return (int)(c->current_info.current_format & HT_LEVEL_MASK); }

// Adds an element; past the list's end it is dropped and frees what it owns.
void vAdd(HT_CONTEXT* c, DISPLAY_FORMAT word, HT_TAGVALUE value, bool ownsArray)
{
    int n = c->tag_list.current_tag;
    // When the list is full, an attribute array the caller allocated for this element is freed
    // here so it does not leak; ownsArray is false for text and comment values, which point into
    // the context's buffers.
    if (n >= HT_MAX_TAGS) {
        if (ownsArray)
            free(value.attrib_data.attrib_values);
        return;
    }
    c->tag_list.tag_data[n].tag_num = word;
    c->tag_list.tag_data[n].tag_value = value;
    c->tag_list.current_tag = n + 1;
}

void vAddLineBreak(HT_CONTEXT* c)
{
    // A line break carries no value; its zeroed array pointer makes the later free in
    // ht_resetHTContext a no-op.
    HT_TAGVALUE v{};
    vAdd(c, HT_WORD_LINEBREAK, v, true);
}

// A negative index means nothing precedes, so the start of a page counts as no break.
bool bIsBreakAt(const HT_CONTEXT* c, int i) { return i >= 0 && ht_isLineBreak(c->tag_list.tag_data[i].tag_num); }

void vParagraphBreak(HT_CONTEXT* c)
{
    // Brings the trailing run of breaks up to at least two: with none it adds two, after one break
    // it adds one, after two it adds nothing, so repeated P tags do not pile up blank lines.
    int n = c->tag_list.current_tag;
    bool last = bIsBreakAt(c, n - 1);
    if (last && bIsBreakAt(c, n - 2))
        return;
    vAddLineBreak(c);
    if (!last)
        vAddLineBreak(c);
}

// Each run of control characters becomes one space.
long lClean(const char* in, long len, char* out)
{
    // The output is never longer than the input, so callers size out to len; for example
    // "a\r\n\tb" becomes "a b".
    long n = 0;
    bool inRun = false;
    for (long i = 0; i < len; i++) {
        unsigned char ch = (unsigned char)in[i];
        if (ch < 32) {
            if (!inRun)
                out[n++] = ' ';
            inRun = true;
        } else {
            out[n++] = (char)ch;
            inRun = false;
        }
    }
    return n;
}

// Appends a cleaned text to the text buffer; NULL when it does not fit.
char* psStoreText(HT_CONTEXT* c, const char* text, long len, long* stored, bool strip)
{
    // tmp holds at most len bytes, since both modes only drop or merge characters.
    std::string tmp((size_t)len, '\0');
    long n = 0;
    // Strip mode drops control characters outright; preformatted lines use it after ht_addText has
    // split them at newlines.
    if (strip) {
        for (long i = 0; i < len; i++)
            if ((unsigned char)text[i] >= 32)
                tmp[(size_t)n++] = text[i];
    } else {
        n = lClean(text, len, tmp.data());
    }
    HT_TDATA* t = &c->text_data;
    // The test keeps at least one byte of HT_TEXT_SIZE free, and a text that does not fit is
    // refused whole rather than cut.
    if (t->current_pos + n >= HT_TEXT_SIZE) {
        *stored = 0;
        return nullptr;
    }
    char* p = t->buff + t->current_pos;
    memcpy(p, tmp.data(), (size_t)n);
    t->current_pos += n;
    *stored = n;
    return p;
}

// A text element; a text that no longer fits keeps no text and length 0.
void vAddTextElement(HT_CONTEXT* c, const char* text, long len, bool strip)
{
    HT_TAGVALUE v{};
    v.text_data.value = psStoreText(c, text, len, &v.text_data.len, strip);
    vAdd(c, c->current_info.current_format, v, false);
}

HT_VALUE* pOneValue(char* value, long len)
{
    // A one-entry array for A and TITLE elements; a NULL value gives length 0, and a failed malloc
    // gives a NULL array, which pAttr treats as no attribute.
    HT_VALUE* a = (HT_VALUE*)malloc(sizeof(HT_VALUE));
    if (a != nullptr)
        *a = HT_VALUE{value, value != nullptr ? len : 0};
    return a;
}

void vBeginA(HT_CONTEXT* c, const BOOLEAN* present, const char* const* value)
{
    int attr;
    // HREF wins over NAME; with neither, the A tag adds nothing.
    if (present[HT_A_HREF]) {
        // The link or bookmark bit stays on the running format, so every text element until the
        // closing tag carries it.
        c->current_info.current_format |= HT_HYPERLINK;
        attr = HT_A_HREF;
    } else if (present[HT_A_NAME]) {
        c->current_info.current_format |= HT_BOOKMARK;
        attr = HT_A_NAME;
    } else {
        return;
    }
    const char* v = value[attr] != nullptr ? value[attr] : kNoHref;
    long len = (long)strlen(v);
    char* stored = ht_addHTAData(&c->attrib_data, v, &len);
    HT_TAGVALUE tv{};
    // With one bit set, pAttr's index for that attribute is 0, matching the single value.
    tv.attrib_data.attributes = 1ul << attr;
    tv.attrib_data.attrib_values = pOneValue(stored, len);
    // HT_HIDDEN keeps the anchor element itself out of display; it only carries the target for the
    // walk getters.
    vAdd(c, c->current_info.current_format | HT_HIDDEN, tv, true);
}

void vBeginImg(HT_CONTEXT* c, const BOOLEAN* present, const char* const* value)
{
    HT_TAGVALUE tv{};
    int count = 0;
    // The mask records every present attribute; the values go into a packed array in
    // attribute-number order, which is how pAttr finds them by counting set bits.
    for (int i = 0; i < HT_MAX_ATTRIBS; i++) {
        if (present[i]) {
            tv.attrib_data.attributes |= 1ul << i;
            count++;
        }
    }
    if (count > 0) {
        HT_VALUE* a = (HT_VALUE*)calloc((size_t)count, sizeof(HT_VALUE));
        int k = 0;
        for (int i = 0; a != nullptr && i < HT_MAX_ATTRIBS; i++) {
            if (!present[i])
                continue;
            // A present attribute with no value, or one the attribute buffer cannot hold, keeps
            // its bit but gets a NULL value and length 0.
            long len = value[i] != nullptr ? (long)strlen(value[i]) : 0;
            a[k].value = ht_addHTAData(&c->attrib_data, value[i], &len);
            a[k].len = a[k].value != nullptr ? len : 0;
            k++;
        }
        tv.attrib_data.attrib_values = a;
    }
    vAdd(c, c->current_info.current_format | HT_IMAGE, tv, true);
}

void vSetAlign(HT_CONTEXT* c, DISPLAY_FORMAT align)
{
    // Alignment is the top two bits, so the old alignment is cleared before the new one is ORed
    // in.
    c->current_info.current_format = (c->current_info.current_format & ~HT_ALIGN_MASK) | align;
}

void vBeginFont(HT_CONTEXT* c, const char* size)
{
    if (size == nullptr)
        return;
    char* end = nullptr;
    // Only an absolute number is read: "+2" gives 2, not the current level plus two, and text that
    // is no number keeps the current level; the result is clamped to 1..6, so "9" gives 6.
    long level = strtol(size, &end, 10);
    if (end == size)
        level = RawLevel(c);
    level = level < 1 ? 1 : (level > 6 ? 6 : level);
    // The pushed entry lets the closing FONT tag find and remove it and restore whatever level is
    // then on top.
    ht_formatStackPUSH(&c->format_stack, (int)level, HT_TAG_FONT);
    c->current_info.current_format = SetLevel(c->current_info.current_format, (int)level);
}

void vRestoreLevel(HT_CONTEXT* c, int tag)
{
    int level = 3;
    // POP removes the tag's own entry; the level applied is then whatever PEEK finds on top, 3
    // when the stack is empty.
    ht_formatStackPOP(&c->format_stack, &level, tag);
    ht_formatStackPEEK(&c->format_stack, &level);
    // Masking with 0xFF drops HT_HEADING_BIT, which a heading's stack entry carries.
    c->current_info.current_format = SetLevel(c->current_info.current_format, level & 0xFF);
}

// Counts the present attributes numbered below bit, which is that attribute's index in the packed
// array; e.g. an IMG with ALT (1), HEIGHT (5) and SRC (11) has SRC at index 2.
int PopCountBelow(unsigned long mask, int bit) { return __builtin_popcountl(mask & ((1ul << bit) - 1)); }

HT_TAGDATA* pCurrent(HT_CONTEXT* c)
{
    // last_tag is only set by vEndParse, so until then no element is current; afterwards this
    // bound keeps the cursor inside the parsed list.
    if (c == nullptr || c->tag_list.current_tag < 0 || c->tag_list.current_tag >= c->tag_list.last_tag)
        return nullptr;
    return &c->tag_list.tag_data[c->tag_list.current_tag];
}

// The value of attribute `bit` of the current element, or NULL.
HT_VALUE* pAttr(HT_CONTEXT* c, int bit)
{
    HT_TAGDATA* t = pCurrent(c);
    if (t == nullptr || t->tag_value.attrib_data.attrib_values == nullptr ||
        (t->tag_value.attrib_data.attributes & (1ul << bit)) == 0)
        return nullptr;
    return &t->tag_value.attrib_data.attrib_values[PopCountBelow(t->tag_value.attrib_data.attributes, bit)];
}

bool bOwnsArray(DISPLAY_FORMAT f)
{
    // These are the words whose values hold an array from vAdd with ownsArray true: line breaks,
    // titles and anchors carry HT_HIDDEN, images HT_IMAGE; a comment is hidden too, but its value
    // points into the attribute buffer, so it is excluded.
    return f == 0 || ht_isImageElement(f) || ((f & HT_HIDDEN) != 0 && !ht_isComment(f));
}

int nDim(const HT_VALUE* v)
{
    // -1 marks an absent or empty attribute, so ht_getCurrentImageDim can tell it apart from a
    // parsed 0.
    if (v == nullptr || v->value == nullptr || v->len <= 0)
        return -1;
    char buf[kDimDigits + 1];
    // The value is not zero-terminated, so at most kDimDigits bytes are copied into a terminated
    // buffer before strtol; the result is clamped to 0..0x7FFF, so "-5" gives 0.
    long n = v->len < kDimDigits ? v->len : kDimDigits;
    memcpy(buf, v->value, (size_t)n);
    buf[n] = '\0';
    long d = strtol(buf, nullptr, 10);
    return d < 0 ? 0 : (d > 0x7FFF ? 0x7FFF : (int)d);
}

// ---- libxml2 adapter ----

struct TagName {
    const char* name;
    int tag;
};
// h2 to h5 take the numbers between HT_TAG_H1 and HT_TAG_H6, which the heading range tests rely
// on.
const TagName kTags[] = {{"a", HT_TAG_A},        {"b", HT_TAG_B},         {"big", HT_TAG_BIG},   {"br", HT_TAG_BR},
                         {"center", HT_TAG_CENTER}, {"font", HT_TAG_FONT}, {"h1", HT_TAG_H1},     {"h2", HT_TAG_H1 + 1},
                         {"h3", HT_TAG_H1 + 2}, {"h4", HT_TAG_H1 + 3},   {"h5", HT_TAG_H1 + 4}, {"h6", HT_TAG_H6},
                         {"i", HT_TAG_I},       {"img", HT_TAG_IMG},     {"p", HT_TAG_P},       {"pre", HT_TAG_PRE},
                         {"small", HT_TAG_SMALL}, {"strike", HT_TAG_STRIKE}, {"title", HT_TAG_TITLE}, {"u", HT_TAG_U}};

// Attribute names in attribute-number order of the tags whose attributes count.
const char* const kAttrA[] = {"accesskey", "charset", "class", "coords", "dir", "href", "hreflang", "id", "name",
                              "rel", "rev", "shape", "style", "tabindex", "target", "title", "type"};
// Each name's position is its attribute number: here HT_IMG_ALT is 1, HT_IMG_HEIGHT 5, HT_IMG_SRC
// 11 and HT_IMG_WIDTH 16, as HT_A_HREF is 5 and HT_A_NAME 8 in kAttrA.
const char* const kAttrImg[] = {"align", "alt", "border", "class", "dir", "height", "hspace", "id", "ismap",
                                "lang", "longdesc", "src", "style", "title", "usemap", "vspace", "width"};
// "size" is number 6, which ht_beginElement reads for FONT.
const char* const kAttrFont[] = {"class", "color", "dir", "face", "id", "lang", "size", "style", "title"};
// "align" at number 0 is the attribute ht_beginElement reads for P.
const char* const kAttrP[] = {"align", "class", "dir", "id", "lang", "style", "title"};

int TagOf(const char* name)
{
    // The match ignores case, so "IMG" and "img" both match; any other name, including the wrapper
    // element vRunParser adds, gives HT_TAG_OTHER.
    for (const TagName& t : kTags)
        if (strcasecmp(t.name, name) == 0)
            return t.tag;
    return HT_TAG_OTHER;
}

// libxml2 hands out UTF-8; pages are 8-bit, so code points above 255 become '?'.
void vAppendLatin1(std::string& out, const unsigned char* s, size_t len)
{
    size_t i = 0;
    while (i < len) {
        unsigned char b = s[i];
        U32 cp;
        size_t n;
        // The lead byte gives the sequence length and its payload bits, and each continuation byte
        // adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9, kept as one byte, while E2 82 AC
        // gives 0x20AC and becomes '?'.
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else {
            cp = b & 0x07;
            n = 4;
        }
        // A sequence cut off by the end of the input is decoded from the bytes that remain rather
        // than read past len.
        if (i + n > len)
            n = len - i;
        for (size_t k = 1; k < n; k++)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        out += cp < 256 ? (char)cp : '?';
        i += n;
    }
}

struct Parse {
    HT_CONTEXT* ctx;
    std::string text; // character callbacks joined until the next event
};

void vFlush(Parse* p)
{
    // Called before every other event, so a run of text is added as one element with the format
    // that held before the tag that ends it.
    if (!p->text.empty()) {
        ht_addText(p->ctx, p->text.data(), (long)p->text.size());
        p->text.clear();
    }
}

void vSaxStart(void* user, const xmlChar* name, const xmlChar** attrs)
{
    Parse* p = (Parse*)user;
    vFlush(p);
    int tag = TagOf((const char*)name);
    if (tag == HT_TAG_OTHER)
        return;
    // Only A, IMG, FONT and P have a name table; other known tags get count 0 and reach
    // ht_beginElement with every attribute absent.
    const char* const* names = nullptr;
    int count = 0;
    switch (tag) {
    case HT_TAG_A: names = kAttrA; count = 17; break;
    case HT_TAG_IMG: names = kAttrImg; count = 17; break;
    case HT_TAG_FONT: names = kAttrFont; count = 9; break;
    case HT_TAG_P: names = kAttrP; count = 7; break;
    default: break;
    }
    BOOLEAN present[HT_MAX_ATTRIBS] = {};
    // values owns the converted strings, so the value pointers stay valid until ht_beginElement
    // has copied them into the attribute buffer.
    std::string values[HT_MAX_ATTRIBS];
    const char* value[HT_MAX_ATTRIBS] = {};
    for (int a = 0; attrs != nullptr && attrs[a] != nullptr; a += 2) {
        for (int i = 0; i < count; i++) {
            // The first occurrence of a repeated attribute wins.
            if (present[i] || strcasecmp(names[i], (const char*)attrs[a]) != 0)
                continue;
            present[i] = TRUE;
            if (attrs[a + 1] != nullptr) {
                vAppendLatin1(values[i], attrs[a + 1], strlen((const char*)attrs[a + 1]));
                value[i] = values[i].c_str();
            }
        }
    }
    ht_beginElement(p->ctx, tag, present, value);
}

void vSaxEnd(void* user, const xmlChar* name)
{
    Parse* p = (Parse*)user;
    vFlush(p);
    int tag = TagOf((const char*)name);
    // The parser closes empty elements at once; their start tag did the work.
    if (tag != HT_TAG_OTHER && tag != HT_TAG_BR && tag != HT_TAG_IMG)
        ht_endElement(p->ctx, tag);
}

void vSaxText(void* user, const xmlChar* ch, int len)
{
    // Nothing is added here; vFlush adds what is collected at the next tag, comment or page end,
    // so pieces of one text run become a single element.
    if (len > 0)
        vAppendLatin1(((Parse*)user)->text, ch, (size_t)len);
}

void vSaxComment(void* user, const xmlChar* value)
{
    Parse* p = (Parse*)user;
    vFlush(p);
    std::string s;
    if (value != nullptr)
        vAppendLatin1(s, value, strlen((const char*)value));
    // A NULL comment becomes an empty one and is still added when space remains.
    ht_addComment(p->ctx, s.data(), (long)s.size());
}

// Feeds the parser from a block source until a block of 0 bytes.
template <typename NEXT_BLOCK> void vRunParser(HT_CONTEXT* c, NEXT_BLOCK next)
{
    // Makes sure libxml2 and the file layer are set up even when no caller did so.
    ht_initHTML();
    htmlSAXHandler sax;
    memset(&sax, 0, sizeof(sax));
    sax.startElement = vSaxStart;
    sax.endElement = vSaxEnd;
    sax.characters = vSaxText;
    sax.ignorableWhitespace = vSaxText;
    sax.comment = vSaxComment;
    Parse p{c, {}};
    // Declaring the bytes ISO-8859-1 maps each byte to one code point below 256, which
    // vAppendLatin1 turns back into one byte.
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, &p, nullptr, 0, nullptr, XML_CHAR_ENCODING_8859_1);
    // If no parser context can be made, nothing is parsed and no element is added.
    if (ctxt == nullptr)
        return;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NOIMPLIED | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_IGNORE_ENC);
    static const char kOpen[] = "<pbp-page>";
    // The wrapper's start tag goes in before any page byte, so all page text sits inside an
    // element.
    htmlParseChunk(ctxt, kOpen, (int)sizeof(kOpen) - 1, 0);
    unsigned char block[PB_BLOCK_SIZE];
    for (;;) {
        unsigned int n = next(block);
        // A block of 0 bytes is the only end signal, so next must return 0 once its source is
        // exhausted.
        if (n == 0)
            break;
        htmlParseChunk(ctxt, (const char*)block, (int)n, 0);
    }
    // The page is read inside an element of our own, which no callback sees: text
    // with no element open would get an implied paragraph, and the push parser
    // keeps text that ends the input back until it sees the next tag.
    static const char kClose[] = "</pbp-page>";
    htmlParseChunk(ctxt, kClose, (int)sizeof(kClose) - 1, 0);
    // The terminating call makes the parser report whatever it still holds; the last collected
    // text is flushed after it.
    htmlParseChunk(ctxt, nullptr, 0, 1);
    vFlush(&p);
    htmlFreeParserCtxt(ctxt);
}

void vStartParse(HT_CONTEXT* c, const char* url)
{
    // Only the running format, state bits and format stack are reset here; the element list and
    // both buffers keep what ht_initHTContext or ht_resetHTContext left.
    c->current_info.current_format = HT_START_FORMAT;
    c->current_info.tag_bits = 0;
    ht_initFormatStack(&c->format_stack);
    size_t n = strlen(url);
    // The URL is cut to HT_URL_SIZE - 1 bytes so the terminator always fits.
    if (n >= (size_t)HT_URL_SIZE)
        n = HT_URL_SIZE - 1;
    memcpy(c->url, url, n);
    c->url[n] = '\0';
}

void vEndParse(HT_CONTEXT* c)
{
    // The element count moves to last_tag and the cursor to the first element, the state the walk
    // functions expect.
    c->tag_list.last_tag = c->tag_list.current_tag;
    c->tag_list.current_tag = 0;
}

} // namespace

// ---- Set-up ----

void ht_initHTML(void)
{
    // call_once runs the set-up once per process, even when several threads start parsing.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // No implied html, body or p elements: a page's text stands where it is.
        htmlHandleOmittedElem(0);
        HTFileInit();
    });
}
// The parser keeps nothing between pages: each parse frees its own context,
// and libxml2's global set-up stays for the process.
void ht_shutdownHTML(void) {}
void ht_garbageCollect(void) {}

void ht_initHTContext(HT_CONTEXT* pCtx)
{
    if (pCtx == nullptr)
        return;
    // Zeroing empties the element list and both buffers but frees nothing, so a used context goes
    // through ht_resetHTContext instead.
    memset(pCtx, 0, sizeof(*pCtx));
}

void ht_resetHTContext(HT_CONTEXT* pCtx)
{
    if (pCtx == nullptr)
        return;
    // During a parse current_tag is the element count and last_tag may be 0; afterwards last_tag
    // is the count and current_tag the cursor, so the larger covers every added element.
    int n = pCtx->tag_list.last_tag > pCtx->tag_list.current_tag ? pCtx->tag_list.last_tag : pCtx->tag_list.current_tag;
    if (n > HT_MAX_TAGS)
        n = HT_MAX_TAGS;
    for (int i = 0; i < n; i++) {
        HT_TAGDATA* t = &pCtx->tag_list.tag_data[i];
        // Only arrays from vAdd calls with ownsArray true are freed; text and comment values point
        // into the context's buffers.
        if (bOwnsArray(t->tag_num))
            free(t->tag_value.attrib_data.attrib_values);
    }
    ht_initHTContext(pCtx);
}

int ht_parseFile(const char* url, HT_CONTEXT* pCtx)
{
    if (pCtx == nullptr || url == nullptr)
        return 0;
    // Returns 0 only for NULL arguments or when HTParse yields nothing; a URL that is no readable
    // page file still returns 1 with no elements added.
    char* abs = HTParse(url, nullptr);
    if (abs == nullptr)
        return 0;
    vStartParse(pCtx, url);
    // Only pages of a file URL with a page suffix are read.
    char* path = HT_psUrlPath(abs, nullptr);
    HT_FILE file{};
    // The file is opened only when a path was found and HTBind_bIsPage accepts it; the path is
    // freed either way.
    if (path != nullptr && HTBind_bIsPage(path) && pb_fileopen((const unsigned char*)path, &file) == 0) {
        vRunParser(pCtx, [&file](unsigned char* block) {
            unsigned int n = PB_BLOCK_SIZE;
            // n goes in as the block's size and comes back as the count read; 0 ends the parse.
            pb_readblock(block, &n, &file);
            return n;
        });
        pb_fileclose(&file);
    }
    free(path);
    vEndParse(pCtx);
    free(abs);
    return 1;
}

int ht_parseMemory(const char* url, const char* data, long len, HT_CONTEXT* pCtx)
{
    // NULL data is allowed only with len 0 or less, which parses an empty page.
    if (pCtx == nullptr || url == nullptr || (data == nullptr && len > 0))
        return 0;
    vStartParse(pCtx, url);
    long pos = 0;
    vRunParser(pCtx, [&](unsigned char* block) {
        // Each call hands over the next block of up to PB_BLOCK_SIZE bytes; with block size B, a
        // page of 2B + 1 bytes goes in as B, B and 1, and the next call returns 0.
        long n = len - pos < (long)PB_BLOCK_SIZE ? len - pos : (long)PB_BLOCK_SIZE;
        if (n > 0)
            memcpy(block, data + pos, (size_t)n);
        pos += n;
        return (unsigned int)n;
    });
    vEndParse(pCtx);
    return 1;
}

// ---- Events ----

char* ht_addHTAData(HT_ADATA* pData, const char* text, long* len)
{
    if (pData == nullptr || text == nullptr || len == nullptr)
        return nullptr;
    // The length is clamped to 0..HT_MAX_VALUE before cleaning, so longer values and comments are
    // cut and tmp cannot overflow.
    long n = *len < 0 ? 0 : (*len > HT_MAX_VALUE ? HT_MAX_VALUE : *len);
    char tmp[HT_MAX_VALUE];
    n = lClean(text, n, tmp);
    // A value that does not fit is refused whole with NULL, and *len is only updated on success.
    if (pData->current_pos + n >= HT_ATTRIB_SIZE)
        return nullptr;
    char* p = pData->buff + pData->current_pos;
    memcpy(p, tmp, (size_t)n);
    pData->current_pos += n;
    *len = n;
    return p;
}

void ht_beginElement(HT_CONTEXT* c, int tag, const BOOLEAN* present, const char* const* value)
{
    if (c == nullptr)
        return;
    // NULL arrays are treated as every attribute absent.
    static const BOOLEAN kNone[HT_MAX_ATTRIBS] = {};
    static const char* const kNoValue[HT_MAX_ATTRIBS] = {};
    if (present == nullptr || value == nullptr) {
        present = kNone;
        value = kNoValue;
    }
    DISPLAY_FORMAT& f = c->current_info.current_format;
    switch (tag) {
    case HT_TAG_A: vBeginA(c, present, value); break;
    case HT_TAG_B: f |= HT_BOLD; break;
    // BIG raises the level by one, up to 6, without a stack entry; its end tag lowers it by one.
    case HT_TAG_BIG: f = SetLevel(f, RawLevel(c) + 1 > 6 ? 6 : RawLevel(c) + 1); break;
    case HT_TAG_BR: vAddLineBreak(c); break;
    // CENTER starts and ends on a new line.
    case HT_TAG_CENTER: vAddLineBreak(c); vSetAlign(c, HT_ALIGN_CENTRE); break;
    case HT_TAG_FONT: vBeginFont(c, present[6] ? value[6] : nullptr); break;
    case HT_TAG_I: f |= HT_ITALIC; break;
    case HT_TAG_IMG: vBeginImg(c, present, value); break;
    case HT_TAG_P:
        // JUSTIFY is laid out as left, and any other value leaves the alignment unchanged.
        if (present[0] && value[0] != nullptr) {
            if (strcasecmp(value[0], "CENTER") == 0)
                vSetAlign(c, HT_ALIGN_CENTRE);
            else if (strcasecmp(value[0], "LEFT") == 0 || strcasecmp(value[0], "JUSTIFY") == 0)
                vSetAlign(c, HT_ALIGN_LEFT);
            else if (strcasecmp(value[0], "RIGHT") == 0)
                vSetAlign(c, HT_ALIGN_RIGHT);
        }
        vParagraphBreak(c);
        break;
    // HT_IN_PRE makes ht_addText split text at newlines; HT_PREFORMATTED marks the elements added
    // meanwhile.
    case HT_TAG_PRE: c->current_info.tag_bits |= HT_IN_PRE; f |= HT_PREFORMATTED; break;
    case HT_TAG_SMALL: f = SetLevel(f, RawLevel(c) - 1 < 1 ? 1 : RawLevel(c) - 1); break;
    case HT_TAG_STRIKE: f |= HT_STRIKE; break;
    // HT_IN_TITLE sends text to the title element instead of the text list.
    case HT_TAG_TITLE: c->current_info.tag_bits |= HT_IN_TITLE; break;
    case HT_TAG_U: f |= HT_UNDERLINE; break;
    default:
        if (tag >= HT_TAG_H1 && tag <= HT_TAG_H6) {
            vAddLineBreak(c);
            // Heading levels run backwards: H1 gets 6 and H6 gets 1, the direction BIG raises the
            // level.
            int level = 6 - (tag - HT_TAG_H1);
            ht_formatStackPUSH(&c->format_stack, level, tag);
            f = SetLevel(f, level);
        }
        break;
    }
}

void ht_endElement(HT_CONTEXT* c, int tag)
{
    if (c == nullptr)
        return;
    DISPLAY_FORMAT& f = c->current_info.current_format;
    switch (tag) {
    // Both bits are cleared whichever one the opening tag set.
    case HT_TAG_A: f &= ~(HT_HYPERLINK | HT_BOOKMARK); break;
    case HT_TAG_B: f &= ~HT_BOLD; break;
    case HT_TAG_BIG: f = SetLevel(f, RawLevel(c) - 1); break;
    case HT_TAG_BR: vAddLineBreak(c); break;
    case HT_TAG_CENTER: vAddLineBreak(c); vSetAlign(c, HT_ALIGN_LEFT); break;
    case HT_TAG_FONT: vRestoreLevel(c, tag); break;
    case HT_TAG_I: f &= ~HT_ITALIC; break;
    // The closing P returns to left alignment and keeps the same two-break spacing as the opening
    // one.
    case HT_TAG_P: vSetAlign(c, HT_ALIGN_LEFT); vParagraphBreak(c); break;
    case HT_TAG_PRE: c->current_info.tag_bits &= ~HT_IN_PRE; f &= ~HT_PREFORMATTED; break;
    case HT_TAG_SMALL: f = SetLevel(f, RawLevel(c) + 1); break;
    case HT_TAG_STRIKE: f &= ~HT_STRIKE; break;
    case HT_TAG_TITLE: c->current_info.tag_bits &= ~HT_IN_TITLE; break;
    case HT_TAG_U: f &= ~HT_UNDERLINE; break;
    default:
        if (tag >= HT_TAG_H1 && tag <= HT_TAG_H6) {
            vAddLineBreak(c);
            // Removes the nearest heading entry, not a FONT entry opened inside the heading.
            vRestoreLevel(c, tag);
        }
        break;
    }
}

void ht_addText(HT_CONTEXT* c, const char* text, long length)
{
    if (c == nullptr)
        return;
    unsigned long& bits = c->current_info.tag_bits;
    // Only the first text inside the first TITLE is kept, through the attribute buffer, so it is
    // cut to HT_MAX_VALUE bytes; later title texts are dropped.
    if (bits & HT_IN_TITLE) {
        if ((bits & HT_HAVE_TITLE) || text == nullptr)
            return;
        long len = length;
        char* stored = ht_addHTAData(&c->attrib_data, text, &len);
        HT_TAGVALUE tv{};
        // Bit 0 with one value, so the title sits at index 0 of its array.
        tv.attrib_data.attributes = 1;
        tv.attrib_data.attrib_values = pOneValue(stored, len);
        vAdd(c, HT_WORD_TITLE, tv, true);
        bits |= HT_HAVE_TITLE;
        return;
    }
    if (text == nullptr || length < 1)
        return;
    if (bits & HT_IN_PRE) {
        long start = 0;
        // Running i up to length lets the last line, which has no newline, be added: "ab\ncd"
        // gives text "ab", a break, then text "cd", and a trailing newline gives a break but no
        // empty text.
        for (long i = 0; i <= length; i++) {
            if (i < length && text[i] != '\n')
                continue;
            if (i > start)
                vAddTextElement(c, text + start, i - start, true);
            if (i < length)
                vAddLineBreak(c);
            start = i + 1;
        }
        return;
    }
    // A lone control character, such as the newline between two tags, adds no element.
    if (length == 1 && (unsigned char)text[0] < 32)
        return;
    vAddTextElement(c, text, length, false);
}

void ht_addComment(HT_CONTEXT* c, const char* text, long length)
{
    if (c == nullptr || text == nullptr)
        return;
    long len = length;
    // Comments share the attribute buffer and are cut to HT_MAX_VALUE; one that does not fit adds
    // no element.
    char* stored = ht_addHTAData(&c->attrib_data, text, &len);
    if (stored == nullptr)
        return;
    HT_TAGVALUE tv{};
    tv.text_data = HT_VALUE{stored, len};
    // ownsArray is false because the value points into the attribute buffer, not a heap array.
    vAdd(c, HT_WORD_COMMENT, tv, false);
}

// ---- Walking ----

BOOLEAN ht_gotoFirstElement(HT_CONTEXT* c)
{
    if (c == nullptr)
        return FALSE;
    // On an empty list index 0 is past last_tag, so pCurrent gives NULL and the getters give their
    // empty values.
    c->tag_list.current_tag = 0;
    return TRUE;
}
BOOLEAN ht_gotoNextElement(HT_CONTEXT* c)
{
    // On the last element this returns FALSE without moving.
    if (c == nullptr || c->tag_list.current_tag + 1 >= c->tag_list.last_tag)
        return FALSE;
    c->tag_list.current_tag++;
    return TRUE;
}
BOOLEAN ht_gotoPrevElement(HT_CONTEXT* c)
{
    if (c == nullptr || c->tag_list.current_tag <= 0)
        return FALSE;
    c->tag_list.current_tag--;
    return TRUE;
}
BOOLEAN ht_gotoLastElement(HT_CONTEXT* c)
{
    if (c == nullptr)
        return FALSE;
    // On an empty list this sets -1, which pCurrent rejects.
    c->tag_list.current_tag = c->tag_list.last_tag - 1;
    return TRUE;
}
int ht_getCurrentElementIndex(HT_CONTEXT* c) { return pCurrent(c) != nullptr ? c->tag_list.current_tag : -1; }
DISPLAY_FORMAT ht_getCurrentElement(HT_CONTEXT* c)
{
    HT_TAGDATA* t = pCurrent(c);
    return t != nullptr ? t->tag_num : 0;
}
char* ht_getCurrentElementText(HT_CONTEXT* c)
{
    HT_TAGDATA* t = pCurrent(c);
    // Reads the text member of the value, which holds the text for text and comment elements.
    return t != nullptr ? t->tag_value.text_data.value : nullptr;
}
long ht_getCurrentElementTextLen(HT_CONTEXT* c)
{
    HT_TAGDATA* t = pCurrent(c);
    return t != nullptr ? t->tag_value.text_data.len : 0;
}
char* ht_getCurrentElementHLink(HT_CONTEXT* c)
{
    // HREF and NAME are found by attribute bit, so only anchor elements whose mask has that bit
    // give a value.
    HT_VALUE* v = pAttr(c, HT_A_HREF);
    return v != nullptr ? v->value : nullptr;
}
long ht_getCurrentElementHLinkLen(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_A_HREF);
    return v != nullptr ? v->len : 0;
}
char* ht_getCurrentElementBMark(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_A_NAME);
    return v != nullptr ? v->value : nullptr;
}
long ht_getCurrentElementBmarkLen(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_A_NAME);
    return v != nullptr ? v->len : 0;
}
char* ht_getCurrentImageSrcTxt(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_IMG_SRC);
    return v != nullptr ? v->value : nullptr;
}
long ht_getCurrentImageSrcTxtLen(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_IMG_SRC);
    // An absent SRC or ALT gives -1, while the link getters give 0.
    return v != nullptr ? v->len : -1;
}
char* ht_getCurrentImageAltTxt(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_IMG_ALT);
    return v != nullptr ? v->value : nullptr;
}
long ht_getCurrentImageAltTxtLen(HT_CONTEXT* c)
{
    HT_VALUE* v = pAttr(c, HT_IMG_ALT);
    return v != nullptr ? v->len : -1;
}
void ht_getCurrentImageDim(HT_CONTEXT* c, int* width, int* height)
{
    if (width == nullptr || height == nullptr)
        return;
    int w = nDim(pAttr(c, HT_IMG_WIDTH));
    int h = nDim(pAttr(c, HT_IMG_HEIGHT));
    // A missing dimension copies the other: WIDTH "120" with no HEIGHT gives 120 by 120; with both
    // missing both stay -1.
    if (w == -1 && h != -1)
        w = h;
    else if (h == -1 && w != -1)
        h = w;
    *width = w;
    *height = h;
}
unsigned char* ht_getCurrentURL(HT_CONTEXT* c) { return c != nullptr ? c->url : nullptr; }

// ---- Format words ----

int ht_isDisplayableElement(DISPLAY_FORMAT f) { return f != 0 && (f & HT_HIDDEN) == 0; }
int ht_isPreFormattedText(DISPLAY_FORMAT f) { return (f & HT_PREFORMATTED) != 0; }
int ht_isImageElement(DISPLAY_FORMAT f) { return (f & HT_IMAGE) != 0; }
// Line breaks carry HT_HIDDEN too, so ht_isDisplayableElement rejects them while this still finds
// them.
int ht_isLineBreak(DISPLAY_FORMAT f) { return (f & HT_LINEBREAK) != 0; }
int ht_isFontBold(DISPLAY_FORMAT f) { return (f & HT_BOLD) != 0; }
int ht_isFontItalic(DISPLAY_FORMAT f) { return (f & HT_ITALIC) != 0; }
int ht_isUnderLine(DISPLAY_FORMAT f) { return (f & HT_UNDERLINE) != 0; }
int ht_isStrikeThrough(DISPLAY_FORMAT f) { return (f & HT_STRIKE) != 0; }
int ht_isHyperLink(DISPLAY_FORMAT f) { return (f & HT_HYPERLINK) != 0; }
int ht_isComment(DISPLAY_FORMAT f) { return (f & HT_COMMENT) != 0; }
// Returns the raw alignment bits, comparable with HT_ALIGN_LEFT, HT_ALIGN_CENTRE and
// HT_ALIGN_RIGHT.
DISPLAY_FORMAT ht_getFontAlignment(DISPLAY_FORMAT f) { return f & HT_ALIGN_MASK; }
int ht_getFontLevel(DISPLAY_FORMAT f)
{
    int l = (int)(f & HT_LEVEL_MASK);
    // A level of 0 reads as 1, and anything above 5 as 6.
    return l == 0 ? 1 : (l > 5 ? 6 : l);
}

// ---- Format stack ----

void ht_initFormatStack(FORMAT_STACK* s)
{
    if (s == nullptr)
        return;
    memset(s, 0, sizeof(*s));
    // The base entry 3 matches HT_START_FORMAT's level, so PEEK after every pushed level is gone
    // restores 3.
    s->stack[0] = 3;
    s->top = 1;
}

static bool bIsHeading(int tag) { return tag >= HT_TAG_H1 && tag <= HT_TAG_H6; }

BOOLEAN ht_formatStackPUSH(FORMAT_STACK* s, int level, int tag)
{
    if (s == nullptr || s->top >= HT_STACK_SIZE)
        return FALSE;
    // The level keeps its low byte, and heading tags add HT_HEADING_BIT so POP can tell heading
    // entries from FONT entries; a full stack refuses the push with FALSE.
    s->stack[s->top++] = ((unsigned)level & 0xFF) | (bIsHeading(tag) ? HT_HEADING_BIT : 0);
    return TRUE;
}

BOOLEAN ht_formatStackPOP(FORMAT_STACK* s, int* level, int tag)
{
    if (s == nullptr || level == nullptr || s->top <= 0)
        return FALSE;
    *level = (int)s->stack[s->top - 1];
    // *level got the top entry as it was, heading bit included, before anything is removed.
    bool heading = bIsHeading(tag);
    for (int i = s->top - 1; i >= 0; i--) {
        // Searches down from the top for the nearest entry of the same kind and closes the gap
        // over it; if none matches the stack is unchanged, yet TRUE is returned.
        if (((s->stack[i] & HT_HEADING_BIT) != 0) == heading) {
            memmove(&s->stack[i], &s->stack[i + 1], (size_t)(s->top - 1 - i) * sizeof(s->stack[0]));
            s->top--;
            break;
        }
    }
    return TRUE;
}

void ht_formatStackPEEK(FORMAT_STACK* s, int* level)
{
    if (s == nullptr || level == nullptr)
        return;
    *level = s->top > 0 ? (int)s->stack[s->top - 1] : 3;
}
