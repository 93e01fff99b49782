#pragma once

// Named groups of named attributes, and the typed readers that take key 0 of
// the first value class that fits.

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Types/zvRefVariant.h>
#include <Common/SceneData/Attributes/zvxSparselyAnimatedEnum.h>

struct zvxAttributeGroup
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvxAttributeGroup)
    zvxAttributeGroup() {}
    explicit zvxAttributeGroup(zvFinishFlag) {}
    zvxAttributeGroup(const zvxAttributeGroup& other);
    zvxAttributeGroup& operator=(const zvxAttributeGroup& other);
    ~zvxAttributeGroup();

    /// Index of the first attribute of that name, or -1.
    int indexOfAttribute(const char* name) const;
    zvRefVariant findAttribute(const char* name) const;
    /// The value of that name; with a class, only when the value's class has that class's name.
    zvReferencedObject* findAttributeObject(const char* name, const zvClass* klass = ZV_NULL) const;

    zvxSparselyAnimatedBool* findSparselyAnimatedBool(const char* name) const;
    zvxSparselyAnimatedInt* findSparselyAnimatedInt(const char* name) const;
    zvxSparselyAnimatedEnum* findSparselyAnimatedEnum(const char* name) const;
    zvxSparselyAnimatedString* findSparselyAnimatedString(const char* name) const;
    zvxAnimatedFloat* findAnimatedFloat(const char* name) const;
    zvxAnimatedVector* findAnimatedVector(const char* name) const;
    zvxAnimatedQuaternion* findAnimatedQuaternion(const char* name) const;
    zvxAnimatedMatrix* findAnimatedMatrix(const char* name) const;

    // Key 0 of the attribute; ZV_FAILURE (reported with warn) when no class fits or the value holds no key.
    zvResult readBool(const char* name, bool warn, bool& out) const;
    zvResult readInt(const char* name, bool warn, int& out) const;
    zvResult readUint(const char* name, bool warn, zvUint32& out) const;
    zvResult readString(const char* name, bool warn, const char*& out) const;
    zvResult readFloat(const char* name, bool warn, float& out) const;
    zvResult readVector(const char* name, bool warn, zvVector4f& out) const;
    zvResult readQuaternion(const char* name, bool warn, zvQuaternionf& out) const;
    zvResult readMatrix(const char* name, bool warn, zvMatrix4f& out) const;

    zvStringPtr m_name;
    zvArray<zvxAttribute> m_attributes;

private:
    void reportMissing(const char* prefix, const char* name) const;
};

class zvxAttributeHolder : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxAttributeHolder)
    zvxAttributeHolder() {}
    explicit zvxAttributeHolder(zvFinishFlag) {}
    zvxAttributeHolder(const zvxAttributeHolder& other);
    zvxAttributeHolder& operator=(const zvxAttributeHolder&) = delete;
    ~zvxAttributeHolder() override {}

    /// The first group of that name; groups without a name never match.
    const zvxAttributeGroup* findGroup(const char* name) const;
    zvRefVariant findAttribute(const char* name) const;
    zvReferencedObject* findAttributeObject(const char* name, const zvClass* klass = ZV_NULL) const;

    zvArray<zvxAttributeGroup> m_attributeGroups;
};
