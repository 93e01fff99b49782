/*
 * Erodes a navigation mesh by cutting away every strip that lies within the character radius of a
 * boundary. erodeNavMesh checks its input, welds a private copy, loads that copy into a temporary
 * world and walks its faces, collecting band and corner silhouettes per face in a store.
 * cutWithSilhouettes then runs the world's cutter over that store and merges the cut instance into
 * the result. The order matters, because the silhouettes are filed under the face indices of the
 * very mesh the world has loaded. One allocation watch spans the run, and once it has failed the
 * caller gets a plain copy of the input instead of a partial cut.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosion.h>

#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionSilhouettes.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionWallClimbing.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>
#include <Ai/Internal/NavMesh/Erosion/zvaiWallClimbingData.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshErosionSilhouetteStore.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cmath>

class zvaiNavMeshErosion::DummyQueryMediator : public zvaiNavMeshQueryMediator
{
public:
    zvaiPackedKey getClosestPoint(const GetClosestPointInput&, zvVector4f&) const override
    {
        notImplemented();
        return ZVAI_INVALID_PACKED_KEY;
    }
    zvaiPackedKey getClosestBoundaryEdge(const GetClosestBoundaryEdgeInput&, zvVector4f&) const override
    {
        notImplemented();
        return ZVAI_INVALID_PACKED_KEY;
    }
    bool castRay(const RaycastInput&, HitDetails&) const override
    {
        notImplemented();
        return false;
    }
    bool castSphere(const SphereCastInput&, HitDetails&) const override
    {
        notImplemented();
        return false;
    }
    zvResult queryAabb(const AabbQueryInput&, zvArray<zvUint32>&) const override
    {
        notImplemented();
        return ZV_FAILURE;
    }

private:
    // Each override reports through here before it returns its invalid key, false or failure, so
    // an unexpected query shows up as an error instead of passing for an empty answer.
    static void notImplemented() { ZV_ERROR(0x3F6C1E2A, "Not implemented"); }
};

namespace
{
    const int kBetaWarning = int(0xe40dbe7a);
    const int kProgressStep = 9;

    /// The settings the cutter matches cut edges with: cutter tolerances, climbing faces never aligned.
    void adjustForCutter(zvaiNavMeshEdgeMatchingParameters& params)
    {
        params.setCutterTolerances();
        // A cosine lies between -1 and 1, so -1.5 matches no real angle and works as an
        // out-of-range setting.
        params.m_cosClimbingFaceNormalAlignmentAngle = -1.5f;
    }

    /// Up must lie along a coordinate axis: the flattening drops that coordinate.
    bool isUnitAxis(const zvVector4f& up)
    {
        int zeros = 0;
        zvReal rest = 0.0f;
        for (int i = 0; i < 3; i++)
        {
            const zvReal c = up.getComponent(i);
            zeros += c == 0.0f ? 1 : 0;
            rest = c != 0.0f ? c : rest;
        }
        return zeros == 2 && std::fabs(std::fabs(rest) - 1.0f) < 1e-3f;
    }

    // Infinite coordinates count as well as NaN, and one bad vertex is enough. Such values make
    // ordered comparisons and differences meaningless, so the caller asks this before any welding
    // or geometry is done.
    bool hasNonFiniteVertex(const zvaiNavMesh& mesh)
    {
        for (int v = 0; v < mesh.getNumVertices(); v++)
        {
            const zvVector4f& p = mesh.getVertex(v);
            if (!std::isfinite(p.getComponent(0)) || !std::isfinite(p.getComponent(1)) ||
                !std::isfinite(p.getComponent(2)))
            {
                return true;
            }
        }
        return false;
    }

    /// Welds the silhouettes' points, cuts the loaded mesh with them, cleans up and compacts the cut into
    /// resultOut; stops after the first stage in which the heap refused a block.
    zvResult cutWithSilhouettes(const zvaiNavMesh& working, zvaiWorld& world,
                                zvaiNavMeshErosion::Util::SilhouetteStore& store,
                                const zvaiNavMeshGenerationSettings& settings, const zvAllocationWatch& watch,
                                zvaiNavMesh& resultOut)
    {
        const zvVector4f extent =
            zvVector4f(working.m_aabb.m_max.getComponent(0) - working.m_aabb.m_min.getComponent(0),
                       working.m_aabb.m_max.getComponent(1) - working.m_aabb.m_min.getComponent(1),
                       working.m_aabb.m_max.getComponent(2) - working.m_aabb.m_min.getComponent(2));
        // Rounding error grows with the size of the coordinates, so the tolerance scales with the
        // summed box extents times the float epsilon. A box of 100 x 100 x 20 gives 220 *
        // 1.1920929e-7 * 12, about 0.0003.
        const zvReal tolerance =
            (extent.getComponent(0) + extent.getComponent(1) + extent.getComponent(2)) * 1.1920929e-7f * 12.0f;
        // The points are welded inside the store, so this has to happen before the selector hands
        // the silhouettes to the cutter.
        zvaiVertexWelding::weldCutterPoints(store.getPoints(), working, tolerance);
        if (watch.failed())
        {
            return ZV_FAILURE;
        }

        ZV_TIMER_BEGIN("TtCut instance");
        zvaiNavMeshErosion::Util::ErosionSelector selector(&store, -1);
        zvaiSilhouetteGenerationParameters params;
        // The stored loops already reach out by the full erosion radius, so nothing is added here.
        params.m_extraExpansion = 0.0f;
        params.m_bevelThreshold = 0.4f;
        params.m_maxSilhouetteSize = 50.0f;
        params.m_simplify2dConvexHullThreshold = 0.005f;
        params.m_referenceFrame.m_up.setZero();
        params.m_referenceFrame.m_referenceAxis.setZero();
        params.m_referenceFrame.m_orthogonalAxis.setZero();
        zvArray<zvUint32> cutFaces;
        zvArray<zvUint32> uncutFaces;
        world.m_cutter->cutSilhouettes(selector, params, cutFaces, uncutFaces, ZV_NULL, ZV_NULL, ZV_NULL);
        ZV_TIMER_END();
        if (watch.failed())
        {
            return ZV_FAILURE;
        }

        ZV_TIMER_BEGIN("TtClean up");
        // The clean-up works in place on instance 0, the one mesh that was loaded, and must come
        // before the merge so that the merge picks up the collapsed faces.
        zvaiVertexWelding::collapseDegenerateFaces(*world.m_streamingCollection->getInstanceAt(0),
                                                   settings.m_degenerateWidthThreshold);
        ZV_TIMER_END();
        if (watch.failed())
        {
            return ZV_FAILURE;
        }

        ZV_TIMER_BEGIN("TtCompact");
        // The three steps build on each other: the merge fills resultOut, unused edges are then
        // dropped from it, and collapsed faces go last. A failed step skips the ones after it.
        zvResult result =
            zvaiSplitGenerationUtils::mergeCollectionToNavMesh(*world.m_streamingCollection, resultOut, ZV_NULL);
        if (result == ZV_SUCCESS)
        {
            result = zvaiNavMeshUtils::removeUnusedEdges(resultOut, 0, false);
        }
        if (result == ZV_SUCCESS && !watch.failed())
        {
            zvaiVertexWelding::removeCollapsedFaces(resultOut);
        }
        ZV_TIMER_END();
        // A refused allocation overrides a reported success, because the steps themselves may not
        // have noticed that something was dropped.
        return watch.failed() ? zvResult(ZV_FAILURE) : result;
    }

    /// A counted object on the heap, or null when the heap refuses it (its constructor then does not run).
    template <typename T, typename... Args> T* newCounted(const Args&... args)
    {
        void* p = T::operator new(sizeof(T));
        return p != ZV_NULL ? new (p) T(args...) : ZV_NULL;
    }

    /// Hands the input on unchanged after a refusal; ZV_FAILURE either way.
    zvResult refuse(const zvaiNavMesh& mesh, zvaiNavMesh& resultOut)
    {
        // The outcome of the copy is not passed on, since the answer is a failure in both cases.
        resultOut.copy(mesh);
        return ZV_FAILURE;
    }
} // namespace

zvReal zvaiNavMeshErosion::segmentsPerRadian(zvReal radius, zvReal error)
{
    return zvaiNavMeshErosionSilhouettes::segmentsPerRadian(radius, error);
}

// Runs in phases: checks that return early, setup of working copy, world and cutter settings,
// collection of silhouettes, the cut, and a common release at the end. After the early checks
// there is no further return until the bottom, so every failure passes through the release code
// and through the fallback that restores the input.
zvResult zvaiNavMeshErosion::erodeNavMesh(const zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                          zvaiNavMesh& resultOut, zvaiNavMeshGenerationProgressCallback* callback)
{
    ZV_WARN_ONCE(kBetaWarning,
                 "Nav mesh erosion (with SHRINK_NAV_MESH) is in beta. Functionality may change in future releases.");
    const bool wallClimbing = settings.m_wallClimbingSettings.m_enableWallClimbing != 0;
    const zvReal r = 0.5f * settings.m_minCharacterWidth;
    // The comparison is negated so that a NaN width is refused too. A width of 0.8 gives a radius
    // of 0.4.
    if (!(r > 0.0f) || !std::isfinite(r))
    {
        ZV_WARN(0x51C0E7A1, "Nav mesh erosion needs a positive, finite minCharacterWidth; the mesh is kept as it is.");
        return refuse(mesh, resultOut);
    }
    // Only flattening needs up along an axis; wall climbing works in each face's plane.
    if (!wallClimbing && !isUnitAxis(settings.m_up))
    {
        ZV_WARN(0x51C0E7A3, "Nav mesh erosion needs an up vector along a coordinate axis; the mesh is kept as it is.");
        return refuse(mesh, resultOut);
    }
    if (hasNonFiniteVertex(mesh))
    {
        ZV_WARN(0x51C0E7A4, "Nav mesh erosion was given a vertex that is not a number; the mesh is kept as it is.");
        return refuse(mesh, resultOut);
    }

    // The cut needs this library's face cutter, which the module's registration would install.
    if (zvaiFaceCutterHooks::s_create == ZV_NULL)
    {
        zvaiAbstractFaceCutter::installHooks();
    }

    ZV_TIMER_BEGIN("TterodeNavMesh");
    // Containers drop what they cannot store: every refused allocation of the run marks it failed, so
    // a mesh cut with silhouettes or pieces missing is never handed on.
    zvAllocationWatch watch;
    zvaiNavMeshGenerationProgressCallbackContext context(&settings);
    const zvVector4f& up = settings.m_up;
    // Wall-climbing meshes weld in 3-D.
    const zvVector4f weldUp = wallClimbing ? zvVector4f(0.0f, 0.0f, 0.0f, 0.0f) : up;
    zvReal quantum = 0.0f;
    zvaiNavMesh* working = newCounted<zvaiNavMesh>();
    zvaiWorld* world = ZV_NULL;
    zvaiNavMeshGenerationSettings* cutterSettings = ZV_NULL;
    // The input is const and is also needed unchanged for the fallback, so all welding and cutting
    // is done on this copy.
    bool ready = working != ZV_NULL && working->copy(mesh) == ZV_SUCCESS;
    if (ready)
    {
        // Welding must precede both the loading and the silhouette loop, because both use the face
        // and edge indices that it leaves behind.
        zvaiVertexWelding::weldVertices(*working, weldUp, settings.m_weldThreshold, quantum);
        zvaiWorld::Cinfo info;
        info.m_up = up;
        world = newCounted<zvaiWorld>(info);
        cutterSettings = newCounted<zvaiNavMeshGenerationSettings>();
        // The order of the tests matters: each pointer is checked before it is used, and the
        // settings are assigned only once their object exists.
        ready = world != ZV_NULL && world->m_cutter != ZV_NULL && world->m_streamingCollection != ZV_NULL &&
                cutterSettings != ZV_NULL && cutterSettings->assign(settings) == ZV_SUCCESS && !watch.failed();
    }
    if (ready)
    {
        adjustForCutter(cutterSettings->m_edgeMatchingParams);
        // Override settings carry edge matching parameters of their own, so changing just the main
        // ones would leave those regions with different tolerances.
        for (int i = 0; i < cutterSettings->m_overrideSettings.getSize(); i++)
        {
            adjustForCutter(cutterSettings->m_overrideSettings[i].m_edgeMatchingParams);
        }
        // The cutter gets the adjusted copy, so the caller's settings stay as they were.
        world->m_cutter->setGenerationSettings(cutterSettings);
        if (!wallClimbing)
        {
            world->m_cutter->m_domainQuantum = quantum;
        }
    }

    // Lives on the stack with the count it starts with: the world's release leaves it alive.
    DummyQueryMediator mediator;
    // Instance 0 is looked up only after the count shows that there is one; the cut and the
    // clean-up rely on it.
    const bool loaded = ready && world->loadNavMesh(working, &mediator, ZV_NULL, true) &&
                        world->m_streamingCollection->getNumInstanceInfos() > 0 &&
                        world->m_streamingCollection->getInstanceAt(0) != ZV_NULL;
    zvResult result = ZV_SUCCESS;
    if (!loaded)
    {
        // Running out of memory has its own warning at the end, so the load is blamed only when no
        // allocation was refused.
        if (!watch.failed())
        {
            ZV_WARN(0x51C0E7A5, "Nav mesh erosion could not load the mesh into its world; the mesh is kept as it is.");
        }
        result = ZV_FAILURE;
    }
    else
    {
        zvVector4f radius;
        radius.setAll(r);
        // The allowed error is a tenth of the radius, so the radius cancels out: acos(1 / 1.1) is
        // about 0.43 and k about 1.16 for any r. A corner that has to be rounded over 90 degrees,
        // 1.57 radians, thus gets floor(1.83) + 1 = 2 segments.
        const zvReal k = segmentsPerRadian(r, 0.1f * r);
        // Sized by the face count of the working copy, since loops are assigned to its face
        // indices.
        zvaiNavMeshErosion::Util::SilhouetteStore store(working->getNumFaces());
        zvaiWallClimbingData climbing(*working);
        const int numFaces = working->getNumFaces();
        const bool hasEdgeData = working->getEdgeDataStriding() != 0;
        // Stops at the first refusal: what the store dropped would otherwise be read back below.
        for (int f = 0; f < numFaces && !watch.failed(); f++)
        {
            ZV_TIMER_BEGIN("TtMake cutters");
            // Progress is reported at faces 0, 256, 512 and so on, to keep the callback cheap on
            // large meshes.
            if (callback != ZV_NULL && f % 256 == 0)
            {
                // Erosion cannot be stopped part-way: the answer is ignored.
                callback->stepProgress(kProgressStep, f, numFaces, &context);
            }
            const zvaiNavMesh::Face& face = working->getFace(f);
            auto erodeEdge = [&](int e)
            {
                const zvaiNavMesh::Edge& edge = working->getEdge(e);
                // An edge whose data value is 1 gets neither band nor corner. The striding is
                // tested first because without it there is no value to read.
                if (hasEdgeData && working->getEdgeDataValue(e) == 1)
                {
                    return;
                }
                // Only edges that end the walkable surface are eroded: those without a neighbour
                // and those that are blocked.
                if (!edge.hasOpposite() || edge.isBlocked())
                {
                    if (wallClimbing)
                    {
                        // The band covers the edge itself and the corner call covers the vertex at
                        // its start. The vertex at its end is left to the edge that leaves it, so
                        // a corner is not extruded from both sides.
                        zvaiNavMeshErosionWallClimbing::expandSegment(*working, f, e, r, climbing, store);
                        zvaiNavMeshErosionWallClimbing::extrudeCorner(*working, f, e, r, k, climbing, store);
                    }
                    else
                    {
                        zvaiNavMeshErosionSilhouettes::expandSegment(*working, f, e, r, up, store);
                        zvaiNavMeshErosionSilhouettes::extrudeCorner(*working, f, e, r, up, k, store);
                    }
                }
            };
            // The count is tested first, so the start index of the user edges is not relied on for
            // a face that has none.
            for (int e = face.m_startUserEdgeIndex; face.m_numUserEdges > 0 && e < face.endUserEdgeIndex(); e++)
            {
                erodeEdge(e);
            }
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                erodeEdge(e);
            }
            ZV_TIMER_END();
        }

        if (!watch.failed())
        {
            result = cutWithSilhouettes(*working, *world, store, settings, watch, resultOut);
        }
        if (result == ZV_SUCCESS)
        {
            // The cut creates new vertices along its borders; welding the result with the same up
            // vector and threshold as the input joins those that coincide.
            zvaiVertexWelding::weldVertices(resultOut, weldUp, settings.m_weldThreshold, quantum);
            // Set only on success, so the fallback copy is not tagged with this radius here.
            resultOut.m_erosionRadius = r;
        }
    }

    // Setup may have stopped at any step, hence the null tests. The world goes first because it
    // was given both the mesh and the settings.
    if (world != ZV_NULL)
    {
        world->removeReference();
    }
    if (cutterSettings != ZV_NULL)
    {
        cutterSettings->removeReference();
    }
    if (working != ZV_NULL)
    {
        working->removeReference();
    }
    // Asked once more because the final weld allocates too, after the last check inside the cut.
    if (watch.failed())
    {
        ZV_WARN(0x51C0E7A6, "Nav mesh erosion ran out of memory; the mesh is kept as it is.");
        result = ZV_FAILURE;
    }
    if (result != ZV_SUCCESS)
    {
        // resultOut may hold a partial merge by now; it is emptied before the input is copied
        // back.
        resultOut.clearAndDeallocate();
        refuse(mesh, resultOut);
    }
    ZV_TIMER_END();
    return result;
}
