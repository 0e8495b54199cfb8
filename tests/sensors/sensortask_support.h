// Test support of the sensor tasks: the kernel once per process, recording
// mailboxes standing in for the alarm, keyboard, menu and view tasks, mail
// to a task and what the recorders took in.
#pragma once
#include <mutex>
#include <new>
#include <vector>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "sensors/t_alarm.h"
#include "ui/u_menu.h"

namespace sensortest {

constexpr MBOX kAlarm = M_ALARM, kKeyboard = M_KEYB, kMenu = M_MENU;

inline void InitKernelOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
        L_MBOX_DefineSema(M_BATTERY, SEMA_MBOX_BATT);
        L_MBOX_DefineSema(M_WTEMP, SEMA_MBOX_WTEMP);
        L_MBOX_DefineSema(M_ACCESSORY, SEMA_MBOX_ACC);
    });
}

inline void Drain(MBOX box)
{
    while (MsgHeader* m = L_MBOX_Receive(box))
        H_MEMORY_vFree(m);
}

// Nothing left for the next test that reads these mailboxes.
inline void DrainRecorders()
{
    for (MBOX b : {kAlarm, kKeyboard, kMenu})
        Drain(b);
}

// A fresh dictionary with the recorders published under their keys.
inline void FreshDictionary()
{
    H_DATABASE_vInit();
    for (MBOX b : {kAlarm, kKeyboard, kMenu})
        Drain(b);
    H_DATABASE_bUpdateEverythingU32(FCID_TALR, kAlarm, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_TKBD, kKeyboard, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_TMNU, kMenu, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
}

inline void Send(MBOX to, CMD_ID cmd)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    m->Cmd = cmd;
    L_MBOX_Send(to, &m->msghdr, 3, 0);
}

// A notification as the dictionary sends it.
inline void SendNewData(MBOX to, FOURCHARID id, DB_DATA_TYPE v, BOOLEAN valid)
{
    auto* m = new (H_MEMORY_pvMalloc(sizeof(MESSAGE_NEW_DATA))) MESSAGE_NEW_DATA();
    m->Header.Cmd = CMD_ID_NEW_DATA;
    m->FourCharId = id;
    m->dbValue = v;
    m->bValid = valid;
    L_MBOX_Send(to, &m->Header.msghdr, 3, 0);
}

// What the alarm task was sent: +slot for a raise, -slot for a withdrawal.
struct AlarmMail {
    int slot;
    std::string text;
    TONE_SEQUENCE tone;
};
inline std::vector<AlarmMail> AlarmMails()
{
    std::vector<AlarmMail> out;
    while (MsgHeader* m = L_MBOX_Receive(kAlarm)) {
        auto* g = reinterpret_cast<GENERIC_MESSAGE*>(m);
        if (g->Cmd == CMD_ID_SET_ALARM) {
            auto* s = reinterpret_cast<ALARM_SET_MESSAGE*>(m);
            out.push_back({(int)s->Priority, s->pMessageString ? s->pMessageString : "", s->InitialToneID});
        } else if (g->Cmd == CMD_ID_CLEAR_ALARM) {
            out.push_back({-(int)reinterpret_cast<ALARM_CLEAR_MESSAGE*>(m)->Priority, "", TONE_USE_CUSTOM});
        }
        H_MEMORY_vFree(m);
    }
    return out;
}
inline std::vector<int> AlarmSlots()
{
    std::vector<int> out;
    for (const AlarmMail& a : AlarmMails())
        out.push_back(a.slot);
    return out;
}

// The menu items registered since the last call.
inline std::vector<MSG_ADD_MENU_ITEM> MenuItems()
{
    std::vector<MSG_ADD_MENU_ITEM> out;
    while (MsgHeader* m = L_MBOX_Receive(kMenu)) {
        if (reinterpret_cast<GENERIC_MESSAGE*>(m)->Cmd == CMD_ID_REGISTER_MENU_ITEM)
            out.push_back(*reinterpret_cast<MSG_ADD_MENU_ITEM*>(m));
        H_MEMORY_vFree(m);
    }
    return out;
}

inline float F(FOURCHARID id, BOOLEAN* valid = nullptr, DB_ATTRIBUTES* attr = nullptr)
{
    float v = -999.0f;
    H_DATABASE_bFetchFloat(id, &v, valid, attr);
    return v;
}
inline U32 U(FOURCHARID id)
{
    U32 v = 0xDEAD;
    H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
    return v;
}
inline bool Exists(FOURCHARID id) { return H_DATABASE_bFetch(id, nullptr, nullptr, nullptr) == TRUE; }

} // namespace sensortest
