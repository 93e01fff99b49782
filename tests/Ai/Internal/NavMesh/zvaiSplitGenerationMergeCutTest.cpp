// Two sections joined by a streaming seam, cut by a world's obstacles as they
// move, merge into one plain mesh that keeps what the collection shows: a
// valid mesh with symmetric links, the visible area, and the same answers of
// the path search.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // With N = 6 the first section covers x from 0 to 6, and the second is moved by N to cover 6
    // to 12.
    constexpr int N = 6;

    /// Area of a polygon given by its corners (any plane), by a fan from the first.
    template <typename CornerOf> double polygonArea(int numCorners, CornerOf corner)
    {
        double x = 0, y = 0, z = 0;
        const zvVector4f o = corner(0);
        // The cross products are summed as vectors and measured once at the end. A unit square
        // gives two products of length 1, so 0.5 * 2 = 1. With fewer than three corners the loop
        // does not run and the area is 0.
        for (int k = 1; k + 1 < numCorners; ++k)
        {
            zvVector4f a, b, c;
            a.setSub(corner(k), o);
            b.setSub(corner(k + 1), o);
            c.setCross(a, b);
            x += c.getComponent<0>();
            y += c.getComponent<1>();
            z += c.getComponent<2>();
        }
        return 0.5 * std::sqrt(x * x + y * y + z * z);
    }

    // A face's edges lie in one run of m_edges, and the start vertex m_a of each edge supplies one
    // corner.
    double faceArea(const zvaiNavMesh& mesh, int f)
    {
        const zvaiNavMesh::Face& face = mesh.m_faces[f];
        return polygonArea(face.m_numEdges,
                           [&](int k) { return mesh.m_vertices[mesh.m_edges[face.m_startEdgeIndex + k].m_a]; });
    }

    // Goes through the instance's accessors with the instance's own face numbering, and takes
    // world positions, so the faces of both sections are measured in one common frame.
    double faceArea(const zvaiNavMeshInstance& instance, int f)
    {
        const zvaiNavMesh::Face& face = instance.getFace(f);
        return polygonArea(face.m_numEdges,
                           [&](int k)
                           {
                               zvVector4f p;
                               instance.getVertexPositionWorld(instance.getEdge(face.m_startEdgeIndex + k).m_a, p);
                               return p;
                           });
    }

    struct Answer
    {
        bool found;
        double length;
    };

    // A non-null collection decides the search and mesh is then ignored; with a null collection,
    // mesh is dereferenced and must be set.
    Answer search(const zvaiPathfindingUtil::FindPathInput& input, const zvaiStreamingCollection* collection,
                  zvaiNavMesh* mesh)
    {
        zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
        if (collection != ZV_NULL)
        {
            zvaiPathfindingUtil::findPath(*collection, input, *output);
        }
        else
        {
            zvaiPathfindingUtil::findPathInCollection(*mesh, input, *output);
        }
        // Any status other than SEARCH_SUCCEEDED counts as not found. The length is summed over
        // neighbouring path points, so steps of 5 and 2 give 7, and a path of no points or one
        // point has length 0.
        Answer answer = {output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED, 0.0};
        for (int i = 1; i < output->m_pathOut.getSize(); ++i)
        {
            zvVector4f d;
            d.setSub(output->m_pathOut[i].m_position, output->m_pathOut[i - 1].m_position);
            answer.length += std::sqrt(double(d.lengthSquared<3>().getReal()));
        }
        // The result is already copied into the answer, so the reference-counted output can go
        // here.
        output->removeReference();
        return answer;
    }

    // The test parameter is the random seed; it picks the boxes, their moves and the faces to
    // search between.
    class zvaiSplitGenerationMergeCutTest : public ::testing::TestWithParam<int>
    {
    protected:
        void SetUp() override { zvModuleRegistration::registerModule(); }
    };
} // namespace

