// Position of a stepper-driven rotating transducer head, in motor steps
// (1600 a turn). Only the position is kept; no hardware is driven.
#pragma once
#include "kernel/l_types.h"

constexpr S32 PPI_STEPS_PER_TURN = 1600;
constexpr S32 PPI_SIDE_POSITION = 1200;

void H_PPI_MOTOR_vInitialize(void);
S32 H_PPI_MOTOR_s32Step(S32 s32Steps, BOOLEAN* pbClockwise);
void H_PPI_MOTOR_vSetSweepArea(const S32 s32StartSweep, const S32 s32SweepRange);
void H_PPI_MOTOR_vSweepAreaStart(void);
void H_PPI_MOTOR_vReturnFullSweep(void);
void H_PPI_MOTOR_vMoveToSidePosition(void);
void H_PPI_MOTOR_vTurningDirection(BOOLEAN bClockwise);
BOOLEAN H_PPI_MOTOR_bIsTurningClockwise(void);
void H_PPI_MOTOR_vStartSweeping(BOOLEAN bStatus);
void H_PPI_MOTOR_vSetPositionAndLimit(const S32 s32RightEdge, const S32 s32Range);
