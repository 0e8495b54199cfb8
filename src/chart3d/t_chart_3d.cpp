// The 3D chart task: the datasets on the cards, the render passes over the
// tiles around the viewed point, and the layer that shows the frames.
#include "chart3d/t_chart_3d.h"

#include "chart/t_chart_highway.h"
#include "chart3d/t_chart_3d_frame.h"
#include "chart3d/t_chart_3d_state.h"
#include "core/h_database.h"
#include "core/ls_fs.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_bmp.h"
#include "graphics/g_box.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "graphics/g_string.h"
#include "graphics/g_truetype.h"
#include "imagery/iit.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "navigation/t_nav_views.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "platform/u_file.h"
#include "terrain/datasetmgr.h"
#include "ui/t_view.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// DamLib works from these two static areas, which T_CHART_3D_vInit hands over once. One is a 1 MiB
// load buffer; the other is a cache of 4096 blocks of 4096 bytes, 16 MiB in all.
constexpr U32 kLoadBufferBytes = 1048576;
constexpr int kBlockCount = 4096;
constexpr int kBlockSize = 4096;
alignas(16) U8 s_u8DamLibBuffer[kLoadBufferBytes];
alignas(16) U8 s_u8BlockCache[(size_t)kBlockCount * kBlockSize];

// A pass is cut off after kRenderTicks. bGuiActivity stays set until the cursor timer fires,
// kCursorTicks after the last cursor or scale change. An idle run waits up to kIdleTicks for mail.
constexpr TICKS kRenderTicks = 1000;
constexpr TICKS kCursorTicks = 2000;
constexpr TICKS kIdleTicks = 1000;
// The directory rebuild waits for the chart set-up in slices, serving mail.
constexpr TICKS kSetupSliceTicks = 250;
// Half the side of the square tile query around the view centre: 16384 mm each way, 32768 mm
// across.
constexpr S32 kQueryHalfMM = 16384;
// Rings 0 to kMaxRing are ordered by distance; all farther tiles share ring kMaxRing + 1 (8).
constexpr S32 kMaxRing = 7;
// Beyond this distance from the origin the renderer's scales overflow.
constexpr S64 kMaxOriginDistanceMM = (S64)1 << 23;
// Limit for the offset centre's northing; T_CHART_3D_bNewDerizavoRender clamps to plus or minus
// this.
constexpr S32 kMaxNorthMM = 15433198;
constexpr size_t kNameBytes = 127;

// Zero-terminated list of what a render pass waits on: mail, the cursor timer and the render
// timer.
const SEMA kPassWait[] = {SEMA_MBOX_CHART3D, SEMA_TIMER_CHART3D_CURSOR, SEMA_TIMER_CHART3D_RENDER, 0};

T_CHART_3D_STATE& S() { return T_CHART_3D_rState(); }

void Subscribe(FOURCHARID id) { H_DATABASE_bRegisterForDataWithConditions(id, M_CHART3D, TRUE, FALSE, FALSE); }

// Folds an easting back into one world width around zero by adding or removing a single world.
// With half width H, H + 5 becomes 5 - H. Only input within three half widths of zero ends up in
// range.
S32 WrapX(S64 x)
{
    if (x > T_CHART_3D_HALF_WORLD_MM)
        x -= T_CHART_3D_WORLD_MM;
    else if (x < -T_CHART_3D_HALF_WORLD_MM)
        x += T_CHART_3D_WORLD_MM;
    return (S32)x;
}

// FALSE both when the value is not valid and when it is FALSE.
BOOLEAN FetchBool(FOURCHARID id)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchValidBoolean(id, &b) && b;
}

// Closes the dataset and its texture links and empties the tile extents and the texture cache. The
// directory entries are kept; only pCurrentChart is cleared.
void ForgetDataset(void)
{
    CloseDataset();
    CloseTextureLinkFile();
    T_CHART_3D_vClearDatasetTileExtents();
    T_CHART_3D_vInitTextureCache();
    S().pCurrentChart = nullptr;
}

// The count is zeroed and the dataset forgotten before any entry is freed, so pCurrentChart never
// points at a freed path. Every slot of aDirectory is reset, not only the counted ones.
void ClearDirectory(void)
{
    T_CHART_3D_STATE& s = S();
    s.u32Num3dCharts = 0;
    ForgetDataset();
    for (CHART_3D_DIR_ENTRY& e : s.aDirectory) {
        if (e.filename)
            H_MEMORY_vFree(e.filename);
        e = CHART_3D_DIR_ENTRY{};
    }
}

