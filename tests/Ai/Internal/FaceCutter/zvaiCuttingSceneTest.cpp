// Two sections of 40 x 40 one-metre quads under 20 moving boxes and 2
// painters for 600 steps, stepped as the AI world steps them: every cut
// face's pieces cover the face minus the cutting loops, no visible face lies
// under a cutting loop (under a budget, a face still waiting for its turn may
// stay whole; every twentieth step all the faces that wait for none are
// checked too, listed in that step or not), the world's validation stays
// silent, and when the obstacles leave the mesh reads as just after loading.

#include "zvaiCuttingScene.h"
#include "zvaiPolygonReference.h"

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiLineOfSightUtil.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cmath>

/// How far pieces may reach into a cutting loop: the sweep-line cutter rounds loops onto a grid of
/// 16384 cells across the face, so a piece edge can lie up to a cell inside its loop.
constexpr double OVERLAP = 5e-5;
/// The triangulating cutter's grid of 32768 cells spans the unit face grown by the largest silhouette
/// (50 m) on each side: a cell of about 3 mm, two of them along a loop of up to 4 m in the face.
constexpr double TRIANGULATING_OVERLAP = 2.0 * 101.0 / 32765.0 * 4.0;
namespace
{
    using zvaiTest::area;
    using zvaiTest::areaMinusUnion;
    using zvaiTest::intersect;
    using zvaiTest::Poly;

    Poly ccw(Poly p)
    {
        if (area(p) < 0.0)
        {
            std::reverse(p.begin(), p.end());
        }
        return p;
    }

    double clippedArea(const Poly& a, const Poly& b)
    {
        const Poly p = intersect(a, b);
        return p.size() >= 3 ? std::fabs(area(p)) : 0.0;
    }

