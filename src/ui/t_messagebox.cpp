/*
 * Runs the message-box task. Other tasks queue confirmation boxes, pane-bound local boxes and
 * timed notes into three linked lists in s_boxes. The task's key handler and its two view layers
 * consume these lists. Queue changes take the RES_MESSAGEBOX_CONF mutex; draws try it only for a
 * bounded time and skip the frame if they cannot get it. Answers pop the head box and run its
 * chosen callback, and keys are re-registered to suit the heads of the queues. The map-update box
 * moves through states kept in FCID_IBMU and is drawn from the text built in s_boxes.cMessage.
 */
#include "ui/t_messagebox.h"
#include "kernel/l_seam.h"
#include "ui/t_messagebox_internal.h"

#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/h_databox.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "kernel/h_tick.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"

namespace tmessagebox {
MESSAGEBOX_TASK_STATE s_boxes;
} // namespace tmessagebox

using tmessagebox::s_boxes;

namespace {

constexpr U32 kBoxKeys = 0xFF6F; // every key but the cursor and MARK
// Used to release whichever key set is held in one unregister call.
constexpr U32 kAllKeys = 0xFFFE;
// Draw layers wait at most this many ticks for the queue lock, then skip the frame rather than
// stall drawing.
constexpr TICKS kDrawLockTicks = 100;

// Recursive per task: a nested lock (-23) needs its own unlock too.
struct QueueLock {
    // True only when this object got the lock, a nested take included. The destructor unlocks only
    // then, so a timed-out draw lock never unlocks a mutex held by another task.
    bool held;
    explicit QueueLock(bool wait = true)
    {
        ERC e = wait ? L_MUTEX_LockWait(RES_MESSAGEBOX_CONF) : L_MUTEX_LockTime(RES_MESSAGEBOX_CONF, kDrawLockTicks);
        held = (e == 0 || e == -lsMUTEX_NESTED);
    }
    ~QueueLock()
    {
        if (held)
            L_MUTEX_Unlock(RES_MESSAGEBOX_CONF);
    }
};

// Indexes the language table directly by nCurrentLanguage().
const char* Text(const ARRAY_OF_STRING_PTRS& obj) { return obj[nCurrentLanguage()]; }

// Byte size of a text in the current encoding, its end included.
U32 TextBytes(const char* p)
{
    // In a two-byte language the end is a pair of zero bytes at an even offset. A text of 3 wide
    // characters (6 bytes) gives 8.
    if (!U_WSTRING_bIsUnicodeLanguage())
        return (U32)strlen(p) + 1;
    U32 n = 0;
    while (p[n] != 0 || p[n + 1] != 0)
        n += 2;
    return n + 2;
}

// Allocates without waiting: when memory is short it returns NULL instead of blocking, and callers
// treat that as a failed add.
char* CopyText(const char* p)
{
    U32 n = TextBytes(p);
    char* out = static_cast<char*>(H_MEMORY_pvMallocNoWait(n));
    if (out != nullptr)
        memcpy(out, p, n);
    return out;
}

// A zeroed queue node holding its own copy of the statement; NULL when
// either allocation fails. Nodes are plain records, so zeroing is their
// initialisation.
template <class Node>
Node* NewNode(const char* pStatement)
{
    auto* n = static_cast<Node*>(H_MEMORY_pvMallocNoWait(sizeof(Node)));
    if (n == nullptr)
        return nullptr;
    memset(n, 0, sizeof *n);
    // pStatementSource keeps the caller's pointer and u32Language the language current at the add,
    // so the draw can find the same text in a later language. pStatement is the node's own copy.
    n->pStatementSource = pStatement;
    n->u32Language = nCurrentLanguage();
    if (pStatement != nullptr) {
        n->pStatement = CopyText(pStatement);
        if (n->pStatement == nullptr) {
            H_MEMORY_vFree(n);
            return nullptr;
        }
    }
    return n;
}

// A text the box took, in the language current now (see pStatementSource).
template <class Node>
const char* Shown(const Node* n, const char* p)
{
    return U_LANGUAGE_pcSameTextIn(p, n->u32Language, nCurrentLanguage());
}

// The statement as drawn: the caller's object text in the current language,
// else the box's own copy (a composed text).
template <class Node>
const char* ShownStatement(const Node* n)
{
    // When the text is found under another language, that text is drawn. When the call returns the
    // source pointer unchanged, the owned copy is drawn instead; this covers composed texts and a
    // NULL source.
    const char* now = U_LANGUAGE_pcSameTextIn(n->pStatementSource, n->u32Language, nCurrentLanguage());
    return now != n->pStatementSource ? now : n->pStatement;
}

// Two NULLs match, but NULL never matches a text. Otherwise the byte lengths (terminator included)
// and the bytes must agree, so a caller can remove a box by passing a different copy of the same
// text.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    U32 n = TextBytes(a);
    return n == TextBytes(b) && memcmp(a, b, n) == 0;
}

void FreeText(char* p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
}

// Every line slot is freed; unused slots are NULL because the node was zeroed.
void FreeConf(MESSAGEBOX_CONF_NODE* n)
{
    for (U32 i = 0; i < MESSAGEBOX_MAX_INPUT_LINES; i++)
        FreeText(n->apMultiLineStatement[i]);
    FreeText(n->pStatement);
    H_MEMORY_vFree(n);
}

void FreeLocal(MESSAGEBOX_LOCAL_CONF_NODE* n)
{
    FreeText(n->pStatement);
    H_MEMORY_vFree(n);
}

void FreeInfo(MESSAGEBOX_INFO_NODE* n)
{
    FreeText(n->pStatement);
    H_MEMORY_vFree(n);
}

// Walks to the tail, so boxes show in the order they were added; each add costs a walk of the
// whole queue.
template <typename N>
void Append(N** head, N* node)
{
    while (*head != nullptr)
        head = &(*head)->pNext;
    *head = node;
}

// Unlinks the head without freeing it.
template <typename N>
N* PopHead(N** head)
{
    N* n = *head;
    if (n != nullptr)
        *head = n->pNext;
    return n;
}

// Both flags are cleared even when nothing was registered.
void ReleaseKeys()
{
    if (s_boxes.bKeysRegistered)
        U_KEYBOARD_bUnregisterKeys(M_MESSAGEBOX, kAllKeys);
    s_boxes.bKeysRegistered = FALSE;
    s_boxes.bLocalKeysRegistered = FALSE;
}

