/*
 * Looks up attributes by name and turns the first key of their values into plain C++ types. A
 * reader such as readFloat goes through a typed finder to findAttributeObject, which takes the
 * first attribute of that name and lets it through only if its runtime class has the wanted name;
 * firstKey then checks the length and hands the key over. A failed read leaves the output
 * unwritten and warns only when asked to. Copied attributes share their counted value objects,
 * while names are copied.
 */
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include <cstring>

bool zvxNamesMatch(const char* a, const char* b)
{
    return a != ZV_NULL && b != ZV_NULL && zvString::strCasecmp(a, b) == 0;
}

namespace
{
    const zvClass* classOf(const zvReferencedObject* object)
    {
        // The class is looked up from the object's virtual table. Without a registry it is null,
        // and each typed find then fails even though the attribute is there.
        const zvVtableClassRegistry* reg = zvVtableClassRegistry::getInstancePtr();
        return (object != ZV_NULL && reg != ZV_NULL) ? reg->getClassFromVirtualInstance(object) : ZV_NULL;
    }

    zvReferencedObject* objectOfClass(zvReferencedObject* object, const zvClass* klass)
    {
        if (object == ZV_NULL || klass == ZV_NULL)
        {
            return object;
        }
        // Matched by name, not by inheritance: an enum value is not an int value here.
        const zvClass* actual = classOf(object);
        return (actual != ZV_NULL && zvxNamesMatch(actual->getName(), klass->getName())) ? object : ZV_NULL;
    }
} // namespace

zvxAttribute::zvxAttribute(const zvxAttribute& other) : m_name(other.m_name.cString()), m_value(other.m_value)
{
    // The initializer list copied the bare pointer, so this copy needs a reference of its own for
    // the destructor to give back.
    if (m_value != ZV_NULL)
        m_value->addReference();
}

zvxAttribute& zvxAttribute::operator=(const zvxAttribute& other)
{
    if (this != &other)
    {
        m_name = other.m_name.cString();
        zvxSetReference(m_value, other.m_value);
    }
    return *this;
}

zvxAttribute::~zvxAttribute()
{
    if (m_value != ZV_NULL)
        m_value->removeReference();
}

zvxAttributeGroup::zvxAttributeGroup(const zvxAttributeGroup& other) : m_name(other.m_name.cString())
{
    m_attributes.append(other.m_attributes.begin(), other.m_attributes.getSize());
}

zvxAttributeGroup& zvxAttributeGroup::operator=(const zvxAttributeGroup& other)
{
    if (this != &other)
    {
        // Self-assignment has to be ruled out first, since this would empty the very array that is
        // appended below.
        m_attributes.clear();
        m_name = other.m_name.cString();
        m_attributes.append(other.m_attributes.begin(), other.m_attributes.getSize());
    }
    return *this;
}

zvxAttributeGroup::~zvxAttributeGroup()
{
    m_attributes.clearAndDeallocate();
}

int zvxAttributeGroup::indexOfAttribute(const char* name) const
{
    // The first match wins and hides later attributes of the same name, whatever their class: with
    // x as a float ahead of x as an int, readInt on x fails.
    for (int i = 0; i < m_attributes.getSize(); ++i)
    {
        if (zvxNamesMatch(m_attributes[i].m_name.cString(), name))
            return i;
    }
    return -1;
}

zvRefVariant zvxAttributeGroup::findAttribute(const char* name) const
{
    const int i = indexOfAttribute(name);
    zvReferencedObject* value = i >= 0 ? m_attributes[i].m_value : ZV_NULL;
    if (value == ZV_NULL)
        return zvRefVariant();
    return zvRefVariant(value, classOf(value));
}

zvReferencedObject* zvxAttributeGroup::findAttributeObject(const char* name, const zvClass* klass) const
{
    const int i = indexOfAttribute(name);
    return i >= 0 ? objectOfClass(m_attributes[i].m_value, klass) : ZV_NULL;
}

