// Looks the geometry-processing layouts up only by name on the tracker's
// list, so this program names no symbol of the library: its start-up must
// register them on its own.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <gtest/gtest.h>

#include <string>

TEST(zvGeometryProcessingRegistration, TrackerFindsTheConvexHullLayouts)
{
    zvModuleRegistration::registerModule();
    int found = 0;
    for (const zvMemoryTracker::zvTypeRegistrationNode* n = zvMemoryTracker::getRegisteredTypes(); n != ZV_NULL;
         n = n->m_next)
    {
        const zvMemoryTracker::TypeDefinition* t = n->m_definition;
        if (t != ZV_NULL && std::string(t->m_typeName).rfind("zvgpConvexHull", 0) == 0)
        {
            EXPECT_STREQ("zvInternal", t->m_scope) << t->m_typeName;
            ++found;
        }
    }
    // The hull and its five plain types.
    EXPECT_EQ(6, found);
}