TEST_P(zvaiSplitGenerationMergeCutTest, CutSectionsMergeIntoTheMeshTheCollectionShows)
{
    // One generator feeds every draw in a fixed sequence, so adding or removing a draw changes all
    // later ones for the same seed.
    std::mt19937 random{zvUint32(GetParam())};
    // For N = 6 the boxes are placed at x from 0.5 to 11.5, over both sections, and at y from 0.5
    // to 5.5.
    std::uniform_real_distribution<float> across(0.5f, 2.0f * N - 0.5f);
    std::uniform_real_distribution<float> along(0.5f, N - 0.5f);

    zvaiNavMesh* meshes[2];
    zvaiStaticTreeNavMeshQueryMediator* mediators[2];
    zvaiNavMeshInstance* instances[2];
    std::vector<int> right, left;
    for (int y = 0; y < N; ++y)
    {
        // Cells are numbered row by row: right becomes 5, 11, ... 35 and left 0, 6, ... 30.
        // Entries at the same position face each other across the seam.
        right.push_back(y * N + N - 1);
        left.push_back(y * N);
    }
    zvaiWorld::Cinfo info;
    info.m_up = zvVector4f(0, 0, 1);
    zvaiWorld* world = new zvaiWorld(info);
    for (int m = 0; m < 2; ++m)
    {
        meshes[m] = new zvaiNavMesh();
        zvaiTest::buildGrid(*meshes[m], N, N);
    }
    // Each mesh describes the seam from its own side, so the second call swaps the ids, cell lists
    // and sides. The ids 1 and 2 must agree with the m + 1 passed to init below.
    zvaiTest::TwoSectionWorld::addSeam(*meshes[0], 1, 2, right, zvaiTest::SIDE_RIGHT, left, zvaiTest::SIDE_LEFT);
    zvaiTest::TwoSectionWorld::addSeam(*meshes[1], 2, 1, left, zvaiTest::SIDE_LEFT, right, zvaiTest::SIDE_RIGHT);
    for (int m = 0; m < 2; ++m)
    {
        mediators[m] = zvaiNavMeshUtils::setupQueryMediator(*meshes[m]);
        instances[m] = new zvaiNavMeshInstance();
        instances[m]->init(meshes[m], zvUint32(m + 1), true);
        // Moves the second section by 6 along x, which brings its left side onto the first one's
        // right side. This is done before the world loads the instance.
        instances[m]->getReferenceFrame().m_transform.setTranslation(zvVector4f(float(N * m), 0, 0));
        ASSERT_TRUE(world->loadNavMeshInstance(instances[m], mediators[m], ZV_NULL));
    }

    std::vector<zvaiPointCloudSilhouetteGenerator*> boxes;
    for (int b = 0; b < 4; ++b)
    {
        boxes.push_back(zvaiTest::boxGenerator(across(random), along(random), 0.35f + 0.1f * float(b)));
        world->addSilhouetteGenerator(boxes.back());
    }
    // The first step cuts at the starting places and the second follows the move, so the merge is
    // tested on sections whose cuts had to be updated.
    world->stepSilhouettesAllSections(ZV_NULL);
    for (zvaiPointCloudSilhouetteGenerator* g : boxes)
    {
        g->m_transform.m_translation.set(across(random), along(random), 0.0f, 0.0f);
    }
    world->stepSilhouettesAllSections(ZV_NULL);

    const zvaiStreamingCollection& collection = *world->m_streamingCollection;
    // The visible faces in the order the merge keeps them.
    std::vector<zvaiPackedKey> visible;
    double collectionArea = 0.0;
    int cutPieces = 0;
    for (int s = 0; s < collection.getNumInstanceInfos(); ++s)
    {
        const zvaiNavMeshInstance* instance = collection.getInstanceAt(s);
        // Faces owned by the instances are counted as evidence of cutting; the assertion after the
        // loop keeps a seed without cuts from passing unnoticed.
        cutPieces += instance->getNumOwnedFaces();
        for (int f = 0; f < instance->getNumFaces(); ++f)
        {
            if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
            {
                // The position in this list is expected to be the face's index in the merged mesh;
                // the path searches below use one number for both.
                visible.push_back(zvaiGetPackedKey(instance->getRuntimeId(), f));
                collectionArea += faceArea(*instance, f);
            }
        }
    }
    ASSERT_GT(cutPieces, 0) << "the boxes cut something";

    zvaiNavMesh* merged = new zvaiNavMesh();
    ASSERT_EQ(ZV_SUCCESS, zvaiSplitGenerationUtils::mergeCollectionToNavMesh(collection, *merged, ZV_NULL).m_enum);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*merged, true));
    // This has to be an ASSERT: the code below uses indices drawn from visible as face indices of
    // merged.
    ASSERT_EQ(int(visible.size()), merged->getNumFaces());
    double mergedArea = 0.0;
    for (int f = 0; f < merged->getNumFaces(); ++f)
    {
        mergedArea += faceArea(*merged, f);
        const zvaiNavMesh::Face& face = merged->m_faces[f];
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = merged->m_edges[e];
            if (edge.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY)
            {
                // In a plain mesh the opposite is a bare edge index, so its range is checked
                // before it is used as a subscript.
                ASSERT_LT(edge.m_oppositeEdge, zvUint32(merged->getNumEdges()));
                // The opposite edge must point back to this very edge, and the next check wants it
                // to name this face.
                EXPECT_EQ(zvUint32(e), merged->m_edges[edge.m_oppositeEdge].m_oppositeEdge);
                EXPECT_EQ(zvUint32(f), merged->m_edges[edge.m_oppositeEdge].m_oppositeFace);
            }
        }
    }
    // The tolerance is relative: an area of 60 may differ by 0.0006.
    EXPECT_NEAR(collectionArea, mergedArea, 1e-5 * collectionArea);

    // Both ends of this distribution are included, hence the - 1. The two picks of a pair may be
    // the same face.
    std::uniform_int_distribution<int> pick(0, int(visible.size()) - 1);
    int found = 0;
    for (int pair = 0; pair < 24; ++pair)
    {
        const int a = pick(random);
        const int b = pick(random);
        SCOPED_TRACE(testing::Message() << "faces " << a << " and " << b);
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
        input->m_searchParameters.m_up = zvVector4f(0, 0, 1);
        zvVector4f start, goal;
        // Both searches share these two points, taken from the merged mesh; only the face keys are
        // exchanged between them.
        zvaiNavMeshUtils::calcFaceCentroid(*merged, a, start);
        zvaiNavMeshUtils::calcFaceCentroid(*merged, b, goal);
        input->m_startPoint = start;
        input->m_goalPoints.pushBack(goal);
        input->m_startFaceKey = visible[size_t(a)];
        input->m_goalFaceKeys.pushBack(visible[size_t(b)]);
        const Answer inCollection = search(*input, &collection, ZV_NULL);
        // The single mesh is searched as section 0, so the keys are rebuilt from the merged face
        // indices. The goal key is overwritten in place, leaving one key for the one goal point.
        input->m_startFaceKey = zvaiGetPackedKey(0, a);
        input->m_goalFaceKeys[0] = zvaiGetPackedKey(0, b);
        const Answer inMerged = search(*input, ZV_NULL, merged);
        input->removeReference();
        EXPECT_EQ(inCollection.found, inMerged.found);
        if (inCollection.found && inMerged.found)
        {
            EXPECT_NEAR(inCollection.length, inMerged.length, 1e-4);
            ++found;
        }
    }
    // Pairs that neither search can connect agree trivially, so at least one of the 24 must have
    // had its lengths compared.
    EXPECT_GT(found, 0);

    merged->removeReference();
    // The generators leave the world before their references are dropped, and the world is
    // released before the instances, mediators and meshes it was loaded with.
    for (zvaiPointCloudSilhouetteGenerator* g : boxes)
    {
        world->removeSilhouetteGenerator(g);
        g->removeReference();
    }
    world->removeReference();
    for (int m = 0; m < 2; ++m)
    {
        instances[m]->removeReference();
        mediators[m]->removeReference();
        meshes[m]->removeReference();
    }
}

// Each seed runs as a test of its own, with its own world.
INSTANTIATE_TEST_SUITE_P(Seeds, zvaiSplitGenerationMergeCutTest, ::testing::Values(1, 2, 3, 4, 5, 6));
