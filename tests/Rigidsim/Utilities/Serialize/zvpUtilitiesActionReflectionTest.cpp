/*
 * Checks the hooks that turn the stored bytes of an action into a live object, along with its type
 * info and class record. A table gives the functions of six action classes to one test, which
 * compares their virtual tables with those of constructed objects. Further tests finish raw bytes
 * in place and look at which members are kept and which reset. The last two cover the order checks
 * of the range attributes and the size passed to the heap when an action is deleted.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesActionReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Utilities/Actions/zvpAngularDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpMotorAction.h>
#include <Rigidsim/Utilities/Actions/zvpMouseSpringAction.h>
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>
#include <Rigidsim/Utilities/Actions/zvpSpringAction.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

// The actions have virtual tables; the offsets of their members are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // One row per action class, with the free functions held as pointers so that a single loop can
    // test them all.
    struct Hooks
    {
        const char* m_name;
        const zvTypeInfo* m_info;
        const zvClass* m_class;
        const zvClass* m_base;
        const void* (*m_getVtable)();
        void (*m_finish)(void*, int);
        const void* (*m_constructedTable)();
        int m_size;
    };

    // Gives the virtual table the compiler itself installs, read from the start of a constructed
    // object, where the usual C++ ABIs keep it for these classes. The table outlives the local
    // object, so the pointer stays valid after the return. Copying the bytes avoids reading the
    // object through an unrelated pointer type.
    template <typename T> const void* tableOfConstructed()
    {
        T t;
        const void* table;
        std::memcpy(&table, static_cast<const void*>(&t), sizeof(table));
        return table;
    }

// Builds the names of the type info, class record and hooks from the class name, so a row cannot
// mix the functions of two classes; just the base is given by hand.
#define ZVP_HOOKS_ROW(CLASS, BASE)                                                                                     \
    Hooks                                                                                                              \
    {                                                                                                                  \
#CLASS, &CLASS##TypeInfo, &CLASS##Class, &BASE, CLASS##_getVtable, CLASS##_finishLoadedObject,                 \
            tableOfConstructed < CLASS>, int(sizeof(CLASS))                                                            \
    }

    const Hooks s_rows[] = {
        ZVP_HOOKS_ROW(zvpSpringAction, zvpBinaryActionClass),
        ZVP_HOOKS_ROW(zvpReorientAction, zvpUnaryActionClass),
        ZVP_HOOKS_ROW(zvpMouseSpringAction, zvpUnaryActionClass),
        ZVP_HOOKS_ROW(zvpMotorAction, zvpUnaryActionClass),
        ZVP_HOOKS_ROW(zvpDashpotAction, zvpBinaryActionClass),
        ZVP_HOOKS_ROW(zvpAngularDashpotAction, zvpBinaryActionClass),
    };

    /// The bytes of a loaded action: arbitrary, with a null name and entities.
    template <int N> void fillStored(unsigned char (&bytes)[N])
    {
        // Gives 0xA5, 0xA4, 0xA7, 0xA6 and so on. Neighbouring bytes differ, so a member that
        // finishing overwrites or shifts shows up in a comparison.
        for (int i = 0; i < N; ++i)
            bytes[i] = zvUint8(0xA5 ^ i);
    }
} // namespace

TEST(zvpUtilitiesActionReflection, HooksPerClass)
{
    zvModuleRegistration::registerModule();
    for (const Hooks& h : s_rows)
    {
        EXPECT_STREQ(h.m_name, h.m_info->getTypeName()) << h.m_name;
        EXPECT_STREQ(h.m_name, h.m_info->getScopedName()) << h.m_name;
        EXPECT_EQ(h.m_size, h.m_info->getSize()) << h.m_name;
        EXPECT_EQ(h.m_base, h.m_class->m_parent) << h.m_name;
        EXPECT_EQ(0, h.m_class->m_describedVersion) << h.m_name;
        // Passing null must be harmless.
        h.m_finish(ZV_NULL, 1);

        zvTest::MessageCapture capture;
        zvTest::ScopedRecordingHeap recording;
        // Fetching the table must neither allocate nor report anything, so both recorders are
        // opened just before it.
        const void* table = h.m_getVtable();
        EXPECT_TRUE(recording.m_events.empty()) << h.m_name;
        EXPECT_TRUE(capture.lines().empty()) << h.m_name;
        // Called after the two checks above, because it constructs a whole action while the
        // recorders are still open.
        EXPECT_EQ(h.m_constructedTable(), table) << h.m_name;
        EXPECT_EQ(table, h.m_info->getVtable()) << h.m_name;
    }
}

TEST(zvpUtilitiesActionReflection, FinishingKeepsStoredValuesAndResetsWhatIsNotStored)
{
    // Either value of the flag has to give the same result here.
    for (int flag : {1, 0})
    {
        alignas(16) unsigned char bytes[sizeof(zvpMouseSpringAction)];
        fillStored(bytes);
        zvpMouseSpringAction* loaded = reinterpret_cast<zvpMouseSpringAction*>(bytes);
        // The bytes are no object yet: members are reached by offset.
        const zvUint32 storedKey = 0x12345678;
        std::memcpy(bytes + offsetof(zvpMouseSpringAction, m_shapeKey), &storedKey, sizeof(storedKey));
        // Noted before finishing, as its value comes from the fill pattern. Finishing must leave
        // this word alone, since it holds the stored size and the reference count.
        zvUint32 storedWord;
        std::memcpy(&storedWord, bytes + offsetof(zvpMouseSpringAction, m_memSizeAndRefCount), sizeof(storedWord));
        zvpMouseSpringAction_finishLoadedObject(bytes, flag);
        EXPECT_EQ(zvpMouseSpringAction_getVtable(), *reinterpret_cast<const void* const*>(bytes));
        // The callback array is not stored, so whatever bytes stood there are replaced by an empty
        // array with no memory of its own.
        EXPECT_EQ(ZV_NULL, loaded->m_applyCallbacks.begin());
        EXPECT_EQ(0, loaded->m_applyCallbacks.getSize());
        EXPECT_EQ(int(0x80000000u), loaded->m_applyCallbacks.getCapacityAndFlags());
        EXPECT_EQ(ZV_NULL, loaded->getWorld());
        EXPECT_EQ(ZV_NULL, loaded->getSimulationIsland());
        EXPECT_EQ(storedKey, loaded->m_shapeKey);
        EXPECT_EQ(storedWord, loaded->m_memSizeAndRefCount);
    }

    alignas(16) unsigned char bytes[sizeof(zvpDashpotAction)];
    fillStored(bytes);
    const float strength = 4.5f;
    std::memcpy(bytes + offsetof(zvpDashpotAction, m_strength), &strength, sizeof(strength));
    zvpDashpotAction_finishLoadedObject(bytes, 1);
    zvpDashpotAction* loaded = reinterpret_cast<zvpDashpotAction*>(bytes);
    EXPECT_EQ(4.5f, loaded->m_strength);
    EXPECT_EQ(ZV_NULL, loaded->getWorld());
    // The action answers with the record of its base, not with zvpDashpotActionClass.
    EXPECT_EQ(&zvpBinaryActionClass, loaded->getReflectedClass());

    // Cleanup releases what the destructor releases: with no entities and no name, nothing.
    alignas(16) unsigned char reorient[sizeof(zvpReorientAction)];
    // Zeros instead of the pattern, because cleanup runs the releases on this object and would
    // follow arbitrary pointers. The two buffers above are never cleaned up for that reason.
    std::memset(reorient, 0, sizeof(reorient));
    zvpReorientAction_finishLoadedObject(reorient, 1);
    EXPECT_EQ(&zvpUnaryActionClass, reinterpret_cast<zvpReorientAction*>(reorient)->getReflectedClass());
    zvpReorientAction_cleanupLoadedObject(reorient);
}

TEST(zvpUtilitiesActionReflection, RangeAttributesReportOrderFaults)
{
    // Values stand as absolute minimum, absolute maximum, soft minimum, soft maximum. The checks
    // are absolute order, soft order, and the soft range lying within the absolute one. {5, 3, 3,
    // 5} fails the first as 5 > 3 and the third as 3 < 5, but its soft order is right; {0, 10, 6,
    // 4} fails the soft order alone, both values being within 0 to 10.
    struct Row
    {
        int m_v[4];
        bool m_checks[3];
    } rows[] = {{{0, 1000, 0, 1000}, {false, false, false}},
                {{5, 3, 3, 5}, {true, false, true}},
                {{0, 10, 6, 4}, {false, true, false}},
                {{0, 10, -1, 5}, {false, false, true}}};
    // Written out in the order of the checks, since the integer ids do not run on evenly: the
    // third is not the second plus one.
    const zvUint32 intIds[3] = {0x2FD9E4A8, 0x2FD9E4A9, 0x2FD9E4B0};
    const zvUint32 realIds[3] = {0x2FD9E4A5, 0x2FD9E4A6, 0x2FD9E4A7};
    for (const Row& r : rows)
    {
        // Has to exist before the attributes, whose constructors do the reporting.
        zvTest::MessageCapture capture;
        const zvRangeInt32Attribute i(r.m_v[0], r.m_v[1], r.m_v[2], r.m_v[3]);
        const zvRangeRealAttribute f(zvReal(r.m_v[0]), zvReal(r.m_v[1]), zvReal(r.m_v[2]), zvReal(r.m_v[3]));
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(r.m_checks[c], capture.hasId(intIds[c])) << r.m_v[0] << " " << c;
            EXPECT_EQ(r.m_checks[c], capture.hasId(realIds[c])) << r.m_v[0] << " " << c;
        }
        // A faulty range is reported but kept as given, neither swapped nor clamped.
        EXPECT_EQ(r.m_v[2], i.m_softmin);
        EXPECT_EQ(r.m_v[3], i.m_softmax);
        EXPECT_EQ(zvReal(r.m_v[1]), f.m_absmax);
        if (r.m_checks[0])
        {
            EXPECT_TRUE(capture.contains("Common/Base/Reflection/Attributes/zvAttributes(63)") ||
                        capture.contains("zvAttributes(63)"))
                << capture.text();
        }
    }
}

TEST(zvpUtilitiesActionReflection, DeletingFreesTheStoredSize)
{
    // The upper 16 bits of the word hold the size and the lower 16 the reference count, so 512
    // gives 0x02000001. A size of 0xFFFF means that none was stored, and the size of the class is
    // freed instead.
    for (zvUint32 storedSize : {0xFFFFu, 512u})
    {
        zvTest::ScopedRecordingHeap recording;
        void* block = recording.allocateBlock(512);
        // Placed in a block of 512 bytes from the recording heap, so that the stored size differs
        // from the class's own. The word is set after construction, which would otherwise have the
        // last say on it.
        zvpSpringAction* spring = ::new (block) zvpSpringAction();
        spring->m_memSizeAndRefCount = (storedSize << 16) | 1u;
        spring->removeReference();
        // The allocation of the block and its release; the count of 1 means that the single
        // removeReference deletes the action.
        ASSERT_EQ(2u, recording.m_events.size());
        EXPECT_EQ(storedSize == 0xFFFFu ? int(sizeof(zvpSpringAction)) : 512, recording.m_events[1].m_size);
    }
}
