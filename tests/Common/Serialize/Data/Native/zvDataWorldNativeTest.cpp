/*
 * Exercises a native data world, which presents live C++ objects through reflection, so that reads
 * and writes on a view land in the object itself. Hand-written class records describe small
 * structs, and a fixture registers them in temporary registries. A second fixture adds a filled
 * sample and a world whose contents are that sample. The tests then go through views to members,
 * arrays and pointers, and compare the results with the raw fields. Refused operations are checked
 * twice: by the message captured and by the memory left unchanged. Classes must be registered
 * before a world is given an object of them, and each world is released by its test or fixture.
 */
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <Support/zvTestRefusals.h>
#include <Support/zvTestRegistries.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

// The sample holds containers and the node has a virtual table; their
// offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    struct Motion
    {
        zvInt32 m_kind;
    };
    // Shares its first field with Motion, so a record that describes only Motion's member at
    // offset 0 also reads this struct correctly. Keep m_kind first in both.
    struct MaxSizeMotion
    {
        zvInt32 m_kind;
        zvInt32 m_storage[3];
    };
    // The one polymorphic and reference-counted type of the main set. It serves the tests that
    // find a class through the virtual table and those that count references.
    class Node : public zvReferencedObject
    {
    public:
        zvInt32 m_value = 0;
    };
    struct Sample
    {
        zvInt32 m_count;
        zvReal m_real;
        zvHalf m_half;
        zvUint8 m_hidden;
        zvBool m_bools[4];
        zvInt32 m_fixed[3];
        // A guard that has to stay directly behind m_fixed. Five ints written to the three-element
        // array would put the fourth, 8, here in place of 99.
        zvInt32 m_afterFixed;
        zvArray<zvInt32> m_ints;
        zvArray<Motion> m_motions;
        MaxSizeMotion* m_motion;
        const char* m_name;
        Node* m_node;
    };
    struct Plain
    {
        zvInt32 m_a;
    };
    // One member for each way a run of elements can be stored without being a zvArray: pointer and
    // size, the same with a class, a relative offset, and values held in place.
    struct Runs
    {
        zvClassMemberAccessor::SimpleArray m_simple;
        zvClassMemberAccessor::HomogeneousArray m_homogeneous;
        // Left zeroed by the test, so it has neither class nor elements, and its view must still
        // answer with size 0.
        zvClassMemberAccessor::HomogeneousArray m_noClass;
        // Header of the relative array: element count first, then the distance in bytes from this
        // header to the items.
        zvUint16 m_rel[2];
        zvInt16 m_relItems[3];
        zvReal m_vecs[8];
    };

    const zvClassMember s_motionMembers[] = {
        ZV_REFLECT_MEMBER("kind", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Motion, m_kind))};
    const zvClass s_motionClass("zvpMotion", ZV_NULL, sizeof(Motion), ZV_NULL, 0, ZV_NULL, 0, s_motionMembers, 1,
                                ZV_NULL, ZV_NULL, 0, 1);
    // Declares no members of its own and names s_motionClass as parent, so "kind" is reached by
    // inheritance.
    const zvClass s_maxSizeMotionClass("zvpMaxSizeMotion", &s_motionClass, sizeof(MaxSizeMotion), ZV_NULL, 0, ZV_NULL,
                                       0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);

    const zvClassMember s_nodeMembers[] = {
        ZV_REFLECT_MEMBER("value", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Node, m_value))};
    // The 1 after the interface slot, where the plain records pass 0, makes this a polymorphic
    // record. The object's class can then be looked up by its virtual table.
    const zvClass s_nodeClass("zvNwNode", ZV_NULL, sizeof(Node), ZV_NULL, 1, ZV_NULL, 0, s_nodeMembers, 1, ZV_NULL,
                              ZV_NULL, 0, 0);

    // The order matters: tests expect "hidden" at index 3 and compare the member iteration with
    // this table. A new member ahead of it shifts that index. The array length passed to the class
    // is computed, so additions at the end need no other change here.
    const zvClassMember s_sampleMembers[] = {
        ZV_REFLECT_MEMBER("count", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Sample, m_count)),
        ZV_REFLECT_MEMBER("real", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0, offsetof(Sample, m_real)),
        ZV_REFLECT_MEMBER("half", ZV_NULL, ZV_NULL, TYPE_HALF, TYPE_VOID, 0, 0, offsetof(Sample, m_half)),
        ZV_REFLECT_MEMBER("hidden", ZV_NULL, ZV_NULL, TYPE_UINT8, TYPE_VOID, 0, zvClassMember::SERIALIZE_IGNORED,
                          offsetof(Sample, m_hidden)),
        ZV_REFLECT_MEMBER("bools", ZV_NULL, ZV_NULL, TYPE_BOOL, TYPE_VOID, 4, 0, offsetof(Sample, m_bools)),
        ZV_REFLECT_MEMBER("fixed", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 3, 0, offsetof(Sample, m_fixed)),
        ZV_REFLECT_MEMBER("afterFixed", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Sample, m_afterFixed)),
        ZV_REFLECT_MEMBER("ints", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Sample, m_ints)),
        ZV_REFLECT_MEMBER("motions", &s_motionClass, ZV_NULL, TYPE_ARRAY, TYPE_STRUCT, 0, 0,
                          offsetof(Sample, m_motions)),
        ZV_REFLECT_MEMBER("motion", &s_maxSizeMotionClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0,
                          offsetof(Sample, m_motion)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_CSTRING, TYPE_VOID, 0, 0, offsetof(Sample, m_name)),
        ZV_REFLECT_MEMBER("node", &s_nodeClass, ZV_NULL, TYPE_POINTER, TYPE_STRUCT, 0, 0, offsetof(Sample, m_node))};
    const zvClass s_sampleClass("zvNwSample", ZV_NULL, sizeof(Sample), ZV_NULL, 0, ZV_NULL, 0, s_sampleMembers,
                                int(sizeof(s_sampleMembers) / sizeof(s_sampleMembers[0])), ZV_NULL, ZV_NULL, 0, 2);

    const zvClassMember s_plainMembers[] = {
        ZV_REFLECT_MEMBER("a", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Plain, m_a))};
    // Same layout and members as s_plainClass. Apart from the name only the flag differs, so its
    // absence from the class list can come from nothing but the flag.
    const zvClass s_hiddenClass("zvNwHidden", ZV_NULL, sizeof(Plain), ZV_NULL, 0, ZV_NULL, 0, s_plainMembers, 1,
                                ZV_NULL, ZV_NULL, zvClass::FLAGS_NOT_SERIALIZABLE, 0);
    const zvClass s_plainClass("zvNwPlain", ZV_NULL, sizeof(Plain), ZV_NULL, 0, ZV_NULL, 0, s_plainMembers, 1, ZV_NULL,
                               ZV_NULL, 0, 0);
    const zvClassMember s_runsMembers[] = {
        ZV_REFLECT_MEMBER("simple", ZV_NULL, ZV_NULL, TYPE_SIMPLEARRAY, TYPE_INT32, 0, 0, offsetof(Runs, m_simple)),
        ZV_REFLECT_MEMBER("homogeneous", ZV_NULL, ZV_NULL, TYPE_HOMOGENEOUSARRAY, TYPE_STRUCT, 0, 0,
                          offsetof(Runs, m_homogeneous)),
        ZV_REFLECT_MEMBER("noClass", ZV_NULL, ZV_NULL, TYPE_HOMOGENEOUSARRAY, TYPE_STRUCT, 0, 0,
                          offsetof(Runs, m_noClass)),
        ZV_REFLECT_MEMBER("rel", ZV_NULL, ZV_NULL, TYPE_RELARRAY, TYPE_INT16, 0, 0, offsetof(Runs, m_rel)),
        ZV_REFLECT_MEMBER("vecs", ZV_NULL, ZV_NULL, TYPE_VECTOR4, TYPE_VOID, 2, 0, offsetof(Runs, m_vecs))};
    // The member count is written out as 5 and has to follow any change to s_runsMembers.
    const zvClass s_runsClass("zvNwRuns", ZV_NULL, sizeof(Runs), ZV_NULL, 0, ZV_NULL, 0, s_runsMembers, 5, ZV_NULL,
                              ZV_NULL, 0, 0);
    // Kept out of the fixture's list on purpose. Its layout equals that of s_plainClass, so a
    // refusal is due to the missing registration and not to the shape of the object.
    const zvClass s_unregisteredClass("zvNwUnregistered", ZV_NULL, sizeof(Plain), ZV_NULL, 0, ZV_NULL, 0,
                                      s_plainMembers, 1, ZV_NULL, ZV_NULL, 0, 0);

    // Reads the first pointer of a live Node, which is where the usual C++ ABIs keep the virtual
    // table pointer. The node dies on return, but the table it pointed to lasts as long as the
    // program, so the result stays valid.
    const void* nodeVtable()
    {
        Node n;
        return *reinterpret_cast<const void* const*>(&n);
    }

    // Installs registry singletons holding only the test classes, and puts
    // the module's own back afterwards.
    class NativeWorld : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The temporary registries have to exist before the loop below adds to them.
            m_registries = std::make_unique<zvTest::ScopedTestRegistries>();
            const zvClass* classes[] = {&s_motionClass, &s_maxSizeMotionClass, &s_sampleClass, &s_hiddenClass,
                                        &s_plainClass,  &s_runsClass,          &s_nodeClass};
            // Without this address the registry could not lead from a bare Node pointer back to
            // s_nodeClass.
            m_nodeInfo.m_vtable = nodeVtable();
            for (int i = 0; i < 7; i++)
            {
                m_infos[i].m_typeName = classes[i]->getName();
                m_infos[i].m_size = classes[i]->getObjectSize();
                // Index 6 is s_nodeClass, which is registered with m_nodeInfo because that record
                // carries the virtual table. Reordering the classes array means changing this
                // index as well. The registries receive the addresses of these records, so the
                // records live in the fixture and not on the stack of SetUp.
                m_registries->add(i == 6 ? &m_nodeInfo : &m_infos[i], classes[i]);
            }
        }
        void TearDown() override { m_registries.reset(); }

        zvTypeInfo m_infos[7] = {
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}, {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0},
            {ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, 0}};
        zvTypeInfo m_nodeInfo{"zvNwNode", "!zvNwNode", ZV_NULL, ZV_NULL, ZV_NULL, int(sizeof(Node))};
        std::unique_ptr<zvTest::ScopedTestRegistries> m_registries;
    };

    /// A sample with recognisable values and a world presenting it.
    class NativeSample : public NativeWorld
    {
    protected:
        void SetUp() override
        {
            // The base goes first: setContents below accepts only a registered class, and
            // s_sampleClass is registered there.
            NativeWorld::SetUp();
            m_world = new zvDataWorldNative();
            m_sample.m_count = 7;
            m_sample.m_real = 2.5f;
            m_sample.m_half.setReal(1.0f);
            m_sample.m_hidden = 9;
            for (int i = 0; i < 4; i++)
            {
                m_sample.m_bools[i] = false;
            }
            for (int i = 0; i < 3; i++)
            {
                m_sample.m_fixed[i] = 10 + i;
            }
            // Any value would do as long as no test writes it to m_fixed; the overrun check looks
            // for it unchanged.
            m_sample.m_afterFixed = 99;
            m_sample.m_ints.pushBack(1);
            m_sample.m_motion = &m_motion;
            m_sample.m_name = "sample";
            m_motion.m_kind = 3;
            m_world->setContents(&m_sample, s_sampleClass);
        }
        void TearDown() override
        {
            // The world goes first, while the sample it presents is still intact, and the
            // registries are restored last by the base.
            m_world->removeReference();
            // Drops the reference held by the member itself. A test that stored a node and left it
            // there needs no cleanup for that reference, but still owns the one from new.
            if (m_sample.m_node)
            {
                m_sample.m_node->removeReference();
            }
            m_sample.m_ints.clearAndDeallocate();
            m_sample.m_motions.clearAndDeallocate();
            NativeWorld::TearDown();
        }
        // Builds a view over the live member, so despite the const, writes through the result
        // change m_sample.
        zvDataArray array(const char* member) const { return m_world->getContents()[member].asArray(); }

        // Value-initialised, so m_node starts as null and TearDown releases only what a test has
        // stored.
        Sample m_sample{};
        MaxSizeMotion m_motion{};
        zvDataWorldNative* m_world = ZV_NULL;
    };
} // namespace

