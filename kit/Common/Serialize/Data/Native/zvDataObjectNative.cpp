/*
 * Exposes native structs and their reflection data through the generic class and object
 * interfaces, without copying the objects. A class view answers questions about members and
 * defaults, and asks the world for related classes by name. An object view pairs an object pointer
 * with its class; a member handle is the address of the reflected member, and adding that member's
 * offset to the object gives the memory to read or write. Value conversion is left to
 * zvVariantDataUtil, while array members are wrapped in zvDataArrayNative after their layout has
 * been worked out. Objects and classes used together must belong to the same world.
 */
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

typedef zvClassMember M;

namespace
{
    ZV_FORCE_INLINE const zvClassMember* memberOf(zvDataObject::MemberHandle h)
    {
        // A handle is nothing but a member's address, so it needs no release, but it stays usable
        // only while the class description exists. It carries no class, so using it with an object
        // of an unrelated class would apply the wrong offset.
        return reinterpret_cast<const zvClassMember*>(h);
    }
    ZV_FORCE_INLINE zvDataObject::MemberHandle handleOf(const zvClassMember* m)
    {
        return reinterpret_cast<zvDataObject::MemberHandle>(m);
    }

    /// Calls fn(member) for every member of the chain, most derived class
    /// first and each class's members from the last declared.
    template <typename FN> void forEachMemberBackwards(const zvClass* k, FN fn)
    {
        // Callers fill their output from the end, which turns this order into base class first, in
        // order of declaration. For a base with a and b and a derived class with c, the visits are
        // c, b, a and the filled array reads a, b, c.
        for (; k; k = k->getParent())
        {
            for (int i = k->getNumDeclaredMembers() - 1; i >= 0; i--)
            {
                fn(k->getDeclaredMember(i));
            }
        }
    }
} // namespace

// Class views

zvDataClassNative::zvDataClassNative(const zvClass* k, zvDataWorldNative* world) : m_class(k), m_world(world)
{
    ZV_ASSERT(0x18004750, zvUlong(k) > 0x1000, "zvUlong(k) > 0x1000");
}

zvDataWorld* zvDataClassNative::getWorld() const
{
    return m_world;
}

const zvDataClassImpl* zvDataClassNative::getParent() const
{
    const zvClass* parent = m_class->getParent();
    // Going through the world gives a view that belongs to the same world as this one.
    return parent ? m_world->findClass(parent->getName()) : ZV_NULL;
}

// Walks up from other looking for this class, so a class counts as its own super class. Names are
// compared, not addresses, so views of the same class from different worlds also match. A null
// other gives false.
bool zvDataClassNative::isSuperClass(const zvDataClassImpl* other) const
{
    for (const zvDataClassImpl* c = other; c; c = c->getParent())
    {
        if (std::strcmp(c->getName(), getName()) == 0)
        {
            return true;
        }
    }
    return false;
}

// The index counts only members declared by this class itself, not inherited ones. The value
// pointer refers to the class's own default data and is null when no default was declared.
void zvDataClassNative::getDeclaredMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const
{
    m_world->fillMemberInfo(m_class->getDeclaredMember(index), infoOut);
    infoOut.m_owner = this;
    infoOut.m_valuePtr = m_class->hasDeclaredDefault(index) ? m_class->getDeclaredDefault(index) : ZV_NULL;
}

int zvDataClassNative::getDeclaredMemberIndexByName(const char* name) const
{
    return m_class->getDeclaredMemberIndexByName(name);
}

// Here the index covers inherited members too, so it is not interchangeable with a declared index.
// The owner is set to this class even when a parent declares the member.
void zvDataClassNative::getMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const
{
    m_world->fillMemberInfo(m_class->getMember(index), infoOut);
    infoOut.m_owner = this;
    infoOut.m_valuePtr = m_class->getDefaultAddress(index);
}

int zvDataClassNative::getMemberIndexByName(const char* name) const
{
    return m_class->getMemberIndexByName(name);
}

void zvDataClassNative::getAllMemberInfo(zvArrayBase<zvDataClass::MemberInfo>& infoOut) const
{
    // The caller sizes the array beforehand; on a mismatch no entry is written.
    if (infoOut.getSize() != getNumMembers())
    {
        ZV_ASSERT(0x18004751, false, "infos.getSize() == getNumMembers()");
        return;
    }
    zvDataClass::MemberInfo* curMem = infoOut.end();
    int index = getNumMembers();
    // The walk only sets the number of steps, and its member is ignored. Slot and index move down
    // together, so with three members the entries 2, 1 and 0 are filled, each from the member of
    // the same index.
    forEachMemberBackwards(m_class,
                           [&](const zvClassMember&)
                           {
                               --curMem;
                               getMemberInfo(--index, *curMem);
                           });
    // Holds only if the members counted along the parent chain add up to getNumMembers().
    ZV_ASSERT(0x18004752, curMem == infoOut.begin(), "curMem == infos.begin()");
}

