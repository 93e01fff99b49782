#pragma once

// A world over grids of unit quads with moving box obstacles, stepped as
// the world's silhouette step runs, for the cutting tests; and a byte
// snapshot of what cutting writes into an instance.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/World/zvaiWorldTestWorld.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace zvaiTest
{
    template <typename T> void appendBytes(std::vector<unsigned char>& out, const T* data, int n)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
        out.insert(out.end(), p, p + sizeof(T) * size_t(n));
    }

    /// Each step's cut and restored face lists, as the world tells its listeners.
    struct CutListRecorder : public zvaiWorld::Listener
    {
        typedef std::pair<std::vector<zvUint32>, std::vector<zvUint32>> Lists;
        void dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext& context) override
        {
            m_steps.push_back(
                {std::vector<zvUint32>(context.m_cutFaceKeys->begin(), context.m_cutFaceKeys->end()),
                 std::vector<zvUint32>(context.m_uncutFaceKeys->begin(), context.m_uncutFaceKeys->end())});
        }
        std::vector<Lists> m_steps;
    };

    /// Everything cutting writes into the instance, byte for byte.
    inline std::vector<unsigned char> snapshot(const zvaiNavMeshInstance& instance)
    {
        std::vector<unsigned char> out;
        appendBytes(out, instance.m_ownedFaces.begin(), instance.m_ownedFaces.getSize());
        appendBytes(out, instance.m_ownedEdges.begin(), instance.m_ownedEdges.getSize());
        appendBytes(out, instance.m_ownedVertices.begin(), instance.m_ownedVertices.getSize());
        appendBytes(out, instance.m_instancedEdges.begin(), instance.m_instancedEdges.getSize());
        appendBytes(out, instance.m_faceFlags.begin(), instance.m_faceFlags.getSize());
        return out;
    }

    /// n boxes over an nx x ny grid, moved by a seeded walk each step.
    struct CuttingScene
    {
        /// triangulating: the world chooses the triangulating cutter.
        CuttingScene(int nx, int ny, int numBoxes, unsigned seed, int budget = -1, bool triangulating = false)
            : m_nx(nx), m_ny(ny), m_rng(seed)
        {
            zvModuleRegistration::registerModule();
            zvaiWorld::Cinfo info;
            info.m_maxCutFacesPerStep = budget;
            info.m_useOldCutter = triangulating;
            m_grid = new GridWorld(grid(nx, ny), info);
            std::uniform_real_distribution<float> x(0.5f, float(nx) - 0.5f);
            std::uniform_real_distribution<float> y(0.5f, float(ny) - 0.5f);
            std::uniform_real_distribution<float> half(0.15f, 0.6f);
            for (int i = 0; i < numBoxes; ++i)
            {
                // Every fourth box paints instead of cutting.
                // One draw per statement: argument order is the compiler's, and the scene must not depend on it.
                const float bx = x(m_rng);
                const float by = y(m_rng);
                const float bh = half(m_rng);
                m_boxes.push_back(boxGenerator(bx, by, bh, i % 4 == 3 ? 2 + i % 3 : -1));
                world().addSilhouetteGenerator(m_boxes.back());
            }
        }
        ~CuttingScene()
        {
            for (zvaiPointCloudSilhouetteGenerator* g : m_boxes)
            {
                world().removeSilhouetteGenerator(g);
                g->removeReference();
            }
            delete m_grid;
        }
        CuttingScene(const CuttingScene&) = delete;
        CuttingScene& operator=(const CuttingScene&) = delete;

        zvaiWorld& world() { return *m_grid->m_world; }
        const zvaiNavMeshInstance& instance() const
        {
            return *m_grid->m_world->m_streamingCollection->getInstanceAt(0);
        }
        void move(float step)
        {
            std::uniform_real_distribution<float> d(-step, step);
            for (zvaiPointCloudSilhouetteGenerator* g : m_boxes)
            {
                zvVector4f& t = g->m_transform.m_translation;
                const float x = std::min(std::max(t.getComponent(0) + d(m_rng), 0.0f), float(m_nx));
                const float y = std::min(std::max(t.getComponent(1) + d(m_rng), 0.0f), float(m_ny));
                t.set(x, y, 0.0f, 0.0f);
            }
        }

        int m_nx;
        int m_ny;
        std::mt19937 m_rng;
        GridWorld* m_grid;
        std::vector<zvaiPointCloudSilhouetteGenerator*> m_boxes;
    };
} // namespace zvaiTest
