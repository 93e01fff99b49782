/*
 * Runs the zvDataObject, zvDataArray and zvDataClass handles, and the default code of the
 * implementation classes behind them, against a small in-memory world. A class keeps its members
 * as heap records; the address of a record is the member handle, and an object uses that handle as
 * the key into its map of slots. The world holds one reference on the classes and objects it
 * makes, while an array lives on the references of its handles, slots or elements. The fixture
 * builds classes from type expressions, and the tests then look at reference counts, at traces
 * left by the setters and at captured assert messages.
 */
#include <Common/Serialize/Data/zvDataWorld.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern zvClass zvLocalFrameClass;

// A small world over standard containers: just enough of each
// implementation to drive the handles and the shared algorithms.
namespace
{
    typedef zvTypeManager::Type Type;
    typedef zvDataObject::MemberHandle MemberHandle;

    class TestWorld;

    class TestClass : public zvDataClassImpl
    {
    public:
        struct Member
        {
            std::string name;
            Type* type;
            const void* valuePtr;
        };

        // Names and versions are copied, but type and valuePtr stay plain pointers, so whatever
        // they point to must outlive the class.
        TestClass(TestWorld* world, const zvDataClass::Cinfo& cinfo, const TestClass* parent)
            : m_world(world), m_name(cinfo.name), m_version(cinfo.version), m_parent(parent)
        {
            for (const auto& m : cinfo.members)
            {
                m_members.push_back(std::make_unique<Member>(Member{m.name, m.type, m.valuePtr}));
            }
        }

        zvDataWorld* getWorld() const override;
        const char* getName() const override { return m_name.c_str(); }
        int getVersion() const override { return m_version; }
        const zvDataClassImpl* getParent() const override { return m_parent; }
        // Walks up from other and compares names, not addresses. A class therefore counts as a
        // super class of itself, and a null other gives false.
        bool isSuperClass(const zvDataClassImpl* other) const override
        {
            for (const zvDataClassImpl* c = other; c; c = c->getParent())
            {
                if (m_name == c->getName())
                    return true;
            }
            return false;
        }
        int getNumDeclaredMembers() const override { return int(m_members.size()); }
        void getDeclaredMemberInfo(int index, zvDataClass::MemberInfo& info) const override
        {
            fill(*m_members[index], info);
        }
        int getDeclaredMemberIndexByName(const char* name) const override
        {
            for (int i = 0; i < int(m_members.size()); ++i)
            {
                if (m_members[i]->name == name)
                    return i;
            }
            return -1;
        }
        int getNumMembers() const override
        {
            return (m_parent ? m_parent->getNumMembers() : 0) + getNumDeclaredMembers();
        }
        // Indices here run over the whole chain, inherited members first, unlike
        // getDeclaredMemberInfo(), which starts at this class's own members.
        void getMemberInfo(int index, zvDataClass::MemberInfo& info) const override { fill(*memberAt(index), info); }
        int getMemberIndexByName(const char* name) const override
        {
            for (int i = 0; i < getNumMembers(); ++i)
            {
                if (memberAt(i)->name == name)
                    return i;
            }
            return -1;
        }
        // Writes by index and does not grow out, so the caller must size it to getNumMembers()
        // beforehand.
        void getAllMemberInfo(zvArrayBase<zvDataClass::MemberInfo>& out) const override
        {
            for (int i = 0; i < getNumMembers(); ++i)
                getMemberInfo(i, out[i]);
        }

        // Inherited members come first. With a parent holding a and b and this class declaring c,
        // index 2 is not below 2 inherited members, so it becomes own index 2 - 2 = 0, which is c.
        // The index is not checked against the end.
        const Member* memberAt(int index) const
        {
            const int inherited = m_parent ? m_parent->getNumMembers() : 0;
            return index < inherited ? m_parent->memberAt(index) : m_members[index - inherited].get();
        }
        // Also searches the parents, and gives null for an unknown name, which accessByName() and
        // hasMember() depend on.
        const Member* find(const char* name) const
        {
            const int i = getMemberIndexByName(name);
            return i < 0 ? ZV_NULL : memberAt(i);
        }
        void fill(const Member& m, zvDataClass::MemberInfo& info) const
        {
            info.m_name = m.name.c_str();
            info.m_owner = this;
            info.m_type = m.type;
            info.m_valuePtr = m.valuePtr;
        }