// CLASS##Class forms the name of the class record, such as zvxAnimatedFloatClass. The static_cast
// relies on findAttributeObject having matched that record's name, so the record must describe the
// type being cast to.
#define ZVX_TYPED_FINDER(CLASS, FUNC)                                                                                  \
    CLASS* zvxAttributeGroup::FUNC(const char* name) const                                                             \
    {                                                                                                                  \
        return static_cast<CLASS*>(findAttributeObject(name, &CLASS##Class));                                          \
    }
ZVX_TYPED_FINDER(zvxSparselyAnimatedBool, findSparselyAnimatedBool)
ZVX_TYPED_FINDER(zvxSparselyAnimatedInt, findSparselyAnimatedInt)
ZVX_TYPED_FINDER(zvxSparselyAnimatedEnum, findSparselyAnimatedEnum)
ZVX_TYPED_FINDER(zvxSparselyAnimatedString, findSparselyAnimatedString)
ZVX_TYPED_FINDER(zvxAnimatedFloat, findAnimatedFloat)
ZVX_TYPED_FINDER(zvxAnimatedVector, findAnimatedVector)
ZVX_TYPED_FINDER(zvxAnimatedQuaternion, findAnimatedQuaternion)
ZVX_TYPED_FINDER(zvxAnimatedMatrix, findAnimatedMatrix)
#undef ZVX_TYPED_FINDER

void zvxAttributeGroup::reportMissing(const char* prefix, const char* name) const
{
    ZV_WARN(0xABBAAB81, prefix << name << " not found in " << m_name.cString() << " attribute group");
}

namespace
{
    /// Key 0 of a found value, or failure for a value without keys.
    template <typename T, typename Out> zvResult firstKey(const zvArray<T>& keys, int width, Out&& take)
    {
        // The width counts array elements per key, not keys. With width 4, three reals fail, while
        // eight reals hold two keys and only the first four are read.
        if (keys.getSize() < width)
            return ZV_FAILURE;
        take(keys.begin());
        return ZV_SUCCESS;
    }
} // namespace

// A value found without a key (an empty array) fails like a missing one and is reported alike.
#define ZVX_READ_DONE(RESULT, PREFIX)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((RESULT) != ZV_SUCCESS && warn)                                                                            \
            reportMissing(PREFIX, name);                                                                               \
        return RESULT;                                                                                                 \
    } while (0)

// Accepts a bool or an int value, where a nonzero int counts as true: 5 gives true, 0 gives false.
// An enum value is refused, because the int finder compares class names and ignores base classes.
zvResult zvxAttributeGroup::readBool(const char* name, bool warn, bool& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxSparselyAnimatedBool* b = findSparselyAnimatedBool(name))
        r = firstKey(b->m_bools, 1, [&](const bool* v) { out = *v; });
    else if (const zvxSparselyAnimatedInt* i = findSparselyAnimatedInt(name))
        r = firstKey(i->m_ints, 1, [&](const zvInt32* v) { out = *v != 0; });
    // The macro uses the parameters warn and name and returns from the method, so nothing placed
    // after it would run.
    ZVX_READ_DONE(r, "Bool attribute ");
}

// The enum needs its own branch although its class derives from the int one, since the exact name
// match keeps it out of the first branch.
zvResult zvxAttributeGroup::readInt(const char* name, bool warn, int& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxSparselyAnimatedInt* i = findSparselyAnimatedInt(name))
        r = firstKey(i->m_ints, 1, [&](const zvInt32* v) { out = *v; });
    else if (const zvxSparselyAnimatedBool* b = findSparselyAnimatedBool(name))
        r = firstKey(b->m_bools, 1, [&](const bool* v) { out = *v ? 1 : 0; });
    else if (const zvxSparselyAnimatedEnum* e = findSparselyAnimatedEnum(name))
        r = firstKey(e->m_ints, 1, [&](const zvInt32* v) { out = *v; });
    ZVX_READ_DONE(r, "Integer attribute ");
}

zvResult zvxAttributeGroup::readUint(const char* name, bool warn, zvUint32& out) const
{
    // A local int keeps out unwritten on failure, and readInt has already reported the miss.
    // Negative keys wrap: -1 becomes 4294967295.
    int v = 0;
    const zvResult r = readInt(name, warn, v);
    if (r == ZV_SUCCESS)
        out = zvUint32(v);
    return r;
}

