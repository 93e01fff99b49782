#pragma once

// The native data world: live objects of the running program, described by
// their reflection records, seen through the data world contract so writers
// and utilities walk them as they walk a dictionary world. Nothing is
// copied: objects, classes and arrays are small views over live memory.

#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Data/zvDataWorld.h>

class zvClassNameRegistry;
class zvVtableClassRegistry;
class zvTypeInfoRegistry;
class zvDataWorldNative;

/// A view over one registered class record.
class zvDataClassNative : public zvDataClassImpl
{
public:
    zvDataClassNative(const zvClass* k, zvDataWorldNative* world);

    zvDataWorld* getWorld() const override;
    const char* getName() const override { return m_class->getName(); }
    int getVersion() const override { return m_class->getDescribedVersion(); }
    const zvDataClassImpl* getParent() const override;
    bool isSuperClass(const zvDataClassImpl* other) const override;
    int getNumDeclaredMembers() const override { return m_class->getNumDeclaredMembers(); }
    void getDeclaredMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const override;
    int getDeclaredMemberIndexByName(const char* name) const override;
    int getNumMembers() const override { return m_class->getNumMembers(); }
    void getMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const override;
    int getMemberIndexByName(const char* name) const override;
    void getAllMemberInfo(zvArrayBase<zvDataClass::MemberInfo>& infoOut) const override;

    const zvClass* m_class;
    zvDataWorldNative* m_world;
};

/// A view over one live object and its class; it never keeps the object alive.
class zvDataObjectNative : public zvDataObjectImpl
{
public:
    zvDataObjectNative(const zvVariant& v, zvDataWorldNative* world, bool ownsReference);
    ~zvDataObjectNative() override;

    zvDataObject::Handle getHandle() const override;
    const zvDataClassImpl* getClass() const override;
    zvDataObject::Value accessByName(const char* name) override;
    bool hasMember(const char* name) const override;
    Iterator getMemberIterator() const override { return 0; }
    bool isValid(Iterator it) const override;
    Iterator getNextMember(Iterator it) const override { return it + 1; }
    const char* getMemberName(Iterator it) const override;
    zvDataObject::Value getMemberValue(Iterator it) override;
    zvDataArrayImpl* asArray(MemberHandle h) override;
    const char* asString(MemberHandle h) override;
    zvInt64 asInt(MemberHandle h) override;
    zvDataObjectImpl* asObject(MemberHandle h) override;
    const zvReal* asVec(MemberHandle h, int n) override;
    zvReal asReal(MemberHandle h) override;
    void setInt64(MemberHandle h, zvInt64 v) override;
    void setInt(MemberHandle h, zvInt32 v) override;
    void setVec(MemberHandle h, const zvReal* v, int n) override;
    void setHalf(MemberHandle h, zvHalf v) override;
    void setReal(MemberHandle h, zvReal v) override;
    void setString(MemberHandle h, const char* s) override;
    void setArray(MemberHandle h, zvDataArrayImpl* a) override;
    void setObject(MemberHandle h, zvDataObjectImpl* o) override;
    void assign(MemberHandle h, const zvDataObject::Value& v) override;
    void getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& infoOut) const override;
    bool isSet(MemberHandle h) const override;
    bool isCreatedImplicitly() const override { return false; }
    void clearMembers() override {}
    void removeMember(const char* name) override;
    void getAllMemberHandles(zvArrayBase<MemberHandle>& handlesOut) const override;

    zvVariant m_object;
    zvDataWorldNative* m_world;
    zvUint8 m_ownsReference;

private:
    /// The member's address inside the live object, null without an object.
    void* address(MemberHandle h) const;
};

/// A view over a run of elements inside a live object. Only a view over a
/// live resizable array (m_arrayObject) can be cleared, reserved or resized.
class zvDataArrayNative : public zvDataArrayImpl
{
public:
    zvDataArrayNative(zvDataWorldNative* world, void* address, int size, int stride, zvClassMember::Type nativeType,
                      zvClassMember::Type nativeSubType, const zvClass* klass, int tupleCount,
                      zvVariantDataUtil::ArrayHeader* arrayObject);

