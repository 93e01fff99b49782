/*
 * Checks that a variant pairing an object with its class counts references and settles the class
 * by looking up the object's virtual table. Every test first installs its own registry knowing two
 * classes, since the lookup goes through a global instance. Messages are captured to tell accepted
 * pairings from reported ones.
 */
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Types/zvRefVariant.h>

#include "../Reflection/zvReflectionTestClasses.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvReflTest;

namespace
{
    /// Installs a virtual-table registry with the test classes for one test.
    struct ScopedVtableRegistry
    {
        // Declared first so that it is initialized first, in the order the constructor lists.
        zvVtableClassRegistry* previous;
        zvVtableClassRegistry* reg;
        ScopedVtableRegistry() : previous(zvVtableClassRegistry::s_instance), reg(new zvVtableClassRegistry())
        {
            reg->registerVtable(vtableOf<Shape>(), &shapeClass());
            reg->registerVtable(vtableOf<Circle>(), &circleClass());
            zvVtableClassRegistry::s_instance = reg;
        }
        ~ScopedVtableRegistry()
        {
            // The old registry goes back before this one is released, so the global pointer does
            // not refer to a released object.
            zvVtableClassRegistry::s_instance = previous;
            reg->removeReference();
        }
    };
} // namespace

TEST(zvRefVariant, CountsReferencesAndFindsClass)
{
    ScopedVtableRegistry scope;
    Circle* c = new Circle();
    zvTest::MessageCapture cap;
    {
        zvRefVariant v(c, &shapeClass());
        EXPECT_EQ(c->getReferenceCount(), 2);
        // The variant was given the Shape class, yet it answers with Circle, the class registered
        // for the object's virtual table. Naming the base class brings no report, as the empty
        // capture below confirms.
        EXPECT_EQ(v.getClass(), &circleClass());
        v.set(c, &circleClass());
        EXPECT_EQ(c->getReferenceCount(), 2) << "setting the held object keeps it alive";
        zvRefVariant copy(v);
        EXPECT_EQ(c->getReferenceCount(), 3);
    }
    EXPECT_EQ(c->getReferenceCount(), 1);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // A null object with a null class is a valid empty state and is not reported.
    zvRefVariant empty(ZV_NULL, ZV_NULL);
    EXPECT_EQ(empty.getClass(), nullptr);
    EXPECT_TRUE(cap.lines().empty());
    c->removeReference();
}

TEST(zvRefVariant, ClassCheckReports)
{
    ScopedVtableRegistry scope;
    Shape* s = new Shape();
    zvTest::MessageCapture cap;
    {
        // The reverse of the accepted case: the object is a plain Shape, so claiming the derived
        // Circle is reported.
        zvRefVariant v(s, &circleClass());
        EXPECT_TRUE(cap.hasId(0x28CC2069));
        EXPECT_TRUE(
            cap.contains("The given class 'zvReflTestCircle' is different from object's class 'zvReflTestShape'."));
        // Without clearing, the next check could not be sure it sees only messages from the call
        // to set.
        cap.clear();
        v.set(s, ZV_NULL);
        EXPECT_TRUE(cap.contains("Cannot set variant with zvClass pointer ZV_NULL. Object must be ZV_NULL too."));
    }
    s->removeReference();

    // Its virtual table is not in the scoped registry, so the lookup finds no class for it.
    struct Unregistered : public zvReferencedObject
    {
    } u;
    cap.clear();
    {
        zvRefVariant v(&u, &shapeClass());
        EXPECT_TRUE(cap.hasId(0x204578F6));
        EXPECT_TRUE(cap.contains("is not reference counted or 'zvReflTestShape' is not registered."));
    }
}
