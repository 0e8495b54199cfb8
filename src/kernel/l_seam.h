// A service table or hook set: the calls a lower library makes upwards,
// which the higher library fills at start-up. Each table is described once,
// next to the table itself, so that an entry nobody filled can be named.
//
//   L_SEAM_DEFINE(T_NAV_MOB_SEAM, T_NAV_MOB_HOOKS, s_hooks, pfnManagerOpen, pfnRefreshManager);
//
// defines `const L_SEAM_TABLE T_NAV_MOB_SEAM` over the object s_hooks and
// refuses to compile when the entries named do not cover the whole type (a
// new entry must be listed). L_SEAM_DEFINE_AT takes an expression giving a
// pointer to the table in force (a module that keeps a pointer). A single
// hook is a table of one entry:
// L_SEAM_DEFINE_HOOK(T_MENU_CLEAR_SEAM, "T_MENU_vSetClearMenuHook", s_pfnClear).
#pragma once
#include <stddef.h>
#include <string.h>

#include "kernel/l_types.h"

typedef struct tag_L_SEAM_ENTRY {
    const char* pcName;
    size_t offset;
    U32 u32Pointers; // function pointers from offset on (an array entry counts each)
} L_SEAM_ENTRY;

typedef struct tag_L_SEAM_TABLE {
    const char* pcName;
    const void* (*pfnTable)(void); // the table in force; NULL when none is set
    const L_SEAM_ENTRY* pEntries;
    U32 u32Entries;
} L_SEAM_TABLE;

typedef void (*L_SEAM_FN)(void);

// TRUE when every pointer of the entry is set.
inline BOOLEAN L_SEAM_bFilled(const L_SEAM_TABLE* pTable, const L_SEAM_ENTRY* pEntry)
{
    const void* table = pTable->pfnTable();
    if (table == nullptr)
        return FALSE;
    const unsigned char* base = static_cast<const unsigned char*>(table) + pEntry->offset;
    for (U32 i = 0; i < pEntry->u32Pointers; i++) {
        L_SEAM_FN fn;
        memcpy(&fn, base + i * sizeof fn, sizeof fn);
        if (fn == nullptr)
            return FALSE;
    }
    return TRUE;
}

template <size_t N> constexpr size_t L_SEAM_Bytes(const L_SEAM_ENTRY (&entries)[N])
{
    size_t n = 0;
    for (const L_SEAM_ENTRY& e : entries)
        n += e.u32Pointers * sizeof(L_SEAM_FN);
    return n;
}

#define L_SEAM_ENTRY_OF(type, member)                                                                                \
    {#member, offsetof(type, member), (U32)(sizeof(((type*)nullptr)->member) / sizeof(L_SEAM_FN))},

#define L_SEAM_PARENS ()
#define L_SEAM_EXPAND(...) L_SEAM_EXPAND3(L_SEAM_EXPAND3(L_SEAM_EXPAND3(L_SEAM_EXPAND3(__VA_ARGS__))))
#define L_SEAM_EXPAND3(...) L_SEAM_EXPAND2(L_SEAM_EXPAND2(L_SEAM_EXPAND2(L_SEAM_EXPAND2(__VA_ARGS__))))
#define L_SEAM_EXPAND2(...) L_SEAM_EXPAND1(L_SEAM_EXPAND1(L_SEAM_EXPAND1(L_SEAM_EXPAND1(__VA_ARGS__))))
#define L_SEAM_EXPAND1(...) __VA_ARGS__
#define L_SEAM_FOR_EACH(type, ...) __VA_OPT__(L_SEAM_EXPAND(L_SEAM_FOR_EACH_STEP(type, __VA_ARGS__)))
#define L_SEAM_FOR_EACH_STEP(type, member, ...)                                                                      \
    L_SEAM_ENTRY_OF(type, member) __VA_OPT__(L_SEAM_FOR_EACH_AGAIN L_SEAM_PARENS(type, __VA_ARGS__))
#define L_SEAM_FOR_EACH_AGAIN() L_SEAM_FOR_EACH_STEP

// `data`: bytes of the table that are not calls (plain values it carries).
#define L_SEAM_DEFINE_AT_DATA(name, type, pointer, data, ...)                                                        \
    static constexpr L_SEAM_ENTRY name##_aEntries[] = {L_SEAM_FOR_EACH(type, __VA_ARGS__)};                        \
    static_assert(L_SEAM_Bytes(name##_aEntries) + (data) == sizeof(type), #type ": every entry must be listed");   \
    extern const L_SEAM_TABLE name;                                                                                \
    const L_SEAM_TABLE name = {#type, []() -> const void* { return (pointer); }, name##_aEntries,                \
                               (U32)(sizeof name##_aEntries / sizeof name##_aEntries[0])}

#define L_SEAM_DEFINE_AT(name, type, pointer, ...) L_SEAM_DEFINE_AT_DATA(name, type, pointer, 0, __VA_ARGS__)
#define L_SEAM_DEFINE(name, type, object, ...) L_SEAM_DEFINE_AT(name, type, &(object), __VA_ARGS__)

#define L_SEAM_DEFINE_HOOK(name, text, pointer)                                                                      \
    static_assert(sizeof(pointer) == sizeof(L_SEAM_FN), text ": a hook is one function pointer");                  \
    static constexpr L_SEAM_ENTRY name##_aEntries[] = {{#pointer, 0, 1}};                                           \
    extern const L_SEAM_TABLE name;                                                                                \
    const L_SEAM_TABLE name = {text, []() -> const void* { return &(pointer); }, name##_aEntries, 1}
