// Framed word-wrapped dialogs, banners and message blocks, drawn from the
// view task's draw callbacks.
#pragma once
#include "graphics/g_icon.h"
#include "graphics/g_truetype.h"
#include "kernel/l_seam.h"

typedef enum tag_JUSTIFICATION : S32 {
    JUSTIFICATION_NOT_USED = 0,
    JUSTIFICATION_LEFT = 1,
    JUSTIFICATION_RIGHT = 2,
    JUSTIFICATION_CENTER = 3,
    JUSTIFICATION_TOP = 4,
    JUSTIFICATION_BOTTOM = 5,
    JUSTIFICATION_SCREEN_CENTER = 6,
    JUSTIFICATION_BT_SCAN_SPECIAL = 7,
} JUSTIFICATION;

constexpr U32 DIALOG_MAX_LINES = 20;

typedef struct tag_LINEOFTEXT {
    const char* pcStartOfText;
    U8 u8NumberOfCharsInLine; // bytes
    U16 u16WidthOfLine;       // pixels
    BOOLEAN bIndent;
} LINEOFTEXT;

typedef enum tag_INFO_ICON_TYPE : S32 {
    ICON_NULL = 0,
    ICON_INCOMING_PHONE_CALL = 1,
    ICON_MISSED_PHONE_CALL = 2,
    ICON_NORMAL_MESSAGE = 3,
    ICON_ATTACTMENT_MESSAGE = 4,
    NUMBER_OF_ICONS = 5,
} INFO_ICON_TYPE;

// Fills at most DIALOG_MAX_LINES lines; returns the number filled.
U16 U_DIALOG_u16ExtractTextIntoLines(const char* pText, LINEOFTEXT* pLines, const FONT_DEF* pFont, U16 u16Width,
                                     BOOLEAN bIndent);
U32 U_DIALOG_u32GetMaxWordLength(const char* pText, const FONT_DEF* pFont);

void U_DIALOG_vDrawBorderAndTitle(BITMAP* pBitmap, POINT* pAnchor, const char* pTitle, JUSTIFICATION eTitle,
                                  int nWidth, int nHeight, int nMessageHeight, BOOLEAN bTrailer);
void U_DIALOG_vDrawGenericDialog(BITMAP* pBitmap, const char* pTitle, LINEOFTEXT* pLines, U32 u32BoxWidth,
                                 const FONT_DEF* pFont, const char* pLeftText, const char* pRightText,
                                 JUSTIFICATION eText, JUSTIFICATION eBox, BOOLEAN bNoOption, BOOLEAN bYesOption,
                                 U16 u16Lines, BOOLEAN bTrailer, U32 u32WidthOverride, U32 u32ExtraLeftMargin,
                                 U32 u32HeightOverride);
void U_DIALOG_vDrawDialog(BITMAP* pBitmap, const char* pText, const FONT_DEF* pFont, const ICON* pLeftIcon,
                          const ICON* pRightIcon, JUSTIFICATION eText, JUSTIFICATION eBox);
void U_DIALOG_vDrawDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText, const FONT_DEF* pFont,
                                     const char* pLeftText, const char* pRightText, JUSTIFICATION eText,
                                     JUSTIFICATION eBox, BOOLEAN bNoOption, BOOLEAN bYesOption, BOOLEAN bTrailer,
                                     U32 u32WidthOverride);
// Returns the block's height in pixels.
U32 U_DIALOG_u32DrawMessageBlock(BITMAP* pBitmap, const char* pText, const FONT_DEF* pFont, U32 u32LineGap,
                                 JUSTIFICATION eText, JUSTIFICATION eBox, POINT* pAnchor, U32 u32BoxWidth,
                                 COLOR colBackground, COLOR colForeground);
void U_DIALOG_vDrawMessageBlockOutlined(BITMAP* pBitmap, const char* pText, const FONT_DEF* pFont, U32 u32LineGap,
                                        JUSTIFICATION eText, JUSTIFICATION eBox, POINT* pAnchor, U32 u32BoxWidth,
                                        COLOR colBackground, COLOR colForeground, COLOR colOutline);
void U_DIALOG_vDrawDialogAlarm(BITMAP* pBitmap, const char* pText);
void U_DIALOG_vDrawDialogGenericNotification(BITMAP* pBitmap, const char* pText);
void U_DIALOG_vDrawDialogGenericNotificationWithIcon(BITMAP* pBitmap, const char* pText, INFO_ICON_TYPE eIcon);
void U_DIALOG_vDrawLocalDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText,
                                          const FONT_DEF* pFont, const char* pLeftText, const char* pRightText,
                                          JUSTIFICATION eText, JUSTIFICATION eBox, BOOLEAN bNoOption,
                                          BOOLEAN bYesOption, BOOLEAN bTrailer, U32 u32WidthOverride,
                                          S32 s32ClipLeft, S32 s32ClipRight, const ICON* pStatementIcon,
                                          const ICON* pLeftIcon, const ICON* pRightIcon);

