/*
 * Checks the class records, declared defaults, loader hooks and release order of the serialised
 * physics, display and character types. Records are compared with rows of expected values.
 * Defaults are read as raw bytes and held against both fixed bit patterns and freshly built
 * objects. For the release order, probe objects write their names to one shared log as they are
 * destroyed, so each scenario clears the log, drops the owning object and compares the sequence.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Utilities/Serialize/zvpCharacterControllerCinfo.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>
#include <Rigidsim/Utilities/Serialize/zvpSerializedDisplayRecords.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Gives the exact bit pattern, so expectations can tell neighbouring floats apart; 1.0f gives
    // 0x3F800000.
    zvUint32 bitsOf(float value)
    {
        zvUint32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    /// The member's declared default as raw bits; none gives nullopt-like false.
    bool defaultBits(const zvClass& record, const char* name, zvUint32& bits)
    {
        // An unknown name yields a negative index: it is reported here, then treated as having no
        // default, and the caller's bits stay as they were.
        const int index = record.getDeclaredMemberIndexByName(name);
        EXPECT_GE(index, 0) << name;
        const void* address = index >= 0 ? record.getDeclaredDefault(index) : ZV_NULL;
        if (address == ZV_NULL)
            return false;
        // Four bytes are copied whatever the member's type is, so ask only for members at least
        // that wide, such as a real or a 32-bit integer.
        std::memcpy(&bits, address, sizeof(bits));
        return true;
    }

    // Goes from the member to its attribute and on to the attribute object. A missing member or
    // attribute gives null, so callers check the result before reading it. The cast relies on the
    // attribute's name alone to tell the type.
    const zvRangeRealAttribute* realRange(const zvClass& record, const char* name)
    {
        const zvClassMember* member = record.getDeclaredMemberByName(name);
        const zvVariant* range = member ? member->getAttribute("zv.RangeReal") : ZV_NULL;
        return range ? static_cast<const zvRangeRealAttribute*>(range->m_object) : ZV_NULL;
    }

    // Objects that tell a shared log when they go.
    std::vector<std::string> g_released;

    // Logs its name from the destructor, so an entry appears when the last reference goes, not
    // when some holder merely lets go of one.
    class Probe : public zvReferencedObject
    {
    public:
        explicit Probe(std::string name) : m_name(std::move(name)) {}
        ~Probe() override { g_released.push_back(m_name); }
        std::string m_name;
    };

    // A probe that can stand in the system slot of a binding, which the plain probe cannot since
    // it is no physics system.
    class ProbeSystem : public zvpPhysicsSystem
    {
    public:
        explicit ProbeSystem(std::string name) : m_label(std::move(name)) {}
        ~ProbeSystem() override { g_released.push_back(m_label); }
        std::string m_label;
    };

    // The marker list takes markers, so this probe derives from the marker type and logs in the
    // same way.
    class ProbeMarker : public zvpSerializedDisplayMarker
    {
    public:
        explicit ProbeMarker(std::string name) : m_name(std::move(name)) {}
        ~ProbeMarker() override { g_released.push_back(m_name); }
        std::string m_name;
    };

    /// A body binding whose display object is a probe; the record keeps the creation reference.
    zvpDisplayBindingData::RigidBody* binding(const std::string& name)
    {
        zvpDisplayBindingData::RigidBody* b = new zvpDisplayBindingData::RigidBody;
        b->m_displayObjectPtr = new Probe(name);
        return b;
    }
} // namespace

TEST(zvpUtilitiesSerializeReflection, RecordsAndTypeInfos)
{
    // A row gives the record, its name, its parent's name or null, a number, the object size and
    // the declared members separated by spaces. The sizes come from sizeof where the type is
    // visible here, so they follow the platform; the transform pair is given as a plain 80.
    const zvTest::RecordRow rows[] = {
        {&zvpSerializedDisplayRbTransformsClass, "zvpSerializedDisplayRbTransforms", "zvReferencedObject", 0,
         int(sizeof(zvpSerializedDisplayRbTransforms)), "transforms"},
        {&zvpSerializedDisplayRbTransformsDisplayTransformPairClass,
         "zvpSerializedDisplayRbTransformsDisplayTransformPair", ZV_NULL, 0, 80, "rb localToDisplay"},
        {&zvpSerializedDisplayMarkerListClass, "zvpSerializedDisplayMarkerList", "zvReferencedObject", 0,
         int(sizeof(zvpSerializedDisplayMarkerList)), "markers"},
        {&zvpSerializedDisplayMarkerClass, "zvpSerializedDisplayMarker", "zvReferencedObject", 0,
         int(sizeof(zvpSerializedDisplayMarker)), "transform"},
        {&zvpPhysicsSystemWithContactsClass, "zvpPhysicsSystemWithContacts", "zvpPhysicsSystem", 0,
         int(sizeof(zvpPhysicsSystemWithContacts)), "contacts"},
        {&zvpPhysicsDataClass, "zvpPhysicsData", "zvReferencedObject", 0, int(sizeof(zvpPhysicsData)),
         "worldCinfo systems"},
        {&zvpDisplayBindingDataRigidBodyClass, "zvpDisplayBindingDataRigidBody", "zvReferencedObject", 2,
         int(sizeof(zvpDisplayBindingData::RigidBody)),
         "rigidBody displayObjectPtr rigidBodyFromDisplayObjectTransform"},
        {&zvpDisplayBindingDataPhysicsSystemClass, "zvpDisplayBindingDataPhysicsSystem", "zvReferencedObject", 1,
         int(sizeof(zvpDisplayBindingData::PhysicsSystem)), "bindings system"},
        {&zvpDisplayBindingDataClass, "zvpDisplayBindingData", "zvReferencedObject", 1,
         int(sizeof(zvpDisplayBindingData)), "rigidBodyBindings physicsSystemBindings"},
        {&zvpCharacterRigidBodyCinfoClass, "zvpCharacterRigidBodyCinfo", "zvpCharacterControllerCinfo", 0,
         int(sizeof(zvpCharacterRigidBodyCinfo)),
         "collisionFilterInfo shape position rotation mass friction maxLinearVelocity allowedPenetrationDepth up "
         "maxSlope maxForce unweldingHeightOffsetFactor maxSpeedForSimplexSolver supportDistance "
         "hardSupportDistance vdbColor"},
        {&zvpCharacterProxyCinfoClass, "zvpCharacterProxyCinfo", "zvpCharacterControllerCinfo", 1,
         int(sizeof(zvpCharacterProxyCinfo)),
         "position velocity dynamicFriction staticFriction keepContactTolerance up extraUpStaticFriction "
         "extraDownStaticFriction shapePhantom keepDistance contactAngleSensitivity userPlanes "
         "maxCharacterSpeedForSolver characterStrength characterMass maxSlope penetrationRecoverySpeed "
         "maxCastIterations refreshManifoldInCheckSupport"},
        {&zvpCharacterControllerCinfoClass, "zvpCharacterControllerCinfo", "zvReferencedObject", 0,
         int(sizeof(zvpCharacterControllerCinfo)), ""},
    };
    zvTest::expectRecordRows(rows, int(sizeof(rows) / sizeof(rows[0])));

    EXPECT_STREQ(zvpDisplayBindingDataRigidBodyTypeInfo.getTypeName(), "zvpDisplayBindingDataRigidBody");
    // The type name runs the nested names together, while the raw scoped name keeps the C++ scope
    // behind a leading exclamation mark.
    EXPECT_STREQ(zvpDisplayBindingDataRigidBodyTypeInfo.getScopedNameRaw(), "!zvpDisplayBindingData::RigidBody");
    EXPECT_STREQ(zvpDisplayBindingDataPhysicsSystemTypeInfo.getScopedNameRaw(),
                 "!zvpDisplayBindingData::PhysicsSystem");

    // The loader hooks: null is ignored, and the table is a live object's.
    zvModuleRegistration::registerModule();
    zvpCharacterProxyCinfo_finishLoadedObject(ZV_NULL, 1);
    zvpCharacterProxyCinfo* live = new zvpCharacterProxyCinfo;
    EXPECT_EQ(zvpCharacterProxyCinfoTypeInfo.getVtable(), *reinterpret_cast<const void* const*>(live));
    zvTest::ZeroedBlock block(sizeof(zvpCharacterProxyCinfo));
    // The live object's bytes supply real field values and only the table pointer is blanked.
    // After finishing, the table must be back and userPlanes must still be 4, which separates what
    // the hook restores from what it must keep.
    std::memcpy(block.get(), static_cast<const void*>(live), sizeof(zvpCharacterProxyCinfo));
    std::memset(block.get(), 0, sizeof(void*));
    live->removeReference();
    zvpCharacterProxyCinfo_finishLoadedObject(block.get(), 1);
    EXPECT_EQ(zvpCharacterProxyCinfoTypeInfo.getVtable(), *static_cast<const void* const*>(block.get()));
    EXPECT_EQ(static_cast<zvpCharacterProxyCinfo*>(block.get())->m_userPlanes, 4u);
    // The object lives in the block's memory and was not made with new, so it is ended through the
    // cleanup hook instead of by dropping a reference.
    zvpCharacterProxyCinfo_cleanupLoadedObject(block.get());
}

TEST(zvpUtilitiesSerializeReflection, CharacterDefaultsMatchTheRecordsAndTheBuiltObjects)
{
    zvUint32 bits = 0;
    const zvClass& proxy = zvpCharacterProxyCinfoClass;
    ASSERT_TRUE(defaultBits(proxy, "userPlanes", bits));
    EXPECT_EQ(bits, 4u);
    // Compares addresses, not values: the two zero defaults must point at the same storage.
    EXPECT_EQ(proxy.getDeclaredDefault(proxy.getDeclaredMemberIndexByName("characterMass")),
              proxy.getDeclaredDefault(proxy.getDeclaredMemberIndexByName("staticFriction")))
        << "both are the shared zero default";
    ASSERT_TRUE(defaultBits(proxy, "characterMass", bits));
    EXPECT_EQ(bits, 0u);
    // A pointer member without a declared default; the helper returns false and this is not a
    // failure.
    EXPECT_FALSE(defaultBits(proxy, "shapePhantom", bits));
    ASSERT_TRUE(defaultBits(proxy, "maxSlope", bits));
    EXPECT_EQ(bits, 0x3FC90FDBu);
    ASSERT_TRUE(defaultBits(proxy, "characterStrength", bits));
    EXPECT_EQ(bits, 0x6F7F4345u);
    ASSERT_TRUE(defaultBits(zvpCharacterRigidBodyCinfoClass, "maxSlope", bits));
    EXPECT_EQ(bits, 0x3F860A92u);
    for (const zvClass* record : {&zvpCharacterProxyCinfoClass, &zvpCharacterRigidBodyCinfoClass})
    {
        const zvRangeRealAttribute* slope = realRange(*record, "maxSlope");
        ASSERT_NE(slope, nullptr);
        // The proxy's default slope, 0x3FC90FDB, lies three float steps above this limit.
        // EXPECT_FLOAT_EQ accepts a distance of four steps and would take the two for equal, hence
        // the comparison of bits.
        EXPECT_EQ(bitsOf(slope->m_absmax), 0x3FC90FD8u);
        EXPECT_EQ(bitsOf(slope->m_softmax), 0x3FC90FD8u);
    }
    const zvClassMember* planes = proxy.getDeclaredMemberByName("userPlanes");
    const zvVariant* planesRange = planes->getAttribute("zv.RangeInt32");
    ASSERT_NE(planesRange, nullptr);
    EXPECT_EQ(static_cast<const zvRangeInt32Attribute*>(planesRange->m_object)->m_absmax, 20);
    EXPECT_NE(planes->getAttribute("zv.Description"), nullptr);
    const zvVariant* hidden = proxy.getDeclaredMemberByName("shapePhantom")->getAttribute("zv.Ui");
    ASSERT_NE(hidden, nullptr);
    // Not shown, yet still marked editable: the two flags are independent, so both are checked.
    EXPECT_FALSE(static_cast<const zvUiAttribute*>(hidden->m_object)->m_visible);
    EXPECT_TRUE(static_cast<const zvUiAttribute*>(hidden->m_object)->m_editable);

    // An object built in memory starts where its record's defaults say, member by member.
    zvpCharacterProxyCinfo* p = new zvpCharacterProxyCinfo;
    zvpCharacterRigidBodyCinfo* b = new zvpCharacterRigidBodyCinfo;
    const std::pair<const zvClass*, const void*> objects[] = {{&proxy, p}, {&zvpCharacterRigidBodyCinfoClass, b}};
    for (const auto& [record, object] : objects)
    {
        // Members without a declared default are passed over. The others are compared byte for
        // byte at the member's recorded offset, so a wrong offset, size or default in the record
        // fails here as surely as a constructor that starts from another value.
        for (int i = 0; i < record->getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& member = record->getDeclaredMember(i);
            const void* value = record->getDeclaredDefault(i);
            if (value != ZV_NULL)
            {
                EXPECT_EQ(0, std::memcmp(value, static_cast<const char*>(object) + member.getOffset(),
                                         member.getSizeInBytes()))
                    << record->getName() << "::" << member.getName();
            }
        }
    }
    p->removeReference();
    b->removeReference();
}

TEST(zvpUtilitiesSerializeReflection, RecordsReleaseWhatTheyHoldInTheirOrder)
{
    // The log is shared by the whole program, so entries left by earlier objects must go first.
    g_released.clear();
    zvpDisplayBindingData* data = new zvpDisplayBindingData;
    data->m_rigidBodyBindings.pushBack(binding("body0"));
    data->m_rigidBodyBindings.pushBack(binding("body1"));
    for (const char* name : {"sysA", "sysB"})
    {
        zvpDisplayBindingData::PhysicsSystem* system = new zvpDisplayBindingData::PhysicsSystem;
        system->m_system = new ProbeSystem(name);
        system->m_bindings.pushBack(binding(std::string(name) + ".0"));
        system->m_bindings.pushBack(binding(std::string(name) + ".1"));
        data->m_physicsSystemBindings.pushBack(system);
    }
    // Drops the reference from new; the whole tree is gone before the log is read.
    data->removeReference();
    // The system bindings go first, from last to first. Each drops its system before its body
    // bindings, and those again go from last to first, giving sysB, sysB.1, sysB.0. The body
    // bindings held directly by the data follow, body1 before body0.
    const std::vector<std::string> bindingOrder = {"sysB",   "sysB.1", "sysB.0", "sysA",
                                                   "sysA.1", "sysA.0", "body1",  "body0"};
    EXPECT_EQ(g_released, bindingOrder);

    g_released.clear();
    zvpSerializedDisplayMarkerList* list = new zvpSerializedDisplayMarkerList;
    for (const char* name : {"m0", "m1", "m2"})
        list->m_markers.pushBack(new ProbeMarker(name));
    list->removeReference();
    // Markers go from first to last, the opposite of the binding arrays above.
    const std::vector<std::string> markerOrder = {"m0", "m1", "m2"};
    EXPECT_EQ(g_released, markerOrder);
}