TEST_F(NativeWorld, ClassListSkipsNotSerializableClassesAndFindReportsUnknownNames)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    zvArray<zvDataClassImpl*> classes;
    world->getAllClasses(classes);
    bool sawHidden = false;
    bool sawSample = false;
    for (int i = 0; i < classes.getSize(); i++)
    {
        sawHidden |= std::strcmp(classes[i]->getName(), "zvNwHidden") == 0;
        sawSample |= std::strcmp(classes[i]->getName(), "zvNwSample") == 0;
    }
    // Seven classes are registered and one of them is not serializable, which leaves six.
    EXPECT_EQ(classes.getSize(), 6);
    EXPECT_TRUE(sawSample);
    EXPECT_FALSE(sawHidden);
    // The flag hides a class from the listing only; asking for it by name still succeeds.
    ASSERT_NE(world->findClass("zvNwHidden"), nullptr);
    EXPECT_EQ(world->findClass("zvNwHidden"), world->findClass("zvNwHidden")) << "one cached view per class";
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(world->findClass("zvNwUnregistered"), nullptr);
        EXPECT_TRUE(cap.hasId(0xF0DF3423));
        EXPECT_TRUE(cap.contains("Cannot find class with name: zvNwUnregistered"));
    }
    const zvDataClass parent = zvDataClass(world->findClass("zvpMaxSizeMotion")).getParent();
    ASSERT_FALSE(parent.isNull());
    EXPECT_STREQ(parent.getName(), "zvpMotion");
    // The call is made on the ancestor with the descendant as argument, so zvpMotion is a super
    // class of zvpMaxSizeMotion.
    EXPECT_TRUE(parent.isSuperClass(zvDataClass(world->findClass("zvpMaxSizeMotion"))));
    world->removeReference();
}

