// Pilot-book pages: a page load (file layer, parser, layout) of a 1 KB, an
// 11 KB and a 2,000-element page beside libxml2's own tree build of the same
// files; a page redraw at the top and the bottom of the long page; the view
// task's pane copy; and memcpy of one 800 x 480 16-bit bitmap as a redraw's floor.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "graphics/gr_font.h"
#include "kernel/l_kernel.h"
#include "platform/p_ids.h"
#include "portinfo/t_html_internal.h"

namespace {

// Builds a page of at least `bytes` bytes by appending numbered paragraphs until the size reaches
// the target, then closes it. A paragraph runs about 100 bytes, so Page(1024) stops at the first
// paragraph that takes s past 1024 bytes.
std::string Page(size_t bytes)
{
    std::string s = "<html><head><title>Bench</title></head><body><h1>Harbour</h1>\n";
    int i = 0;
    while (s.size() < bytes)
        s += "<p>Approach " + std::to_string(i++) +
             ": keep the <b>leading lights</b> in line and call the <a href=\"1.pbp\">harbour</a>.</p>\n";
    return s + "</body></html>\n";
}

// One thousand rounds of a text run and a <br>, with no html or body wrapper.
std::string LongPage()
{
    std::string s;
    for (int i = 0; i < 1000; i++)
        s += "line " + std::to_string(i) + "<br>"; // a text and a line break: 2,000 elements
    return s;
}

// Built once through F(). It writes the three pages under a fresh temp root, then initialises the
// kernel, database, fonts, HTML toolkit and browser 0, drawing into b0 and b1. Each buffer holds
// as many bytes as SCREEN_WIDTH x SCREEN_HEIGHT 16-bit pixels.
struct Fixture {
    std::string root;
    std::string small, medium, longp; // local file names
    std::vector<U32> b0 = std::vector<U32>(SCREEN_WIDTH * SCREEN_HEIGHT / 2);
    std::vector<U32> b1 = std::vector<U32>(SCREEN_WIDTH * SCREEN_HEIGHT / 2);
    Fixture()
    {
        char tmpl[] = "/tmp/pbbenchXXXXXX";
        root = mkdtemp(tmpl);
        setenv("TARROW_DEVROOT", root.c_str(), 1);
        std::string dir = root + "/mnt";
        // mkdir makes only one level, so mnt is created before mmc0.
        mkdir(dir.c_str(), 0755);
        dir += "/mmc0";
        mkdir(dir.c_str(), 0755);
        small = Write(dir + "/small.pbp", Page(1024));
        medium = Write(dir + "/medium.pbp", Page(11 * 1024));
        longp = Write(dir + "/long.pbp", LongPage());
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        G_TRUETYPE_bInit();
        static GR_FONT font;
        fnt_INIT_Rudiraras09x15(&font);
        gr_AddFont(2, &font);
        htk_initToolKit(STANDARD_WRAP);
        // FCID_SZCH is set before the browser init, which is handed that same id.
        H_DATABASE_bUpdateValueU32(FCID_SZCH, 50, P_NORMAL);
        T_HTML_vInitBrowser(0, CHART_PLUS_PILOT_BOOK_VIEW_PRIORITY, SPLIT_RIGHT_WINDOW, FCID_SZCH, RES_HTML, b0.data(),
                            b1.data());
        T_HTML_vUpdateBrowserGraphicsContext(0);
    }
    // Returns the path so the constructor can write a file and store its name in one step.
    static std::string Write(const std::string& path, const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return path;
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

const std::string& Name(int which)
{
    // Selects 0 for small, 1 for medium and anything else for long, matching Arg(0), Arg(1) and
    // Arg(2).
    return which == 0 ? F().small : (which == 1 ? F().medium : F().longp);
}

void BM_Load(benchmark::State& state)
{
    std::unique_ptr<HTML_PAGE_INFO> page(new HTML_PAGE_INFO());
    const std::string& name = Name((int)state.range(0));
    HTK_PIXELDIM win{398, 369};
    for (auto _ : state) {
        // The page is re-initialised each round so every timed load starts from an empty page.
        htk_initHtml_Page_Info(page.get());
        benchmark::DoNotOptimize(htk_loadPage(&win, name.c_str(), page.get()));
    }
    // Reports the element count of the last load only.
    state.counters["pieces"] = page->displayinfo.num_display_elements;
    ht_resetHTContext(&page->htcontext);
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The peer: the file read and libxml2's tree build of the same bytes.
void BM_TreeBuild(benchmark::State& state)
{
    const std::string& name = Name((int)state.range(0));
    for (auto _ : state) {
        FILE* f = fopen(name.c_str(), "rb");
        std::string data;
        char buf[4096];
        size_t n;
        // Reads the file in 4 KB chunks, so the file read counts in the peer's time as it does in
        // htk_loadPage.
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        fclose(f);
        // Parses as ISO-8859-1 with errors and warnings muted and no network. The tree is freed
        // each round, so the free is timed too.
        htmlDocPtr doc = htmlReadMemory(data.data(), (int)data.size(), nullptr, "ISO-8859-1",
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_TreeBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A redraw of the long page at its top (0) and its bottom (1).
void BM_Redraw(benchmark::State& state)
{
    HTML_BROWSER_INFO& b = T_HTML_Browser();
    std::string url = "file:///mnt/mmc0/long.pbp";
    // The long page loads once before the loop, so only T_HTML_vDrawPage is timed.
    if (!T_HTML_bLoadPage(0, url.c_str(), HTML_DEVICE_MMC0, nullptr, FALSE, FALSE)) {
        state.SkipWithError("the long page did not load");
        return;
    }
    const PAGE_DETAILS& d = b.PageInfo.displayinfo.page_details;
    // The bottom offset is the page height less the window height. For a 20,000 px page in a 369
    // px window, py becomes 19,631, which shows the last window of the page.
    b.StartPos.py = state.range(0) == 0 ? 0 : d.max_height - d.winDim.ph;
    for (auto _ : state)
        T_HTML_vDrawPage(0);
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PaneCopy(benchmark::State& state)
{
    T_HTML_bLoadPage(0, "file:///mnt/mmc0/small.pbp", HTML_DEVICE_MMC0, nullptr, FALSE, FALSE);
    // One draw before timing, so the browser's buffers already hold the small page when the pane
    // copy runs.
    T_HTML_vDrawPage(0);
    std::vector<U32> px(SCREEN_WIDTH * SCREEN_HEIGHT / 2);
    BITMAP screen{};
    G_BUFFERS_pCreateBitmap(SCREEN_WIDTH, SCREEN_HEIGHT, &screen, px.data());
    WINDOW_SPECIFICATION pane{};
    pane.drawWindow = WINDOW_LOCATION{403, 479, 799, 0};
    for (auto _ : state)
        T_HTML_vDrawHtmlView(&screen, &pane);
}
BENCHMARK(BM_PaneCopy)->Unit(benchmark::kMicrosecond);

void BM_MemcpyScreen(benchmark::State& state)
{
    // 800 x 480 x 2 bytes gives 768,000 bytes per copy.
    std::vector<U16> a(800 * 480, 1), b(800 * 480);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * sizeof(U16));
        // ClobberMemory keeps the compiler from dropping the copy as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
