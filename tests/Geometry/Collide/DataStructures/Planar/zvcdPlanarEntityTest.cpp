/*
 * Checks how an entity shares its debugger through reference counts, and how constructing one over
 * loaded bytes resets the debugger pointer.
 */
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntity.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(PlanarEntity, HoldsOneReferenceToItsDebugger)
{
    zvcdPlanarEntityDebugger* debugger = new zvcdPlanarEntityDebugger();
    {
        zvcdPlanarEntity entity(debugger);
        EXPECT_EQ(entity.getDebugger(), debugger);
        // One reference belongs to the creator and one to the entity.
        EXPECT_EQ(debugger->getReferenceCount(), 2);
        zvcdPlanarEntity* other = new zvcdPlanarEntity(entity.getDebugger());
        EXPECT_EQ(debugger->getReferenceCount(), 3);
        // Removing the only reference destroys this entity, which must give its debugger reference
        // back.
        other->removeReference();
        EXPECT_EQ(debugger->getReferenceCount(), 2);

        // The base describes no triangles.
        zvGeometry geometry;
        entity.extractGeometry(geometry);
        EXPECT_EQ(geometry.m_vertices.getSize(), 0);
        EXPECT_EQ(geometry.m_triangles.getSize(), 0);

        entity.setDebugger(ZV_NULL);
        EXPECT_EQ(debugger->getReferenceCount(), 1);
        // Attached again so that leaving the scope tests the destructor's release as well.
        entity.setDebugger(debugger);
    }
    EXPECT_EQ(debugger->getReferenceCount(), 1);
    debugger->removeReference();

    zvcdPlanarEntity none;
    EXPECT_EQ(none.getDebugger(), nullptr);
}

TEST(PlanarEntity, LoadedEntityHasNoDebugger)
{
    // Loaded bytes may hold any pointer there; finishing resets it.
    zvcdPlanarEntity normal;
    zvTest::ZeroedBlock block(sizeof(zvcdPlanarEntity));
    std::memset(block.get(), 0x5A, sizeof(zvcdPlanarEntity));
    zvcdPlanarEntity* loaded = ::new (block.get()) zvcdPlanarEntity(zvFinishFlag{1});
    EXPECT_EQ(loaded->getDebugger(), nullptr);
    // Compares the first word of each object, the virtual table pointer, which must have replaced
    // the 0x5A bytes.
    EXPECT_EQ(*reinterpret_cast<void**>(loaded), *reinterpret_cast<void**>(&normal));
    // Placement new needs an explicit destructor call; the memory itself belongs to the block.
    loaded->~zvcdPlanarEntity();
}
