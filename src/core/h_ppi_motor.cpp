/*
 * Tracks a simulated head position in steps modulo PPI_STEPS_PER_TURN, together with a turning
 * direction and a stored sweep area. Stepping, initialisation and the sweep calls run under the
 * RES_PPI_MOTOR lock. The direction and sweeping flags are atomics that the one-line setters
 * change without the lock. The first step initialises lazily if H_PPI_MOTOR_vInitialize was never
 * called.
 */
#include "core/h_ppi_motor.h"

#include <atomic>

#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"

namespace {

S32 s_s32CurrentPPIPosition = 0;
std::atomic<BOOLEAN> s_bRotatingClockwise{FALSE};
std::atomic<BOOLEAN> s_bIsSweeping{TRUE};
BOOLEAN s_bInitialized = FALSE;
U32 s_u32StepFactor = 0;
BOOLEAN s_bSweepAreaOn = FALSE;
S32 s_s32SweepAreaStart = -1800;
S32 s_s32SweepAreaRange = 0;
S32 s_s32SweepStep = 0;
U32 s_u32CurrentRotationCount = 0;

using Lock = L_MUTEX_Scope<RES_PPI_MOTOR>;

U32 FetchSetting(FOURCHARID id)
{
    // v starts at 0, so a fetch that writes nothing yields 0.
    U32 v = 0;
    H_DATABASE_bFetchU32(id, &v, nullptr, nullptr);
    return v;
}

void InitLocked()
{
    (void)FetchSetting(FCID_SSPA); // select range: read, not used here
    s_u32StepFactor = FetchSetting(FCID_SSPS);
    s_bRotatingClockwise = TRUE;
    // Each initialisation starts clockwise from the side position, 1200.
    s_s32CurrentPPIPosition = PPI_SIDE_POSITION;
    s_bInitialized = TRUE;
}

} // namespace

void H_PPI_MOTOR_vInitialize(void)
{
    Lock lock;
    InitLocked();
}

S32 H_PPI_MOTOR_s32Step(S32 s32Steps, BOOLEAN* pbClockwise)
{
    Lock lock;
    // With sweeping off the position is frozen, and pbClockwise is left unwritten.
    if (!s_bIsSweeping)
        return s_s32CurrentPPIPosition;
    if (!s_bInitialized)
        InitLocked();
    (void)FetchSetting(FCID_SSPS);
    S64 pos = s_s32CurrentPPIPosition;
    // Widening to S64 keeps a large step count from overflowing, and the result wraps into
    // 0..1599. Stepping 1590 by 20 clockwise gives 10, and 5 minus 20 gives -15, corrected to
    // 1585.
    pos += s_bRotatingClockwise ? (S64)s32Steps : -(S64)s32Steps;
    pos %= PPI_STEPS_PER_TURN;
    if (pos < 0)
        pos += PPI_STEPS_PER_TURN;
    s_s32CurrentPPIPosition = (S32)pos;
    if (pbClockwise != nullptr)
        *pbClockwise = s_bRotatingClockwise;
    return s_s32CurrentPPIPosition;
}

void H_PPI_MOTOR_vSetSweepArea(const S32 s32StartSweep, const S32 s32SweepRange)
{
    Lock lock;
    s_s32SweepAreaStart = s32StartSweep;
    s_s32SweepAreaRange = s32SweepRange;
    // The head jumps to the start of the area, and the first sweep turns counterclockwise.
    s_s32CurrentPPIPosition = s32StartSweep;
    s_bRotatingClockwise = FALSE;
    s_bSweepAreaOn = TRUE;
}

void H_PPI_MOTOR_vSweepAreaStart(void)
{
    Lock lock;
    // Each call reverses the current direction.
    s_bRotatingClockwise = !s_bRotatingClockwise;
}

void H_PPI_MOTOR_vReturnFullSweep(void)
{
    Lock lock;
    s_bSweepAreaOn = FALSE;
    s_s32SweepAreaStart = -1800;
    s_s32SweepAreaRange = 0;
    s_s32SweepStep = 0;
    s_u32CurrentRotationCount = 0;
    InitLocked();
}

void H_PPI_MOTOR_vMoveToSidePosition(void)
{
    Lock lock;
    InitLocked();
}

void H_PPI_MOTOR_vTurningDirection(BOOLEAN bClockwise) { s_bRotatingClockwise = bClockwise; }
BOOLEAN H_PPI_MOTOR_bIsTurningClockwise(void) { return s_bRotatingClockwise; }
void H_PPI_MOTOR_vStartSweeping(BOOLEAN bStatus) { s_bIsSweeping = bStatus; }
void H_PPI_MOTOR_vSetPositionAndLimit(const S32, const S32) {}