// Appends each .DDS dataset whose extents read, until the directory is full. A scan of slot 1
// after slot 0 therefore lists slot 0's charts first.
void ScanSlot(int slot)
{
    T_CHART_3D_STATE& s = S();
    char* device = U_FILE_psCreateDeviceName("mmc", slot);
    if (!device)
        return;
    const std::string folder = std::string(device) + "RUDIRARA/CHARTS/";
    H_MEMORY_vFree(device);
    TARROW_DIR* dir = FS_OpenDir(folder.c_str());
    if (!dir)
        return;
    while (s.u32Num3dCharts < (U32)T_CHART_3D_MAX_DATASETS) {
        TARROW_DIRENT* ent = FS_ReadDir(dir);
        if (!ent)
            break;
        char name[512] = {};
        FS_DirEnt2Name(ent, name);
        if (!U_FILE_bCheckExtension(name, "DDS"))
            continue;
        // A path the 127-byte name cannot hold is skipped, never cut.
        if (folder.size() + std::strlen(name) >= kNameBytes)
            continue;
        char* path = U_FILE_psComposeFileName(folder.c_str(), name);
        DamRect r{};
        if (!path || !ReadDatasetExtents(path, &r)) {
            if (path)
                H_MEMORY_vFree(path);
            continue;
        }
        CHART_3D_DIR_ENTRY& e = s.aDirectory[s.u32Num3dCharts++];
        // The extents are truncated to S32 and stored in BOX_BOUNDS order: south, west, north,
        // east. From here the entry owns path, and ClearDirectory frees it.
        e.sChartBounds = {(S32)r.south, (S32)r.west, (S32)r.north, (S32)r.east};
        e.filename = path;
        e.nDevice = slot;
    }
    FS_CloseDir(dir);
}

// A point on an edge counts as outside, so a centre on a border shared by two charts matches
// neither of them.
bool StrictlyInside(const BOX_BOUNDS& b, const POINT& p)
{
    return b.nWest < p.x && p.x < b.nEast && b.nSouth < p.y && p.y < b.nNorth;
}

// Each side of the chart, relative to the dataset origin (eastings wrapped), must lie under 2^23
// mm (8388608). A single side at exactly that distance rejects the chart. ptOrigin must already be
// set.
bool WithinScaleRange(const CHART_3D_DIR_ENTRY& e)
{
    const BOX_BOUNDS& b = e.sChartBounds;
    const S64 d[4] = {WrapX((S64)b.nWest - e.ptOrigin.x), WrapX((S64)b.nEast - e.ptOrigin.x),
                      (S64)b.nSouth - e.ptOrigin.y, (S64)b.nNorth - e.ptOrigin.y};
    for (S64 v : d)
        if (std::llabs(v) >= kMaxOriginDistanceMM)
            return false;
    return true;
}

// Ends the current pass and restarts the cursor timer. u32IterTile restarts from 0 only on the
// first change of a burst, because later changes find bGuiActivity already set.
void StartCursorPause(void)
{
    T_CHART_3D_STATE& s = S();
    s.bRenderInProgress = FALSE;
    if (s.pCursorTimer)
        L_TIMER_Start(s.pCursorTimer, kCursorTicks, 0, SEMA_TIMER_CHART3D_CURSOR);
    if (!s.bGuiActivity) {
        s.u32IterTile = 0;
        s.bGuiActivity = TRUE;
    }
}

// Split bird's-eye views take their width and clips from the split percentage in FCID_SZI2
// (instrument) or FCID_SZCB, with 0 when that value is not valid. The instrument view is 449 rows
// high and the others 480. Every other view is 800 by 480, clipped 0..799.
void ViewWindow(LAYER_ID view, S32* width, S32* height, S32* clipLeft, S32* clipRight)
{
    S32 percent = 0;
    if (view == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY || view == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY) {
        const bool instrument = view == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY;
        U32 u = 0;
        if (H_DATABASE_bFetchValidU32(instrument ? FCID_SZI2 : FCID_SZCB, &u))
            percent = (S32)u;
        *height = instrument ? 449 : 480;
        *width = T_VIEW_s32SplitViewLeftWidth(800, percent);
        *clipLeft = T_VIEW_s32SplitViewClipLeft(800, percent, SPLIT_LEFT_WINDOW);
        *clipRight = T_VIEW_s32SplitViewClipRight(800, percent, SPLIT_LEFT_WINDOW);
    } else {
        *width = 800;
        *height = 480;
        *clipLeft = 0;
        *clipRight = 799;
    }
}

