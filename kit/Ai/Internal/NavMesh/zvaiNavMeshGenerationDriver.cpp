// The generation driver: the stages from a triangle soup to a finished nav
// mesh, in their fixed order, framed by the progress callback's steps. One
// Generation object owns every working object of a call, so each exit, at any
// stage, releases the same way.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiGeometryCarverExtractor.h>
#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>
#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshTriangulationInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

#include <cmath>
#include <memory>
#include <new>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    /// A monitor-stream timer closed on every way out of its scope.
    class ScopedTimer
    {
    public:
        explicit ScopedTimer(const char* label) { zvMonitorStream::writeTimer(label); }
        ~ScopedTimer() { end(); }
        ScopedTimer(const ScopedTimer&) = delete;
        ScopedTimer& operator=(const ScopedTimer&) = delete;
        // Closes the timer once: after an early call the destructor finds m_open false and writes
        // nothing more, which keeps openings and closings paired.
        void end()
        {
            if (m_open)
            {
                zvMonitorStream::writeTimer("Et");
                m_open = false;
            }
        }

    private:
        bool m_open = true;
    };

    // Nulling the pointer makes a second call harmless: cutTriangles() releases m_tree early and
    // the destructor then passes over it.
    template <typename T> void release(T*& object)
    {
        if (object != ZV_NULL)
        {
            object->removeReference();
            object = ZV_NULL;
        }
    }

    /// A referenced object in a tracked block, or null when the heap refuses the block.
    template <typename T> T* newOrNull()
    {
        // The object is built only when the block was granted, so callers must test the result for
        // null. Each object made here is owed one release().
        void* block = zvMemoryAllocator::allocateReferencedObject(int(sizeof(T)), T::getTypeIdentifier());
        return block ? new (block) T() : ZV_NULL;
    }

    /// Any answer but this ends the call with that result.
    const int GO_ON = -1;

    void warnOutOfMemory()
    {
        ZV_WARN(0x5C604091, "Nav mesh generation ran out of memory. Please see the Troubleshooting section of the Nav "
                            "Mesh Generation chapter in the User Guide.");
    }

    struct CutWork;

    // Runs one generation call. The stages pass their results on through the members: m_geometry
    // feeds the cutting, which fills m_tris and the arrays beside it; assemble() builds
    // m_unsimplified from those, and finish() completes m_navMeshOut. m_callback may point at
    // m_defaultCallback inside the same object, so a Generation must not be copied or moved.
    class Generation
    {
    public:
        Generation(const Settings& settings, const zvGeometry& triMesh, zvaiNavMeshGenerationOutputs& outputs,
                   zvaiNavMeshGenerationProgressCallback* callback, zvaiEdgeGeometryRaycaster* raycaster)
            : m_settings(settings), m_triMesh(triMesh), m_outputs(outputs),
              m_callback(callback != ZV_NULL ? callback : &m_defaultCallback), m_callerRaycaster(raycaster),
              m_context(&settings)
        {
        }

        // What was built from the carvers and the geometry goes before them. Every pointer in
        // m_carvers carries one reference that is dropped here, so an added entry has to bring its
        // own. m_geometry, m_navMeshOut, m_unsimplified, m_walkable and m_cutting merely point at
        // objects held elsewhere and are not released.
        ~Generation()
        {
            delete m_snapshot;
            release(m_ownRaycaster);
            release(m_tree);
            release(m_carverTree);
            for (const zvaiCarver* carver : m_carvers)
            {
                carver->removeReference();
            }
            release(m_ownGeometry);
            release(m_spareMesh);
            release(m_firstMesh);
        }

        int run();

    private:
        int setUp();
        int prepareInput();
        /// The working geometry with its overlapping coplanar triangles retriangulated; ZV_FAILURE when memory runs
        /// out.
        zvResult fixOverlappingTriangles();
        int cutTriangles();
        int cutTriangle(int t, Utils::EdgeValueMap& edgeMap);
        int assemble();
        int finish();

        int outOfMemory()
        {
            warnOutOfMemory();
            return GENERATION_OUT_OF_RESOURCES;
        }
        // False means that the callback wants to stop; the stages turn it into GENERATION_ABORTED.
        bool started(int step) { return m_callback->stepStarted(step, &m_context); }
        bool finished(int step) { return m_callback->stepFinished(step, &m_context); }
        bool isWallClimbing() const { return m_settings.m_wallClimbingSettings.m_enableWallClimbing; }

        const Settings& m_settings;
        const zvGeometry& m_triMesh;
        zvaiNavMeshGenerationOutputs& m_outputs;
        zvaiNavMeshGenerationProgressCallback m_defaultCallback;
        zvaiNavMeshGenerationProgressCallback* m_callback;
        zvaiEdgeGeometryRaycaster* m_callerRaycaster;
        zvaiNavMeshGenerationProgressCallbackContext m_context;

        zvaiNavMesh* m_firstMesh = ZV_NULL;
        zvaiNavMesh* m_spareMesh = ZV_NULL;
        // Receives the final result: the caller's mesh, or m_spareMesh when the caller gave none.
        zvaiNavMesh* m_navMeshOut = ZV_NULL;
        // The mesh that assemble() builds: m_firstMesh when simplification follows, otherwise the
        // same object as m_navMeshOut, where a change to one is a change to both.
        zvaiNavMesh* m_unsimplified = ZV_NULL;
        // The caller's edge data striding, to be put back at the end of the call.
        int m_savedStriding = 0;

        zvaiMaterialFlagsMap m_materialMap;
        zvArray<const zvaiCarver*> m_carvers;
        zvAabb m_clipBox;
        zvaiCarverTree* m_carverTree = ZV_NULL;
        zvGeometry* m_ownGeometry = ZV_NULL;
        // The working input: m_ownGeometry, or the caller's m_weldedGeometry, which then holds the
        // prepared triangles without a further copy.
        zvGeometry* m_geometry = ZV_NULL;
        zvBitField m_localWalkable;
        zvBitField m_localCutting;
        // Both bit fields hold one bit per triangle of m_geometry and point at the caller's field
        // or at the local one.
        zvBitField* m_walkable = ZV_NULL;
        zvBitField* m_cutting = ZV_NULL;
        zvcdDynamicAabbTree* m_tree = ZV_NULL;

        // The pieces left from all cut triangles, gathered together. m_tris and m_triConnectivity
        // hold three entries per triangle, m_rayResults one per triangle and m_trisPerFace one
        // count per face.
        zvArray<zvVector4f> m_vertices;
        zvArray<zvInt32> m_tris;
        zvArray<zvInt32> m_triConnectivity;
        zvArray<zvInt32> m_trisPerFace;
        zvArray<zvInt32> m_faceData;
        zvArray<zvInt32> m_rayResults;
        // Erosion marks of edges made by carvers: 0 erodes, 1 does not. The keys are the positions
        // of the two end points, because the mesh and its edge numbers do not exist yet when the
        // marks are made.
        Utils::EdgeValueMap m_nonErodingEdges;

        zvaiNavMeshSimplificationSnapshot* m_snapshot = ZV_NULL;
        zvaiEdgeGeometryRaycaster* m_ownRaycaster = ZV_NULL;
        // Lent by cutTriangles() and valid only while that function runs its triangle loop.
        CutWork* m_work = ZV_NULL;
    };

    // A stage runs only if the one before it answered GO_ON; the first other answer becomes the
    // result. finish() has no such answer, so the call ends with a real result.
    int Generation::run()
    {
        int result = setUp();
        if (result == GO_ON)
        {
            result = prepareInput();
        }
        if (result == GO_ON)
        {
            result = cutTriangles();
        }
        if (result == GO_ON)
        {
            result = assemble();
        }
        if (result == GO_ON)
        {
            result = finish();
        }
        // An abort is not part of this test, so the output mesh then keeps the state it had
        // reached. m_navMeshOut is still null when setUp() could not get its two meshes.
        if (result == GENERATION_EMPTY || result == GENERATION_OUT_OF_RESOURCES)
        {
            // A stage may have stopped half way: the caller gets an empty mesh, not a partial one.
            if (m_navMeshOut != ZV_NULL)
            {
                m_navMeshOut->clearAndDeallocate();
                m_navMeshOut->setEdgeDataStriding(m_savedStriding, 0);
            }
            if (m_outputs.m_navMesh != ZV_NULL)
            {
                m_outputs.m_navMesh->m_aabb.m_min.setZero();
                m_outputs.m_navMesh->m_aabb.m_max.setZero();
            }
        }
        return result;
    }

    int Generation::setUp()
    {
        m_firstMesh = newOrNull<zvaiNavMesh>();
        m_spareMesh = newOrNull<zvaiNavMesh>();
        if (m_firstMesh == ZV_NULL || m_spareMesh == ZV_NULL)
        {
            return outOfMemory();
        }
        m_navMeshOut = m_outputs.m_navMesh != ZV_NULL ? m_outputs.m_navMesh : m_spareMesh;
        m_unsimplified = m_settings.m_enableSimplification ? m_firstMesh : m_navMeshOut;
        // Must be read before the striding is set to 0 below, or the caller's value would be lost.
        m_savedStriding = m_navMeshOut->getEdgeDataStriding();
        // Mesh creation appends, so a mesh regenerated in place must start empty.
        m_navMeshOut->clearAndDeallocate();
        // The mesh is built without edge data; assemble() adds one value per edge once the edges
        // exist.
        if (m_navMeshOut->setEdgeDataStriding(0, 0).isFailure() ||
            m_unsimplified->setEdgeDataStriding(0, 0).isFailure())
        {
            return outOfMemory();
        }
        if (m_settings.m_saveInputSnapshot)
        {
            Utils::saveInputSnapshot(m_settings, m_triMesh);
        }
        // Step 0 does no work and only shows the callback the context. Step 1 is opened here and
        // closed in prepareInput(), so that stage has to follow this one directly.
        if (!started(0) || !finished(0) || !started(1))
        {
            return GENERATION_ABORTED;
        }
        return GO_ON;
    }

    zvResult Generation::fixOverlappingTriangles()
    {
        zvGeometry* fixed = newOrNull<zvGeometry>();
        if (fixed == ZV_NULL)
        {
            return ZV_FAILURE;
        }
        const zvResult result = zvaiOverlappingTriangles::fixOverlap(m_settings.m_overlappingTrianglesSettings,
                                                                     m_settings, *m_geometry, *fixed);
        if (result.isSuccess())
        {
            // The arrays are swapped, not the pointers: m_geometry may be the caller's own object.
            // The replaced arrays go away with fixed.
            m_geometry->m_triangles.swap(fixed->m_triangles);
            m_geometry->m_vertices.swap(fixed->m_vertices);
        }
        release(fixed);
        return result;
    }

    // Turns the caller's mesh into m_geometry in a fixed order: copy, retriangulate overlaps,
    // quantize, weld, drop duplicates. After that the triangle numbers stand, and the walkable and
    // cutting bits, the tree and the face data all rely on them.
    int Generation::prepareInput()
    {
        // gatherCarvers() also yields m_clipBox, which copyInputGeometry() needs, so it has to
        // come before the copy.
        if (Utils::buildMaterialMap(m_settings, m_materialMap).isFailure() ||
            Utils::gatherCarvers(m_settings, m_carvers, m_clipBox).isFailure())
        {
            return outOfMemory();
        }
        m_carverTree = newOrNull<zvaiCarverTree>();
        m_ownGeometry = newOrNull<zvGeometry>();
        // A tree short of carvers would leave their volumes uncut.
        if (m_carverTree == ZV_NULL || m_ownGeometry == ZV_NULL ||
            m_carverTree->build(&m_carvers, &m_settings.m_painters).isFailure())
        {
            return outOfMemory();
        }
        // An output that is the input itself would be emptied before it is read: work on a copy then.
        const bool ownWorkingGeometry =
            m_outputs.m_weldedGeometry == ZV_NULL || m_outputs.m_weldedGeometry == &m_triMesh;
        m_geometry = ownWorkingGeometry ? m_ownGeometry : m_outputs.m_weldedGeometry;
        m_geometry->m_vertices.clear();
        m_geometry->m_triangles.clear();

        const zvGeometry* source = &m_triMesh;
        zvGeometry validInput;
        if (!m_triMesh.isValid())
        {
            ZV_ASSERT(0x3F2F0B48, false, "Passed in invalid triMesh to generateNavMesh()");
            // Bad indices or NaN must not reach the stages: only the sound triangles go on.
            int numDropped = 0;
            if (Utils::copyValidTriangles(validInput, m_triMesh, numDropped).isFailure())
            {
                return outOfMemory();
            }
            source = &validInput;
        }
        if (Utils::copyInputGeometry(*m_geometry, *source, m_clipBox, m_settings.m_triangleWinding).isFailure())
        {
            return outOfMemory();
        }
        // source may point at validInput, so nothing may read it past here. The arrays are dropped
        // now because validInput itself lives until the function returns.
        validInput.m_vertices.clearAndDeallocate();
        validInput.m_triangles.clearAndDeallocate();

        ScopedTimer timer("TtconvertAndMerge");
        if (m_settings.m_fixupOverlappingTriangles && fixOverlappingTriangles().isFailure())
        {
            return outOfMemory();
        }
        // This comes before the weld because moving vertices can make positions coincide, and the
        // weld can then join them.
        if (m_settings.m_quantizationGridSize != 0.0f)
        {
            Utils::quantizeGeometry(*m_geometry, m_settings.m_quantizationGridSize);
        }
        if (m_settings.m_weldInputVertices)
        {
            const int numVertices = m_geometry->m_vertices.getSize();
            zvArray<int> vertexRemap, triangleRemap;
            zvArray<zvVector4f> uniqueVertices;
            zvArray<zv1AxisSweep::AabbInt> vertexAabbs, sortedAabbs;
            zvArray<zvRadixSort::SortData32> sortArray;
            // A refused buffer ends the call before the weld has touched the geometry.
            if (vertexRemap.reserve(numVertices).isFailure() ||
                triangleRemap.reserve(m_geometry->m_triangles.getSize()).isFailure() ||
                uniqueVertices.reserve(numVertices).isFailure() || vertexAabbs.reserve(numVertices + 4).isFailure() ||
                sortedAabbs.reserve(numVertices + 4).isFailure() || sortArray.reserve(numVertices + 4).isFailure())
            {
                return outOfMemory();
            }
            if (zvGeometryUtils::weldVerticesCore(*m_geometry, m_settings.m_weldThreshold, false, vertexRemap,
                                                  triangleRemap, uniqueVertices, vertexAabbs, sortArray, sortedAabbs)
                    .isFailure())
            {
                return outOfMemory();
            }
        }
        {
            zvArray<zvGeometry::Triangle> scratch;
            // Welding can leave two triangles with the same corners, so duplicates are looked for
            // after it.
            if (scratch.reserve(m_geometry->m_triangles.getSize()).isFailure() ||
                zvGeometryUtils::removeDuplicateTriangles(*m_geometry, scratch).isFailure())
            {
                return outOfMemory();
            }
        }
        const int n = m_geometry->m_triangles.getSize();
        if (n == 0)
        {
            ZV_WARN(0x5BE343E3, "No triangles were contained in the input AABB.");
            return GENERATION_EMPTY;
        }
        if (!finished(1))
        {
            return GENERATION_ABORTED;
        }
        // Closed by hand so that the tree build is not counted in the merge time.
        timer.end();

        m_walkable = m_outputs.m_walkableTriangles != ZV_NULL ? m_outputs.m_walkableTriangles : &m_localWalkable;
        m_cutting = m_outputs.m_cuttingTriangles != ZV_NULL ? m_outputs.m_cuttingTriangles : &m_localCutting;
        // All bits start set and are cleared where a test fails. The cutting bits are settled here
        // because the tree needs them; the walkable bits wait for cutTriangles().
        if (m_walkable->tryResize(n, 1).isFailure() || m_cutting->tryResize(n, 1).isFailure())
        {
            return outOfMemory();
        }
        for (int i = 0; i < n; ++i)
        {
            if (!Utils::isTriangleCutting(*m_geometry, i, m_settings, m_materialMap))
            {
                m_cutting->clear(i);
            }
        }

        ScopedTimer treeTimer("TtbuildDynamicTree");
        if (!started(2))
        {
            return GENERATION_ABORTED;
        }
        m_tree = newOrNull<zvcdDynamicAabbTree>();
        if (m_tree == ZV_NULL || Utils::buildDynamicTree(*m_geometry, m_settings, *m_cutting, *m_tree).isFailure())
        {
            return outOfMemory();
        }
        if (!finished(2))
        {
            return GENERATION_ABORTED;
        }
        return GO_ON;
    }

    /// The per-triangle objects of the cutting step, built once and cleared for each triangle.
    struct CutWork
    {
        explicit CutWork(const zvVector4f& up) : m_triangulationInfo(up) {}
        ~CutWork()
        {
            release(m_single);
            release(m_nearby);
            release(m_cuttingGeometry);
            release(m_extruded);
            release(m_walkableResult);
        }

        // These five pointers can be null after construction, so isComplete() has to be asked
        // before they are used. The destructor copes with nulls, since release() passes over them.
        zvaiEdgeGeometry* m_single = newOrNull<zvaiEdgeGeometry>();
        zvGeometry* m_nearby = newOrNull<zvGeometry>();
        zvaiEdgeGeometry* m_cuttingGeometry = newOrNull<zvaiEdgeGeometry>();
        zvaiEdgeGeometry* m_extruded = newOrNull<zvaiEdgeGeometry>();
        zvaiEdgeGeometry* m_walkableResult = newOrNull<zvaiEdgeGeometry>();
        zvaiSelfIntersectBooleanFilter2 m_filter;
        zvaiEdgeGeometryValidator m_checker;
        zvaiBooleanOperation m_boolean;
        zvaiGeometryExtrudeUtil m_extrude;
        zvaiGeometryCarverExtractor m_carverExtractor;
        zvaiCuttingGeometryRaycaster m_rayContext;
        // Ranges of result edges, each with the face of the subtracted geometry that made it;
        // requested only when the character width shrinks the mesh.
        zvArray<zvaiBooleanOperation::FaceFaceEdgeRange> m_carverRuns;
        zvaiNavMeshTriangulationInfo m_triangulationInfo;
        zvArray<zvInt32> m_faceTris;
        zvArray<zvInt32> m_faceConnectivity;
        zvArray<zvInt32> m_trianglesPerFace;
        zvArray<zvInt32> m_newRayResults;
        zvaiCsgTimers m_timers;

        bool isComplete() const
        {
            return m_single != ZV_NULL && m_nearby != ZV_NULL && m_cuttingGeometry != ZV_NULL &&
                   m_extruded != ZV_NULL && m_walkableResult != ZV_NULL;
        }
    };

    // Settles which triangles are walkable, prunes regions of them if the settings say so, and
    // cuts each remaining triangle by itself through cutTriangle(), which appends the pieces to
    // the shared arrays.
    int Generation::cutTriangles()
    {
        if (!started(3))
        {
            return GENERATION_ABORTED;
        }
        const int n = m_geometry->m_triangles.getSize();
        if (m_trisPerFace.reserve(n).isFailure() || m_faceData.reserve(n + 1).isFailure())
        {
            return outOfMemory();
        }
        // No cut face owns entry 0, so during cutting the face at m_trisPerFace[k] has its data at
        // k + 1. If triangle 4 is the first to be cut and leaves one face, m_faceData reads -1, 5.
        m_faceData.pushBackUnchecked(-1);
        std::unique_ptr<CutWork> work(new CutWork(m_settings.m_up));
        if (!work->isComplete() || work->m_single->setSingleTriangle().isFailure())
        {
            return outOfMemory();
        }
        m_work = work.get();
        work->m_timers.clear();
        {
            zvaiTimedScope csgTimer(work->m_timers.m_timer_csg);
            {
                zvaiTimedScope walkableTimer(work->m_timers.m_timer_isWalkable);
                // Every walkable bit is settled before the pruning, which works on whole regions
                // and would misjudge them on half-finished marks.
                for (int i = 0; i < n; ++i)
                {
                    if (!Utils::isTriangleWalkable(*m_geometry, i, m_settings, *m_carverTree, m_materialMap))
                    {
                        m_walkable->clear(i);
                    }
                }
            }
            if (m_settings.m_regionPruningSettings.m_pruneBeforeTriangulation)
            {
                zvaiTimedScope pruneTimer(work->m_timers.m_timer_pruneTriangles);
                if (Utils::pruneTriangleRegions(*m_geometry, m_settings, *m_walkable).isFailure())
                {
                    return outOfMemory();
                }
            }
            for (int t = 0; t < n; ++t)
            {
                // Called before the walkable test, so the progress runs through all n triangles,
                // skipped ones included.
                if (!m_callback->stepProgress(3, t, n, &m_context))
                {
                    return GENERATION_ABORTED;
                }
                if (!m_walkable->get(t))
                {
                    continue;
                }
                const int result = cutTriangle(t, m_nonErodingEdges);
                if (result != GO_ON)
                {
                    return result;
                }
            }
        }
        // The scope of csgTimer has ended by now, so its time is part of what is written.
        work->m_timers.writeToMonitorStream();
        m_work = ZV_NULL;
        work.reset();
        if (!finished(3))
        {
            return GENERATION_ABORTED;
        }
        // Nothing after the cutting reads this tree, so its memory can go early. m_carverTree has
        // to stay, because assemble() still passes it on.
        release(m_tree);
        return GO_ON;
    }

    // Subtracts nearby obstacles and carvers from walkable triangle t, triangulates what is left
    // and appends it. Obstacles are swept down by the character's height, so a swept volume covers
    // the points without enough head room. With up (0, 0, 1) and height 1.8, a ceiling at 1.5
    // sweeps down to -0.3 and cuts a floor at 0; one at 2 stops at 0.2 and leaves it.
    int Generation::cutTriangle(int t, Utils::EdgeValueMap& edgeMap)
    {
        CutWork& w = *m_work;
        zvaiCsgTimers& timers = w.m_timers;
        {
            // The work objects are shared by all triangles, so leftovers of the previous one must
            // go. m_single is not in the list: setSingleTriangle() shaped it once in
            // cutTriangles(), and only its corners and face index are replaced below.
            zvaiTimedScope resetTimer(timers.m_timer_reset);
            w.m_nearby->m_vertices.clear();
            w.m_nearby->m_triangles.clear();
            w.m_cuttingGeometry->clear();
            w.m_extruded->clear();
            w.m_walkableResult->clear();
            w.m_filter.clear();
            w.m_boolean.reset();
            w.m_faceTris.clear();
            w.m_faceConnectivity.clear();
            w.m_carverRuns.clear();
        }
        zvVector4f a, b, c;
        Utils::getTriangleVertices(*m_geometry, m_settings, t, a, b, c);
        const zvReal h = m_settings.m_characterHeight;
        zvVector4f e;
        // On a wall the character stands out from the surface, so the triangle's own normal takes
        // the place of m_up.
        if (isWallClimbing())
        {
            zvVector4f ab, ac, normal;
            ab.setSub(b, a);
            ac.setSub(c, a);
            normal.setCross(ab, ac);
            e = Utils::unitOrZero(normal);
        }
        else
        {
            e = m_settings.m_up;
        }
        e.mul(zvSimdReal(-h));
        // e sweeps obstacles toward the surface; u has the same length the other way and spans the
        // room the character needs.
        zvVector4f u;
        u.setNeg<4>(e);
        // Counted from one, like the values that go into m_faceData below.
        w.m_single->m_faces[1].m_faceIndex = zvUint32(t + 1);
        w.m_single->m_vertices[0] = a;
        w.m_single->m_vertices[1] = b;
        w.m_single->m_vertices[2] = c;

        zvAabb region;
        region.m_min.setMin(a, b);
        region.m_min.setMin(region.m_min, c);
        region.m_max.setMax(a, b);
        region.m_max.setMax(region.m_max, c);
        {
            zvVector4f moved;
            // Joins the box with a copy moved by u, so that the query also covers the room above
            // the triangle. With z from 0 to 0.5 and u (0, 0, 1.8) it becomes 0 to 2.3. Both ends
            // are widened because u can point in any direction when wall climbing is on.
            moved.setAdd(region.m_min, u);
            region.m_min.setMin(region.m_min, moved);
            moved.setAdd(region.m_max, u);
            region.m_max.setMax(region.m_max, moved);
        }

        // Each step runs only while result is a success, so the single test after the subtraction
        // reports a failure of any of them.
        zvResult result = ZV_SUCCESS;
        {
            zvaiTimedScope nearbyTimer(timers.m_timer_getNearbyCuttingGeometry);
            result = Utils::getNearbyCuttingGeometry(region, *m_geometry, t, m_settings, *m_tree, *w.m_nearby,
                                                     *w.m_cuttingGeometry, timers.m_nearbyGeomTimers);
        }
        if (result.isSuccess())
        {
            zvaiTimedScope extrudeTimer(timers.m_timer_extrude);
            result = zvaiEdgeGeometryExtrudeUtil::extrude(w.m_extrude, *w.m_cuttingGeometry, e, *w.m_extruded);
        }
        if (result.isSuccess())
        {
            zvaiTimedScope carverTimer(timers.m_timer_addInRegion);
            // Carver faces join m_extruded after the sweep, so they keep their own extent, and one
            // subtraction takes off obstacles and carvers together.
            w.m_carverExtractor.extractFromCarverTree(result, *w.m_extruded, *m_carverTree, region,
                                                      &timers.m_extractCarversTimer);
        }
        if (result.isSuccess())
        {
            zvaiTimedScope filterTimer(timers.m_timer_setFilter);
            // Set once the carvers are in, since the filter must know the same two operands that
            // run() works on.
            w.m_filter.setGeometries(result, w.m_single, w.m_extruded);
        }
        const bool shrink = m_settings.m_characterWidthUsage == Settings::SHRINK_NAV_MESH;
        if (result.isSuccess())
        {
            zvaiTimedScope subtractTimer(timers.m_timer_subtract);
            // Without SHRINK_NAV_MESH no edge ranges are asked for, so m_carverRuns stays empty
            // and the loop over it does nothing.
            w.m_boolean.run(result, *w.m_single, *w.m_extruded, *w.m_walkableResult, shrink ? &w.m_carverRuns : ZV_NULL,
                            &w.m_filter);
        }
        if (result.isFailure())
        {
            return outOfMemory();
        }
        if (m_settings.m_checkEdgeGeometryConsistency)
        {
            ZV_ASSERT(0x210B2B9B, w.m_walkableResult->checkConsistency(w.m_checker) == ZV_SUCCESS,
                      "singleTriangleWalkableGeom.checkConsistency(geometryChecker) == ZV_SUCCESS");
        }
        for (const zvaiBooleanOperation::FaceFaceEdgeRange& run : w.m_carverRuns)
        {
            // m_faceB names a face of the second operand, m_extruded, which mixes swept obstacles
            // with carvers. Only on faces with the carver flag is m_data taken as an index into
            // m_carvers.
            const zvaiEdgeGeometry::Face& face = w.m_extruded->m_faces[run.m_faceB];
            if ((face.m_flags & zvaiEdgeGeometry::FLAGS_CARVER) == 0)
            {
                continue;
            }
            const int carverIndex = int(face.m_data);
            ZV_ASSERT(0x644BF8A6, carverIndex >= 0 && carverIndex < m_carvers.getSize(),
                      "carverIndex >=0 && carverIndex < carvers.getSize()");
            // Repeats the asserted condition, so that a bad index drops the run instead of reading
            // outside m_carvers.
            if (carverIndex < 0 || carverIndex >= m_carvers.getSize())
            {
                continue;
            }
            const zvInt32 value = m_carvers[carverIndex]->getErodeEdges() ? 0 : 1;
            for (int k = run.m_startEdge; k < run.m_startEdge + run.m_numEdges; ++k)
            {
                const zvaiEdgeGeometry::Edge& edge = w.m_walkableResult->m_edges[k];
                if (edgeMap
                        .insert(w.m_walkableResult->m_vertices[int(edge.m_a)],
                                w.m_walkableResult->m_vertices[int(edge.m_b)], value)
                        .isFailure())
                {
                    return outOfMemory();
                }
            }
        }

        zvaiTimedScope triangulateTimer(timers.m_timer_triangulate);
        w.m_trianglesPerFace.clear();
        // The removal gets no per-triangle data because none exists yet. The rays are cast
        // afterwards, so their results belong to the surviving triangles and need no compacting.
        if (Utils::triangulateFaces(m_settings, *w.m_walkableResult, timers.m_triangulationTimers,
                                    w.m_triangulationInfo, w.m_faceTris, w.m_trianglesPerFace, w.m_faceConnectivity,
                                    ZV_NULL, isWallClimbing())
                .isFailure() ||
            Utils::removeDegenerateTriangles(w.m_walkableResult->m_vertices, w.m_faceTris, w.m_trianglesPerFace,
                                             w.m_faceConnectivity, ZV_NULL, m_settings)
                .isFailure())
        {
            return outOfMemory();
        }
        ZV_ASSERT(0x6D65C333, w.m_trianglesPerFace.getSize() == 1, "trianglesPerFace.getSize() == 1");

        // Taken before the append, as the offset for the new indices: with 100 vertices already
        // stored, local corner 2 becomes 102.
        const int vbase = m_vertices.getSize();
        const int numNew = w.m_faceTris.getSize();
        const int numPerFace = w.m_trianglesPerFace.getSize();
        // All reserves come before the first append, so a refused one leaves the six arrays in
        // step, and the unchecked pushes below have their room.
        if (m_vertices.reserve(vbase + w.m_walkableResult->m_vertices.getSize()).isFailure() ||
            m_tris.reserve(m_tris.getSize() + numNew).isFailure() ||
            m_triConnectivity.reserve(m_triConnectivity.getSize() + w.m_faceConnectivity.getSize()).isFailure() ||
            m_trisPerFace.reserve(m_trisPerFace.getSize() + numPerFace).isFailure() ||
            m_faceData.reserve(m_faceData.getSize() + numPerFace).isFailure() ||
            m_rayResults.reserve(m_rayResults.getSize() + numNew / 3).isFailure())
        {
            return outOfMemory();
        }
        m_vertices.append(w.m_walkableResult->m_vertices.begin(), w.m_walkableResult->m_vertices.getSize());
        for (int i = 0; i < numNew; ++i)
        {
            m_tris.pushBackUnchecked(w.m_faceTris[i] + vbase);
        }
        m_triConnectivity.append(w.m_faceConnectivity.begin(), w.m_faceConnectivity.getSize());
        // A count of 0, from a face that lost all its triangles, is appended like any other and
        // gets its entry in m_faceData, which keeps the two arrays aligned.
        m_trisPerFace.append(w.m_trianglesPerFace.begin(), numPerFace);
        for (int i = 0; i < numPerFace; ++i)
        {
            m_faceData.pushBackUnchecked(t + 1);
        }
        {
            zvaiTimedScope rayTimer(timers.m_triangulationTimers.m_timer_raycastAgainstCuttingGeom);
            zvVector4f length;
            length.setAll(h);
            // Works with the local indices in w.m_faceTris and the vertex list they belong to, not
            // with the shifted copies in m_tris.
            if (Utils::raycastAgainstCuttingGeometry(w.m_rayContext, t, w.m_walkableResult->m_vertices, w.m_faceTris,
                                                     w.m_newRayResults, *w.m_nearby, length, u)
                    .isFailure())
            {
                return outOfMemory();
            }
        }
        // One result per triangle: 12 new indices bring 4 results.
        m_rayResults.append(w.m_newRayResults.begin(), numNew / 3);
        return GO_ON;
    }

    // Joins the separately cut pieces into one mesh and carries it through steps 4 to 10. Up to
    // step 6 the shared arrays hold the data; from then on m_unsimplified does. GO_ON is answered
    // only when all these steps have finished.
    int Generation::assemble()
    {
        // Step 4: one vertex for every exact position.
        if (!started(4))
        {
            return GENERATION_ABORTED;
        }
        {
            ScopedTimer timer("TtWeldExact");
            zvArray<int> remap;
            // Triangles were cut one at a time, so neighbours hold their own copies of a shared
            // corner. remap leads from an old index to the vertex that remains: if 3 and 7 lie at
            // exactly the same position, both lead to one vertex.
            if (Utils::weldExact(m_vertices, remap).isFailure())
            {
                return outOfMemory();
            }
            for (zvInt32& index : m_tris)
            {
                index = remap[index];
            }
        }
        if (!finished(4))
        {
            return GENERATION_ABORTED;
        }

        // Step 5: head room. The driver's own raycaster is built even beside a caller's, since the
        // unreachable-triangle removal, the erosion and the simplification need one over the input.
        m_snapshot = new zvaiNavMeshSimplificationSnapshot;
        m_ownRaycaster = newOrNull<zvaiEdgeGeometryRaycaster>();
        if (m_snapshot == ZV_NULL || m_ownRaycaster == ZV_NULL)
        {
            return outOfMemory();
        }
        if (!started(5))
        {
            return GENERATION_ABORTED;
        }
        {
            ScopedTimer timer("TtbuildEdgeGeomRaycasters");
            if (m_ownRaycaster->buildFromGeometry(m_geometry, m_carvers, *m_cutting).isFailure())
            {
                return outOfMemory();
            }
            // Records the inputs only. finish() adds the settings and the mesh under the same
            // setting and then saves the snapshot.
            if (m_settings.m_simplificationSettings.m_saveInputSnapshot &&
                m_snapshot->setInputs(m_geometry, m_carvers, *m_cutting).isFailure())
            {
                return outOfMemory();
            }
        }
        // A caller's raycaster serves the edge connection alone. Its mask and its configuration
        // are changed further down, so the caller's object does not come back as it was.
        zvaiEdgeGeometryRaycaster* connection = m_callerRaycaster != ZV_NULL ? m_callerRaycaster : m_ownRaycaster;
        {
            zvaiRemoveUnreachableTimers timers;
            timers.clear();
            zvResult removed = ZV_SUCCESS;
            {
                zvaiTimedScope timer(timers.m_timer_RemoveUnreachable);
                // m_trisPerFace fills two parameters, so both name the same array inside the call.
                // The face data, vertices and ray results go along because they belong to the same
                // triangles and faces.
                removed =
                    Utils::removeUnreachableTriangles(m_settings, *m_ownRaycaster, ZV_NULL, timers, *m_carverTree,
                                                      m_trisPerFace, m_tris, m_triConnectivity, m_trisPerFace, ZV_NULL,
                                                      &m_faceData, &m_vertices, &m_rayResults, m_callback, &m_context);
            }
            if (removed.isFailure())
            {
                return outOfMemory();
            }
            connection->m_faceFlagMask = 15;
            // Mesh creation does not take the ray results, so they can go once the removal has
            // used them.
            m_rayResults.clearAndDeallocate();
            timers.writeToMonitorStream();
        }
        if (!finished(5))
        {
            return GENERATION_ABORTED;
        }

        // Step 6: the mesh.
        zvaiNavMesh& mesh = *m_unsimplified;
        {
            ScopedTimer timer("TtcreateNavMesh");
            if (!started(6))
            {
                return GENERATION_ABORTED;
            }
            if (Utils::createNavMesh(m_vertices, m_tris, m_trisPerFace, m_triConnectivity, m_faceData, *m_geometry,
                                     *m_carverTree, m_settings, mesh)
                    .isFailure())
            {
                return outOfMemory();
            }
            // A mesh that fails the size check also counts as out of resources, but without the
            // memory warning.
            if (Utils::checkNavMeshSize(mesh.getNumFaces(), mesh.getNumEdges()).isFailure())
            {
                return GENERATION_OUT_OF_RESOURCES;
            }
            // Makes room for one erosion mark per edge. This has to follow createNavMesh(), since
            // setUp() gave the mesh a striding of 0 and there were no edges to mark.
            if (mesh.setEdgeDataStriding(1, 0).isFailure())
            {
                return outOfMemory();
            }
            if (m_nonErodingEdges.m_entries.getSize() > 0)
            {
                for (int f = 0; f < mesh.getNumFaces(); ++f)
                {
                    const zvaiNavMesh::Face& face = mesh.getFace(f);
                    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                    {
                        // The edge is looked up by the positions of its ends, and one without a
                        // stored mark gets -1. Step 4 joined only equal positions, so it did not
                        // disturb the stored keys.
                        const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                        *mesh.getEdgeDataPtr(e) =
                            m_nonErodingEdges.getWithDefault(mesh.getVertex(edge.m_a), mesh.getVertex(edge.m_b), -1);
                    }
                }
            }
            // Set before finished(6), so the callback can already look at the new mesh when that
            // step ends.
            m_context.m_unsimplifiedNavMesh = &mesh;
            if (isWallClimbing())
            {
                // Both meshes get the flag because simplification writes to a second one. Without
                // simplification the two are one object, and the second line changes nothing.
                mesh.m_flags |= zvaiNavMesh::MESH_CLIMBING;
                m_navMeshOut->m_flags |= zvaiNavMesh::MESH_CLIMBING;
            }
            if (!finished(6))
            {
                return GENERATION_ABORTED;
            }
            // The mesh stands on its own from here, and freeing the arrays leaves more memory for
            // connection and erosion.
            m_vertices.clearAndDeallocate();
            m_tris.clearAndDeallocate();
            m_triConnectivity.clearAndDeallocate();
            m_trisPerFace.clearAndDeallocate();
            m_faceData.clearAndDeallocate();
        }
        if (mesh.getNumFaces() == 0 || mesh.getNumEdges() == 0)
        {
            ZV_WARN(0x5BE343E2, "Empty nav mesh created. This could happen if all input was unwalkable, or if all "
                                "walkable geometry was contained in carvers.");
            return GENERATION_EMPTY;
        }

        // Step 7: edge connection.
        if (!started(7))
        {
            return GENERATION_ABORTED;
        }
        connection->configureForGeneration();
        // The bound is inclusive: a setting of 0 still gives one pass, and 2 gives passes 0, 1 and
        // 2. The size is checked after each pass, so a mesh that fails the check stops before the
        // next.
        for (int pass = 0; pass <= m_settings.m_edgeConnectionIterations; ++pass)
        {
            ScopedTimer timer("TtconnectEdges");
            if (Utils::connectEdges(m_settings, mesh, connection, pass, m_callback, &m_context).isFailure())
            {
                return outOfMemory();
            }
            if (Utils::checkNavMeshSize(mesh.getNumFaces(), mesh.getNumEdges()).isFailure())
            {
                return GENERATION_OUT_OF_RESOURCES;
            }
        }
        if (!finished(7))
        {
            return GENERATION_ABORTED;
        }
        zvaiNavMeshUtils::validateMesh(mesh, false);

        // Step 8: vertices.
        if (!started(8))
        {
            return GENERATION_ABORTED;
        }
        {
            ScopedTimer timer("TtcompactVertices");
            if (zvaiNavMeshUtils::removeUnusedVertices(mesh, 0, 0).isFailure())
            {
                return outOfMemory();
            }
        }
        {
            ScopedTimer timer("TtmergeVertices");
            if (Utils::mergeVertices(mesh, 0.0004f).isFailure())
            {
                return outOfMemory();
            }
        }
        // Merging can put two corners of a narrow face on one vertex, so degenerate faces are
        // removed after it, not before.
        if (Utils::removeDegenerateFaces(mesh).isFailure())
        {
            return outOfMemory();
        }
        zvaiNavMeshUtils::validateMesh(mesh, false);
        if (!finished(8))
        {
            return GENERATION_ABORTED;
        }

        // Step 9: regions and erosion.
        if (!started(9))
        {
            return GENERATION_ABORTED;
        }
        // Pruning first spares the erosion the work on regions that go anyway. The erosion gets
        // m_ownRaycaster, which was built from this call's geometry, carvers and cutting bits; a
        // caller's raycaster need not match them.
        if (Utils::pruneRegions(mesh, m_settings.m_up, m_settings.m_regionPruningSettings).isFailure() ||
            Utils::applyErosion(mesh, m_settings, m_ownRaycaster, m_callback).isFailure())
        {
            return outOfMemory();
        }
        if (!finished(9))
        {
            return GENERATION_ABORTED;
        }
        if (mesh.getNumFaces() == 0)
        {
            ZV_WARN(0x4812B327, "Erosion removed all faces from the nav mesh.");
            return GENERATION_EMPTY;
        }

        // Step 10: the last pruning and the box.
        if (!started(10))
        {
            return GENERATION_ABORTED;
        }
        // Erosion can shrink regions or break them up, so the same pruning limits are applied
        // again. Unused vertices must go before the box is computed, since it spans every vertex
        // of the mesh and a stray one would enlarge it.
        if (Utils::pruneRegions(mesh, m_settings.m_up, m_settings.m_regionPruningSettings).isFailure() ||
            zvaiNavMeshUtils::removeUnusedVertices(mesh, 0, 0).isFailure())
        {
            return outOfMemory();
        }
        zvAabbUtil::calcAabbOfPoints(mesh.getVertexPtr(), mesh.getNumVertices(), mesh.m_aabb);
        mesh.m_aabb.m_min.setComponent<3>(0.0f);
        mesh.m_aabb.m_max.setComponent<3>(0.0f);
        zvVector4f grow;
        // The box grows by the character's height on each side: z from 0 to 4 with height 1.8
        // becomes -1.8 to 5.8.
        grow.setAll(m_settings.m_characterHeight);
        mesh.m_aabb.m_max.add(grow);
        mesh.m_aabb.m_min.sub(grow);
        if (!finished(10))
        {
            return GENERATION_ABORTED;
        }
        return GO_ON;
    }

    // Simplifies if the settings ask for it, then completes the output mesh and reports the last
    // step. Without simplification m_navMeshOut already holds the mesh that assemble() built.
    int Generation::finish()
    {
        if (m_settings.m_enableSimplification)
        {
            // The output mesh still has striding 0 from setUp(); it now gets room for one value
            // per edge, as m_unsimplified has.
            if (m_navMeshOut->setEdgeDataStriding(1, 0).isFailure())
            {
                return outOfMemory();
            }
            zvaiNavMeshUtils::validateMesh(*m_unsimplified, false);
            // Copied before the simplification starts, so the caller receives the mesh as
            // assemble() left it.
            if (m_outputs.m_unsimplifiedNavMesh != ZV_NULL &&
                m_outputs.m_unsimplifiedNavMesh->copy(*m_unsimplified).isFailure())
            {
                return outOfMemory();
            }
            ScopedTimer timer("Ttsimplify");
            // A snapshot that cannot be completed is not saved, and the generation goes on without
            // it.
            if (m_settings.m_simplificationSettings.m_saveInputSnapshot &&
                m_snapshot->setSettingsAndNavMesh(m_unsimplified, m_settings).isSuccess())
            {
                m_snapshot->save();
            }
            zvaiSimplificationTimers timers;
            timers.clear();
            const int answer = zvaiNavMeshSimplificationUtils::simplifyNavMesh(
                m_settings, *m_unsimplified, *m_navMeshOut, timers, m_ownRaycaster, m_callback);
            // Answer 2 is success, 1 a lack of memory and 0 a stop. An unfinished mesh is cleared
            // right here; after a 0 nothing later would do it, because run() leaves the mesh of an
            // aborted call alone.
            if (answer != 2)
            {
                m_navMeshOut->clearAndDeallocate();
            }
            if (answer == 1)
            {
                return outOfMemory();
            }
            timers.writeToMonitorStream();
            if (answer == 0)
            {
                return GENERATION_ABORTED;
            }
            // Lets the callback see the simplified mesh in the final step.
            m_context.m_simplifiedNavMesh = m_navMeshOut;
        }
        else
        {
            ZV_ASSERT(0x33F28A70, m_unsimplified == m_navMeshOut, "&unsimplifiedNavMesh == &navMeshOut");
        }

        zvaiNavMesh& result = *m_navMeshOut;
        // The centres are chosen with a single up direction, which does not suit a climbing mesh
        // whose faces each have their own.
        if (m_settings.m_setBestFaceCenters && !isWallClimbing())
        {
            zvaiNavMeshUtils::setBestFaceCenters(result, m_settings.m_up);
        }
        // Ends the use of the working value per edge: a caller whose mesh came with striding 0
        // gets it back without edge data.
        if (result.setEdgeDataStriding(m_savedStriding, 0).isFailure())
        {
            return outOfMemory();
        }
        zvaiNavMeshUtils::validateMesh(result, true);
        // A stop in this step still returns GENERATION_ABORTED, although the mesh is complete by
        // then and stays in the output.
        const bool startedFinal = started(21);
        const bool finishedFinal = startedFinal && finished(21);
        return finishedFinal ? GENERATION_SUCCESS : GENERATION_ABORTED;
    }
} // namespace

