// A page record on the heap with the unit's page font, and a page laid out
// from a string.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "graphics/gr_font.h"
#include "portinfo/htk_page.h"

namespace htk_test {

inline void InstallFonts(SINT wrap = STANDARD_WRAP)
{
    static GR_FONT font;
    fnt_INIT_Rudiraras09x15(&font);
    gr_AddFont(2, &font);
    htk_initToolKit(wrap);
}

struct Page {
    std::unique_ptr<HTML_PAGE_INFO> page{new HTML_PAGE_INFO()};
    Page() { htk_initHtml_Page_Info(page.get()); }
    ~Page() { ht_resetHTContext(&page->htcontext); }
    HTML_DISPLAY_INFO& di() { return page->displayinfo; }
    PAGE_DETAILS& d() { return page->displayinfo.page_details; }
    // Margins and line space 0 unless kept: positions read as multiples of the 9 x 15 cell.
    ERRORCODE Lay(const std::string& html, SINT width, SINT height = 60, bool zeroMargins = true)
    {
        htk_initHtml_Page_Info(page.get());
        if (zeroMargins) {
            htk_setLMargin(&d(), 0);
            htk_setRMargin(&d(), 0);
            htk_setTMargin(&d(), 0);
            htk_setBMargin(&d(), 0);
            htk_setLineSpace(&d(), 0);
        }
        ht_parseMemory("file:///mnt/mmc0/rudirara/charts/pb/t.pbp", html.data(), (long)html.size(), &page->htcontext);
        HTK_PIXELDIM win{width, height};
        return htk_layoutPage(&win, page.get());
    }
    // "text@x,y" per display element (y the bottom of its line), images as "IMG@x,y".
    std::string Pieces()
    {
        std::string out;
        for (SINT i = 0; i < di().num_display_elements; i++) {
            const DISPLAY_ELEMENT& e = di().display_elements[i];
            if (!out.empty())
                out += ' ';
            if (ht_isImageElement(e.dformat))
                out += "IMG";
            else
                out += "\"" + (e.limits.text ? std::string((const char*)e.limits.text, (size_t)e.limits.len) : "(null)") + "\"";
            out += "@" + std::to_string(e.origin.px) + "," + std::to_string(e.origin.py);
        }
        return out;
    }
};

} // namespace htk_test
