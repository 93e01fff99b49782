/*
 * Checks that a shape's virtual table can be replaced in place by a rebuild function registered
 * for its type, without losing its data. One test patches a shape before and after registration;
 * the other uses a type beyond the table's range. The registrations are shared state, so a test
 * that adds one has to remove it again.
 */
#include <Geometry/Internal/Util/ShapeVirtualTable/zvcdShapeVirtualTableUtil.h>

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <new>

namespace
{
    class Plain : public zvcdShape
    {
    public:
        Plain() : zvcdShape(zvcdShapeType::SPHERE) {}
        explicit Plain(zvFinishFlag f) : zvcdShape(f) {}
        virtual int kind() const { return 1; }
        int m_payload = 7;
    };

    /// The table a sphere should have: same layout, other behaviour.
    class Patched : public Plain
    {
    public:
        explicit Patched(zvFinishFlag f) : Plain(f) {}
        int kind() const override { return 2; }
    };

    // Has the signature the registry expects and ends with a Patched object at the same address.
    void rebuildPatched(void* object, int flag)
    {
        zvFinishInPlace<Patched>(object, flag);
    }
} // namespace

TEST(zvcdShapeVirtualTableUtil, PatchRebuildsTheRegisteredTablesAndKeepsTheData)
{
    // The rebuilt object is reached through laundered storage: the old name may not see the new tables.
    alignas(Patched) unsigned char storage[sizeof(Patched)];
    Plain* shape = new (storage) Plain;
    shape->setNotOwned();
    // Relies on no function being registered for SPHERE at this point.
    EXPECT_FALSE(zvcdShapeVirtualTableUtil::patchVirtualTable(shape)) << "no entry: nothing changes";
    EXPECT_EQ(1, std::launder(reinterpret_cast<Plain*>(storage))->kind());

    zvcdShapeVirtualTableUtil::registerRebuildFunction(zvcdShapeType::SPHERE, rebuildPatched);
    // Differs from the initial 7, so a rebuild that reset the field would be noticed.
    shape->m_payload = 42;
    EXPECT_TRUE(zvcdShapeVirtualTableUtil::patchVirtualTable(shape));
    const Plain* patched = std::launder(reinterpret_cast<Plain*>(storage));
    EXPECT_EQ(2, patched->kind());
    EXPECT_EQ(42, patched->m_payload);
    EXPECT_EQ(zvcdShapeType::SPHERE, patched->getType());
    // Clears the shared entry, so that later lookups for SPHERE find none.
    zvcdShapeVirtualTableUtil::registerRebuildFunction(zvcdShapeType::SPHERE, ZV_NULL);
    // Placement new gives no automatic destruction, so the destructor is called by hand.
    patched->~Plain();
}

TEST(zvcdShapeVirtualTableUtil, TypesPastTheTableAreReportedAndLeftAlone)
{
    Plain shape;
    shape.setNotOwned();
    shape.setType(zvcdShapeType::BV_TREE); // 22
    zvTest::MessageCapture capture;
    EXPECT_FALSE(zvcdShapeVirtualTableUtil::patchVirtualTable(&shape));
    EXPECT_TRUE(capture.hasId(0x63E07B56));
    EXPECT_EQ(1, shape.kind());
    zvcdShapeVirtualTableUtil::registerRebuildFunction(zvcdShapeType::BV_TREE, rebuildPatched);
    // One report comes from the patch attempt and the second from the refused registration.
    EXPECT_EQ(2, capture.countId(0x63E07B56));
    EXPECT_EQ(ZV_NULL, zvcdShapeVirtualTableUtil::getRebuildFunction(22));
}
