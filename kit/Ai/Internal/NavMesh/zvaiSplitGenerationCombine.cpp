// Combining the shelved chunks of a split generation: the chunk meshes are
// taken back, the boundary edges of neighbouring chunks are matched into
// streaming connections, a temporary world's cutter re-cuts the faces along
// the chunk borders, and the sections are merged into one mesh. The options
// that simplify after stitching then prune, erode and simplify the whole mesh
// against the cutting geometry of every chunk.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiChunkShelver.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationNullMediator.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Hardware/zvStopwatch.h>

#include <algorithm>
#include <cmath>

namespace
{
    typedef zvaiSplitGenerationUtils Utils;

    // The two options for which combine() stitches into a separate mesh first and lets
    // simplifyStitched() fill the output. They also rule out cluster graphs, so the three
    // decisions taken on this test in combine() have to agree.
    bool simplifiesAfterStitching(const Utils::Settings& splitSettings)
    {
        return splitSettings.m_simplificationOptions == Utils::SIMPLIFY_ALL_AT_ONCE ||
               splitSettings.m_simplificationOptions == Utils::SIMPLIFY_TWO_PASS;
    }

    /// The unshelved chunks, one reference held per element; released when the holder goes.
    struct ChunkArrays
    {
        // Covers the early returns in combine(): chunks taken back before a failure are released
        // here. After an explicit release() the arrays are empty, so running it again does
        // nothing.
        ~ChunkArrays() { release(); }
        void release()
        {
            for (zvaiNavMesh* mesh : m_meshes)
                mesh->removeReference();
            for (zvaiDirectedGraphExplicitCost* graph : m_graphs)
                if (graph != ZV_NULL)
                    graph->removeReference();
            m_meshes.clearAndDeallocate();
            m_graphs.clearAndDeallocate();
        }
        // Indexed by chunk number and parallel to m_graphs. Entries are never null, which is why
        // release() tests only the graphs.
        zvArray<zvaiNavMesh*> m_meshes;
        // One entry per mesh, null where no cluster graph is used. The null is stored rather than
        // skipped, because stitchChunks() refuses arrays of different sizes.
        zvArray<zvaiDirectedGraphExplicitCost*> m_graphs;
    };

    /// Takes every chunk back from the shelver. A chunk that cannot be, or whose mesh is unsound, fails
    /// the whole combination: leaving it out would leave a hole in the level.
    zvResult unshelveChunks(Utils::ChunkShelver& shelver, int numChunks, bool useGraphs, ChunkArrays& chunks,
                            zvArray<zvaiStreamingUtils::SectionAabbInfo>& aabbInfos)
    {
        // Room for all chunks is claimed up front, so running out of memory is reported here
        // before anything is unshelved, and the appends in the loop stay within the reserved size.
        if (chunks.m_meshes.reserve(numChunks).isFailure() || chunks.m_graphs.reserve(numChunks).isFailure() ||
            aabbInfos.reserve(numChunks).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < numChunks; ++i)
        {
            zvRefPtr<zvaiNavMesh> mesh;
            if (shelver.unshelveNavMesh(i, &mesh).isFailure() || mesh.val() == ZV_NULL)
            {
                ZV_WARN(0x2F6D0B31, "Chunk " << i << " could not be taken back from the shelver.");
                return ZV_FAILURE;
            }
            // Checked before the mesh enters the arrays, since edge matching and the cutter later
            // follow its face, edge and vertex indices.
            if (!zvaiNavMeshUtils::validateMesh(*mesh.val(), false))
            {
                ZV_WARN(0x2F6D0B31, "Chunk " << i << " holds an unsound nav mesh.");
                return ZV_FAILURE;
            }
            ZV_ASSERT(0x3FFC09F2, mesh->m_aabb.isValid(), "mesh->m_aabb.isValid()");
            zvRefPtr<zvaiDirectedGraphExplicitCost> graph;
            // The shelver is asked for a graph only when graphs are in use. In that case a missing
            // graph is an error, whereas otherwise the pointer simply stays null.
            if (useGraphs && (shelver.unshelveClusterGraph(i, &graph).isFailure() || graph.val() == ZV_NULL))
            {
                ZV_WARN(0x2F6D0B31, "The cluster graph of chunk " << i << " could not be taken back from the shelver.");
                return ZV_FAILURE;
            }
            zvaiNavMesh* m = mesh.val();
            // The zvRefPtr gives up its reference at the end of this pass, so the array needs one
            // of its own, which ChunkArrays::release() later drops. The graph below is handled the
            // same way.
            m->addReference();
            chunks.m_meshes.pushBack(m);
            zvaiDirectedGraphExplicitCost* g = graph.val();
            if (g != ZV_NULL)
                g->addReference();
            chunks.m_graphs.pushBack(g);
            // Appended in chunk order, so that an index in this array is also the chunk number.
            // connectNeighbours() relies on that when it uses the pair indices to look up meshes
            // and graphs.
            aabbInfos.expandBy(1)->setFromMesh(*m, 1u);
        }
        return ZV_SUCCESS;
    }