        TestWorld* m_world;
        std::string m_name;
        int m_version;
        const TestClass* m_parent;
        // Each record has its own allocation, so its address stays the same when addClassMember()
        // makes the vector grow. Storing Member by value would invalidate the handles that objects
        // use as slot keys.
        std::vector<std::unique_ptr<Member>> m_members;
    };

    // A handle is simply the address of the class's Member record. An inherited member yields the
    // parent's own record, so it has the same handle in objects of the parent and of the derived
    // class.
    const TestClass::Member* member(MemberHandle h)
    {
        return reinterpret_cast<const TestClass::Member*>(h);
    }
    MemberHandle handleOf(const TestClass::Member* m)
    {
        return reinterpret_cast<MemberHandle>(m);
    }

    /// Elements of reals (tuple size per element), integers, texts or implementations.
    class TestArray : public zvDataArrayImpl
    {
    public:
        TestArray(TestWorld* world, Type* elementType) : m_world(world), m_type(elementType) {}
        ~TestArray() override
        {
            // Elements never assigned are still null, hence the test before the reference is
            // released.
            for (zvDataRefCounted* r : m_refs)
            {
                if (r)
                    r->removeReference();
            }
        }

        Type* getType() const override { return m_type; }
        void clear() override { setSize(0); }
        void reserve(int) override {}
        // Reals are reset to zero on every call, while the other vectors keep their leading
        // entries. For two elements of type {4}r this gives 2 * 4 = 8 zeros followed by the guard,
        // nine values in all.
        void setSize(int n) override
        {
            m_size = n;
            m_reals.assign(size_t(n) * size_t(stride()), 0.0f);
            m_reals.push_back(-7.0f); // a guard past the end
            m_ints.resize(size_t(n));
            m_texts.resize(size_t(n));
            m_refs.resize(size_t(n), ZV_NULL);
        }
        int getSize() const override { return m_size; }
        const zvDataClassImpl* getClass() const override { return ZV_NULL; }
        zvDataWorld* getWorld() const override;
        zvResult asStridedBasicArray(zvStridedBasicArray&) const override { return ZV_FAILURE; }

        const zvReal* asVec(int i) const override { return &m_reals[size_t(i * stride())]; }
        // Copies exactly stride() reals, so v must hold at least that many. Element 1 of a {4}r
        // array fills reals 4 to 7.
        void setVec(int i, const zvReal* v) override
        {
            for (int k = 0; k < stride(); ++k)
                m_reals[size_t(i * stride() + k)] = v[k];
        }
        zvReal asReal(int i) const override { return m_reals[size_t(i)]; }
        void setReal(int i, zvReal v) override { m_reals[size_t(i)] = v; }
        zvInt32 asInt(int i) const override { return zvInt32(m_ints[size_t(i)]); }
        void setInt(int i, zvInt32 v) override { m_ints[size_t(i)] = v; }
        const char* asString(int i) const override { return m_texts[size_t(i)].c_str(); }
        void setString(int i, const char* s) override { m_texts[size_t(i)] = s; }
        // The cast is unchecked: asObject() fits only elements stored with setObject(), and
        // asArray() only those stored with setArray().
        zvDataObjectImpl* asObject(int i) const override { return static_cast<zvDataObjectImpl*>(m_refs[size_t(i)]); }
        void setObject(int i, zvDataObjectImpl* o) override { hold(i, o); }
        zvDataArrayImpl* asArray(int i) const override { return static_cast<zvDataArrayImpl*>(m_refs[size_t(i)]); }
        void setArray(int i, zvDataArrayImpl* a) override { hold(i, a); }

        // Only a tuple of reals is stored flat, so {4}r gives 4. For {2}i the answer is 1, because
        // such a tuple is kept as a nested array in m_refs.
        int stride() const { return m_type->isTuple() && m_type->getParent()->isReal() ? m_type->getTupleSize() : 1; }
        void hold(int i, zvDataRefCounted* r)
        {
            // The new reference is taken before the old one is dropped. If the element already
            // holds r as its last owner, the other order would take the count to zero before r is
            // stored again.
            if (r)
                r->addReference();
            if (m_refs[size_t(i)])
                m_refs[size_t(i)]->removeReference();
            m_refs[size_t(i)] = r;
        }

        TestWorld* m_world;
        Type* m_type;
        int m_size = 0;
        // Starts with the guard alone, the same state that setSize(0) leaves.
        std::vector<zvReal> m_reals = {-7.0f};
        std::vector<zvInt64> m_ints;
        std::vector<std::string> m_texts;
        std::vector<zvDataRefCounted*> m_refs;
    };

