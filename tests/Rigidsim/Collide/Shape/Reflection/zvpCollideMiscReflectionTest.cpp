#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidableBoundingVolumeData.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    // Routes the thread's heap through a recorder for the scope's lifetime.
    struct RecordingHeap : zvTest::RecordingAllocator
    {
        RecordingHeap() : m_saved(&zvMemoryRouter::getInstance().heap())
        {
            zvMemoryRouter::getInstance().setHeap(this);
        }
        ~RecordingHeap() override { zvMemoryRouter::getInstance().setHeap(m_saved); }
        bool freed(const void* p) const
        {
            for (const Event& e : m_events)
                if (!e.m_isAlloc && e.m_ptr == p)
                    return true;
            return false;
        }
        // Every block taken in the scope was given back.
        bool balanced() const
        {
            for (const Event& e : m_events)
                if (e.m_isAlloc && !freed(e.m_ptr))
                    return false;
            return true;
        }
        zvMemoryAllocator* m_saved;
    };

    const void* tableAt(const void* object)
    {
        const void* t;
        std::memcpy(&t, object, sizeof(t));
        return t;
    }

    struct HookCase
    {
        const char* name;
        void (*finish)(void*, int);
        void (*cleanup)(void*);
        const void* (*getVtable)();
        std::size_t size;
        std::function<zvReferencedObject*()> make;
    };

    std::vector<HookCase> hookCases()
    {
        return {
            {"zvpShapeInfo", zvpShapeInfo_finishCtor, zvpShapeInfo_cleanup, zvpShapeInfo_getVtable,
             sizeof(zvpShapeInfo), [] { return new zvpShapeInfo(); }},
            {"zvpRemoveTerminalsTazuModifier", zvpRemoveTerminalsTazuModifier_finishCtor,
             zvpRemoveTerminalsTazuModifier_cleanup, zvpRemoveTerminalsTazuModifier_getVtable,
             sizeof(zvpRemoveTerminalsTazuModifier), [] { return new zvpRemoveTerminalsTazuModifier(); }},
            {"zvpConvexVerticesConnectivity", zvpConvexVerticesConnectivity_finishCtor,
             zvpConvexVerticesConnectivity_cleanup, zvpConvexVerticesConnectivity_getVtable,
             sizeof(zvpConvexVerticesConnectivity), [] { return new zvpConvexVerticesConnectivity(); }},
        };
    }
} // namespace

TEST(zvpCollideMiscReflection, HooksRestoreTablesKeepBytesAndFreeNothing)
{
    for (const HookCase& c : hookCases())
    {
        SCOPED_TRACE(c.name);
        zvReferencedObject* ordinary = c.make();
        EXPECT_EQ(c.getVtable(), tableAt(ordinary));
        EXPECT_EQ(c.getVtable(), c.getVtable());
        for (int flag : {0, 1})
        {
            alignas(16) unsigned char bytes[256];
            ASSERT_LE(c.size, sizeof(bytes));
            std::memcpy(bytes, static_cast<const void*>(ordinary), c.size);
            std::memset(bytes, 0, sizeof(void*));
            c.finish(bytes, flag);
            EXPECT_EQ(0, std::memcmp(bytes, static_cast<const void*>(ordinary), c.size)) << "flag " << flag;
            RecordingHeap heap;
            c.cleanup(bytes);
            EXPECT_TRUE(heap.m_events.empty());
        }
        c.finish(ZV_NULL, 1);
        ordinary->removeReference();
    }
}

