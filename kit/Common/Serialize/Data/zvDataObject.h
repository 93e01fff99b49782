#pragma once

// The data world contract: an in-memory model of serialised objects that
// does not depend on compiled reflection records. Readers fill a world,
// version patches edit it, the cloner copies between worlds, converters
// build native objects from it and writers walk it, all through the four
// abstract classes here and the small handles callers use them with.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Types/zvHalf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/Util/zvVariantDataUtil.h>
#include <Common/Serialize/TypeManager/zvTypeManager.h>

class zvClass;
class zvDataWorld;
class zvDataClassImpl;
class zvDataObjectImpl;
class zvDataObjectDict;
class zvDataArrayImpl;
class zvDataArray;
class zvDataClass;

/// Base of every class, object and array implementation. The reference count
/// is a plain integer: a world is used by one thread at a time. References
/// held by handles outside the world are also counted in the low half of the
/// first word, so a world can tell whether anything outside still holds one.
class zvDataRefCounted
{
public:
    static const char* getTypeIdentifier() { return "zvDataRefCounted::getTypeIdentifier"; }
    static void* operator new(std::size_t nbytes) noexcept;
    static void operator delete(void* p, std::size_t nbytes);
    static void* operator new(std::size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}

    /// Size half 0xFFFF: freed with the most derived class's size.
    zvDataRefCounted() : m_memSizeAndExternalCount(0xFFFF0000u), m_count(0) {}
    /// An implementation dies with a count of 0 or 1 only.
    virtual ~zvDataRefCounted();
    zvDataRefCounted(const zvDataRefCounted&) = delete;
    zvDataRefCounted& operator=(const zvDataRefCounted&) = delete;

    // Inline: a loader adds and drops a reference per member value it stores.
    ZV_FORCE_INLINE void addReference() const
    {
        ZV_ASSERT(0x2B7C1E02, m_count >= 0, "m_count >= 0");
        m_count++;
    }
    /// Destroys the implementation when the count reaches 0.
    ZV_FORCE_INLINE void removeReference() const
    {
        if (m_count > 1)
        {
            m_count--;
        }
        else
        {
            removeLastReference();
        }
    }
    void addExternalReference() const;
    void removeExternalReference() const;

    ZV_FORCE_INLINE int getReferenceCount() const { return m_count; }
    ZV_FORCE_INLINE int getExternalReferenceCount() const { return int(m_memSizeAndExternalCount & 0xFFFFu); }

    /// High 16 bits: allocation size (0xFFFF: the class's); low 16 bits: external count.
    mutable zvUint32 m_memSizeAndExternalCount;
    mutable zvInt32 m_count;

private:
    /// The release of a count of 1 or less: destroys the implementation, or reports a second release.
    void removeLastReference() const;
};
static_assert(sizeof(zvDataRefCounted) == 16, "vptr, size and external count, count (64-bit)");

/// A pointer holding one external reference to a data implementation:
/// copying adds one, destroying or overwriting releases it.
template <typename IMPL> class zvDataExternalHandle
{
public:
    zvDataExternalHandle() : m_impl(ZV_NULL) {}
    explicit zvDataExternalHandle(IMPL* impl) : m_impl(impl)
    {
        if (m_impl)
        {
            m_impl->addExternalReference();
        }
    }
    zvDataExternalHandle(const zvDataExternalHandle& other) : zvDataExternalHandle(other.m_impl) {}
    zvDataExternalHandle& operator=(const zvDataExternalHandle& other)
    {
        if (other.m_impl)
        {
            other.m_impl->addExternalReference();
        }
        if (m_impl)
        {
            m_impl->removeExternalReference();
        }
        m_impl = other.m_impl;
        return *this;
    }
    ~zvDataExternalHandle()
    {
        if (m_impl)
        {
            m_impl->removeExternalReference();
        }
    }

    ZV_FORCE_INLINE bool isNull() const { return m_impl == ZV_NULL; }
    ZV_FORCE_INLINE IMPL* getImplementation() const { return m_impl; }

    IMPL* m_impl;
};

/// A handle to an object holding one external reference.
class zvDataObject : public zvDataExternalHandle<zvDataObjectImpl>
{
public:
    /// Names one member of one class to its world's implementation.
    struct MemberHandleOpaque;
    typedef const MemberHandleOpaque* MemberHandle;
    /// A member cursor of one object.
    typedef zvInt32 Iterator;

    /// Identity of an object; in the dictionary world p0 is the implementation.
    struct Handle
    {
        void* p0;
        void* p1;
        ZV_FORCE_INLINE bool operator==(const Handle& o) const { return p0 == o.p0 && p1 == o.p1; }
        ZV_FORCE_INLINE bool operator!=(const Handle& o) const { return !(*this == o); }
    };

