#pragma once

// Named-member access into reflected objects whose static type is unknown:
// finds the member through the class record and hands out typed addresses.

#include <Common/Base/Reflection/zvVariant.h>

class zvClass;
class zvClassMember;
class zvClassMemberAccessor;

class zvClassAccessor
{
public:
    zvClassAccessor(void* object, const zvClass* klass);
    explicit zvClassAccessor(const zvVariant& v);

    zvClassMemberAccessor member(const char* name) const;
    ZV_FORCE_INLINE const zvVariant& getVariant() const { return m_variant; }

    zvVariant m_variant;
};

class zvClassMemberAccessor
{
public:
    struct Vector4
    {
        zvReal r[4];
    };
    struct Matrix3
    {
        zvReal r[12];
    };
    struct Transform
    {
        zvReal r[16];
    };
    struct SimpleArray
    {
        void* data;
        zvInt32 size;
    };
    struct HomogeneousArray
    {
        const zvClass* klass;
        void* data;
        zvInt32 size;
    };

    zvClassMemberAccessor(void* object, const zvClassMember* member);
    zvClassMemberAccessor(void* object, const zvClass* klass, const char* memberName);
    zvClassMemberAccessor(const zvVariant& v, const char* memberName);

    void initFromMember(void* object, const zvClassMember* member);

    ZV_FORCE_INLINE bool isOk() const { return m_address != ZV_NULL; }
    void* getAddress() const;
    void* getMemberAddress() const;
    const zvClassMember& getClassMember() const;

    // Element accessors: index i from the member's address in elements of the type.
    zvInt32& asInt32(int i = 0) const;
    zvUint32& asUint32(int i = 0) const;
    zvReal& asReal(int i = 0) const;
    zvBool& asBool(int i = 0) const;
    zvUlong& asUlong(int i = 0) const;
    zvInt16& asInt16(int i = 0) const;
    void*& asPointer(int i = 0) const;
    char*& asCstring(int i = 0) const;
    zvInt64& asInt64(int i = 0) const;
    zvUint64& asUint64(int i = 0) const;
    const char*& asStringPtr(int i = 0) const;
    zvUint16& asUint16(int i = 0) const;
    zvInt16& asHalf(int i = 0) const;
    zvInt8& asInt8(int i = 0) const;
    zvUint8& asUint8(int i = 0) const;
    Vector4& asVector4(int i = 0) const;
    Matrix3& asMatrix3(int i = 0) const;
    Transform& asTransform(int i = 0) const;
    Matrix3& asRotation(int i = 0) const;
    SimpleArray& asSimpleArray(int i = 0) const;
    HomogeneousArray& asHomogeneousArray(int i = 0) const;
    zvVariant& asVariant(int i = 0) const;

    /// Accessor of a member of the struct this member holds.
    zvClassMemberAccessor member(const char* name) const;
    zvClassAccessor object() const;

    void* m_address;
    const zvClassMember* m_member;

private:
    void* element(int i, int size, zvUint32 id) const;
};