// View task only; a change is logged.
void WriteIBP3(BOOLEAN b)
{
    // Starts at -1, so the first call always logs; the database is written on every call.
    static int s_last = -1;
    if (s_last != (b ? 1 : 0)) {
        s_last = b ? 1 : 0;
        log_me("[%d]%s: IBP3 %s", __LINE__, __func__, b ? "TRUE" : "FALSE");
    }
    H_DATABASE_bUpdateEverythingBoolean(FCID_IBP3, b, 2, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

} // namespace

void T_CHART_3D_vClearDatasetTileExtents(void)
{
    // nTileBounds is only ever changed while RES_DAMTILES is held.
    L_MUTEX_Scope<RES_DAMTILES> lock;
    S().nTileBounds = 0;
}

// Lists the tiles GetTilesInRect gives for the current chart's bounds. Each tile's extents are
// stored shifted by the dataset origin, with eastings wrapped. A negative count leaves nTileBounds
// at 0.
void T_CHART_3D_vLoadDatasetTileExtents(void)
{
    T_CHART_3D_STATE& s = S();
    L_MUTEX_Scope<RES_DAMTILES> lock;
    s.nTileBounds = 0;
    if (!s.pCurrentChart)
        return;
    const BOX_BOUNDS& b = s.pCurrentChart->sChartBounds;
    const DamRect world{(double)b.nWest, (double)b.nSouth, (double)b.nEast, (double)b.nNorth};
    const int n = GetTilesInRect(&world, 0, s.aDatasetTiles, T_CHART_3D_MAX_DATASET_TILES);
    const POINT o = s.pCurrentChart->ptOrigin;
    for (int i = 0; i < n; ++i) {
        DamRect r{};
        GetTileExtents(s.aDatasetTiles[i], &r);
        s.aTileBounds[i] = {(S32)(r.south + o.y), WrapX((S64)(r.west + o.x)), (S32)(r.north + o.y),
                            WrapX((S64)(r.east + o.x))};
    }
    s.nTileBounds = std::max(n, 0);
}

BOOLEAN T_CHART_3D_bLoadDataset(CHART_3D_DIR_ENTRY* pEntry)
{
    if (OpenDataset(pEntry->filename)) {
        const std::string dds(pEntry->filename);
        // The link file is the dataset's name with its last three characters replaced, so "X.DDS"
        // becomes "X.D2T".
        const std::string link = dds.substr(0, dds.size() - 3) + "D2T";
        if (OpenTextureLinkFile(link.c_str())) {
            double ox = 0, oy = 0;
            GetDatasetOrigin(&ox, &oy);
            // The origin is stored before WithinScaleRange, which measures the chart's sides from
            // it.
            pEntry->ptOrigin = {(S32)ox, (S32)oy};
            char path[DDS_PATH_SIZE] = {};
            GetDataPath(path);
            const std::string tiles = std::string(path) + "3D/";
            // A "3D/" data path that would not fit DDS_PATH_SIZE fails the load the same way a
            // chart out of scale range does.
            if (tiles.size() < DDS_PATH_SIZE && WithinScaleRange(*pEntry)) {
                SetDataPath(tiles.c_str());
                log_me("[%d]%s: %s", __LINE__, __func__, pEntry->filename);
                return TRUE;
            }
        }
    }
    // Each failure path ends here, closing both files and emptying the extents and the cache.
    CloseDataset();
    CloseTextureLinkFile();
    T_CHART_3D_vClearDatasetTileExtents();
    T_CHART_3D_vInitTextureCache();
    return FALSE;
}

// Keeps the current chart while the offset centre lies strictly inside it. Otherwise it takes the
// first directory entry that contains the centre, in scan order. Leaving every chart, or failing
// to load the one found, forgets the dataset and returns nullptr. A newly loaded chart also has
// its tile extents reloaded.
CHART_3D_DIR_ENTRY* T_CHART_3D_pGetCurrentChart(NAV_VIEW_INFO* pNVI)
{
    T_CHART_3D_STATE& s = S();
    const POINT p = pNVI->ptOffsetCenterMM;
    if (s.pCurrentChart && StrictlyInside(s.pCurrentChart->sChartBounds, p))
        return s.pCurrentChart;
    CHART_3D_DIR_ENTRY* found = nullptr;
    for (U32 i = 0; i < s.u32Num3dCharts && !found; ++i)
        if (StrictlyInside(s.aDirectory[i].sChartBounds, p))
            found = &s.aDirectory[i];
    if (!found) {
        ForgetDataset();
        return nullptr;
    }
    if (found != s.pCurrentChart) {
        ForgetDataset();
        if (!T_CHART_3D_bLoadDataset(found))
            return nullptr;
        s.pCurrentChart = found;
        T_CHART_3D_vLoadDatasetTileExtents();
    }
    return s.pCurrentChart;
}

void T_CHART_3D_vSetup3dCharts(void)
{
    T_CHART_3D_STATE& s = S();
    // The flag is cleared both here and after the wait. A trigger handled by the mail loop during
    // the wait sets it again, and the second clear absorbs it.
    s.bRebuildPending = FALSE;
    // Every rebuild follows a finished chart set-up; mail is served while
    // waiting, and triggers arriving meanwhile join this rebuild.
    while (L_SEMA_WaitTicks(SEMA_CHART3D_SETUP, kSetupSliceTicks) != 0) {
        // A shutdown during the wait returns without rebuilding, leaving the old directory in
        // place.
        if (s.bShutdown)
            return;
        while (MsgHeader* m = L_MBOX_Receive(M_CHART3D))
            T_CHART_3D_vHandleMessage(m);
        L_TASK_ExitIfStopped();
    }
    // Puts the set-up semaphore back to pending, so the next rebuild again waits for a finished
    // chart set-up.
    L_SEMA_SetPending(SEMA_CHART3D_SETUP);
    s.bRebuildPending = FALSE;
    ClearDirectory();
    // A slot is scanned only when its FCID_CSD value is valid and TRUE.
    if (FetchBool(FCID_CSD0))
        ScanSlot(0);
    if (FetchBool(FCID_CSD1))
        ScanSlot(1);
    log_me("[%d]%s: %u 3D charts", __LINE__, __func__, (unsigned)s.u32Num3dCharts);
}

// iitShutdown runs under RES_IIT. bShutdown then stops rebuilds in T_CHART_3D_vHandleMail and
// rendering in T_CHART_3D_vRunOnce.
void T_CHART_3D_vShutdown(void)
{
    T_CHART_3D_STATE& s = S();
    ShutDownDamLib();
    {
        L_MUTEX_Scope<RES_IIT> lock;
        iitShutdown();
    }
    s.bShutdown = TRUE;
    s.bRenderInProgress = FALSE;
}

// Card changes and FCID_SCSL end the pass, drop the shown frame and request a directory rebuild.
// Window and view changes only drop the frame, and SPVT only ends the pass. Cursor and scale
// changes start the cursor pause only when the bird's-eye cursor view belongs to this task.
void T_CHART_3D_vHandleNewData(FOURCHARID id)
{
    T_CHART_3D_STATE& s = S();
    switch (id) {
    case FCID_CSD0:
    case FCID_CSD1:
    case FCID_SCSL:
        s.bRenderInProgress = FALSE;
        s.bActiveBufferValid = FALSE;
        s.bRebuildPending = TRUE;
        break;
    case FCID_SZI2:
    case FCID_SZCB:
    case FCID_CVEW:
        s.bRenderInProgress = FALSE;
        s.bActiveBufferValid = FALSE;
        break;
    case FCID_SPVT: s.bRenderInProgress = FALSE; break;
    case FCID_SP3O:
        s.bRenderInProgress = FALSE;
        T_CHART_3D_vInitTextureCache();
        log_me("[%d]%s: SP3O changed, texture cache emptied", __LINE__, __func__);
        break;
    case FCID_ICLT:
    case FCID_ICLN:
    case FCID_ICHD:
    case FCID_SNBS:
        if (T_NAV_bIsMyBirdsEyeCursorView(-3, -3))
            StartCursorPause();
        break;
    default: break;
    }
}

void T_CHART_3D_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_NEW_DATA: T_CHART_3D_vHandleNewData(reinterpret_cast<MESSAGE_NEW_DATA*>(gm)->FourCharId); break;
    case CMD_ID_RUN_SYSTEM:
        // Card presence is subscribed only once the system runs, and a first rebuild is requested.
        S().bRebuildPending = TRUE;
        Subscribe(FCID_CSD0);
        Subscribe(FCID_CSD1);
        break;
    case CMD_ID_SHUTDOWN: T_CHART_3D_vShutdown(); break;
    default: break;
    }
    // Every message is dumped after handling, whatever its command.
    H_MEMORY_vDumpMail(pMsg);
}