    /// Records the matched boundary edges of every two chunks whose boxes nearly touch.
    void connectNeighbours(const ChunkArrays& chunks, const zvArray<zvaiStreamingUtils::SectionAabbInfo>& aabbInfos,
                           const zvaiNavMeshGenerationSettings& settings, const Utils::Settings& splitSettings)
    {
        zvArray<zvaiStreamingUtils::IndexPair> pairs;
        // Boxes are compared with a margin of 0.05, so chunks whose borders are separated by a
        // small gap are still paired. The matching itself is then decided by the edge tolerances
        // set below.
        zvaiStreamingUtils::findDependencies(aabbInfos, pairs, 0.05f);
        for (const zvaiStreamingUtils::IndexPair& pair : pairs)
        {
            const int a = pair.m_indexA;
            const int b = pair.m_indexB;
            Utils::NullMediator* mediatorA = new Utils::NullMediator(chunks.m_meshes[a]);
            Utils::NullMediator* mediatorB = new Utils::NullMediator(chunks.m_meshes[b]);
            zvaiStreamingUtils::FindEdgeOverlapsInput input;
            input.m_meshA = chunks.m_meshes[a];
            input.m_meshB = chunks.m_meshes[b];
            // These must be the same uids that stitchChunks() gives the instances, sectionUid() of
            // the chunk's index. The connections recorded here are between sections known by uid,
            // and would not fit the loaded sections under other numbers.
            input.m_uidA = Utils::sectionUid(a);
            input.m_uidB = Utils::sectionUid(b);
            input.m_mediatorA = mediatorA;
            input.m_mediatorB = mediatorB;
            // Both graphs are null when cluster graphs are not in use.
            input.m_clusterGraphA = chunks.m_graphs[a];
            input.m_clusterGraphB = chunks.m_graphs[b];
            input.m_edgeMatchTolerance = splitSettings.m_streamingEdgeMatchTolerance;
            input.m_up = settings.m_up;
            input.m_edgeMatchingParams = settings.m_edgeMatchingParams;
            input.m_generationSettings = &settings;
            // Must run before stitchChunks() loads the meshes, because the connections it records
            // are what joins the sections in the temporary world.
            zvaiStreamingUtils::setupStreaming(input);
            mediatorA->removeReference();
            mediatorB->removeReference();
        }
    }

    /// The cutting geometry of every chunk that kept one, the chunks' triangles one after the other.
    zvResult mergeCuttingGeometry(Utils::ChunkShelver& shelver, int numChunks, zvGeometry& geometryOut,
                                  zvBitField& cuttingOut)
    {
        for (int i = 0; i < numChunks; ++i)
        {
            zvRefPtr<zvaiCuttingGeometryInfo> info;
            if (shelver.unshelveCuttingGeometry(i, &info).isFailure() || info.val() == ZV_NULL)
            {
                // A chunk without cutting geometry adds neither triangles nor bits, so the two
                // outputs stay in step and the remaining chunks are still merged.
                continue;
            }
            if (geometryOut.appendGeometry(info->m_geometry).isFailure())
            {
                return ZV_FAILURE;
            }
            // appendCuttingTriangles() returns nothing when it cannot grow the bit field, so the
            // size is compared before and after to notice that. With 10 bits before and 6
            // triangles in this chunk, anything but 16 afterwards is a failure.
            const int before = cuttingOut.getSize();
            Utils::appendCuttingTriangles(cuttingOut, info->m_cuttingTriangles);
            if (cuttingOut.getSize() != before + info->m_cuttingTriangles.getSize())
            {
                return ZV_FAILURE;
            }
        }
        // Bit i has to speak of triangle i of the merged geometry. Equal totals confirm that no
        // chunk brought more or fewer bits than triangles, which would shift the bits of the
        // chunks after it.
        return cuttingOut.getSize() == geometryOut.m_triangles.getSize() ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
    }

