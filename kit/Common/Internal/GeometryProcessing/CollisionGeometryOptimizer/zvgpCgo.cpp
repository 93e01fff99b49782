#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgo.h>

#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgoInternal.h>

namespace
{
    int numVerticesOf(const zvgpCgoInternal& cgo)
    {
        return cgo.m_topology.m_vertices.getSize();
    }

    int numTrianglesOf(const zvgpCgoInternal& cgo)
    {
        return cgo.m_triangles.getSize();
    }

    /// Whether the cheapest pending collapse is still within both limits.
    bool withinLimits(const zvgpCgoInternal& cgo, const zvgpCgoInternal::EdgeInfo* e)
    {
        return cgo.m_config.m_maxError > e->m_cost && numVerticesOf(cgo) > cgo.m_config.m_minVertices;
    }

    /// One pass: rounds of cheapest-first collapses, each round followed by re-costing the edges it
    /// touched. Returns the number of collapses.
    int runRounds(zvgpCgoInternal& cgo, zvgpCgo::IProgress* progress)
    {
        const zvgpCgo::Config& config = cgo.m_config;
        int total = 0;
        for (zvgpCgoInternal::EdgeInfo* e = cgo.getBestCollapse(); e && withinLimits(cgo, e); e = cgo.getBestCollapse())
        {
            float level = e->m_cost;
            int collapses = 0;
            // The cheapest collapse after one is the next one to make: nothing changes in between.
            e = cgo.getBestCollapse();
            while (e && withinLimits(cgo, e))
            {
                if (progress && !progress->step(cgo, e->m_cost, numVerticesOf(cgo), numTrianglesOf(cgo)))
                {
                    break;
                }
                zvgpCgoInternal::EdgeInfo* next;
                cgo.collapseEdge(e, &next);
                collapses++;
                if (!next)
                {
                    next = cgo.getBestCollapse();
                }
                if (next)
                {
                    if (config.m_maxErrorIncrement > 0.0f && next->m_cost - level > config.m_maxErrorIncrement)
                    {
                        break;
                    }
                    level = next->m_cost;
                }
                e = next;
            }
            total += collapses;
            // At the vertex floor no round follows whatever the costs: the edges the round touched
            // are not costed again.
            if (numVerticesOf(cgo) <= config.m_minVertices)
            {
                break;
            }
            cgo.updateDirtyEdges();
            // A progress that refuses every step would otherwise restart the same round for ever.
            if (collapses == 0)
            {
                break;
            }
        }
        return total;
    }
} // namespace

void zvgpCgo::optimize(const Config& config, zvGeometry& geometry, IProgress* progress, Tracker* tracker)
{
    // One optimiser serves every pass, so its queue's workers start and end once for the whole run:
    // an initialisation starts from a reset, which leaves nothing of the pass before but storage.
    zvgpCgoInternal cgo;
    // A progress is handed the optimiser at every step and may read its queue whole.
    cgo.m_leaveOutUnreachable = !progress;
    bool firstPass = true;
    bool again;
    do
    {
        const int startCount = geometry.m_triangles.getSize();
        cgo.m_config = config;
        // The tracker hears of the first pass's collapses only, not of any initialisation.
        cgo.setTracker(ZV_NULL);
        if (!cgo.initialize(geometry))
        {
            return;
        }
        if (firstPass && tracker)
        {
            cgo.setTracker(tracker);
        }
        firstPass = false;
        // Without a tracker to tell or a progress to look, nothing reads the clusters of merged
        // triangles: the collapses keep none, which spares a growing list a collapse and its frees.
        if (!cgo.m_tracker && !progress)
        {
            cgo.m_config.m_trackClusters = false;
        }
        runRounds(cgo, progress);
        // Refused an edge's place in the queue, the pass stopped and no other follows.
        const bool refused = cgo.m_queueRefused;
        if (cgo.m_checkRefused.load(std::memory_order_relaxed))
        {
            ZV_WARN(0x5A17E033, "Out of memory checking the optimiser's collapses: those it could not check "
                                "were not made.");
        }
        // This optimiser collapses no more: another pass starts from a fresh one, so the
        // written mesh needs no records.
        cgo.writeBackFinalGeometry();
        again = config.m_multiPass && !refused && geometry.m_triangles.getSize() < startCount;
    } while (again);
}

void zvgpConvexHullInternals::freeIndexArrays(zvgpCgoInternal::VertexInfo& vertexInfo)
{
    vertexInfo.freeArrays();
}