// Object views

zvDataObjectNative::zvDataObjectNative(const zvVariant& v, zvDataWorldNative* world, bool ownsReference)
    : m_object(v), m_world(world), m_ownsReference(ownsReference ? 1 : 0)
{
    ZV_ASSERT(0x18004753, m_world != ZV_NULL, "m_world");
    // An object and its class come together or not at all; a view with neither is the empty
    // object.
    ZV_ASSERT(0x18004754, (!v.m_object && !v.m_class) || (v.m_object && v.m_class),
              "(!v.m_object && !v.m_class) || (v.m_object && v.m_class)");
    if (v.m_class && m_world)
    {
        // No view is a view the heap refused, which its users meet as a class they cannot find.
        const zvDataClassNative* classFromWorld = m_world->findClassNative(v.m_class->getName());
        // Handles and offsets are taken from the object's own class, so it must be the very
        // description the world knows under that name, not just one with an equal name.
        ZV_ASSERT(0x18004755, !classFromWorld || v.m_class == classFromWorld->m_class,
                  "classFromWorld && v.m_class == classFromWorld->m_class");
    }
}

zvDataObjectNative::~zvDataObjectNative()
{
    // Releases a reference that the constructor did not take: whoever passes ownsReference hands
    // over one already held. The flag may be set only for objects derived from zvReferencedObject,
    // since the cast is unchecked.
    if (m_ownsReference && m_object.m_object)
    {
        static_cast<zvReferencedObject*>(m_object.m_object)->removeReference();
    }
}

// Common gate for member access. An empty object or null handle gives null, which the getters turn
// into null or zero and the setters into no write.
void* zvDataObjectNative::address(MemberHandle h) const
{
    if (!m_object.m_object || !h)
    {
        ZV_ASSERT(0x18004756, false, "m_object.m_object && member");
        return ZV_NULL;
    }
    return static_cast<char*>(m_object.m_object) + memberOf(h)->getOffset();
}

zvDataObject::Handle zvDataObjectNative::getHandle() const
{
    zvDataObject::Handle h;
    h.p0 = m_object.m_object;
    // An address alone does not identify a plain struct, because a struct and its first member can
    // start at the same byte. The class is added to tell them apart; an object with a vtable is
    // identified by its address only.
    h.p1 = (m_object.m_class && !m_object.m_class->hasVtable()) ? const_cast<zvClass*>(m_object.m_class) : ZV_NULL;
    return h;
}

const zvDataClassImpl* zvDataObjectNative::getClass() const
{
    return m_object.m_class ? m_world->findClass(m_object.m_class->getName()) : ZV_NULL;
}

zvDataObject::Value zvDataObjectNative::accessByName(const char* name)
{
    const zvClassMember* m = m_object.m_class ? m_object.m_class->getMemberByName(name) : ZV_NULL;
    // An unknown name gives an empty value without an assert, so callers can probe for members.
    return m ? zvDataObject::Value(this, handleOf(m)) : zvDataObject::Value();
}

bool zvDataObjectNative::hasMember(const char* name) const
{
    return m_object.m_class && m_object.m_class->getMemberByName(name) != ZV_NULL;
}

bool zvDataObjectNative::isValid(Iterator it) const
{
    // An iterator is a plain index over all members, inherited ones included, from 0 to one below
    // the member count.
    return m_object.m_class && it >= 0 && it < m_object.m_class->getNumMembers();
}

const char* zvDataObjectNative::getMemberName(Iterator it) const
{
    return isValid(it) ? m_object.m_class->getMember(it).getName() : ZV_NULL;
}

zvDataObject::Value zvDataObjectNative::getMemberValue(Iterator it)
{
    return isValid(it) ? zvDataObject::Value(this, handleOf(&m_object.m_class->getMember(it))) : zvDataObject::Value();
}