    /// Prunes, erodes and simplifies the stitched mesh as a whole into meshOut.
    zvResult simplifyStitched(Utils::ChunkShelver& shelver, int numChunks,
                              const zvaiNavMeshGenerationSettings& settings, const Utils::Settings& splitSettings,
                              zvaiNavMesh& stitched, zvaiNavMesh& meshOut, Utils::ProgressListener* listener)
    {
        zvGeometry* geometry = new zvGeometry;
        zvBitField cutting;
        zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
        zvaiNavMeshGenerationSettings* copy = new zvaiNavMeshGenerationSettings;
        zvResult result = ZV_SUCCESS;
        // The order matters: the allocations are tested before the pointers are used, and the
        // raycaster is built only after geometry and bits are fully merged. A failure falls
        // through to the common release at the end instead of returning.
        if (geometry == ZV_NULL || raycaster == ZV_NULL || copy == ZV_NULL ||
            mergeCuttingGeometry(shelver, numChunks, *geometry, cutting).isFailure() ||
            raycaster->buildFromGeometry(geometry, settings.m_carvers, cutting).isFailure())
        {
            result = ZV_FAILURE;
        }
        if (result.isSuccess())
        {
            raycaster->configureForGeneration();
            // Decides whether character width is applied to the whole mesh here. BLOCK_EDGES
            // qualifies under both options that lead here, SHRINK_NAV_MESH only with
            // SIMPLIFY_ALL_AT_ONCE. For example, SHRINK_NAV_MESH with SIMPLIFY_TWO_PASS skips the
            // block below and goes straight to simplification.
            const bool widthAfterStitching =
                settings.m_characterWidthUsage == zvaiNavMeshGenerationSettings::BLOCK_EDGES ||
                (settings.m_characterWidthUsage == zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH &&
                 splitSettings.m_simplificationOptions == Utils::SIMPLIFY_ALL_AT_ONCE);
            if (widthAfterStitching)
            {
                zvaiNavMeshGenerationProgressCallback goOn;
                // Pruned on both sides of the erosion: the first pass drops regions that need not
                // be eroded at all, the second those that became too small only through the
                // erosion. The chain stops at the first step that fails.
                if (zvaiNavMeshGenerationUtils::pruneRegions(stitched, settings.m_up, settings.m_regionPruningSettings)
                        .isFailure() ||
                    zvaiNavMeshGenerationUtils::applyErosion(stitched, settings, raycaster, &goOn).isFailure() ||
                    zvaiNavMeshGenerationUtils::pruneRegions(stitched, settings.m_up, settings.m_regionPruningSettings)
                        .isFailure())
                {
                    result = ZV_FAILURE;
                }
            }
        }
        // The simplifier gets a copy because the two-pass option rescales the simplification
        // settings below, and the caller's settings are const and must keep their values.
        if (result.isSuccess() && copy->assign(settings).isFailure())
        {
            result = ZV_FAILURE;
        }
        if (result.isSuccess())
        {
            if (splitSettings.m_simplificationOptions == Utils::SIMPLIFY_TWO_PASS)
            {
                Utils::scaleForTwoPass(copy->m_simplificationSettings);
            }
            zvaiSimplificationTimers timers;
            // Taken directly around the simplifier call, so the seconds given to the listener
            // leave out merging the geometry, pruning and erosion.
            const zvUint64 start = zvStopwatch::getTickCounter();
            const int simplified =
                zvaiNavMeshSimplificationUtils::simplifyNavMesh(*copy, stitched, meshOut, timers, raycaster, ZV_NULL);
            if (simplified == 1) // out of memory; a cancel (0) has no caller to stop it here
            {
                result = ZV_FAILURE;
            }
            else if (listener != ZV_NULL)
            {
                const zvInt64 ticks = zvInt64(zvStopwatch::getTickCounter() - start);
                listener->simplificationFinished(stitched, float(zvStopwatch::ticksToSeconds(ticks)));
            }
        }
        // Reached on success and failure alike, hence the null tests. The raycaster was built from
        // the geometry and is released before it.
        if (copy != ZV_NULL)
            copy->removeReference();
        if (raycaster != ZV_NULL)
            raycaster->removeReference();
        if (geometry != ZV_NULL)
            geometry->removeReference();
        return result;
    }