// Checks the arguments and leaves the work to a Generation that lives for this call alone. The
// output pointers, the callback and the raycaster may all be null; working objects stand in where
// the stages need one.
zvaiNavMeshGenerationResult zvaiNavMeshGenerationUtils::generateNavMesh(const zvaiNavMeshGenerationSettings& settings,
                                                                        const zvGeometry& triMesh,
                                                                        zvaiNavMeshGenerationOutputs& outputs,
                                                                        zvaiNavMeshGenerationProgressCallback* callback,
                                                                        zvaiEdgeGeometryRaycaster* raycaster)
{
    ScopedTimer timer("TtzvaiNavMeshGenerationUtils::generateNavMesh");
    // The call ends here before a Generation exists, so the callback hears nothing about an empty
    // input.
    if (triMesh.m_triangles.getSize() == 0)
    {
        ZV_WARN(0x3F2F0B48, "Passed in empty triMesh to generateNavMesh()");
        if (outputs.m_navMesh != ZV_NULL)
        {
            outputs.m_navMesh->m_aabb.m_min.setZero();
            outputs.m_navMesh->m_aabb.m_max.setZero();
        }
        return GENERATION_EMPTY;
    }
    // If this happens all the same, prepareInput() works in its own geometry and leaves the input
    // unwritten.
    ZV_ASSERT(0x62082110, outputs.m_weldedGeometry != &triMesh,
              "Output pointers cannot point to the input zvGeometry object");
    // With one field for both, clearing the walkable bits would also clear cutting bits that the
    // raycaster reads later.
    ZV_ASSERT(0x62082111,
              outputs.m_walkableTriangles == ZV_NULL || outputs.m_walkableTriangles != outputs.m_cuttingTriangles,
              "Output pointers cannot point to the same zvBitField object");
    if (outputs.m_unsimplifiedNavMesh != ZV_NULL || outputs.m_navMesh != ZV_NULL)
    {
        if (settings.m_enableSimplification)
        {
            // When simplifying, finish() writes the unsimplified copy first and the result after
            // it, so a shared object would lose the copy.
            ZV_ASSERT(0x62082113, outputs.m_unsimplifiedNavMesh != outputs.m_navMesh,
                      "Output pointers cannot point to the same zvaiNavMesh object");
        }
        else
        {
            // finish() fills m_unsimplifiedNavMesh only when it simplifies, so without
            // simplification such an output would get nothing.
            ZV_ASSERT(0x62082114, outputs.m_unsimplifiedNavMesh == ZV_NULL,
                      "Cannot specify an output for m_unsimplifiedNavMesh when simplification is disabled");
        }
    }
    zvaiValidateRange::validateObject(&settings, zvaiNavMeshGenerationSettingsClass);

    // The destructor frees the working objects after run() has delivered its result; the outputs
    // belong to the caller and stay.
    Generation generation(settings, triMesh, outputs, callback, raycaster);
    return zvaiNavMeshGenerationResult(generation.run());
}

// For callers who want the mesh alone. The null raycaster means that the generation connects the
// edges with the one it builds itself.
zvaiNavMeshGenerationResult
zvaiNavMeshGenerationUtils::generateNavMeshOnly(const zvaiNavMeshGenerationSettings& settings,
                                                const zvGeometry& geometry, zvaiNavMesh& navMesh,
                                                zvaiNavMeshGenerationProgressCallback* callback)
{
    zvaiNavMeshGenerationOutputs outputs;
    outputs.m_navMesh = &navMesh;
    return generateNavMesh(settings, geometry, outputs, callback, ZV_NULL);
}

// Lets the caller choose the outputs, but offers no way to pass a raycaster, so here too the edges
// are connected with the generation's own.
zvaiNavMeshGenerationResult
zvaiNavMeshGenerationUtils::generateNavMeshOutputs(const zvaiNavMeshGenerationSettings& settings,
                                                   const zvGeometry& geometry, zvaiNavMeshGenerationOutputs& outputs,
                                                   zvaiNavMeshGenerationProgressCallback* callback)
{
    return generateNavMesh(settings, geometry, outputs, callback, ZV_NULL);
}
