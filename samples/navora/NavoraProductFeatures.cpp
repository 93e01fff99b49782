/*
 * Installs a start-up callback in the kit's base system while the program is still loading, then
 * does the real work when the kit calls it. That work has a fixed order: feature hooks, version
 * patches, optional components. The callback must be in place before the base system first starts,
 * which is why a namespace-scope constant installs it and not the application.
 */
#include "NavoraProductFeatures.h"

#include <vZentovOptionalComponents.h>

#include <Ai/PhysicsBridge/Registration/zvaiPhysicsBridgeFeatureHook.h>
#include <Ai/Pathfinding/Registration/zvaiPathfindingFeatureHooks.h>
#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Compat/zvCompat.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesFeatureHooks.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>
#include <Common/Serialize/Registration/zvSerializeFeatureHook.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarFeatureHook.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshFeatureHooks.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilities.h>
#include <Rigidsim/Vehicle/Registration/zvpVehicleFeatureHook.h>

namespace
{
    // The size has to match the list: extra entries fail to compile, but missing ones would leave
    // null pointers at the end for runFeatureHooks to call. The same 40 appears in the type
    // navoraFeatureHooks returns. Naming the functions here also makes the linker bring in the
    // code that defines them.
    const std::array<void (*)(), 40> s_hooks = {
        // Generation inputs, the AI world, its visualisation and its physics bridge.
        &zvaiNavMeshGenerationInputFeatureHookA,
        &zvaiNavMeshGenerationInputFeatureHookB,
        &zvaiNavMeshGenerationInputFeatureHookC,
        &zvaiWorldFeatureHook,
        &zvaiVisualizeFeatureHook,
        &zvaiPhysicsBridgeFeatureHook,
        // Base system, planar geometry, bounding-volume trees, patches, scene
        // data, serialisation and the geometry utilities.
        &zvBaseSystem::featureAnchorC,
        &zvBaseSystem::featureAnchorB,
        &zvcdPlanar::noOp,
        &zvcdEmptyFunction2,
        &zvcdEmptyFunction,
        &zvCompatFeatureHook,
        &zvSceneDataFeatureHook,
        &zvSerializeFeatureHook,
        &zvGeometryUtilities4FeatureHook,
        &zvGeometryUtilities3FeatureHook,
        &zvGeometryUtilities2FeatureHook,
        &zvGeometryUtilities5FeatureHook,
        &zvGeometryUtilities1FeatureHook,
        &zvBaseSystem::featureAnchorA,
        // Physics: compressed mesh, shapes, world, internal collision,
        // utilities and the vehicle kit.
        &zvpBvCompressedMesh::noOpC,
        &zvpBvCompressedMesh::noOpB,
        &zvpBvCompressedMesh::noOpA,
        &zvpCollideFeatureStubH,
        &zvpCollideFeatureStubG,
        &zvpCollideFeatureStubF,
        &zvpCollideFeatureStubE,
        &zvpCollideFeatureStubD,
        &zvpCollideFeatureStubC,
        &zvpCollideFeatureStubB,
        &zvpCollideFeatureStubA,
        &zvpDynamicsFeatureStubC,
        &zvpDynamicsFeatureStubB,
        &zvpDynamicsFeatureStubA,
        &zvpInternalFeatureStubD,
        &zvpInternalFeatureStubC,
        &zvpInternalFeatureStubB,
        &zvpInternalFeatureStubA,
        &zvRigidsimUtilities::noOp,
        &zvpVehicleFeatureHook,
    };

    // Installed when the program loads, so that the physics module's start of
    // the kit (the first zvBaseSystem::init) already runs it.
    const bool s_installed = (zvBaseSystem::setProductFeaturesFunction(&initProductFeatures), true);
} // namespace

// The cast to void has no effect at run time; it only counts as a use of s_installed.
const std::array<void (*)(), 40>& navoraFeatureHooks()
{
    (void)s_installed;
    return s_hooks;
}

void runFeatureHooks()
{
    for (void (*hook)() : s_hooks)
    {
        hook();
    }
}

void registerAllVersionPatches()
{
    // Without a patch manager there is nothing to register with, and the call does nothing.
    if (zvVersionPatchManager* man = zvVersionPatchManager::getInstancePtr())
    {
        zvCompatRegisterPatchSets(*man, true);
    }
}

void initProductFeatures()
{
    runFeatureHooks();
    zvVersionPatchManager* man = zvVersionPatchManager::getInstancePtr();
    // Old records go first, so running this again replaces the patches instead of adding them a
    // second time.
    if (man && man->getNumPatches() > 0)
    {
        man->clearPatches();
    }
    registerAllVersionPatches();
    if (man)
    {
        // Comes after registration because the dependencies are worked out from the patches the
        // manager holds at that moment; any earlier and the new ones would be left out.
        man->recomputePatchDependencies();
    }
    vZentovRequestOptionalComponents();
}
