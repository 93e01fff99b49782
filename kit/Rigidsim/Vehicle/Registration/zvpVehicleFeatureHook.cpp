/*
 * Defines an empty function that other code can link against.
 */
#include <Rigidsim/Vehicle/Registration/zvpVehicleFeatureHook.h>

void zvpVehicleFeatureHook() {}