// Box keys already held are kept. Otherwise any local set is dropped, then the non-cursor keys and
// the four-way cursor are registered at dialog priority. The flag is set only when both succeed,
// and DrawConf calls this on every frame.
void TakeBoxKeys()
{
    if (s_boxes.bKeysRegistered && !s_boxes.bLocalKeysRegistered)
        return;
    ReleaseKeys();
    if (U_KEYBOARD_bRegisterKeys(M_MESSAGEBOX, kBoxKeys, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                                 REGISTER_DIALOG_BOX) &&
        U_KEYBOARD_bRegisterKeys(M_MESSAGEBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_DIALOG_BOX))
        s_boxes.bKeysRegistered = TRUE;
}

// A local box takes only the cursor, and at view priority rather than dialog priority.
void TakeLocalKeys()
{
    if (s_boxes.bKeysRegistered && s_boxes.bLocalKeysRegistered)
        return;
    ReleaseKeys();
    if (U_KEYBOARD_bRegisterKeys(M_MESSAGEBOX, KEY_CURSOR, KEY_DOWN, TRUE, TRUE, CURSOR_4, REGISTER_VIEW)) {
        s_boxes.bKeysRegistered = TRUE;
        s_boxes.bLocalKeysRegistered = TRUE;
    }
}

// Keys follow the queues: box keys, local keys or none.
void KeysFollowQueues()
{
    // A queued confirmation box takes its keys at its own draw, so nothing is changed while one is
    // queued.
    if (s_boxes.pConf != nullptr)
        return;
    if (s_boxes.pLocalConf != nullptr)
        TakeLocalKeys();
    else
        ReleaseKeys();
}

