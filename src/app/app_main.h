// The application's start on the main thread.
#pragma once

// Binds the entries of the tasks this build contains into the task table.
void APP_vBindTaskEntries(void);
// Fills the service tables and hooks by which the lower libraries reach the
// higher ones (the start-up's own step, before any task runs).
void APP_vInstallServices(void);
// Brings the unit up and starts the tasks; never returns.
[[noreturn]] void Main(void);