    // Runs the stages in a fixed order: unshelve, connect neighbours, stitch, and simplify if the
    // options ask for it. Each stage needs the complete result of the one before, and the first
    // failure ends the run. The timer splits belong to the list that combineChunks() opens, so
    // this must be called from inside it.
    zvResult combine(Utils::ChunkShelver& shelver, int numChunks, const zvaiNavMeshGenerationSettings& settings,
                     const Utils::Settings& splitSettings, zvaiNavMesh& meshOut,
                     zvaiDirectedGraphExplicitCost* graphOut, Utils::ProgressListener* listener)
    {
        const bool wantsGraphs = splitSettings.m_generateClusterGraphs;
        if (graphOut != ZV_NULL && !wantsGraphs)
        {
            ZV_WARN(0x4E83749C, "Cluster graph output specified, but m_generateClusterGraphs is false.");
        }
        if (wantsGraphs && graphOut == ZV_NULL)
        {
            ZV_ASSERT(0x4E83749C, false, "m_generateClusterGraphs is true, but no cluster graph output specified.");
        }
        if (wantsGraphs && simplifiesAfterStitching(splitSettings))
        {
            ZV_WARN(0x4E83749C, "Cluster graph requested, but simplification is SIMPLIFY_ALL_AT_ONCE or "
                                "SIMPLIFY_TWO_PASS, so cluster graphs can't be generated.");
        }
        // The one switch for graphs from here on; the checks above only report a mismatch and do
        // not stop the run. With m_generateClusterGraphs set, a graph output given and
        // SIMPLIFY_TWO_PASS chosen, it is false: no graphs are unshelved and graphOut is passed on
        // as null.
        const bool useGraphs = wantsGraphs && graphOut != ZV_NULL && !simplifiesAfterStitching(splitSettings);

        ChunkArrays chunks;
        zvArray<zvaiStreamingUtils::SectionAabbInfo> aabbInfos;
        ZV_TIMER_SPLIT_LIST("Stunshelve");
        if (unshelveChunks(shelver, numChunks, useGraphs, chunks, aabbInfos).isFailure())
        {
            return ZV_FAILURE;
        }
        ZV_TIMER_SPLIT_LIST("Stoverlaps");
        // A single chunk has no neighbour to be matched with, so the warning would mean nothing
        // there.
        if (numChunks > 1 && zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair == ZV_NULL)
        {
            // This library installs the matching at start-up; without it only edges meeting end to
            // end join, and the short pieces a chunk box cuts from sloped faces stay open.
            ZV_WARN(0x5D1C47A3, "Edge matching is not installed (the module's start-up registration has not run), "
                                "so chunk borders join only where edges meet end to end.");
        }
        connectNeighbours(chunks, aabbInfos, settings, splitSettings);

        ZV_TIMER_SPLIT_LIST("Stcompact");
        zvaiNavMesh* stitched = new zvaiNavMesh;
        if (stitched == ZV_NULL)
        {
            return ZV_FAILURE;
        }
        // Without later simplification the stitched result goes straight into the caller's mesh
        // and the temporary one stays empty. Otherwise the stitched mesh must be a separate
        // object, because the simplifier reads it while writing meshOut.
        zvaiNavMesh& target = simplifiesAfterStitching(splitSettings) ? *stitched : meshOut;
        zvResult result =
            Utils::stitchChunks(chunks.m_meshes, chunks.m_graphs, target, useGraphs ? graphOut : ZV_NULL, settings);
        // The chunk meshes and graphs are no longer needed once merged. Dropping these references
        // now, rather than when the function ends, keeps them from adding to the memory held
        // during simplification.
        chunks.release();
        if (result.isSuccess() && simplifiesAfterStitching(splitSettings))
        {
            ZV_TIMER_SPLIT_LIST("Stsimplify");
            result = simplifyStitched(shelver, numChunks, settings, splitSettings, *stitched, meshOut, listener);
        }
        stitched->removeReference();
        return result;
    }