TEST(zvpCollideMiscReflection, TypeInfosRegisterByName)
{
    zvTypeInfoRegistry registry;
    registry.registerList(zvTest::moduleTypeInfos());
    for (const HookCase& c : hookCases())
    {
        const zvTypeInfo* info = registry.getTypeInfo(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(std::string("!") + c.name, info->getScopedNameRaw());
        EXPECT_EQ(int(c.size), info->getSize());
        EXPECT_EQ(c.getVtable(), info->getVtable());
    }
}

TEST(zvpCollideMiscReflection, ModifierInterfaceTableIsRestoredToo)
{
    zvpRemoveTerminalsTazuModifier ordinary;
    const std::size_t face = std::size_t(reinterpret_cast<const char*>(static_cast<zvpTazuModifier*>(&ordinary)) -
                                         reinterpret_cast<const char*>(&ordinary));
    ASSERT_GT(face, 0u);
    alignas(16) unsigned char bytes[sizeof(zvpRemoveTerminalsTazuModifier)];
    std::memcpy(bytes, static_cast<const void*>(&ordinary), sizeof(bytes));
    auto* loaded = reinterpret_cast<zvpRemoveTerminalsTazuModifier*>(bytes);
    zvUint32 stored[2] = {(5u << 8) | 0x31u, (9u << 8) | 0x10u};
    loaded->m_removeInfo.setDataUserFree(stored, 2, 2);
    std::memset(bytes, 0, sizeof(void*));
    std::memset(bytes + face, 0, sizeof(void*));

    zvpRemoveTerminalsTazuModifier_finishCtor(bytes, 1);
    EXPECT_EQ(tableAt(&ordinary), tableAt(bytes));
    EXPECT_EQ(tableAt(reinterpret_cast<const char*>(&ordinary) + face), tableAt(bytes + face));
    ASSERT_EQ(2, loaded->m_removeInfo.getSize());
    EXPECT_EQ(stored, loaded->m_removeInfo.begin());
    EXPECT_EQ((9u << 8) | 0x10u, loaded->m_removeInfo[1]);
    // Dispatch through the interface reaches the class again.
    zvpTazuModifier* modifier = loaded;
    EXPECT_FALSE(modifier->isTerminalRemoved(3, ZV_NULL));
    zvpRemoveTerminalsTazuModifier_cleanup(bytes);
}

TEST(zvpCollideMiscReflection, ModifierDeletedThroughItsInterfaceGoesBackToTheHeap)
{
    RecordingHeap heap;
    zvpTazuModifier* modifier = new zvpRemoveTerminalsTazuModifier();
    ASSERT_EQ(1u, heap.m_events.size());
    void* block = heap.m_events[0].m_ptr;
    delete modifier;
    ASSERT_EQ(2u, heap.m_events.size());
    EXPECT_FALSE(heap.m_events[1].m_isAlloc);
    EXPECT_EQ(block, heap.m_events[1].m_ptr);
    EXPECT_EQ(int(sizeof(zvpRemoveTerminalsTazuModifier)), heap.m_events[1].m_size);
}

TEST(zvpCollideMiscReflection, ShapeInfoReleasesShapeNamesAndTransforms)
{
    zvpSphereShape* sphere = new zvpSphereShape(1.0f);
    alignas(16) static const char borrowed[] = "loadedName";
    {
        RecordingHeap heap;
        {
            zvpShapeInfo* info = new zvpShapeInfo();
            sphere->addReference();
            info->m_shape = sphere;
            info->m_childShapeNames.setSize(2);
            info->m_childShapeNames[0] = "wheel";
            info->m_childShapeNames[1].setPointerAligned(borrowed);
            info->m_childTransforms.setSize(2);
            EXPECT_EQ(2, sphere->getReferenceCount());
            info->removeReference();
        }
        EXPECT_EQ(1, sphere->getReferenceCount());
        EXPECT_GE(heap.m_events.size(), 4u);
        EXPECT_TRUE(heap.balanced());
    }
    {
        // Cleanup of an object in caller memory: members go, the memory stays.
        alignas(16) unsigned char place[sizeof(zvpShapeInfo)];
        RecordingHeap heap;
        zvpShapeInfo* info = new (place) zvpShapeInfo();
        sphere->addReference();
        info->m_shape = sphere;
        info->m_childShapeNames.pushBack(zvStringPtr("door"));
        info->m_childTransforms.pushBack(zvTransformf::getIdentity());
        zvpShapeInfo_cleanup(place);
        EXPECT_EQ(1, sphere->getReferenceCount());
        EXPECT_TRUE(heap.balanced());
        EXPECT_FALSE(heap.freed(place));
    }
    sphere->removeReference();
}

TEST(zvpCollideMiscReflection, ShapeInfoFreesTheSizeItsWordStates)
{
    struct Row
    {
        zvUint32 sizeHalf;
        int freed;
    };
    const Row rows[] = {{0xFFFF, int(sizeof(zvpShapeInfo))}, {0x00A0, 0xA0}, {0x0100, 0x100}};
    for (const Row& r : rows)
    {
        RecordingHeap heap;
        zvpShapeInfo* info = new zvpShapeInfo();
        ASSERT_EQ(1u, heap.m_events.size());
        EXPECT_EQ(int(sizeof(zvpShapeInfo)), heap.m_events[0].m_size);
        info->m_memSizeAndRefCount = (r.sizeHalf << 16) | 1u;
        info->removeReference();
        ASSERT_EQ(2u, heap.m_events.size());
        EXPECT_EQ(heap.m_events[0].m_ptr, heap.m_events[1].m_ptr);
        EXPECT_EQ(r.freed, heap.m_events[1].m_size) << std::hex << r.sizeHalf;
    }
    alignas(16) unsigned char place[sizeof(zvpShapeInfo)];
    zvTest::MessageCapture cap;
    EXPECT_EQ(static_cast<void*>(place), zvpShapeInfo::operator new(sizeof(zvpShapeInfo) - 16, place));
    EXPECT_TRUE(cap.hasId(0x77bb90a1));
}

namespace
{
    struct SizeCase
    {
        const char* name;
        int size;
        void* (*allocate)(std::size_t);
        void* (*place)(std::size_t, void*);
        void (*release)(void*, std::size_t);
    };

    template <typename T> SizeCase sizeCase(const char* name)
    {
        return {name, int(sizeof(T)), [](std::size_t n) { return T::operator new(n); },
                [](std::size_t n, void* p) { return T::operator new(n, p); },
                [](void* p, std::size_t n) { T::operator delete(p, n); }};
    }

    std::vector<SizeCase> sizeCases()
    {
        return {
            sizeCase<zvpSingleShapeContainer>("zvpSingleShapeContainer"),
            sizeCase<zvpExtendedMeshShape::Subpart>("Subpart"),
            sizeCase<zvpExtendedMeshShape::TrianglesSubpart>("TrianglesSubpart"),
            sizeCase<zvpExtendedMeshShape::ShapesSubpart>("ShapesSubpart"),
            sizeCase<zvpTypedBroadPhaseHandle>("zvpTypedBroadPhaseHandle"),
            sizeCase<zvpBroadPhaseHandle>("zvpBroadPhaseHandle"),
            sizeCase<zvpNamedMeshMaterial>("zvpNamedMeshMaterial"),
            sizeCase<zvpCollidable>("zvpCollidable"),
            sizeCase<zvpCollidableBoundingVolumeData>("zvpCollidableBoundingVolumeData"),
        };
    }
} // namespace

TEST(zvpCollideRecordAllocation, SizeChecksReportAndContinue)
{
    for (const SizeCase& c : sizeCases())
    {
        SCOPED_TRACE(c.name);
        alignas(16) unsigned char place[256];
        {
            zvTest::MessageCapture cap;
            EXPECT_EQ(static_cast<void*>(place), c.place(std::size_t(c.size), place));
            EXPECT_TRUE(cap.lines().empty());
            EXPECT_EQ(static_cast<void*>(place), c.place(std::size_t(c.size) + 8, place));
            EXPECT_TRUE(cap.hasId(0x77bb90a1));
            EXPECT_TRUE(cap.contains("Incorrect allocation size. Check that the most derived class has an "
                                     "allocator declaration"));
        }
        RecordingHeap heap;
        {
            // The class's own size: a heap block of that size, returned without a report.
            zvTest::MessageCapture cap;
            void* p = c.allocate(std::size_t(c.size));
            ASSERT_NE(p, nullptr);
            c.release(p, std::size_t(c.size));
            EXPECT_TRUE(cap.lines().empty());
            ASSERT_EQ(2u, heap.m_events.size());
            EXPECT_EQ(c.size, heap.m_events[0].m_size);
            EXPECT_EQ(p, heap.m_events[1].m_ptr);
            EXPECT_EQ(c.size, heap.m_events[1].m_size);
        }
        {
            // Another size: reported, and the block still goes back to the heap.
            void* p = heap.allocateBlock(c.size + 16);
            zvTest::MessageCapture cap;
            c.release(p, std::size_t(c.size) + 16);
            EXPECT_TRUE(cap.hasId(0x6c787b7f));
            EXPECT_TRUE(cap.contains("Incorrect deallocation size"));
            EXPECT_TRUE(heap.freed(p));
            c.release(ZV_NULL, std::size_t(c.size));
            EXPECT_TRUE(heap.balanced());
        }
    }
}

TEST(zvpCollideRecordHooks, NamedMaterialKeepsItsLoadedNameAndFreesAnOwnedOne)
{
    alignas(16) static const char stored[] = "Gravel";
    zvpNamedMeshMaterial ordinary(3, ZV_NULL);
    ordinary.m_name.setPointerAligned(stored);
    alignas(16) unsigned char bytes[sizeof(zvpNamedMeshMaterial)];
    std::memcpy(bytes, static_cast<const void*>(&ordinary), sizeof(bytes));
    for (int flag : {0, 1})
    {
        zvpNamedMeshMaterial_finishCtor(bytes, flag);
        EXPECT_EQ(0, std::memcmp(bytes, static_cast<const void*>(&ordinary), sizeof(bytes)));
    }
    zvpNamedMeshMaterial_finishCtor(ZV_NULL, 1);
    const zvpNamedMeshMaterial* loaded = reinterpret_cast<const zvpNamedMeshMaterial*>(bytes);
    EXPECT_EQ(stored, loaded->m_name.cString());
    EXPECT_EQ(3u, loaded->m_filterInfo);
    {
        RecordingHeap heap;
        zvpNamedMeshMaterial_cleanup(bytes);
        EXPECT_TRUE(heap.m_events.empty()) << "borrowed text is not freed";
    }
    {
        RecordingHeap heap;
        new (bytes) zvpNamedMeshMaterial(4, "Ice");
        zvpNamedMeshMaterial_cleanup(bytes);
        EXPECT_EQ(2u, heap.m_events.size());
        EXPECT_TRUE(heap.balanced());
    }
    zvpNamedMeshMaterial_cleanup(ZV_NULL);
}

TEST(zvpCollideRecordHooks, ShapesSubpartCleanupReleasesItsChildren)
{
    zvpSphereShape* a = new zvpSphereShape(1.0f);
    zvpSphereShape* b = new zvpSphereShape(2.0f);
    const zvpConvexShape* children[2] = {a, b};
    alignas(16) unsigned char bytes[sizeof(zvpExtendedMeshShape::ShapesSubpart)];
    {
        RecordingHeap heap;
        auto* part = new (bytes) zvpExtendedMeshShape::ShapesSubpart(children, 2, zvVector4f(1, 2, 3, 0));
        EXPECT_EQ(2, a->getReferenceCount());
        alignas(16) unsigned char before[sizeof(bytes)];
        std::memcpy(before, bytes, sizeof(bytes));
        zvpExtendedMeshShapeShapesSubpart_finishCtor(bytes, 1);
        zvpExtendedMeshShapeShapesSubpart_finishCtor(ZV_NULL, 1);
        EXPECT_EQ(0, std::memcmp(before, bytes, sizeof(bytes)));
        EXPECT_EQ(2, part->m_childShapes.getSize());
        zvpExtendedMeshShapeShapesSubpart_cleanup(bytes);
        EXPECT_EQ(1, a->getReferenceCount());
        EXPECT_EQ(1, b->getReferenceCount());
        EXPECT_TRUE(heap.balanced());
        EXPECT_FALSE(heap.freed(bytes));
    }
    zvpExtendedMeshShapeShapesSubpart_cleanup(ZV_NULL);
    a->removeReference();
    b->removeReference();
}

TEST(zvpCollideRecordHooks, BoundingVolumeDataEmptiesItsUnstoredCacheWhenFinished)
{
    zvpCollidableBoundingVolumeData loaded;
    loaded.m_min[0] = 10;
    loaded.m_max[0] = 20;
    loaded.m_expansionShift = 3;
    // What a file leaves in the unstored tail: nothing a pointer may follow.
    loaded.m_numChildShapeAabbs = 7;
    loaded.m_capacityChildShapeAabbs = 8;
    loaded.m_childShapeAabbs = reinterpret_cast<zvAabbUint32*>(zvUlong(0xDEAD0));
    loaded.m_childShapeKeys = reinterpret_cast<zvpShapeKey*>(zvUlong(0xBEEF0));

    zvpCollidableBoundingVolumeData_finishCtor(&loaded, 0);
    EXPECT_EQ(7, loaded.m_numChildShapeAabbs);
    zvpCollidableBoundingVolumeData_finishCtor(&loaded, 1);
    EXPECT_EQ(0, loaded.m_numChildShapeAabbs);
    EXPECT_EQ(0, loaded.m_capacityChildShapeAabbs);
    EXPECT_EQ(nullptr, loaded.m_childShapeAabbs);
    EXPECT_EQ(nullptr, loaded.m_childShapeKeys);
    EXPECT_EQ(10u, loaded.m_min[0]);
    EXPECT_EQ(20u, loaded.m_max[0]);
    EXPECT_EQ(3, loaded.m_expansionShift);
    EXPECT_TRUE(loaded.isValid());
    zvpCollidableBoundingVolumeData_finishCtor(ZV_NULL, 1);
    zvpCollidableBoundingVolumeData_cleanup(&loaded);
    zvpCollidableBoundingVolumeData_cleanup(ZV_NULL);
}
