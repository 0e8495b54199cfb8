/*
 * Builds key registration and unregistration messages for the keyboard task's mailbox, found under
 * FCID_TKBD, and posts them at priority 3 without waiting. Each message comes from H_MEMORY and is
 * filled field by field. After a successful send this code keeps no pointer to it; after a failed
 * send it frees it here.
 */
#include "ui/u_keyboard.h"

#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "platform/p_cmd_ids.h"

namespace {

constexpr PRIORITY kRegisterPriority = 3;

} // namespace

BOOLEAN U_KEYBOARD_bRegisterKeys(MBOX mboxOwner, U32 u32Keys, KEY_STATE state, BOOLEAN bRepeat, BOOLEAN bAccelerate,
                                 CURSOR_MODE cursorMode, KEY_USAGE usage)
{
    const MBOX kbd = U_TASK_MAILBOX_Find(FCID_TKBD);
    if (kbd == 0)
        return FALSE;
    // Placement new with empty parentheses value-initialises this plain struct, so flag and pass
    // start at zero before the named fields are set.
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_REGISTER_FOR_KEYS))) MSG_REGISTER_FOR_KEYS();
    msg->header.Cmd = CMD_ID_REGISTER_FOR_KEYS;
    msg->keys = u32Keys;
    msg->mailbox = mboxOwner;
    msg->state = state;
    msg->usage = usage;
    msg->cursor_mode = cursorMode;
    msg->repeat = bRepeat;
    msg->accelerate = bAccelerate;
    // Only a failed send frees the message here, because it never reached the keyboard task's
    // mailbox.
    if (L_MBOX_Send(kbd, &msg->header.msghdr, kRegisterPriority, 0) != lsOK) {
        H_MEMORY_vFree(msg);
        return FALSE;
    }
    return TRUE;
}

BOOLEAN U_KEYBOARD_bUnregisterKeys(MBOX mboxOwner, U32 u32Keys)
{
    const MBOX kbd = U_TASK_MAILBOX_Find(FCID_TKBD);
    if (kbd == 0)
        return FALSE;
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(MSG_UNREGISTER_FOR_KEYS))) MSG_UNREGISTER_FOR_KEYS();
    msg->header.Cmd = CMD_ID_UNREGISTER_FOR_KEYS;
    msg->keys = u32Keys;
    msg->mailbox = mboxOwner;
    if (L_MBOX_Send(kbd, &msg->header.msghdr, kRegisterPriority, 0) != lsOK) {
        H_MEMORY_vFree(msg);
        return FALSE;
    }
    return TRUE;
}