    class TestObject : public zvDataObjectImpl
    {
    public:
        struct Slot
        {
            zvInt64 i = 0;
            zvReal r = 0.0f;
            std::string s;
            std::vector<zvReal> vec;
            zvDataRefCounted* ref = ZV_NULL;
            // Turned on by slot() only. A getter that meets a new handle creates an entry with
            // this still false, so reading does not make a member count as set.
            bool set = false;
        };

        // Only stores the class pointer, and the destructor does not use it, so a null class is
        // fine for a test that looks at nothing but the counts.
        explicit TestObject(const TestClass* cls) : m_class(cls) {}
        ~TestObject() override { clearMembers(); }

        // The object's address goes into p0 and p1 stays null; findObject() turns p0 back into the
        // object.
        zvDataObject::Handle getHandle() const override
        {
            zvDataObject::Handle h = {const_cast<TestObject*>(this), ZV_NULL};
            return h;
        }
        const zvDataClassImpl* getClass() const override { return m_class; }
        // The Value only pairs this object with a handle; nothing is read or created until it is
        // used. An unknown name gives a null Value.
        zvDataObject::Value accessByName(const char* name) override
        {
            const TestClass::Member* m = m_class->find(name);
            return m ? zvDataObject::Value(this, handleOf(m)) : zvDataObject::Value();
        }
        bool hasMember(const char* name) const override
        {
            const TestClass::Member* m = m_class->find(name);
            return m && isSet(handleOf(m));
        }
        // The iterator is just the member index over the whole class chain, so iteration also
        // visits members that have not been set.
        Iterator getMemberIterator() const override { return 0; }
        bool isValid(Iterator it) const override { return it < m_class->getNumMembers(); }
        Iterator getNextMember(Iterator it) const override { return it + 1; }
        const char* getMemberName(Iterator it) const override { return m_class->memberAt(it)->name.c_str(); }
        zvDataObject::Value getMemberValue(Iterator it) override
        {
            return zvDataObject::Value(this, handleOf(m_class->memberAt(it)));
        }
        zvDataArrayImpl* asArray(MemberHandle h) override { return static_cast<zvDataArrayImpl*>(m_slots[h].ref); }
        const char* asString(MemberHandle h) override { return m_slots[h].s.c_str(); }
        zvInt64 asInt(MemberHandle h) override { return m_slots[h].i; }
        zvDataObjectImpl* asObject(MemberHandle h) override { return static_cast<zvDataObjectImpl*>(m_slots[h].ref); }
        // Returns the stored reals whatever n is, and notes n so that a test can check how many
        // the caller asked for.
        const zvReal* asVec(MemberHandle h, int n) override
        {
            m_lastVecCount = n;
            return m_slots[h].vec.data();
        }
        zvReal asReal(MemberHandle h) override { return m_slots[h].r; }
        // Leaves m_lastSetter alone, as setHalf() does, so a copy that took either of these paths
        // would not match the setter names the tests expect.
        void setInt64(MemberHandle h, zvInt64 v) override { slot(h).i = v; }
        void setInt(MemberHandle h, zvInt32 v) override
        {
            slot(h).i = v;
            m_lastSetter = "int";
        }
        void setVec(MemberHandle h, const zvReal* v, int n) override
        {
            slot(h).vec.assign(v, v + n);
            m_lastSetter = "vec";
        }
        void setHalf(MemberHandle h, zvHalf v) override { slot(h).r = v.getReal(); }
        void setReal(MemberHandle h, zvReal v) override
        {
            slot(h).r = v;
            m_lastSetter = "real";
        }
        void setString(MemberHandle h, const char* s) override
        {
            slot(h).s = s;
            m_lastSetter = "string";
        }
        void setArray(MemberHandle h, zvDataArrayImpl* a) override
        {
            hold(h, a);
            m_lastSetter = "array";
        }
        void setObject(MemberHandle h, zvDataObjectImpl* o) override
        {
            hold(h, o);
            m_lastSetter = "object";
        }
        // The shared assignFromValue() picks a setter by type and calls back into this object,
        // which is how m_lastSetter shows the path taken.
        void assign(MemberHandle h, const zvDataObject::Value& v) override { assignFromValue(this, h, v); }
        void getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& info) const override
        {
            m_class->fill(*member(h), info);
        }
        // A member with a default counts as set even when the object has no slot for it. The
        // lookup uses find() so that asking does not add one.
        bool isSet(MemberHandle h) const override
        {
            const auto it = m_slots.find(h);
            return member(h)->valuePtr || (it != m_slots.end() && it->second.set);
        }
        bool isCreatedImplicitly() const override { return false; }
        // Releases the held references before the map is emptied, since the slots have no
        // destructor that would do it. The object's destructor relies on this.
        void clearMembers() override
        {
            for (auto& [h, s] : m_slots)
            {
                if (s.ref)
                    s.ref->removeReference();
            }
            m_slots.clear();
        }
        void removeMember(const char* name) override
        {
            const TestClass::Member* m = m_class->find(name);
            if (m)
                m_slots.erase(handleOf(m));
        }
        void getAllMemberHandles(zvArrayBase<MemberHandle>& out) const override
        {
            for (int i = 0; i < m_class->getNumMembers(); ++i)
                out[i] = handleOf(m_class->memberAt(i));
        }

