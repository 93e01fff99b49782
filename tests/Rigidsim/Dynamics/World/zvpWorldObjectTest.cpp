/*
 * Checks the object base class through a minimal concrete subclass: construction, owner offsets,
 * the property list, access marks, destruction and loading in place. Tests read fields directly
 * and count reports by message id, since a refused call here shows itself by a report and an
 * unchanged object. Objects on the stack or in raw storage are marked not owned before their
 * destructor runs, and a world pointer set by hand is cleared again, because destroying an object
 * that still has one is itself reported.
 */
#include <Rigidsim/Dynamics/World/zvpWorldObject.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Supplies the motion state override so that the base can be instantiated. The constructor
    // taking the finish flag is the one for objects whose bytes are already in place, as in the
    // load test.
    class TestObject : public zvpWorldObject
    {
    public:
        explicit TestObject(const zvpShape* shape = ZV_NULL, BroadPhaseType type = BROAD_PHASE_ENTITY)
            : zvpWorldObject(shape, type)
        {
        }
        explicit TestObject(zvFinishFlag f) : zvpWorldObject(f) {}
        zvMotionState* getMotionState() override { return ZV_NULL; }
    };

    zvSimplePropertyValue value(zvUint64 v)
    {
        return zvSimplePropertyValue{v};
    }

    // Copies the properties out in stored order, so comparing the result checks their order as
    // well as their keys and values.
    std::vector<std::pair<zvUint32, zvUint64>> contents(const zvpWorldObject& o)
    {
        std::vector<std::pair<zvUint32, zvUint64>> out;
        for (const zvSimpleProperty& p : o.m_properties)
            out.emplace_back(p.m_key, p.m_value.m_data);
        return out;
    }
} // namespace

TEST(zvpWorldObject, ConstructionSetsTheCollidableAndOffsets)
{
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    {
        const TestObject o(sphere, zvpWorldObject::BROAD_PHASE_PHANTOM);
        EXPECT_EQ(0xFFFF0001u, o.m_memSizeAndRefCount);
        // One reference comes from `new` and one is held by the object. The count is back at 1
        // after the block, which leaves the final removeReference to free the sphere.
        EXPECT_EQ(2, sphere->getReferenceCount());
        EXPECT_EQ(ZV_NULL, o.m_world);
        EXPECT_EQ(0u, o.m_userData);
        const zvpLinkedCollidable& c = o.m_collidable;
        EXPECT_EQ(sphere, c.getShape());
        EXPECT_EQ(ZV_INVALID_SHAPE_KEY, c.getShapeKey());
        EXPECT_EQ(ZV_NULL, c.getMotionState());
        EXPECT_EQ(ZV_NULL, c.getParent());
        EXPECT_EQ(&o, c.getOwner()) << "owner offset " << int(c.m_ownerOffset);
        // The owner is kept as a byte distance from the collidable and not as a pointer. The
        // collidable lies 32 bytes into the object, so -32 leads back to its start; moving the
        // member changes this number.
        EXPECT_EQ(-32, c.m_ownerOffset);
        EXPECT_EQ(&c, c.m_broadPhaseHandle.getOwner());
        EXPECT_EQ(0u, c.m_broadPhaseHandle.m_id);
        EXPECT_EQ(zvpWorldObject::BROAD_PHASE_PHANTOM, c.m_broadPhaseHandle.getType());
        EXPECT_EQ(-1, c.m_broadPhaseHandle.m_objectQualityType);
        EXPECT_EQ(0u, c.m_broadPhaseHandle.m_collisionFilterInfo);
        EXPECT_FALSE(c.m_boundingVolumeData.isValid());
        EXPECT_EQ(1u, c.m_boundingVolumeData.m_min[0]);
        EXPECT_EQ(-1.0f, c.m_allowedPenetrationDepth);
        EXPECT_EQ(8, c.m_forceCollideOntoPpu);
        EXPECT_EQ(0, c.m_shapeSizeOnSpu);
        EXPECT_TRUE(c.getCollisionEntries().isEmpty());
        EXPECT_EQ(zvMultiThreadCheck::UNMARKED, o.m_multiThreadCheck.getThreadId());
        EXPECT_EQ(0, o.m_multiThreadCheck.getMarkCount());
        EXPECT_EQ(ZV_NULL, o.m_name.cString());
        EXPECT_TRUE(o.m_properties.isEmpty());
        // Comes after all the checks, so these see the object just as its constructor left it. The
        // cast is needed because o is const.
        const_cast<TestObject&>(o).setNotOwned();
    }
    EXPECT_EQ(1, sphere->getReferenceCount()) << "the destructor releases the shape";
    sphere->removeReference();

    TestObject bare;
    EXPECT_EQ(ZV_NULL, bare.m_collidable.getShape()) << "a null shape adds no reference";
    bare.setNotOwned();
}

