// The simplification driver, steps 11 to 20: clean-up, boundary edge filter,
// partitioning, border tracing and simplification, extra border vertices,
// re-triangulation of every partition, connection of the new edges and convex
// face merging. The input is working storage; the result goes to meshOut.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <algorithm>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;

    const int OVERRIDE_USER_VERTICES_WARNING = 0x4163012B;

    // Feeds the points one by one to a PlaneFitter and returns its result. traceAndSimplify passes
    // this function to simplifySegments as the plane fitting service, so its signature has to
    // match SegmentPassServices::m_fitPlane.
    zvResult fitPlaneToPoints(const zvArrayBase<zvVector4f>& points, zvVector4f& planeOut)
    {
        Utils::PlaneFitter fitter;
        for (const zvVector4f& p : points)
        {
            fitter.addPoint(p);
        }
        return fitter.fitPlane(planeOut);
    }

    // Makes the two edges each other's opposite and sets both tags, the first data word, to -1.
    // That value tells connectOutputEdges the edge is done, so the mesh needs an edge data
    // striding of at least one word here.
    void linkEdges(zvaiNavMesh& mesh, int a, int faceA, int b, int faceB)
    {
        mesh.getEdge(a).m_oppositeEdge = zvUint32(b);
        mesh.getEdge(a).m_oppositeFace = zvUint32(faceB);
        mesh.getEdge(b).m_oppositeEdge = zvUint32(a);
        mesh.getEdge(b).m_oppositeFace = zvUint32(faceA);
        mesh.getEdgeDataPtr(a)[0] = -1;
        mesh.getEdgeDataPtr(b)[0] = -1;
    }

    /// Step 18: output edges on the same two vertices, then the pairs the border ids name.
    zvResult connectOutputEdges(zvaiNavMesh& mesh, const zvArrayBase<int>& oppositeEdges)
    {
        // One output edge keyed by its vertex pair without direction, so the two sides of a shared
        // edge get equal keys although they run opposite ways.
        struct Record
        {
            int m_edge;
            int m_face;
            int m_high;
            int m_low;
        };
        const int numEdges = mesh.getNumEdges();
        zvArray<Record> records;
        // The reservation covers the one push per edge below, which is what makes the unchecked
        // push valid.
        if (records.reserve(numEdges).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int k = 0; k < numEdges; ++k)
        {
            const zvaiNavMesh::Edge& e = mesh.getEdge(k);
            // The face index k / 3 holds because the output consists of triangles stored in order
            // at this point: edge 7 belongs to face 2. Convex merging would break this, so the
            // linking has to come before it.
            records.pushBackUnchecked(Record{k, k / 3, std::max(e.m_a, e.m_b), std::min(e.m_a, e.m_b)});
        }
        // Sorting by low vertex, then high vertex, brings matching edges next to each other. Edge
        // 4 from 9 to 2 and edge 11 from 2 to 9 both have the key (2, 9). The edge index breaks
        // ties, so the pairing does not depend on how the sort treats equal keys.
        std::sort(records.begin(), records.end(),
                  [](const Record& x, const Record& y)
                  {
                      if (x.m_low != y.m_low)
                      {
                          return x.m_low < y.m_low;
                      }
                      return x.m_high != y.m_high ? x.m_high < y.m_high : x.m_edge < y.m_edge;
                  });
        // Takes equal neighbours two at a time. With three edges on one vertex pair the first two
        // form a pair and the third is compared with the next key, so it stays unlinked here. With
        // no records the bound is -1 and the loop does not run.
        for (int i = 0; i < records.getSize() - 1;)
        {
            const Record& r = records[i];
            const Record& s = records[i + 1];
            if (r.m_low == s.m_low && r.m_high == s.m_high)
            {
                // A tag of -1 on either edge keeps the pair apart, yet both records are still
                // consumed by the step of two.
                if (mesh.getEdgeDataPtr(r.m_edge)[0] != -1 && mesh.getEdgeDataPtr(s.m_edge)[0] != -1)
                {
                    linkEdges(mesh, r.m_edge, r.m_face, s.m_edge, s.m_face);
                }
                i += 2;
            }
            else
            {
                ++i;
            }
        }
        // Gives the sort storage back before the lookup arrays are allocated, which keeps the peak
        // memory lower.
        records.clearAndDeallocate();

        // The second pass joins edges that do not share both vertices. Here edgeToFace gives an
        // output edge's face, and table gives the output edge that carries a given tag, or -1 if
        // there is none.
        zvArray<int> edgeToFace, table;
        if (!zvaiSimplification::setSizeAndFill(edgeToFace, numEdges, -1) ||
            !zvaiSimplification::setSizeAndFill(table, oppositeEdges.getSize(), -1))
        {
            return ZV_FAILURE;
        }
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                edgeToFace[e] = f;
            }
        }
        // Inverts the tags. Edges already linked above carry -1 and drop out; if several edges
        // carry the same tag, the last one stays in the table.
        for (int e = 0; e < numEdges; ++e)
        {
            const int d = mesh.getEdgeDataPtr(e)[0];
            if (d >= 0 && d < table.getSize())
            {
                table[d] = e;
            }
        }
        // Follows tag to opposite id to output edge. If edge 5 has tag 40, oppositeEdges[40] is 73
        // and table[73] is 12, then edges 5 and 12 are linked.
        for (int e = 0; e < numEdges; ++e)
        {
            const int d = mesh.getEdgeDataPtr(e)[0];
            if (d < 0 || d >= table.getSize())
            {
                continue;
            }
            const int o = oppositeEdges[d];
            // The id belongs to an input edge without an opposite, so there is nothing to connect.
            // Such an id is not expected as a tag, hence the assert; the edge is left unlinked.
            if (o == -1)
            {
                ZV_ASSERT(0x4635C8A2, false, "opp != -1");
                continue;
            }
            const int t = o >= 0 && o < table.getSize() ? table[o] : -1;
            // No output edge carries the opposite id, or it is this very edge, which must not
            // become its own neighbour.
            if (t < 0 || t == e)
            {
                continue;
            }
            // Both entries are used up, so another edge with the same tag finds no partner and
            // each link stays one to one. linkEdges also sets both tags to -1, so the loop skips
            // the partner when it gets there.
            table[d] = -1;
            table[o] = -1;
            linkEdges(mesh, e, edgeToFace[e], t, edgeToFace[t]);
        }
        return ZV_SUCCESS;
    }

    /// The driver's run; every early return frees what the frame holds.
    class Run
    {
    public:
        // Without a callback m_callback points at the member m_alwaysContinue, so the stages can
        // call it without a null test. Because of that pointer into the object itself, a Run
        // should not be copied.
        Run(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh, zvaiNavMesh& meshOut,
            zvaiSimplificationTimers& timers, const zvaiEdgeGeometryRaycaster* raycaster,
            zvaiNavMeshGenerationProgressCallback* callback)
            : m_settings(settings), m_mesh(mesh), m_meshOut(meshOut), m_timers(timers), m_raycaster(raycaster),
              m_callback(callback ? callback : &m_alwaysContinue), m_context(&settings),
              m_wallClimbing(settings.m_wallClimbingSettings.m_enableWallClimbing)
        {
            m_context.m_originalMesh = &mesh;
            m_context.m_simplifiedMesh = &mesh;
        }

        int run();

    private:
        // A false answer from either call means the user wants to stop, and the stages turn it
        // into CANCELLED. Each stage stores its arrays in m_context before the call that should be
        // able to see them.
        bool started(int step) { return m_callback->stepStarted(step, &m_context); }
        bool finished(int step) { return m_callback->stepFinished(step, &m_context); }
        // The five stages run in this order, each working on members the earlier ones filled. Each
        // returns CONTINUE, CANCELLED or FAILED.
        int cleanUp();
        int filterAndPartition();
        int traceAndSimplify();
        int triangulate();
        int connectAndMerge();

        const zvaiNavMeshGenerationSettings& m_settings;
        zvaiNavMesh& m_mesh;
        zvaiNavMesh& m_meshOut;
        zvaiSimplificationTimers& m_timers;
        const zvaiEdgeGeometryRaycaster* m_raycaster;
        zvaiNavMeshGenerationProgressCallback m_alwaysContinue;
        zvaiNavMeshGenerationProgressCallback* m_callback;
        zvaiNavMeshGenerationProgressCallbackContext m_context;
        const bool m_wallClimbing;

        // The input as it was before clean-up, valid only if m_hasCopy is set. Partitioning uses
        // it as its reference.
        zvaiNavMesh m_copy;
        bool m_hasCopy = false;
        // The group sizes and removable edges stay empty with wall climbing, because the boundary
        // filter is skipped; m_partitionAxes is passed to partitioning only with wall climbing.
        zvArray<int> m_groupSizes, m_removableEdges, m_facesPerPartition, m_partitionFaces, m_partitionAxes;
        zvArray<Utils::Segment> m_segments;
        // m_oppositeEdges starts as one entry per input edge, the index of its opposite or -1. It
        // is kept here because the input edges are freed before step 18 needs them.
        zvArray<int> m_twins, m_oppositeEdges, m_facePartitions;
        // One bit per user vertex of the main settings, shared by the border vertex step and the
        // triangulation.
        zvBitField m_usedUserVertices;
    };

    // These three values are what simplifyNavMesh returns to its caller. CONTINUE lies outside
    // their range and does not leave run().
    const int CANCELLED = 0;
    const int FAILED = 1;
    const int OK = 2;
    /// A stage's answer that lets the run go on.
    const int CONTINUE = -1;

    int Run::cleanUp()
    {
        // Covers the whole stage, so the time of the inner timers, the mesh copy and the callbacks
        // is counted here as well.
        zvaiTimedScope mergeShared(m_timers.m_timer_mergeShared);
        const Utils::Settings& simplification = m_settings.m_simplificationSettings;
        // The copy has to be taken before the merges below, since they change the mesh and
        // conservative height partitioning is to compare against the earlier surface.
        if (simplification.m_useHeightPartitioning && simplification.m_useConservativeHeightPartitioning)
        {
            if (m_copy.copy(m_mesh).isFailure())
            {
                return FAILED;
            }
            m_hasCopy = true;
        }
        if (!started(12))
        {
            return CANCELLED;
        }
        // With wall climbing the mesh goes on to partitioning unchanged, but the callback still
        // sees the step start and finish.
        if (!m_wallClimbing)
        {
            {
                zvaiTimedScope scope(m_timers.m_timer_selectiveMergeShared);
                if (Utils::mergeSharedVerticesSelectively(m_settings, m_mesh).isFailure())
                {
                    return FAILED;
                }
            }
            {
                zvaiTimedScope scope(m_timers.m_timer_mergeDegen);
                Utils::matchDegenerateTwins(m_mesh);
            }
            zvaiTimedScope scope(m_timers.m_timer_removeDegen);
            if (Utils::removeDegenerateEdges(m_mesh).isFailure())
            {
                return FAILED;
            }
        }
        return finished(12) ? CONTINUE : CANCELLED;
    }

    int Run::filterAndPartition()
    {
        if (!m_wallClimbing)
        {
            m_context.m_boundaryFilterNumEdgesInGroup = &m_groupSizes;
            m_context.m_boundaryFilterEdgesToRemove = &m_removableEdges;
            if (!started(13))
            {
                return CANCELLED;
            }
            // Clean-up merged vertices and removed edges, so the order set up at the start of
            // run() may no longer hold and is made again for the filter.
            if (Utils::sortEdgesByVertexPair(m_mesh).isFailure())
            {
                return FAILED;
            }
            {
                zvaiTimedScope scope(m_timers.m_timer_edgeFilter);
                if (Utils::filterBoundaryEdges(m_settings, m_mesh, m_raycaster, &m_groupSizes, &m_removableEdges,
                                               static_cast<zvBitField*>(ZV_NULL))
                        .isFailure())
                {
                    return FAILED;
                }
            }
            if (!finished(13))
            {
                return CANCELLED;
            }
        }

        m_context.m_numFacesInPartition = &m_facesPerPartition;
        m_context.m_partitions = &m_partitionFaces;
        if (!started(14))
        {
            return CANCELLED;
        }
        {
            zvaiTimedScope scope(m_timers.m_timer_partition);
            // Without a copy the mesh serves as its own reference.
            const zvaiNavMesh& reference = m_hasCopy ? m_copy : m_mesh;
            const zvResult result =
                m_wallClimbing
                    ? Utils::partitionNavMeshPerAxis(m_mesh, reference, m_settings, m_timers.m_partitionTimers,
                                                     m_facesPerPartition, m_partitionAxes, m_partitionFaces)
                    : Utils::partitionNavMesh(m_mesh, reference, m_settings, m_timers.m_partitionTimers,
                                              m_facesPerPartition, m_partitionFaces, m_groupSizes, m_removableEdges);
            if (result.isFailure())
            {
                return FAILED;
            }
        }
        // Partitioning was the last user of the group sizes. m_context still points at the array,
        // so the callback finds it empty when step 14 finishes; the removable edges are kept for
        // tracing.
        m_groupSizes.clearAndDeallocate();
        return finished(14) ? CONTINUE : CANCELLED;
    }

    int Run::traceAndSimplify()
    {
        m_context.m_segments = &m_segments;
        if (!started(15))
        {
            return CANCELLED;
        }
        {
            zvaiTimedScope scope(m_timers.m_timer_trace);
            // Turns the partition borders into segments that still refer to the input mesh. Step
            // 16 then gives them vertices in the output, and from there on the borders are edited
            // in output indices.
            if (Utils::traceSegments(m_mesh, m_facesPerPartition, m_partitionFaces, m_segments, m_removableEdges)
                    .isFailure())
            {
                return FAILED;
            }
        }
        if (!finished(15) || !started(16))
        {
            return CANCELLED;
        }
        zvArray<int> inputToOutput;
        zvBitField lockedInput(m_mesh.getNumVertices(), 0);
        // The bit field constructor returns no status, so a wrong size is how a failed allocation
        // shows. The calls after it depend on their order: the segments are checked first, then
        // assignSegmentVertices fills the output vertices and inputToOutput, and the unremovable
        // input vertices are collected last.
        if (lockedInput.getSize() != m_mesh.getNumVertices() ||
            Utils::validateSegments(m_mesh, m_segments, m_facesPerPartition, m_partitionFaces, m_removableEdges)
                .isFailure() ||
            Utils::assignSegmentVertices(m_mesh, m_segments, m_meshOut.m_vertices, inputToOutput).isFailure() ||
            Utils::findUnremovableVertices(m_mesh, m_facesPerPartition, m_partitionFaces, m_segments, lockedInput)
                .isFailure())
        {
            return FAILED;
        }
        // Can be sized only now, after the segment vertices have been written to the output.
        zvBitField lockedOutput(m_meshOut.getNumVertices(), 0);
        if (lockedOutput.getSize() != m_meshOut.getNumVertices())
        {
            return FAILED;
        }
        // Carries the locks over from input to output indices: if input vertex 37 is locked and
        // inputToOutput[37] is 5, bit 5 is set. Vertices without a valid output index are skipped,
        // and where several inputs share one output vertex a single lock is enough.
        for (int v = 0; v < m_mesh.getNumVertices() && v < inputToOutput.getSize(); ++v)
        {
            const int out = inputToOutput[v];
            if (lockedInput.get(v) && out >= 0 && out < lockedOutput.getSize())
            {
                lockedOutput.set(out);
            }
        }
        if (Utils::assignSegmentMaterialsAndSettings(m_settings, m_mesh, m_facesPerPartition, m_partitionFaces,
                                                     m_segments)
                .isFailure())
        {
            return FAILED;
        }
        m_context.m_segmentVertices = &m_meshOut.m_vertices;
        zvArray<zvVector4f> axes;
        if (m_wallClimbing)
        {
            // Decodes an axis number into a signed unit direction: half the number selects the
            // component and an odd number means positive. So 3 gives (0, 1, 0) and 4 gives (0, 0,
            // -1). The order of m_partitionAxes is kept, so entry i of axes belongs to entry i
            // there.
            for (int a : m_partitionAxes)
            {
                zvVector4f d(0.0f, 0.0f, 0.0f, 0.0f);
                // Keeps the component index between 0 and 2 for any input; 7 is treated as 5.
                const int axis = std::clamp(a, 0, 5);
                d.setComponent(axis / 2, (axis & 1) ? 1.0f : -1.0f);
                if (!zvaiSimplification::append(axes, d))
                {
                    return FAILED;
                }
            }
        }
        {
            zvaiTimedScope scope(m_timers.m_timer_simplifySegments);
            Utils::SegmentPassServices services;
            services.m_areTwins = &Utils::areTwinSegments;
            services.m_fitPlane = &fitPlaneToPoints;
            // The twin array goes in empty and is passed on to addPartitionBorderVertices in the
            // next stage. The axis directions are given only with wall climbing, otherwise a null
            // pointer stands for none.
            if (Utils::simplifySegments(m_settings, m_meshOut.m_vertices, m_segments, m_twins, m_mesh, lockedOutput,
                                        m_timers.m_simplifySegmentsTimers, m_wallClimbing ? &axes : ZV_NULL, m_callback,
                                        services)
                    .isFailure())
            {
                return FAILED;
            }
        }
        for (const zvaiNavMeshGenerationSettings::OverrideSettings& o : m_settings.m_overrideSettings)
        {
            if (!o.m_simplificationSettings.m_extraVertexSettings.m_userVertices.isEmpty())
            {
                ZV_WARN_ONCE(OVERRIDE_USER_VERTICES_WARNING,
                             "Overriding ExtraVertexSettings::m_userVertices not supported. These will be ignored.");
                // One override with user vertices is enough for the warning, so the rest need not
                // be looked at.
                break;
            }
        }
        const int numUsers = m_settings.m_simplificationSettings.m_extraVertexSettings.m_userVertices.getSize();
        m_usedUserVertices.setSizeAndFill(numUsers, 0);
        // Detects a failed allocation; with no user vertices both sizes are 0 and the run goes on.
        if (m_usedUserVertices.getSize() != numUsers)
        {
            return FAILED;
        }
        return finished(16) ? CONTINUE : CANCELLED;
    }

    int Run::triangulate()
    {
        if (!started(17))
        {
            return CANCELLED;
        }
        const int numEdges = m_mesh.getNumEdges();
        // Indexed by input edge and handed to the triangulation. It is filled before the border
        // vertex step runs, so it describes the edges as they are now.
        zvBitField boundaryOrBlocked(numEdges, 0);
        if (boundaryOrBlocked.getSize() != numEdges || m_oppositeEdges.reserve(numEdges).isFailure())
        {
            return FAILED;
        }
        for (int e = 0; e < numEdges; ++e)
        {
            const zvaiNavMesh::Edge& edge = m_mesh.getEdge(e);
            if (!edge.hasOpposite() || edge.isBlocked())
            {
                boundaryOrBlocked.set(e);
            }
            m_oppositeEdges.pushBackUnchecked(edge.hasOpposite() ? edge.getOppositeEdgeIndex() : -1);
        }
        // The face data is saved first because the striding change below removes it from the mesh;
        // triangulatePartitions receives this copy instead.
        zvArray<int> inputFaceData;
        if (!zvaiSimplification::setSizeAndFill(inputFaceData, m_mesh.getNumFaces(), 0))
        {
            return FAILED;
        }
        for (int f = 0; f < m_mesh.getNumFaces(); ++f)
        {
            inputFaceData[f] = m_mesh.getFaceDataValue(f);
        }
        if (m_mesh.setEdgeDataStriding(0, 0).isFailure() || m_mesh.setFaceDataStriding(0, 0).isFailure())
        {
            return FAILED;
        }
        {
            zvaiTimedScope scope(m_timers.m_timer_addVertices);
            // Extra border vertices have to be in the segments before any partition is
            // triangulated, because the triangulation starts from those borders.
            if (Utils::addPartitionBorderVertices(m_settings, m_meshOut.m_vertices, m_segments, m_twins, m_mesh,
                                                  m_usedUserVertices, m_oppositeEdges)
                    .isFailure())
            {
                return FAILED;
            }
        }
        {
            zvaiTimedScope scope(m_timers.m_timer_triangulate);
            if (Utils::triangulatePartitions(m_settings, m_wallClimbing, m_mesh, m_meshOut, m_segments,
                                             m_partitionFaces, m_facesPerPartition, m_partitionAxes, m_facePartitions,
                                             boundaryOrBlocked, m_usedUserVertices, inputFaceData)
                    .isFailure())
            {
                return FAILED;
            }
        }
        // The callback is told before the input is emptied, so it can still look at the input mesh
        // through m_context. From step 18 on it finds no faces, edges or vertices there.
        if (!finished(17))
        {
            return CANCELLED;
        }
        // The triangles exist: the input is no longer needed.
        m_mesh.m_faces.clearAndDeallocate();
        m_mesh.m_edges.clearAndDeallocate();
        m_mesh.m_vertices.clearAndDeallocate();
        return CONTINUE;
    }

    int Run::connectAndMerge()
    {
        if (!started(18))
        {
            return CANCELLED;
        }
        // Has to run while the faces are still triangles and the edge tags are intact; the merging
        // below works on the connections made here.
        if (connectOutputEdges(m_meshOut, m_oppositeEdges).isFailure())
        {
            return FAILED;
        }
        if (!finished(18) || !started(19))
        {
            return CANCELLED;
        }
        // The bounding box is still valid, since only the input's faces, edges and vertices were
        // freed.
        m_meshOut.m_aabb = m_mesh.m_aabb;
        zvaiNavMeshUtils::validateMesh(m_meshOut, false);
        if (!m_wallClimbing && Utils::sortEdgesByVertexPair(m_meshOut).isFailure())
        {
            return FAILED;
        }
        {
            zvaiTimedScope scope(m_timers.m_timer_hertelMehlhorn);
            const Utils::Settings& simplification = m_settings.m_simplificationSettings;
            // Conservative height partitioning merges in two passes: the first is given the
            // partition of each face and no height limit, the second the height error limit and no
            // partitions. Otherwise one pass runs with neither.
            if (simplification.m_useHeightPartitioning && simplification.m_useConservativeHeightPartitioning)
            {
                const zvReal limit = simplification.m_hertelMehlhornHeightError;
                if (Utils::hertelMehlhorn(m_settings, m_meshOut, ZV_NULL, &m_facePartitions).isFailure() ||
                    Utils::hertelMehlhorn(m_settings, m_meshOut, &limit, ZV_NULL).isFailure())
                {
                    return FAILED;
                }
            }
            else if (Utils::hertelMehlhorn(m_settings, m_meshOut, ZV_NULL, ZV_NULL).isFailure())
            {
                return FAILED;
            }
            // Comes after merging, so that vertices no remaining face refers to are dropped in one
            // go.
            if (zvaiNavMeshUtils::removeUnusedVertices(m_meshOut, 0, 0).isFailure())
            {
                return FAILED;
            }
            // Clears the working tags and the -1 marks so that they do not show up as edge data in
            // the result.
            for (int e = 0; e < m_meshOut.getNumEdges(); ++e)
            {
                m_meshOut.getEdgeDataPtr(e)[0] = 0;
            }
        }
        return finished(19) ? CONTINUE : CANCELLED;
    }

    int Run::run()
    {
        if (!m_wallClimbing && Utils::sortEdgesByVertexPair(m_mesh).isFailure())
        {
            return FAILED;
        }
        if (&m_mesh == &m_meshOut)
        {
            // Emptying the output would empty the input too.
            ZV_ASSERT(0x4270FB13, false, "&navMesh != &navMeshOut");
            return FAILED;
        }
        // The later stages use the indices stored in the mesh without checking them again, so a
        // mesh with an index out of range is refused here.
        if (!Utils::areMeshIndicesInRange(m_mesh))
        {
            return FAILED;
        }
        // Step 11 has no work of its own between the two calls. A cancel at this point leaves the
        // output as the caller passed it, because it is emptied only below.
        if (!started(11) || !finished(11))
        {
            return CANCELLED;
        }
        m_meshOut.m_faces.clear();
        m_meshOut.m_edges.clear();
        m_meshOut.m_vertices.clear();
        m_meshOut.m_faceData.clear();
        m_meshOut.m_edgeData.clear();
        m_meshOut.m_erosionRadius = m_mesh.m_erosionRadius;
        // Step 18 reads each output edge's tag from its first data word.
        const int savedEdgeStriding = m_meshOut.getEdgeDataStriding();
        // A striding of 0 leaves no word for the tag, so one is added for the run. It is taken
        // away again only after a complete run; a caller that gets another answer should not use
        // the output.
        if (savedEdgeStriding == 0 && m_meshOut.setEdgeDataStriding(1, 0).isFailure())
        {
            return FAILED;
        }
        // The first stage that does not return CONTINUE decides the answer, and the stages after
        // it are skipped.
        int answer = cleanUp();
        if (answer == CONTINUE)
        {
            answer = filterAndPartition();
        }
        if (answer == CONTINUE)
        {
            answer = traceAndSimplify();
        }
        if (answer == CONTINUE)
        {
            answer = triangulate();
        }
        if (answer == CONTINUE)
        {
            answer = connectAndMerge();
        }
        if (answer == CONTINUE)
        {
            // Step 20 only notifies the callback, but a cancel here still counts, although the
            // mesh is finished.
            answer = started(20) && finished(20) ? OK : CANCELLED;
        }
        if (answer == OK && savedEdgeStriding == 0 && m_meshOut.setEdgeDataStriding(0, 0).isFailure())
        {
            return FAILED;
        }
        return answer;
    }
} // namespace

// Returns 0 if the callback cancelled, 1 on failure and 2 on success. The two meshes must be
// different objects, and the input must not be used as a navmesh afterwards. A null callback means
// that the run is not interrupted.
int zvaiNavMeshSimplificationUtils::simplifyNavMesh(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh,
                                                    zvaiNavMesh& meshOut, zvaiSimplificationTimers& timers,
                                                    const zvaiEdgeGeometryRaycaster* raycaster,
                                                    zvaiNavMeshGenerationProgressCallback* callback)
{
    Run run(settings, mesh, meshOut, timers, raycaster, callback);
    return run.run();
}
