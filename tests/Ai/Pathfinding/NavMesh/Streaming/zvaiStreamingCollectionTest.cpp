/*
 * Checks how zvaiStreamingCollection gives sections their slots, takes and drops references, keeps
 * its tree leaves in step with the slots and answers queries by packed key. The fixture shares one
 * small grid mesh between its instances; a test adds them to a local collection and compares
 * runtime ids, reference counts and the leaves found by a box query. Refused calls are judged both
 * by the message id caught in a MessageCapture and by the state left behind. Some tests make the
 * heap refuse requests, so that an add or a validation has to report what it could not do.
 * SameSectionFilter and zvaiSectionAccessor are covered at the end.
 */
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
    /// Leaf data of every leaf of the tree whose box overlaps box.
    std::vector<zvUint32> leavesIn(const zvcdDynamicAabbTree* tree, const zvAabb& box)
    {
        // Stays empty for a null tree, so a collection that has not made its tree compares like
        // one whose tree holds no matching leaf.
        std::vector<zvUint32> out;
        if (tree)
        {
            zvArray<zvUint32, zvContainerTempAllocator> leaves;
            tree->queryAabbIntoArray(box, leaves);
            out.assign(leaves.begin(), leaves.end());
            leaves.clearAndDeallocate();
        }
        // Sorted so that callers can compare with a plain ascending list, whatever order the tree
        // reports its leaves in.
        std::sort(out.begin(), out.end());
        return out;
    }

    // A box reaching a million units each way from the origin. It takes in every placement used
    // here, the farthest being fixture UID 23 at x = 230, so a query with it lists all leaves of
    // the tree.
    zvAabb everywhere()
    {
        zvAabb box;
        box.m_min.setAll(-1e6f);
        box.m_max.setAll(1e6f);
        return box;
    }

    // Owns one reference to the shared mesh and one to each instance it makes. A test's collection
    // is a local of the test body and is destroyed before the fixture, so an instance that is
    // still loaded loses the collection's reference first and the fixture's afterwards.
    struct CollectionFixture : public ::testing::Test
    {
        CollectionFixture()
        {
            m_mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*m_mesh, 2, 2);
        }
        ~CollectionFixture() override
        {
            // The instances go before the mesh they were initialised with.
            for (zvaiNavMeshInstance* instance : m_instances)
            {
                instance->removeReference();
            }
            m_mesh->removeReference();
        }

        /// A new instance of the grid with that UID, placed at x = 10 uid.
        zvaiNavMeshInstance* makeInstance(zvUint32 uid)
        {
            // The fixture keeps the creating reference, so callers must not release the returned
            // pointer. A reference count of 1 in the tests therefore means that only the fixture
            // holds the instance, and 2 means that the collection holds it too.
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(m_mesh, uid, false);
            // Written straight into the reference frame, which is enough only because the instance
            // is not loaded yet. Once it is in a collection the leaf has to follow, which is what
            // setSectionTransform is for.
            instance->getReferenceFrame().m_transform.setTranslation(zvVector4f(10.0f * float(uid), 0.0f, 0.0f));
            m_instances.push_back(instance);
            return instance;
        }

        zvaiNavMesh* m_mesh;
        // Holds each instance from makeInstance until the destructor releases it, whether or not
        // the test loaded it.
        std::vector<zvaiNavMeshInstance*> m_instances;
    };
} // namespace

// Loads three sections into slots 0, 1 and 2, unloads the middle one and loads a fourth. The
// newcomer must take the free slot 1 instead of growing the array, and the leaf data must name the
// slot, not the UID.
TEST_F(CollectionFixture, UnloadedSlotIsReusedAndItsLeafIsGone)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    zvaiNavMeshInstance* b = makeInstance(2);
    zvaiNavMeshInstance* c = makeInstance(3);
    zvaiNavMeshInstance* d = makeInstance(4);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    ASSERT_TRUE(collection.addInstance(b, ZV_NULL).isSuccess());
    ASSERT_TRUE(collection.addInstance(c, ZV_NULL).isSuccess());
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2}), leavesIn(collection.getTree(), everywhere()));

    collection.removeInstance(b);
    EXPECT_EQ(-1, b->getRuntimeId());
    // The collection's reference is gone and the fixture's remains.
    EXPECT_EQ(1, b->getReferenceCount());
    EXPECT_EQ((std::vector<zvUint32>{0, 2}), leavesIn(collection.getTree(), everywhere()));

    ASSERT_TRUE(collection.addInstance(d, ZV_NULL).isSuccess());
    EXPECT_EQ(1, d->getRuntimeId());
    // Still three slots: the hole left by b was filled, nothing was appended.
    EXPECT_EQ(3, collection.getNumInstanceInfos());
    // Only d's box lies around x = 40.
    zvAabb around;
    around.m_min.set(39.0f, -1.0f, -1.0f);
    around.m_max.set(41.0f, 3.0f, 1.0f);
    // d has UID 4, so it was placed at x = 40. The neighbour c starts at x = 30 and ends well
    // short of 39, so a hit on leaf 1 alone shows that the reused slot has d's box and not the one
    // b had at x = 20.
    EXPECT_EQ((std::vector<zvUint32>{1}), leavesIn(collection.getTree(), around));
    EXPECT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, false));
}

