/*
 * Defines five functions with empty bodies, so calling one changes no program state.
 */
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesFeatureHooks.h>

void zvGeometryUtilities1FeatureHook() {}
void zvGeometryUtilities2FeatureHook() {}
void zvGeometryUtilities3FeatureHook() {}
void zvGeometryUtilities4FeatureHook() {}
void zvGeometryUtilities5FeatureHook() {}
