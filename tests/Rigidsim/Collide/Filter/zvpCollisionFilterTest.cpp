/*
 * Checks which pairs of bodies the collision filters let through, and that filters restored from
 * raw bytes answer as the live ones did. Most checks pack a filter info value into two temporary
 * collidables and ask the filter about them. The group filter decides by layer tables and system
 * groups, the filter list by asking its members in turn, and the convex list filter by the type
 * masks of the dispatcher in its input. The last test copies live filters into zeroed storage,
 * clears their table pointers and lets the registered type infos set them again.
 */
#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>
#include <Rigidsim/Collide/Filter/List/zvpCollisionFilterList.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    zvpCollidable& withInfo(zvpCollidable& c, zvUint32 info)
    {
        // The same object is returned, so the call can be nested directly in a filter query.
        c.getBroadPhaseHandle()->setCollisionFilterInfo(info);
        return c;
    }

    bool collide(const zvpCollisionFilter& f, zvUint32 a, zvUint32 b)
    {
        // The collidables have no shape, which is enough as long as the filter asked reads nothing
        // but their filter info.
        zvpCollidable ca, cb;
        return f.isCollisionEnabled(withInfo(ca, a), withInfo(cb, b));
    }

    /// Refuses one layer, remembering the order it was asked in.
    struct RefuseLayer : public zvpNullCollisionFilter
    {
        RefuseLayer(int layer, std::vector<int>* order) : m_layer(layer), m_order(order) {}
        bool isCollisionEnabled(const zvpCollidable& a, const zvpCollidable& b) const override
        {
            // The layer is recorded before the decision, so a refusal shows up in the order too.
            // The vector belongs to the test and has to outlive the filters that point to it.
            m_order->push_back(m_layer);
            return int(a.getBroadPhaseHandle()->getCollisionFilterInfo()) != m_layer &&
                   int(b.getBroadPhaseHandle()->getCollisionFilterInfo()) != m_layer;
        }
        using zvpNullCollisionFilter::isCollisionEnabled;
        int m_layer;
        std::vector<int>* m_order;
    };
} // namespace

TEST(zvpGroupFilter, LayersCollideUnlessDisabled)
{
    zvpGroupFilter f;
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            ASSERT_TRUE(collide(f, a, b));
    // One call clears both directions, so (5, 3) is refused as well, while a layer's collision
    // with itself is a separate bit and stays on.
    f.disableLayerCollision(3, 5);
    EXPECT_FALSE(collide(f, 3, 5));
    EXPECT_FALSE(collide(f, 5, 3));
    EXPECT_TRUE(collide(f, 3, 3));
    f.enableLayerCollision(5, 3);
    EXPECT_TRUE(collide(f, 3, 5));

    // Layer 2 is cut off from 6 and 7, but 6 and 7 still collide because both are on the same side
    // of the call. Enabling 7 against 2 below gives back just that pair, with the sides swapped.
    f.disableLayerCollisionMasks(1u << 2, (1u << 6) | (1u << 7));
    EXPECT_FALSE(collide(f, 7, 2));
    EXPECT_TRUE(collide(f, 7, 6));
    f.enableLayerCollisionMasks(1u << 7, 1u << 2);
    EXPECT_TRUE(collide(f, 2, 7));

    zvTest::MessageCapture capture;
    f.disableLayerCollision(0, 4);
    EXPECT_TRUE(capture.hasId(0x4AB45935));
    EXPECT_FALSE(collide(f, 0, 4)) << "the bits are cleared after the report";
    // The snapshot is taken after the layer 0 change, so the byte comparison covers only the two
    // calls with layers 32 and -1.
    const zvpGroupFilter before = f;
    f.enableLayerCollision(32, 1);
    f.disableLayerCollision(1, -1);
    EXPECT_TRUE(capture.hasId(0x66C2B6FD));
    EXPECT_TRUE(capture.hasId(0x234FB60B));
    EXPECT_EQ(0, std::memcmp(before.m_collisionLookupTable, f.m_collisionLookupTable, sizeof(f.m_collisionLookupTable)))
        << "layers outside 0..31 change nothing";
}