TEST_F(NativeWorld, IgnoredMembersKeepTheirPlaceAsVoidUnlessAccessIsAsked)
{
    // With access false the ignored member is reported with a void type; with true it has its real
    // type. In both runs it keeps its index, so indices from the class record remain usable on the
    // view.
    for (bool access : {false, true})
    {
        zvDataWorldNative* world = new zvDataWorldNative(access);
        const zvDataClass cls(world->findClass("zvNwSample"));
        zvArray<zvDataClass::MemberInfo> infos;
        infos.setSize(cls.getNumMembers());
        cls.getAllMemberInfo(infos);
        const int hidden = cls.getMemberIndexByName("hidden");
        ASSERT_EQ(hidden, 3);
        EXPECT_STREQ(infos[hidden].m_name, "hidden");
        EXPECT_EQ(infos[hidden].m_type->isVoid(), !access) << "access " << access;
        EXPECT_STREQ(infos[0].m_name, "count");
        EXPECT_EQ(infos[0].m_owner, cls.getImplementation());
        world->removeReference();
    }
}

TEST_F(NativeWorld, PointerToMaxSizeMotionIsPresentedAsPointerToMotion)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    zvDataClass::MemberInfo info;
    zvDataClass(world->findClass("zvNwSample")).getMemberInfo(s_sampleClass.getMemberIndexByName("motion"), info);
    // Types are compared by address. This works because the world hands out the same type object
    // when asked for the same description twice, and so the two requests with different classes
    // must differ.
    EXPECT_EQ(info.m_type,
              world->getTypeFromMemberType(zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, &s_motionClass, 0));
    EXPECT_NE(info.m_type, world->getTypeFromMemberType(zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT,
                                                        &s_maxSizeMotionClass, 0));
    world->removeReference();
}