        // Every setter goes through here, so storing zero or null also marks the member as set.
        Slot& slot(MemberHandle h)
        {
            Slot& s = m_slots[h];
            s.set = true;
            return s;
        }
        void hold(MemberHandle h, zvDataRefCounted* r)
        {
            Slot& s = slot(h);
            // Adds before it releases, so assigning the object already held cannot drop its last
            // reference on the way.
            if (r)
                r->addReference();
            if (s.ref)
                s.ref->removeReference();
            s.ref = r;
        }

        const TestClass* m_class;
        std::map<MemberHandle, Slot> m_slots;
        int m_lastVecCount = -1;
        std::string m_lastSetter;
    };

    class TestWorld : public zvDataWorld
    {
    public:
        TestWorld() : m_tm(new zvTypeManager()) {}
        ~TestWorld() override
        {
            // Objects go first because they keep bare pointers to their classes and use the
            // addresses of class members as keys. The type manager goes last, as the members point
            // to its types.
            for (TestObject* o : m_objects)
                o->removeReference();
            for (TestClass* c : m_classes)
                c->removeReference();
            m_tm->removeReference();
        }

        // The parent is looked up by name, so it has to be created before the class that names it.
        // A null or unknown name leaves the class without a parent.
        zvDataClassImpl* newClass(const zvDataClass::Cinfo& cinfo) override
        {
            auto* c = new TestClass(this, cinfo, static_cast<const TestClass*>(findClass(cinfo.parent)));
            c->addReference();
            m_classes.push_back(c);
            return c;
        }
        // The reference added here belongs to the world, so the returned object has a count of 1
        // and the caller does not release it.
        zvDataObjectImpl* newObject(const zvDataClass& cls, bool) override
        {
            auto* o = new TestObject(static_cast<const TestClass*>(cls.m_impl));
            o->addReference();
            m_objects.push_back(o);
            return o;
        }
        // For an array member the elements have the parent type, so []i makes an array of i.
        // Storing it in the member gives it its reference; the returned pointer is not counted for
        // the caller.
        zvDataArrayImpl* newArray(zvDataObject& obj, MemberHandle h, const zvDataClass::MemberInfo& info) override
        {
            auto* a = new TestArray(this, info.m_type->isArray() ? info.m_type->getParent() : info.m_type);
            obj.m_impl->setArray(h, a);
            return a;
        }
        DataWorldType getType() const override { return TYPE_NATIVE; }
        // The first object created stands for the contents; a world without objects gives a null
        // handle.
        zvDataObject getContents() const override
        {
            return m_objects.empty() ? zvDataObject() : zvDataObject(m_objects[0]);
        }
        void getAllClasses(zvArray<zvDataClassImpl*>& out) const override
        {
            for (TestClass* c : m_classes)
                out.pushBack(c);
        }
        zvDataClassImpl* findClass(const char* name) const override
        {
            for (TestClass* c : m_classes)
            {
                if (name && c->m_name == name)
                    return c;
            }
            return ZV_NULL;
        }
        zvDataObject findObject(const zvDataObject::Handle& h) const override
        {
            return zvDataObject(static_cast<zvDataObjectImpl*>(h.p0));
        }
        zvTypeManager& getTypeManager() override { return *m_tm; }

        zvTypeManager* m_tm;
        std::vector<TestClass*> m_classes;
        std::vector<TestObject*> m_objects;
    };

    /// Adds declared members; the rest of the schema edits keep their defaults.
    class EditableWorld : public TestWorld
    {
    public:
        // Existing objects need no update, because their slots are created by handle on first use.
        void addClassMember(zvDataClass& cls, const char* name, Type* type, const void* valuePtr) override
        {
            static_cast<TestClass*>(cls.m_impl)
                ->m_members.push_back(std::make_unique<TestClass::Member>(TestClass::Member{name, type, valuePtr}));
        }
    };

    // Defined down here because the conversion to zvDataWorld* needs the complete TestWorld, which
    // is only declared where TestClass and TestArray are written.
    zvDataWorld* TestClass::getWorld() const
    {
        return m_world;
    }
    zvDataWorld* TestArray::getWorld() const
    {
        return m_world;
    }

    struct DataObjectTest : ::testing::Test
    {
        DataObjectTest() : world(new EditableWorld()), tm(world->getTypeManager()) {}
        // Handles local to a test body are already gone at this point, so they have let go of
        // objects and classes before the world is released.
        ~DataObjectTest() override { world->removeReference(); }

        // Members are pairs of name and type expression. Every class gets version 3, which tests
        // compare against. firstDefault goes to member 0, so it needs a non-empty list, and its
        // storage must outlive the class.
        zvDataClassImpl* makeClass(const char* name, const char* parent,
                                   std::vector<std::pair<const char*, const char*>> members,
                                   const void* firstDefault = ZV_NULL)
        {
            zvDataClass::Cinfo cinfo;
            cinfo.name = name;
            cinfo.version = 3;
            cinfo.parent = parent;
            for (auto [n, e] : members)
            {
                cinfo.members.pushBack({n, tm.getTypeFromExpression(e), ZV_NULL});
            }
            if (firstDefault)
                cinfo.members[0].valuePtr = firstDefault;
            return world->newClass(cinfo);
        }

        // Must stay ahead of tm: members are initialized in declaration order, and tm is taken
        // from the world.
        EditableWorld* world;
        zvTypeManager& tm;
    };
} // namespace