TEST(zvpGroupFilter, SystemGroupsCollideBySubsystem)
{
    zvpGroupFilter f;
    // Layers 1 and 2 are disabled so that the cases can tell which rule decided: a pair on these
    // layers can collide only if the system group overrides the layer table.
    f.disableLayerCollision(1, 2);
    struct Case
    {
        const char* name;
        zvUint32 a, b;
        bool collides;
    };
    // The arguments are layer, system group, subsystem and the subsystem refused. In the second
    // case B refuses 1 and A is subsystem 1, so they don't collide. The fifth has a matching
    // refusal of 2, but group 0 ignores it and layers 1 and 3 are enabled.
    const Case cases[] = {
        {"same group, different subsystems", zvpGroupFilter::calcFilterInfo(1, 7, 1, 0),
         zvpGroupFilter::calcFilterInfo(2, 7, 2, 0), true},
        {"B refuses A's subsystem", zvpGroupFilter::calcFilterInfo(1, 7, 1, 0),
         zvpGroupFilter::calcFilterInfo(2, 7, 2, 1), false},
        {"A refuses B's subsystem", zvpGroupFilter::calcFilterInfo(1, 7, 1, 2),
         zvpGroupFilter::calcFilterInfo(1, 7, 2, 0), false},
        {"group 0 uses the layers", zvpGroupFilter::calcFilterInfo(1, 0, 1, 0),
         zvpGroupFilter::calcFilterInfo(2, 0, 2, 0), false},
        {"group 0, refusing subsystem ignored", zvpGroupFilter::calcFilterInfo(1, 0, 1, 2),
         zvpGroupFilter::calcFilterInfo(3, 0, 2, 1), true},
        {"different groups use the layers", zvpGroupFilter::calcFilterInfo(1, 7, 1, 2),
         zvpGroupFilter::calcFilterInfo(3, 8, 2, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.collides, collide(f, c.a, c.b)) << c.name;
}

TEST(zvpCollisionFilterList, AsksLastToFirstAndStopsAtARefusal)
{
    std::vector<int> order;
    RefuseLayer* a = new RefuseLayer(1, &order);
    RefuseLayer* b = new RefuseLayer(2, &order);
    RefuseLayer* c = new RefuseLayer(3, &order);
    {
        zvpCollisionFilterList empty;
        EXPECT_TRUE(collide(empty, 1, 2));
    }
    const zvpCollisionFilter* filters[] = {a, b, c};
    zvpCollisionFilterList list(filters, 3);
    // The list takes its own reference to each filter, on top of the one the test holds.
    EXPECT_EQ(2, a->getReferenceCount());
    EXPECT_TRUE(collide(list, 5, 6));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), order);
    order.clear();
    EXPECT_FALSE(collide(list, 2, 6));
    // Filter 2 refuses, so filter 1 is never asked.
    EXPECT_EQ((std::vector<int>{3, 2}), order);

    list.removeCollisionFilter(a);
    // The test's own reference keeps the removed filter alive, so it can be passed to the second
    // removal, which is reported because the list no longer has it.
    EXPECT_EQ(1, a->getReferenceCount());
    ASSERT_EQ(2, list.getCollisionFilters().getSize());
    // Removal doesn't keep the order: {a, b, c} becomes {c, b}, so the order in which filters are
    // asked changes too.
    EXPECT_EQ(c, list.getCollisionFilters()[0]) << "the last filter moves into the removed one's place";
    zvTest::MessageCapture capture;
    list.removeCollisionFilter(a);
    EXPECT_TRUE(capture.hasId(0x509F9D0D));
    a->removeReference();
    b->removeReference();
    c->removeReference();
}

TEST(zvpDefaultConvexListFilter, TreesMakeAList)
{
    zvpCollisionDispatcher* d = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
    zvpRegisterAlternateShapeTypes(d);
    zvpCollisionInput input;
    input.m_dispatcher = d;
    zvpBoxShape box(zvVector4f(1, 1, 1, 0));
    zvpSphereShape sphere(1.0f);
    zvTransformf identity;
    identity.setIdentity();
    zvpCdBody list(&box, &identity), other(&sphere, &identity);
    const zvpDefaultConvexListFilter f;
    EXPECT_EQ(zvpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL, f.getConvexListCollisionType(list, other, input));
    // A type that counts as a tree.
    d->m_hasAlternateType[zvcdShapeType::SPHERE] |= zvUint64(1) << zvcdShapeType::BV_TREE;
    // The other body decides: the box being tested is unchanged, and only the sphere's mask gained
    // the BV_TREE bit.
    EXPECT_EQ(zvpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST, f.getConvexListCollisionType(list, other, input));
    d->removeReference();
}

namespace
{
    // The type info a loader finds for a stored class name in the module's list.
    const zvTypeInfo* listedTypeInfo(const char* name)
    {
        // Registration has to run before the list is read. The list ends with a null pointer, and
        // a name that isn't in it gives null, which the callers assert against.
        zvModuleRegistration::registerModule();
        for (const zvTypeInfo* const* t = zvStaticRegistration::getStaticTypeInfoList(); *t != ZV_NULL; ++t)
        {
            if (std::strcmp((*t)->getTypeName(), name) == 0)
                return *t;
        }
        return ZV_NULL;
    }

