#include <Ai/PhysicsBridge/Registration/zvaiPhysicsBridgeFeatureHook.h>

void zvaiPhysicsBridgeFeatureHook() {}