    /// One member of one object; reads and writes go to the object implementation.
    class Value
    {
    public:
        Value() : m_impl(ZV_NULL), m_handle(ZV_NULL) {}
        Value(zvDataObjectImpl* impl, MemberHandle handle) : m_impl(impl), m_handle(handle) {}

        /// Both words null: the class has no such member.
        ZV_FORCE_INLINE bool isNull() const { return m_impl == ZV_NULL && m_handle == ZV_NULL; }

        zvTypeManager::Type* getType() const;
        bool isSet() const;

        zvDataArray asArray() const;
        const char* asString() const;
        zvInt64 asInt() const;
        zvDataObject asObject() const;
        /// Pointer to n reals.
        const zvReal* asVec(int n) const;
        const zvReal* asVec4() const;
        const zvReal* asVec12() const;
        const zvReal* asVec16() const;
        zvReal asReal() const;

        void setInt64(zvInt64 v) const;
        void setInt(zvInt32 v) const;
        /// Zero-extended into the 64-bit integer.
        void setByte(zvUint8 v) const;
        void setVec(const zvReal* v, int n) const;
        void setHalf(zvHalf v) const;
        void setReal(zvReal v) const;
        /// Copied.
        void setString(const char* s) const;
        void setArray(const zvDataArray& a) const;
        void setObject(const zvDataObject& o) const;
        /// Copies the member value another Value refers to.
        void assign(const Value& other) const;

        zvDataObjectImpl* m_impl;
        MemberHandle m_handle;
    };

    zvDataObject() {}
    explicit zvDataObject(zvDataObjectImpl* impl) : zvDataExternalHandle(impl) {}
    /// {null, null} for a null object.
    Handle getHandle() const;
    zvDataClass getClass() const;

    /// A null value when the class has no such member.
    Value operator[](const char* name) const;
    bool hasMember(const char* name) const;
    Iterator getMemberIterator() const;
    bool isValid(Iterator it) const;
    Iterator getNextMember(Iterator it) const;
    const char* getMemberName(Iterator it) const;
    Value getMemberValue(Iterator it) const;
    bool isCreatedImplicitly() const;
    void removeMember(const char* name) const;
};

/// A handle to a class; it holds no reference.
class zvDataClass
{
public:
    /// Description of one member.
    struct MemberInfo
    {
        MemberInfo() : m_name(ZV_NULL), m_owner(ZV_NULL), m_type(ZV_NULL), m_valuePtr(ZV_NULL) {}
        /// Interned in the world.
        const char* m_name;
        const zvDataClassImpl* m_owner;
        zvTypeManager::Type* m_type;
        /// Default value, or null.
        const void* m_valuePtr;
    };

    /// Construction record of a class.
    struct Cinfo
    {
        struct Member
        {
            const char* name;
            zvTypeManager::Type* type;
            const void* valuePtr;
        };

        Cinfo() : name(ZV_NULL), version(0), parent(ZV_NULL) {}
        const char* name;
        zvInt32 version;
        /// The parent class's name, or null for a root class.
        const char* parent;
        zvArray<Member> members;
    };

    zvDataClass() : m_impl(ZV_NULL) {}
    explicit zvDataClass(zvDataClassImpl* impl) : m_impl(impl) {}

    ZV_FORCE_INLINE bool isNull() const { return m_impl == ZV_NULL; }
    ZV_FORCE_INLINE zvDataClassImpl* getImplementation() const { return m_impl; }

    zvDataWorld* getWorld() const;
    const char* getName() const;
    int getVersion() const;
    /// A null handle for a root class.
    zvDataClass getParent() const;
    bool isSuperClass(const zvDataClass& other) const;
    int getNumDeclaredMembers() const;
    void getDeclaredMemberInfo(int index, MemberInfo& infoOut) const;
    int getDeclaredMemberIndexByName(const char* name) const;
    int getNumMembers() const;
    void getMemberInfo(int index, MemberInfo& infoOut) const;
    int getMemberIndexByName(const char* name) const;
    /// infoOut must hold getNumMembers elements; root class members first.
    void getAllMemberInfo(zvArrayBase<MemberInfo>& infoOut) const;
    /// infoOut must hold getNumDeclaredMembers elements.
    void getAllDeclaredMemberInfo(zvArrayBase<MemberInfo>& infoOut) const;
    /// Name, version, parent name and declared members; defaults are not carried.
    /// ZV_FAILURE, with no members, when their array could not grow.
    zvResult getCinfo(Cinfo& cinfo) const;

