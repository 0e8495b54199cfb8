// Chart detail: turns the detail level ("SCDL") or the user's custom layer
// groups ("SLAY", one "JLnn" item per group) into the group and layer lists
// that plt_SetLayerOnOff takes in mode 3, and the short list of a
// decluttered chart. No task and no lock: the chart task builds and reads the
// lists; the menu functions run in the chart or the navigation task.
#pragma once
#include "chartengine/ch2_types.h"
#include "kernel/l_types.h"

typedef enum tag_LAYER_TOKENS : S32 {
    GRP_NOT_INITIALIZED = 1,
    GRP_WEATHER = 2,
    GRP_UNDERWATER = 3,
    GRP_NAVIGATION = 4,
    GRP_BASIC = 5,
    GRP_CUSTOM = 6,
} LAYER_TOKENS;

constexpr U32 T_CHART_LAYER_GROUP_ROWS = 28;
constexpr U32 T_CHART_LAYER_GROUP_BYTES = 32;  // engine group numbers, 0xFF after the last
constexpr U32 T_CHART_LAYER_LAYER_BYTES = 200; // layer codes, 0 after the last

// Builds the lists of a detail level; any token but GRP_UNDERWATER,
// GRP_NAVIGATION and GRP_CUSTOM builds the Basic lists. Does nothing when the
// lists already hold this token's build and nothing changed since.
void T_CHART_LAYERS_vSetupLayers(LAYER_TOKENS eLayerToken);
// The coastline only; the next T_CHART_LAYERS_vSetupLayers builds afresh.
void T_CHART_LAYERS_vSetupChartDeclutterLayer(void);
// {groups, NULL} and {layers, NULL}: the lists of lists for plt_SetLayerOnOff.
UCHAR** T_CHART_LAYERS_pu8GetGroupListPointer(void);
UCHAR** T_CHART_LAYERS_pu8GetLayerListPointer(void);
// "SLAY" of the model: everything on a domestic model, else all but creek
// beds and nature of seabed.
U32 T_CHART_LAYERS_u32GetDefaultLayers(void);

// One group switched by its "JLnn" key: updates "SLAY" and flags the lists.
// A key not in the table changes nothing.
void T_CHART_LAYER_vProcessLayerChange(FOURCHARID fcid, BOOLEAN bNewState);
// Subscribes the mailbox to changes of the 28 "JLnn" items.
void T_CHART_LAYER_vRegisterForDatabaseItems(MBOX mailBox);
// Writes "SLAY" with the default when it is missing, invalid or bForce, then
// every "JLnn" from it.
void T_CHART_LAYER_vSetupDatabaseItems(BOOLEAN bForce);
// TRUE registers the "Custom Chart Layers" submenu on the Chart tab unless it
// is up; FALSE removes it if it is up.
void T_CHART_LAYER_vSetupCustomChartLayerMenu(BOOLEAN bAddMenu);
// Whether the custom detail level applies to the selected chart source.
BOOLEAN T_CHART_LAYER_bIsCustomNeeded(void);
