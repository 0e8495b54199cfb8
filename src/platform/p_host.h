// Host stand-ins: every device or mount path of the board goes through
// P_HOST_DevicePath, which puts the folder named by TARROW_DEVROOT in front
// of it. Unset, the board's real paths are used as they are.
#pragma once
#include <string>

// "/dev/buzzer0" -> "$TARROW_DEVROOT/dev/buzzer0" (or unchanged).
std::string P_HOST_DevicePath(const std::string& realPath);
// The device root in force, empty for the real paths.
std::string P_HOST_DeviceRoot(void);

// For the reader threads of the stand-ins: blocks until fd has something to
// read; false when wakeFd is signalled first (the thread is to end) or the
// wait fails.
bool P_HOST_bWaitReadable(int fd, int wakeFd);

// Without a device root the unit uses the board's own devices. On a machine
// that is not the board they are missing or of another kind, and the unit
// would open and mount this machine's: what is lacking, one phrase a device
// ("no keypad: /dev/input/event6: No such file or directory"), empty on the
// board. The device paths are given for the tests.
std::string P_HOST_LackingBoardDevices(const char* pcFrameBuffer, const char* pcKeypad);
// Under a device root the same for the stand-ins: the frame buffer a plain
// file (or none yet in an existing folder: the unit makes it), the keypad a
// FIFO (or an input device).
std::string P_HOST_LackingStandInDevices(const std::string& frameBuffer, const std::string& keypad);
// Before anything is opened, made or mounted: the board's devices when no
// device root is set; the stand-ins under it and the application folder
// (TARROW_CWD) when one is. What is lacking, or empty.
std::string P_HOST_LackingStandIns(void);
