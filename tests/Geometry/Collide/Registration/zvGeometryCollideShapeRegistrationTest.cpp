// The shape root's start-up comes with the geometry collide library: its
// listed type info gets its table, its layouts follow the planar ones.

#include <Geometry/Internal/Types/zvcdShapeReflection.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Internal/Types/zvcdShape.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

TEST(zvcdShapeRegistration, StartUpFillsTheTypeInfoTableTheLayoutsAndTheColour)
{
    zvModuleRegistration::registerModule();
    EXPECT_EQ(zvcdShapeTypeInfo.getVtable(), zvcdShape_getVtable());
    EXPECT_EQ(zvcdShapeTypeInfo.getSize(), int(sizeof(zvcdShape)));
    EXPECT_EQ(zvcdCollideTrackerColor, 0x70FFFFFFu);

    // The shape root's rows come last in the scope, after the planar ones (the tracker lists the
    // latest registration first).
    std::vector<std::string> collideLayouts;
    for (const auto* n = zvMemoryTracker::getRegisteredTypes(); n != nullptr; n = n->m_next)
        if (std::string(n->m_definition->m_scope) == "zvcdCollide")
            collideLayouts.insert(collideLayouts.begin(), n->m_definition->m_typeName);
    ASSERT_LE(4u, collideLayouts.size());
    const std::vector<std::string> last(collideLayouts.end() - 4, collideLayouts.end());
    EXPECT_EQ(last, (std::vector<std::string>{"zvcdShapeType", "zvcdShapeDispatchType", "zvcdShapeInfoCodecType",
                                              "zvcdShape"}));
    EXPECT_NE(std::find(collideLayouts.begin(), collideLayouts.end(), "zvcdPlanarEntity"), collideLayouts.end());

    // A loaded shape gets its table back and keeps every stored byte.
    zvcdShape original(zvcdShapeType::BOX);
    original.m_bitsPerKey = 7;
    alignas(zvcdShape) unsigned char bytes[sizeof(zvcdShape)];
    std::memcpy(bytes, static_cast<const void*>(&original), sizeof(bytes));
    std::memset(bytes, 0, sizeof(void*));
    zvcdShapeTypeInfo.m_finishLoadedObjectFunction(bytes, 1);
    EXPECT_EQ(std::memcmp(bytes, static_cast<const void*>(&original), sizeof(bytes)), 0);
    zvcdShapeTypeInfo.m_cleanupLoadedObjectFunction(bytes);
}