    Poly faceLoop(const zvaiNavMeshInstance& instance, int f)
    {
        Poly p;
        const zvaiNavMesh::Face& face = instance.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvVector4f& v = instance.getVertexPositionLocal(instance.getEdge(e).m_a);
            p.push_back({v.getComponent(0), v.getComponent(1)});
        }
        return p;
    }

    struct KeyListener : public zvaiWorld::Listener
    {
        void dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext& context) override
        {
            m_cut.assign(context.m_cutFaceKeys->begin(), context.m_cutFaceKeys->end());
        }
        std::vector<zvUint32> m_cut;
    };

    struct Scene
    {
        Scene(int budget, bool triangulating) : m_overlap(triangulating ? TRIANGULATING_OVERLAP : OVERLAP), m_rng(600)
        {
            zvModuleRegistration::registerModule();
            zvaiWorld::Cinfo info;
            info.m_maxCutFacesPerStep = budget;
            info.m_useOldCutter = triangulating;
            m_world = new zvaiWorld(info);
            for (int s = 0; s < 2; ++s)
            {
                m_meshes[s] = new zvaiNavMesh();
                zvaiTest::buildGrid(*m_meshes[s], 40, 40);
                m_mediators[s] = zvaiNavMeshUtils::setupQueryMediator(*m_meshes[s]);
                m_instances[s] = new zvaiNavMeshInstance();
                m_instances[s]->init(m_meshes[s], zvUint32(s + 1), true);
                // The second section lies beside the first, placed by its instance transform.
                m_instances[s]->getReferenceFrame().m_transform.setTranslation(
                    zvVector4f(45.0f * float(s), 0.0f, 0.0f));
                EXPECT_TRUE(m_world->loadNavMeshInstance(m_instances[s], m_mediators[s], ZV_NULL));
            }
            std::uniform_real_distribution<float> x(0.0f, 85.0f);
            std::uniform_real_distribution<float> y(0.0f, 40.0f);
            std::uniform_real_distribution<float> half(0.2f, 1.2f);
            for (int i = 0; i < 22; ++i)
            {
                const int material = i < 20 ? -1 : 5 + i;
                // One draw per statement: argument order is the compiler's, and the scene must not depend on it.
                const float bx = x(m_rng);
                const float by = y(m_rng);
                const float bh = i < 20 ? half(m_rng) : 4.0f;
                zvaiPointCloudSilhouetteGenerator* g = zvaiTest::boxGenerator(bx, by, bh, material);
                m_boxes.push_back(g);
                m_world->addSilhouetteGenerator(g);
            }
            m_world->addListener(&m_listener);
        }
        ~Scene()
        {
            m_world->removeListener(&m_listener);
            for (zvaiPointCloudSilhouetteGenerator* g : m_boxes)
            {
                m_world->removeSilhouetteGenerator(g);
                g->removeReference();
            }
            m_world->removeReference();
            for (int s = 0; s < 2; ++s)
            {
                m_instances[s]->removeReference();
                m_mediators[s]->removeReference();
                m_meshes[s]->removeReference();
            }
        }
        void move()
        {
            std::uniform_real_distribution<float> d(-0.25f, 0.25f);
            for (size_t i = 0; i < 20; ++i)
            {
                zvVector4f& t = m_boxes[i]->m_transform.m_translation;
                const float nx = std::min(std::max(t.getComponent(0) + d(m_rng), -1.0f), 86.0f);
                const float ny = std::min(std::max(t.getComponent(1) + d(m_rng), -1.0f), 41.0f);
                t.set(nx, ny, 0.0f, 0.0f);
            }
        }
        /// The cutting loops over original face f of section s, as the step cut them.
        std::vector<Poly> cuttingLoops(int s, int f)
        {
            zvArray<zvArray<zvVector4f>> loops;
            zvArray<zvInt32> materials;
            m_world->m_overlapManager->gatherSilhouettesForFace(
                m_world->m_cutter, zvaiGetPackedKey(m_instances[s]->getRuntimeId(), f),
                m_world->m_silhouetteGenerationParameters, loops, materials);
            std::vector<Poly> out;
            for (int l = 0; l < loops.getSize(); ++l)
            {
                if (materials[l] != -1)
                {
                    continue;
                }
                Poly p;
                for (int i = 0; i < loops[l].getSize(); ++i)
                {
                    p.push_back({loops[l][i].getComponent(0), loops[l][i].getComponent(1)});
                }
                out.push_back(ccw(p));
            }
            return out;
        }
        std::vector<Poly> pieces(int s, int f)
        {
            std::vector<Poly> out;
            zvArray<zvUint32> keys;
            if (m_world->m_cutter->getCutFaceKeys(zvaiGetPackedKey(m_instances[s]->getRuntimeId(), f), keys))
            {
                for (int k = 0; k < keys.getSize(); ++k)
                {
                    out.push_back(faceLoop(*m_instances[s], int(zvaiGetIndexFromPacked(keys[k]))));
                }
            }
            return out;
        }

        /// Every original face that waits for no turn, listed this step or long before, shows only
        /// area clear of the loops over it now: what it shows is its pieces, or itself while whole.
        int checkSettledFacesAreClear(int step)
        {
            int checked = 0;
            for (int s = 0; s < 2; ++s)
            {
                const zvaiNavMeshInstance& instance = *m_instances[s];
                const zvaiOverlapManagerSection& section =
                    m_world->m_overlapManager->m_sections[instance.getRuntimeId()];
                for (int f = 0; f < instance.getNumOriginalFaces(); ++f)
                {
                    const std::vector<Poly> loops = cuttingLoops(s, f);
                    if (loops.empty() || section.hasFacePriority(f))
                    {
                        continue;
                    }
                    std::vector<Poly> shown = pieces(s, f);
                    if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
                    {
                        EXPECT_TRUE(shown.empty()) << "step " << step << " section " << s << " face " << f;
                        shown.push_back(faceLoop(instance, f));
                    }
                    for (const Poly& p : shown)
                    {
                        for (const Poly& l : loops)
                        {
                            EXPECT_LE(clippedArea(p, l), m_overlap)
                                << "step " << step << " section " << s << " face " << f;
                        }
                    }
                    ++checked;
                }
            }
            return checked;
        }

        /// The face (or piece) under the point, when the point is on the walkable mesh.
        zvaiPackedKey walkableFaceAt(const zvVector4f& p)
        {
            zvaiNavMeshQueryMediator::GetClosestPointInput input;
            input.m_position = p;
            input.m_queryRadius = 0.5f;
            input.m_navMeshCutter = m_world->m_cutter;
            zvVector4f closest;
            const zvaiPackedKey key = m_world->getDynamicQueryMediator()->getClosestPoint(input, closest);
            zvVector4f d;
            d.setSub(closest, p);
            return key != ZVAI_INVALID_PACKED_KEY && d.lengthSquared<3>().getReal() < 1e-6f ? key
                                                                                            : ZVAI_INVALID_PACKED_KEY;
        }
        /// Lines across each cutting box through its middle: none may see through it.
        int checkLinesAcrossObstacles()
        {
            int checked = 0;
            for (size_t i = 0; i < 20; ++i)
            {
                const zvaiOverlapManagerSection::GeneratorData* data =
                    m_world->m_overlapManager->m_sections[m_instances[0]->getRuntimeId()].getGeneratorData(m_boxes[i]);
                const zvVector4f c = data->m_context.m_lastRelativeTransform.m_translation;
                if (c.getComponent(0) < 4.0f || c.getComponent(0) > 36.0f || c.getComponent(1) < 4.0f ||
                    c.getComponent(1) > 36.0f)
                {
                    continue;
                }
                for (int axis = 0; axis < 2; ++axis)
                {
                    zvVector4f a = c, b = c;
                    a.setComponent(axis, c.getComponent(axis) - 3.0f);
                    b.setComponent(axis, c.getComponent(axis) + 3.0f);
                    const zvaiPackedKey fa = walkableFaceAt(a);
                    const zvaiPackedKey fb = walkableFaceAt(b);
                    if (fa == ZVAI_INVALID_PACKED_KEY || fb == ZVAI_INVALID_PACKED_KEY)
                    {
                        continue;
                    }
                    zvaiLineOfSightUtil::LineOfSightInput input;
                    input.m_startPoint = a;
                    input.m_startFaceKey = fa;
                    input.m_goalPoint = b;
                    input.m_goalFaceKey = fb;
                    input.m_up = m_world->m_up;
                    input.m_maxNumberOfIterations = 1000;
                    zvaiLineOfSightUtil::LineOfSightOutput output;
                    EXPECT_FALSE(zvaiLineOfSightUtil::checkLineOfSight(*m_world->m_streamingCollection, input, output))
                        << "a line crosses box " << i;
                    ++checked;
                }
            }
            return checked;
        }

        /// How far a piece may reach into a cutting loop with the chosen cutter.
        double m_overlap;
        std::mt19937 m_rng;
        zvaiWorld* m_world;
        zvaiNavMesh* m_meshes[2];
        zvaiStaticTreeNavMeshQueryMediator* m_mediators[2];
        zvaiNavMeshInstance* m_instances[2];
        std::vector<zvaiPointCloudSilhouetteGenerator*> m_boxes;
        KeyListener m_listener;
    };
} // namespace

