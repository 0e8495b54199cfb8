// VIEW runs the hook before it steps to the next view (a full-screen preview
// closes first); EXIT and a VIEW still held do not.
#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "keys_support.h"
#include "kernel/h_memory.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_viewkey.h"
#include "ui/u_keyboard.h"

namespace {

int g_before = 0;

void Key(U32 key, KEY_STATE state)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MSG_KEY_CHANGE))) MSG_KEY_CHANGE();
    m->header.Cmd = CMD_ID_KEY_CHANGE;
    m->key = key;
    m->state = state;
    T_VIEWKEY_vHandleMessage(&m->header.msghdr);
}

TEST(ViewKeyHook, RunsBeforeVIEWStepsOn)
{
    keystest::InitKernelOnce();
    // The view VIEW steps on from, as the view task writes it at its start.
    H_DATABASE_vInit();
    H_DATABASE_bUpdateValueS32(FCID_CVEW, CHART_VIEW_PRIORITY, P_NORMAL);
    g_before = 0;
    T_VIEWKEY_vSetBeforeNextViewHook([] { ++g_before; });
    Key(KEY_VIEW, KEY_DOWN);
    EXPECT_EQ(0, g_before) << "not while VIEW is held";
    Key(KEY_VIEW, KEY_UP);
    EXPECT_EQ(1, g_before);
    Key(KEY_EXIT, KEY_DOWN);
    EXPECT_EQ(1, g_before);
    T_VIEWKEY_vSetBeforeNextViewHook(nullptr);
    Key(KEY_VIEW, KEY_DOWN);
    Key(KEY_VIEW, KEY_UP);
    EXPECT_EQ(1, g_before);
}

} // namespace