// The initSingle calls replace whatever the collection holds by one object in slot 0. The section
// added first is there to be displaced, and the volume then displaces the nav mesh instance in the
// same way.
TEST_F(CollectionFixture, SingleSectionWorldsHoldOneSlot)
{
    zvaiStreamingCollection collection;
    ASSERT_TRUE(collection.addInstance(makeInstance(1), ZV_NULL).isSuccess());
    zvaiNavMeshInstance* instance = makeInstance(3);
    collection.initSingleInstance(instance, ZV_NULL, ZV_NULL);
    ASSERT_EQ(1, collection.getNumInstanceInfos());
    EXPECT_EQ(instance, collection.getInstanceAt(0));
    EXPECT_EQ(0, instance->getRuntimeId());
    EXPECT_EQ((std::vector<zvUint32>{0}), leavesIn(collection.getTree(), everywhere()));

    // A volume replaces it; its bounds are moved by its translation and its runtime id stays.
    zvaiTest::GridVolume grid(2, 1, 1);
    zvaiNavVolumeInstance* volume = new zvaiNavVolumeInstance();
    volume->init(grid.m_volume, 7);
    volume->m_translation = zvaiTest::p3(50.0f, 0.0f, 0.0f);
    collection.initSingleVolume(volume, ZV_NULL);
    ASSERT_EQ(1, collection.getNumInstanceInfos());
    EXPECT_EQ(nullptr, collection.getInstanceAt(0));
    EXPECT_EQ(volume, collection.m_instances[0].m_volumeInstancePtr);
    // One reference from new and one from the collection. The clear() further down must give back
    // exactly the second.
    EXPECT_EQ(2, volume->getReferenceCount());
    EXPECT_EQ(ZVAI_INVALID_RUNTIME_INDEX, volume->getRuntimeId());
    zvAabb around;
    around.m_min.set(50.5f, 0.2f, 0.2f);
    around.m_max.set(51.5f, 0.8f, 0.8f);
    // The grid is two cells long in x, so after a move by 50 it covers x from 50 to 52, and this
    // box lies inside it.
    EXPECT_EQ((std::vector<zvUint32>{0}), leavesIn(collection.getTree(), around));
    zvAabb unmoved;
    unmoved.m_min.set(0.2f, 0.2f, 0.2f);
    unmoved.m_max.set(1.8f, 0.8f, 0.8f);
    // This box lies inside the grid's own bounds. It would hit if the leaf had been made without
    // the translation.
    EXPECT_TRUE(leavesIn(collection.getTree(), unmoved).empty());
    collection.clear();
    EXPECT_EQ(1, volume->getReferenceCount());
    volume->removeReference();
}

// Covers two reasons for refusing a load: the same instance given twice, and another instance
// whose UID is already loaded. Each has its own message id, and neither may leave a reference, a
// slot or a leaf behind.
TEST_F(CollectionFixture, RefusedLoadsChangeNothing)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    // Same UID as a but a separate object, so only the UID can cause the refusal.
    zvaiNavMeshInstance* twin = makeInstance(1);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(collection.addInstance(a, ZV_NULL).isFailure());
        EXPECT_TRUE(capture.hasId(0x53BAB694));
        EXPECT_TRUE(collection.addInstance(twin, ZV_NULL).isFailure());
        EXPECT_TRUE(capture.hasId(0x53BAB695));
    }
    EXPECT_EQ(1, collection.getNumInstanceInfos());
    // One reference from the fixture and one from the single successful add. A third would mean
    // that the refused second add had kept one.
    EXPECT_EQ(2, a->getReferenceCount());
    EXPECT_EQ(1, twin->getReferenceCount());
    EXPECT_EQ(-1, twin->getRuntimeId());
    EXPECT_EQ(1, collection.getTree()->getNumLeaves());

    zvTest::MessageCapture capture;
    // The twin shares its UID with the loaded section, yet removal must not take a out in its
    // place. The call is reported and slot 0 keeps a.
    collection.removeInstance(twin);
    EXPECT_TRUE(capture.hasId(0x70CC2A6D));
    EXPECT_TRUE(capture.contains("Instance was not added to the collection."));
    EXPECT_EQ(a, collection.getInstanceAt(0));
}

