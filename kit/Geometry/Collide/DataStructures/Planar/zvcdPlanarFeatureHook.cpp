/*
 * Defines one function whose body is empty; calling it changes no state.
 */
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarFeatureHook.h>

void zvcdPlanar::noOp() {}
