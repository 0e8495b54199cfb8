// Chart set-up per card slot: the kind of card in each slot, the base and
// overlay layers of the panes, every vendor chart file with its tables, and
// the choice of the active chart source. Runs in the chart task.
#pragma once
#include "kernel/l_types.h"

// Classifies the cards in the slots and publishes "CSL0", "CSL1", "CSLR".
void T_CHART_vEstablishChartTypesInSlots(BOOLEAN bForce);
// Chooses the layers, opens every chart file and its tables, chooses the source.
void T_CHART_vSetupCharts(U32 nLanguage);
// Both panes back to base layer 0, no overlay, opacity 255, published.
void T_CHART_vResetLayerIndices(void);
// Sets the satellite-map option of one pane.
void T_CHART_vSetSatelliteLayer(U32 u32Base, S32 s32Overlay, BOOLEAN bRight);