// The text is lent, not copied: out points into the string value or the enum's item and must not
// be used once that object is released or its text changed. For an enum with items 0 Off and 1 On,
// key 1 gives On and key 7 fails.
zvResult zvxAttributeGroup::readString(const char* name, bool warn, const char*& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxSparselyAnimatedString* s = findSparselyAnimatedString(name))
        r = firstKey(s->m_strings, 1, [&](const zvStringPtr* v) { out = v->cString(); });
    else if (const zvxSparselyAnimatedEnum* e = findSparselyAnimatedEnum(name))
    {
        // An enum that lacks the value gives no text: a failure, not a success with nothing written.
        if (e->m_ints.getSize() > 0 && e->m_enum != ZV_NULL)
            r = e->m_enum->findName(e->m_ints[0], out);
    }
    ZVX_READ_DONE(r, "String attribute ");
}

zvResult zvxAttributeGroup::readFloat(const char* name, bool warn, float& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxAnimatedFloat* f = findAnimatedFloat(name))
        r = firstKey(f->m_floats, 1, [&](const zvFloat32* v) { out = *v; });
    ZVX_READ_DONE(r, "Float attribute ");
}

// The value's m_hint is not consulted; the four reals go out as stored.
zvResult zvxAttributeGroup::readVector(const char* name, bool warn, zvVector4f& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxAnimatedVector* a = findAnimatedVector(name))
        r = firstKey(a->m_vectors, 4, [&](const zvFloat32* v) { out.set(v[0], v[1], v[2], v[3]); });
    ZVX_READ_DONE(r, "Vector attribute ");
}

zvResult zvxAttributeGroup::readQuaternion(const char* name, bool warn, zvQuaternionf& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxAnimatedQuaternion* a = findAnimatedQuaternion(name))
        r = firstKey(a->m_quaternions, 4,
                     [&](const zvFloat32* v)
                     {
                         // memcpy asks for no alignment of the source array, and the assert keeps
                         // sizeof(out) equal to the four reals that firstKey has checked.
                         static_assert(sizeof(zvQuaternionf) == 4 * sizeof(zvFloat32), "a quaternion is four reals");
                         std::memcpy(static_cast<void*>(&out), v, sizeof(out));
                     });
    ZVX_READ_DONE(r, "Quaternion attribute ");
}

zvResult zvxAttributeGroup::readMatrix(const char* name, bool warn, zvMatrix4f& out) const
{
    zvResult r = ZV_FAILURE;
    if (const zvxAnimatedMatrix* a = findAnimatedMatrix(name))
        r = firstKey(a->m_matrices, 16,
                     [&](const zvFloat32* v)
                     {
                         // Sixteen reals are what firstKey has checked; a larger matrix type would
                         // make the copy read past them. Elements 12 to 15 are the fourth column.
                         static_assert(sizeof(zvMatrix4f) == 16 * sizeof(zvFloat32), "a matrix is sixteen reals");
                         std::memcpy(static_cast<void*>(&out), v, sizeof(out));
                     });
    ZVX_READ_DONE(r, "Matrix attribute ");
}

zvxAttributeHolder::zvxAttributeHolder(const zvxAttributeHolder& other) : zvReferencedObject(other)
{
    m_attributeGroups.append(other.m_attributeGroups.begin(), other.m_attributeGroups.getSize());
}

// The pointer leads into m_attributeGroups and goes stale once that array reallocates or is freed.
const zvxAttributeGroup* zvxAttributeHolder::findGroup(const char* name) const
{
    for (int i = 0; i < m_attributeGroups.getSize(); ++i)
    {
        if (zvxNamesMatch(m_attributeGroups[i].m_name.cString(), name))
            return &m_attributeGroups[i];
    }
    return ZV_NULL;
}

zvRefVariant zvxAttributeHolder::findAttribute(const char* name) const
{
    for (int i = 0; i < m_attributeGroups.getSize(); ++i)
    {
        // A group whose attribute has a null value is passed over, so a later group can still
        // supply the name.
        zvRefVariant v = m_attributeGroups[i].findAttribute(name);
        if (v.getObject() != ZV_NULL)
            return v;
    }
    return zvRefVariant();
}

zvReferencedObject* zvxAttributeHolder::findAttributeObject(const char* name, const zvClass* klass) const
{
    for (int i = 0; i < m_attributeGroups.getSize(); ++i)
    {
        // The first group with the name decides, even if its value is null or of another class. If
        // group 0 has x as a float and group 1 has x as an int, asking for the int class gives
        // null.
        if (m_attributeGroups[i].indexOfAttribute(name) >= 0)
            return m_attributeGroups[i].findAttributeObject(name, klass);
    }
    return ZV_NULL;
}