void T_CHART_3D_vHandleMail(void)
{
    while (MsgHeader* m = L_MBOX_Receive(M_CHART3D))
        T_CHART_3D_vHandleMessage(m);
    // The rebuild can itself serve more mail while it waits for the chart set-up.
    if (S().bRebuildPending && !S().bShutdown)
        T_CHART_3D_vSetup3dCharts();
}

// Measures the distance from the point to each tile edge in steps of 2048 mm, with eastings
// wrapped. The ring is the larger of the nearer east-west and the nearer north-south step count.
// Example: west 1000, east 5000, north 3000, south 9000 give 0, 2, 1 and 4, so the ring is max(0,
// 1) = 1. A tile is central only when all four edges lie under 4096 mm from the point.
S32 T_CHART_3D_s32TileRing(const DamRect* r, S32 lon, S32 lat, BOOLEAN* pbCentral)
{
    const S64 north = std::llabs((S64)r->north - lat) >> 11, south = std::llabs((S64)r->south - lat) >> 11;
    const S64 west = std::llabs((S64)WrapX((S64)r->west - lon)) / 2048;
    const S64 east = std::llabs((S64)WrapX((S64)r->east - lon)) / 2048;
    *pbCentral = north < 2 && south < 2 && west < 2 && east < 2;
    return (S32)std::min<S64>(std::max(std::min(west, east), std::min(south, north)), 0x7FFFFFFF);
}

