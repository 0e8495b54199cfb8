// Client side of menu registration: each call builds one message for the
// menu task and returns at once; the menu task frees it.
#include "ui/u_menu.h"

#include <stdio.h>
#include <string.h>

#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "kernel/h_memory.h"
#include "platform/p_cmd_ids.h"

namespace {

// Every message this module sends uses this one mailbox priority, including the unregister that
// waits on a semaphore.
constexpr PRIORITY MENU_MSG_PRIORITY = 3;

// Takes raw memory of the message's full size from H_MEMORY and fills all of it with zero bytes.
// It then writes the command through a cast that treats the start of T as a GENERIC_MESSAGE, so
// every T used here must begin with one.
template <class T> T* NewMessage(CMD_ID cmd)
{
    auto* msg = static_cast<T*>(H_MEMORY_pvMalloc(sizeof(T)));
    // Zeroing, rather than constructing, is what leaves unnamed fields at null or 0. For example,
    // an express item never sets pTabName, so it reaches the menu task as null.
    memset((void*)msg, 0, sizeof(T));
    reinterpret_cast<GENERIC_MESSAGE*>(msg)->Cmd = cmd;
    return msg;
}

// Every call of this module but one: the menu task's mailbox, a zeroed
// message filled by the caller, sent without a reply (the menu task frees
// it). Nothing is taken from the pools while the menu task is not there.
template <class T, class Fill> BOOLEAN Post(CMD_ID cmd, Fill fill)
{
    // The mailbox is looked up on every call, so a menu task that publishes FCID_TMNU later is
    // reached without any set-up here. A zero mailbox means nothing is allocated and FALSE is
    // returned.
    MBOX mbox = U_TASK_MAILBOX_Find(FCID_TMNU);
    if (mbox == 0)
        return FALSE;
    auto* msg = NewMessage<T>(cmd);
    // The filler runs to completion before the send, so every field the caller sets is already in
    // place when the message enters the mailbox.
    fill(*msg);
    // Any non-zero result counts as a failed send; the message never reached the menu task, so it
    // goes back to the pool here. On success this module keeps no pointer to it.
    if (L_MBOX_Send(mbox, reinterpret_cast<MsgHeader*>(msg), MENU_MSG_PRIORITY, 0) != 0) {
        H_MEMORY_vFree(msg);
        return FALSE;
    }
    return TRUE;
}

// The places an item can be registered in.
enum Placement { HOT, QUICK, MAIN, SUB_MENU, INFO, FLOATING, SINGLE_CENTERED };

// One row per place: the command that carries the item, the message field
// that takes the place's name, and the pane (an express item names its own).
struct PlacementRow {
    Placement placement;
    CMD_ID cmd;
    // Pointer to the MENU_TEXT member of MSG_ADD_MENU_ITEM that carries the place's menu name. It
    // is null for HOT and QUICK, which have no menu name to carry.
    MENU_TEXT MSG_ADD_MENU_ITEM::*nameField;
    // The pane sent for every place except HOT. FillItem takes an express item's pane from its
    // Place instead, so the SPLIT_FULL_WINDOW in the HOT row is never sent.
    SPLIT_WINDOW_TYPE split;
};

// Register indexes this table directly by Placement, so the rows must stay in enum order. Floating
// and single-centred items have their own commands and reuse pTabName for their menu's name. The
// other five share CMD_ID_REGISTER_MENU_ITEM and differ only in which name field they fill and
// which pane they send.
constexpr PlacementRow kPlacements[] = {
    {HOT, CMD_ID_REGISTER_MENU_ITEM, nullptr, SPLIT_FULL_WINDOW},
    {QUICK, CMD_ID_REGISTER_MENU_ITEM, nullptr, SPLIT_QUICK_WINDOW},
    {MAIN, CMD_ID_REGISTER_MENU_ITEM, &MSG_ADD_MENU_ITEM::pTabName, SPLIT_FULL_WINDOW},
    {SUB_MENU, CMD_ID_REGISTER_MENU_ITEM, &MSG_ADD_MENU_ITEM::pSubMenuName, SPLIT_FULL_WINDOW},
    {INFO, CMD_ID_REGISTER_MENU_ITEM, &MSG_ADD_MENU_ITEM::pInfoMenuName, SPLIT_FULL_WINDOW},
    {FLOATING, CMD_ID_REGISTER_FLOATING_MENU_ITEM, &MSG_ADD_MENU_ITEM::pTabName, SPLIT_FULL_WINDOW},
    {SINGLE_CENTERED, CMD_ID_REGISTER_SINGLE_CENTERED_MENU_ITEM, &MSG_ADD_MENU_ITEM::pTabName, SPLIT_FULL_WINDOW},
};

// Runs at compile time, comparing each row's placement with its index. For example, row 3 must
// hold SUB_MENU, because SUB_MENU is the fourth enumerator and has the value 3.
constexpr bool RowsInPlacementOrder()
{
    for (int i = 0; i < (int)(sizeof kPlacements / sizeof kPlacements[0]); ++i)
        if (kPlacements[i].placement != i)
            return false;
    return true;
}
// Reordering the enum or the table without the other fails the build here, instead of sending
// items to the wrong place at run time.
static_assert(RowsInPlacementOrder(), "kPlacements is indexed by Placement");

// Where one item goes, and its icon.
struct Place {
    Placement placement;
    // Which menu this names depends on the placement. FillItem writes it into the row's name field
    // and drops it for HOT and QUICK, whose rows have none.
    MENU_TEXT name = nullptr; // tab, sub-menu, info or floating menu
    const ICON* icon = nullptr;
    // Stays USED_BY_ALL unless Hot sets it, so every item that is not express is registered for
    // all views.
    LAYER_ID view = USED_BY_ALL;
    // Read only for HOT; every other place takes its pane from its kPlacements row.
    SPLIT_WINDOW_TYPE split = SPLIT_FULL_WINDOW;
    // Only Register's single-centred branch copies this flag and the next into the message; every
    // other place ignores both.
    BOOLEAN bDisplayMenu = FALSE; // single-centred only
    BOOLEAN bLoopSelection = FALSE;
};

// The only maker that sets view and split, so express items are the only ones tied to a particular
// view and pane.
Place Hot(LAYER_ID view, SPLIT_WINDOW_TYPE split, const ICON* icon)
{
    Place p{HOT};
    p.view = view;
    p.split = split;
    p.icon = icon;
    return p;
}
// A quick item carries no name and no item icon; its pane comes from the QUICK row as
// SPLIT_QUICK_WINDOW.
Place Quick() { return Place{QUICK}; }
// Aggregate initialisation fills placement, name and icon in declaration order, and the remaining
// fields keep their defaults. The icon defaults to null, so only the main-menu entry that passes
// one sends an item icon.
Place Main(MENU_TEXT tab, const ICON* icon = nullptr) { return Place{MAIN, tab, icon}; }
Place Sub(MENU_TEXT subMenu, const ICON* icon) { return Place{SUB_MENU, subMenu, icon}; }
// Info places have no icon, so the info entries that show an icon pass it through the descriptor's
// selector field instead.
Place Info(MENU_TEXT infoMenu) { return Place{INFO, infoMenu}; }
Place Floating(MENU_TEXT floatingMenu, const ICON* icon = nullptr) { return Place{FLOATING, floatingMenu, icon}; }
// Used only for single-centred items, where both display flags travel in the registration message
// itself.
Place Centered(MENU_TEXT name, const ICON* icon, BOOLEAN bDisplay, BOOLEAN bLoop)
{
    Place p{SINGLE_CENTERED, name, icon};
    p.bDisplayMenu = bDisplay;
    p.bLoopSelection = bLoop;
    return p;
}

// Fills the fields shared by MSG_ADD_MENU_ITEM and its single-centred variant. The variant is
// passed as a MSG_ADD_MENU_ITEM reference, which compiles only because it derives from that type.
void FillItem(MSG_ADD_MENU_ITEM& msg, const PlacementRow& row, const Place& p, const MENU_DESCRIPTOR& d)
{
    // Rows without a name field (HOT and QUICK) leave every name field at the zero that NewMessage
    // wrote.
    if (row.nameField != nullptr)
        msg.*row.nameField = p.name;
    msg.view = p.view;
    // For example, a QUICK item sends SPLIT_QUICK_WINDOW whatever Place.split holds, while a HOT
    // item registered with pane S sends S.
    msg.splitType = p.placement == HOT ? p.split : row.split;
    msg.pMenuIcon = p.icon;
    // The descriptor is copied by value, but the texts, tables and limits it points to are not.
    // The caller's data must therefore stay valid for as long as the menu task may read it.
    msg.descriptor = d;
}

// The one entry behind every item registration.
BOOLEAN Register(const Place& p, const MENU_DESCRIPTOR& d)
{
    // Indexing by the enum's value relies on the order that the static_assert above checks.
    const PlacementRow& row = kPlacements[p.placement];
    // Single-centred items need a larger message that carries two extra flags, so they get their
    // own message type; every other place sends MSG_ADD_MENU_ITEM.
    if (p.placement == SINGLE_CENTERED) {
        // Capturing by reference is enough here, because Post calls the filler before it returns.
        return Post<MSG_ADD_SINGLE_CENTERED_MENU_ITEM>(row.cmd, [&](MSG_ADD_SINGLE_CENTERED_MENU_ITEM& m) {
            FillItem(m, row, p, d);
            m.bDisplayMenu = p.bDisplayMenu;
            m.bLoopSelection = p.bLoopSelection;
        });
    }
    return Post<MSG_ADD_MENU_ITEM>(row.cmd, [&](MSG_ADD_MENU_ITEM& m) { FillItem(m, row, p, d); });
}

// Sets the four fields every control shares. Each maker below then fills only the member of the
// parameters union that matches the control.
MENU_DESCRIPTOR Describe(MENU_TEXT name, MENU_PRIORITY priority, MENU_USER_LEVEL level, MENU_CONTROL control)
{
    MENU_DESCRIPTOR d;
    d.pMenuName = name;
    d.menuPriority = priority;
    d.menuUserLevel = level;
    d.control = control;
    return d;
}

// Serves both M_ACTION and M_ACTION_HOT. Only the info and floating entries pass a selector icon;
// every other caller sends null.
MENU_DESCRIPTOR Action(MENU_TEXT name, MENU_PRIORITY pr, MENU_USER_LEVEL lvl, MENU_CONTROL c, pFun fn, BOOLEAN confirm,
                       const ICON* selector)
{
    MENU_DESCRIPTOR d = Describe(name, pr, lvl, c);
    d.parameters.action.pt2Function = fn;
    d.parameters.action.confirm = confirm;
    d.parameters.action.pSelectorIcon = selector;
    return d;
}

// Stores the choice, function and confirmation tables by pointer, together with the count n.
// Nothing is copied or checked here, so n reaches the menu task exactly as the caller gave it.
MENU_DESCRIPTOR ActionList(MENU_TEXT name, MENU_PRIORITY pr, MENU_USER_LEVEL lvl, MENU_CONTROL c,
                           const MENU_TEXT* choices, const pFun* fns, U32 n, FOURCHARID fcid, const BOOLEAN* confirm,
                           const ICON* selector)
{
    MENU_DESCRIPTOR d = Describe(name, pr, lvl, c);
    M_ACTION_LIST_PARAMETERS& a = d.parameters.actionList;
    a.pActionListChoices = choices;
    a.pt2Function = fns;
    a.numberChoices = n;
    a.FourCharId = fcid;
    a.bConfirm = confirm;
    a.pSelectorIcon = selector;
    return d;
}

// Text selectors pass icons as null and icon selectors pass texts as null. The control is
// M_SELECTION_BOX in both cases, so the null table is the only difference.
MENU_DESCRIPTOR Selector(MENU_TEXT name, MENU_PRIORITY pr, MENU_USER_LEVEL lvl, FOURCHARID fcid, U32 n,
                         const MENU_TEXT* texts, const ICON* const* icons, const U32* values)
{
    MENU_DESCRIPTOR d = Describe(name, pr, lvl, M_SELECTION_BOX);
    M_SELECTION_BOX_PARAMETERS& s = d.parameters.selectionBox;
    s.FourCharId = fcid;
    s.numberSelections = n;
    s.pSelectionList = texts;
    s.pSelectionIcons = icons;
    s.pSelectionValueArray = values;
    return d;
}

// Sliders, progress bars and numeric entries share their caller fields.
MENU_DESCRIPTOR Valued(MENU_TEXT name, MENU_PRIORITY pr, MENU_USER_LEVEL lvl, MENU_CONTROL c, FOURCHARID fcid,
                       const MENU_LIMITS* limits, const MENU_STEP_LEVELS* levels, MENU_TEXT left, MENU_TEXT right,
                       MENU_TEXT suffix, const ICON* selector = nullptr)
{
    MENU_DESCRIPTOR d = Describe(name, pr, lvl, c);
    // The control decides which union member is filled. Only the slider member stores step levels
    // and a selector icon, so both are dropped for progress bars and numeric entries.
    if (c == M_PROGRESS_BAR) {
        M_PROGRESS_BAR_PARAMETERS& p = d.parameters.progressBar;
        p.FourCharId = fcid;
        p.pLimits = limits;
        p.pCtrlTextLeft = left;
        p.pCtrlTextRight = right;
        p.valueStrSuffix = suffix;
    } else if (c == M_NUMERIC_ENTRY) {
        M_NUMERIC_ENTRY_PARAMETERS& p = d.parameters.numericEntry;
        p.FourCharId = fcid;
        p.pLimits = limits;
        p.pCtrlTextLeft = left;
        p.pCtrlTextRight = right;
        p.valueStrSuffix = suffix;
    } else {
        M_SLIDER_PARAMETERS& p = d.parameters.slider;
        p.FourCharId = fcid;
        p.pLimits = limits;
        p.pLevels = levels;
        p.pCtrlTextLeft = left;
        p.pCtrlTextRight = right;
        p.valueStrSuffix = suffix;
        // Only the WithIcon info and floating slider entries set this; every other caller takes
        // the default, null.
        p.pSelectorIcon = selector;
    }
    return d;
}

// Only U_MENU_bRegisterMainSubMenuWithAction passes a function here; every other caller sends fn
// as null.
MENU_DESCRIPTOR SubMenu(MENU_TEXT name, MENU_PRIORITY pr, MENU_USER_LEVEL lvl, MENU_CONTROL c, const MENU_TEXT* choices,
                        const MENU_TEXT* names, const ICON* const* icons, U32 n, pFun fn)
{
    MENU_DESCRIPTOR d = Describe(name, pr, lvl, c);
    M_SUB_MENU_PARAMETERS& s = d.parameters.subMenu;
    s.pSubMenuChoices = choices;
    s.pSubMenuNames = names;
    s.pSubMenuIcons = icons;
    s.numberChoices = n;
    s.pt2Function = fn;
    return d;
}

// Shared by check lists and check boxes. The getter, the setter and the caller's context are only
// stored here, and neither function is called.
MENU_DESCRIPTOR Check(MENU_TEXT name, MENU_PRIORITY pr, MENU_USER_LEVEL lvl, MENU_CONTROL c, U32 context,
                      GET_CHECK_FUNC get, SET_CHECK_FUNC set)
{
    MENU_DESCRIPTOR d = Describe(name, pr, lvl, c);
    d.parameters.checkList.context = context;
    d.parameters.checkList.getCheck = get;
    d.parameters.checkList.setCheck = set;
    return d;
}

// Every item removal goes through here. The callers differ only in which of tab, view, split and
// subMenu they set: a main item names its tab, a sub-menu item its sub-menu, a hot item its view
// and pane, and a floating item puts its menu's name in the tab field.
BOOLEAN SendRemove(CMD_ID cmd, MENU_TEXT name, MENU_TEXT tab, LAYER_ID view, SPLIT_WINDOW_TYPE split, MENU_TEXT subMenu)
{
    return Post<MSG_REMOVE_MENU>(cmd, [&](MSG_REMOVE_MENU& m) {
        m.pMenuName = name;
        m.pTabName = tab;
        m.view = view;
        m.splitType = split;
        m.pSubMenuName = subMenu;
    });
}

// Writes name into the bytes directly after the header instead of naming a member. It therefore
// suits only message types laid out as a GENERIC_MESSAGE followed at once by a MENU_TEXT: those
// for info menus, tab removal, floating menus and single-centred removal.
template <class T> BOOLEAN SendNamed(CMD_ID cmd, MENU_TEXT name)
{
    // Every one of these messages carries just the name after the header.
    return Post<T>(cmd, [&](T& m) {
        *reinterpret_cast<MENU_TEXT*>(reinterpret_cast<char*>(&m) + sizeof(GENERIC_MESSAGE)) = name;
    });
}

// Clear, hide and restore are all sent as a zeroed MSG_CLEAR_MENU, with only the command set.
BOOLEAN SendBare(CMD_ID cmd)
{
    return Post<MSG_CLEAR_MENU>(cmd, [](MSG_CLEAR_MENU&) {});
}

} // namespace