    zvDataClassImpl* m_impl;
};

/// A handle to an array holding one external reference.
class zvDataArray : public zvDataExternalHandle<zvDataArrayImpl>
{
public:
    /// One element of an array.
    class Value
    {
    public:
        Value(zvDataArrayImpl* impl, int index) : m_impl(impl), m_index(index) {}

        const zvReal* asVec() const;
        void setVec(const zvReal* v) const;
        const char* asString() const;
        void setString(const char* s) const;
        zvReal asReal() const;
        void setReal(zvReal v) const;
        zvInt32 asInt() const;
        void setInt(zvInt32 v) const;
        zvInt64 asInt64() const;
        void setInt64(zvInt64 v) const;
        zvDataObject asObject() const;
        void setObject(const zvDataObject& o) const;
        zvDataArray asArray() const;
        void setArray(const zvDataArray& a) const;
        zvHalf asHalf() const;
        void setHalf(zvHalf v) const;

        zvDataArrayImpl* m_impl;
        zvInt32 m_index;
    };

    zvDataArray() {}
    explicit zvDataArray(zvDataArrayImpl* impl) : zvDataExternalHandle(impl) {}

    zvTypeManager::Type* getType() const;
    void clear() const;
    void reserve(int n) const;
    void setSize(int n) const;
    int getSize() const;
    zvDataClass getClass() const;
    zvDataWorld* getWorld() const;
    zvResult asStridedBasicArray(zvStridedBasicArray& out) const;
    int getStoredIntegerSize() const;
    zvDataArray getMemberColumn(const char* memberName) const;
    Value operator[](int index) const { return Value(m_impl, index); }
};

/// A class of a world.
class zvDataClassImpl : public zvDataRefCounted
{
public:
    ~zvDataClassImpl() override {}

    virtual zvDataWorld* getWorld() const = 0;
    virtual const char* getName() const = 0;
    virtual int getVersion() const = 0;
    virtual const zvDataClassImpl* getParent() const = 0;
    /// True when this class, compared by name, is the other class or one of its ancestors.
    virtual bool isSuperClass(const zvDataClassImpl* other) const = 0;
    virtual int getNumDeclaredMembers() const = 0;
    virtual void getDeclaredMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const = 0;
    /// -1 when absent.
    virtual int getDeclaredMemberIndexByName(const char* name) const = 0;
    virtual int getNumMembers() const = 0;
    virtual void getMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const = 0;
    virtual int getMemberIndexByName(const char* name) const = 0;
    virtual void getAllMemberInfo(zvArrayBase<zvDataClass::MemberInfo>& infoOut) const = 0;
};

/// An object of a world.
class zvDataObjectImpl : public zvDataRefCounted
{
public:
    typedef zvDataObject::MemberHandle MemberHandle;
    typedef zvDataObject::Iterator Iterator;

    ~zvDataObjectImpl() override {}

    virtual zvDataObject::Handle getHandle() const = 0;
    virtual const zvDataClassImpl* getClass() const = 0;
    /// A null value when the class has no such member.
    virtual zvDataObject::Value accessByName(const char* name) = 0;
    virtual bool hasMember(const char* name) const = 0;
    virtual Iterator getMemberIterator() const = 0;
    virtual bool isValid(Iterator it) const = 0;
    virtual Iterator getNextMember(Iterator it) const = 0;
    virtual const char* getMemberName(Iterator it) const = 0;
    virtual zvDataObject::Value getMemberValue(Iterator it) = 0;
    virtual zvDataArrayImpl* asArray(MemberHandle h) = 0;
    virtual const char* asString(MemberHandle h) = 0;
    virtual zvInt64 asInt(MemberHandle h) = 0;
    virtual zvDataObjectImpl* asObject(MemberHandle h) = 0;
    virtual const zvReal* asVec(MemberHandle h, int n) = 0;
    virtual zvReal asReal(MemberHandle h) = 0;
    virtual void setInt64(MemberHandle h, zvInt64 v) = 0;
    virtual void setInt(MemberHandle h, zvInt32 v) = 0;
    virtual void setVec(MemberHandle h, const zvReal* v, int n) = 0;
    virtual void setHalf(MemberHandle h, zvHalf v) = 0;
    virtual void setReal(MemberHandle h, zvReal v) = 0;
    virtual void setString(MemberHandle h, const char* s) = 0;
    virtual void setArray(MemberHandle h, zvDataArrayImpl* a) = 0;
    virtual void setObject(MemberHandle h, zvDataObjectImpl* o) = 0;
    /// Copies the member value of another object.
    virtual void assign(MemberHandle h, const zvDataObject::Value& v) = 0;
    virtual void getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& infoOut) const = 0;
    virtual bool isSet(MemberHandle h) const = 0;
    virtual bool isCreatedImplicitly() const = 0;
    /// Releases every member value, embedded objects first cleared alike.
    virtual void clearMembers() = 0;
    virtual void removeMember(const char* name) = 0;
    /// handlesOut must hold getNumMembers elements; root class members first.
    virtual void getAllMemberHandles(zvArrayBase<MemberHandle>& handlesOut) const = 0;
    /// The dictionary object this is, else null: the tagfile reader and writer,
    /// which visit every value of many objects, fill and read a dictionary
    /// object's entries in place of a call per member.
    virtual zvDataObjectDict* asDictionaryObject() { return ZV_NULL; }

    /// Sets member h of obj from a value by the value's type: byte and int
    /// (truncated to 32 bits), real, cstring, class or pointer, tuple of
    /// reals; other types assign nothing.
    static void assignFromValue(zvDataObjectImpl* obj, MemberHandle h, const zvDataObject::Value& value);
};