// The generic dialog with a picture under its lines.
void U_DIALOG_vDrawGenericDialogWithImage(BITMAP* pBitmap, const char* pTitle, LINEOFTEXT* pLines, U32 u32BoxWidth,
                                          const FONT_DEF* pFont, const char* pLeftText, const char* pRightText,
                                          JUSTIFICATION eText, JUSTIFICATION eBox, BOOLEAN bNoOption,
                                          BOOLEAN bYesOption, U16 u16Lines, BOOLEAN bTrailer, U32 u32WidthOverride,
                                          U32 u32ExtraLeftMargin, U32 u32HeightOverride, const ICON* pPicture);
// Two texts one after the other.
void U_DIALOG_vDraw2SentenceDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText1,
                                              const char* pText2, const FONT_DEF* pFont, const char* pLeftText,
                                              const char* pRightText, JUSTIFICATION eText, JUSTIFICATION eBox,
                                              BOOLEAN bNoOption, BOOLEAN bYesOption);
// An icon at the left, two texts separated by a blank line.
void U_DIALOG_vDrawTwoInstructionDialogWithIconAndConfirm(BITMAP* pBitmap, const char* pTitle, const ICON* pIcon,
                                                          const char* pText1, const char* pText2,
                                                          const FONT_DEF* pFont, const char* pLeftText,
                                                          const char* pRightText, JUSTIFICATION eText,
                                                          JUSTIFICATION eBox, BOOLEAN bNoOption, BOOLEAN bYesOption,
                                                          U32 u32Width, U32 u32Height);
// The texts of the array wrapped into one list, with a picture under them.
void U_DIALOG_vDrawDialogWithFixedImage(BITMAP* pBitmap, const char* pTitle, const char* const* ppTexts,
                                        U32 u32Texts, const FONT_DEF* pFont, const char* pLeftText,
                                        const char* pRightText, JUSTIFICATION eText, JUSTIFICATION eBox,
                                        BOOLEAN bNoOption, BOOLEAN bYesOption, BOOLEAN bTrailer,
                                        U32 u32WidthOverride, const ICON* pPicture);
// The pane dialog with two texts.
void U_DIALOG_vDraw2SentenceLocalDialogWithConfirm(BITMAP* pBitmap, const char* pTitle, const char* pText1,
                                                   const char* pText2, const FONT_DEF* pFont, const char* pLeftText,
                                                   const char* pRightText, JUSTIFICATION eText, JUSTIFICATION eBox,
                                                   BOOLEAN bNoOption, BOOLEAN bYesOption, BOOLEAN bTrailer,
                                                   U32 u32WidthOverride, S32 s32ClipLeft);
// A phone text message: at most 6 lines, "Close" and, with further
// messages, "(n) More"; u32Arrow 1 to 3 shows a scroll arrow.
void U_DIALOG_vDrawTextMsgPopup(BITMAP* pBitmap, const char* pTitle, LINEOFTEXT* pLines, U8 u8Lines,
                                const FONT_DEF* pFont, U32 u32Arrow, U32 u32Messages, BOOLEAN bAttachment);

// The navigation engine's answers about the panes shown, for the alarm
// banner's gap above the instrument bands and the cursor bar. The
// navigation library fills them at start-up; while empty no pane is either.
typedef struct tag_U_DIALOG_PANE_HOOKS {
    BOOLEAN (*pfnIsMyInstrumentView)(S32 s32Layer);                     // -3: the current view
    BOOLEAN (*pfnIsMyBirdsEyeCursorView)(S32 s32Layer, S32 s32Split); // -3: the current view, pane
} U_DIALOG_PANE_HOOKS;
// Installs the hooks (copied); NULL empties them.
void U_DIALOG_vSetPaneHooks(const U_DIALOG_PANE_HOOKS* pHooks);
// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE U_DIALOG_PANE_SEAM;

// Geometry of the last box drawn by the generic dialog (tests and the
// popup memory): lower-left corner and size.
typedef struct tag_DIALOG_BOX {
    S32 x, y, w, h;
} DIALOG_BOX;
DIALOG_BOX U_DIALOG_LastBox(void);