// A second section and a second graph added under each heap request refused in turn: added with their leaf, or the
// section, said, without one; or refused, said, with the collection and the object as they were (a refused slot
// and a refused leaf went unsaid).
TEST_F(CollectionFixture, ARefusedAddIsSaidAndChangesNothing)
{
    // Held by pointer because each round needs a new collection, built by the first lambda and
    // destroyed by the last.
    std::unique_ptr<zvaiStreamingCollection> collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    zvaiNavMeshInstance* b = makeInstance(2);
    zvaiDirectedGraphInstance* other = new zvaiDirectedGraphInstance();
    // The two graphs have different UIDs, so the second add is not a duplicate and can fail only
    // for want of memory.
    other->m_sectionUid = 9;
    zvaiDirectedGraphInstance* graph = new zvaiDirectedGraphInstance();
    graph->m_sectionUid = 3;
    for (const bool isGraph : {false, true})
    {
        SCOPED_TRACE(isGraph ? "graph" : "section");
        // Written by the lambda that does the add and read by the one that checks it, so it has to
        // live outside both.
        zvResult added = ZV_SUCCESS;
        int numSaid = 0;
        // Both kinds of object are reached through their common base, so one set of reference
        // checks serves graph and section alike.
        const zvReferencedObject& object = isGraph ? static_cast<zvReferencedObject&>(*graph) : *b;
        // A lambda and not a stored value, because the id has to be read after each add.
        const auto runtimeId = [&] { return isGraph ? graph->getRuntimeId() : b->getRuntimeId(); };
        // The first lambda prepares a collection with slot 0 already taken, the second does the
        // add under test and the third checks the outcome.
        zvTest::underEachRefusal(
            [&]
            {
                collection.reset(new zvaiStreamingCollection());
                ASSERT_TRUE((isGraph ? collection->addGraph(other) : collection->addInstance(a, ZV_NULL)).isSuccess());
            },
            [&] { added = isGraph ? collection->addGraph(graph) : collection->addInstance(b, ZV_NULL); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                const bool said = capture.hasId(0x4967E6A6);
                numSaid += said ? 1 : 0;
                // Failure and message must go together: no failed add without this id, and no such
                // message from an add that succeeded.
                EXPECT_EQ(said, added.isFailure()) << capture.text();
                // The message may appear only in a round where a request was in fact refused.
                EXPECT_TRUE(!said || refused);
                if (added.isSuccess())
                {
                    // Slot 0 belongs to the object added while preparing, so a successful add
                    // lands in slot 1.
                    EXPECT_EQ(1, runtimeId());
                    EXPECT_EQ(2, object.getReferenceCount());
                    const bool leafless =
                        collection->m_instances[1].m_treeNode == zvaiStreamingCollection::INVALID_TREE_HANDLE;
                    // A section may load without a leaf, but then one of the two leaf messages
                    // must say so. A graph has no such message in any round, so for it the left
                    // side is false whatever its tree handle is.
                    EXPECT_EQ(!isGraph && leafless, capture.hasId(0x64A91C51) || capture.hasId(0x6D361105));
                }
                else
                {
                    EXPECT_EQ(-1, runtimeId());
                    EXPECT_EQ(1, object.getReferenceCount());
                    // Only the object from the preparation is left; the failed add must not leave
                    // an empty slot counted.
                    EXPECT_EQ(1, collection->getNumInstanceInfos());
                }
                // The collection goes first and the runtime id is then put back to -1 by hand, so
                // the next round starts with an object that counts as not loaded.
                collection.reset();
                if (isGraph)
                    graph->setRuntimeId(-1);
                else
                    b->setRuntimeId(-1);
            });
        // Guards against a test that passes without testing: at least one round must have reached
        // the refused path.
        EXPECT_GT(numSaid, 0);
    }
    other->removeReference();
    graph->removeReference();
}

