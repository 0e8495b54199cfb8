/*
 * Reads the data-box selection settings from the dictionary and keeps a table of box renderers.
 * The selection table in use depends on INIP: the navigation keys when INIP holds a valid non-zero
 * value, the track-chart keys otherwise. A selection counts only when its setting holds a D_FCID
 * value that names an item which has been written. Renderer pointers are registered here under a
 * mutex and are handed out only when the dictionary's descriptor item holds that same pointer. The
 * blink flag is a single relaxed atomic that is not ordered against any other data.
 */
#include "core/h_databox.h"

#include <atomic>
#include <mutex>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"

const FOURCHARID fcidSelectionTrackChart[T_INFO_NUMBER_OF_BOXES] = {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4,
                                                                     FCID_SIS5};
const FOURCHARID fcidSelectionSonar[T_INFO_NUMBER_OF_BOXES] = {FCID_SIS1, FCID_SIS2, FCID_SIS3, FCID_SIS4,
                                                                FCID_SIS5};
const FOURCHARID fcidSelectionNavigation[T_INFO_NUMBER_OF_BOXES] = {FCID_SC50, FCID_SC51, FCID_SC52, FCID_SC53,
                                                                     FCID_SC54};

namespace {

// Read and written with relaxed order, so it carries only its own on/off value and publishes
// nothing else to the reading thread.
std::atomic<bool> s_bBlinkStateOn{false};

// Descriptor keys are those whose first character (the low byte) is 'B' or 'Q'; no other key may
// be registered or looked up.
bool IsDescriptorKey(FOURCHARID fcid)
{
    const char c = (char)(fcid & 0xFF);
    return c == 'B' || c == 'Q';
}

struct Renderer {
    FOURCHARID key;
    const void* pfn;
};
// Fixed capacity: once 64 distinct keys are held, registering a new key fails, but replacing the
// pointer of a known key still works.
constexpr size_t MAX_RENDERERS = 64;
std::mutex s_renderersLock;
Renderer s_renderers[MAX_RENDERERS];
size_t s_nRenderers = 0;

// Linear search under the same mutex that registration takes, so it never sees a half-written
// entry; null when the key was never registered or after a clear.
const void* RegisteredRenderer(FOURCHARID key)
{
    std::lock_guard<std::mutex> lock(s_renderersLock);
    for (size_t i = 0; i < s_nRenderers; i++)
        if (s_renderers[i].key == key)
            return s_renderers[i].pfn;
    return nullptr;
}

} // namespace

BOOLEAN T_INFO_bFCIDNonZero(FOURCHARID fcid)
{
    DB_DATA_TYPE v;
    BOOLEAN valid = FALSE;
    // Needs three things at once: the item was written, it has not timed out, and all 64 bits are
    // non-zero. A valid item holding 0 gives FALSE.
    return H_DATABASE_bFetch(fcid, &v, &valid, nullptr) && valid && v.u64Raw != 0 ? TRUE : FALSE;
}

const FOURCHARID* T_INFO_pCurrentSelection(void)
{
    return T_INFO_bFCIDNonZero(FCID_INIP) ? fcidSelectionNavigation : fcidSelectionTrackChart;
}

BOOLEAN T_INFO_bFCIDIsValidSelection(FOURCHARID fcidSetting)
{
    DB_DATA_TYPE v;
    DB_ATTRIBUTES attr{};
    // The setting must be typed D_FCID and name a non-zero key; the second fetch, with every
    // output null, only reports whether that named item has ever been written.
    if (!H_DATABASE_bFetch(fcidSetting, &v, nullptr, &attr) || attr.DataType != D_FCID || v.u32Val == 0)
        return FALSE;
    return H_DATABASE_bFetch(v.u32Val, nullptr, nullptr, nullptr);
}

BOOLEAN T_INFO_bFCIDIsValidBoxSelection(int nBox)
{
    if (nBox < 0 || nBox >= T_INFO_NUMBER_OF_BOXES)
        return FALSE;
    // The same box index picks from whichever table T_INFO_pCurrentSelection returns right now, so
    // the answer can change when INIP changes.
    return T_INFO_bFCIDIsValidSelection(T_INFO_pCurrentSelection()[nBox]);
}