TEST(zvpWorldObject, OffsetsThatDoNotFitAreReportedAndNotStored)
{
    // Owners up to 256 bytes either side stay inside one block.
    alignas(16) unsigned char arena[768];
    // With the object 256 bytes into the arena its collidable sits at 288, so the addresses tried
    // below, from base - 128 at 160 to base + 127 at 415, all lie inside the array.
    TestObject* o = new (arena + 256) TestObject;
    o->setNotOwned();
    zvpLinkedCollidable& c = o->m_collidable;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&c);
    zvTest::MessageCapture capture;
    // The accepted distances run from -127 to 126: 127 and -128 are refused here, while 126 and,
    // for the handle, -127 are stored further down.
    EXPECT_FALSE(zvpWorldObject::setCollidableOwnerOffset(c, base + 127));
    EXPECT_FALSE(zvpWorldObject::setCollidableOwnerOffset(c, base - 128));
    EXPECT_EQ(2, capture.countId(0xF0232323));
    EXPECT_EQ(-32, c.m_ownerOffset) << "left as it was";
    EXPECT_TRUE(zvpWorldObject::setCollidableOwnerOffset(c, base + 126));
    EXPECT_EQ(126, c.m_ownerOffset);

    zvpTypedBroadPhaseHandle& handle = c.m_broadPhaseHandle;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(&handle);
    // The constructor has already stored a good offset, so the placeholder is put back first;
    // otherwise the check after the refused calls could not show that it survives them.
    handle.m_ownerOffset = zvpTypedBroadPhaseHandle::OFFSET_INVALID;
    EXPECT_FALSE(zvpWorldObject::setBroadPhaseHandleOwnerOffset(handle, h + 127));
    // -200 does not fit a signed byte: cut down to one it would read 56 and lead to a wrong owner,
    // hence the refusal.
    EXPECT_FALSE(zvpWorldObject::setBroadPhaseHandleOwnerOffset(handle, h - 200));
    EXPECT_EQ(2, capture.countId(0xFE456F34));
    EXPECT_EQ(zvpTypedBroadPhaseHandle::OFFSET_INVALID, handle.m_ownerOffset)
        << "the placeholder stays, so the dispatcher skips the handle";
    EXPECT_TRUE(zvpWorldObject::setBroadPhaseHandleOwnerOffset(handle, h - 127));
    EXPECT_EQ(-127, handle.m_ownerOffset);
    // The object was built in the arena by placement new, so its destructor is called by hand and
    // nothing is freed.
    o->~TestObject();
}

TEST(zvpWorldObject, PropertyMessages)
{
    TestObject o;
    o.setNotOwned();
    o.addProperty(1, value(10));
    o.addProperty(2, value(20));
    o.addProperty(3, value(30));
    zvTest::MessageCapture capture;
    // Adding a key that is already there keeps the old value: 2 still maps to 20, not 99.
    o.addProperty(2, value(99));
    EXPECT_EQ(1, capture.countId(0x26CA3B52));
    EXPECT_EQ((std::vector<std::pair<zvUint32, zvUint64>>{{1, 10}, {2, 20}, {3, 30}}), contents(o)) << "unchanged";

    EXPECT_EQ(20u, o.removeProperty(2).m_data);
    EXPECT_EQ((std::vector<std::pair<zvUint32, zvUint64>>{{1, 10}, {3, 30}}), contents(o)) << "order kept";
    // A missing key yields 0 and a report. The value alone cannot tell this from a stored 0.
    EXPECT_EQ(0u, o.removeProperty(2).m_data);
    EXPECT_EQ(1, capture.countId(0x62EE448B));
    // Editing does not add a missing key, so the size stays at 2.
    o.editProperty(2, value(5));
    EXPECT_EQ(1, capture.countId(0x6C6F226B));
    EXPECT_EQ(2, o.m_properties.getSize());
    EXPECT_EQ(0u, o.m_properties[0].m_alignmentPadding);
}