TEST_F(NativeSample, ReadsAndWritesMembersOfTheLiveObject)
{
    zvDataObject obj = m_world->getContents();
    ASSERT_FALSE(zvDataClass(const_cast<zvDataClassImpl*>(obj.getImplementation()->getClass())).isNull());
    EXPECT_EQ(obj["count"].asInt(), 7);
    EXPECT_STREQ(obj["name"].asString(), "sample");
    // An unknown member name gives a null value and not a failure, so callers can probe for
    // members.
    EXPECT_TRUE(obj["nothing"].isNull());
    obj["count"].setInt(-4);
    obj["real"].setReal(0.25f);
    EXPECT_EQ(m_sample.m_count, -4);
    EXPECT_EQ(m_sample.m_real, 0.25f);

    int visited = 0;
    // The iteration also passes over "hidden", so the visited index stays in step with the class
    // record from first to last member.
    for (zvDataObject::Iterator it = obj.getMemberIterator(); obj.isValid(it); it = obj.getNextMember(it))
    {
        EXPECT_STREQ(obj.getMemberName(it), s_sampleClass.getMember(visited).getName());
        visited++;
    }
    EXPECT_EQ(visited, s_sampleClass.getNumMembers());

    const zvDataObject motion = obj["motion"].asObject();
    ASSERT_FALSE(motion.isNull());
    EXPECT_EQ(motion["kind"].asInt(), 3);
    // The object behind the pointer is presented in place: the handle holds the address of
    // m_motion, not of a copy.
    EXPECT_EQ(motion.getHandle().p0, &m_motion);

    EXPECT_EQ(obj.getHandle(), m_world->getContents().getHandle()) << "two views over one object";
    EXPECT_EQ(m_world->findObject(obj.getHandle()).getHandle(), obj.getHandle());
}