void T_CHART_3D_vUpdateDamView(NAV_VIEW_INFO* pNVI)
{
    T_CHART_3D_STATE& s = S();
    // The camera position is relative to the dataset origin, which must be set first.
    const S32 lon = WrapX((S64)pNVI->ptOffsetCenterMM.x - pNVI->ptDataOrigin.x);
    const S32 lat = pNVI->ptOffsetCenterMM.y - pNVI->ptDataOrigin.y;
    SetVerticalExageration((float)pNVI->u32VerticalExaggeration);
    SetScreenError(10);
    SetFieldOfViewParams(160, 160, 800);
    SetCameraPos((float)lon, (float)lat, (float)pNVI->nEyeOffsetMM / 2);
    SetCameraViewDirection(0, 0, -1);
    const DamRect q{(double)WrapX((S64)lon - kQueryHalfMM), (double)lat - kQueryHalfMM,
                    (double)WrapX((S64)lon + kQueryHalfMM), (double)lat + kQueryHalfMM};
    int list[T_CHART_3D_MAX_PASS_TILES];
    const int n = std::max(GetTilesInRect(&q, 1, list, T_CHART_3D_MAX_PASS_TILES), 0);
    pNVI->nNumTiles = n;
    // An unchanged tile list keeps the order from the last call; only nNumTiles is refreshed.
    if (n == s.nLastNumTiles &&
        std::equal(list, list + n, s.au32LastTileIdxArray, [](int a, U32 b) { return (U32)a == b; }))
        return;
    S32 rings[T_CHART_3D_MAX_PASS_TILES];
    bool central = false;
    for (int i = 0; i < n; ++i) {
        DamRect r{};
        GetTileExtents(list[i], &r);
        BOOLEAN c = FALSE;
        // Rings beyond the last are drawn last, in query order: every tile
        // of the count gets its place.
        rings[i] = std::min(T_CHART_3D_s32TileRing(&r, lon, lat, &c), kMaxRing + 1);
        central = central || c;
    }
    // With no central tile, nothing is drawn. The saved list is reset, so the next call orders the
    // tiles again.
    if (!central) {
        pNVI->nNumTiles = 0;
        s.nLastNumTiles = 0;
        return;
    }
    // Counting sort by ring: ring 0 comes first and ties keep their query order, so all n tiles
    // are placed.
    int k = 0;
    for (S32 ring = 0; ring <= kMaxRing + 1; ++ring)
        for (int i = 0; i < n; ++i)
            if (rings[i] == ring)
                s.au32TileIdxArray[k++] = (U32)list[i];
    s.nLastNumTiles = n;
    for (int i = 0; i < n; ++i)
        s.au32LastTileIdxArray[i] = (U32)list[i];
}