/// An array of a world. Operations an implementation has nothing for report
/// the assertion "0" and give 0 or null.
class zvDataArrayImpl : public zvDataRefCounted
{
public:
    ~zvDataArrayImpl() override {}

    virtual zvTypeManager::Type* getType() const = 0;
    virtual void clear() = 0;
    virtual void reserve(int n) = 0;
    /// New elements are zero or null.
    virtual void setSize(int n) = 0;
    virtual int getSize() const = 0;
    /// The element class of an array of structs, else null.
    virtual const zvDataClassImpl* getClass() const = 0;
    virtual zvDataWorld* getWorld() const = 0;
    /// ZV_SUCCESS when the elements lie in memory as plain basic values.
    virtual zvResult asStridedBasicArray(zvStridedBasicArray& out) const = 0;
    /// 4 or 8 bytes per stored integer (integer arrays only).
    virtual int getStoredIntegerSize() const;
    /// The array of one member across all elements (arrays of structs).
    virtual zvDataArrayImpl* getMemberColumn(const char* memberName);
    virtual const zvReal* asVec(int i) const;
    /// As many reals as the tuple size.
    virtual void setVec(int i, const zvReal* v);
    virtual const char* asString(int i) const;
    /// Copied.
    virtual void setString(int i, const char* s);
    virtual zvReal asReal(int i) const;
    virtual void setReal(int i, zvReal v);
    virtual zvInt32 asInt(int i) const;
    virtual void setInt(int i, zvInt32 v);
    virtual zvInt64 asInt64(int i) const;
    virtual void setInt64(int i, zvInt64 v);
    virtual zvDataObjectImpl* asObject(int i) const;
    virtual void setObject(int i, zvDataObjectImpl* o);
    virtual zvDataArrayImpl* asArray(int i) const;
    virtual void setArray(int i, zvDataArrayImpl* a);
    virtual zvHalf asHalf(int i) const;
    virtual void setHalf(int i, zvHalf v);
    // Size the array to n and take the values.
    virtual void setAll(const zvHalf* v, int n);
    virtual void setAll(const zvReal* v, int n);
    virtual void setAll(const zvUint64* v, int n);
    virtual void setAll(const zvInt64* v, int n);
    virtual void setAll(const zvUint32* v, int n);
    virtual void setAll(const zvInt32* v, int n);
    virtual void setAll(const zvUint16* v, int n);
    virtual void setAll(const zvInt16* v, int n);
    virtual void setAll(const zvUint8* v, int n);
    virtual void setAll(const zvInt8* v, int n);
    virtual void setAll(const char* v, int n);
    virtual void setAll(const bool* v, int n);

    /// Sets element i from a member value by the array's element type.
    void setFromValue(int i, const zvDataObject::Value& value);
};

static_assert(sizeof(zvDataObject) == 8 && sizeof(zvDataClass) == 8 && sizeof(zvDataArray) == 8,
              "handles are one implementation pointer");
static_assert(sizeof(zvDataObject::Handle) == 16 && sizeof(zvDataObject::Value) == 16 &&
                  sizeof(zvDataArray::Value) == 16,
              "value records are two words (64-bit)");
static_assert(sizeof(zvDataClass::MemberInfo) == 32, "member info: name, owner, type, default (64-bit)");

/// True for a reflected class with a virtual table descending from zvReferencedObject.
bool isReferencedObjectClass(const zvClass& cls);
