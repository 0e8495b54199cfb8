// Boat simulator: in the simulation and point-of-sale states no receiver
// drives the position; the navigation tick moves a simulated boat round a
// 1 km square of aim points, or toward the destination while navigating (with
// a weave of the rudder so that a cross-track error shows), or at the
// trolling motor's speed when that link is on, and publishes it as a receiver
// would.
#pragma once
#include "geo/u_geometry.h"
#include "kernel/l_types.h"

// (Re)starts the simulator at "SNLT"/"SNLN" (or its built-in start) and
// publishes the simulated receiver's items.
void T_NAV_vInitSimulation(void);
// The tick's step: moves the boat, writes its position, heading and speed
// and hands the new position back in *pptBoat.
void T_NAV_SIM_vTickStep(POINT* pptBoat);
// Main-menu "Set Simulation Position": the cursor's position becomes the start.
void T_NAV_vSetBoatSimulationStartPosition(void);

// The boat as the simulator holds it.
typedef struct tag_BOAT_DESCRIPTOR {
    double fHeadingDegrees;
    float fSpeedMetresPerSecond;
    float fSpeedLimitMetresPerSecond;
    float fTurnGain;
    float fRudderAngle;
    float fAccelerationMetresPerSecondPerSecond;
    struct {
        double dX, dY;
    } CurrentPositionDoubleMM;
} BOAT_DESCRIPTOR;
BOAT_DESCRIPTOR T_NAV_SIM_GetBoat(void);
// The aim point now steered for, map metres.
POINT T_NAV_SIM_GetAimPoint(void);
