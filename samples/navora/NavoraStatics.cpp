/*
 * Defines the one handler object and forwards registration and deregistration to whichever handler
 * the caller passes in.
 */
#include "NavoraStatics.h"

#include <vZentovSyncStaticsCallbackHandler.h>

vZentovSyncStaticsCallbackHandler navoraStaticsSyncHandler;

void registerStaticsSyncHandler(vZentovSyncStaticsCallbackHandler& handler)
{
    handler.registerWithPhysicsModule();
}

void deregisterStaticsSyncHandler(vZentovSyncStaticsCallbackHandler& handler)
{
    handler.deregisterFromPhysicsModule();
}
