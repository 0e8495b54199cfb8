// The head every popup of the waypoint manager shares (menus, edit windows,
// timed notes). The manager shows one popup window at a time plus one note;
// the page's draw callback draws them and the key handler hands them keys.
#pragma once
#include "core/u_language.h"
#include "graphics/g_bitmap.h"
#include "ui/u_keyboard.h"

struct tag_POPUP_WINDOW;
typedef void (*POPUP_DRAW_FUNC)(struct tag_POPUP_WINDOW* pPopup, BITMAP* pBitmap);
typedef BOOLEAN (*POPUP_KEY_FUNC)(struct tag_POPUP_WINDOW* pPopup, MSG_KEY_CHANGE* pKey);
typedef void (*POPUP_DESTROY_FUNC)(struct tag_POPUP_WINDOW* pPopup);

typedef struct tag_POPUP_WINDOW {
    const ARRAY_OF_STRING_PTRS* strTitle;
    BOOLEAN bActive; // shown and taking keys
    POINT ptAnchor;  // screen pixels, y up; a menu's top-left corner
    S32 nWidth, nHeight;
    const char** ppStrFooter;
    POPUP_DRAW_FUNC pDrawFunc;
    POPUP_KEY_FUNC pKeyHandleFunc;
    POPUP_DESTROY_FUNC pDestoryFunc; // on closing, under RES_NAV_DATA; or none
    void* pData;
} POPUP_WINDOW;
