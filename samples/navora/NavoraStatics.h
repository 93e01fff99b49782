#pragma once

// Navora borrows the physics module's kit statics (memory, singletons, error
// handling, stack tracer, thread checks, monitor stream) through one handler
// that lives as long as the program.

class vZentovSyncStaticsCallbackHandler;

/// The program's one statics handler.
extern vZentovSyncStaticsCallbackHandler navoraStaticsSyncHandler;

/// Registers the handler on the physics module's four statics callbacks and,
/// when the module exists, syncs now on this thread and on every worker thread.
void registerStaticsSyncHandler(vZentovSyncStaticsCallbackHandler& handler);

/// Takes the handler off the four callbacks; the statics stay as they are.
void deregisterStaticsSyncHandler(vZentovSyncStaticsCallbackHandler& handler);