void Click(bool good) { L_SEMA_Signal(good ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// A box with no callback for the chosen answer still gives the good key click.
void RunOrClick(MESSAGEBOX_ACTION fn)
{
    if (fn != nullptr)
        fn();
    else
        Click(true);
}

bool IsImageKind(MESSAGE_BOX_TYPE t)
{
    return t == MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE ||
           t == MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED ||
           t == MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED_SCREEN_WIDE;
}

// A timer of 0 never expires. The first call arms the deadline at now plus u32Timer seconds,
// moving 0 to 1 because 0 means not yet armed. Later calls compare by signed difference, so a wrap
// of the millisecond counter does not end a box early. For example, timer 5 at now 1000 expires at
// 6000, and at 6001 the difference is 1.
bool ExpiredNow(U32* pExpire, U32 u32Timer)
{
    if (u32Timer == 0)
        return false;
    U32 now = H_TICK_u32ReadFreeRunningTimerInMilliSeconds();
    if (*pExpire == 0) {
        *pExpire = now + u32Timer * 1000;
        if (*pExpire == 0)
            *pExpire = 1;
        return false;
    }
    return (S32)(now - *pExpire) > 0;
}

// Returns 0 when the fetch fails.
U32 FetchIbmu()
{
    U32 v = 0;
    H_DATABASE_bFetchU32(FCID_IBMU, &v, nullptr, nullptr);
    return v;
}

// The map-update state lives in the database, so key handling, drawing and
// T_MESSAGEBOX_vSetupUpdateBaseMapDialog all read the same value.
void WriteIbmu(U32 v) { H_DATABASE_bUpdateEverythingU32(FCID_IBMU, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

// The installed set's data version and the copy's progress come from the
// chart library above, once it installed them.
U32 (*s_pfnBaseMapPercent)(void) = nullptr;
// Both hooks stay NULL until the setters below are called; until then the version and percentage
// read as 0.
U32 (*s_pfnBaseMapVersion)(void) = nullptr;
U32 InstalledMapDataVersion() { return s_pfnBaseMapVersion != nullptr ? s_pfnBaseMapVersion() : 0; }
U32 UpdatePercent() { return s_pfnBaseMapPercent != nullptr ? s_pfnBaseMapPercent() : 0; }

// Fills "#" with the map name (plus " %d" of a version above 1) and
// "#.###" with a version; bounded by the message buffer.
void FillTemplate(const char* tmpl, const char* name, const U32* nameVersions, const U32* versions)
{
    size_t out = 0;
    int nameSlot = 0, versionSlot = 0;
    // Copies as much of s as fits, always leaving one byte for the terminator written at the end.
    auto put = [&](const char* s) {
        while (*s != 0 && out + 1 < sizeof s_boxes.cMessage)
            s_boxes.cMessage[out++] = *s++;
    };
    for (const char* p = tmpl; *p != 0 && out + 1 < sizeof s_boxes.cMessage; p++) {
        if (*p != '#') {
            s_boxes.cMessage[out++] = *p;
            continue;
        }
        char buf[32];
        if (strncmp(p, "#.###", 5) == 0) {
            // Each placeholder kind reads its values in order, and any slot past the second reuses
            // the second. In "Replace # version #.### with # version #.###", the first name gets
            // names[0] and versions[0], and the second gets names[1] and versions[1].
            U32 v = versions[versionSlot < 2 ? versionSlot : 1];
            versionSlot++;
            // A version is shown in thousandths: 4250 prints as 4.250.
            snprintf(buf, sizeof buf, "%1u.%03u", v / 1000, v % 1000);
            put(buf);
            // Skips the rest of "#.###"; the loop's p++ steps over its last character.
            p += 4;
        } else {
            put(name);
            U32 v = nameVersions[nameSlot < 2 ? nameSlot : 1];
            nameSlot++;
            // A name version of 0 or 1 adds nothing after the name.
            if (v > 1) {
                snprintf(buf, sizeof buf, " %u", v);
                put(buf);
            }
        }
    }
    s_boxes.cMessage[out] = 0;
}

// In a two-byte language the text is built narrow from fixed strings, or for an abort from the
// English entry, and widened in place at the end. Other languages take the template from the
// language tables. Asking names two versions of each kind, while confirmation and progress use the
// new version twice. bBasemapMessageSetup tells DrawConf the text is ready.
void BuildBaseMapText(U32 ibmu)
{
    const bool wide = U_WSTRING_bIsUnicodeLanguage();
    const char* name = wide ? "Corvell Basemap" : Text(Shoalbook);
    const char* tmpl = nullptr;
    if (ibmu == IBMU_ASKING) {
        tmpl = wide ? "Losing power during this process may corrupt the unit and require shipment to Corvell Service "
                      "which is not covered under the warranty.  Replace # version #.### with # version #.### from "
                      "MMC/SD card?"
                    : Text(Basemap_Update);
        const U32 names[2] = {InstalledMapDataVersion(), s_boxes.u32MinorVersion};
        const U32 versions[2] = {s_boxes.u32CurrentBaseMap, s_boxes.u32NewBaseMap};
        FillTemplate(tmpl, name, names, versions);
    } else {
        if (ibmu == IBMU_CONFIRMED) {
            // A new version lower than the current one picks the downgrade abort text.
            const ARRAY_OF_STRING_PTRS& obj =
                s_boxes.u32NewBaseMap < s_boxes.u32CurrentBaseMap ? Abort_Basemap_Downgrade : Abort_Basemap_Update;
            tmpl = wide ? obj[LANGUAGE_ENGLISH] : Text(obj);
        } else {
            tmpl = wide ? "Updating # to version #.###. Do not interrupt this operation!" : Text(Updating_Basemap);
        }
        const U32 names[2] = {s_boxes.u32MinorVersion, s_boxes.u32MinorVersion};
        const U32 versions[2] = {s_boxes.u32NewBaseMap, s_boxes.u32NewBaseMap};
        FillTemplate(tmpl, name, names, versions);
        if (ibmu == IBMU_UPDATING) {
            // u32LastPercent lets DrawConf rebuild the text only when the percentage moves; a
            // reading of 42 appends "  42%".
            s_boxes.u32LastPercent = UpdatePercent();
            size_t len = strlen(s_boxes.cMessage);
            snprintf(s_boxes.cMessage + len, sizeof s_boxes.cMessage - len, "  %u%c", s_boxes.u32LastPercent, '%');
        }
    }
    if (wide)
        U_WSTRING_vReplaceNarrowWithWide(s_boxes.cMessage, sizeof s_boxes.cMessage);
    s_boxes.bBasemapMessageSetup = TRUE;
}

// Pops the head confirmation box, frees it; the caller closes.
void PopConf()
{
    MESSAGEBOX_CONF_NODE* n = PopHead(&s_boxes.pConf);
    if (n != nullptr)
        FreeConf(n);
}

void PopLocal()
{
    MESSAGEBOX_LOCAL_CONF_NODE* n = PopHead(&s_boxes.pLocalConf);
    if (n != nullptr)
        FreeLocal(n);
}

// One step of the map-update question: `go` moves it on to `next`,
// `cancel` closes it. Returns true when the box closes.
bool BaseMapStep(bool go, bool cancel, U32 next)
{
    // Moving on stores the next state and rebuilds the text for it; the box stays open.
    if (go) {
        WriteIbmu(next);
        BuildBaseMapText(next);
        Click(true);
        return false;
    }
    // A cancel returns the state to asking so that a later dialog can open, and clears the text
    // flag so that dialog builds its text anew.
    if (cancel) {
        WriteIbmu(IBMU_ASKING);
        Click(true);
        s_boxes.bBasemapMessageSetup = FALSE;
        PopConf();
        return true;
    }
    Click(false);
    return false;
}

// Returns true when the answer closes the box.
bool AnswerBaseMap(const MSG_KEY_CHANGE* key)
{
    // While asking, east moves on and west or EXIT cancels. On the confirmation step the sides
    // swap: west moves on to updating, and east or EXIT cancels. While updating, every key is
    // refused.
    const bool east = key->key == KEY_CURSOR && key->cursor == CURSOR_EAST;
    const bool west = key->key == KEY_CURSOR && key->cursor == CURSOR_WEST;
    const bool exitKey = key->key == KEY_EXIT;
    switch (FetchIbmu()) {
    case IBMU_ASKING:
        return BaseMapStep(east, west || exitKey, IBMU_CONFIRMED);
    case IBMU_CONFIRMED:
        return BaseMapStep(west, east || exitKey, IBMU_UPDATING);
    case IBMU_UPDATING:
        Click(false);
        return false;
    // Any other state ignores the key without a click; the finished state is handled by DrawConf.
    default:
        return false;
    }
}

// Called only while a confirmation box is queued; n is the head.
bool AnswerConf(const MSG_KEY_CHANGE* key)
{
    MESSAGEBOX_CONF_NODE* n = s_boxes.pConf;
    if (n->eType == MESSAGE_BOX_TYPE_UPDATE_BASE_MAP)
        return AnswerBaseMap(key);
    // EXIT always closes the box. The left action runs before the pop, so it may change the
    // queues, and the head is checked again before popping.
    if (key->key == KEY_EXIT) {
        RunOrClick(n->pNo);
        // The callback may have removed or queued boxes; pop only this one.
        if (s_boxes.pConf == n)
            PopConf();
        return true;
    }
    if (key->key == KEY_CURSOR && key->cursor == CURSOR_EAST) {
        // East is refused for a cancel-only box and for an image box without a right action.
        // Otherwise the box is popped before its action runs.
        if ((IsImageKind(n->eType) && n->pYes == nullptr) || n->eType == MESSAGE_BOX_TYPE_CANCEL_ONLY) {
            Click(false);
            return false;
        }
        MESSAGEBOX_ACTION fn = n->pYes;
        PopConf();
        RunOrClick(fn);
        return true;
    }
    if (key->key == KEY_CURSOR && key->cursor == CURSOR_WEST) {
        if (IsImageKind(n->eType) && n->pNo == nullptr) {
            Click(false);
            return false;
        }
        // West runs the left action if there is one. A left label without an action just closes
        // with a good click, and with neither the key is refused.
        if (n->pNo != nullptr) {
            MESSAGEBOX_ACTION fn = n->pNo;
            PopConf();
            fn();
            return true;
        }
        if (n->pLeftChoice != nullptr) {
            PopConf();
            Click(true);
            return true;
        }
        Click(false);
        return false;
    }
    Click(false);
    return false;
}

// East always closes a local box, even one without a right label. West closes it when it has a
// left action, label or icon.
bool AnswerLocal(const MSG_KEY_CHANGE* key)
{
    MESSAGEBOX_LOCAL_CONF_NODE* n = s_boxes.pLocalConf;
    if (key->key == KEY_CURSOR && key->cursor == CURSOR_EAST) {
        MESSAGEBOX_ACTION fn = n->pYes;
        PopLocal();
        RunOrClick(fn);
        return true;
    }
    if (key->key == KEY_CURSOR && key->cursor == CURSOR_WEST) {
        if (n->pNo != nullptr) {
            MESSAGEBOX_ACTION fn = n->pNo;
            PopLocal();
            fn();
            return true;
        }
        if (n->pLeftChoice != nullptr || n->pLeftIcon != nullptr) {
            PopLocal();
            Click(true);
            return true;
        }
    }
    Click(false);
    return false;
}

// Only key-down events are answered. Callbacks run with the lock held; since the lock is
// recursive, they may add or remove boxes. Keys are dropped and re-derived inside the lock, and
// the view update goes out only after the lock is released.
void HandleKey(const MSG_KEY_CHANGE* key)
{
    if (key->state != KEY_DOWN)
        return;
    bool closed = false;
    {
        QueueLock lock;
        if (s_boxes.pConf != nullptr)
            closed = AnswerConf(key);
        else if (s_boxes.pLocalConf != nullptr)
            closed = AnswerLocal(key);
        if (closed) {
            ReleaseKeys();
            KeysFollowQueues();
        }
    }
    if (closed)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Confirmation boxes and notes draw on MESSAGEBOX_LAYER and local boxes on SWEEP_NOTE_LAYER, both
// for every view.
void RegisterLayers()
{
    U_VIEW_bRegisterLayer(T_MESSAGEBOX_vDrawMessageBoxLayer, MESSAGEBOX_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    U_VIEW_bRegisterLayer(T_MESSAGEBOX_vDrawLocalMessageBoxLayer, SWEEP_NOTE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
}

// The font follows the text encoding, since two-byte languages need the wider glyph set.
const FONT_DEF* Regular17()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_size17_font_def_ptr;
}

// Called each frame with the lock held, for the head box only. Conf and warn boxes take a fixed
// title, while custom, special-warn and image boxes show the caller's title. All other types have
// none.
void DrawConf(BITMAP* pBitmap, MESSAGEBOX_CONF_NODE* n)
{
    const char* title = nullptr;
    switch (n->eType) {
    case MESSAGE_BOX_TYPE_CONF:
        title = Text(Confirm);
        break;
    case MESSAGE_BOX_TYPE_WARN:
        title = Text(Warning1);
        break;
    case MESSAGE_BOX_TYPE_CONF_CUSTOM:
    case MESSAGE_BOX_TYPE_WARN_SPECIAL:
        title = Shown(n, n->pTitle);
        break;
    default:
        if (IsImageKind(n->eType))
            title = Shown(n, n->pTitle);
        break;
    }
    // Basic and popup boxes take no keys. Every other head box claims the box keys on each draw,
    // which is also how keys come back after a local box held them.
    if (n->eType != MESSAGE_BOX_TYPE_BASIC && n->eType != MESSAGE_BOX_TYPE_BT_MSG_POPUP)
        TakeBoxKeys();

    if (n->eType == MESSAGE_BOX_TYPE_UPDATE_BASE_MAP) {
        U32 ibmu = FetchIbmu();
        // The finished state is closed from the draw side: the state goes back to asking, the box
        // is popped, keys follow the queues, and a redraw is asked for.
        if (ibmu == IBMU_FINISHED) {
            s_boxes.bBasemapMessageSetup = FALSE;
            s_boxes.cMessage[0] = 0;
            WriteIbmu(IBMU_ASKING);
            PopConf();
            ReleaseKeys();
            KeysFollowQueues();
            L_SEMA_Signal(SEMA_VIEW_UPDATE);
            return;
        }
        // The text is rebuilt when it is not yet set up, or while updating when the percentage has
        // moved. Both choices are hidden while updating.
        if (!s_boxes.bBasemapMessageSetup || (ibmu == IBMU_UPDATING && UpdatePercent() != s_boxes.u32LastPercent))
            BuildBaseMapText(ibmu);
        const bool choices = ibmu != IBMU_UPDATING;
        U_DIALOG_vDrawDialogWithConfirm(pBitmap, nullptr, s_boxes.cMessage, Regular17(), Text(No), Text(Yes),
                                        JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, choices, choices, FALSE, 0);
        return;
    }
    // The timer is armed at the first draw, so a box waiting behind another does not count down.
    if (ExpiredNow(&n->u32TimerExpire, n->u32Timer)) {
        PopConf();
        ReleaseKeys();
        KeysFollowQueues();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    // A plain image box centres its text. The other two image kinds left-justify it, and the
    // screen-wide one centres the box on the screen.
    if (IsImageKind(n->eType)) {
        JUSTIFICATION text = n->eType == MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE ? JUSTIFICATION_CENTER
                                                                                  : JUSTIFICATION_LEFT;
        JUSTIFICATION box = n->eType == MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED_SCREEN_WIDE
                                ? JUSTIFICATION_SCREEN_CENTER
                                : JUSTIFICATION_CENTER;
        U_DIALOG_vDrawDialogWithFixedImage(pBitmap, title, n->apMultiLineStatement, n->u32NumberOfInputLines,
                                           Regular17(), Shown(n, n->pLeftChoice), Shown(n, n->pRightChoice), text, box,
                                           n->pLeftChoice != nullptr, n->pRightChoice != nullptr, FALSE, 0, n->pIcon);
        return;
    }
    // Basic boxes pass the No and Yes texts but disable both choices.
    const bool basic = n->eType == MESSAGE_BOX_TYPE_BASIC;
    U_DIALOG_vDrawDialogWithConfirm(pBitmap, title, ShownStatement(n), Regular17(),
                                    basic ? Text(No) : Shown(n, n->pLeftChoice), basic ? Text(Yes) : Shown(n, n->pRightChoice), JUSTIFICATION_CENTER, JUSTIFICATION_CENTER,
                                    !basic && n->pLeftChoice != nullptr, !basic && n->pRightChoice != nullptr, FALSE,
                                    0);
}

// What every box with choices carries.
template <class Node>
void FillChoices(Node* n, const char* pTitle, const char* pLeftChoice, const char* pRightChoice,
                 MESSAGEBOX_ACTION pfLeftAction, MESSAGEBOX_ACTION pfRightAction, U32 u32Timer, MESSAGE_BOX_TYPE eType)
{
    n->pTitle = pTitle;
    n->pLeftChoice = pLeftChoice;
    n->pRightChoice = pRightChoice;
    // The left action is stored as pNo and the right as pYes; the answers use these names.
    n->pNo = pfLeftAction;
    n->pYes = pfRightAction;
    n->u32Timer = u32Timer;
    n->TextJustification = JUSTIFICATION_CENTER;
    n->eType = eType;
}

// A confirmation node with one statement, or with statement lines (each
// cut to a line's bytes; the first is also the statement); NULL when the
// memory runs out.
MESSAGEBOX_CONF_NODE* NewConf(const char* pStatement, const char* const* pLines, U32 u32Lines)
{
    auto* n = NewNode<MESSAGEBOX_CONF_NODE>(nullptr);
    if (n == nullptr)
        return nullptr;
    if (pLines != nullptr) {
        const bool wide = U_WSTRING_bIsUnicodeLanguage();
        for (U32 i = 0; i < u32Lines; i++) {
            // Each line buffer has two spare zeroed bytes, so a line cut in either encoding still
            // ends in zeros.
            char* line = static_cast<char*>(H_MEMORY_pvMallocNoWait(MESSAGEBOX_MAX_LINE_BYTES + 2));
            if (line == nullptr) {
                FreeConf(n);
                return nullptr;
            }
            memset(line, 0, MESSAGEBOX_MAX_LINE_BYTES + 2);
            U_WSTRING_vw_strncpy(line, pLines[i] != nullptr ? pLines[i] : "", MESSAGEBOX_MAX_LINE_BYTES, wide);
            n->apMultiLineStatement[i] = line;
        }
        pStatement = n->apMultiLineStatement[0];
    }
    // Multi-line boxes keep no source pointer; their pStatement is a copy of the first line, which
    // the removal by statement compares against.
    n->pStatementSource = pLines == nullptr ? pStatement : nullptr;
    n->pStatement = CopyText(pStatement);
    if (n->pStatement == nullptr) {
        FreeConf(n);
        return nullptr;
    }
    // The single-statement form passes 1 and makes no line buffers.
    n->u32NumberOfInputLines = u32Lines;
    return n;
}


} // namespace

// A NULL statement adds nothing, and a failed allocation drops the box without a log. Title and
// choice texts are stored as pointers, so they must outlive the box. No redraw is signalled here.
void T_MESSAGEBOX_vAddMessageBox(const char* pTitle, const char* pStatement, const char* pLeftChoice,
                                 const char* pRightChoice, MESSAGEBOX_ACTION pfLeftAction,
                                 MESSAGEBOX_ACTION pfRightAction, U32 u32Timer, MESSAGE_BOX_TYPE eType)
{
    if (pStatement == nullptr)
        return;
    QueueLock lock;
    MESSAGEBOX_CONF_NODE* n = NewConf(pStatement, nullptr, 1);
    if (n == nullptr)
        return;
    FillChoices(n, pTitle, pLeftChoice, pRightChoice, pfLeftAction, pfRightAction, u32Timer, eType);
    Append(&s_boxes.pConf, n);
}

void T_MESSAGEBOX_vAddMessageBoxWithIcon(const char* pTitle, const char* const* pStatementLines,
                                         const char* pLeftChoice, const char* pRightChoice,
                                         MESSAGEBOX_ACTION pfLeftAction, MESSAGEBOX_ACTION pfRightAction,
                                         U32 u32Timer, const ICON* pIcon, U32 u32NumberOfInputLines,
                                         MESSAGE_BOX_TYPE eType)
{
    // An empty or missing line array adds nothing; more lines than MESSAGEBOX_MAX_INPUT_LINES are
    // cut to that count.
    if (pStatementLines == nullptr || u32NumberOfInputLines == 0)
        return;
    if (u32NumberOfInputLines > MESSAGEBOX_MAX_INPUT_LINES)
        u32NumberOfInputLines = MESSAGEBOX_MAX_INPUT_LINES;
    QueueLock lock;
    MESSAGEBOX_CONF_NODE* n = NewConf(nullptr, pStatementLines, u32NumberOfInputLines);
    if (n == nullptr)
        return;
    FillChoices(n, pTitle, pLeftChoice, pRightChoice, pfLeftAction, pfRightAction, u32Timer, eType);
    n->pIcon = pIcon;
    Append(&s_boxes.pConf, n);
}

// Unlike the other adders, this one accepts a NULL statement; NewNode then keeps no copy.
void T_MESSAGEBOX_vAddLocalConfMessageBox(const char* pTitle, const char* pStatement, const char* pLeftChoice,
                                          const char* pRightChoice, MESSAGEBOX_ACTION pfLeftAction,
                                          MESSAGEBOX_ACTION pfRightAction, U32 u32Timer, MESSAGE_BOX_TYPE eType,
                                          FOURCHARID u32Fcid, SPLIT_WINDOW_TYPE eSplit, const ICON* pStatementIcon,
                                          const ICON* pLeftIcon, const ICON* pRightIcon)
{
    QueueLock lock;
    auto* n = NewNode<MESSAGEBOX_LOCAL_CONF_NODE>(pStatement);
    if (n == nullptr) {
        log_me("[%d]%s: no memory for a local box", __LINE__, __func__);
        return;
    }
    FillChoices(n, pTitle, pLeftChoice, pRightChoice, pfLeftAction, pfRightAction, u32Timer, eType);
    n->u32SplitSizeFcid = u32Fcid;
    n->eViewSplit = eSplit;
    n->pStatementIcon = pStatementIcon;
    n->pLeftIcon = pLeftIcon;
    n->pRightIcon = pRightIcon;
    Append(&s_boxes.pLocalConf, n);
}

// Notes take no keys and are drawn over the head confirmation box until their timer runs out.
void T_MESSAGEBOX_vAddInfo(const char* pStatement, U32 u32Timer, INFO_ICON_TYPE eIcon)
{
    if (pStatement == nullptr)
        return;
    QueueLock lock;
    auto* n = NewNode<MESSAGEBOX_INFO_NODE>(pStatement);
    if (n == nullptr)
        return;
    n->eIcon = eIcon;
    n->u32Timer = u32Timer;
    Append(&s_boxes.pInfo, n);
}

// The No label appears only when the left choice is allowed. pNo is stored either way and still
// runs on EXIT or West.
void T_MESSAGEBOX_vSetupConfMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                             BOOLEAN bLeftChoiceAllowed, U32 u32Timer)
{
    T_MESSAGEBOX_vAddMessageBox(Text(Confirm), pStatement, bLeftChoiceAllowed ? Text(No) : nullptr, Text(Yes), pNo,
                                pYes, u32Timer, MESSAGE_BOX_TYPE_CONF);
}

void T_MESSAGEBOX_vSetupConfMessageNoTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                           BOOLEAN bLeftChoiceAllowed, U32 u32Timer)
{
    T_MESSAGEBOX_vAddMessageBox(nullptr, pStatement, bLeftChoiceAllowed ? Text(No) : nullptr, Text(Yes), pNo, pYes,
                                u32Timer, MESSAGE_BOX_TYPE_CONF);
}

void T_MESSAGEBOX_vSetupWarnMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                             BOOLEAN bLeftChoiceAllowed, U32 u32Timer)
{
    T_MESSAGEBOX_vAddMessageBox(Text(Warning1), pStatement, bLeftChoiceAllowed ? Text(No) : nullptr, Text(Yes), pNo,
                                pYes, u32Timer, MESSAGE_BOX_TYPE_WARN);
}

// Cancel sits on the left with pCancel; the cancel-only type refuses East.
void T_MESSAGEBOX_vSetupConfMessageNoTitleWithCancel(const char* pStatement, MESSAGEBOX_ACTION pCancel, U32 u32Timer)
{
    T_MESSAGEBOX_vAddMessageBox(nullptr, pStatement, Text(Cancel), nullptr, pCancel, nullptr, u32Timer,
                                MESSAGE_BOX_TYPE_CANCEL_ONLY);
}

void T_MESSAGEBOX_vSetupLanguageModeChangeWarnMessageWithTitle(const char* pTitle, const char* pStatement,
                                                               MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                                               BOOLEAN bLeftChoiceAllowed, U32 u32Timer)
{
    // No on the left and Yes on the right, as in every other confirmation: a
    // hand used to "left is No" must not wipe the navigation data.
    T_MESSAGEBOX_vAddMessageBox(pTitle, pStatement, bLeftChoiceAllowed ? Text(No) : nullptr, Text(Yes), pNo, pYes,
                                u32Timer, MESSAGE_BOX_TYPE_WARN_SPECIAL);
}

// With no choices or actions, EXIT and East close the box with a good click and West is refused.
// Its draw registers no keys.
void T_MESSAGEBOX_vSetupBasicMessage(const char* pStatement, U32 u32Timer)
{
    T_MESSAGEBOX_vAddMessageBox(nullptr, pStatement, nullptr, nullptr, nullptr, nullptr, u32Timer,
                                MESSAGE_BOX_TYPE_BASIC);
}

// A centred text picks the centred image type. Otherwise bBoxCentered picks a left-justified text
// in a centred box, and failing that, the screen-wide variant.
void T_MESSAGEBOX_vSetupVariableConfMessageWithFixedImage(const char* pTitle, const char* const* pStatementLines,
                                                          U32 u32NumberOfInputLines, const char* pLeftText,
                                                          const char* pRightText, MESSAGEBOX_ACTION pNo,
                                                          MESSAGEBOX_ACTION pYes, const ICON* pIcon, U32 u32Timer,
                                                          BOOLEAN bTextCentered, BOOLEAN bBoxCentered)
{
    MESSAGE_BOX_TYPE t = bTextCentered  ? MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE
                         : bBoxCentered ? MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED
                                        : MESSAGE_BOX_TYPE_CONF_VARIABLE_WITH_IMAGE_LEFT_JUSTIFIED_SCREEN_WIDE;
    T_MESSAGEBOX_vAddMessageBoxWithIcon(pTitle, pStatementLines, pLeftText, pRightText, pNo, pYes, u32Timer, pIcon,
                                        u32NumberOfInputLines, t);
}

// The dialog is refused unless the stored state is asking, while a popup box heads the queue, or
// while a map box is already queued. The versions go to s_boxes for the text, and the statement is
// empty because the draw builds cMessage. The actions are NULL because answers go through
// AnswerBaseMap.
void T_MESSAGEBOX_vSetupUpdateBaseMapDialog(U32 u32CurrentVersion, U32 u32NewVersion, U32 u32MinorVersion)
{
    if (FetchIbmu() != IBMU_ASKING) {
        printf("Already popup and during the handle, cannot popup again\n");
        return;
    }
    QueueLock lock;
    if (s_boxes.pConf != nullptr && s_boxes.pConf->eType == MESSAGE_BOX_TYPE_BT_MSG_POPUP)
        return;
    // One dialog at a time, also while the first still asks.
    for (MESSAGEBOX_CONF_NODE* n = s_boxes.pConf; n != nullptr; n = n->pNext)
        if (n->eType == MESSAGE_BOX_TYPE_UPDATE_BASE_MAP) {
            printf("Already popup and during the handle, cannot popup again\n");
            return;
        }
    s_boxes.u32CurrentBaseMap = u32CurrentVersion;
    s_boxes.u32NewBaseMap = u32NewVersion;
    s_boxes.u32MinorVersion = u32MinorVersion;
    s_boxes.bBasemapMessageSetup = FALSE;
    T_MESSAGEBOX_vAddMessageBox(nullptr, "", Text(No), Text(Yes), nullptr, nullptr, 0,
                                MESSAGE_BOX_TYPE_UPDATE_BASE_MAP);
}

void T_MESSAGEBOX_vSetupLocalConfMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo,
                                                  MESSAGEBOX_ACTION pYes, BOOLEAN bLeftChoiceAllowed, U32 u32Timer,
                                                  FOURCHARID u32Fcid, SPLIT_WINDOW_TYPE eSplit)
{
    T_MESSAGEBOX_vAddLocalConfMessageBox(Text(Confirm), pStatement, bLeftChoiceAllowed ? Text(No) : nullptr, Text(Yes),
                                         pNo, pYes, u32Timer, MESSAGE_BOX_TYPE_CONF, u32Fcid, eSplit, nullptr, nullptr,
                                         nullptr);
}

void T_MESSAGEBOX_vSetupLocalConfMessageNoTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes,
                                                BOOLEAN bLeftChoiceAllowed, U32 u32Timer, FOURCHARID u32Fcid,
                                                SPLIT_WINDOW_TYPE eSplit)
{
    T_MESSAGEBOX_vAddLocalConfMessageBox(nullptr, pStatement, bLeftChoiceAllowed ? Text(No) : nullptr, Text(Yes), pNo,
                                         pYes, u32Timer, MESSAGE_BOX_TYPE_CONF, u32Fcid, eSplit, nullptr, nullptr,
                                         nullptr);
}

// When the left choice is not allowed, both the left label and the left icon are dropped; pNo is
// still stored.
void T_MESSAGEBOX_vSetupLocalConfMessageWithTitleAndLabels(
    const char* pTitle, const char* pStatement, const ICON* pStatementIcon, const char* pLeftLabel,
    const ICON* pLeftIcon, MESSAGEBOX_ACTION pNo, const char* pRightLabel, const ICON* pRightIcon,
    MESSAGEBOX_ACTION pYes, BOOLEAN bLeftChoiceAllowed, U32 u32Timer, FOURCHARID u32Fcid, SPLIT_WINDOW_TYPE eSplit)
{
    T_MESSAGEBOX_vAddLocalConfMessageBox(pTitle, pStatement, bLeftChoiceAllowed ? pLeftLabel : nullptr, pRightLabel,
                                         pNo, pYes, u32Timer, MESSAGE_BOX_TYPE_CONF, u32Fcid, eSplit, pStatementIcon,
                                         bLeftChoiceAllowed ? pLeftIcon : nullptr, pRightIcon);
}

void T_MESSAGEBOX_vSetupLocalBasicMessage(const char* pStatement, U32 u32Timer, FOURCHARID u32Fcid,
                                          SPLIT_WINDOW_TYPE eSplit)
{
    T_MESSAGEBOX_vAddLocalConfMessageBox(nullptr, pStatement, nullptr, nullptr, nullptr, nullptr, u32Timer,
                                         MESSAGE_BOX_TYPE_BASIC, u32Fcid, eSplit, nullptr, nullptr, nullptr);
}

void T_MESSAGEBOX_vSetupInfoMessage(const char* pStatement, U32 u32Timer)
{
    T_MESSAGEBOX_vAddInfo(pStatement, u32Timer, ICON_NULL);
}

void T_MESSAGEBOX_vSetupInfoMessageWithIcon(const char* pStatement, INFO_ICON_TYPE eIcon, U32 u32Timer)
{
    T_MESSAGEBOX_vAddInfo(pStatement, u32Timer, eIcon);
}

// Removes confirmation and local boxes whose copied statement has the same content, logging when
// the head one goes. Multi-line boxes are matched by their first line. No redraw is signalled
// here.
void T_MESSAGEBOX_vRemoveAllMatching(const char* pStatement)
{
    QueueLock lock;
    for (MESSAGEBOX_CONF_NODE** pp = &s_boxes.pConf; *pp != nullptr;) {
        if (SameText((*pp)->pStatement, pStatement)) {
            if (pp == &s_boxes.pConf)
                log_me("msgbox [%d] %s ", __LINE__, __func__);
            MESSAGEBOX_CONF_NODE* n = *pp;
            *pp = n->pNext;
            FreeConf(n);
        } else {
            pp = &(*pp)->pNext;
        }
    }
    for (MESSAGEBOX_LOCAL_CONF_NODE** pp = &s_boxes.pLocalConf; *pp != nullptr;) {
        if (SameText((*pp)->pStatement, pStatement)) {
            if (pp == &s_boxes.pLocalConf)
                log_me("msgbox [%d] %s ", __LINE__, __func__);
            MESSAGEBOX_LOCAL_CONF_NODE* n = *pp;
            *pp = n->pNext;
            FreeLocal(n);
        } else {
            pp = &(*pp)->pNext;
        }
    }
    KeysFollowQueues();
}

// Removes confirmation boxes by their right action; NULL removes nothing. The redraw is signalled
// after the lock is released.
void T_MESSAGEBOX_vRemoveAllAnswering(MESSAGEBOX_ACTION pYes)
{
    bool removed = false;
    {
        QueueLock lock;
        for (MESSAGEBOX_CONF_NODE** pp = &s_boxes.pConf; pYes != nullptr && *pp != nullptr;) {
            if ((*pp)->pYes == pYes) {
                MESSAGEBOX_CONF_NODE* n = *pp;
                *pp = n->pNext;
                FreeConf(n);
                removed = true;
            } else {
                pp = &(*pp)->pNext;
            }
        }
        if (removed)
            KeysFollowQueues();
    }
    if (removed)
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

// Notes hold no keys, so no key change follows their removal.
void T_MESSAGEBOX_vRemoveAllMatchingInfo(const char* pStatement)
{
    QueueLock lock;
    for (MESSAGEBOX_INFO_NODE** pp = &s_boxes.pInfo; *pp != nullptr;) {
        if (SameText((*pp)->pStatement, pStatement)) {
            MESSAGEBOX_INFO_NODE* n = *pp;
            *pp = n->pNext;
            FreeInfo(n);
        } else {
            pp = &(*pp)->pNext;
        }
    }
}

// Only local boxes are searched; NULL matches every local box without a statement icon.
void T_MESSAGEBOX_vRemoveAllMatchingIcon(const ICON* pIcon)
{
    QueueLock lock;
    for (MESSAGEBOX_LOCAL_CONF_NODE** pp = &s_boxes.pLocalConf; *pp != nullptr;) {
        if ((*pp)->pStatementIcon == pIcon) {
            MESSAGEBOX_LOCAL_CONF_NODE* n = *pp;
            *pp = n->pNext;
            FreeLocal(n);
        } else {
            pp = &(*pp)->pNext;
        }
    }
    KeysFollowQueues();
}

// The stored FCID_IBMU state and the keys are left unchanged; only the queue and the text flag are
// reset.
void T_MESSAGEBOX_vRemoveBaseMapUpdate(void)
{
    QueueLock lock;
    for (MESSAGEBOX_CONF_NODE** pp = &s_boxes.pConf; *pp != nullptr;) {
        if ((*pp)->eType == MESSAGE_BOX_TYPE_UPDATE_BASE_MAP) {
            MESSAGEBOX_CONF_NODE* n = *pp;
            *pp = n->pNext;
            FreeConf(n);
        } else {
            pp = &(*pp)->pNext;
        }
    }
    s_boxes.bBasemapMessageSetup = FALSE;
}

// Pops the head without running any action and drops the keys without re-deriving them. A
// remaining local confirmation box takes its cursor again at its next draw, once no confirmation
// box is left.
void T_MESSAGEBOX_vResetConfState(void)
{
    QueueLock lock;
    PopConf();
    ReleaseKeys();
}

// Draws the head confirmation box, then the head note over it. A note counts down from its first
// draw and is freed when its time is up.
void T_MESSAGEBOX_vDrawMessageBoxLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    QueueLock lock(false);
    if (!lock.held)
        return;
    if (s_boxes.pConf != nullptr)
        DrawConf(pBitmap, s_boxes.pConf);
    MESSAGEBOX_INFO_NODE* note = s_boxes.pInfo;
    if (note == nullptr)
        return;
    if (ExpiredNow(&note->u32TimerExpire, note->u32Timer)) {
        FreeInfo(PopHead(&s_boxes.pInfo));
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    const bool icon = note->eIcon != ICON_NULL;
    // ASCII mode is on only while an icon note draws, and it is switched back off afterwards.
    if (icon)
        G_TRUETYPE_vSetASCIIMode(TRUE);
    U_DIALOG_vDrawDialogGenericNotificationWithIcon(pBitmap, ShownStatement(note), note->eIcon);
    if (icon)
        G_TRUETYPE_vSetASCIIMode(FALSE);
}

void T_MESSAGEBOX_vDrawLocalMessageBoxLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    QueueLock lock(false);
    if (!lock.held)
        return;
    MESSAGEBOX_LOCAL_CONF_NODE* n = s_boxes.pLocalConf;
    if (n == nullptr)
        return;
    // A box bound to a pane is active only while its split is current. Leaving the pane drops the
    // local keys. Returning takes them again, but only for CONF boxes and only when no
    // confirmation box is queued.
    const bool paneBound = n->eViewSplit != SPLIT_FULL_WINDOW;
    const bool active = !paneBound || U_VIEW_eCurrentSplit() == n->eViewSplit;
    if (s_boxes.bKeysRegistered && s_boxes.bLocalKeysRegistered && !active)
        ReleaseKeys();
    const char* title = nullptr;
    if (n->eType == MESSAGE_BOX_TYPE_CONF) {
        title = n->pTitle != nullptr ? Shown(n, n->pTitle) : Text(Confirm);
        if (!s_boxes.bKeysRegistered && active && s_boxes.pConf == nullptr)
            TakeLocalKeys();
    }
    // An expired local box drops the keys if it held them; they are then re-derived for the next
    // box.
    if (ExpiredNow(&n->u32TimerExpire, n->u32Timer)) {
        PopLocal();
        if (s_boxes.bLocalKeysRegistered)
            ReleaseKeys();
        KeysFollowQueues();
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
        return;
    }
    const S32 xo = (S32)T_INFO_u32XOrigin();
    S32 left = xo, right = SCREEN_WIDTH;
    // With a split-size FCID the box is clipped to its pane, and the share defaults to 50 when the
    // fetch fails. For a left pane the right edge sits that share of the way from xo to
    // SCREEN_WIDTH, so 50 puts it halfway.
    if (n->u32SplitSizeFcid != 0) {
        U32 p = 50;
        H_DATABASE_bFetchU32(n->u32SplitSizeFcid, &p, nullptr, nullptr);
        left = T_VIEW_s32SplitViewClipLeft(SCREEN_WIDTH, (S32)p, n->eViewSplit);
        if (n->eViewSplit == SPLIT_LEFT_WINDOW)
            right = xo + (S32)(p * 0.01 * (SCREEN_WIDTH - xo));
    }
    // The labels default to No and Yes. A right icon without text leaves the right label NULL, so
    // the icon stands alone.
    const char* leftLabel = n->pLeftChoice != nullptr ? Shown(n, n->pLeftChoice) : Text(No);
    const char* rightLabel =
        n->pRightChoice != nullptr ? Shown(n, n->pRightChoice) : (n->pRightIcon != nullptr ? nullptr : Text(Yes));
    U_DIALOG_vDrawLocalDialogWithConfirm(pBitmap, title, ShownStatement(n), Regular17(), leftLabel, rightLabel,
                                         JUSTIFICATION_CENTER, JUSTIFICATION_CENTER,
                                         n->pLeftChoice != nullptr || n->pLeftIcon != nullptr,
                                         n->pRightChoice != nullptr || n->pRightIcon != nullptr, FALSE, 0, left, right,
                                         n->pStatementIcon, n->pLeftIcon, n->pRightIcon);
}

// RUN_SYSTEM publishes the task's mailbox and registers both layers, and SHUTDOWN removes them.
// Every mail is freed after handling, whatever its command.
void T_MESSAGEBOX_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_RUN_SYSTEM:
        U_TASK_MAILBOX_vPublish(FCID_TMBX, M_MESSAGEBOX, "Somebody else registered the MessageBox Task Maibox",
                                __FILE__, __LINE__);
        RegisterLayers();
        break;
    case CMD_ID_SHUTDOWN:
        U_VIEW_bUnRegisterLayer(MESSAGEBOX_LAYER);
        U_VIEW_bUnRegisterLayer(SWEEP_NOTE_LAYER);
        break;
    case CMD_ID_KEY_CHANGE:
        HandleKey(reinterpret_cast<MSG_KEY_CHANGE*>(pMsg));
        break;
    default:
        break;
    }
    H_MEMORY_vDumpMail(pMsg);
}