    // Compares axis by axis and ignores the fourth component, so the accepted region is a box and
    // not a sphere. At a tolerance of 0.001, points that differ by 0.001 on all three axes still
    // match although they lie about 0.0017 apart.
    bool samePoint(const zvVector4f& a, const zvVector4f& b, zvReal tolerance)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(a.getComponent(axis) - b.getComponent(axis)) > tolerance)
                return false;
        }
        return true;
    }

    /// Links the open edges that run over the same two points in opposite directions on vertices of their
    /// own: the two sides of one border piece. Where a chunk's border edge ends within the edge-match
    /// tolerance of its neighbour's corner, the two long edges are matched end to end, the cut splits the
    /// longer one at that corner, and the short piece between is left open on both sides.
    zvResult joinCoincidentOpenEdges(zvaiNavMesh& mesh)
    {
        // The cut places its split points on the other side's corners, up to rounding.
        const zvReal tolerance = 1e-3f;
        struct OpenEdge
        {
            zvReal m_key; // sum of the mid point's coordinates, the same for both sides of a piece
            int m_edge;
            int m_face;
        };
        // An upper bound for the list below, which also leaves out edges whose two ends are the
        // same vertex.
        int numOpen = 0;
        for (const zvaiNavMesh::Edge& edge : mesh.m_edges)
            numOpen += edge.hasOpposite() ? 0 : 1;
        zvArray<OpenEdge> open;
        if (open.reserve(numOpen).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            const zvaiNavMesh::Face& face = mesh.m_faces[f];
            for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.m_edges[e];
                if (edge.hasOpposite() || edge.m_a == edge.m_b)
                    continue;
                // The sum does not depend on the direction of the edge, so both sides of a piece
                // get nearly equal keys. An edge from (0,0,0) to (2,0,0) has key 1, its partner
                // from (2.0005,0,0) to (0,0,0) has key 1.00025.
                zvVector4f sum;
                sum.setAdd(mesh.m_vertices[edge.m_a], mesh.m_vertices[edge.m_b]);
                const OpenEdge entry = {0.5f * (sum.getComponent(0) + sum.getComponent(1) + sum.getComponent(2)), e, f};
                open.pushBack(entry);
            }
        }
        // Sorting by key puts possible partners close together, so each edge is compared with a
        // short run and not with all others. The edge index breaks ties, which makes the pairing
        // repeatable when several edges share a key.
        std::sort(open.begin(), open.end(),
                  [](const OpenEdge& x, const OpenEdge& y)
                  { return x.m_key < y.m_key || (x.m_key == y.m_key && x.m_edge < y.m_edge); });
        for (int i = 0; i < open.getSize(); ++i)
        {
            zvaiNavMesh::Edge& a = mesh.m_edges[open[i].m_edge];
            // If both end points agree within the tolerance on each axis, so do the mid points,
            // and the sums over three axes differ by at most three tolerances, here 0.003. Past
            // that no later entry can match, so the scan stops. It also stops once this edge has a
            // partner, including one it received on an earlier pass.
            for (int j = i + 1;
                 j < open.getSize() && open[j].m_key - open[i].m_key <= 3.0f * tolerance && !a.hasOpposite(); ++j)
            {
                zvaiNavMesh::Edge& b = mesh.m_edges[open[j].m_edge];
                // The keys only narrow the choice, as unrelated edges can have equal sums. A
                // partner must be open, belong to another face and run the opposite way, so a's
                // start is compared with b's end and a's end with b's start. Pairs that already
                // share one of those vertices are passed over.
                if (b.hasOpposite() || open[j].m_face == open[i].m_face || a.m_a == b.m_b || a.m_b == b.m_a ||
                    !samePoint(mesh.m_vertices[a.m_a], mesh.m_vertices[b.m_b], tolerance) ||
                    !samePoint(mesh.m_vertices[a.m_b], mesh.m_vertices[b.m_a], tolerance))
                {
                    continue;
                }
                // Written on both edges at once, so that each names the other and its face. After
                // this hasOpposite() holds for both, which keeps either from being linked a second
                // time.
                a.m_oppositeEdge = zvaiGetPackedKey(0, open[j].m_edge);
                a.m_oppositeFace = zvaiGetPackedKey(0, open[j].m_face);
                b.m_oppositeEdge = zvaiGetPackedKey(0, open[i].m_edge);
                b.m_oppositeFace = zvaiGetPackedKey(0, open[i].m_face);
            }
        }
        return ZV_SUCCESS;
    }
} // namespace

