// A level of two sections side by side holding five traversals, each between
// a start and a goal pad that a walkable ring also joins: a 1.2 m gap across
// the seam (jump), a 1.5 m block (climb-up onto it, drop-down off it), a 1 m
// high, 0.2 m thick wall (vault) and a beam 1 m above a 0.4 m gap (duck-under).
// With the analysis' pairs added as user edges, path search takes each
// traversal and the paths are far shorter than the rings.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>

#include "zvaiTraversalScenes.h"

#include <Support/zvTestSupport.h>

#include <functional>
#include <string>

using namespace zvaiTraversalTest;

namespace
{
    struct Feature
    {
        std::string name;
        Pad from, to;
        zvaiTraversalType type;
    };

    /// Distance from p to the segment a-b.
    float distanceToSegment(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f ab, ap;
        ab.setSub(b, a);
        ap.setSub(p, a);
        const float l2 = ab.lengthSquared<3>().getReal();
        const float t = l2 > 0 ? std::fmin(1.0f, std::fmax(0.0f, ap.dot<3>(ab).getReal() / l2)) : 0.0f;
        zvVector4f q = a;
        q.addMul(ab, zvSimdReal(t));
        return lengthOf(p, q);
    }
} // namespace

TEST(zvaiTraversalLevel, PathsTakeEachTraversalAndAreFarShorterThanTheDetours)
{
    // Section 0 holds the jump's start half and the block, section 1 the jump's goal half, the wall
    // and the beam; the seam runs at x = 10, lanes lie 3 apart (beyond any jump).
    std::vector<SectionSpec> sections(2);
    Lane jump{6, 0, 1.2f, flat, [](int c) { return c == 0 ? 0 : 1; }, {}, {}};
    Lane block{1, 17, 0.4f, [](int c, int r) { return c >= 2 && r <= 1 ? 1.5f : 0.0f; }, [](int) { return 0; }, {}, {}};
    Lane wall{11, 17, 0.4f, flat, [](int) { return 1; }, {}, {}};
    Lane beam{11, 34, 0.4f, flat, [](int) { return 1; }, {}, {}};
    for (Lane* lane : {&jump, &block, &wall, &beam})
    {
        lane->build(sections);
    }
    sections[0].m_boxes.push_back(solidBox({block.x + 4.2f, block.y, 0, block.x + 8.4f, block.y + 4, 1.5f}));
    sections[1].m_boxes.push_back(solidBox({wall.x + 4.1f, wall.y, 0, wall.x + 4.3f, wall.y + 4, 1}));
    sections[1].m_boxes.push_back(cuttingBox({beam.x + 4.1f, beam.y - 0.5f, 1, beam.x + 4.3f, beam.y + 4, 1.2f}));

    Scene scene(sections);
    zvaiVaultAnalyzer* vault = new zvaiVaultAnalyzer();
    // The beam is also a wall top to vault; ducking under it is to be the cheaper way.
    vault->m_baseCost = 2.0f;
    {
        // Analyzers with their defaults pass their own checks.
        zvTest::MessageCapture capture;
        scene.run({new zvaiJumpAnalyzer(), new zvaiDropDownAnalyzer(), new zvaiClimbUpAnalyzer(), vault,
                   new zvaiDuckUnderAnalyzer()});
        EXPECT_EQ("", capture.text());
    }

    zvaiStreamingCollection collection;
    collection.setTree();
    for (int s = 0; s < 2; ++s)
    {
        ASSERT_TRUE(collection.addInstance(scene.m_instances[std::size_t(s)], ZV_NULL).isSuccess());
        ASSERT_EQ(s, scene.m_instances[std::size_t(s)]->m_runtimeId);
    }
    const Feature features[] = {
        {"jump", jump.start, jump.goal, ZVAI_TRAVERSAL_TYPE_JUMP},
        {"climb-up", block.start, block.goal, ZVAI_TRAVERSAL_TYPE_CLIMB_UP},
        {"drop-down", block.goal, block.start, ZVAI_TRAVERSAL_TYPE_DROP_DOWN},
        {"vault", wall.start, wall.goal, ZVAI_TRAVERSAL_TYPE_VAULT},
        {"duck-under", beam.start, beam.goal, ZVAI_TRAVERSAL_TYPE_DUCK_UNDER},
    };
    std::vector<float> detours;
    for (const Feature& f : features)
    {
        const zvaiPathfindingUtil::FindPathOutput* detour = findPath(collection, f.from, f.to);
        detours.push_back(lengthOf(detour->m_pathOut));
        EXPECT_GT(detours.back(), 10.0f) << f.name << ": the ring is the only way";
        detour->removeReference();
    }

    const zvaiUserEdgeUtils::UpdateParameters update;
    for (int s = 0; s < 2; ++s)
    {
        zvaiUserEdgeUtils::addUserEdgePairs(collection, scene.library(s).getUserEdgePairs(), update);
    }

    for (std::size_t k = 0; k < sizeof(features) / sizeof(features[0]); ++k)
    {
        const Feature& f = features[k];
        SCOPED_TRACE(f.name);
        for (int reverse = 0; reverse < 2; ++reverse)
        {
            const zvaiPathfindingUtil::FindPathOutput* path =
                reverse ? findPath(collection, f.to, f.from) : findPath(collection, f.from, f.to);
            bool crossedFeature = false;
            for (const zvaiPath::PathPoint& p : path->m_pathOut)
            {
                if (!zvaiTraversalAnnotationLibrary::userdataIsAnnotationIndex(p.m_userEdgeData))
                {
                    continue;
                }
                const int index = zvaiTraversalAnnotationLibrary::getAnnotationIndexFromUserdata(p.m_userEdgeData);
                ASSERT_TRUE(p.m_sectionId == 0 || p.m_sectionId == 1);
                const zvaiTraversalAnnotationLibrary& library = scene.library(p.m_sectionId);
                ASSERT_LT(index, library.getNumAnnotations());
                // Crossed from edge A, its way.
                zvVector4f a0, a1, b0, b1;
                edgeA(library, index, a0, a1);
                library.getUserEdgePair(index).getPoint(2, b0);
                library.getUserEdgePair(index).getPoint(3, b1);
                EXPECT_LT(distanceToSegment(p.m_position, a0, a1), distanceToSegment(p.m_position, b0, b1))
                    << "reverse " << reverse;
                if (!reverse && library.getTraversalType(index) == f.type)
                {
                    crossedFeature = true;
                    if (f.type == ZVAI_TRAVERSAL_TYPE_JUMP)
                    {
                        // Found by the mixed pair and kept by the start section.
                        EXPECT_EQ(0, p.m_sectionId);
                        EXPECT_EQ(1u, library.getUserEdgePair(index).m_instanceUidA);
                        EXPECT_EQ(2u, library.getUserEdgePair(index).m_instanceUidB);
                    }
                }
            }
            if (!reverse)
            {
                EXPECT_TRUE(crossedFeature);
                EXPECT_LE(lengthOf(path->m_pathOut), 0.75f * detours[k])
                    << lengthOf(path->m_pathOut) << " against " << detours[k];
            }
            path->removeReference();
        }
    }
    collection.clear();
}