// The collection checked under each heap request refused in turn, with an instanced edge whose map the check copies:
// valid, or, said, not found valid (a refused copy skipped the check and answered valid unsaid).
TEST_F(CollectionFixture, ARefusedValidationIsSaidAndNotValid)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    // Making edge 0 writable gives the instance an instanced edge, and with it the map that the
    // check has to copy.
    a->getWritableEdge(0, true);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    // The collection is valid while memory is at hand, so a false answer below can come only from
    // a refused request.
    ASSERT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, true));
    bool valid = true;
    int numSaid = 0;
    zvTest::underEachRefusal([&] { valid = zvaiStreamingCollection::validateCollection(collection, true, true); },
                             [&](bool refused, const zvTest::MessageCapture& capture)
                             {
                                 const bool said = capture.hasId(0x640EBD10);
                                 numSaid += said ? 1 : 0;
                                 // Not valid exactly when the message was given. A false answer
                                 // without it, or the message beside a true answer, both fail.
                                 EXPECT_EQ(said, !valid) << capture.text();
                                 EXPECT_TRUE(!said || refused);
                             });
    EXPECT_GT(numSaid, 0);
    collection.removeInstance(a);
}

// A path search numbers its own start and goal nodes as sections 1022 and 1021: a section loaded at
// either slot would have its edges taken for those nodes. The collection stops below them, saying so,
// and a slot freed below is taken again.
TEST_F(CollectionFixture, SectionsStopBelowTheSearchsOwnSectionNumbers)
{
    zvaiStreamingCollection collection;
    const int held = zvaiStreamingCollection::MAX_NUM_SECTIONS;
    // Slots run from 0 to held - 1, so the highest one must lie below ZVAI_GOAL_SECTION. With that
    // at 1021, held may be 1021 at most and the last slot 1020.
    ASSERT_LT(held, int(ZVAI_GOAL_SECTION) + 1);
    // Made here and not by makeInstance, because this test resets and releases the instances
    // itself. The UIDs start at 0 and match the index in this vector.
    std::vector<zvaiNavMeshInstance*> local;
    for (int i = 0; i < int(ZVAI_MAX_NUM_SECTIONS) + 1; ++i)
    {
        zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
        instance->init(m_mesh, zvUint32(i), false);
        local.push_back(instance);
    }
    for (int i = 0; i < held; ++i)
    {
        ASSERT_TRUE(collection.addInstance(local[i], ZV_NULL).isSuccess());
        // Slots are handed out in ascending order while none has been freed, which the later use
        // of index 500 as a slot number relies on.
        ASSERT_EQ(i, local[i]->getRuntimeId());
    }
    // Every instance past the limit is tried, not just the first, so the search's own section
    // numbers are attempted as well.
    for (int i = held; i < int(local.size()); ++i)
    {
        SCOPED_TRACE(i);
        zvTest::MessageCapture capture;
        EXPECT_TRUE(collection.addInstance(local[i], ZV_NULL).isFailure());
        EXPECT_TRUE(capture.hasId(0x53BAB69B));
        EXPECT_EQ(-1, local[i]->getRuntimeId());
        EXPECT_EQ(1, local[i]->getReferenceCount());
    }
    EXPECT_EQ(held, collection.getNumInstanceInfos());
    // local[500] sits in slot 500, so this opens one hole in a full collection. The next add,
    // refused a moment ago, must now succeed in that hole without raising the slot count.
    collection.removeInstance(local[500]);
    ASSERT_TRUE(collection.addInstance(local[held], ZV_NULL).isSuccess());
    EXPECT_EQ(500, local[held]->getRuntimeId());
    EXPECT_EQ(held, collection.getNumInstanceInfos());
    collection.clear();
    for (zvaiNavMeshInstance* instance : local)
    {
        // The id is cleared by hand before the last reference goes. By then clear() has dropped
        // the collection's references, so a count of 1 is expected for the loaded, the removed and
        // the refused instances alike.
        instance->setRuntimeId(-1);
        EXPECT_EQ(1, instance->getReferenceCount());
        instance->removeReference();
    }
}