// Sets up one render pass. It needs at least one chart, FCID_SP3E set, this task's bird's-eye
// view, and a valid boat position and heading. A valid FCID_IHDC overrides the heading. The view
// centres on the cursor when the cursor view is active and complete, and on the boat otherwise. It
// returns FALSE, with no timer started, when no chart contains the centre, the scale is outside
// 16..21, or no tile is listed.
BOOLEAN T_CHART_3D_bNewDerizavoRender(void)
{
    T_CHART_3D_STATE& s = S();
    NAV_VIEW_INFO* pNVI = s.apNVIStack[s.nNVIStackPtr];
    const LAYER_ID view = U_VIEW_eCurrentView();
    S32 lat = 0, lon = 0;
    float heading = 0.0f;
    if (s.u32Num3dCharts == 0 || !FetchBool(FCID_SP3E) || !T_NAV_bIsMyBirdsEyeView(-3) ||
        !H_DATABASE_bFetchValidS32(FCID_ILAT, &lat) || !H_DATABASE_bFetchValidS32(FCID_ILON, &lon) ||
        !H_DATABASE_bFetchValidFloat(FCID_IHDG, &heading))
        return FALSE;
    pNVI->ptBoatMM = {lon, lat};
    pNVI->fBoatHeading = heading;
    float compass = 0.0f;
    if (H_DATABASE_bFetchValidFloat(FCID_IHDC, &compass))
        pNVI->fBoatHeading = compass;

    S32 clat = 0, clon = 0;
    float chdg = 0.0f;
    BOOLEAN active = FALSE;
    if (T_NAV_bIsMyBirdsEyeCursorView(-3, -3) && H_DATABASE_bFetchValidBoolean(FCID_ICAC, &active) && active &&
        H_DATABASE_bFetchValidS32(FCID_ICLT, &clat) && H_DATABASE_bFetchValidS32(FCID_ICLN, &clon) &&
        H_DATABASE_bFetchValidFloat(FCID_ICHD, &chdg)) {
        pNVI->bCursorActive = TRUE;
        pNVI->ptCenterMM = {clon, clat};
        pNVI->fHeading = chdg;
    } else {
        pNVI->bCursorActive = FALSE;
        pNVI->ptCenterMM = pNVI->ptBoatMM;
        pNVI->fHeading = pNVI->fBoatHeading;
    }
    S32 north = 0, east = 0;
    pNVI->ptOffsetCenterMM = pNVI->ptCenterMM;
    if (H_DATABASE_bFetchValidS32(FCID_SCOT, &north) && H_DATABASE_bFetchValidS32(FCID_SCON, &east)) {
        pNVI->ptOffsetCenterMM.x = WrapX((S64)pNVI->ptCenterMM.x + east);
        // Eastings wrap around the world, while northings clamp: 15433000 + 500 gives 15433198.
        pNVI->ptOffsetCenterMM.y = (S32)std::clamp<S64>((S64)pNVI->ptCenterMM.y + north, -kMaxNorthMM, kMaxNorthMM);
    }
    const CHART_3D_DIR_ENTRY* chart = T_CHART_3D_pGetCurrentChart(pNVI);
    if (!chart)
        return FALSE;
    S32 scale = 0;
    if (!H_DATABASE_bFetchValidS32(FCID_SNBS, &scale) || scale < 16 || scale > 21)
        return FALSE;
    pNVI->nChartScale = scale;
    pNVI->u32VerticalExaggeration = 1;
    S32 clipLeft, clipRight;
    ViewWindow(view, &pNVI->nWindowWidth, &pNVI->nWindowHeight, &clipLeft, &clipRight);
    T_CHART_vCalculateHighwayParameters(pNVI, clipLeft, clipRight, view);
    gr_ResetRotationContext(&pNVI->RotContext);
    gr_SetRotationAngle(&pNVI->RotContext, (double)pNVI->fHeading);
    // Must be set before T_CHART_3D_vUpdateDamView, which subtracts it from the offset centre.
    pNVI->ptDataOrigin = chart->ptOrigin;

    // UpdateOpenGlMatrix is TRUE only around the two view updates.
    s.Display.UpdateOpenGlMatrix = TRUE;
    T_CHART_3D_vUpdate3DView(pNVI);
    T_CHART_3D_vUpdateDamView(pNVI);
    s.Display.UpdateOpenGlMatrix = FALSE;
    if (pNVI->nNumTiles < 1)
        return FALSE;
    BeginNewRefinement();
    s.bRenderInProgress = TRUE;
    if (s.pRenderTimer)
        L_TIMER_Start(s.pRenderTimer, kRenderTicks, 0, SEMA_TIMER_CHART3D_RENDER);
    s.b3DDataAvailable = TRUE;
    return TRUE;
}