TEST_F(NativeWorld, VirtualObjectsAreFoundAgainThroughTheirVirtualTable)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    Node* node = new Node();
    node->m_value = 12;
    world->setContents(node, s_nodeClass);
    const zvDataObject obj = world->getContents();
    EXPECT_EQ(obj.getHandle().p0, node);
    // With p1 null, p0 alone has to identify the object. findObject below reads the virtual table
    // at that address and gets zvNwNode from the registry.
    EXPECT_EQ(obj.getHandle().p1, nullptr) << "the class comes from the virtual table";
    const zvDataObject again = world->findObject(obj.getHandle());
    EXPECT_STREQ(again.getClass().getName(), "zvNwNode");
    EXPECT_EQ(again["value"].asInt(), 12);
    world->removeReference();
    node->removeReference();
}

TEST_F(NativeSample, HalfValuesAreTheUpperBitsOfAFloat)
{
    zvDataObject obj = m_world->getContents();
    // As float bits 3.14159f is 0x40490FD0. The upper half, 0x4049, stands for 3.140625, so the
    // value read back differs from the one put in.
    const zvHalf h(3.14159f);
    obj["half"].setHalf(h);
    EXPECT_EQ(m_sample.m_half.m_value, h.m_value);
    EXPECT_EQ(obj["half"].asReal(), h.getReal());
    EXPECT_NE(h.getReal(), 3.14159f) << "the lower bits are gone";

    obj["real"].setHalf(h);
    // Storing a half in a real member widens it: the 16 bits become the upper half and the lower
    // half is zero. The cast through zvUint16 keeps a negative half from being sign-extended
    // before the shift.
    EXPECT_EQ(std::bit_cast<zvUint32>(m_sample.m_real), zvUint32(zvUint16(h.m_value)) << 16);
    EXPECT_EQ(obj["real"].asReal(), h.getReal());
}

TEST_F(NativeSample, FixedViewsRefuseOtherSizesAndStoreNothing)
{
    const zvDataArray fixed = array("fixed");
    ASSERT_EQ(fixed.getSize(), 3);
    EXPECT_EQ(fixed[1].asInt(), 11);
    {
        zvTest::MessageCapture cap;
        // Asking for the size the view already has is a no-op, so generic code may call setSize on
        // a fixed array as long as the count agrees.
        fixed.setSize(3);
        EXPECT_TRUE(cap.lines().empty()) << "the current size is fine on any view";
        fixed.setSize(4);
        EXPECT_TRUE(cap.contains("m_arrayObject"));
        cap.clear();
        fixed.reserve(8);
        EXPECT_TRUE(cap.contains("m_arrayObject"));
    }
    EXPECT_EQ(fixed.getSize(), 3);

    const zvInt32 three[] = {1, 2, 3};
    fixed.getImplementation()->setAll(three, 3);
    EXPECT_EQ(m_sample.m_fixed[2], 3);

    const zvInt32 five[] = {5, 6, 7, 8, 9};
    {
        zvTest::MessageCapture cap;
        // The count is refused before anything is copied. A partial store would leave 5 in
        // m_fixed[0], where the 1 from the previous call must remain.
        fixed.getImplementation()->setAll(five, 5);
        EXPECT_TRUE(cap.contains("m_arrayObject"));
    }
    EXPECT_EQ(m_sample.m_fixed[0], 1) << "nothing stored";
    EXPECT_EQ(m_sample.m_afterFixed, 99) << "nothing written past the storage";
}

TEST_F(NativeSample, SetAllChecksTheElementType)
{
    const zvDataArray bools = array("bools");
    const zvUint8 bytes[] = {1, 0, 1, 1};
    {
        zvTest::MessageCapture cap;
        // Bytes are accepted as the raw form of bools, so this call passes the type check
        // silently.
        bools.getImplementation()->setAll(bytes, 4);
        EXPECT_TRUE(cap.lines().empty());
    }
    EXPECT_TRUE(m_sample.m_bools[0] && !m_sample.m_bools[1] && m_sample.m_bools[3]);

    const zvInt16 shorts[] = {0, 0, 0, 0};
    const zvReal reals[] = {0, 0, 0, 0};
    {
        zvTest::MessageCapture cap;
        // Both sources have the right count of 4, so only the element type can be at fault. They
        // are all zero, and a store that slipped through would turn m_bools[0] to false.
        bools.getImplementation()->setAll(shorts, 4);
        bools.getImplementation()->setAll(reals, 4);
        EXPECT_EQ(cap.count("type == m_nativeType"), 2);
    }
    EXPECT_TRUE(m_sample.m_bools[0]) << "nothing stored";

    const zvDataArray ints = array("ints");
    const zvInt32 values[] = {4, 5, 6, 7, 8};
    // A zvArray member, unlike the fixed one, grows to the given count: it held one element and
    // now holds five.
    ints.getImplementation()->setAll(values, 5);
    ASSERT_EQ(m_sample.m_ints.getSize(), 5);
    EXPECT_EQ(m_sample.m_ints[4], 8);
    EXPECT_EQ(ints.getSize(), 5);
    EXPECT_EQ(ints[2].asInt(), 6);
    ints.clear();
    EXPECT_EQ(m_sample.m_ints.getSize(), 0);
}