TEST_F(DataObjectTest, HandlesCountExternalReferences)
{
    TestObject* fresh = new TestObject(ZV_NULL);
    // The low 16 bits hold the external count, here zero, and the upper half starts as all ones.
    EXPECT_EQ(0xFFFF0000u, fresh->m_memSizeAndExternalCount);
    EXPECT_EQ(0, fresh->m_count);
    delete fresh;

    zvDataClass cls(makeClass("A", ZV_NULL, {{"x", "i"}}));
    zvDataObjectImpl* impl = world->newObject(cls, false);
    EXPECT_EQ(1, impl->getReferenceCount());
    {
        zvDataObject a(impl);
        EXPECT_EQ(1, impl->getExternalReferenceCount());
        zvDataObject b = a;
        zvDataObject c;
        c = b;
        EXPECT_EQ(3, impl->getExternalReferenceCount());
        // Three handles plus the world's own reference: an external reference is also part of the
        // total count.
        EXPECT_EQ(4, impl->getReferenceCount());
        c = zvDataObject();
        EXPECT_EQ(2, impl->getExternalReferenceCount());
        EXPECT_EQ(impl, a.getHandle().p0);
        EXPECT_EQ(cls.m_impl, a.getClass().m_impl);
    }
    // The world's own reference keeps the object.
    EXPECT_EQ(0, impl->getExternalReferenceCount());
    EXPECT_EQ(1, impl->getReferenceCount());
    EXPECT_EQ("A", std::string(impl->getClass()->getName()));
    const zvDataObject::Handle none = zvDataObject().getHandle();
    EXPECT_EQ(nullptr, none.p0);
    EXPECT_EQ(nullptr, none.p1);

    // Arrays: the same through zvDataArray.
    TestArray* arr = new TestArray(world, tm.getTerminalType(zvTypeManager::SUB_TYPE_INT));
    // This plain reference keeps the array alive after both handles are gone, so that its external
    // count can still be read.
    arr->addReference();
    {
        zvDataArray h(arr);
        zvDataArray h2(h);
        EXPECT_EQ(2, arr->getExternalReferenceCount());
    }
    EXPECT_EQ(0, arr->getExternalReferenceCount());
    arr->removeReference();
}

