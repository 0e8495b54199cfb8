// Rotating-head steps and the sonar ping-state store.
#include <gtest/gtest.h>

#include <mutex>

#include "core/h_database.h"
#include "core/h_ppi_motor.h"
#include "core/u_ping.h"
#include "kernel/l_kernel.h"

namespace {

void InitOnce()
{
    // Kernel and dictionary are set up once per process however many tests call this; later calls
    // return at once.
    static std::once_flag once;
    std::call_once(once, [] {
        L_KERNEL_vInit();
        H_DATABASE_vInit();
    });
}

TEST(PpiMotor, StepsWrapRoundTheTurnInTheTravelDirection)
{
    InitOnce();
    H_PPI_MOTOR_vStartSweeping(TRUE);
    H_PPI_MOTOR_vMoveToSidePosition();
    BOOLEAN cw = FALSE;
    // From the side position with sweeping on, a step of 500 lands at 100 and reports clockwise
    // travel.
    EXPECT_EQ(100, H_PPI_MOTOR_s32Step(500, &cw));
    EXPECT_TRUE(cw);
    H_PPI_MOTOR_vTurningDirection(FALSE);
    // Counter-clockwise from 100 by 200 goes below zero and wraps to 1500 on a turn of 1600.
    EXPECT_EQ(1500, H_PPI_MOTOR_s32Step(200, &cw));
    EXPECT_FALSE(cw);
    // Three whole turns come back to the same place, since 4800 mod 1600 is zero.
    EXPECT_EQ(1500 - 1600 * 3 % 1600, H_PPI_MOTOR_s32Step(1600 * 3, &cw));

    // Sweeping off: no move, direction not reported.
    H_PPI_MOTOR_vStartSweeping(FALSE);
    // A value that is neither TRUE nor FALSE shows whether the call wrote the flag at all.
    cw = 7;
    EXPECT_EQ(1500, H_PPI_MOTOR_s32Step(300, &cw));
    EXPECT_EQ(7, cw);
    H_PPI_MOTOR_vStartSweeping(TRUE);

    // A sweep area starts at its start, counter-clockwise; its start reverses.
    H_PPI_MOTOR_vSetSweepArea(400, 200);
    // The new area starts at 400 travelling counter-clockwise, so a step of 10 gives 390.
    EXPECT_EQ(390, H_PPI_MOTOR_s32Step(10, &cw));
    H_PPI_MOTOR_vSweepAreaStart();
    EXPECT_EQ(400, H_PPI_MOTOR_s32Step(10, &cw));
    EXPECT_TRUE(cw);
    H_PPI_MOTOR_vReturnFullSweep();
    // A zero step after returning to full sweep reports 1200, and travel stays clockwise.
    EXPECT_EQ(1200, H_PPI_MOTOR_s32Step(0, &cw));
    EXPECT_TRUE(H_PPI_MOTOR_bIsTurningClockwise());
}

TEST(PingState, ValuesAndServerIndices)
{
    // 0xFFFFFFFE plus 3 wraps past the top of 32 bits to 1.
    U_PING_vSetDepthKnownCnt(0xFFFFFFFEu);
    U_PING_vIncrementDepthKnownCnt(3);
    EXPECT_EQ(1u, U_PING_u32GetDepthKnownCnt());
    EXPECT_FALSE(U_PING_bGetPlayback());
    U_PING_vSetPlayback(TRUE);
    EXPECT_FALSE(U_PING_bGetPlayback());

    for (U16 i = 0; i < 4; ++i)
        U_PING_vSetServerMonitorHandle(100 + i, i);
    // Handle 77 is set on servers 1 and 3, and the lookup reports index 1, not 3.
    U_PING_vSetServerMonitorHandle(77, 1);
    U_PING_vSetServerMonitorHandle(77, 3);
    EXPECT_EQ(1, U_PING_s32GetSonarIndexFromServerMonitorHandle(77));
    EXPECT_EQ(2, U_PING_s32GetSonarIndexFromServerMonitorHandle(102));
    EXPECT_EQ(-1, U_PING_s32GetSonarIndexFromServerMonitorHandle(5));
    U_PING_vSetServerMonitorHandle(5, 4); // no fifth server
    EXPECT_EQ(-1, U_PING_s32GetSonarIndexFromServerMonitorHandle(5));

    GMSG_ADDRESS a = {};
    a.MsgAddressType = 2;
    a.uAddr.queueAddr[15] = 0xAB;
    U_PING_vSetServerAddress(a, 2);
    GMSG_ADDRESS b = {};
    U_PING_vGetServerAddress(&b, 2);
    EXPECT_EQ(2u, b.MsgAddressType);
    EXPECT_EQ(0xAB, b.uAddr.queueAddr[15]);
    // Reinitialising clears the address stored at index 2 back to zeros, seen in its type and its
    // last queue byte.
    U_PING_vInitServerAddress();
    U_PING_vGetServerAddress(&b, 2);
    EXPECT_EQ(0u, b.MsgAddressType);
    EXPECT_EQ(0, b.uAddr.queueAddr[15]);
}

} // namespace
