/*
 * Exercises a store that keeps point loops and records which faces use them, and the selector that
 * reads it during erosion. Loops enter either directly for a face or through an index that is
 * assigned to faces afterwards; they come back out by face, both from the store and through the
 * selector, which adds a material per loop. Each test loop carries a tag in its first x
 * coordinate, so a result can be compared as a plain list of tags. The last tests cover the order
 * of listed faces, growth of the table and indices out of range.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshErosionSilhouetteStore.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvaiNavMeshErosion::Util::SilhouetteStore Store;
    typedef zvaiNavMeshErosion::Util::ErosionSelector Selector;

    /// A loop of n points whose x coordinates start at tag, so loops can be told apart.
    struct Loop
    {
        explicit Loop(float tag, int n = 3)
        {
            for (int i = 0; i < n; ++i)
            {
                m_points.pushBack(zvVector4f(tag + float(i), float(i), 0.0f));
            }
        }
        operator const zvArray<zvVector4f>&() const { return m_points; }

        zvArray<zvVector4f> m_points;
    };

    std::vector<float> tagsOf(const zvArray<zvArray<zvVector4f>>& loops)
    {
        std::vector<float> tags;
        for (const zvArray<zvVector4f>& l : loops)
        {
            // An empty loop has no first point to read, so it shows up as -1, a tag no test uses.
            tags.push_back(l.isEmpty() ? -1.0f : l[0].getComponent<0>());
        }
        return tags;
    }

    std::vector<float> gather(const Store& store, int face)
    {
        zvArray<zvArray<zvVector4f>> out;
        store.gatherSilhouettesForFace(face, out);
        return tagsOf(out);
    }

    /// The selector reads no parameters.
    const zvaiSilhouetteGenerationParameters& noParams()
    {
        static const zvaiSilhouetteGenerationParameters s_params = {};
        return s_params;
    }
} // namespace

TEST(zvaiNavMeshErosionSilhouetteStore, AFaceWithoutLoopsAnswersNoneAndTheSelectorEmptiesItsOutputs)
{
    Store store(4);
    store.addSilhouetteForFace(1, Loop(10));
    EXPECT_EQ(0, store.getNumSilhouettesForFace(2));
    EXPECT_TRUE(gather(store, 2).empty());

    Selector selector(&store, -1);
    zvArray<zvArray<zvVector4f>> silhouettes;
    // The outputs start with stale entries, so the zero sizes below prove that the selector clears
    // them even when the face has no loops.
    silhouettes.setSize(2);
    silhouettes[0] = Loop(99).m_points;
    zvArray<zvInt32> materials;
    materials.pushBack(7);
    selector.gatherSilhouettesForFace(ZV_NULL, 2, noParams(), silhouettes, materials);
    EXPECT_EQ(0, silhouettes.getSize());
    EXPECT_EQ(0, materials.getSize());

    selector.gatherSilhouettesForFace(ZV_NULL, 1, noParams(), silhouettes, materials);
    ASSERT_EQ(1, silhouettes.getSize());
    EXPECT_EQ(3, silhouettes[0].getSize());
    // The third point of the loop tagged 10 has x = 10 + 2, which shows that the points arrive
    // complete and in order.
    EXPECT_EQ(12.0f, silhouettes[0][2].getComponent<0>());
    ASSERT_EQ(1, materials.getSize());
    // The material is the second constructor argument of the selector, repeated for each loop.
    EXPECT_EQ(-1, materials[0]);
}

TEST(zvaiNavMeshErosionSilhouetteStore, AssignedLoopsAreSharedOnceAddedLoopsEveryTime)
{
    Store store(8);
    zvArray<zvArray<zvVector4f>> list;
    list.setSize(2);
    list[0] = Loop(20).m_points;
    list[1] = Loop(30, 4).m_points;
    EXPECT_EQ(0, store.addLoop(Loop(5)));
    // The return value is the index of the first loop of the list. Loop 0 is already there, so the
    // list takes indices 1 and 2.
    EXPECT_EQ(1, store.addLoops(list));
    store.assignLoopToFace(3, 1);
    // Assigning the same loop to the same face again must leave a single entry, while another face
    // may still share that loop.
    store.assignLoopToFace(3, 1);
    store.assignLoopToFace(4, 1);
    store.assignLoopToFace(3, 2);
    EXPECT_EQ(2, store.getNumSilhouettesForFace(3));
    EXPECT_EQ((std::vector<float>{20, 30}), gather(store, 3));
    EXPECT_EQ((std::vector<float>{20}), gather(store, 4));

    store.addSilhouetteForFace(6, Loop(40));
    // Equal points do not make it the same loop: each direct add creates a loop of its own, so the
    // face ends up with two.
    store.addSilhouetteForFace(6, Loop(40));
    EXPECT_EQ(2, store.getNumSilhouettesForFace(6));
    EXPECT_EQ((std::vector<float>{40, 40}), gather(store, 6));
}

TEST(zvaiNavMeshErosionSilhouetteStore, TheSelectorIgnoresTheSectionOfAKey)
{
    Store store(8);
    store.addSilhouetteForFace(5, Loop(50));
    Selector selector(&store, 3);
    zvArray<zvArray<zvVector4f>> silhouettes;
    zvArray<zvInt32> materials;
    // The face index sits in the low 22 bits and the section above them, so this key must find the
    // loops of face 5.
    selector.gatherSilhouettesForFace(ZV_NULL, (17u << 22) | 5u, noParams(), silhouettes, materials);
    EXPECT_EQ((std::vector<float>{50}), tagsOf(silhouettes));
    ASSERT_EQ(1, materials.getSize());
    EXPECT_EQ(3, materials[0]);
}

TEST(zvaiNavMeshErosionSilhouetteStore, FacesWithLoopsAreListedInIncreasingOrderAcrossWords)
{
    // With 33 faces, face 32 falls past the first 32 bits, so the listing has to carry on into a
    // second word.
    Store store(33);
    for (int face : {32, 0, 31})
    {
        store.addSilhouetteForFace(face, Loop(float(face)));
    }
    zvArray<zvInt32> faces;
    // The listing appends to the array it is given, so this entry must survive in front.
    faces.pushBack(-5);
    store.getFacesWithSilhouettes(faces);
    ASSERT_EQ(4, faces.getSize());
    EXPECT_EQ(-5, faces[0]);
    EXPECT_EQ(0, faces[1]);
    EXPECT_EQ(31, faces[2]);
    EXPECT_EQ(32, faces[3]);

    Selector selector(&store, -1);
    zvArray<zvaiPackedKey> cut;
    zvArray<zvaiPackedKey> uncut;
    selector.getUpdatedFaces(ZV_NULL, cut, uncut, ZV_NULL);
    ASSERT_EQ(3, cut.getSize());
    EXPECT_EQ(32u, cut[2]);
    EXPECT_EQ(0, uncut.getSize());
}

TEST(zvaiNavMeshErosionSilhouetteStore, TheNinthEntryGrowsTheTableAndLoopsComeInInsertionOrderBefore)
{
    Store store(64);
    EXPECT_EQ(16, store.getFaceLoops().getCapacity());
    // Faces 0 to 15 share the home slot 0, so one face's entries sit among the others'.
    const int faces[] = {3, 7, 3, 1, 3, 7, 12, 3};
    for (int i = 0; i < 8; ++i)
    {
        store.addSilhouetteForFace(faces[i], Loop(float(100 + i)));
    }
    EXPECT_EQ(16, store.getFaceLoops().getCapacity());
    EXPECT_EQ((std::vector<float>{100, 102, 104, 107}), gather(store, 3));
    EXPECT_EQ((std::vector<float>{101, 105}), gather(store, 7));
    // Eight entries still fit a capacity of 16; the ninth doubles it. After that only the number
    // of loops of face 3 is checked, not their order.
    store.addSilhouetteForFace(40, Loop(200));
    EXPECT_EQ(32, store.getFaceLoops().getCapacity());
    EXPECT_EQ(4, store.getNumSilhouettesForFace(3));
    EXPECT_EQ((std::vector<float>{200}), gather(store, 40));
}

TEST(zvaiNavMeshErosionSilhouetteStore, IndicesOutsideTheStoreAreReportedAndSkipped)
{
    Store store(4);
    const int loopIndex = store.addLoop(Loop(1));
    {
        // Valid faces are 0 to 3, so faces 4, -1 and 9 give three reports of one kind. Face 2 is
        // valid, so its two calls fail on the loop index alone and give two reports of the other
        // kind.
        zvTest::MessageCapture capture;
        store.addSilhouetteForFace(4, Loop(2));
        store.addSilhouetteForFace(-1, Loop(2));
        store.assignLoopToFace(9, loopIndex);
        store.assignLoopToFace(2, 5);
        store.assignLoopToFace(2, -1);
        EXPECT_EQ(3, capture.countId(0x48D17976)) << capture.text();
        EXPECT_EQ(2, capture.countId(0x394E9C6C)) << capture.text();
        EXPECT_EQ(0, store.getNumSilhouettesForFace(-1));
    }
    EXPECT_EQ(0, store.getFaceLoops().getSize());
    zvArray<zvInt32> faces;
    store.getFacesWithSilhouettes(faces);
    EXPECT_EQ(0, faces.getSize());

    // The store must not be empty here, so that the empty outputs below are due to the invalid
    // key.
    store.addSilhouetteForFace(3, Loop(3));
    Selector selector(&store, -1);
    zvArray<zvArray<zvVector4f>> silhouettes;
    zvArray<zvInt32> materials;
    zvTest::MessageCapture capture;
    selector.gatherSilhouettesForFace(ZV_NULL, ZVAI_INVALID_PACKED_KEY, noParams(), silhouettes, materials);
    EXPECT_EQ(1, capture.countId(0x583F16BC));
    EXPECT_EQ(0, silhouettes.getSize());
    EXPECT_EQ(0, materials.getSize());
}
