#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include "../zvReflectionTestClasses.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvReflTest;

TEST(zvVtableClassRegistry, RegisterLookupAndOverwrite)
{
    zvVtableClassRegistry reg;
    const void* shapeTable = vtableOf<Shape>();
    const void* circleTable = vtableOf<Circle>();
    EXPECT_EQ(reg.getClassFromVtable(shapeTable), nullptr);

    zvTest::MessageCapture cap;
    reg.registerVtable(shapeTable, &shapeClass());
    reg.registerVtable(shapeTable, &shapeClass());
    EXPECT_TRUE(cap.lines().empty()) << "same pair twice is silent";
    reg.registerVtable(shapeTable, &circleClass());
    EXPECT_TRUE(cap.contains("Vtable already registered for zvReflTestShape"));
    EXPECT_TRUE(cap.hasId(0xABCDABCD));
    EXPECT_EQ(reg.getClassFromVtable(shapeTable), &circleClass()) << "the later class wins";

    cap.clear();
    reg.registerVtable(ZV_NULL, &pointClass());
    EXPECT_TRUE(cap.contains("Nonvirtual classes should not be registered"));

    reg.registerVtable(circleTable, &circleClass());
    Circle c;
    EXPECT_EQ(reg.getClassFromVirtualInstance(&c), &circleClass());
    zvArray<const zvClass*> all;
    reg.getAll(all);
    EXPECT_EQ(all.getSize(), reg.getNumRegistered());

    zvVtableClassRegistry other;
    other.merge(reg);
    EXPECT_EQ(other.getClassFromVirtualInstance(&c), &circleClass());
    EXPECT_EQ(other.getNumRegistered(), reg.getNumRegistered());
}

TEST(zvVtableClassRegistry, RegisterListStopsAtFirstNull)
{
    const zvTypeInfo shapeInfo("zvReflTestShape", "!zvReflTestShape", ZV_NULL, ZV_NULL, vtableOf<Shape>(),
                               sizeof(Shape));
    const zvTypeInfo pointInfo("zvReflTestPoint", "!zvReflTestPoint", ZV_NULL, ZV_NULL, ZV_NULL, sizeof(Point));
    const zvTypeInfo circleInfo("zvReflTestCircle", "!zvReflTestCircle", ZV_NULL, ZV_NULL, vtableOf<Circle>(),
                                sizeof(Circle));
    const zvTypeInfo* infos[] = {&pointInfo, &shapeInfo, &circleInfo, ZV_NULL};
    const zvClass* classes[] = {&pointClass(), &shapeClass(), ZV_NULL, &circleClass()};
    zvVtableClassRegistry reg;
    reg.registerList(infos, classes);
    EXPECT_EQ(reg.getNumRegistered(), 1) << "the plain class is skipped, the walk ends at the null class";
    EXPECT_EQ(reg.getClassFromVtable(vtableOf<Shape>()), &shapeClass());
}

TEST(zvVtableClassRegistry, SingletonCreationFunctions)
{
    zvReferencedObject* regs[] = {zvVtableClassRegistry::create(), zvTypeInfoRegistry::create(),
                                  zvDefaultClassNameRegistry::create()};
    for (zvReferencedObject* r : regs)
    {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_memSizeAndRefCount, 0xFFFF0001u);
    }
    EXPECT_STREQ(static_cast<zvDefaultClassNameRegistry*>(regs[2])->getName(), "zv_2014.1.0-r1");
    EXPECT_EQ(static_cast<zvTypeInfoRegistry*>(regs[1])->getFinishFlag(), 1);
    for (zvReferencedObject* r : regs)
    {
        r->removeReference();
    }
}

namespace
{
    int s_finished = 0;
    int s_finishFlag = -1;
    int s_cleaned = 0;
    void finishPoint(void*, int flag)
    {
        ++s_finished;
        s_finishFlag = flag;
    }
    void cleanupPoint(void*)
    {
        ++s_cleaned;
    }
} // namespace

TEST(zvTypeInfoRegistry, FinishAndCleanupByName)
{
    const zvTypeInfo info("zvReflTestPoint", "!zvReflTestPoint", finishPoint, cleanupPoint, ZV_NULL, sizeof(Point));
    zvTypeInfoRegistry reg(1, 1);
    reg.registerTypeInfo(&info);
    Point p = {};
    s_finished = s_cleaned = 0;
    EXPECT_EQ(reg.getTypeInfo("zvReflTestPoint"), &info);
    EXPECT_EQ(reg.finishLoadedObject(&p, "zvReflTestPoint"), &info);
    EXPECT_EQ(s_finished, 1);
    EXPECT_EQ(s_finishFlag, 1);
    EXPECT_EQ(reg.finishLoadedObject(&p, "Unknown"), nullptr);
    EXPECT_EQ(s_finished, 1);

    EXPECT_EQ(reg.cleanupLoadedObject(&p, "zvReflTestPoint"), &info);
    EXPECT_EQ(s_cleaned, 1);
    zvTest::MessageCapture cap;
    EXPECT_EQ(reg.cleanupLoadedObject(&p, "Unknown"), nullptr);
    EXPECT_TRUE(cap.contains("Class Unknown not found in zvCleanupLoadedObjectRegistry. Has it been registered?"));
    EXPECT_TRUE(cap.hasId(0x4E34EA5F));
}

TEST(zvDynamicClassNameRegistry, FindByName)
{
    zvDefaultClassNameRegistry reg;
    const zvClass* list[] = {&pointClass(), &shapeClass(), ZV_NULL};
    reg.registerList(list);
    EXPECT_EQ(reg.getClassByName("zvReflTestShape"), &shapeClass());
    EXPECT_EQ(reg.getClassByName("zvReflTestCircle"), nullptr);
    EXPECT_EQ(reg.getClassByName(ZV_NULL), nullptr);
}