// Chooses a view by how the member stores its elements. Failures give an empty view of void type,
// not null, so the caller can ask for the size without a check.
zvDataArrayImpl* zvDataObjectNative::asArray(MemberHandle h)
{
    char* addr = static_cast<char*>(address(h));
    if (!addr)
    {
        return new zvDataArrayNative(m_world, ZV_NULL, 0, 0, M::TYPE_VOID, M::TYPE_VOID, ZV_NULL, 0, ZV_NULL);
    }
    const zvClassMember& m = *memberOf(h);
    const M::Type type = m.getType();
    const M::Type subType = m.getSubType();
    const zvClass* aclass = m.getClass();
    // Stride of elements of a sub type: its size, or the class's for structs.
    auto strideOf = [&](M::Type t, bool& ok)
    {
        // Basic types have a fixed size in the type table. A struct has none there, so its size
        // comes from the member's class; for instance, a 48-byte class gives a stride of 48.
        const int size = M::getTypeProperties(t).m_size;
        if (size > 0)
        {
            return size;
        }
        ok = t == M::TYPE_STRUCT && aclass;
        ZV_ASSERT(0x18004757, ok, "subType == zvClassMember::TYPE_STRUCT");
        return ok ? aclass->getObjectSize() : 0;
    };
    switch (type)
    {
    case M::TYPE_ARRAY:
    case M::TYPE_SIMPLEARRAY:
    case M::TYPE_RELARRAY:
    {
        if (subType == M::TYPE_VOID)
        {
            break;
        }
        bool ok = true;
        const int stride = strideOf(subType, ok);
        if (!ok)
        {
            break;
        }
        // The only layout whose header is handed to the view, which is what lets the view resize
        // the member in place.
        if (type == M::TYPE_ARRAY)
        {
            auto* header = reinterpret_cast<zvVariantDataUtil::ArrayHeader*>(addr);
            return new zvDataArrayNative(m_world, header->m_data, header->m_size, stride, subType, subType, aclass, 0,
                                         header);
        }
        if (type == M::TYPE_SIMPLEARRAY)
        {
            // No capacity word: the view cannot grow the storage, so it stays fixed.
            const auto& simple = *reinterpret_cast<const zvClassMemberAccessor::SimpleArray*>(addr);
            return new zvDataArrayNative(m_world, simple.data, zvMax2(simple.size, 0), stride, subType, subType, aclass,
                                         0, ZV_NULL);
        }
        // The member holds two 16-bit numbers: the count, then the byte distance from the member
        // itself to the data. The values 3 and 32 mean three elements starting 32 bytes after the
        // member's address. Since the distance is relative, the member cannot be moved without its
        // data.
        zvUint16 rel[2];
        std::memcpy(rel, addr, sizeof(rel));
        return new zvDataArrayNative(m_world, addr + rel[1], rel[0], stride, subType, subType, aclass, 0, ZV_NULL);
    }
    case M::TYPE_HOMOGENEOUSARRAY:
    {
        // The element class is stored in the data beside the pointer and count, so it can differ
        // between objects of one class. With no class there is no stride, and only an empty array
        // is acceptable.
        const auto& arr = *reinterpret_cast<const zvClassMemberAccessor::HomogeneousArray*>(addr);
        if (arr.klass)
        {
            return new zvDataArrayNative(m_world, arr.data, zvMax2(arr.size, 0), arr.klass->getObjectSize(),
                                         M::TYPE_STRUCT, M::TYPE_VOID, arr.klass, 0, ZV_NULL);
        }
        ZV_ASSERT(0x18004758, arr.data == ZV_NULL && arr.size == 0, "arr.p == ZV_NULL && arr.s == 0");
        break;
    }
    default:
    {
        // The range test relies on the order of the type enum: a type inserted between TYPE_BOOL
        // and TYPE_TRANSFORM would be taken as a fixed kind.
        const bool fixedKind = (type >= M::TYPE_BOOL && type <= M::TYPE_TRANSFORM) || type == M::TYPE_POINTER ||
                               type == M::TYPE_STRUCT || type == M::TYPE_ULONG || type == M::TYPE_HALF;
        if (!fixedKind)
        {
            ZV_ASSERT(0x18004759, false, "0");
            break;
        }
        const int arraySize = m.getCstyleArraySize();
        // A member declared as a single value has no array size and is refused here; it is read
        // through the scalar getters.
        if (arraySize <= 0)
        {
            ZV_ASSERT(0x1800475A, false, "arraySize > 0");
            break;
        }
        if ((type == M::TYPE_POINTER || type == M::TYPE_STRUCT) && !aclass)
        {
            ZV_ASSERT(0x1800475B, false,
                      "(subType != zvClassMember::TYPE_POINTER && subType != zvClassMember::TYPE_STRUCT) || aclass");
            break;
        }
        const int stride = zvVariantDataUtil::calcElementSize(type, aclass);
        // A fixed array of pointers (a constraint's two entities) holds pointers to objects of its class.
        const M::Type subType = type == M::TYPE_POINTER ? M::TYPE_STRUCT : M::TYPE_VOID;
        // The elements lie inside the object itself, so there is no header and the count cannot
        // change. A member of four reals gives a view of size 4 starting at the member's address.
        return new zvDataArrayNative(m_world, addr, arraySize, stride, type, subType, aclass, 0, ZV_NULL);
    }
    }
    return new zvDataArrayNative(m_world, ZV_NULL, 0, 0, M::TYPE_VOID, M::TYPE_VOID, ZV_NULL, 0, ZV_NULL);
}