// Runs random operations on the object and on a plain vector of pairs side by side, comparing both
// after each step. The fixed seed makes a failing step repeatable.
TEST(zvpWorldObject, PropertiesFollowAVectorModel)
{
    std::mt19937 rng(3407);
    TestObject o;
    o.setNotOwned();
    std::vector<std::pair<zvUint32, zvUint64>> model;
    const auto find = [&](zvUint32 key)
    { return std::find_if(model.begin(), model.end(), [&](const auto& p) { return p.first == key; }); };
    zvTest::MessageCapture capture;
    for (int step = 0; step < 2000; ++step)
    {
        // Only 12 keys, so that over 2000 steps both present and absent keys come up for the
        // operations.
        const zvUint32 key = rng() % 12;
        const zvUint64 v = rng();
        // Looked up before the operation. The iterator stays usable because the model changes at
        // most once per step, after the last read through it.
        const auto it = find(key);
        const bool present = it != model.end();
        // Emptied each step, so the counts below belong to this step's operation alone.
        capture.clear();
        switch (rng() % 4)
        {
        case 0:
            o.addProperty(key, value(v));
            if (!present)
                model.emplace_back(key, v);
            EXPECT_EQ(present ? 1 : 0, capture.countId(0x26CA3B52));
            break;
        case 1:
        {
            const zvUint64 removed = o.removeProperty(key).m_data;
            EXPECT_EQ(present ? it->second : 0u, removed);
            if (present)
                model.erase(it);
            EXPECT_EQ(present ? 0 : 1, capture.countId(0x62EE448B));
            break;
        }
        case 2:
            o.editProperty(key, value(v));
            if (present)
                it->second = v;
            EXPECT_EQ(present ? 0 : 1, capture.countId(0x6C6F226B));
            break;
        default:
            // Setting covers both cases, overwriting a present key in place or appending a new
            // one, and so reports nothing.
            o.setProperty(key, value(v));
            if (present)
                it->second = v;
            else
                model.emplace_back(key, v);
            EXPECT_TRUE(capture.lines().empty());
            break;
        }
        // Stops at the first difference, since the two lists would stay apart in later steps.
        ASSERT_EQ(model, contents(o)) << "step " << step;
    }
}

TEST(zvpWorldObject, BaseShapeOperationsAssertAndAnswerDone)
{
    TestObject o;
    o.setNotOwned();
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpWorldObject::DONE, o.setShape(ZV_NULL));
    EXPECT_EQ(zvpWorldObject::DONE, o.updateShape(ZV_NULL));
    EXPECT_EQ(2, capture.countId(0xAD45FE22));
}

TEST(zvpWorldObject, DestroyingAnObjectInAWorldAsserts)
{
    zvTest::TestWorld world;
    TestObject* o = new TestObject;
    // The object is never added to the world; the pointer alone is enough to trigger the report on
    // destruction.
    o->m_world = &*world;
    zvTest::MessageCapture capture;
    world->markForWrite();
    o->removeReference(); // the report, then the object is freed as usual
    world->unmarkForWrite();
    EXPECT_EQ(1, capture.countId(0x3933B5A9));
}