    // The bytes of a live filter as a file holds them: every table pointer
    // (the object's own and its four query interfaces') zeroed.
    template <typename T> void copyAsLoaded(const T& live, zvTest::ZeroedBlock& block)
    {
        std::memcpy(block.get(), static_cast<const void*>(&live), sizeof(T));
        const char* base = reinterpret_cast<const char*>(&live);
        // Casting to a base moves the pointer to that base's part of the object, so its distance
        // from the start is where that part keeps its table pointer. If two casts give the same
        // place, it is simply cleared twice.
        const void* const interfaces[] = {&live, static_cast<const zvpCollidableCollidableFilter*>(&live),
                                          static_cast<const zvpShapeCollectionFilter*>(&live),
                                          static_cast<const zvpRayShapeCollectionFilter*>(&live),
                                          static_cast<const zvpRayCollidableFilter*>(&live)};
        for (const void* p : interfaces)
            std::memset(static_cast<char*>(block.get()) + (static_cast<const char*>(p) - base), 0, sizeof(void*));
    }

    // A live filter's bytes as loaded, finished by its listed type info and asked through its ray interface
    // whether a ray of layer 3 hits a body of layer 5.
    template <typename T> void expectLoadedRayAnswer(const char* name, const T& live, bool expected)
    {
        SCOPED_TRACE(name);
        const zvTypeInfo* info = listedTypeInfo(name);
        // A failed assertion leaves only this helper, so the checks for the other filters still
        // run.
        ASSERT_NE(ZV_NULL, info);
        zvTest::ZeroedBlock block(sizeof(T));
        copyAsLoaded(live, block);
        info->finishLoadedObject(block.get(), 1);
        EXPECT_EQ(info->getVtable(), *static_cast<const void* const*>(block.get()));
        // The call goes through the table pointer of the ray interface, not the one at the start
        // of the object. Restoring only the first pointer would pass the check above and fail
        // here.
        const zvpRayCollidableFilter& asRay = *static_cast<const T*>(block.get());
        zvpWorldRayCastInput ray;
        ray.m_filterInfo = 3;
        zvpCollidable five;
        EXPECT_EQ(expected, asRay.isCollisionEnabled(ray, withInfo(five, 5)));
        info->cleanupLoadedObject(block.get());
    }
} // namespace

TEST(zvpCollisionFilterTypeInfos, ALoadedFilterAnswersThroughEveryInterfaceAsTheLiveOneDid)
{
    const zvTypeInfo* info = listedTypeInfo("zvpGroupFilter");
    ASSERT_NE(ZV_NULL, info);
    EXPECT_STREQ("!zvpGroupFilter", info->getScopedNameRaw());
    EXPECT_EQ(int(sizeof(zvpGroupFilter)), info->getSize());

    zvpGroupFilter live;
    live.disableLayerCollision(3, 5);
    zvTest::ZeroedBlock block(sizeof(zvpGroupFilter));
    copyAsLoaded(live, block);
    info->finishLoadedObject(block.get(), 1);
    const zvpGroupFilter& loaded = *static_cast<const zvpGroupFilter*>(block.get());
    EXPECT_EQ(info->getVtable(), *static_cast<const void* const*>(block.get()));
    EXPECT_EQ(zvpCollisionFilter::ZV_FILTER_GROUP, int(loaded.m_type));
    // The disabled pair comes from the copied table bytes, so finishing the object must set the
    // table pointers without resetting its data.
    EXPECT_FALSE(collide(loaded, 3, 5));
    EXPECT_TRUE(collide(loaded, 3, 4));
    const zvpRayCollidableFilter& asRay = loaded;
    zvpWorldRayCastInput ray;
    ray.m_filterInfo = 3;
    zvpCollidable five;
    EXPECT_FALSE(asRay.isCollisionEnabled(ray, withInfo(five, 5)));
    info->cleanupLoadedObject(block.get());

    // The null filter and the filter list come back the same way; the convex-list filter gets its table.
    expectLoadedRayAnswer("zvpNullCollisionFilter", zvpNullCollisionFilter(), true);
    // An empty list refuses nothing, so the expected answer is true, as for the null filter.
    expectLoadedRayAnswer("zvpCollisionFilterList", zvpCollisionFilterList(), true);
    const zvTypeInfo* convexInfo = listedTypeInfo("zvpDefaultConvexListFilter");
    ASSERT_NE(ZV_NULL, convexInfo);
    // No live filter is copied here: the block is all zeros, and the check covers only the table
    // pointer that finishing writes.
    zvTest::ZeroedBlock convexBlock(sizeof(zvpDefaultConvexListFilter));
    convexInfo->finishLoadedObject(convexBlock.get(), 0);
    EXPECT_EQ(convexInfo->getVtable(), *static_cast<const void* const*>(convexBlock.get()));
}
