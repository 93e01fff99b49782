/*
 * Builds path requests on section 0, runs them through the library's search, and supplies
 * independent lengths and costs to compare the results with. A request is filled by chained calls
 * that set a start and add goals, then run against a streaming collection. The reference cost
 * comes from a plain Dijkstra over edge midpoints in the collection's first instance, so both
 * sides name faces by the same section 0 keys.
 */
#pragma once

// Path requests over grid sections, and the brute-force references the
// path-finding tests compare with.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshClearanceTestWorld.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>

#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace zvaiTest
{
    inline zvaiPackedKey face0(int f)
    {
        return zvaiGetPackedKey(0, f);
    }

    /// A request from one point to goals on faces of section 0, up +z.
    struct PathRequest
    {
        // The request holds one reference to each of these objects from creation and gives it up
        // in the destructor. Copying is deleted because two requests would otherwise release the
        // same pair.
        PathRequest()
            : m_input(new zvaiPathfindingUtil::FindPathInput()), m_output(new zvaiPathfindingUtil::FindPathOutput())
        {
            m_input->m_searchParameters.m_up = upZ();
        }
        ~PathRequest()
        {
            m_input->removeReference();
            m_output->removeReference();
        }
        PathRequest(const PathRequest&) = delete;
        PathRequest& operator=(const PathRequest&) = delete;

        PathRequest& from(const zvVector4f& p, int face)
        {
            m_input->m_startPoint = p;
            m_input->m_startFaceKey = face0(face);
            return *this;
        }
        // Each call adds one more goal. Point and face key are pushed together so that the two
        // arrays stay matched by index.
        PathRequest& to(const zvVector4f& p, int face)
        {
            m_input->m_goalPoints.pushBack(p);
            m_input->m_goalFaceKeys.pushBack(face0(face));
            return *this;
        }
        /// A fresh output each run.
        const zvaiPathfindingUtil::FindPathOutput& run(const zvaiStreamingCollection& collection)
        {
            // Dropping the old output keeps results of an earlier run from mixing with the new
            // ones. It also means a reference returned by run() is good only until the next run or
            // the end of the request.
            m_output->removeReference();
            m_output = new zvaiPathfindingUtil::FindPathOutput();
            zvaiPathfindingUtil::findPath(collection, *m_input, *m_output);
            return *m_output;
        }

        zvaiPathfindingUtil::FindPathInput* m_input;
        zvaiPathfindingUtil::FindPathOutput* m_output;
    };

    // Sums the straight segments between neighbouring points: (0,0,0), (3,4,0), (3,4,2) gives 5 +
    // 2 = 7. Zero or one point gives 0.
    inline zvReal polylineLength(const zvArray<zvaiPath::PathPoint>& points)
    {
        zvReal length = 0.0f;
        for (int i = 1; i < points.getSize(); ++i)
        {
            length += points[i].m_position.distanceTo<ZV_ACCURACY_FULL>(points[i - 1].m_position).getReal();
        }
        return length;
    }

    inline zvVector4f edgeMid(zvaiSectionAccessor& accessor, zvaiPackedKey key)
    {
        zvVector4f a;
        zvVector4f b;
        const zvaiNavMesh::EdgeData* data;
        accessor.getEdgePointsWorldByKey(key, a, b, data);
        zvVector4f m;
        m.setInterpolate(a, b, zvSimdReal(0.5f));
        return m;
    }

    /// Dijkstra over the start, the midpoints of crossed edges and the goal of one section: the
    /// cost the search finds with midpoint costing. Infinity when unreachable.
    inline double midpointDijkstra(const zvaiStreamingCollection& collection, const zvVector4f& start,
                                   zvaiPackedKey startFace, const zvVector4f& goal, zvaiPackedKey goalFace)
    {
        zvaiSectionAccessor accessor(collection);
        const zvaiNavMeshInstance& instance = *collection.m_instances[0].m_instancePtr;
        const int numEdges = instance.getNumEdges();
        auto len = [](const zvVector4f& a, const zvVector4f& b)
        {
            const double dx = double(a.getComponent<0>()) - b.getComponent<0>();
            const double dy = double(a.getComponent<1>()) - b.getComponent<1>();
            const double dz = double(a.getComponent<2>()) - b.getComponent<2>();
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        };
        // Node e: edge e crossed (standing at its midpoint, in its opposite face).
        std::vector<double> dist(numEdges, 1e300);
        typedef std::pair<double, int> Item;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        double best = 1e300;
        // Leaves a face from a point reached at cost g: finishes at the goal if this is its face,
        // and offers every passable edge a cheaper cost. The landing edge is the one just come
        // through, skipped so the search doesn't step straight back; -1 matches no edge, for the
        // start.
        auto relaxFace = [&](zvaiPackedKey faceKey, const zvVector4f& from, double g, int landing)
        {
            if (faceKey == goalFace)
            {
                best = std::min(best, g + len(from, goal));
            }
            const zvaiNavMesh::Face& face = instance.getFace(int(zvaiGetIndexFromPacked(faceKey)));
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                if (e == landing || !edge.hasOpposite() || edge.isBlocked())
                {
                    continue;
                }
                const double ng = g + len(from, edgeMid(accessor, face0(e)));
                // An improved edge is pushed again rather than updated in the queue, so older,
                // dearer entries for it remain there.
                if (ng < dist[e])
                {
                    dist[e] = ng;
                    open.push(Item(ng, e));
                }
            }
        };
        relaxFace(startFace, start, 0.0, -1);
        while (!open.empty())
        {
            const Item item = open.top();
            open.pop();
            // Skips those outdated entries, and any that already cost as much as the best route,
            // since lengths are never negative. With start and goal in one face, best is the
            // straight line from the outset.
            if (item.first > dist[item.second] || item.first >= best)
            {
                continue;
            }
            const zvaiNavMesh::Edge& edge = instance.getEdge(item.second);
            relaxFace(face0(int(edge.m_oppositeFace)), edgeMid(accessor, face0(item.second)), item.first,
                      int(edge.m_oppositeEdge));
        }
        return best;
    }
} // namespace zvaiTest
