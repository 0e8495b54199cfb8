// The language-mode question: moving between the international and the
// Asian language sets wipes the unit, so the user is asked first.
#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_menu_internal.h"
#include "ui/t_messagebox.h"

namespace tmenu {
std::atomic<BOOLEAN> bSwitchingLanguage{FALSE};
} // namespace tmenu

using namespace tmenu;

namespace {

constexpr U32 ASIAN_SET = 1;
constexpr PRIORITY WIPE_PRIORITY = 3;

// The last language seen that opened no question: what a cancel goes back to.
std::atomic<U32> s_u32LastLanguage{LANGUAGE_TURKISH};

U32 LanguageSet(void)
{
    U32 set = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_SLNS, &set, &valid, nullptr) || !valid)
        return 0;
    return set;
}

// Languages 22 to 26 make up the Asian set; the others the international one.
BOOLEAN InSet(U32 lang, U32 set)
{
    if (lang > LANGUAGE_ENGLISH_UNICODE)
        return FALSE;
    BOOLEAN asian = lang >= 22 ? TRUE : FALSE;
    return asian == (set == ASIAN_SET ? TRUE : FALSE) ? TRUE : FALSE;
}

// A text in a given language, not the current one.
const char* TextIn(const ARRAY_OF_STRING_PTRS& t, U32 lang)
{
    const char* s = t[lang];
    return s != nullptr ? s : "\0"; // empty in both encodings
}

} // namespace

void tmenu::StartLanguageMode(void)
{
    bSwitchingLanguage = FALSE;
    U32 lang = 0;
    BOOLEAN valid = FALSE;
    if (H_DATABASE_bFetchU32(FCID_SLNG, &lang, &valid, nullptr) && valid)
        s_u32LastLanguage = lang;
}

void tmenu::CheckLanguageMode(U32 u32Language)
{
    if (bSwitchingLanguage)
        return;
    U32 set = LanguageSet();
    BOOLEAN toAsian = set != ASIAN_SET && u32Language == LANGUAGE_ENGLISH_UNICODE ? TRUE : FALSE;
    BOOLEAN toInternational = set == ASIAN_SET && u32Language == LANGUAGE_ENGLISH ? TRUE : FALSE;
    if (!toAsian && !toInternational) {
        s_u32LastLanguage = u32Language;
        return;
    }
    bSwitchingLanguage = TRUE;
    // The question speaks the language just chosen.
    T_MESSAGEBOX_vSetupLanguageModeChangeWarnMessageWithTitle(
        TextIn(toAsian ? Asian_Mode : International_Mode, u32Language),
        TextIn(Change_Language_Set_Warning, u32Language), T_MENU_vCancelLanguageModeChange,
        T_MENU_vConfirmLanguageModeChange, TRUE, 0);
}

void T_MENU_vCancelLanguageModeChange(void)
{
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    U32 set = LanguageSet();
    U32 back = s_u32LastLanguage;
    if (!InSet(back, set))
        back = set == ASIAN_SET ? LANGUAGE_CHINESE_TRADITIONAL : LANGUAGE_TURKISH;
    H_DATABASE_bUpdateValueU32(FCID_SLNG, back, P_NORMAL);
    bSwitchingLanguage = FALSE;
}

void T_MENU_vConfirmLanguageModeChange(void)
{
    // The flag stays set: the unit is wiped and restarts.
    H_DATABASE_bUpdateValueU32(FCID_SLNS, LanguageSet() == ASIAN_SET ? 0 : ASIAN_SET, P_NORMAL);
    H_DATABASE_bUpdateEverythingBoolean(FCID_SDBV, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateValueBoolean(FCID_SRDF, TRUE, P_NORMAL);
    H_DATABASE_bUpdateValueBoolean(FCID_SSRD, TRUE, P_NORMAL);
    U32 nav = 0;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchU32(FCID_TNAV, &nav, &valid, nullptr) || !valid) {
        log_me("[%d]%s: no navigation task, store not wiped", __LINE__, __func__);
        return;
    }
    auto* msg = static_cast<GENERIC_MESSAGE*>(H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE)));
    if (msg == nullptr) {
        log_me("[%d]%s: no memory for the wipe request", __LINE__, __func__);
        return;
    }
    *msg = GENERIC_MESSAGE{};
    msg->Cmd = CMD_ID_NAV_WIPE_FLASH;
    if (L_MBOX_Send((MBOX)nav, &msg->msghdr, WIPE_PRIORITY, 0) != lsOK) {
        H_MEMORY_vFree(msg);
        log_me("[%d]%s: wipe request not sent", __LINE__, __func__);
    }
}