// A section whose mesh has empty bounds still loads, with a message and without a leaf. Removal
// then has to cope with a slot whose tree handle is INVALID_TREE_HANDLE.
TEST_F(CollectionFixture, InvalidBoundsGiveNoLeaf)
{
    zvaiStreamingCollection collection;
    zvaiNavMesh* empty = new zvaiNavMesh();
    empty->m_aabb.setEmpty();
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(empty, 7, false);
    {
        zvTest::MessageCapture capture;
        ASSERT_TRUE(collection.addInstance(instance, ZV_NULL).isSuccess());
        EXPECT_TRUE(capture.hasId(0x6D361104));
    }
    EXPECT_EQ(zvaiStreamingCollection::INVALID_TREE_HANDLE, collection.m_instances[0].m_treeNode);
    EXPECT_TRUE(leavesIn(collection.getTree(), everywhere()).empty());
    collection.removeInstance(instance);
    instance->removeReference();
    empty->removeReference();
}

// Puts a failing allocator in place of the router's heap and refuses the first or the second
// request made while a section is added. The section must load in either case, leaving no
// half-made tree behind, and a later add must be able to make the tree.
TEST_F(CollectionFixture, ARefusedTreeLoadsTheSectionWithoutALeaf)
{
    // Kept so that the heap can be put back once everything allocated from the failing allocator
    // has been returned to it.
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvTest::FailingAllocator failing;
    zvMemoryRouter::getInstance().setHeap(&failing);
    // The tree's own block refused, then the node storage its constructor makes.
    for (int allowed = 0; allowed < 2; ++allowed)
    {
        SCOPED_TRACE(allowed);
        zvaiStreamingCollection collection;
        // Reserved before the countdown starts, so that the slot array takes no request of its
        // own. Otherwise allowed = 0 would refuse the slot and not the tree.
        collection.m_instances.reserve(2);
        // Allocated by hand and released inside the loop, while the failing allocator is still the
        // heap. Instances from makeInstance would live on until the fixture is destroyed, after
        // the heap has been switched back.
        zvaiNavMeshInstance* a = new zvaiNavMeshInstance();
        a->init(m_mesh, 1, false);
        zvaiNavMeshInstance* b = new zvaiNavMeshInstance();
        b->init(m_mesh, 2, false);
        {
            zvTest::MessageCapture capture;
            // With 0 the very first request of the add fails; with 1 the first passes and the
            // second fails. The limit is lifted right after the add, so nothing else is refused.
            failing.setAllocationsBeforeFailure(allowed);
            EXPECT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
            failing.setAllocationsBeforeFailure(0x7FFFFFFF);
            EXPECT_EQ(1, capture.countId(0x6D361105));
        }
        // Null in both rounds: when only the node storage is refused, the tree block that was
        // already granted must be given up again.
        EXPECT_EQ(ZV_NULL, collection.getTree());
        EXPECT_EQ(zvaiStreamingCollection::INVALID_TREE_HANDLE, collection.m_instances[0].m_treeNode);
        EXPECT_EQ(a, collection.getInstanceAt(0));

        // The heap back, the next section makes the tree and takes its leaf.
        ASSERT_TRUE(collection.addInstance(b, ZV_NULL).isSuccess());
        ASSERT_NE(ZV_NULL, collection.getTree());
        // Only slot 1 appears. The tree made for b does not give a, loaded earlier in slot 0, a
        // leaf after the event.
        EXPECT_EQ(std::vector<zvUint32>{1}, leavesIn(collection.getTree(), everywhere()));
        collection.removeInstance(b);
        collection.removeInstance(a);
        a->removeReference();
        b->removeReference();
    }
    zvMemoryRouter::getInstance().setHeap(saved);
    // The collection of each round is destroyed at the end of the loop body, so by now every block
    // must be back. A tree block forgotten in the second round would show up here.
    EXPECT_EQ(0, failing.getNumBlocksInUse());
}