// A wrapper that keeps the timer list balanced: combine() has several early returns, and each of
// them still passes through the end of the list here.
zvResult zvaiSplitGenerationUtils::combineChunks(ChunkShelver& shelver, int numChunks,
                                                 const zvaiNavMeshGenerationSettings& settings,
                                                 const Settings& splitSettings, zvaiNavMesh& meshOut,
                                                 zvaiDirectedGraphExplicitCost* graphOut, ProgressListener* listener)
{
    ZV_TIMER_BEGIN_LIST("Ltconcatenate", "Stsetup");
    const zvResult result = combine(shelver, numChunks, settings, splitSettings, meshOut, graphOut, listener);
    ZV_TIMER_END_LIST();
    return result;
}

// Loads the chunks as sections of a temporary world, steps it once so the borders are cut, merges
// the sections into meshOut and tidies the result. The meshes must already carry their streaming
// connections. Entries of graphsIn may be null. On ZV_FAILURE meshOut may already be partly filled
// and must not be used.
zvResult zvaiSplitGenerationUtils::stitchChunks(const zvArray<zvaiNavMesh*>& meshesIn,
                                                const zvArray<zvaiDirectedGraphExplicitCost*>& graphsIn,
                                                zvaiNavMesh& meshOut, zvaiDirectedGraphExplicitCost* graphOut,
                                                const zvaiNavMeshGenerationSettings& settings)
{
    ZV_ASSERT(0x5B526DCC, meshesIn.getSize() == graphsIn.getSize(), "meshesIn.getSize() == graphsIn.getSize()");
    if (meshesIn.getSize() != graphsIn.getSize())
    {
        // Every mesh needs its graph (or a null) beside it; reading on would run past the graphs.
        return ZV_FAILURE;
    }
    zvaiWorld::Cinfo info;
    info.m_up = settings.m_up;
    zvaiWorld* world = new zvaiWorld(info);
    // A copy, since the matching tolerances are changed below for the cutter alone. Pruning at the
    // end still reads the caller's settings.
    zvaiNavMeshGenerationSettings* cutterSettings = new zvaiNavMeshGenerationSettings;
    if (world == ZV_NULL || cutterSettings == ZV_NULL || cutterSettings->assign(settings).isFailure())
    {
        if (cutterSettings != ZV_NULL)
            cutterSettings->removeReference();
        if (world != ZV_NULL)
            world->removeReference();
        return ZV_FAILURE;
    }
    // Cut pieces on either side of a chunk border must still find each other.
    cutterSettings->m_edgeMatchingParams.setCutterTolerances();
    // Override settings carry matching parameters of their own, so changing only the general ones
    // would leave the overridden parts of the mesh with the old tolerances.
    for (zvaiNavMeshGenerationSettings::OverrideSettings& entry : cutterSettings->m_overrideSettings)
    {
        entry.m_edgeMatchingParams.setCutterTolerances();
    }
    if (world->m_cutter != ZV_NULL)
    {
        world->m_cutter->setGenerationSettings(cutterSettings);
    }
    cutterSettings->removeReference();

    bool ok = true;
    // Ends at the first section that fails to load. The local references are dropped in that case
    // too, and the world is released further down on the same path as after a success.
    for (int k = 0; k < meshesIn.getSize() && ok; ++k)
    {
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(meshesIn[k], sectionUid(k));
        zvaiDirectedGraphInstance* graphInstance = ZV_NULL;
        if (graphsIn[k] != ZV_NULL)
        {
            graphInstance = new zvaiDirectedGraphInstance();
            graphInstance->init(graphsIn[k], sectionUid(k));
        }
        ok = world->loadNavMeshInstance(instance, ZV_NULL, graphInstance);
        instance->removeReference();
        if (graphInstance != ZV_NULL)
            graphInstance->removeReference();
    }
    if (ok)
    {
        // Has to come after all sections are loaded, because a border can only be cut against a
        // neighbour that is present, and before the merge, which collects the faces as the cutter
        // left them.
        world->stepSilhouettesAllSections(ZV_NULL);
        zvaiStreamingCollection::validateCollection(*world->m_streamingCollection, false, false);
        // Joining works on plain edge and vertex indices within one mesh, so it can only follow
        // the merge.
        ok = mergeCollectionToNavMesh(*world->m_streamingCollection, meshOut, graphOut).isSuccess() &&
             joinCoincidentOpenEdges(meshOut).isSuccess();
    }
    world->removeReference();
    // Order matters: pruning takes away faces and so leaves edges unused, and an unused edge still
    // names its vertices. Edges therefore go before vertices. The mesh is validated first because
    // the later steps follow its indices.
    ok = ok && zvaiNavMeshUtils::validateMesh(meshOut, false) &&
         zvaiNavMeshGenerationUtils::pruneRegions(meshOut, settings.m_up, settings.m_regionPruningSettings)
             .isSuccess() &&
         zvaiNavMeshUtils::removeUnusedEdges(meshOut, 0, false).isSuccess() &&
         zvaiNavMeshUtils::removeUnusedVertices(meshOut, 0, 0).isSuccess();
    if (!ok)
    {
        return ZV_FAILURE;
    }
    // Done after pruning, which may have removed the last face of a cluster.
    if (graphOut != ZV_NULL)
    {
        removeUnusedClusters(meshOut, *graphOut);
    }
    // The radius is taken from the first chunk to stand for the whole mesh. With no input meshes
    // the output keeps the value it had.
    if (meshesIn.getSize() > 0)
    {
        meshOut.m_erosionRadius = meshesIn[0]->m_erosionRadius;
    }
    // Checked once more because removing edges and vertices renumbers the indices that faces and
    // edges hold.
    return zvaiNavMeshUtils::validateMesh(meshOut, false) ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
}