/// The step budget, and whether the triangulating cutter is chosen.
class zvaiCuttingSceneTest : public ::testing::TestWithParam<std::tuple<int, bool>>
{
};

TEST_P(zvaiCuttingSceneTest, SixHundredStepsKeepThePiecesExactAndLeaveNothingBehind)
{
    const int budget = std::get<0>(GetParam());
    const bool triangulating = std::get<1>(GetParam());
    Scene scene(budget, triangulating);
    const double overlapLimit = scene.m_overlap;
    const double areaTolerance = triangulating ? TRIANGULATING_OVERLAP : 1e-4;
    zvTest::MessageCapture capture;
    int checkedFaces = 0;
    int waitingFaces = 0;
    int checkedLines = 0;
    int settledFaces = 0;
    for (int step = 0; step < 600; ++step)
    {
        scene.move();
        scene.m_listener.m_cut.clear();
        scene.m_world->stepSilhouettesAllSections(ZV_NULL);
        ASSERT_EQ(capture.text(), "") << "step " << step;
        if (budget <= 0 && step % 20 == 0)
        {
            checkedLines += scene.checkLinesAcrossObstacles();
        }
        if (step % 20 == 19)
        {
            settledFaces += scene.checkSettledFacesAreClear(step);
        }
        for (zvUint32 key : scene.m_listener.m_cut)
        {
            const int s = scene.m_instances[0]->getRuntimeId() == int(zvaiGetRuntimeIdFromPacked(key)) ? 0 : 1;
            const int f = int(zvaiGetIndexFromPacked(key));
            const Poly face = faceLoop(*scene.m_instances[s], f);
            const std::vector<Poly> loops = scene.cuttingLoops(s, f);
            const std::vector<Poly> pieces = scene.pieces(s, f);
            // A face the budget left waiting keeps its priority. It can still be in the list: a
            // neighbour's new pieces split their shared edge, so it became one piece, the whole face,
            // until the loops cut it in its turn. Without a budget no face is left waiting.
            const bool waiting =
                scene.m_world->m_overlapManager->m_sections[scene.m_instances[s]->getRuntimeId()].hasFacePriority(f);
            ASSERT_TRUE(budget > 0 || !waiting) << "step " << step << " face " << f;
            double total = 0.0;
            double overlap = 0.0;
            for (const Poly& p : pieces)
            {
                total += area(p);
                for (const Poly& l : loops)
                {
                    overlap = std::max(overlap, clippedArea(p, l));
                }
            }
            if (waiting && overlap > overlapLimit)
            {
                ASSERT_EQ(pieces.size(), 1u) << "step " << step << " face " << f;
                ASSERT_NEAR(total, area(face), 1e-9) << "step " << step << " face " << f;
                ++waitingFaces;
                continue;
            }
            // Every face cut by its turn lies under no cutting loop and covers the face minus the loops.
            ASSERT_LE(overlap, overlapLimit) << "step " << step << " face " << f;
            if (loops.size() <= 12)
            {
                ASSERT_NEAR(total, areaMinusUnion(face, loops), areaTolerance) << "step " << step << " face " << f;
                ++checkedFaces;
            }
        }
    }
    EXPECT_GT(checkedFaces, 1000);
    EXPECT_GT(settledFaces, 1000);
    if (budget <= 0)
    {
        EXPECT_GT(checkedLines, 50);
    }
    if (budget > 0)
    {
        // The scene's budget leaves faces waiting next to cut ones; without them the excuse is untested.
        EXPECT_GT(waitingFaces, 0);
    }

    // Every obstacle leaves; the budgeted world needs steps to catch up.
    for (zvaiPointCloudSilhouetteGenerator* g : scene.m_boxes)
    {
        scene.m_world->removeSilhouetteGenerator(g);
    }
    for (int step = 0; step < 200; ++step)
    {
        scene.m_world->stepSilhouettesAllSections(ZV_NULL);
    }
    EXPECT_EQ(capture.text(), "");
    for (int s = 0; s < 2; ++s)
    {
        const zvaiNavMeshInstance& instance = *scene.m_instances[s];
        for (int f = 0; f < instance.getNumOriginalFaces(); ++f)
        {
            // Whole again, or one piece with the face's own corners (a neighbour's relinking keeps those).
            const std::vector<Poly> pieces = scene.pieces(s, f);
            ASSERT_LE(pieces.size(), 1u) << s << " " << f;
            if (!pieces.empty())
            {
                const Poly face = faceLoop(instance, f);
                ASSERT_EQ(pieces[0].size(), face.size());
                EXPECT_NEAR(area(pieces[0]), area(face), 1e-9);
            }
        }
    }
    for (zvaiPointCloudSilhouetteGenerator* g : scene.m_boxes)
    {
        g->removeReference();
    }
    scene.m_boxes.clear();
}

INSTANTIATE_TEST_SUITE_P(BudgetsAndCutters, zvaiCuttingSceneTest,
                         ::testing::Combine(::testing::Values(-1, 64), ::testing::Bool()));