void T_CHART_3D_vInit(void)
{
    T_CHART_3D_STATE& s = S();
    log_me("[%d]%s: LWP ID %ld", __LINE__, "T_CHART_3D_vMain", (long)syscall(SYS_gettid));
    // Card presence is not in this list; CMD_ID_RUN_SYSTEM subscribes to it later.
    U_TASK_MAILBOX_vPublish(FCID_TC3D, M_CHART3D, "Somebody else registered the Chart 3D Task Mailbox", __FILE__,
                            __LINE__);
    for (FOURCHARID id : {FCID_SNBS, FCID_ICLT, FCID_ICLN, FCID_ICHD, FCID_CVEW, FCID_SZCB, FCID_SZI2, FCID_SP3O,
                          FCID_SPVT, FCID_SCSL})
        Subscribe(id);
    T_CHART_3D_vResetState();
    // Either timer may be null, and every use checks for that first.
    s.pRenderTimer = L_TIMER_Allocate();
    s.pCursorTimer = L_TIMER_Allocate();
    InitDamLib((int)kLoadBufferBytes, s_u8DamLibBuffer, kBlockCount, kBlockSize, s_u8BlockCache);
    T_CHART_3D_vInitTextureCache();
    T_CHART_3D_vInitDisplay();
    T_CHART_3D_vCreateColorMap(T_CHART_3D_pColorMap(), s_ElevationMap);
}

void T_CHART_3D_vRunOnce(void)
{
    T_CHART_3D_STATE& s = S();
    s.Display.UpdateOpenGlMatrix = FALSE;
    // Idle path: waits up to kIdleTicks and handles mail only when the wait succeeds. In either
    // case it then sets the render timer semaphore pending.
    if (s.bShutdown || !T_CHART_3D_bNewDerizavoRender()) {
        s.b3DDataAvailable = FALSE;
        if (L_SEMA_WaitTicks(SEMA_MBOX_CHART3D, kIdleTicks) == 0)
            T_CHART_3D_vHandleMail();
        L_SEMA_SetPending(SEMA_TIMER_CHART3D_RENDER);
        return;
    }
    // Each loop draws one frame, then blocks. The render timer ends the pass; the cursor timer
    // ends the GUI pause; a result of zero or below checks for a task stop. Mail is handled after
    // every wake, and any handler that clears bRenderInProgress also ends the pass.
    while (s.bRenderInProgress) {
        T_CHART_3D_vRenderFrame(s.apNVIStack[s.nNVIStackPtr]);
        const SEMA w = L_SEMA_WaitMultiple(kPassWait);
        if (w == SEMA_TIMER_CHART3D_RENDER) {
            L_SEMA_SetPending(SEMA_TIMER_CHART3D_RENDER);
            s.bRenderInProgress = FALSE;
        } else if (w == SEMA_TIMER_CHART3D_CURSOR) {
            if (s.pCursorTimer)
                L_TIMER_Stop(s.pCursorTimer);
            L_SEMA_SetPending(SEMA_TIMER_CHART3D_CURSOR);
            s.bGuiActivity = FALSE;
        } else if (w <= 0) {
            L_TASK_ExitIfStopped();
        }
        T_CHART_3D_vHandleMail();
    }
    if (s.pRenderTimer)
        L_TIMER_Stop(s.pRenderTimer);
}

void T_CHART_3D_vMain(void)
{
    T_CHART_3D_vInit();
    for (;;) {
        T_CHART_3D_vRunOnce();
        L_TASK_ExitIfStopped();
    }
}