TEST_F(DataObjectTest, MisuseOfCountsIsReported)
{
    zvTest::MessageCapture cap;
    TestArray* arr = new TestArray(world, tm.getTerminalType(zvTypeManager::SUB_TYPE_INT));
    // The count is already 0. The call is reported and, as the check below shows, the count does
    // not fall to -1.
    arr->removeReference();
    EXPECT_TRUE(cap.contains("m_count > 0"));
    arr->removeExternalReference();
    EXPECT_TRUE(cap.contains("int(m_memSizeAndExternalCount & 0xFFFF) > 0"));
    EXPECT_EQ(0, arr->m_count);

    arr->addReference();
    arr->addReference();
    delete arr; // still held twice
    // The condition accepts a count of 0 or 1 on deletion. Here it is 2, and 2 & ~1 is 2, so the
    // message appears.
    EXPECT_TRUE(cap.contains("(m_count&~1)==0"));

    TestArray* held = new TestArray(world, tm.getTerminalType(zvTypeManager::SUB_TYPE_INT));
    held->addExternalReference();
    held->addReference();
    // Drops the earlier messages, so the match below can only come from the two releases that
    // follow.
    cap.clear();
    held->removeReference(); // the handle's reference stays
    held->removeReference(); // only the external one was left
    EXPECT_TRUE(cap.contains("(m_memSizeAndExternalCount & 0xFFFF) == 0"));
}