// A cluster graph may arrive before the nav mesh of its section. The instance with the same UID
// must then join the graph's slot, here slot 1, and the two must leave together.
TEST_F(CollectionFixture, GraphLoadedFirstTakesItsInstanceIntoItsSlot)
{
    zvaiStreamingCollection collection;
    // Takes slot 0, so that the match in slot 1 cannot be mistaken for a plain first free slot.
    zvaiDirectedGraphInstance* other = new zvaiDirectedGraphInstance();
    other->m_sectionUid = 9;
    zvaiDirectedGraphInstance* graph = new zvaiDirectedGraphInstance();
    graph->m_sectionUid = 2;
    ASSERT_TRUE(collection.addGraph(other).isSuccess());
    ASSERT_TRUE(collection.addGraph(graph).isSuccess());
    EXPECT_EQ(1, graph->getRuntimeId());

    zvaiNavMeshInstance* instance = makeInstance(2);
    ASSERT_TRUE(collection.addInstance(instance, ZV_NULL, graph).isSuccess());
    EXPECT_EQ(1, instance->getRuntimeId());
    // Still one reference from the test and one from the collection: naming the graph again in
    // addInstance must not take another.
    EXPECT_EQ(2, graph->getReferenceCount());

    {
        zvTest::MessageCapture capture;
        // The graph cannot be taken away alone while its instance is loaded. The call gives a
        // message and leaves the slot as it was.
        collection.removeGraph(graph);
        EXPECT_TRUE(capture.hasId(0x7722CE1A));
    }
    EXPECT_EQ(graph, collection.getClusterGraphInstanceAt(1));
    // Passing the graph along unloads both halves of the slot, so its id returns to -1 and the
    // collection's reference is dropped.
    collection.removeInstance(instance, graph);
    EXPECT_EQ(-1, graph->getRuntimeId());
    EXPECT_EQ(1, graph->getReferenceCount());
    collection.removeGraph(other);
    EXPECT_EQ(0, collection.getNumInstancesLoaded());
    other->removeReference();
    graph->removeReference();
}

// setSectionTransform must update the tree as well as the transform used for world points. The
// section starts at x = 0 and is moved by 100 after loading.
TEST_F(CollectionFixture, MovingASectionMovesItsLeafAndWorldPoints)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(0);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    zvTransformf moved;
    moved.setIdentity();
    moved.setTranslation(zvVector4f(100.0f, 0.0f, 0.0f));
    collection.setSectionTransform(0, moved);

    zvAabb atOrigin;
    atOrigin.m_min.set(-1.0f, -1.0f, -1.0f);
    atOrigin.m_max.set(3.0f, 3.0f, 1.0f);
    zvAabb there = atOrigin;
    there.m_min.add(zvVector4f(100.0f, 0.0f, 0.0f));
    there.m_max.add(zvVector4f(100.0f, 0.0f, 0.0f));
    // Both boxes are tested, because a leaf that had merely been enlarged to cover old and new
    // place would still be found at the origin.
    EXPECT_TRUE(leavesIn(collection.getTree(), atOrigin).empty());
    EXPECT_EQ((std::vector<zvUint32>{0}), leavesIn(collection.getTree(), there));

    zvVector4f p, q;
    collection.getEdgePointsByKey(zvaiGetPackedKey(0, 1), p, q);
    // Both ends of edge 1 lie at x = 1 in the mesh, so the moved section puts them at 1 + 100 =
    // 101.
    EXPECT_FLOAT_EQ(101.0f, p.getComponent<0>());
    EXPECT_FLOAT_EQ(101.0f, q.getComponent<0>());

    zvaiSectionAccessor accessor(collection);
    const zvaiNavMesh::EdgeData* data = ZV_NULL;
    accessor.getEdgePointsWorldByKey(zvaiGetPackedKey(0, 1), p, q, data);
    EXPECT_FLOAT_EQ(101.0f, p.getComponent<0>());
    EXPECT_EQ(0, accessor.getSection());
    // The accessor hands out a pointer into the instance's own edge data array, not to a copy.
    EXPECT_EQ(&a->m_originalEdgeData[1], data);
}

// A table of face and edge keys, each packed from a section's runtime id and an index. Slot 0
// holds a nav mesh and slot 1 only a graph, so the rows can cover ownership, differing sections, a
// missing mesh and a face index out of range.
TEST_F(CollectionFixture, FaceContainsEdgeOnlyWithinOneSection)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    zvaiDirectedGraphInstance* graph = new zvaiDirectedGraphInstance();
    graph->m_sectionUid = 5;
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    ASSERT_TRUE(collection.addGraph(graph).isSuccess());
    struct Row
    {
        zvaiPackedKey face, edge;
        bool contains;
    } rows[] = {
        {zvaiGetPackedKey(0, 1), zvaiGetPackedKey(0, 5), true},   // own edge of face 1
        {zvaiGetPackedKey(0, 1), zvaiGetPackedKey(0, 8), false},  // another face's edge
        {zvaiGetPackedKey(0, 1), zvaiGetPackedKey(1, 5), false},  // another section
        {zvaiGetPackedKey(1, 1), zvaiGetPackedKey(1, 77), true},  // a section without a nav mesh
        {zvaiGetPackedKey(0, 40), zvaiGetPackedKey(0, 5), false}, // beyond the faces
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.contains, collection.faceContainsEdge(row.face, row.edge)) << row.face << " " << row.edge;
    }
    collection.removeGraph(graph);
    graph->removeReference();
}

