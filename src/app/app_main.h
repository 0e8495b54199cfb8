// The application's start on the main thread.
#pragma once

// Binds the entries of the tasks this build contains into the task table.
void APP_vBindTaskEntries(void);
// Brings the unit up and starts the tasks; never returns.
[[noreturn]] void Main(void);