// Marks the clusters that faces refer to, removes the other nodes from the graph and renumbers the
// faces to match. Mesh and graph must belong together, as both are changed.
zvResult zvaiSplitGenerationUtils::removeUnusedClusters(zvaiNavMesh& mesh, zvaiDirectedGraphExplicitCost& graph)
{
    const int numNodes = graph.getNumNodes();
    zvBitField used;
    if (used.tryResize(numNodes, 0).isFailure())
    {
        return ZV_FAILURE;
    }
    for (const zvaiNavMesh::Face& face : mesh.m_faces)
    {
        if (face.m_clusterIndex != -1)
        {
            ZV_ASSERT(0x6E3B0C2D, face.m_clusterIndex >= 0 && face.m_clusterIndex < numNodes,
                      "face.m_clusterIndex < graph.getNumNodes()");
            // The range is tested again besides the assertion, so an index outside the graph never
            // reaches the bit field.
            if (face.m_clusterIndex >= 0 && face.m_clusterIndex < numNodes)
                used.set(face.m_clusterIndex);
        }
    }
    zvArray<int> unused;
    if (unused.reserve(numNodes).isFailure())
    {
        return ZV_FAILURE;
    }
    // Collects node numbers in ascending order. With 5 nodes and faces that use only clusters 0
    // and 3, the list becomes 1, 2, 4.
    for (int n = 0; n < numNodes; ++n)
    {
        if (!used.get(n))
        {
            unused.pushBack(n);
        }
    }
    // With nothing to remove, no node changes its number and the faces can stay as they are. A
    // graph without nodes ends here as well.
    if (unused.isEmpty())
    {
        return ZV_SUCCESS;
    }
    zvArray<int> map;
    if (zvaiGraphUtils::removeNodes(graph, unused, false, ZV_NULL, &map).isFailure())
    {
        return ZV_FAILURE;
    }
    // The map is read by old node number and gives the new one. If map[3] is 1, faces of cluster 3
    // now name cluster 1. Faces without a cluster hold -1 and are left alone by the range test.
    for (zvaiNavMesh::Face& face : mesh.m_faces)
    {
        if (face.m_clusterIndex >= 0 && face.m_clusterIndex < map.getSize())
        {
            face.m_clusterIndex = zvInt16(map[face.m_clusterIndex]);
        }
    }
    return ZV_SUCCESS;
}

// Appends the source bits behind those of the target, in the same order as the triangles are
// appended to the geometry. Failure to grow is not returned, so a caller has to compare sizes, as
// mergeCuttingGeometry() does.
void zvaiSplitGenerationUtils::appendCuttingTriangles(zvBitField& target, const zvBitField& source)
{
    // Read before the resize, as it is where the new bits begin. With 10 bits in the target, bit 2
    // of the source becomes bit 12.
    const int offset = target.getSize();
    if (target.tryResize(offset + source.getSize(), 0).isFailure())
    {
        return;
    }
    // The resize fills the new part with zeros, so only set bits need to be copied.
    for (int j = 0; j < source.getSize(); ++j)
    {
        if (source.get(j))
        {
            target.set(offset + j);
        }
    }
}