// Zeroes all MENU_ALT_NAME_SIZE bytes first. A null source therefore leaves an empty name, and a
// short source leaves a zero tail that ends the wide text.
void U_MENU_vCopyAltName(char* pDest, const char* pSource)
{
    memset(pDest, 0, MENU_ALT_NAME_SIZE);
    if (pSource == nullptr)
        return;
    // A wide text ends with a 16-bit zero: copy whole units only.
    U32 n = 0;
    // Copies two bytes at a time and stops at a 16-bit zero, or once n+1 reaches
    // MENU_ALT_NAME_SIZE-2, so the last two bytes always stay zero. Example with a size of 8:
    // pairs are copied at n=0, 2 and 4, and bytes 6 and 7 remain 0. A source of A,0,B,0,0,0 stops
    // at n=4 after four bytes.
    while (n + 1 < MENU_ALT_NAME_SIZE - 2 && (pSource[n] != 0 || pSource[n + 1] != 0)) {
        pDest[n] = pSource[n];
        pDest[n + 1] = pSource[n + 1];
        n += 2;
    }
}

void U_MENU_vPrecisionFormatN(char* endString, U32 u32Size, float value, U32 precision)
{
    // With a size of zero there is no room even for a terminator, so the buffer is left untouched.
    if (u32Size == 0)
        return;
    // Precisions 0, 1 and 2 each choose their own format, and any larger value is capped at three
    // decimals.
    const char* fmt = precision == 0 ? "%.0f" : precision == 1 ? "%.1f" : precision == 2 ? "%.2f" : "%.3f";
    // Half the buffer leaves room for the widened text.
    snprintf(endString, u32Size / 2 > 0 ? u32Size / 2 : 1, fmt, (double)value);
    // The widening gets the whole buffer size, not the half given to snprintf, since the wide form
    // is what must fit.
    U_WSTRING_vReplaceNarrowWithWide(endString, u32Size);
}