// Waits on the mailbox semaphore, then drains every queued message before waiting again, so one
// signal can cover several mails.
void T_MESSAGEBOX_vMain(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    const SEMA waits[] = {SEMA_MBOX_MESSAGEBOX, 0};
    for (;;) {
        L_SEMA_WaitMultiple(waits);
        while (MsgHeader* m = L_MBOX_Receive(M_MESSAGEBOX))
            T_MESSAGEBOX_vHandleMessage(m);
    }
}

// These accessors read the queue heads and the map text without taking the lock.
const MESSAGEBOX_CONF_NODE* T_MESSAGEBOX_pHeadConf(void) { return s_boxes.pConf; }
const MESSAGEBOX_LOCAL_CONF_NODE* T_MESSAGEBOX_pHeadLocal(void) { return s_boxes.pLocalConf; }
const MESSAGEBOX_INFO_NODE* T_MESSAGEBOX_pHeadInfo(void) { return s_boxes.pInfo; }
const char* T_MESSAGEBOX_pcBaseMapText(void) { return s_boxes.cMessage; }

// Frees each queued node and its texts before zeroing the state. The key flags are cleared with
// it, without a call to the keyboard task.
void tmessagebox::ResetState(void)
{
    while (s_boxes.pConf != nullptr)
        PopConf();
    while (s_boxes.pLocalConf != nullptr)
        PopLocal();
    while (s_boxes.pInfo != nullptr)
        FreeInfo(PopHead(&s_boxes.pInfo));
    s_boxes = MESSAGEBOX_TASK_STATE{};
}

// These setters install the two hooks read by UpdatePercent and InstalledMapDataVersion.
void T_MESSAGEBOX_vSetBaseMapProgress(U32 (*pfnPercent)(void)) { s_pfnBaseMapPercent = pfnPercent; }
void T_MESSAGEBOX_vSetBaseMapVersion(U32 (*pfnInstalledVersion)(void)) { s_pfnBaseMapVersion = pfnInstalledVersion; }

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_MESSAGEBOX_BASEMAP_PROGRESS_SEAM, "T_MESSAGEBOX_vSetBaseMapProgress", s_pfnBaseMapPercent);
L_SEAM_DEFINE_HOOK(T_MESSAGEBOX_BASEMAP_VERSION_SEAM, "T_MESSAGEBOX_vSetBaseMapVersion", s_pfnBaseMapVersion);