    zvTypeManager::Type* getType() const override { return m_type; }
    void clear() override;
    void reserve(int n) override;
    void setSize(int n) override;
    int getSize() const override;
    const zvDataClassImpl* getClass() const override;
    zvDataWorld* getWorld() const override;
    zvResult asStridedBasicArray(zvStridedBasicArray& out) const override;
    int getStoredIntegerSize() const override;
    zvDataArrayImpl* getMemberColumn(const char* memberName) override;
    const zvReal* asVec(int i) const override;
    void setVec(int i, const zvReal* v) override;
    const char* asString(int i) const override;
    void setString(int i, const char* s) override;
    zvReal asReal(int i) const override;
    void setReal(int i, zvReal v) override;
    zvInt32 asInt(int i) const override;
    void setInt(int i, zvInt32 v) override;
    zvInt64 asInt64(int i) const override;
    void setInt64(int i, zvInt64 v) override;
    zvDataObjectImpl* asObject(int i) const override;
    void setObject(int i, zvDataObjectImpl* o) override;
    zvDataArrayImpl* asArray(int i) const override;
    void setArray(int i, zvDataArrayImpl* a) override;
    void setHalf(int i, zvHalf v) override;
    void setAll(const zvHalf* v, int n) override;
    void setAll(const zvReal* v, int n) override;
    void setAll(const zvUint64* v, int n) override;
    void setAll(const zvInt64* v, int n) override;
    void setAll(const zvUint32* v, int n) override;
    void setAll(const zvInt32* v, int n) override;
    void setAll(const zvUint16* v, int n) override;
    void setAll(const zvInt16* v, int n) override;
    void setAll(const zvUint8* v, int n) override;
    void setAll(const zvInt8* v, int n) override;
    void setAll(const char* v, int n) override;
    void setAll(const bool* v, int n) override;

    zvDataWorldNative* m_world;
    void* m_address;
    zvInt32 m_arraySize;
    zvInt32 m_elementStride;
    zvClassMember::Type m_nativeType;
    zvClassMember::Type m_nativeSubType;
    const zvClass* m_class;
    zvTypeManager::Type* m_type;
    zvInt32 m_tupleCount;
    zvVariantDataUtil::ArrayHeader* m_arrayObject;

private:
    /// Element i's address, null after an index report.
    void* element(int i) const;
    void setAllOf(zvClassMember::Type type, const void* values, int n, int valueSize);
};

class zvDataWorldNative : public zvDataWorld
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDataWorldNative)

    /// Takes the three registries of the built-in type registry. Members
    /// flagged SERIALIZE_IGNORED are shown with the void type unless
    /// accessSerializeIgnored is set.
    explicit zvDataWorldNative(bool accessSerializeIgnored = false);
    ~zvDataWorldNative() override;

    /// Presents object as the world's contents; an object of a class this
    /// world does not register leaves the contents {null, null}.
    void setContents(void* object, const zvClass& klass);
    /// Both take a reference on the new registry before dropping the old one.
    void setClassRegistry(const zvClassNameRegistry* reg);
    void setVtableRegistry(const zvVtableClassRegistry* reg);
    /// A new view with no reference taken. The class is replaced by the one
    /// this world registers under its name; an unregistered class gives a
    /// view over {null, null}.
    zvDataObjectNative* wrapObject(void* object, const zvClass* klass);

    zvDataClassImpl* newClass(const zvDataClass::Cinfo& cinfo) override;
    /// Constructs a live object; the world does not own it.
    zvDataObjectImpl* newObject(const zvDataClass& cls, bool createdImplicitly) override;
    zvDataArrayImpl* newArray(zvDataObject& obj, zvDataObject::MemberHandle handle,
                              const zvDataClass::MemberInfo& info) override;
    DataWorldType getType() const override { return TYPE_NATIVE; }
    zvDataObject getContents() const override;
    /// Every registered class except those flagged not serialisable.
    void getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const override;
    zvDataClassImpl* findClass(const char* name) const override;
    zvDataObject findObject(const zvDataObject::Handle& handle) const override;
    zvTypeManager& getTypeManager() override { return m_typeManager; }

    /// The data world type of a reflected member type, in this world's type manager.
    virtual zvTypeManager::Type* getTypeFromMemberType(zvClassMember::Type type, zvClassMember::Type subType,
                                                       const zvClass* klass, int fixedArrayCount);

    /// The cached view of a class, created on first request.
    zvDataClassNative* findClassNative(const char* name) const;
    /// Name and type of a member; the owner and default are the caller's.
    void fillMemberInfo(const zvClassMember& member, zvDataClass::MemberInfo& infoOut);
    /// The registered most derived class of a live object, or null.
    const zvClass* findMostDerivedClass(const void* object) const;

    const zvClassNameRegistry* m_reg;
    const zvVtableClassRegistry* m_vtable;
    const zvTypeInfoRegistry* m_infoReg;
    mutable zvStringMap<zvDataClassNative*> m_classes;
    zvVariant m_contents;
    zvInt32 m_accessSerializeIgnored;
    zvTypeManager m_typeManager;
    /// Scratch of expanded halves; valid until the next such read.
    zvArray<char> m_buffer;
};