TEST_F(DataObjectTest, WorldAndArrayDefaults)
{
    zvDataClass cls(makeClass("A", ZV_NULL, {{"x", "i"}}));
    zvDataClass other(makeClass("B", ZV_NULL, {}));
    zvDataObject obj(world->newObject(cls, false));
    zvArray<zvDataObjectImpl*> found;
    TestWorld plain; // no schema edits at all
    plain.addReference();
    const std::vector<std::function<void()>> calls = {
        [&] { plain.renameClass(cls, "C"); },
        [&] { plain.removeClass(cls); },
        [&] { plain.setClassVersion(cls, 9); },
        [&] { plain.setClassParent(cls, other); },
        [&] { plain.addClassMember(cls, "y", tm.getTypeFromExpression("r"), ZV_NULL); },
        [&] { plain.setClassMemberDefault(cls, "x", ZV_NULL); },
        [&] { plain.renameClassMember(cls, "x", "z"); },
        [&] { plain.removeClassMember(cls, "x"); },
        [&] { plain.findObjectsByBaseClass("A", found); },
        [&] { plain.findObjectsByExactClass("A", found); },
        [&] { plain.castObject(obj, other); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        // A new capture for each call makes the count of one assert apply to that call alone; the
        // index printed on failure tells which one it was.
        zvTest::MessageCapture cap;
        calls[i]();
        EXPECT_EQ(1, cap.count("Assert:")) << i;
        EXPECT_TRUE(cap.contains("Assert: 0")) << i << cap.text();
    }
    // The calls above must report and change nothing: name, version, member count and result array
    // are as they were.
    EXPECT_EQ("A", std::string(cls.getName()));
    EXPECT_EQ(3, cls.getVersion());
    EXPECT_EQ(1, cls.getNumDeclaredMembers());
    EXPECT_EQ(0, found.getSize());
    {
        zvTest::MessageCapture cap;
        // Unlike the schema edits, this default returns null without any message.
        EXPECT_EQ(nullptr, plain.copyClassFromWorld("A", *world));
        EXPECT_EQ(0, int(cap.lines().size()));
    }

    TestArray* arr = new TestArray(world, tm.getTerminalType(zvTypeManager::SUB_TYPE_INT));
    zvDataArray a(arr);
    zvTest::MessageCapture cap;
    EXPECT_EQ(0, a.getStoredIntegerSize());
    EXPECT_TRUE(cap.contains("internal error, should not be reached"));
    cap.clear();
    EXPECT_EQ(0.0f, arr->asHalf(0).getReal());
    EXPECT_TRUE(a.getMemberColumn("x").isNull());
    const zvInt16 shorts[2] = {1, 2};
    arr->setAll(shorts, 2);
    // One assert each from asHalf(), getMemberColumn() and setAll(); the message of
    // getStoredIntegerSize() was cleared before them.
    EXPECT_EQ(3, cap.count("Assert: 0"));
}

TEST_F(DataObjectTest, ClassRecordsAndConstructionInfo)
{
    const zvReal def = 2.5f;
    zvDataClass base(makeClass("Base", ZV_NULL, {{"a", "i"}, {"b", "r"}}, &def));
    zvDataClass derived(makeClass("Derived", "Base", {{"c", "[]*CBase;"}}));

    zvDataClass::Cinfo cinfo;
    base.getCinfo(cinfo);
    EXPECT_STREQ("Base", cinfo.name);
    EXPECT_EQ(3, cinfo.version);
    EXPECT_EQ(nullptr, cinfo.parent);
    ASSERT_EQ(2, cinfo.members.getSize());
    EXPECT_STREQ("a", cinfo.members[0].name);
    EXPECT_EQ(tm.getTypeFromExpression("i"), cinfo.members[0].type);
    EXPECT_EQ(nullptr, cinfo.members[0].valuePtr); // defaults are not carried
    // The same record is filled a second time. Its member count must become 1, not 3, so old
    // entries are replaced and not added to.
    derived.getCinfo(cinfo);
    EXPECT_STREQ("Base", cinfo.parent);
    ASSERT_EQ(1, cinfo.members.getSize());
    EXPECT_EQ(base.m_impl, derived.getParent().m_impl);
    EXPECT_TRUE(derived.getParent().getParent().isNull());

    zvArray<zvDataClass::MemberInfo> infos;
    {
        zvTest::MessageCapture cap;
        base.getAllDeclaredMemberInfo(infos);
        EXPECT_TRUE(cap.contains("Resize the array before calling"));
    }
    // The caller provides the room, one entry for each of the two declared members.
    infos.setSize(2);
    base.getAllDeclaredMemberInfo(infos);
    EXPECT_STREQ("b", infos[1].m_name);
    EXPECT_EQ(base.m_impl, infos[1].m_owner);
    EXPECT_EQ(&def, infos[0].m_valuePtr);
}

TEST_F(DataObjectTest, ValuesAssignByType)
{
    zvDataClass cls(makeClass("S", ZV_NULL,
                              {{"i", "i"},
                               {"b", "b"},
                               {"r", "r"},
                               {"s", "s"},
                               {"v", "{4}r"},
                               {"o", "*CS;"},
                               {"e", "CS;"},
                               {"a", "[]i"},
                               {"t", "{2}i"}}));
    TestObject* src = static_cast<TestObject*>(world->newObject(cls, false));
    TestObject* dst = static_cast<TestObject*>(world->newObject(cls, false));
    TestObject* target = static_cast<TestObject*>(world->newObject(cls, false));
    zvDataObject s(src);
    const zvReal vec[5] = {1, 2, 3, 4, 99};
    // This is 2^32 + 5. The copy goes through the 32-bit setInt(), which keeps only the 5.
    s["i"].setInt64(0x100000005ll);
    s["b"].setInt(7);
    s["r"].setReal(1.5f);
    s["s"].setString("text");
    s["v"].setVec(vec, 4);
    s["o"].setObject(zvDataObject(target));
    s["e"].setObject(zvDataObject(target));

    struct Row
    {
        const char* member;
        const char* setter; // "" when nothing is assigned
    };
    const Row rows[] = {{"i", "int"},    {"b", "int"},    {"r", "real"}, {"s", "string"}, {"v", "vec"},
                        {"o", "object"}, {"e", "object"}, {"a", ""},     {"t", ""}};
    zvDataObject d(dst);
    for (const Row& r : rows)
    {
        // Cleared for each row, so that an assignment which calls no recording setter shows up as
        // an empty string.
        dst->m_lastSetter.clear();
        src->m_lastVecCount = -1;
        d[r.member].assign(s[r.member]);
        EXPECT_EQ(r.setter, dst->m_lastSetter) << r.member;
    }
    EXPECT_EQ(5, d["i"].asInt()); // truncated to 32 bits
    EXPECT_EQ(1.5f, d["r"].asReal());
    EXPECT_STREQ("text", d["s"].asString());
    EXPECT_EQ((std::vector<zvReal>{1, 2, 3, 4}), dst->m_slots[d["v"].m_handle].vec);
    EXPECT_EQ(target, d["o"].asObject().m_impl);
    // The world, both members of the source and both of the copy; no handle is left.
    EXPECT_EQ(5, target->getReferenceCount());
    EXPECT_EQ(0, target->getExternalReferenceCount());
    EXPECT_EQ(4, d["v"].asVec4()[3]);
    EXPECT_TRUE(s["missing"].isNull());
    EXPECT_FALSE(s.hasMember("missing"));
}

TEST_F(DataObjectTest, ArrayElementsFromValues)
{
    zvDataClass cls(makeClass("S", ZV_NULL, {{"v", "{4}r"}, {"i", "i"}, {"s", "s"}, {"t", "[]{2}i"}}));
    TestObject* src = static_cast<TestObject*>(world->newObject(cls, false));
    zvDataObject s(src);
    const zvReal vec[5] = {1, 2, 3, 4, 99};
    s["v"].setVec(vec, 5); // the member holds more reals than its tuple
    // This is -(2^32 + 2), whose low 32 bits are 0xFFFFFFFE, or -2 as a zvInt32.
    s["i"].setInt64(-0x100000002ll);
    s["s"].setString("x");

    TestArray* vecs = new TestArray(world, tm.getTypeFromExpression("{4}r"));
    zvDataArray hv(vecs);
    hv.setSize(2);
    vecs->setFromValue(0, s["v"]);
    EXPECT_EQ(4, src->m_lastVecCount);
    // Four reals reach element 0, element 1 stays zero and the guard is intact. Copying all five
    // would have put 99 at the start of element 1.
    EXPECT_EQ((std::vector<zvReal>{1, 2, 3, 4, 0, 0, 0, 0, -7}), std::vector<zvReal>(vecs->m_reals));

    TestArray* ints = new TestArray(world, tm.getTypeFromExpression("i"));
    zvDataArray hi(ints);
    hi.setSize(1);
    ints->setFromValue(0, s["i"]);
    EXPECT_EQ(-2, hi[0].asInt());

    TestArray* texts = new TestArray(world, tm.getTypeFromExpression("s"));
    zvDataArray ht(texts);
    ht.setSize(1);
    texts->setFromValue(0, s["s"]);
    EXPECT_STREQ("x", ht[0].asString());

    // Tuples of other types are arrays of the same size.
    TestArray* pairs = new TestArray(world, tm.getTypeFromExpression("{2}i"));
    zvDataArray hp(pairs);
    hp.setSize(1);
    TestArray* pair = new TestArray(world, tm.getTypeFromExpression("i"));
    pair->setSize(2);
    // The element needs an array of its own first, because setFromValue() compares the size of the
    // source with that of the array already there: 3 against 2 here.
    pairs->setArray(0, pair);
    TestArray* other = new TestArray(world, tm.getTypeFromExpression("i"));
    other->setSize(3);
    s["t"].setArray(zvDataArray(other));
    {
        zvTest::MessageCapture cap;
        pairs->setFromValue(0, s["t"]);
        EXPECT_TRUE(cap.contains("val.asArray().getSize() == zvDataArray(asArray(index)).getSize()"));
    }

    TestArray* voids = new TestArray(world, tm.getTypeFromExpression("v"));
    zvDataArray hvd(voids);
    hvd.setSize(1);
    zvTest::MessageCapture cap;
    // The source value does not matter here; the void element type is what leads to the assert.
    voids->setFromValue(0, s["i"]);
    EXPECT_TRUE(cap.contains("Assert: 0"));
}

TEST_F(DataObjectTest, MembersAddedByExpression)
{
    zvDataClass cls(makeClass("A", ZV_NULL, {}));
    // Expression and class name are joined into []*CzvxMesh; and the type is made although this
    // world has no such class. With a null class name the expression is used alone.
    world->addClassMemberByExpression(cls, "meshes", "[]*", "zvxMesh", ZV_NULL);
    world->addClassMemberByExpression(cls, "v", "{4}r", ZV_NULL, ZV_NULL);
    ASSERT_EQ(2, cls.getNumDeclaredMembers());
    zvDataClass::MemberInfo info;
    cls.getDeclaredMemberInfo(0, info);
    EXPECT_EQ(tm.getTypeFromExpression("[]*CzvxMesh;"), info.m_type);
    cls.getDeclaredMemberInfo(1, info);
    EXPECT_EQ(tm.makeTuple(tm.getTerminalType(zvTypeManager::SUB_TYPE_REAL), 4), info.m_type);

    zvTest::MessageCapture cap;
    // Neither the expression x nor the class name 9bad gives a type. Each call asserts once and
    // adds nothing, so the class still has two members.
    world->addClassMemberByExpression(cls, "bad", "x", ZV_NULL, ZV_NULL);
    world->addClassMemberByExpression(cls, "bad2", "[]", "9bad", ZV_NULL);
    EXPECT_EQ(2, cap.count("Assert: type"));
    EXPECT_EQ(2, cls.getNumDeclaredMembers());
}

TEST(zvDataObjectReflectionTest, ReferencedObjectClasses)
{
    // The base record itself counts as well as records derived from it.
    EXPECT_TRUE(isReferencedObjectClass(zvReferencedObjectClass));
    EXPECT_TRUE(isReferencedObjectClass(zvLocalFrameClass));
    EXPECT_FALSE(isReferencedObjectClass(zvAabbClass));
    // Its record names no parent, so the stream is not taken for a counted object.
    EXPECT_FALSE(isReferencedObjectClass(zvOstreamClass));
}
