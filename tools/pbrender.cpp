// A pilot-book page laid out as the HTML task lays it out, printed element by
// element, and optionally drawn through the raster layer as a PNG.
#include <stdio.h>

#include <memory>
#include <string>

#include "card/u_png.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/gr_art.h"
#include "graphics/gr_font.h"
#include "portinfo/htk_page.h"
#include "tool_args.h"
#include "ui/t_view.h"

namespace {

const char kHelp[] = R"help(usage: pbrender PAGE [--width W] [--png OUT.png] [--scroll Y] [--select N]

Lays out the pilot-book page file PAGE as the HTML task does and prints it:

  elem <i> 0x<word> "<text>"          the reader's elements
  disp <i> x= y= w= h= len= "<text>"  the laid-out pieces (y: bottom of the line)
  link <i> disp= n= "<url>"           comment <i> disp= "<text>"
  max_width <w> max_height <h>        status 0x<status>

  --width W       the pane's screen width in pixels (1 to 800; default the right
                  pane of the chart+pilot-book view at a split of 50 percent);
                  the page area is W rounded up to even by 369 rows, with the
                  task's margins and colours
  --png OUT.png   also the page drawn through the raster layer
  --scroll Y      with --png: drawn from page row Y (0 to 1000000)
  --select N      with --png: link N drawn selected (0 to 10000)

Exit status: 0 laid out (the page's own status on the last line); 1 PAGE cannot
be read, the layout failed, or OUT.png not written; 2 usage.
)help";

// Escapes text for one output line. A quote or backslash gets a backslash, and bytes outside
// 32..126 become \xHH, so a newline prints as \x0a. Exactly n bytes are read, so p need not end in
// a null.
std::string Quote(const char* p, long n)
{
    if (p == nullptr)
        return "(null)";
    std::string s = "\"";
    for (long i = 0; i < n; i++) {
        unsigned char c = (unsigned char)p[i];
        if (c == '"' || c == '\\') {
            s += '\\';
            s += (char)c;
        } else if (c < 32 || c > 126) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", c);
            s += b;
        } else {
            s += (char)c;
        }
    }
    return s + "\"";
}