const char* zvDataObjectNative::asString(MemberHandle h)
{
    const void* a = address(h);
    return a ? zvVariantDataUtil::getString(memberOf(h)->getType(), a) : ZV_NULL;
}

zvInt64 zvDataObjectNative::asInt(MemberHandle h)
{
    const void* a = address(h);
    // The sub type goes along because the type alone does not give the stored width of an enum or
    // flags member.
    return a ? zvVariantDataUtil::getInt(memberOf(h)->getType(), memberOf(h)->getSubType(), a) : 0;
}

zvDataObjectImpl* zvDataObjectNative::asObject(MemberHandle h)
{
    const void* a = address(h);
    if (!a)
    {
        return ZV_NULL;
    }
    const zvClassMember& m = *memberOf(h);
    const M::Type t = m.getType();
    if (t != M::TYPE_POINTER && t != M::TYPE_STRUCT && t != M::TYPE_VARIANT)
    {
        ZV_ASSERT(0x1800475C, false, "0");
        return ZV_NULL;
    }
    const zvVariant v = zvVariantDataUtil::getObjectVariant(t, m.getClass(), m_world->m_vtable, m_world->m_reg, a);
    return (v.m_object && v.m_class) ? m_world->wrapObject(v.m_object, v.m_class) : ZV_NULL;
}

// The length argument is ignored, as the member's type and array size decide how many reals there
// are. The result may lie in the world's shared buffer, so copy it before the next vector read.
const zvReal* zvDataObjectNative::asVec(MemberHandle h, int)
{
    const void* a = address(h);
    return a ? zvVariantDataUtil::getReals(memberOf(h)->getType(), memberOf(h)->getCstyleArraySize(), a,
                                           m_world->m_buffer)
             : ZV_NULL;
}

zvReal zvDataObjectNative::asReal(MemberHandle h)
{
    const void* a = address(h);
    return a ? zvVariantDataUtil::getReal(memberOf(h)->getType(), a) : 0.0f;
}

void zvDataObjectNative::setInt64(MemberHandle h, zvInt64 v)
{
    if (void* a = address(h))
    {
        zvVariantDataUtil::setInt(memberOf(h)->getType(), memberOf(h)->getSubType(), a, v);
    }
}

void zvDataObjectNative::setInt(MemberHandle h, zvInt32 v)
{
    // Widening keeps the sign, so -1 is still -1 when it reaches a 64-bit member.
    setInt64(h, zvInt64(v));
}

void zvDataObjectNative::setVec(MemberHandle h, const zvReal* v, int n)
{
    if (void* a = address(h))
    {
        // Unlike the array version, this passes on the number of reals the caller supplied.
        zvVariantDataUtil::setReals(memberOf(h)->getType(), memberOf(h)->getCstyleArraySize(), v, a, n);
    }
}

void zvDataObjectNative::setHalf(MemberHandle h, zvHalf v)
{
    if (void* a = address(h))
    {
        zvVariantDataUtil::setHalf(memberOf(h)->getType(), a, v.m_value);
    }
}

void zvDataObjectNative::setReal(MemberHandle h, zvReal v)
{
    if (void* a = address(h))
    {
        zvVariantDataUtil::setReal(memberOf(h)->getType(), a, v);
    }
}

void zvDataObjectNative::setString(MemberHandle h, const char* s)
{
    if (void* a = address(h))
    {
        zvVariantDataUtil::setString(memberOf(h)->getType(), a, s);
    }
}

void zvDataObjectNative::setArray(MemberHandle, zvDataArrayImpl*)
{
    ZV_ASSERT(0x1800475D, false, "Cannot assign - but can access and modify with asArray().");
}

