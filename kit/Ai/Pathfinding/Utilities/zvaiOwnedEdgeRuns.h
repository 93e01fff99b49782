#pragma once

// Runs of owned edges that graph and volume instances add to original nodes
// (cells): an instanced node keeps its original edges and owns one run of
// edges besides, kept contiguous at the end of the owned edges while it
// grows. Edge indices count the originals first, as in the instances.

#include <Common/Base/Container/Array/zvArray.h>

struct zvaiInstancedEdgeRun
{
    zvInt32 m_startEdgeIndex;
    zvInt32 m_numEdges;
};

template <typename Edge> struct zvaiOwnedEdgeRuns
{
    zvArray<zvInt32>& m_nodeMap;
    zvArray<zvaiInstancedEdgeRun>& m_runs;
    zvArray<Edge>& m_edges;
    /// stride words per owned edge; null when edges carry no data.
    zvArray<zvUint32>* m_data;
    int m_stride;
    int m_numNodes;
    int m_numOriginalEdges;
    /// One counter per owned edge that moves with its edge; null when edges carry none.
    zvArray<zvInt32>* m_counts = ZV_NULL;
    /// Volumes copy a growing run to the end even when it is there already, leaving its old slots
    /// unused: stored instances hold their owned edges in that order.
    bool m_alwaysMoveRun = false;

    zvaiInstancedEdgeRun getRun(int node) const
    {
        const int mapped = node >= 0 && node < m_nodeMap.getSize() ? m_nodeMap[node] : -1;
        return mapped < 0 ? zvaiInstancedEdgeRun{-1, 0} : m_runs[mapped];
    }

    /// A copy of fresh appended to the node's run, its data words zeroed in dataOut (null without
    /// data); null, with nothing changed, when out of memory or for a node outside the range.
    Edge* add(int node, const Edge& fresh, zvUint32*& dataOut)
    {
        dataOut = ZV_NULL;
        if (node < 0 || node >= m_numNodes)
        {
            return ZV_NULL;
        }
        const int stride = m_data ? m_stride : 0;
        const int numOwned = m_edges.getSize();
        zvaiInstancedEdgeRun run = getRun(node);
        // The run moves to the end unless it is there already, so that it can grow in place.
        const bool atEnd = run.m_numEdges == 0 ||
                           (!m_alwaysMoveRun && run.m_startEdgeIndex + run.m_numEdges == m_numOriginalEdges + numOwned);
        const int needed = numOwned + 1 + (atEnd ? 0 : run.m_numEdges);
        if (m_nodeMap.reserve(m_numNodes).isFailure() || m_runs.reserve(m_runs.getSize() + 1).isFailure() ||
            m_edges.reserve(needed).isFailure() || (m_data && m_data->reserve(needed * stride).isFailure()) ||
            (m_counts && m_counts->reserve(needed).isFailure()))
        {
            return ZV_NULL;
        }
        while (m_nodeMap.getSize() < m_numNodes)
        {
            m_nodeMap.pushBackUnchecked(-1);
        }
        if (m_nodeMap[node] < 0)
        {
            m_nodeMap[node] = m_runs.getSize();
            m_runs.pushBackUnchecked(zvaiInstancedEdgeRun{-1, 0});
        }
        if (!atEnd)
        {
            // The old run is left as a gap that no node names.
            const int from = run.m_startEdgeIndex - m_numOriginalEdges;
            for (int i = 0; i < run.m_numEdges; ++i)
            {
                m_edges.pushBackUnchecked(m_edges[from + i]);
                if (m_counts)
                {
                    m_counts->pushBackUnchecked((*m_counts)[from + i]);
                }
                for (int k = 0; k < stride; ++k)
                {
                    m_data->pushBackUnchecked((*m_data)[(from + i) * stride + k]);
                }
            }
        }
        if (run.m_numEdges == 0 || !atEnd)
        {
            run.m_startEdgeIndex = m_numOriginalEdges + numOwned;
        }
        m_edges.pushBackUnchecked(fresh);
        if (m_counts)
        {
            m_counts->pushBackUnchecked(0);
        }
        for (int k = 0; k < stride; ++k)
        {
            m_data->pushBackUnchecked(0);
        }
        ++run.m_numEdges;
        m_runs[m_nodeMap[node]] = run;
        dataOut = stride > 0 ? &(*m_data)[(m_edges.getSize() - 1) * stride] : ZV_NULL;
        return &m_edges.back();
    }

    /// Removes edge e from the node's run; the run's last edge takes its place.
    void remove(int node, int e)
    {
        const int mapped = node >= 0 && node < m_nodeMap.getSize() ? m_nodeMap[node] : -1;
        if (mapped < 0)
        {
            return;
        }
        zvaiInstancedEdgeRun& run = m_runs[mapped];
        ZV_ASSERT(0x2A785952, e >= run.m_startEdgeIndex && e < run.m_startEdgeIndex + run.m_numEdges,
                  "e >= run.m_startEdgeIndex && e < run.m_startEdgeIndex + run.m_numEdges");
        if (e < run.m_startEdgeIndex || e >= run.m_startEdgeIndex + run.m_numEdges)
        {
            return;
        }
        const int last = run.m_startEdgeIndex + run.m_numEdges - 1 - m_numOriginalEdges;
        const int at = e - m_numOriginalEdges;
        m_edges[at] = m_edges[last];
        if (m_counts)
        {
            (*m_counts)[at] = (*m_counts)[last];
            (*m_counts)[last] = 0;
        }
        for (int k = 0; m_data && k < m_stride; ++k)
        {
            (*m_data)[at * m_stride + k] = (*m_data)[last * m_stride + k];
        }
        if (--run.m_numEdges == 0)
        {
            run.m_startEdgeIndex = -1;
        }
    }

    /// Empties the owned edges; every instanced node keeps no run.
    void dropAll()
    {
        m_edges.clear();
        if (m_counts)
        {
            m_counts->clear();
        }
        if (m_data)
        {
            m_data->clear();
        }
        for (int i = 0; i < m_runs.getSize(); ++i)
        {
            m_runs[i] = zvaiInstancedEdgeRun{-1, 0};
        }
    }

    bool validate() const
    {
        bool ok = true;
        const int end = m_numOriginalEdges + m_edges.getSize();
        for (int i = 0; i < m_runs.getSize(); ++i)
        {
            const zvaiInstancedEdgeRun& run = m_runs[i];
            const bool sound = run.m_numEdges == 0 || (run.m_startEdgeIndex >= m_numOriginalEdges &&
                                                       run.m_startEdgeIndex + run.m_numEdges <= end);
            ZV_ASSERT(0x2A785953, sound, "instanced node's owned edges lie within the owned edges");
            ok = ok && sound;
        }
        const bool sizes = !m_data || m_data->getSize() == m_edges.getSize() * m_stride;
        ZV_ASSERT(0x2A785954, sizes, "m_ownedEdgeData.getSize() == m_ownedEdges.getSize() * m_edgeDataStriding");
        return ok && sizes;
    }
};
