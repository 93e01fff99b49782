#pragma once

// Volumes of box cells for the nav-volume tests: a grid of nx x ny x nz
// cells (optionally with holes and uneven widths per slab), every cell joined
// to its face neighbours, and its instance and mediator in a collection.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <algorithm>
#include <vector>

namespace zvaiTest
{
    inline zvVector4f p3(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    /// A grid volume; cell (i, j, k) is index (k * ny + j) * nx + i before holes are taken out.
    /// Slab widths in quantised steps come from widths (one per slab and axis, empty: all 1);
    /// the quantisation step is 1 so quantised and local coordinates agree.
    struct GridVolume
    {
        GridVolume(int nx, int ny, int nz, const std::vector<int>& holes = {},
                   const std::vector<std::vector<int>>& widths = {})
            : m_n{nx, ny, nz}
        {
            for (int a = 0; a < 3; ++a)
            {
                m_bounds[a].push_back(0);
                for (int i = 0; i < m_n[a]; ++i)
                {
                    const int w = widths.empty() ? 1 : widths[size_t(a)][size_t(i)];
                    m_bounds[a].push_back(m_bounds[a].back() + w);
                }
            }
            m_volume = new zvaiNavVolume();
            zvAabb aabb;
            aabb.m_min.setZero();
            aabb.m_max = p3(float(m_bounds[0].back()), float(m_bounds[1].back()), float(m_bounds[2].back()));
            m_volume->setResolution(m_bounds[0].back(), m_bounds[1].back(), m_bounds[2].back(), false);
            m_volume->setAabb(aabb, true);
            const int total = nx * ny * nz;
            m_index.assign(size_t(total), -1);
            for (int g = 0; g < total; ++g)
            {
                if (std::find(holes.begin(), holes.end(), g) == holes.end())
                {
                    m_index[size_t(g)] = int(m_cellOf.size());
                    m_cellOf.push_back(g);
                }
            }
            for (int g : m_cellOf)
            {
                const int i = g % nx;
                const int j = (g / nx) % ny;
                const int k = g / (nx * ny);
                zvaiNavVolume::Cell cell;
                cell.m_min[0] = zvUint16(m_bounds[0][size_t(i)]);
                cell.m_min[1] = zvUint16(m_bounds[1][size_t(j)]);
                cell.m_min[2] = zvUint16(m_bounds[2][size_t(k)]);
                cell.m_max[0] = zvUint16(m_bounds[0][size_t(i) + 1]);
                cell.m_max[1] = zvUint16(m_bounds[1][size_t(j) + 1]);
                cell.m_max[2] = zvUint16(m_bounds[2][size_t(k) + 1]);
                cell.m_startEdgeIndex = m_volume->m_edges.getSize();
                cell.m_numEdges = 0;
                cell.m_data = 0;
                const int ijk[3] = {i, j, k};
                for (int a = 0; a < 3; ++a)
                {
                    for (int d = -1; d <= 1; d += 2)
                    {
                        int n[3] = {ijk[0], ijk[1], ijk[2]};
                        n[a] += d;
                        if (n[a] < 0 || n[a] >= m_n[a])
                        {
                            continue;
                        }
                        const int other = m_index[size_t((n[2] * ny + n[1]) * nx + n[0])];
                        if (other < 0)
                        {
                            continue;
                        }
                        zvaiNavVolume::Edge edge = {0, zvUint32(other)};
                        m_volume->m_edges.pushBack(edge);
                        ++cell.m_numEdges;
                    }
                }
                m_volume->m_cells.pushBack(cell);
            }
        }
        ~GridVolume()
        {
            if (m_collection)
            {
                m_collection->removeVolume(m_instance);
                m_collection->removeReference();
            }
            if (m_mediator)
            {
                m_mediator->removeReference();
            }
            if (m_instance)
            {
                m_instance->removeReference();
            }
            m_volume->removeReference();
        }
        GridVolume(const GridVolume&) = delete;
        GridVolume& operator=(const GridVolume&) = delete;

        /// The cell index at grid position (i, j, k), -1 for a hole.
        int cell(int i, int j, int k) const { return m_index[size_t((k * m_n[1] + j) * m_n[0] + i)]; }
        zvVector4f centre(int c) const
        {
            zvAabb box;
            m_volume->getCellAabb(c, box);
            zvVector4f m;
            m.setInterpolate(box.m_min, box.m_max, zvSimdReal(0.5f));
            return m;
        }

        /// Loads the volume as section 0 of a new collection, translated, with its tree mediator.
        void load(const zvVector4f& translation = p3(0.0f, 0.0f, 0.0f))
        {
            m_instance = new zvaiNavVolumeInstance();
            m_instance->init(m_volume, 1);
            m_instance->m_translation = translation;
            m_mediator = zvaiNavVolumeUtils::createAabbTreeMediator(m_volume);
            m_collection = new zvaiStreamingCollection();
            m_collection->addVolume(m_instance, m_mediator);
        }

        int m_n[3];
        std::vector<int> m_bounds[3];
        std::vector<int> m_index;
        std::vector<int> m_cellOf;
        zvaiNavVolume* m_volume = ZV_NULL;
        zvaiNavVolumeInstance* m_instance = ZV_NULL;
        zvaiAabbTreeNavVolumeMediator* m_mediator = ZV_NULL;
        zvaiStreamingCollection* m_collection = ZV_NULL;
    };

    /// Holes taking about one cell in six, seeded.
    inline std::vector<int> randomVolumeHoles(int total, zvUint32 seed)
    {
        zvPseudoRandomGenerator random(seed);
        std::vector<int> holes;
        for (int g = 0; g < total; ++g)
        {
            if (random.getRandChar(6) == 0)
            {
                holes.push_back(g);
            }
        }
        return holes;
    }
} // namespace zvaiTest