// Points a pointer or variant member at another object. A struct member is refused because its
// bytes are part of this object; its fields are written through asObject instead.
void zvDataObjectNative::setObject(MemberHandle h, zvDataObjectImpl* o)
{
    const zvClassMember* clsMem = memberOf(h);
    if (!clsMem)
    {
        ZV_ASSERT(0x1800475E, false, "clsMem");
        return;
    }
    if (clsMem->getType() == M::TYPE_STRUCT)
    {
        ZV_ASSERT(0x1800475F, false, "clsMem->getType() != zvClassMember::TYPE_STRUCT");
        return;
    }
    void* a = address(h);
    if (!a)
    {
        return;
    }
    zvVariant next = {ZV_NULL, ZV_NULL};
    if (o)
    {
        const zvDataClassImpl* oc = o->getClass();
        // An object from another world may not be a zvDataObjectNative, which the cast below takes
        // for granted.
        if (oc && oc->getWorld() != m_world)
        {
            ZV_ASSERT(0x18004760, false, "nativeObj");
            return;
        }
        next = static_cast<zvDataObjectNative*>(o)->m_object;
    }
    // A member marked as not owning stores the pointer without changing any reference count, so
    // something else must keep the target alive.
    const bool owned = !clsMem->isNotOwner();
    if (clsMem->getType() == M::TYPE_POINTER)
    {
        if (clsMem->getClass())
        {
            zvVariantDataUtil::setPointer(*clsMem->getClass(), next.m_object, static_cast<void**>(a), owned);
        }
        else if (next.m_object)
        {
            *static_cast<void**>(a) = next.m_object;
        }
        return;
    }
    if (clsMem->getType() == M::TYPE_VARIANT)
    {
        if (!o)
        {
            // A variant names no class of its own.
            return;
        }
        zvVariant& slot = *static_cast<zvVariant*>(a);
        // Take the new reference before dropping the old. Storing the object the slot already
        // holds, with a count of 1, would otherwise destroy it before it is stored again.
        if (owned && next.m_class && next.m_class->hasVtable())
        {
            static_cast<zvReferencedObject*>(next.m_object)->addReference();
        }
        if (owned && slot.m_object && slot.m_class && slot.m_class->hasVtable())
        {
            static_cast<zvReferencedObject*>(slot.m_object)->removeReference();
        }
        // Object and class are replaced together, since later reads use the stored class to
        // interpret the object.
        slot = next;
        return;
    }
    ZV_ASSERT(0x18004761, false, "0");
}

void zvDataObjectNative::assign(MemberHandle h, const zvDataObject::Value& v)
{
    assignFromValue(this, h, v);
}

void zvDataObjectNative::getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& infoOut) const
{
    if (!h)
    {
        ZV_ASSERT(0x18004762, false, "clsMem");
        return;
    }
    m_world->fillMemberInfo(*memberOf(h), infoOut);
    // A handle does not tell which class view it came from, so no owner is reported; the class
    // view's own queries fill it in.
    infoOut.m_owner = ZV_NULL;
}

bool zvDataObjectNative::isSet(MemberHandle h) const
{
    // Native storage has room for each member of the class, so this tests only for an object and a
    // handle. A member that still has its default value also counts as set.
    return m_object.m_object != ZV_NULL && h != ZV_NULL;
}

void zvDataObjectNative::removeMember(const char*)
{
    // The class fixes the object's layout, so a member cannot be taken out of a single object.
    ZV_ASSERT(0x18004763, false, "0");
}

void zvDataObjectNative::getAllMemberHandles(zvArrayBase<MemberHandle>& handlesOut) const
{
    const zvClass* cls = m_object.m_class;
    if (!cls)
    {
        ZV_ASSERT(0x18004764, false, "cls");
        return;
    }
    if (handlesOut.getSize() != cls->getNumMembers())
    {
        ZV_ASSERT(0x18004765, false, "handles.getSize() == getNumMembers()");
        return;
    }
    MemberHandle* curHandle = handlesOut.end();
    // Filled from the end, so the handles run from the base class down in order of declaration.
    // The caller must have sized the array to the full member count, or the first write would land
    // in the wrong slot.
    forEachMemberBackwards(cls, [&](const zvClassMember& m) { *--curHandle = handleOf(&m); });
    ZV_ASSERT(0x18004766, curHandle == handlesOut.begin(), "curHandle == handles.begin()");
}
