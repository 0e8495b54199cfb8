// Drawing of the editing part (the control) of a highlighted menu item;
// stateless, the caller holds whatever protects the data it passes.
#pragma once
#include "ui/u_menu.h"

void U_MENU_vDrawControlAction(BITMAP* pBitmap, POINT anchor, U32 u32value, U32 u32menuWidth, U32 u32subMenuHeight);
void U_MENU_vDrawControlCheckList(BITMAP* pBitmap, POINT anchor, U32 u32value, U32 u32menuWidth,
                                  U32 u32subMenuHeight);
void U_MENU_vDrawControlCheckBox(BITMAP* pBitmap, POINT anchor, U32 u32value, U32 u32menuWidth,
                                 U32 u32subMenuHeight);
void U_MENU_vDrawControlSlider(BITMAP* pBitmap, POINT anchor, DB_DATA_TYPE dbValue, const M_SLIDER_PARAMETERS* pParams,
                               DATA_FORMAT format, U32 u32sliderWidth, U32 u32sliderHeight);
void U_MENU_vDrawControlProgressBar(BITMAP* pBitmap, POINT anchor, DB_DATA_TYPE dbValue,
                                    const M_PROGRESS_BAR_PARAMETERS* pParams, DATA_FORMAT format, U32 u32barWidth,
                                    U32 u32barHeight);
void U_MENU_vDrawControlNumericEntry(BITMAP* pBitmap, POINT anchor, DB_DATA_TYPE dbValue,
                                     const M_NUMERIC_ENTRY_PARAMETERS* pParams, DATA_FORMAT format,
                                     U32 u32numboxWidth, U32 u32numboxHeight);
void U_MENU_vDrawControlActionList(BITMAP* pBitmap, POINT anchor, U32 u32value, const M_ACTION_LIST_PARAMETERS* pParams,
                                   U32 u32menuWidth, U32 u32actionListHeight);
void U_MENU_vDrawControlSubMenu(BITMAP* pBitmap, POINT anchor, U32 u32value, const M_SUB_MENU_PARAMETERS* pParams,
                                U32 u32menuWidth, U32 u32subMenuHeight);
void U_MENU_vDrawControlSubMenuWithNoArrow(BITMAP* pBitmap, POINT anchor, U32 u32value,
                                           const M_SUB_MENU_PARAMETERS* pParams, U32 u32menuWidth,
                                           U32 u32subMenuHeight);
void U_MENU_vDrawLeftRightAction(BITMAP* pBitmap, POINT anchor, const M_LEFT_RIGHT_ACTION_PARAMETERS* pParams,
                                 U32 u32controlWidth, U32 u32controlHeight, BOOLEAN bContinuousPress,
                                 U32 u32LastKeyPressed);
void U_MENU_vDrawControlSelectionBox(BITMAP* pBitmap, POINT anchor, U8 u8CurSel,
                                     const M_SELECTION_BOX_PARAMETERS* pParams, U32 u32selectorWidth,
                                     U32 u32selectorHeight, COLOR backgroundColor);
void U_MENU_vDrawControlComboBox(BITMAP* pBitmap, POINT anchor, DB_DATA_TYPE dbValue,
                                 const M_COMBO_BOX_PARAMETERS* pParams, DATA_FORMAT format, U32 u32BoxWidth,
                                 U32 u32BoxHeight, BOOLEAN bActive, U32 u32LastKey, BOOLEAN bDisabled);
void U_MENU_vDrawArrowLeft(BITMAP* pBitmap, POINT anchor, U32 size, COLOR color);
void U_MENU_vDrawArrowRight(BITMAP* pBitmap, POINT anchor, U32 size, COLOR color);
void U_MENU_vDrawArrowUp(BITMAP* pBitmap, POINT anchor, U32 size, COLOR color);
void U_MENU_vDrawArrowDown(BITMAP* pBitmap, POINT anchor, U32 size, COLOR color);
// Filled columns of a slider tray of width W for v between min and max.
S32 U_MENU_s32SliderFill(DB_DATA_TYPE v, DB_DATA_TYPE min, DB_DATA_TYPE max, DATA_FORMAT format, U32 u32Width);

// While alive, this thread draws and measures the 8-bit slots of pText
// through the device-set variant they are stored in when pText is a
// language's own name, whatever the current language; other texts as usual.
class U_MENU_TextSetScope {
public:
    explicit U_MENU_TextSetScope(MENU_TEXT pText);
    ~U_MENU_TextSetScope();
    U_MENU_TextSetScope(const U_MENU_TextSetScope&) = delete;
    U_MENU_TextSetScope& operator=(const U_MENU_TextSetScope&) = delete;

private:
    int m_nBefore = -1;
    bool m_bSet = false;
};
