/*
 * Gives four hooks empty bodies, so calling one changes no state.
 */
#include <Ai/Pathfinding/Registration/zvaiPathfindingFeatureHooks.h>

void zvaiNavMeshGenerationInputFeatureHookA() {}
void zvaiNavMeshGenerationInputFeatureHookB() {}
void zvaiNavMeshGenerationInputFeatureHookC() {}
void zvaiWorldFeatureHook() {}