TEST_F(NativeSample, StructArraysResizeLiveAndTheirColumnsAreStrided)
{
    const zvDataArray motions = array("motions");
    motions.setSize(3);
    ASSERT_EQ(m_sample.m_motions.getSize(), 3);
    EXPECT_STREQ(motions.getClass().getName(), "zvpMotion");

    motions[1].asObject()["kind"].setInt(21);
    EXPECT_EQ(m_sample.m_motions[1].m_kind, 21);

    // A column views one member across all elements. Writing 1, 2, 3 to it sets m_kind of elements
    // 0, 1 and 2 in the live array.
    const zvDataArray kinds = motions.getMemberColumn("kind");
    ASSERT_EQ(kinds.getSize(), 3);
    const zvInt32 values[] = {1, 2, 3};
    kinds.getImplementation()->setAll(values, 3);
    EXPECT_EQ(m_sample.m_motions[0].m_kind, 1);
    EXPECT_EQ(m_sample.m_motions[2].m_kind, 3);

    zvTest::MessageCapture cap;
    // Whole structs cannot be assigned through a view; members have to be set one by one. Element
    // 0 therefore keeps 1 and does not take the 3 of element 2.
    motions[0].setObject(motions[2].asObject());
    EXPECT_TRUE(cap.contains("Unable to set a struct"));
    EXPECT_EQ(m_sample.m_motions[0].m_kind, 1);
}

TEST_F(NativeWorld, UnregisteredClassesNeverYieldAView)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    Plain plain{5};
    {
        zvTest::MessageCapture cap;
        world->setContents(&plain, s_unregisteredClass);
        EXPECT_TRUE(cap.hasId(0x1800473B));
        EXPECT_TRUE(cap.contains("Class 'zvNwUnregistered' is not registered in the zvDataWorldNative."));
    }
    const zvDataObject contents = world->getContents();
    EXPECT_EQ(contents.getHandle().p0, nullptr);
    EXPECT_TRUE(contents.getClass().isNull());
    {
        zvTest::MessageCapture cap;
        // Unlike setContents, which leaves the world without contents, this still returns a view.
        // It is empty, and the caller has to delete it.
        zvDataObjectNative* view = world->wrapObject(&plain, &s_unregisteredClass);
        EXPECT_TRUE(cap.hasId(0x1800473A));
        EXPECT_TRUE(cap.contains("Class 'zvNwUnregistered' is not registered in the provided zvDataWorldNative."));
        EXPECT_TRUE(cap.contains("Ignore object at 0x"));
        // The address must carry its prefix only once.
        EXPECT_FALSE(cap.contains("0x0x")) << cap.text();
        EXPECT_EQ(view->m_object.m_object, nullptr);
        EXPECT_EQ(view->m_object.m_class, nullptr);
        delete view;
    }
    world->removeReference();
}

TEST_F(NativeWorld, AWrapTheHeapRefusesIsSaidAsOutOfMemory)
{
    // An object of a registered class wrapped by a new world under each heap request refused in turn: a view of
    // the object, or no wrapper, or an empty one said as out of memory (not as a class left unregistered), and
    // every block given back with the world.
    Plain plain{5};
    zvMemoryAllocator::MemoryStatistics stats;
    int before = 0;
    enum
    {
        NONE,
        WHOLE,
        EMPTY,
        OTHER
    } got = NONE;
    // Takes three steps: record the heap use, make the attempt, judge the outcome. The first and
    // last also run around each attempt, so every round is measured against its own starting
    // value.
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            zvMemoryRouter::getInstance().heap().getStatistics(stats);
            before = stats.m_inUse;
        },
        [&]
        {
            // Reset for each attempt, or a round that gets no view would be judged by the result
            // of the round before.
            got = NONE;
            zvDataWorldNative* world = new zvDataWorldNative();
            if (zvDataObjectNative* view = world ? world->wrapObject(&plain, &s_plainClass) : ZV_NULL)
            {
                // Object and class have to be set together or not at all. A view with only one of
                // them counts as OTHER, which no round may produce.
                const zvVariant& v = view->m_object;
                got = v.m_object == &plain && v.m_class == &s_plainClass ? WHOLE
                      : !v.m_object && !v.m_class                        ? EMPTY
                                                                         : OTHER;
                delete view;
            }
            if (world)
                world->removeReference();
        },
        [&](bool wasRefused, const zvTest::MessageCapture& messages)
        {
            EXPECT_NE(got, OTHER);
            // NONE and EMPTY are acceptable only when a request was really refused.
            if (!wasRefused)
                EXPECT_EQ(got, WHOLE);
            if (got == EMPTY)
                EXPECT_TRUE(messages.hasId(0x18004746)) << messages.text();
            EXPECT_FALSE(messages.contains("is not registered")) << messages.text();
            zvMemoryRouter::getInstance().heap().getStatistics(stats);
            EXPECT_EQ(stats.m_inUse, before);
        });
    // Guards against a run in which no request was refused and the checks above proved nothing
    // about failure.
    EXPECT_GT(refused, 0);
}

