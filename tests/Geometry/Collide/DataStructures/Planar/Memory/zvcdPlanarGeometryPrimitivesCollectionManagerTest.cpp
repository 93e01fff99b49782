/*
 * Checks a pool that hands out reference-counted polygon collections. An idle collection carries
 * one reference, the pool's own, and handing it out adds the caller's, so a count of 2 means busy.
 * The tests follow the cursor as it looks for an idle slot, the growth of the pool when none is
 * idle, the unpooled fallback past the maximum, and eight threads drawing at the same time.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPolygonCollection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollectionManager.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryPolygonCollection Polygons;
    typedef CollectionManager<Polygons> Manager;

    void drop(Polygons*& p)
    {
        // The pointer is nulled after the release because getCollection releases whatever the
        // passed reference still holds; a stale pointer would be released twice.
        if (p)
            p->removeReference();
        p = ZV_NULL;
    }
} // namespace

TEST(PlanarCollectionManager, ScansFromTheCursorAndReusesIdleCollections)
{
    Manager manager(8);
    EXPECT_LT(manager.getCursor(), 0);
    Polygons* held[3] = {};
    for (Polygons*& p : held)
        manager.getCollection(p);
    EXPECT_EQ(manager.getNumCollections(), 3);
    EXPECT_EQ(manager.getCursor(), 2);
    EXPECT_EQ(held[0]->getReferenceCount(), 2);

    // Cursor on slot 2 of three busy slots, slots 0 and 1 idle: the scan
    // wraps to 0 first. The handed-out collection is cleared.
    int size = 12;
    // Grows the collection beyond its empty size of 8 words, so the later size check can tell
    // whether it was cleared on reuse.
    held[0]->allocBlock(size);
    Polygons* first = held[0];
    Polygons* second = held[1];
    drop(held[0]);
    drop(held[1]);
    Polygons* out = ZV_NULL;
    manager.getCollection(out);
    EXPECT_EQ(out, first);
    EXPECT_EQ(manager.getCursor(), 0);
    EXPECT_EQ(out->getStorageSize(), 8);

    // Cursor on slot 0, now busy: the next idle one after it.
    Polygons* out2 = ZV_NULL;
    manager.getCollection(out2);
    EXPECT_EQ(out2, second);
    EXPECT_EQ(manager.getCursor(), 1);

    // Handing out into a reference that holds a collection releases that one.
    manager.getCollection(out2);
    // Slots 0 and 2 are busy, and the collection being given up is not reused for this same call,
    // so a fourth one is added in slot 3.
    EXPECT_EQ(manager.getNumCollections(), 4);
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(manager.getCursor(), 3);

    drop(out);
    drop(out2);
    drop(held[2]);
    for (int i = 0; i < manager.getNumCollections(); i++)
        EXPECT_EQ(manager.getPooledCollection(i)->getReferenceCount(), 1);
}

TEST(PlanarCollectionManager, OverTheMaximumWarnsOnceAndReturnsUnpooled)
{
    const int id = Manager::WARNING_ID_MAX_SIZE;
    // A maximum of 1 still lets two collections into the pool, so the third and fourth requests
    // get unpooled ones, with a single warning between them.
    Manager manager(1);
    Polygons* held[4] = {};
    zvTest::MessageCapture cap;
    for (Polygons*& p : held)
        manager.getCollection(p);
    EXPECT_EQ(manager.getNumCollections(), 2); // maxSize + 1
    EXPECT_EQ(cap.countId(zvUint32(id)), 1);
    EXPECT_TRUE(cap.contains("Maximum size reached for the collection manager, returning newly allocated collection. "
                             "Consider increasing the max size of the collection manager"));
    EXPECT_EQ(held[2]->getReferenceCount(), 1); // the caller's alone
    EXPECT_EQ(held[3]->getStorageSize(), 8);
    // Switches the message id back on, as the error handler is shared and a silenced warning would
    // carry over into later tests.
    zvError::getInstance().setEnabled(id, true);
    for (Polygons*& p : held)
        drop(p);
}

TEST(PlanarCollectionManager, ThreadsDrawingAtOnceNeverShareOne)
{
    // Sixteen exceeds the eight threads, each holding one collection at a time, so the fallback is
    // not reached.
    Manager manager(16);
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
    {
        threads.emplace_back(
            [&manager, &shared, t]()
            {
                zvTest::ScopedThreadRouter router("collections");
                Polygons* mine = ZV_NULL;
                for (int round = 0; round < 200; round++)
                {
                    manager.getCollection(mine);
                    // Mark it as this thread's and see that nobody else writes there.
                    const Polygons::PolygonId poly = mine->addPolygon(zvUint32(t), zvUint32(round), 1);
                    for (int spin = 0; spin < 20; spin++)
                    {
                        // A second user of this collection would show up as a foreign plane id, a
                        // different first polygon or a second polygon.
                        if (mine->getPolygon(poly).getSupportPlaneId() != zvUint32(t) ||
                            mine->getFirstPolygonId() != poly || mine->getNextPolygonId(poly) != 0)
                            shared++;
                        // Yielding while the collection is held gives other threads the chance to
                        // draw the same one.
                        std::this_thread::yield();
                    }
                    mine->removeReference();
                    mine = ZV_NULL;
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(shared.load(), 0);
    // At most eight are held at once, so a ninth would mean that an idle collection was
    // overlooked.
    EXPECT_LE(manager.getNumCollections(), 8);
}