// Fills the window with the highway colour table entry after setting custom colour 6, then sets
// colour 7 for the text. The localized text is centred on the highway centre offset, at about half
// the window height. Without a valid FCID_SNBS only the fill is drawn.
void T_CHART_3D_vChartLoading(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER ws)
{
    const WINDOW_LOCATION& w = ws->drawWindow;
    T_CHART_vSetDerizavoHighwayViewCustomColor(6);
    POINT corner{w.s32ClipLeft, w.s32ClipBottom};
    G_BOX_vDrawFilled(pBitmap, gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY], &corner,
                      (U32)(w.s32ClipRight - w.s32ClipLeft + 1), (U32)(w.s32ClipTop - w.s32ClipBottom + 1));
    S32 scale = 0;
    if (!H_DATABASE_bFetchValidS32(FCID_SNBS, &scale))
        return;
    NAV_VIEW_INFO nvi{};
    nvi.nChartScale = scale;
    nvi.bOldEyes = FALSE;
    T_CHART_vCalculateHighwayParameters(&nvi, w.s32ClipLeft, w.s32ClipRight, ws->currentLayer);
    T_CHART_vSetDerizavoHighwayViewCustomColor(7);
    const BYTE* text = reinterpret_cast<const BYTE*>(Loading_Charts[nCurrentLanguage()]);
    const FONT_DEF* font = U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr
                                                          : myriad_pro_bold_size17_font_def_ptr;
    const S32 height = w.s32ClipTop - w.s32ClipBottom + 1;
    POINT at{nvi.CenterOffset.x - (S32)((G_STRING_u32GetWidth(font, text) + 1) / 2),
             (height + 1 - (S32)G_STRING_u32GetHeight(font)) / 2};
    G_STRING_vPut(pBitmap, gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY], &at, font, text);
}

// No 3D data draws the 2D highway view and writes IBP3 FALSE. Data without a valid frame draws the
// loading screen. Otherwise the front buffer is copied under RES_CHART3D.
void T_CHART_3D_vDrawDerizavo(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER ws)
{
    if (!pBitmap || !ws)
        return;
    T_CHART_3D_STATE& s = S();
    if (!s.b3DDataAvailable) {
        T_CHART_vDrawHighwayView(pBitmap, ws);
        WriteIBP3(FALSE);
        return;
    }
    const WINDOW_LOCATION& w = ws->drawWindow;
    const S32 width = w.s32ClipRight - w.s32ClipLeft + 1;
    if (!s.bActiveBufferValid) {
        T_CHART_3D_vChartLoading(pBitmap, ws);
        WriteIBP3(TRUE);
        return;
    }
    BITMAP pane = *pBitmap;
    pane.s32ClipLeft = pane.s32ClipLeft_full_screen = w.s32ClipLeft;
    pane.s32ClipRight = pane.s32ClipRight_full_screen = w.s32ClipRight;
    pane.s32ClipTop = pane.s32ClipTop_full_screen = w.s32ClipTop;
    pane.s32ClipBottom = pane.s32ClipBottom_full_screen = w.s32ClipBottom;
    bool waiting = false;
    {
        L_MUTEX_Scope<RES_CHART3D> lock;
        const S32 frameWidth = s.ActiveNVI.nWindowWidth;
        // A frame rendered for another width is not copied. The loading screen is drawn instead,
        // after the mutex is released.
        if (frameWidth != width || width <= 0) {
            waiting = true;
        } else {
            const u16* src = reinterpret_cast<const u16*>(s.ActiveDisplay.FrontBuffer);
            U16* dst = reinterpret_cast<U16*>(pane.pBuffer);
            // At most 480 rows are copied, and columns are cut at the buffer's right edge. Source
            // rows lie frameWidth pixels apart; destination rows lie the full buffer width apart.
            const S32 rows = std::min<S32>(480, (S32)pane.pixels_high);
            const S32 cols = std::min<S32>(width, (S32)pane.__u32PixelWidthOfBuffer - w.s32ClipLeft);
            for (S32 y = 0; src && dst && y < rows && cols > 0; ++y)
                std::memcpy(dst + (size_t)y * pane.__u32PixelWidthOfBuffer + w.s32ClipLeft, src + (size_t)y * frameWidth,
                            (size_t)cols * sizeof(U16));
        }
    }
    if (waiting)
        T_CHART_3D_vChartLoading(&pane, ws);
    WriteIBP3(TRUE);
}