FOURCHARID T_INFO_fcidSelectedBox(int nBox)
{
    if (nBox < 0 || nBox >= T_INFO_NUMBER_OF_BOXES)
        return 0;
    DB_DATA_TYPE v;
    DB_ATTRIBUTES attr{};
    if (!H_DATABASE_bFetch(T_INFO_pCurrentSelection()[nBox], &v, nullptr, &attr) || attr.DataType != D_FCID)
        return 0;
    return v.u32Val;
}

U32 T_INFO_u32XOrigin(void)
{
    S32 view = 0;
    if (!H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr))
        view = 0;
    const bool diagnostic = view == DIAGNOSTIC_SELF_TEST || view == DIAGNOSTIC_GPS_CARTOGRAPHY ||
                            view == DIAGNOSTIC_ACCESSORY_CATALOG;
    U32 option = DATA_BOXES_OFF;
    if (!H_DATABASE_bFetchU32(FCID_SDBO, &option, nullptr, nullptr))
        option = DATA_BOXES_OFF;
    // Boxes are shown only when SDBO is DATA_BOXES_ON or the current view is one of the three
    // diagnostic views; a CVEW that cannot be fetched counts as view 0.
    if (!diagnostic && option != DATA_BOXES_ON)
        return 0;
    // The chart without readouts has no column: nothing would fill the strip.
    if (view < 7 || (view >= 155 && view <= 159) || view == NO_INFO_CHART_VIEW_PRIORITY)
        return 0;
    const FOURCHARID* selection = T_INFO_pCurrentSelection();
    // The column width is returned as soon as any one of the five selections is valid; when none
    // is, the strip gets no width.
    for (int i = 0; i < T_INFO_NUMBER_OF_BOXES; i++)
        if (T_INFO_bFCIDIsValidSelection(selection[i]))
            return T_INFO_DATA_BOX_COLUMN_WIDTH;
    return 0;
}

BOOLEAN T_INFO_bBlinkState(void) { return s_bBlinkStateOn.load(std::memory_order_relaxed) ? TRUE : FALSE; }

void T_INFO_vSetBlinkState(BOOLEAN bOn) { s_bBlinkStateOn.store(bOn != FALSE, std::memory_order_relaxed); }

// A key that is already registered has its pointer replaced rather than added a second time; a
// non-descriptor key or a null pointer is refused.
BOOLEAN T_INFO_bRegisterBoxRenderer(FOURCHARID fcidDescriptor, const void* pfnRender)
{
    if (!IsDescriptorKey(fcidDescriptor) || pfnRender == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(s_renderersLock);
    for (size_t i = 0; i < s_nRenderers; i++) {
        if (s_renderers[i].key == fcidDescriptor) {
            s_renderers[i].pfn = pfnRender;
            return TRUE;
        }
    }
    if (s_nRenderers == MAX_RENDERERS)
        return FALSE;
    s_renderers[s_nRenderers++] = {fcidDescriptor, pfnRender};
    return TRUE;
}

const void* T_INFO_pBoxRenderer(FOURCHARID fcidDescriptor)
{
    if (!IsDescriptorKey(fcidDescriptor))
        return nullptr;
    DB_DATA_TYPE v;
    DB_ATTRIBUTES attr{};
    if (!H_DATABASE_bFetch(fcidDescriptor, &v, nullptr, &attr) || attr.DataType != D_POINTER || v.vpPointer == nullptr)
        return nullptr;
    const void* registered = RegisteredRenderer(fcidDescriptor);
    // The dictionary item must be typed D_POINTER and hold exactly the registered pointer, so a
    // pointer left behind by an older registration returns null.
    return registered == v.vpPointer ? registered : nullptr;
}

void T_INFO_vClearBoxRenderers(void)
{
    std::lock_guard<std::mutex> lock(s_renderersLock);
    // Only the count is reset; old entries stay in the array until later registrations overwrite
    // them.
    s_nRenderers = 0;
}