// Writing to an edge by key must change the instance alone. The mesh is shared, so a flag set in
// it would block the edge in every other instance as well.
TEST_F(CollectionFixture, WritableEdgeByKeyInstancesTheEdge)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    zvaiNavMesh::Edge* edge = collection.getWritableEdgeByKey(zvaiGetPackedKey(0, 3), true);
    ASSERT_NE(nullptr, edge);
    edge->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    EXPECT_TRUE(a->getEdge(3).isBlocked());
    EXPECT_FALSE(m_mesh->getEdge(3).isBlocked());

    zvTest::MessageCapture capture;
    // Nothing is loaded at section 7, so the result is null and a message names the failure.
    EXPECT_EQ(nullptr, collection.getWritableEdgeByKey(zvaiGetPackedKey(7, 3), true));
    EXPECT_TRUE(capture.hasId(0x2F4E3A51));
}

TEST_F(CollectionFixture, CrossSectionLinksAreChecked)
{
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(0);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    // A dangling external link: one instance of UID 0 at id 0 is not checked across sections.
    zvaiNavMesh::Edge* edge = a->getWritableEdge(0, true);
    edge->m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
    // Section 3 is not loaded, so the link leads nowhere.
    edge->m_oppositeEdge = zvaiGetPackedKey(3, 0);
    edge->m_oppositeFace = zvaiGetPackedKey(3, 0);
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, false));
        EXPECT_TRUE(capture.lines().empty());
    }
    zvaiNavMeshInstance* b = makeInstance(1);
    // With a second section in slot 1 the exemption for a lone section ends, and the same dangling
    // edge now makes the validation fail.
    ASSERT_TRUE(collection.addInstance(b, ZV_NULL).isSuccess());
    zvTest::MessageCapture capture;
    EXPECT_FALSE(zvaiStreamingCollection::validateCollection(collection, true, false));
    EXPECT_TRUE(capture.contains("oppositeSection"));
}

// Loads and unloads sections at random and compares the collection with a plain map after each
// step. The comparison covers runtime ids, slots, leaves and the number loaded, so a slip in slot
// reuse shows at the step that caused it.
TEST_F(CollectionFixture, RandomLoadsAgainstAModel)
{
    // A fixed seed gives the same sequence on each run, so a failing step can be repeated.
    std::mt19937 random(0x5EC7);
    const int numSections = 24;
    std::vector<zvaiNavMeshInstance*> sections;
    for (int i = 0; i < numSections; ++i)
    {
        sections.push_back(makeInstance(zvUint32(i)));
    }
    zvaiStreamingCollection collection;
    std::map<int, int> loadedAt; // section -> runtime id
    for (int step = 0; step < 400; ++step)
    {
        const int s = int(random() % numSections);
        // Each step toggles one section: unloaded if the model has it, loaded otherwise.
        if (loadedAt.count(s))
        {
            collection.removeInstance(sections[s]);
            loadedAt.erase(s);
        }
        else
        {
            ASSERT_TRUE(collection.addInstance(sections[s], ZV_NULL).isSuccess());
            loadedAt[s] = sections[s]->getRuntimeId();
        }
        std::vector<zvUint32> expected;
        for (const auto& [section, id] : loadedAt)
        {
            // The id noted at load time must hold until that section is unloaded; loading or
            // removing others may not move it.
            ASSERT_EQ(id, sections[section]->getRuntimeId());
            ASSERT_EQ(sections[section], collection.getInstanceAt(id));
            expected.push_back(zvUint32(id));
        }
        // The map is ordered by section, not by runtime id, while leavesIn sorts by leaf data, so
        // the ids need sorting before the comparison.
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected, leavesIn(collection.getTree(), everywhere()));
        ASSERT_EQ(int(loadedAt.size()), collection.getNumInstancesLoaded());
    }
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiStreamingCollection::validateCollection(collection, true, false));
        EXPECT_TRUE(capture.lines().empty());
    }
    collection.clear();
    for (zvaiNavMeshInstance* section : sections)
    {
        section->setRuntimeId(-1);
        EXPECT_EQ(1, section->getReferenceCount());
    }
}