void Print(HTML_PAGE_INFO* p, ERRORCODE st)
{
    HT_CONTEXT* c = &p->htcontext;
    // Displayable non-image elements and comments print their own text. Any other element prints
    // its first attribute value, or "" when it has none.
    for (int i = 0; i < c->tag_list.last_tag; i++) {
        const HT_TAGDATA* t = &c->tag_list.tag_data[i];
        bool text = ht_isDisplayableElement(t->tag_num) && !ht_isImageElement(t->tag_num);
        bool comment = t->tag_num == HT_WORD_COMMENT;
        std::string v = text || comment ? Quote(t->tag_value.text_data.value, t->tag_value.text_data.len)
                        : (t->tag_value.attrib_data.attrib_values != nullptr
                               ? Quote(t->tag_value.attrib_data.attrib_values[0].value,
                                       t->tag_value.attrib_data.attrib_values[0].len)
                               : std::string("\"\""));
        printf("elem %d 0x%08X %s\n", i, t->tag_num, v.c_str());
    }
    const HTML_DISPLAY_INFO* di = &p->displayinfo;
    for (int i = 0; i < di->num_display_elements; i++) {
        const DISPLAY_ELEMENT* e = &di->display_elements[i];
        // Image pieces print IMG in place of text.
        bool image = ht_isImageElement(e->dformat);
        printf("disp %d x=%d y=%d w=%d h=%d len=%d %s\n", i, e->origin.px, e->origin.py, e->dimension.pw,
               e->dimension.ph, e->limits.len,
               image ? "IMG" : Quote((const char*)e->limits.text, e->limits.len).c_str());
    }
    for (int i = 0; i < di->num_hyper_links; i++)
        printf("link %d disp=%u n=%d %s\n", i, di->hyper_links[i].display_element_index, di->hyper_links[i].no_diselem,
               Quote((const char*)di->hyper_links[i].link, di->hyper_links[i].len).c_str());
    for (int i = 0; i < di->num_comments; i++)
        printf("comment %d disp=%u %s\n", i, di->comments[i].display_element_index,
               Quote((const char*)di->comments[i].comment, di->comments[i].len).c_str());
    printf("max_width %d max_height %d\n", di->page_details.max_width, di->page_details.max_height);
    printf("status 0x%08X\n", st);
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char* page = nullptr;
    // The default width is the right pane of the chart+pilot-book split at 50 percent of the
    // screen width.
    S32 width = T_VIEW_s32SplitViewRightWidth(SCREEN_WIDTH, 50);
    const char* png = nullptr;
    S32 scroll = 0, select = -1;
    while (args.More()) {
        if (args.Option("--width"))
            width = (S32)args.Int(1, SCREEN_WIDTH);
        else if (args.Option("--png"))
            png = args.Text();
        else if (args.Option("--scroll"))
            scroll = (S32)args.Int(0, 1000000);
        else if (args.Option("--select"))
            select = (S32)args.Int(0, 10000);
        else if (!page)
            page = args.Operand("PAGE");
        else
            args.Refuse();
    }
    args.Need(page, "PAGE");
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("pbrender", page) || (png != nullptr && !tool::Writable("pbrender", png)))
        return 1;
    // Static, so the font outlives every draw that follows its registration under 2.
    static GR_FONT font;
    fnt_INIT_Rudiraras09x15(&font);
    gr_AddFont(2, &font);
    COLOR_vSetColorTableSection(148, 48, const_cast<COLOR*>(acCartographyPaletteWhiteBackground));
    gr_SetColorPalette(gCOLOR_pcolColorTable + 148);
    htk_initToolKit(STANDARD_WRAP);

    std::unique_ptr<HTML_PAGE_INFO> p(new HTML_PAGE_INFO());
    htk_initHtml_Page_Info(p.get());
    // An odd width is rounded up to even and the extra column goes to the left margin. For
    // example, width 401 gives left 1, W 402 and a left margin of 14.
    S32 left = width & 1, W = width + (width & 1);
    htk_setFgColor(p.get(), 15);
    htk_setBgColor(p.get(), 0x80003A08u);
    htk_setHyperLinkColor(p.get(), 29);
    htk_setHighlightFgColor(p.get(), 0x80000821u);
    htk_setHighlightBgColor(p.get(), 30);
    PAGE_DETAILS* d = &p->displayinfo.page_details;
    htk_setTMargin(d, 0);
    htk_setBMargin(d, 0);
    htk_setLMargin(d, left + 13);
    htk_setRMargin(d, 19);
    HTK_PIXELDIM win{W, 369};
    // The page area is W by 369 rows, as the help states.
    ERRORCODE st = htk_loadPage(&win, page, p.get());
    Print(p.get(), st);

    // Any error status from the load gives 1, but the listing above is printed either way.
    int rc = HTK_bIsError(st) ? 1 : 0;
    if (rc != 0)
        fprintf(stderr, "pbrender: %s: status 0x%08X\n", page, st);
    if (png != nullptr) {
        // Two pixels fit per U32, plus one spare word, all zeroed. bm and gc share this storage,
        // so what gc draws is what the PNG holds.
        std::unique_ptr<U32[]> pixels(new U32[(size_t)W * 369 / 2 + 1]());
        BITMAP bm{};
        G_BUFFERS_pCreateBitmap((U32)W, 369, &bm, pixels.get());
        GR_CONTEXT gc;
        gr_InitGC(&gc, W, 369, pixels.get());
        HYPER_LINK_INFO info{};
        // Link N is reached by one HTML_START followed by N HTML_DOWN steps. With select at -1 the
        // loop does not run and no link is selected.
        for (S32 i = 0; i <= select; i++)
            htk_activateHyperLink(p.get(), i == 0 ? HTML_START : HTML_DOWN, &info);
        PIXELPOS origin{0, scroll < 0 ? 0 : scroll};
        // The last argument tells the draw whether a link was selected above.
        ERRORCODE ds = htk_drawPage(p.get(), &gc, &origin, nullptr, select >= 0 ? TRUE : FALSE);
        if (HTK_bIsError(ds)) {
            fprintf(stderr, "pbrender: %s: drawing status 0x%08X\n", page, ds);
            rc = 1;
        }
        // The PNG is still written when drawing reported an error, with rc already set to 1.
        tool::OutFile file("pbrender", png);
        const bool made = file.File() != nullptr && U_PNG_bWriteBitmap(file.File(), &bm);
        if (file.File() != nullptr && !made)
            fprintf(stderr, "pbrender: cannot write %s\n", png);
        if (!made || !file.Commit())
            rc = 1;
    }
    // The page's context is reset before exit, whatever rc is.
    ht_resetHTContext(&p->htcontext);
    return rc;
}
