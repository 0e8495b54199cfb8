// Page reader, layout, drawing, link selection and search over arbitrary
// page bytes. The first byte picks the window width (0 to 1020 pixels).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/gr_font.h"
#include "portinfo/htk_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The font, the toolkit and the page are set up on the first call only; each later input
    // reuses the same page object. The font is registered in slot 2 before the toolkit and page
    // are initialised.
    static HTML_PAGE_INFO* page = [] {
        static GR_FONT font;
        fnt_INIT_Rudiraras09x15(&font);
        gr_AddFont(2, &font);
        htk_initToolKit(STANDARD_WRAP);
        auto* p = new HTML_PAGE_INFO();
        htk_initHtml_Page_Info(p);
        return p;
    }();
    if (size < 1)
        return 0;
    // Resets the page for each input so that nothing parsed from an earlier input is laid out
    // again.
    htk_initHtml_Page_Info(page);
    // The page text starts after the width byte, so size - 1 is at least 0 once the size check has
    // passed.
    ht_parseMemory("file:///mnt/mmc0/rudirara/charts/pb/f.pbp", (const char*)data + 1, (long)size - 1,
                   &page->htcontext);
    // The width is data[0] * 4, from 0 to 1020 pixels; for example, byte 100 gives 400.
    HTK_PIXELDIM win{(SINT)data[0] * 4, 120};
    if (HTK_bIsError(htk_layoutPage(&win, page)))
        return 0;
    // The buffer is sized for 1024 by 120 pixels, so the widest window of 1020 always fits.
    static std::vector<COLOR> pixels(1024 * 120);
    GR_CONTEXT gc;
    // A window width of 0 is given to the context as 1.
    gr_InitGC(&gc, win.pw > 0 ? win.pw : 1, 120, pixels.data());
    HYPER_LINK_INFO info;
    htk_activateHyperLink(page, HTML_START, &info);
    htk_activateHyperLink(page, HTML_DOWN, &info);
    PIXELPOS at{};
    htk_searchString(page, HTML_START, "a", &at);
    htk_getCommentPos(page, HTML_START, "h", &at);
    // Draws from the top, from 57, and from 60 above the page's maximum height; a page shorter
    // than 60 gives a negative origin, which is clamped to 0.
    for (SINT y : {0, 57, page->displayinfo.page_details.max_height - 60}) {
        PIXELPOS origin{0, y < 0 ? 0 : y};
        htk_drawPage(page, &gc, &origin, nullptr, TRUE);
    }
    char out[HTK_PATH_SIZE];
    PIXELPOS point{10, 100};
    htk_getHyperLinkAtPos(page, &point, out);
    return 0;
}