// A new filter lets the instance through. Once m_sectionRuntimeId is set, only an instance with
// that runtime id passes, while a null instance still does.
TEST(SameSectionFilterTest, PassesOnlyItsSection)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 1, 1);
    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, false);
    instance.setRuntimeId(4);
    SameSectionFilter filter;
    EXPECT_TRUE(filter.isNavMeshInstanceEnabled(&instance, 0, 0));
    filter.m_sectionRuntimeId = 3;
    EXPECT_FALSE(filter.isNavMeshInstanceEnabled(&instance, 0, 0));
    EXPECT_TRUE(filter.isNavMeshInstanceEnabled(ZV_NULL, 0, 0));
    // The face test passes although the same instance has just been turned down: the section is
    // judged per instance, not per face.
    EXPECT_TRUE(filter.isNavMeshFaceEnabled(&instance, 0, 0, 0));
    instance.setRuntimeId(3);
    EXPECT_TRUE(filter.isNavMeshInstanceEnabled(&instance, 0, 0));
    instance.setRuntimeId(-1);
    mesh->removeReference();
}

// Follows an edge index to its storage in the three cases: owned edges after the originals,
// instanced copies, and originals still read from the mesh. The marker values 7, 8 and 42 show
// which record was returned.
TEST_F(CollectionFixture, AccessorFollowsTheInstanceIndexScheme)
{
    zvTest::MessageCapture capture;
    // Gives each edge one data item, which m_data[0] and the lookup of 42 below depend on.
    m_mesh->setEdgeDataStriding(1, 0);
    zvaiStreamingCollection collection;
    zvaiNavMeshInstance* a = makeInstance(1);
    ASSERT_TRUE(collection.addInstance(a, ZV_NULL).isSuccess());
    const int numOriginal = a->getNumOriginalEdges();
    zvaiNavMeshInstance::AddEdgeContext owned;
    // Starts from a copy of edge 2, so the fields not overwritten below hold usable values.
    a->copyEdgeWithCutInfo(2, owned);
    owned.m_edge.m_a = 7;
    owned.m_data[0] = 42;
    // Owned edges are numbered straight after the originals, so the first one appended has the
    // index numOriginal.
    ASSERT_EQ(numOriginal, a->appendOwnedEdges(&owned, 1));
    a->getWritableEdge(3, true)->m_a = 8;

    zvaiSectionAccessor accessor(collection);
    const zvaiNavMesh::EdgeData* data = ZV_NULL;
    EXPECT_EQ(7, accessor.getEdgeAndDataByKey(zvaiGetPackedKey(0, numOriginal), data).m_a);
    EXPECT_EQ(42, *data);
    EXPECT_EQ(8, accessor.getEdgeByKey(zvaiGetPackedKey(0, 3)).m_a);                // instanced copy
    EXPECT_EQ(&m_mesh->getEdge(4), &accessor.getEdgeByKey(zvaiGetPackedKey(0, 4))); // map entry -1
    EXPECT_EQ(&m_mesh->getFace(2), &accessor.getFaceByKey(zvaiGetPackedKey(0, 2)));

    // A temporary instance has empty maps: index i is instanced slot i.
    zvaiNavMeshInstance temp;
    temp.tempInit(m_mesh);
    zvaiStreamingCollection borrowed;
    // The slot is filled by hand and not through addInstance, with the collection marked temporary
    // first. temp is declared before borrowed and so outlives it.
    borrowed.m_isTemporary = true;
    borrowed.m_instances.pushBack(zvaiStreamingCollection::InstanceInfo());
    borrowed.m_instances[0].m_instancePtr = &temp;
    zvaiSectionAccessor single(borrowed);
    EXPECT_EQ(&temp.m_instancedEdges[1], &single.getEdgeByKey(zvaiGetPackedKey(0, 1)));
    // The capture has been open since the start of the test, so none of the lookups may have given
    // a message.
    EXPECT_EQ("", capture.text());
}