TEST_F(NativeWorld, NewObjectBuildsAZeroedLiveObject)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    zvDataObject obj(world->newObject(zvDataClass(world->findClass("zvNwPlain")), false));
    ASSERT_FALSE(obj.isNull());
    EXPECT_STREQ(obj.getClass().getName(), "zvNwPlain");
    EXPECT_EQ(obj["a"].asInt(), 0);
    obj["a"].setInt(41);
    Plain* plain = static_cast<Plain*>(obj.getHandle().p0);
    EXPECT_EQ(plain->m_a, 41);
    // Drops the view before its object is freed. The object itself outlives the view, and the test
    // gives the block back with the same size it was made for.
    obj = zvDataObject();
    zvMemoryRouter::getInstance().heap().freeBlock(plain, int(sizeof(Plain)));
    world->removeReference();
}

TEST_F(NativeSample, SettingAnOwnedPointerMovesTheReference)
{
    Node* first = new Node();
    Node* second = new Node();
    zvDataWorldNative* world = m_world;
    zvDataObject obj = world->getContents();
    obj["node"].setObject(zvDataObject(world->wrapObject(first, &s_nodeClass)));
    EXPECT_EQ(m_sample.m_node, first);
    // One reference comes from new and one from the member. Replacing the member's value takes the
    // old node back to 1, and setting an empty object does the same for the second node.
    EXPECT_EQ(first->getReferenceCount(), 2);
    obj["node"].setObject(zvDataObject(world->wrapObject(second, &s_nodeClass)));
    EXPECT_EQ(first->getReferenceCount(), 1) << "the old object lost the member's reference";
    EXPECT_EQ(second->getReferenceCount(), 2);
    EXPECT_EQ(obj["node"].asObject().getHandle().p0, second);
    obj["node"].setObject(zvDataObject());
    EXPECT_EQ(m_sample.m_node, nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1);
    first->removeReference();
    second->removeReference();
}

TEST_F(NativeWorld, ContentsStayNullBeforeSetContentsAndOnAClassMismatch)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    EXPECT_TRUE(world->getContents().getClass().isNull());
    Node* node = new Node();
    {
        zvTest::MessageCapture cap;
        // A polymorphic class record that is not an ancestor of the node's class.
        static const zvClass s_otherVirtual("zvNwPlain", ZV_NULL, sizeof(Plain), ZV_NULL, 1, ZV_NULL, 0, ZV_NULL, 0,
                                            ZV_NULL, ZV_NULL, 0, 0);
        // The virtual table says zvNwNode while the caller says zvNwPlain. The object's own class
        // wins, and the contents stay null.
        world->setContents(node, s_otherVirtual);
        EXPECT_TRUE(cap.hasId(0x56DB8A19));
        EXPECT_TRUE(
            cap.contains("Mismatch between object and specified class type: zvNwPlain isn't a parent of zvNwNode."));
    }
    EXPECT_EQ(world->getContents().getHandle().p0, nullptr);
    // The failed attempt leaves the world usable: the same node is accepted once the class fits.
    world->setContents(node, s_nodeClass);
    EXPECT_STREQ(world->getContents().getClass().getName(), "zvNwNode");
    world->removeReference();
    node->removeReference();
}