TEST(zvpWorldObject, WriteMarkUnderARecursiveWorldReadMarkAsserts)
{
    zvTest::TestWorld world;
    TestObject o;
    o.setNotOwned();
    o.m_world = &*world;
    world->markForRead();
    {
        zvTest::MessageCapture capture;
        o.markForWrite();
        EXPECT_EQ(1, capture.countId(0x0F0213DE));
        o.checkReadAccess();
        // The one line counted is the report from markForWrite above, so the read check added
        // none.
        EXPECT_EQ(1, capture.count("[0x")) << "a recursive read mark on the world stands for the object's";
    }
    o.m_multiThreadCheck.unmarkForWrite();
    world->unmarkForRead();
    world->markForWrite();
    {
        zvTest::MessageCapture capture;
        o.markForWrite();
        o.checkWriteAccess();
        o.m_multiThreadCheck.unmarkForWrite();
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    world->unmarkForWrite();
    // Cleared before o goes out of scope, or its destructor would report an object still in a
    // world.
    o.m_world = ZV_NULL;
}

TEST(zvpWorldObject, LoadedObjectDropsTheBoxCacheWithOneWarning)
{
    // Switched on again first, because a warning given once per run may have been used up already.
    zvError::getInstance().setEnabled(int(0xAD836432), true);
    zvTest::MessageCapture capture;
    for (int run = 0; run < 2; ++run)
    {
        alignas(TestObject) unsigned char storage[sizeof(TestObject)];
        TestObject* o = new (storage) TestObject;
        o->setNotOwned();
        zvpCollidable::BoundingVolumeData& d = o->m_collidable.m_boundingVolumeData;
        // Loaded bytes: a stale cache and owner offsets, a mark and entries of the saving process.
        d.m_min[0] = 0, d.m_max[0] = 5;
        d.m_numChildShapeAabbs = 3;
        // An address that must not be read or freed: loading has to drop the pointer, not release
        // what it points to.
        d.m_childShapeAabbs = reinterpret_cast<zvAabbUint32*>(0x1000);
        o->m_collidable.m_ownerOffset = 5;
        o->m_collidable.m_broadPhaseHandle.m_ownerOffset = 9;
        std::memset(static_cast<void*>(&o->m_multiThreadCheck), 0x5A, sizeof(zvMultiThreadCheck));
        // Wipes the virtual table pointer at the start of the object. zvFinishInPlace has to
        // restore it before the virtual getMotionState call below can work.
        std::memset(storage, 0, sizeof(void*));
        zvFinishInPlace<TestObject>(storage, 1);
        o->finishLoadedObject(1);

        EXPECT_EQ(ZV_NULL, d.m_childShapeAabbs);
        EXPECT_EQ(0, d.m_numChildShapeAabbs);
        EXPECT_FALSE(d.isValid());
        EXPECT_EQ(-32, o->m_collidable.m_ownerOffset);
        EXPECT_EQ(&o->m_collidable, o->m_collidable.m_broadPhaseHandle.getOwner());
        EXPECT_EQ(zvMultiThreadCheck::UNMARKED, o->m_multiThreadCheck.getThreadId());
        EXPECT_TRUE(o->m_collidable.getCollisionEntries().isEmpty());
        EXPECT_EQ(ZV_NULL, o->getMotionState()) << "virtual table restored";
        o->~TestObject();
    }
    EXPECT_EQ(1, capture.countId(0xAD836432)) << "once per run";
}

TEST(zvpWorldObject, EditChecksReadAccessOnlyInAWorldWithAPropertyLock)
{
    // One case: whether the world has the property lock, the check mode passed to the edit, and
    // whether an access report is expected. Only lock and enabled checks together give one.
    struct Row
    {
        bool m_withLock;
        zvpWorldObject::MtChecks m_mtCheck;
        bool m_checks;
    };
    const Row rows[] = {
        {true, zvpWorldObject::MULTI_THREADING_CHECKS_ENABLE, true},
        {true, zvpWorldObject::MULTI_THREADING_CHECKS_IGNORE, false},
        {false, zvpWorldObject::MULTI_THREADING_CHECKS_ENABLE, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.m_withLock << row.m_mtCheck);
        zvTest::TestWorld::Options options;
        options.m_withSections = row.m_withLock;
        zvTest::TestWorld world(options);
        TestObject o;
        o.setNotOwned();
        // Added while the object has no world and before the capture starts, so a report counted
        // below can only come from the edit.
        o.addProperty(4, value(1));
        o.m_world = &*world;
        o.lockProperty();
        zvTest::MessageCapture capture;
        o.editProperty(4, value(2), row.m_mtCheck); // neither the world nor the object is marked
        EXPECT_EQ(row.m_checks, capture.count("[0x") > 0) << capture.text();
        // The new value is stored in every row, also where the access check reports.
        EXPECT_EQ(2u, o.m_properties[0].m_value.m_data);
        o.unlockProperty();
        o.m_world = ZV_NULL;
    }
}