void U_MENU_vPrecisionFormat(char* endString, float value, U32 precision)
{
    // Callers of this form must supply a buffer of at least MENU_VALUE_STRING_SIZE bytes.
    U_MENU_vPrecisionFormatN(endString, MENU_VALUE_STRING_SIZE, value, precision);
}

// ---- express menu items

BOOLEAN U_MENU_bRegisterHotActionMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                      pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                      SPLIT_WINDOW_TYPE splitType)
{
    // Express items are tied to one view and pane and carry the item's icon in the message. The
    // action's own selector icon is always null here.
    return Register(Hot(view, splitType, pMenuIcon),
                    Action(pMenuName, menuPriority, userLevel, M_ACTION, p2Function, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterHotActionListMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                          const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                          U32 u32numActionItems, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                          SPLIT_WINDOW_TYPE splitType, FOURCHARID FourCharId, const BOOLEAN* bConfirm)
{
    // Same fields as the next entry; only the control differs, M_ACTION_LIST here against
    // M_ACTION_LIST_SHRUNKEN there.
    return Register(Hot(view, splitType, pMenuIcon),
                    ActionList(pMenuName, menuPriority, userLevel, M_ACTION_LIST, pActionListChoices, pt2Function,
                               u32numActionItems, FourCharId, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterHotActionListShrunkenMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon,
                                                  MENU_PRIORITY menuPriority, const MENU_TEXT* pActionListChoices,
                                                  const pFun* pt2Function, U32 u32numActionItems,
                                                  MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType,
                                                  FOURCHARID FourCharId, const BOOLEAN* bConfirm)
{
    // The shrunken list passes exactly the same tables as the plain list; only the control value
    // tells the two apart.
    return Register(Hot(view, splitType, pMenuIcon),
                    ActionList(pMenuName, menuPriority, userLevel, M_ACTION_LIST_SHRUNKEN, pActionListChoices,
                               pt2Function, u32numActionItems, FourCharId, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterHotIconSelectorMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                            FOURCHARID FourCharId, U32 numSelctions, const ICON* const* pSelectionIcons,
                                            const U32* pSelectionValues, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                            SPLIT_WINDOW_TYPE splitType)
{
    // Icon selector, so the text table goes as null and the icon table is set.
    return Register(Hot(view, splitType, pMenuIcon),
                    Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelctions, nullptr, pSelectionIcons,
                             pSelectionValues));
}

BOOLEAN U_MENU_bRegisterHotSelectorMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, U32 numSelections, const MENU_TEXT* pSelectionList,
                                        const U32* pSelectionValues, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                        SPLIT_WINDOW_TYPE splitType)
{
    // Text selector, so the icon table goes as null.
    return Register(Hot(view, splitType, pMenuIcon),
                    Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelections, pSelectionList, nullptr,
                             pSelectionValues));
}

BOOLEAN U_MENU_bRegisterHotNumEntryMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                        MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel,
                                        LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // Numeric entries get no step levels, and Valued would drop them for this control anyway.
    return Register(Hot(view, splitType, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_NUMERIC_ENTRY, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterHotProgBarMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                       FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel,
                                       LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // A progress bar stores its limits, labels and suffix in the progress-bar member of the union.
    return Register(Hot(view, splitType, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_PROGRESS_BAR, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterHotSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                      FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                      MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel,
                                      LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // A plain slider sends null step levels and no selector icon.
    return Register(Hot(view, splitType, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr, pControlTextLeft,
                           pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterHotVarStepSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                             FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                             const MENU_STEP_LEVELS* pLevels, MENU_TEXT pControlTextLeft,
                                             MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                             MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // The only express slider that passes step levels, which Valued keeps because the control goes
    // to the slider member.
    return Register(Hot(view, splitType, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_SLIDER_VARIABLE_STEP, FourCharId, pLimits, pLevels,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterHotImmediateSliderMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                               FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                               MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                               MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel, LAYER_ID view,
                                               SPLIT_WINDOW_TYPE splitType)
{
    // Same fields as the plain slider. Only the control M_SLIDER_IMMEDIATE differs, and Valued
    // stores it in the slider member as well.
    return Register(Hot(view, splitType, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_SLIDER_IMMEDIATE, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterHotSubMenu(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                   const MENU_TEXT* pSumMenuChoices, const MENU_TEXT* pSumMenuNames,
                                   const ICON* const* pSubMenuIcons, U32 u32numSubMenus, MENU_USER_LEVEL userLevel,
                                   LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // No action function is sent; among the sub-menu entries, only the main-menu WithAction one
    // sets it.
    return Register(Hot(view, splitType, pMenuIcon),
                    SubMenu(pMenuName, menuPriority, userLevel, M_SUB_MENU, pSumMenuChoices, pSumMenuNames,
                            pSubMenuIcons, u32numSubMenus, nullptr));
}

BOOLEAN U_MENU_bRegisterHotSubMenuWithNoArrow(MENU_TEXT pMenuName, const ICON* pMenuIcon, MENU_PRIORITY menuPriority,
                                              const MENU_TEXT* pSubMenuChoices, const MENU_TEXT* pSubMenuNames,
                                              const ICON* const* pSubMenuIcons, U32 u32numSubMenus,
                                              MENU_USER_LEVEL userLevel, LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // Differs from U_MENU_bRegisterHotSubMenu only in the control, M_SUB_MENU_HOT.
    return Register(Hot(view, splitType, pMenuIcon),
                    SubMenu(pMenuName, menuPriority, userLevel, M_SUB_MENU_HOT, pSubMenuChoices, pSubMenuNames,
                            pSubMenuIcons, u32numSubMenus, nullptr));
}

// ---- quick menu items

BOOLEAN U_MENU_bRegisterQuickSliderMenu(MENU_TEXT pMenuName, MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                        const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                        MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // The caller gives no icon, view or pane for quick items, so the message carries USED_BY_ALL
    // and SPLIT_QUICK_WINDOW from the defaults and the QUICK row.
    return Register(Quick(), Valued(pMenuName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr,
                                    pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterQuickSelectorMenu(MENU_TEXT pMenuName, MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                          U32 numSelctions, const MENU_TEXT* pSelectionList,
                                          const U32* pSelectionValues, MENU_USER_LEVEL userLevel)
{
    // Quick selectors are always text selectors; no icon table can be passed.
    return Register(Quick(), Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelctions, pSelectionList,
                                      nullptr, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterQuickVarStepSliderMenu(MENU_TEXT pMenuName, MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                               const MENU_LIMITS* pLimits, const MENU_STEP_LEVELS* pLevels,
                                               MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                               MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // The quick slider with step levels, which Valued keeps in the slider member.
    return Register(Quick(), Valued(pMenuName, menuPriority, userLevel, M_SLIDER_VARIABLE_STEP, FourCharId, pLimits,
                                    pLevels, pControlTextLeft, pControlTextRight, pValueSuffix));
}

// ---- main-menu items

BOOLEAN U_MENU_bRegisterMainActionMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                       pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel)
{
    // Main items name their tab in pTabName and go to the full window for every view, with no item
    // icon.
    return Register(Main(pTabName),
                    Action(pMenuName, menuPriority, userLevel, M_ACTION, p2Function, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterMainActionListMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                           const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                           U32 u32numActionItems, MENU_USER_LEVEL userLevel, FOURCHARID fourCharId,
                                           const BOOLEAN* bConfirm)
{
    // The caller's confirmation table is passed through unchanged, as a pointer.
    return Register(Main(pTabName), ActionList(pMenuName, menuPriority, userLevel, M_ACTION_LIST, pActionListChoices,
                                               pt2Function, u32numActionItems, fourCharId, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterMainIconSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                             FOURCHARID FourCharId, U32 numSelctions,
                                             const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                             MENU_USER_LEVEL userLevel)
{
    // Icon selector on a tab; the text table goes as null.
    return Register(Main(pTabName), Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelctions, nullptr,
                                             pSelectionIcons, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterMainSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                         FOURCHARID FourCharId, U32 numSelections, const MENU_TEXT* pSelectionList,
                                         const U32* pSelectionValues, MENU_USER_LEVEL userLevel)
{
    // Text selector on a tab; the icon table goes as null.
    return Register(Main(pTabName), Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelections,
                                             pSelectionList, nullptr, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterMainNumEntryMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                         FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                         MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // Numeric entry on a tab, sent with null step levels.
    return Register(Main(pTabName), Valued(pMenuName, menuPriority, userLevel, M_NUMERIC_ENTRY, FourCharId, pLimits,
                                           nullptr, pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterMainProgBarMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                        FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                        MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // Progress bar on a tab, stored in the progress-bar member.
    return Register(Main(pTabName), Valued(pMenuName, menuPriority, userLevel, M_PROGRESS_BAR, FourCharId, pLimits,
                                           nullptr, pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterMainSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                       FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // Plain slider on a tab, sent with null step levels.
    return Register(Main(pTabName), Valued(pMenuName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr,
                                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterMainVarStepSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                              FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                              const MENU_STEP_LEVELS* pLevels, MENU_TEXT pControlTextLeft,
                                              MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                              MENU_USER_LEVEL userLevel)
{
    // Variable-step slider on a tab; the only main-menu entry that passes step levels.
    return Register(Main(pTabName), Valued(pMenuName, menuPriority, userLevel, M_SLIDER_VARIABLE_STEP, FourCharId,
                                           pLimits, pLevels, pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterMainSubMenu(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                    const MENU_TEXT* pSumMenuChoices, const MENU_TEXT* pSumMenuNames,
                                    const ICON* const* pSubMenuIcons, U32 u32numSubMenus, MENU_USER_LEVEL userLevel)
{
    // A sub-menu on a tab, sent without an item icon or an action function.
    return Register(Main(pTabName), SubMenu(pMenuName, menuPriority, userLevel, M_SUB_MENU, pSumMenuChoices,
                                            pSumMenuNames, pSubMenuIcons, u32numSubMenus, nullptr));
}

BOOLEAN U_MENU_bRegisterMainSubMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pTabName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, const MENU_TEXT* pSumMenuChoices,
                                            const MENU_TEXT* pSumMenuNames, const ICON* const* pSubMenuIcons,
                                            U32 u32numSubMenus, MENU_USER_LEVEL userLevel)
{
    // The only main-menu entry that sends an item icon, passed through Main's optional second
    // argument.
    return Register(Main(pTabName, pMenuIcon), SubMenu(pMenuName, menuPriority, userLevel, M_SUB_MENU, pSumMenuChoices,
                                                       pSumMenuNames, pSubMenuIcons, u32numSubMenus, nullptr));
}

BOOLEAN U_MENU_bRegisterMainSubMenuWithAction(MENU_TEXT pMenuName, MENU_TEXT pTabName, MENU_PRIORITY menuPriority,
                                              const MENU_TEXT* pSumMenuChoices, const MENU_TEXT* pSumMenuNames,
                                              const ICON* const* pSubMenuIcons, U32 u32numSubMenus,
                                              MENU_USER_LEVEL userLevel, pFun p2Function)
{
    // The only sub-menu registration that passes an action function into the descriptor.
    return Register(Main(pTabName), SubMenu(pMenuName, menuPriority, userLevel, M_SUB_MENU, pSumMenuChoices,
                                            pSumMenuNames, pSubMenuIcons, u32numSubMenus, p2Function));
}

// ---- sub-menu items

BOOLEAN U_MENU_bRegisterSubMenuActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                          MENU_PRIORITY menuPriority, pFun p2Function, BOOLEAN bConfirm,
                                          MENU_USER_LEVEL userLevel)
{
    // Sub-menu items name their parent in pSubMenuName and carry the caller's item icon.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Action(pMenuName, menuPriority, userLevel, M_ACTION, p2Function, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterHotSubMenuActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                             MENU_PRIORITY menuPriority, pFun p2Function, BOOLEAN bConfirm,
                                             MENU_USER_LEVEL userLevel)
{
    // Differs from the previous entry only in the control, M_ACTION_HOT.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Action(pMenuName, menuPriority, userLevel, M_ACTION_HOT, p2Function, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterSubMenuActionListMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                              MENU_PRIORITY menuPriority, const MENU_TEXT* pActionListChoices,
                                              const pFun* pt2Function, U32 u32numActionItems, MENU_USER_LEVEL userLevel,
                                              FOURCHARID FourCharId)
{
    // No confirmation table: the menu task reads NULL as "no choice asks".
    return Register(Sub(pSubMenuName, pMenuIcon),
                    ActionList(pMenuName, menuPriority, userLevel, M_ACTION_LIST, pActionListChoices, pt2Function,
                               u32numActionItems, FourCharId, nullptr, nullptr));
}

BOOLEAN U_MENU_bRegisterSubMenuIconSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                                MENU_PRIORITY menuPriority, FOURCHARID FourCharId, U32 numSelctions,
                                                const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                                MENU_USER_LEVEL userLevel)
{
    // Icon selector inside a sub-menu; the text table goes as null.
    return Register(Sub(pSubMenuName, pMenuIcon), Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelctions,
                                                           nullptr, pSelectionIcons, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterSubMenuSelectorMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, FOURCHARID FourCharId, U32 numSelctions,
                                            const MENU_TEXT* pSelectionList, const U32* pSelectionValues,
                                            MENU_USER_LEVEL userLevel)
{
    // Text selector inside a sub-menu; the icon table goes as null.
    return Register(Sub(pSubMenuName, pMenuIcon), Selector(pMenuName, menuPriority, userLevel, FourCharId, numSelctions,
                                                           pSelectionList, nullptr, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterSubMenuNumEntryMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                            const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                            MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                            MENU_USER_LEVEL userLevel)
{
    // Numeric entry inside a sub-menu, sent with null step levels.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_NUMERIC_ENTRY, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterSubMenuProgBarMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                           MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                           const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                           MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                           MENU_USER_LEVEL userLevel)
{
    // Progress bar inside a sub-menu.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_PROGRESS_BAR, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterSubMenuSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                          MENU_PRIORITY menuPriority, FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                          MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                          MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // Plain slider inside a sub-menu, sent with no step levels and no selector icon.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Valued(pMenuName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr, pControlTextLeft,
                           pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterSubMenuCheckListMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                             MENU_PRIORITY menuPriority, U32 u32Context, GET_CHECK_FUNC getCheck,
                                             SET_CHECK_FUNC setCheck, MENU_USER_LEVEL userLevel)
{
    // Check list: the control is M_CHECK_LIST, and the context, getter and setter are passed as
    // given.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Check(pMenuName, menuPriority, userLevel, M_CHECK_LIST, u32Context, getCheck, setCheck));
}

BOOLEAN U_MENU_bRegisterSubMenuCheckBoxMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                            MENU_PRIORITY menuPriority, U32 u32Context, GET_CHECK_FUNC getCheck,
                                            SET_CHECK_FUNC setCheck, MENU_USER_LEVEL userLevel)
{
    // Same fields as the check list; only the control, M_CHECK_BOX, differs.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    Check(pMenuName, menuPriority, userLevel, M_CHECK_BOX, u32Context, getCheck, setCheck));
}

BOOLEAN U_MENU_bRegisterSubMenuSubMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                       MENU_PRIORITY menuPriority, const MENU_TEXT* pSumMenuChoices,
                                       const MENU_TEXT* pSumMenuNames, const ICON* const* pSubMenuIcons,
                                       U32 u32numSubMenus, MENU_USER_LEVEL userLevel)
{
    // Nests a further sub-menu under a named sub-menu, with no action function.
    return Register(Sub(pSubMenuName, pMenuIcon),
                    SubMenu(pMenuName, menuPriority, userLevel, M_SUB_MENU, pSumMenuChoices, pSumMenuNames,
                            pSubMenuIcons, u32numSubMenus, nullptr));
}

BOOLEAN U_MENU_bRegisterSubMenuLeftRightActionMenu(MENU_TEXT pMenuName, MENU_TEXT pSubMenuName, const ICON* pMenuIcon,
                                                   MENU_TEXT pLeftOption, pFun pLeftPressFunction,
                                                   pFun pLeftReleaseFunction, MENU_TEXT pRightOption,
                                                   pFun pRightPressFunction, pFun pRightReleaseFunction,
                                                   MENU_PRIORITY menuPriority, MENU_USER_LEVEL userLevel)
{
    // Built inline, because no maker fills the left-right member of the union.
    MENU_DESCRIPTOR d = Describe(pMenuName, menuPriority, userLevel, M_LEFT_RIGHT_ACTION);
    M_LEFT_RIGHT_ACTION_PARAMETERS& lr = d.parameters.leftRightAction;
    // Each side carries its own label and separate press and release functions. The TRUE in each
    // brace list is fixed, so no caller can change it.
    lr.left = {pLeftOption, TRUE, pLeftPressFunction, pLeftReleaseFunction};
    lr.right = {pRightOption, TRUE, pRightPressFunction, pRightReleaseFunction};
    return Register(Sub(pSubMenuName, pMenuIcon), d);
}

// ---- info-menu items

BOOLEAN U_MENU_bRegisterInfoActionMenu(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, MENU_PRIORITY menuPriority,
                                       pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel)
{
    // Info items name their info menu. Info() carries no icon, so no item icon is sent.
    return Register(Info(pInfoMenuName),
                    Action(pMenuName, menuPriority, userLevel, M_ACTION, p2Function, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterInfoActionMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, const ICON* pSelectorIcon,
                                               MENU_PRIORITY menuPriority, pFun p2Function, BOOLEAN bConfirm,
                                               MENU_USER_LEVEL userLevel)
{
    // The icon goes into the action's selector field, not into the message's item icon.
    return Register(Info(pInfoMenuName),
                    Action(pMenuName, menuPriority, userLevel, M_ACTION, p2Function, bConfirm, pSelectorIcon));
}

BOOLEAN U_MENU_bRegisterInfoActionListMenu(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, MENU_PRIORITY menuPriority,
                                           const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                           U32 u32numActionItems, MENU_USER_LEVEL userLevel, FOURCHARID fourCharId,
                                           const BOOLEAN* bConfirm)
{
    // Info action list without an icon; the selector icon goes as null.
    return Register(Info(pInfoMenuName),
                    ActionList(pMenuName, menuPriority, userLevel, M_ACTION_LIST, pActionListChoices, pt2Function,
                               u32numActionItems, fourCharId, bConfirm, nullptr));
}

BOOLEAN U_MENU_bRegisterInfoActionListMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName,
                                                   const ICON* pSelectorIcon, MENU_PRIORITY menuPriority,
                                                   const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                                   U32 u32numActionItems, MENU_USER_LEVEL userLevel,
                                                   FOURCHARID fourCharId, const BOOLEAN* bConfirm)
{
    // Same as the previous entry, with the caller's icon as the list's selector icon.
    return Register(Info(pInfoMenuName),
                    ActionList(pMenuName, menuPriority, userLevel, M_ACTION_LIST, pActionListChoices, pt2Function,
                               u32numActionItems, fourCharId, bConfirm, pSelectorIcon));
}

BOOLEAN U_MENU_bRegisterInfoSliderMenu(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, MENU_PRIORITY menuPriority,
                                       FOURCHARID FourCharId, const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // Info slider without an icon.
    return Register(Info(pInfoMenuName), Valued(pMenuName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits,
                                                nullptr, pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterInfoSliderMenuWithIcon(MENU_TEXT pMenuName, MENU_TEXT pInfoMenuName, const ICON* pSelectorIcon,
                                               MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                               const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                               MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                               MENU_USER_LEVEL userLevel)
{
    // The icon reaches the slider member through Valued's last argument.
    return Register(Info(pInfoMenuName),
                    Valued(pMenuName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr, pControlTextLeft,
                           pControlTextRight, pValueSuffix, pSelectorIcon));
}

// ---- floating-menu items

BOOLEAN U_MENU_bRegisterFloatingActionMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                           const ICON* pFloatingMenuIcon, MENU_PRIORITY menuPriority, pFun p2Function,
                                           BOOLEAN bConfirm, MENU_USER_LEVEL userLevel)
{
    // The caller's icon travels as the action's selector icon, and the Place sends no item icon.
    return Register(Floating(pFloatingMenuName), Action(pFloatingMenuItemName, menuPriority, userLevel, M_ACTION,
                                                        p2Function, bConfirm, pFloatingMenuIcon));
}

BOOLEAN U_MENU_bRegisterFloatingMenuActionExtItem(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                                  const ICON* pFloatingMenuItemIcon,
                                                  const ICON* pFloatingMenuItemActiveIcon, BOOLEAN bDispIconAlways,
                                                  BOOLEAN bDispIconOnly, MENU_PRIORITY menuItemPriority,
                                                  pFun p2Function, BOOLEAN bConfirm, MENU_USER_LEVEL userLevel)
{
    // M_ACTION_EXT adds an active icon and two display flags to a plain action. The normal icon
    // goes through Floating as the message's item icon.
    MENU_DESCRIPTOR d = Describe(pFloatingMenuItemName, menuItemPriority, userLevel, M_ACTION_EXT);
    M_ACTION_EXT_PARAMETERS& a = d.parameters.actionExt;
    a.pt2Function = p2Function;
    a.confirm = bConfirm;
    a.bDispIconAlways = bDispIconAlways;
    a.bDispIconOnly = bDispIconOnly;
    a.pMenuActiveIcon = pFloatingMenuItemActiveIcon;
    return Register(Floating(pFloatingMenuName, pFloatingMenuItemIcon), d);
}

BOOLEAN U_MENU_bRegisterFloatingActionListMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                               const ICON* pSelectorIcon, MENU_PRIORITY menuPriority,
                                               const MENU_TEXT* pActionListChoices, const pFun* pt2Function,
                                               U32 u32numActionItems, MENU_USER_LEVEL userLevel, FOURCHARID fourCharId,
                                               const BOOLEAN* bConfirm)
{
    // As with the floating action, the icon is sent as the list's selector icon, not as the item
    // icon.
    return Register(Floating(pFloatingMenuName),
                    ActionList(pFloatingMenuItemName, menuPriority, userLevel, M_ACTION_LIST, pActionListChoices,
                               pt2Function, u32numActionItems, fourCharId, bConfirm, pSelectorIcon));
}

BOOLEAN U_MENU_bRegisterFloatingSelectorMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                             const ICON* pFloatingMenuIcon, MENU_PRIORITY menuPriority,
                                             FOURCHARID FourCharId, U32 numSelctions, const MENU_TEXT* pSelectionList,
                                             const U32* pSelectionValues, MENU_USER_LEVEL userLevel)
{
    // Unlike the floating action entries, the selector entries send the caller's icon as the item
    // icon.
    return Register(Floating(pFloatingMenuName, pFloatingMenuIcon),
                    Selector(pFloatingMenuItemName, menuPriority, userLevel, FourCharId, numSelctions, pSelectionList,
                             nullptr, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterFloatingIconSelectorMenu(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName,
                                                 const ICON* pFloatingMenuIcon, MENU_PRIORITY menuPriority,
                                                 FOURCHARID FourCharId, U32 numSelctions,
                                                 const ICON* const* pSelectionIcons, const U32* pSelectionValues,
                                                 MENU_USER_LEVEL userLevel)
{
    // Icon selector in a floating menu; the text table goes as null.
    return Register(Floating(pFloatingMenuName, pFloatingMenuIcon),
                    Selector(pFloatingMenuItemName, menuPriority, userLevel, FourCharId, numSelctions, nullptr,
                             pSelectionIcons, pSelectionValues));
}

BOOLEAN U_MENU_bRegisterFloatingMenuSliderItem(MENU_TEXT pFloatingMenuName, MENU_TEXT pSliderName,
                                               const ICON* pFloatingMenuItemIcon, MENU_PRIORITY menuPriority,
                                               FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                               MENU_TEXT pControlTextLeft, MENU_TEXT pControlTextRight,
                                               MENU_TEXT pValueSuffix, MENU_USER_LEVEL userLevel)
{
    // Floating slider with an item icon and no selector icon.
    return Register(Floating(pFloatingMenuName, pFloatingMenuItemIcon),
                    Valued(pSliderName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterFloatingMenuSliderItemWithIcon(MENU_TEXT pFloatingMenuName, MENU_TEXT pSliderName,
                                                       const ICON* pFloatingMenuItemIcon, const ICON* pSelectorIcon,
                                                       MENU_PRIORITY menuPriority, FOURCHARID FourCharId,
                                                       const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                                       MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                                       MENU_USER_LEVEL userLevel)
{
    // Sends two icons: the item icon through Floating and the slider's selector icon through
    // Valued.
    return Register(Floating(pFloatingMenuName, pFloatingMenuItemIcon),
                    Valued(pSliderName, menuPriority, userLevel, M_SLIDER, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix, pSelectorIcon));
}

// ---- the single-centred menu

BOOLEAN U_MENU_bRegisterSingleCenteredMenuSelectorMenu(MENU_TEXT pMenuName, FOURCHARID FourCharId, U32 u32numSelections,
                                                       const MENU_TEXT* pSelectionList, const U32* pSelectionValues,
                                                       BOOLEAN bDisplayMenu, BOOLEAN bLoopValues)
{
    // The menu's own name doubles as the item name, and priority MENU_PRIORITY_0 and level M_BASIC
    // are fixed. The display and loop flags are stored with the registration;
    // U_MENU_vActivateSingleCenteredMenu takes its own copies.
    return Register(Centered(pMenuName, nullptr, bDisplayMenu, bLoopValues),
                    Selector(pMenuName, MENU_PRIORITY_0, M_BASIC, FourCharId, u32numSelections, pSelectionList, nullptr,
                             pSelectionValues));
}

BOOLEAN U_MENU_bRegisterSingleCenteredMenuSliderMenu(MENU_TEXT pMenuName, FOURCHARID FourCharId,
                                                     const MENU_LIMITS* pLimits, MENU_TEXT pControlTextLeft,
                                                     MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                                     BOOLEAN bDisplayMenu, BOOLEAN bLoopValues)
{
    // Single-centred slider without an icon or step levels.
    return Register(Centered(pMenuName, nullptr, bDisplayMenu, bLoopValues),
                    Valued(pMenuName, MENU_PRIORITY_0, M_BASIC, M_SLIDER, FourCharId, pLimits, nullptr,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

BOOLEAN U_MENU_bRegisterSingleCenteredMenuVarStepSliderMenu(MENU_TEXT pMenuName, const ICON* pIcon,
                                                            FOURCHARID FourCharId, const MENU_LIMITS* pLimits,
                                                            const MENU_STEP_LEVELS* pLevels, MENU_TEXT pControlTextLeft,
                                                            MENU_TEXT pControlTextRight, MENU_TEXT pValueSuffix,
                                                            BOOLEAN bDisplayMenu, BOOLEAN bLoopValues)
{
    // The only single-centred entry that sends an icon and step levels.
    return Register(Centered(pMenuName, pIcon, bDisplayMenu, bLoopValues),
                    Valued(pMenuName, MENU_PRIORITY_0, M_BASIC, M_SLIDER_VARIABLE_STEP, FourCharId, pLimits, pLevels,
                           pControlTextLeft, pControlTextRight, pValueSuffix));
}

// ---- menus and tabs

BOOLEAN U_MENU_bRegisterTab(MENU_TEXT pTabName, TAB_PRIORITY priority, const ICON* pTabIcon, MENU_USER_LEVEL userLevel)
{
    // Registers a tab itself; items added later with U_MENU_bRegisterMain… refer to it by this
    // name.
    return Post<MSG_ADD_MENU_TAB>(CMD_ID_REGISTER_MENU_TAB, [&](MSG_ADD_MENU_TAB& m) {
        m.pTabName = pTabName;
        m.priority = priority;
        m.pTabIcon = pTabIcon;
        m.menuUserLevel = userLevel;
    });
}

BOOLEAN U_MENU_bRegisterSubMenu(MENU_TEXT pSubMenuName, MENU_PRIORITY priority, const ICON* pMenuIcon,
                                MENU_USER_LEVEL userLevel)
{
    // The menu priority is stored through a cast to TAB_PRIORITY, the type of this message's
    // priority field.
    return Post<MSG_ADD_SUB_MENU>(CMD_ID_REGISTER_SUB_MENU, [&](MSG_ADD_SUB_MENU& m) {
        m.pSubMenuName = pSubMenuName;
        m.priority = (TAB_PRIORITY)priority;
        m.pMenuIcon = pMenuIcon;
        m.menuUserLevel = userLevel;
    });
}

BOOLEAN U_MENU_bRegisterExpressMenu(LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // Sends only the view and pane that identify this express menu.
    return Post<MSG_ADD_HOT_MENU>(CMD_ID_REGISTER_HOT_MENU, [&](MSG_ADD_HOT_MENU& m) {
        m.view = view;
        m.type = splitType;
    });
}

BOOLEAN U_MENU_bRegisterInfoMenu(MENU_TEXT pMenuTitle)
{
    // Sent through SendNamed, so MSG_ADD_INFO_MENU must hold the title right after its header.
    return SendNamed<MSG_ADD_INFO_MENU>(CMD_ID_REGISTER_INFO_MENU, pMenuTitle);
}

BOOLEAN U_MENU_bRegisterFloatingMenu(MENU_TEXT pMenuTitle, pFun fnCbOnGoTo, pFun fnCbOnExit, BOOLEAN bDisplayAltName,
                                     const char* pStrAltName)
{
    return Post<MSG_ADD_FLOATING_MENU>(CMD_ID_REGISTER_FLOATING_MENU, [&](MSG_ADD_FLOATING_MENU& m) {
        m.pFloatingMenuName = pMenuTitle;
        m.GoToKeyHandler = fnCbOnGoTo;
        m.ExitKeyHandler = fnCbOnExit;
        // A null alternative name forces the display flag to FALSE, and the copy then leaves the
        // buffer all zero. The menu task therefore never receives the flag without a name.
        m.bDisplayAltName = pStrAltName != nullptr ? bDisplayAltName : FALSE;
        U_MENU_vCopyAltName(m.aStrAltName, pStrAltName);
    });
}

void U_MENU_ActivateInfoMenu(MENU_TEXT pInfoMenuName, const MENU_TEXT* pActiveMenus, U8 u8numActiveMenus,
                             BOOLEAN bDisplayAltName, const char* pStrAltName)
{
    (void)Post<MSG_ACTIVATE_INFO_MENU>(CMD_ID_ACTIVATE_INFO_MENU, [&](MSG_ACTIVATE_INFO_MENU& m) {
        m.pInfoMenuName = pInfoMenuName;
        // Only the pointer to the active-menu table and its count are sent, so the table must stay
        // valid until the menu task has read it.
        m.pActiveMenus = pActiveMenus;
        m.u8numActiveMenus = u8numActiveMenus;
        // Same rule as floating registration: no display flag without an alternative name.
        m.bDisplayAltName = pStrAltName != nullptr ? bDisplayAltName : FALSE;
        U_MENU_vCopyAltName(m.aStrAltName, pStrAltName);
    });
}

void U_MENU_ActivateFloatingMenu(MENU_TEXT pFloatingMenuName)
{
    (void)SendNamed<MSG_ACTIVATE_FLOATING_MENU>(CMD_ID_ACTIVATE_FLOATING_MENU, pFloatingMenuName);
}

// The view and the location text are passed as given; nothing here checks that the named menu was
// registered.
void U_MENU_vActivateSingleCenteredMenu(MENU_TEXT pMenuName, LAYER_ID eCurrentView, BOOLEAN bDisplayMenu,
                                        BOOLEAN bLoopValues, MENU_TEXT pMenuLocation)
{
    (void)Post<MSG_ACTIVATE_SINGLE_CENTERED_MENU>(CMD_ID_ACTIVATE_SINGLE_CENTERED_MENU,
                                                  [&](MSG_ACTIVATE_SINGLE_CENTERED_MENU& m) {
                                                      m.pSingleCenteredMenuName = pMenuName;
                                                      m.eCurrentView = eCurrentView;
                                                      m.bDisplayMenu = bDisplayMenu;
                                                      m.bLoopSelection = bLoopValues;
                                                      m.pMenuLocation = pMenuLocation;
                                                  });
}

// The view travels as a plain U32 in u32view, not as a LAYER_ID.
void U_MENU_vActivateSpecifiedHotMenu(U32 u32View)
{
    (void)Post<MSG_ACTIVATE_HOT_MENU>(CMD_ID_ACTIVATE_HOT_MENU, [&](MSG_ACTIVATE_HOT_MENU& m) { m.u32view = u32View; });
}

// These three return nothing, so a missing menu task or a failed send is not reported to the
// caller.
void U_MENU_vClearMenus(void) { (void)SendBare(CMD_ID_CLEAR_MENU); }

void U_MENU_vHideMenus(void) { (void)SendBare(CMD_ID_HIDE_MENU); }

void U_MENU_vRestoreMenus(void) { (void)SendBare(CMD_ID_RESTORE_MENU); }

BOOLEAN U_MENU_bUnregisterTab(MENU_TEXT pTabName)
{
    // Sent through SendNamed, so the tab name must be the first field after the header.
    return SendNamed<MSG_REMOVE_TAB>(CMD_ID_UNREGISTER_MENU_TAB, pTabName);
}

BOOLEAN U_MENU_bUnregisterMainMenuItem(MENU_TEXT pMenuName, MENU_TEXT pTabName)
{
    // Main items are removed by name and tab, with USED_BY_ALL as the view and zero as the pane
    // value.
    return SendRemove(CMD_ID_UNREGISTER_MENU_ITEM, pMenuName, pTabName, USED_BY_ALL, (SPLIT_WINDOW_TYPE)0, nullptr);
}

BOOLEAN U_MENU_bUnregisterSubMenuItem(MENU_TEXT pSubMenuName, MENU_TEXT pSubMenuItemName)
{
    // The item is named together with its parent sub-menu; the tab field stays null.
    return SendRemove(CMD_ID_UNREGISTER_MENU_ITEM, pSubMenuItemName, nullptr, USED_BY_ALL, (SPLIT_WINDOW_TYPE)0,
                      pSubMenuName);
}

// Unlike Post, this frees the message itself once L_MBOX_SendWait returns, whatever the result.
// The menu task must therefore be done with the message by the time the wait ends.
BOOLEAN U_MENU_bUnregisterSubMenuItemWait(MENU_TEXT pSubMenuName, MENU_TEXT pSubMenuItemName, SEMA semaphore)
{
    MBOX mbox = U_TASK_MAILBOX_Find(FCID_TMNU);
    if (mbox == 0)
        return FALSE;
    // NewMessage zeroes the tab and pane, so only the item name, view and sub-menu are set below.
    auto* msg = NewMessage<MSG_REMOVE_MENU>(CMD_ID_UNREGISTER_MENU_ITEM);
    msg->pMenuName = pSubMenuItemName;
    msg->view = USED_BY_ALL;
    msg->pSubMenuName = pSubMenuName;
    ERC erc = L_MBOX_SendWait(mbox, &msg->header.msghdr, MENU_MSG_PRIORITY, semaphore);
    H_MEMORY_vFree(msg);
    // Any non-zero code from the send or the wait becomes FALSE.
    return erc == 0 ? TRUE : FALSE;
}

BOOLEAN U_MENU_bUnregisterHotMenuItem(MENU_TEXT pMenuName, LAYER_ID view, SPLIT_WINDOW_TYPE splitType)
{
    // Hot items are removed by name together with the view and pane the caller gives.
    return SendRemove(CMD_ID_UNREGISTER_MENU_ITEM, pMenuName, nullptr, view, splitType, nullptr);
}

BOOLEAN U_MENU_bUnregisterQuickMenuItem(MENU_TEXT pMenuName)
{
    // Quick removal names only the item, with USED_BY_ALL and SPLIT_FULL_WINDOW and no tab or
    // sub-menu.
    return SendRemove(CMD_ID_UNREGISTER_MENU_ITEM, pMenuName, nullptr, USED_BY_ALL, SPLIT_FULL_WINDOW, nullptr);
}

BOOLEAN U_MENU_bUnregisterFloatingMenu(MENU_TEXT pFloatingMenuName)
{
    // Removes a whole floating menu by name through SendNamed, with the name right after the
    // header.
    return SendNamed<MSG_REMOVE_FLOATING_MENU>(CMD_ID_UNREGISTER_FLOATING_MENU, pFloatingMenuName);
}

BOOLEAN U_MENU_bUnregisterFloatingMenuItem(MENU_TEXT pFloatingMenuName, MENU_TEXT pFloatingMenuItemName)
{
    // The floating menu's name travels in the tab field, as it does when the item is registered,
    // and the removal uses its own command.
    return SendRemove(CMD_ID_UNREGISTER_FLOATING_MENU_ITEM, pFloatingMenuItemName, pFloatingMenuName, USED_BY_ALL,
                      SPLIT_FULL_WINDOW, nullptr);
}

BOOLEAN
U_MENU_bUnregisterSingleCenteredMenu(MENU_TEXT pSingleCenteredMenuName)
{
    // Sent through SendNamed, so this message type must also hold the name right after its header.
    return SendNamed<MSG_REMOVE_SINGLE_CENTERED_MENU>(CMD_ID_UNREGISTER_SINGLE_CENTERED_MENU, pSingleCenteredMenuName);
}