TEST_F(NativeWorld, ArrayViewsCoverEachKindOfStoredRun)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    Runs runs{};
    zvInt32 ints[2] = {4, 5};
    Motion motions[2] = {{7}, {8}};
    runs.m_simple = {ints, 2};
    runs.m_homogeneous = {&s_motionClass, motions, 2};
    runs.m_rel[0] = 3;
    // The items follow the two-word header, so the offset is 4 bytes. Element 2 then lies at 4 + 2
    // * 2 = 8 bytes from m_rel, where -6 is stored.
    runs.m_rel[1] = zvUint16(offsetof(Runs, m_relItems) - offsetof(Runs, m_rel));
    runs.m_relItems[2] = -6;
    for (int i = 0; i < 8; i++)
    {
        runs.m_vecs[i] = zvReal(i);
    }
    world->setContents(&runs, s_runsClass);
    const zvDataObject obj = world->getContents();

    const zvDataArray simple = obj["simple"].asArray();
    ASSERT_EQ(simple.getSize(), 2);
    EXPECT_EQ(simple[1].asInt(), 5);
    const zvDataArray homogeneous = obj["homogeneous"].asArray();
    ASSERT_EQ(homogeneous.getSize(), 2);
    EXPECT_STREQ(homogeneous.getClass().getName(), "zvpMotion");
    EXPECT_EQ(homogeneous[1].asObject()["kind"].asInt(), 8);
    EXPECT_EQ(obj["noClass"].asArray().getSize(), 0);
    const zvDataArray rel = obj["rel"].asArray();
    ASSERT_EQ(rel.getSize(), 3);
    EXPECT_EQ(rel[2].asInt(), -6);
    const zvDataArray vecs = obj["vecs"].asArray();
    ASSERT_EQ(vecs.getSize(), 2);
    // Each vector takes four reals, so the second one starts at m_vecs[4], which the loop set to
    // 4.
    EXPECT_EQ(vecs[1].asVec()[0], 4.0f);
    {
        zvTest::MessageCapture cap;
        // Their headers have no capacity word: growing them would write past the member.
        simple.setSize(3);
        homogeneous.setSize(3);
        EXPECT_EQ(cap.count("m_arrayObject"), 2);
    }
    EXPECT_EQ(runs.m_simple.size, 2);
    {
        zvTest::MessageCapture cap;
        // Index 2 is one past the end of a view of size 2. The read is reported and yields 0 in
        // place of whatever lies behind the ints.
        EXPECT_EQ(simple[2].asInt(), 0);
        EXPECT_TRUE(cap.contains("index >= 0 && index < getSize()"));
    }
    world->removeReference();
}

namespace
{
    // Lives apart from the fixture's classes, and the one test that uses it registers it itself.
    struct WithNodes
    {
        zvArray<Node*> m_nodes;
    };
    const zvClassMember s_withNodesMembers[] = {ZV_REFLECT_MEMBER("nodes", &s_nodeClass, ZV_NULL, TYPE_ARRAY,
                                                                  TYPE_POINTER, 0, 0, offsetof(WithNodes, m_nodes))};
    const zvClass s_withNodesClass("zvNwWithNodes", ZV_NULL, sizeof(WithNodes), ZV_NULL, 0, ZV_NULL, 0,
                                   s_withNodesMembers, 1, ZV_NULL, ZV_NULL, 0, 0);
} // namespace

TEST_F(NativeWorld, ElementsOfAPointerArrayArePointersToItsClass)
{
    zvTypeInfo info{"zvNwWithNodes", ZV_NULL, ZV_NULL, ZV_NULL, ZV_NULL, int(sizeof(WithNodes))};
    m_registries->add(&info, &s_withNodesClass);
    zvDataWorldNative* world = new zvDataWorldNative();
    Node node;
    node.m_value = 4;
    WithNodes w;
    w.m_nodes.pushBack(&node);
    // A null element has to survive as a null object and still count as an element.
    w.m_nodes.pushBack(ZV_NULL);
    world->setContents(&w, s_withNodesClass);
    {
        // The inner scope ends the views and the member description before the world that made
        // them is released.
        const zvDataObject obj = world->getContents();
        zvDataClass::MemberInfo member;
        obj.getClass().getMemberInfo(0, member);
        const zvDataArray nodes = obj["nodes"].asArray();
        // Writers walk the elements by the array's own type: it must be the one the member declares.
        ASSERT_TRUE(nodes.getType()->isPointer());
        // The parent of an array type is its element type. The array view reports that same type
        // object, here a pointer to zvNwNode.
        EXPECT_EQ(nodes.getType(), member.m_type->getParent());
        EXPECT_STREQ(nodes.getType()->asString().cString(), member.m_type->getParent()->asString().cString());
        EXPECT_EQ(nodes[0].asObject()["value"].asInt(), 4);
        EXPECT_TRUE(nodes[1].asObject().isNull());
    }
    world->removeReference();
    w.m_nodes.clearAndDeallocate();
}
