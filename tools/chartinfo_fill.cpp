// chartinfo --fill: the information screen's whole fill, as INFO runs it in
// the unit, headless on a device-root tree. See chartinfo.cpp for the options.
#include "chartinfo_fill.h"

#include "app/a_kernel_objects.h"
#include "app/app_portinfo.h"
#include "card/u_png.h"
#include "chart/t_chart.h"
#include "chart/t_chart_setup.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_catalog.h"
#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "portinfo/bp_chart.h"
#include "core/h_items.h"
#include "core/h_units.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_icon.h"
#include "graphics/g_truetype.h"
#include "graphics/g_nav_icons.h"
#include "kernel/l_kernel.h"
#include "kernel/l_task.h"
#include "navscreens/t_nav_info.h"
#include "navscreens/t_nav_info_internal.h"
#include "platform/p_ids.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <vector>

using namespace tnavinfo;

namespace {

struct FillOptions {
    std::string root;
    double lat = 0, lon = 0;
    bool cursor = false;
    U32 language = LANGUAGE_ENGLISH;
    U32 select = CHART_SELECT_AUTO;
    S32 scale = 17;
    S32 ppm = 80000;
    U32 time = 0;
    const char* png = nullptr;
};

void (*s_body)() = nullptr;
std::promise<void>* s_done = nullptr;

// A body run as the task that does it in the unit (each task has its own
// card-removal recovery point).
void RunAs(TASK task, void (*body)())
{
    std::promise<void> done;
    s_body = body;
    s_done = &done;
    L_TASK_SetEntry(task, [] {
        s_body();
        s_done->set_value();
    });
    if (L_TASK_Start(task) != 0) {
        std::fprintf(stderr, "chartinfo: task %d did not start\n", (int)task);
        std::exit(1);
    }
    done.get_future().get();
    L_TASK_SetEntry(task, nullptr);
}

FillOptions s_opt;
POINT s_pt;
POSITION s_pos;

void PutU32(FOURCHARID id, U32 v)
{
    H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

void PutS32(FOURCHARID id, S32 v)
{
    H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES);
}

const char* LangText(const ARRAY_OF_STRING_PTRS* p, U32 lang)
{
    return p != nullptr ? (*p)[lang < NUMBER_OF_LANGUAGES ? lang : 0] : nullptr;
}

// Texts as the terminal takes them: 8-bit ones as ISO 8859-1, those of the
// wide text mode as 16-bit big-endian characters.
std::string Utf8(const char* p, bool wide)
{
    std::string out;
    if (p == nullptr)
        return out;
    for (size_t k = 0;; k += wide ? 2 : 1) {
        const unsigned c = wide ? ((unsigned)(unsigned char)p[k] << 8 | (unsigned char)p[k + 1]) : (unsigned char)p[k];
        if (c == 0)
            break;
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool Wide(void) { return U_WSTRING_bIsUnicodeLanguage() != FALSE; }

const char* IconName(const ICON* p)
{
    if (p == nullptr)
        return "none";
    if (p == &WhiteCursor_icon)
        return "WhiteCursor_icon";
    if (p == &boat_icon_0_medium)
        return "boat_icon_0_medium";
    return "object";
}

// The panel as a PNG, written whole; what fails is said on stderr, naming the path.
bool WritePanel(const char* path)
{
    static U32 pixels[800 * 480 / 2];
    BITMAP bm;
    G_BUFFERS_pCreateBitmap(800, 480, &bm, pixels);
    T_NAV_INFO_vRender(&bm, nullptr);
    tool::OutFile png("chartinfo", path);
    if (png.File() != nullptr && !U_PNG_bWriteBitmap(png.File(), &bm)) {
        std::fprintf(stderr, "chartinfo: cannot write %s\n", path);
        return false;
    }
    return png.Commit();
}

} // namespace

int ChartInfoFill(tool::Args& args)
{
    FillOptions& o = s_opt;
    o.time = (U32)std::time(nullptr);
    static const char* const sources[] = {"auto", "card", "lake", "basemap", nullptr};
    static const U32 selects[] = {CHART_SELECT_AUTO, CHART_SELECT_CHART, CHART_SELECT_FISHNCHIP,
                                  CHART_SELECT_VANTELO_BASEMAP};
    const char* root = nullptr;
    bool position = false;
    while (args.More()) {
        if (args.Option("--fill")) {
            // the form's own word
        } else if (args.Option("--cursor")) {
            o.cursor = true;
        } else if (args.Option("--language")) {
            o.language = (U32)args.Int(0, 255);
        } else if (args.Option("--source")) {
            o.select = selects[args.Choice(sources)];
        } else if (args.Option("--scale")) {
            o.scale = (S32)args.Int(0, 31);
        } else if (args.Option("--ppm")) {
            o.ppm = (S32)args.Int(1, 100000000);
        } else if (args.Option("--time")) {
            o.time = (U32)args.Int(0, UINT32_MAX);
        } else if (args.Option("--png")) {
            o.png = args.Text();
        } else if (!root) {
            root = args.Operand("ROOT");
        } else if (!position) {
            args.Pair(&o.lat, &o.lon, -90, 90, -180, 180, "LAT,LON");
            position = true;
        } else {
            args.Refuse();
        }
    }
    args.Need(root, "ROOT");
    args.Need(position, "LAT,LON");
    if (args.Stop())
        return args.Status();
    // The PNG's path is checked before the long set-up and its log.
    if (!tool::Readable("chartinfo", root) || (o.png != nullptr && !tool::Writable("chartinfo", o.png)))
        return 1;
    o.root = root;
    // The unit's log goes to stderr, the rows alone to stdout.
    FILE* rows = tool::AnswerStream("chartinfo");
    if (rows == nullptr)
        return 1;
    setenv("TARROW_DEVROOT", o.root.c_str(), 1);
    if (std::getenv("TARROW_CWD") == nullptr)
        setenv("TARROW_CWD", (o.root + "/app").c_str(), 1);

    L_KERNEL_vInstall(APP_pKernelConfig());
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    // Of the platform's set-up only what the fill reads: not the card watch,
    // which would take the tree's cards for unmounted ones.
    G_ICON_vSetIconPalette(gCOLOR_pcolColorTable + 80);
    U_CHART_CACHE_vInit();
    // The rows are measured (and wrapped) in the screen's faces.
    if (!G_TRUETYPE_bInit()) {
        std::fprintf(stderr, "chartinfo: the screen's fonts cannot be read\n");
        return 1;
    }
    // The card in slot 0 of the tree, as the card task reports it mounted.
    H_DATABASE_bUpdateEverythingBoolean(FCID_CSD0, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    PutU32(FCID_SLNG, o.language);
    U_WSTRING_vUpdateCurrentLanguage();
    PutU32(FCID_SCSL, o.select);
    // Times in UTC on the 24-hour clock, dates day.month.year, depths in metres,
    // speeds in knots, headings true.
    PutS32(FCID_SITF, 4);
    PutS32(FCID_SIDF, 1);
    PutS32(FCID_SLTZ, 0);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SDST, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    PutU32(FCID_SUDP, U_METRES);
    PutU32(FCID_SUSP, U_KNOTS);
    PutU32(FCID_SUHD, U_DEG_TRUE);
    PutS32(FCID_SNCS, o.scale);
    PutS32(FCID_ICPM, o.ppm);
    PutU32(FCID_IDTM, o.time);
    PutU32(FCID_ICAC, o.cursor ? 1 : 0);
    s_pos.lat = o.lat;
    s_pos.lon = o.lon;
    if (nv_DegrToMeter(&s_pos, &s_pt) != NV_OK) {
        std::fprintf(stderr, "chartinfo: position outside the chart world\n");
        return 1;
    }
    // The cursor's degrees, as floats.
    H_DATABASE_bUpdateValueFloat(FCID_ICTD, (float)o.lat, P_NORMAL);
    H_DATABASE_bUpdateValueFloat(FCID_ICND, (float)o.lon, P_NORMAL);

    // The chart's port-services tables are read at the set-up, as in the unit.
    T_CHART_SERVICES chartServices = *T_CHART_pServices();
    BP_CHART_vFillPortServices(&chartServices.port);
    T_CHART_vSetServices(&chartServices);
    RunAs(CHARTTASK, [] {
        T_CHART_pState()->ChartSelect = (CHART_SELECT_FILE_TYPE)s_opt.select;
        T_CHART_vEstablishChartTypesInSlots(TRUE);
        // The navigation task's catalogue of lake layers: a lake card's own.
        const SH_MAP_CARD_TYPE slot0 = T_CHART_pState()->eSlotType[0];
        if (slot0 > 0)
            U_CHART_GENERIC_vAddCard(slot0, 0);
        H_DATABASE_bUpdateEverythingBoolean(FCID_CSLR, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
        T_CHART_vReloadCharts(nCurrentLanguage());
    });
    APP_PORTINFO_vInstallNavInfoServices();
    T_NAV_INFO_vSetup(FALSE, TRUE);
    RunAs(CHARTINFOTASK, [] { T_NAV_INFO_vFill(&s_pt, &s_pos); });

    if (s_VanteloInfo.bActive) {
        std::fprintf(rows, "title %s\n", Utf8(LangText(&Chart_Info, s_VanteloInfo.nLang), Wide()).c_str());
        for (U32 i = 0; i < s_VanteloInfo.nCount; i++) {
            if (s_VanteloInfo.bPosition[i])
                std::fprintf(rows, "pos %.6f %.6f icon=%s\n", s_VanteloInfo.pPosition[i].lat,
                             s_VanteloInfo.pPosition[i].lon, IconName(s_VanteloInfo.pIcon[i]));
            else
                std::fprintf(rows, "text %s\n", Utf8(s_VanteloInfo.sData[i], false).c_str());
        }
    } else if (s_Info.bActive) {
        std::fprintf(rows, "title %s\n", Utf8(LangText(s_Info.psTitle, s_Info.nLang), Wide()).c_str());
        for (U32 i = 0; i < s_Info.nCount; i++)
            std::fprintf(rows, "row %u indent=%u left=%s right=%s\n", (unsigned)i, (unsigned)s_Info.nIndent[i],
                         Utf8(s_Info.sLineLeft[i], Wide()).c_str(), Utf8(s_Info.sLine[i], Wide()).c_str());
    } else {
        std::fprintf(stderr, "chartinfo: the information screen did not open\n");
        return 1;
    }
    if (o.png != nullptr && !WritePanel(o.png))
        return 1;
    return std::fclose(rows) == 0 ? 0 : 1;
}
