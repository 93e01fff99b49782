/*
 * Turns data objects into native objects laid out by their reflection classes. allocateObject
 * makes a zeroed block, with room behind the object for its relative arrays; fillNativeMembers
 * then finds the class, and fillAs walks it and its parents, matches members by name and passes
 * each to convertMember. Pointers and variants are not followed: CopyInfoOut records the target's
 * handle and the slot to be set later. It also lists allocations, so that an abandoned conversion
 * can be undone. With m_allocatedOnHeap set, arrays and string pointers are marked as owned by the
 * object, and kinds that cannot carry such a mark are refused.
 */
#include <Common/Serialize/Data/Util/zvDataObjectToNative.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>
#include <Common/Base/Reflection/Util/zvVariantDataUtil.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <string>

typedef zvClassMember M;

namespace
{
    // Top bit of the 32-bit capacityAndFlags word. The capacity shares the word and uses the bits
    // below it.
    constexpr zvInt32 ARRAY_NOT_OWNED = zvInt32(0x80000000u);
    // A multiple of 16 just below the largest 32-bit int: a size within it can be rounded up to 16
    // and cast to int without overflow, and a capacity derived from it cannot reach the flag bit.
    constexpr zvInt64 MAX_BLOCK_BYTES = 0x7FFFFFF0;

    // Adding 15 and clearing the low four bits takes 1 to 16 and 17 to 32, while 0 and 16 stay as
    // they are.
    ZV_FORCE_INLINE zvInt64 roundUp16(zvInt64 n)
    {
        return (n + 15) & ~zvInt64(15);
    }

    // A null name equals nothing, not even another null, so unnamed classes never count as the
    // same.
    ZV_FORCE_INLINE bool namesEqual(const char* a, const char* b)
    {
        return a && b && std::strcmp(a, b) == 0;
    }

    // Relies on the order of the enumerators between TYPE_BOOL and TYPE_TRANSFORM. Halves,
    // strings, structs, pointers and variants are tested for separately by the callers.
    ZV_FORCE_INLINE bool isBasicValueType(int t)
    {
        return (t >= M::TYPE_BOOL && t <= M::TYPE_TRANSFORM) || t == M::TYPE_ULONG;
    }

    /// Reals in one vector-like value; 0 for other types.
    int numRealsOf(int t)
    {
        switch (t)
        {
        case M::TYPE_VECTOR4:
        case M::TYPE_QUATERNION:
            return 4;
        // The count is of reals as stored, so a 3x3 matrix takes 12 and not 9.
        case M::TYPE_MATRIX3:
        case M::TYPE_ROTATION:
        case M::TYPE_QSTRANSFORM:
            return 12;
        case M::TYPE_MATRIX4:
        case M::TYPE_TRANSFORM:
            return 16;
        default:
            return 0;
        }
    }

    /// The member's type name for reports, with the text form's escapes decoded.
    std::string readableTypeName(const zvClassMember& member)
    {
        char buf[257];
        member.getTypeName(buf, int(sizeof(buf)));
        // The last byte is set by hand, so a name that fills the buffer still ends.
        buf[256] = 0;
        std::string s(buf);
        static const char* const s_escapes[2][2] = {{"&lt;", "<"}, {"&gt;", ">"}};
        for (const auto& e : s_escapes)
        {
            // Both escapes are four characters long, hence the fixed count in the replacement. The
            // search goes on behind the character just written, so decoded text is not decoded
            // again.
            for (std::size_t at = s.find(e[0]); at != std::string::npos; at = s.find(e[0], at + 1))
            {
                s.replace(at, 4, e[1]);
            }
        }
        return s;
    }

    /// The value's bytes at slot, which need not be aligned.
    template <typename T> ZV_FORCE_INLINE zvResult store(void* slot, T value)
    {
        std::memcpy(slot, &value, sizeof(value));
        return ZV_SUCCESS;
    }

    /// Storage for n elements from the heap; the granted bytes go to grantedOut.
    void* allocateStorage(zvInt64 bytes, int& grantedOut)
    {
        // The size arrives in 64 bits, so a product of two ints is checked here before it can be
        // cut down to an int.
        if (bytes <= 0 || bytes > MAX_BLOCK_BYTES)
        {
            return ZV_NULL;
        }
        grantedOut = int(bytes);
        // The heap may grant more than was asked. The whole granted size is cleared, because
        // copyArray turns the surplus into capacity.
        void* p = zvMemoryRouter::getInstance().heap().allocateBuffer(grantedOut);
        if (p)
        {
            std::memset(p, 0, std::size_t(grantedOut));
        }
        return p;
    }
} // namespace

namespace
{
    /// Bytes one relative array needs behind the object, rounded up to 16; -1 when it cannot be stored.
    zvInt64 relArrayBytesOf(const zvClassMember& member, const zvDataObject& obj);

    /// The kind of value the conversion of a member reads from its data object.
    enum ReadKind
    {
        READ_NOTHING,
        READ_INT,
        READ_REAL,
        READ_REALS,
        READ_STRING,
        READ_OBJECT,
        READ_ARRAY
    };

    // Mirrors the choices of convertMember and has to change with it: storedTypeFits uses the
    // answer to reject a member before convertMember reads it. A TYPE_REAL member gives READ_REAL,
    // but with a C-style size of 3 it gives READ_ARRAY.
    ReadKind readKindOf(const zvClassMember& member)
    {
        const int type = member.getType();
        const bool scalar = member.getCstyleArraySize() == 0;
        // These types are settled before the fixed-array test because convertMember also sends
        // enums, flags and the array kinds to their own routines without looking at the C-style
        // size.
        switch (type)
        {
        case M::TYPE_ENUM:
        case M::TYPE_FLAGS:
            return READ_INT;
        case M::TYPE_ARRAY:
        case M::TYPE_SIMPLEARRAY:
        case M::TYPE_HOMOGENEOUSARRAY:
        case M::TYPE_RELARRAY:
            return READ_ARRAY;
        case M::TYPE_POINTER:
            // convertMember leaves pointers to other kinds untouched and reports success, so there
            // is no value to check.
            if (member.getSubType() != M::TYPE_CHAR && member.getSubType() != M::TYPE_STRUCT)
            {
                return READ_NOTHING;
            }
            if (!scalar)
            {
                return READ_ARRAY;
            }
            return member.getSubType() == M::TYPE_CHAR ? READ_STRING : READ_OBJECT;
        default:
            break;
        }
        if (!scalar)
        {
            return READ_ARRAY;
        }
        switch (type)
        {
        case M::TYPE_REAL:
        case M::TYPE_HALF:
            return READ_REAL;
        case M::TYPE_STRUCT:
        case M::TYPE_VARIANT:
            return READ_OBJECT;
        case M::TYPE_CSTRING:
        case M::TYPE_STRINGPTR:
            return READ_STRING;
        default:
            break;
        }
        // Has to come before the last test: TYPE_TRANSFORM, for one, is also a basic value type
        // and would otherwise be taken for an integer.
        if (numRealsOf(type) != 0)
        {
            return READ_REALS;
        }
        return isBasicValueType(type) ? READ_INT : READ_NOTHING;
    }

    /// False when the data member holds a kind of value the native member cannot be made from: reading it
    /// as that kind would hand out another kind's bits.
    bool storedTypeFits(const zvClassMember& member, const zvTypeManager::Type* stored)
    {
        // Without a stored type there is nothing to compare, so the member is let through.
        if (!stored)
        {
            return true;
        }
        switch (readKindOf(member))
        {
        case READ_INT:
            return stored->isInt() || stored->isByte();
        case READ_REAL:
            return stored->isReal();
        case READ_REALS:
        case READ_ARRAY:
            return stored->isArray() || stored->isTuple();
        case READ_STRING:
            return stored->isCstring() || stored->isPointer();
        case READ_OBJECT:
            return stored->isClass() || stored->isPointer();
        case READ_NOTHING:
            return true;
        }
        return true;
    }
} // namespace

/// One value to read: an object member, or an element of an array.
struct zvDataObjectToNative::Source
{
    // Either m_value or m_array is set, and m_index counts only with m_array. This lets copyValue
    // serve members and array elements with one switch. Both pointers refer to the caller's
    // variables, so a Source must not outlive the call it is made for.
    const zvDataObject::Value* m_value;
    const zvDataArray* m_array;
    int m_index;

    // The wide flag matters for array elements, which have separate 32-bit and 64-bit reads. A
    // member value has one read, and copyValue narrows the result.
    zvInt64 asInt(bool wide) const
    {
        if (m_value)
        {
            return m_value->asInt();
        }
        return wide ? (*m_array)[m_index].asInt64() : zvInt64((*m_array)[m_index].asInt());
    }
    zvReal asReal() const { return m_value ? m_value->asReal() : (*m_array)[m_index].asReal(); }
    const zvReal* asVec(int n) const { return m_value ? m_value->asVec(n) : (*m_array)[m_index].asVec(); }
    const char* asString() const { return m_value ? m_value->asString() : (*m_array)[m_index].asString(); }
    zvDataObject asObject() const { return m_value ? m_value->asObject() : (*m_array)[m_index].asObject(); }
};

// The target may not exist as a native object yet, so it is noted by handle together with the slot
// that waits for its address. The 0 marks a plain pointer; addVariant stores 1 there.
void zvDataObjectToNative::CopyInfoOut::addPointer(const zvDataObject& target, void* addr, bool owning)
{
    const zvDataObject::Handle h = target.getHandle();
    // A handle with both words null counts as a null target, and the slot keeps its content. A
    // handle with just one null word is still recorded.
    if (target.isNull() || (h.p0 == ZV_NULL && h.p1 == ZV_NULL))
    {
        return;
    }
    pointersOut.pushBack({h, addr, 0, zvUint8(owning ? 1 : 0)});
}

// Differs from addPointer in the marker 1, which tells whoever resolves the list that the slot is
// a variant and not a bare pointer.
void zvDataObjectToNative::CopyInfoOut::addVariant(const zvDataObject& target, void* addr, bool owning)
{
    const zvDataObject::Handle h = target.getHandle();
    if (target.isNull() || (h.p0 == ZV_NULL && h.p1 == ZV_NULL))
    {
        return;
    }
    pointersOut.pushBack({h, addr, 1, zvUint8(owning ? 1 : 0)});
}

// A size of -1 stands for a string made by strDupDefault, as opposed to a block whose size is
// known.
void zvDataObjectToNative::CopyInfoOut::addAlloc(void* addr, int size)
{
    allocs.pushBack({addr, size});
}

// The lookups use classReg without testing it, so it must not be null.
zvDataObjectToNative::zvDataObjectToNative(const zvClassNameRegistry* classReg, bool allocatedOnHeap)
    : m_classReg(classReg), m_allocatedOnHeap(allocatedOnHeap ? 1 : 0)
{
}

// Expects a non-null obj; both callers check that first. A missing class is reported here, so they
// simply fail on null.
const zvClass* zvDataObjectToNative::getNativeClass(const zvDataObject& obj) const
{
    const char* className = obj.getClass().getName();
    ZV_ASSERT(0x36702C2F, className, "className");
    const zvClass* klass = className ? m_classReg->getClassByName(className) : ZV_NULL;
    ZV_ASSERT(0x384740D5, klass != ZV_NULL, "klass != ZV_NULL");
    return klass;
}

// Decides which class a data object takes in this member. The data's class is accepted if it has
// the member class's name, derives from it, or derives from the class named by the attribute. Null
// stands for a null object as well as for a refused one; pointerClass tells these apart.
const zvClass* zvDataObjectToNative::findClassForMember(const zvClassMember& member, const zvDataObject& obj) const
{
    if (obj.isNull())
    {
        return ZV_NULL;
    }
    const char* dataName = obj.getClass().getName();
    const zvClass* registered = dataName ? m_classReg->getClassByName(dataName) : ZV_NULL;
    const zvClass* memberClass = member.getClass();
    // A member without a declared class accepts whatever the registry holds for the data, which
    // may be null. A declared class with unregistered data gives null without a report.
    if (!memberClass || !registered)
    {
        return memberClass ? ZV_NULL : registered;
    }
    if (namesEqual(memberClass->getName(), dataName))
    {
        // For equal names the member's own record is returned, even if the registry holds a
        // different one under that name.
        return memberClass;
    }
    if (memberClass->isSuperClass(*registered))
    {
        return registered;
    }
    const zvClass* candidate = memberClass;
    // The attribute widens the choice: the data may derive from the named class although it does
    // not derive from the member's class.
    if (const zvVariant* attr = member.getAttribute("zv.DataObjectType"))
    {
        const char* typeName =
            attr->m_object ? static_cast<const zvDataObjectTypeAttribute*>(attr->m_object)->m_typeName : ZV_NULL;
        const zvClass* declared = typeName ? m_classReg->getClassByName(typeName) : ZV_NULL;
        if (declared && declared->isSuperClass(*registered))
        {
            return registered;
        }
        candidate = declared;
    }
    // An unrelated class would be filled with members it does not have: the member fails instead.
    ZV_ASSERT(0x431C29CE, false,
              "false\nThe Data object " << dataName << " differs from zvClass "
                                        << (candidate ? candidate->getName() : "(unregistered)"));
    return ZV_NULL;
}

// Makes the null of findClassForMember usable. A null target succeeds with a null klassOut, so
// copyValue records nothing; a registered but unrelated class is the one case that fails.
zvResult zvDataObjectToNative::pointerClass(const zvClassMember& member, const zvDataObject& target,
                                            const zvClass*& klassOut) const
{
    klassOut = findClassForMember(member, target);
    if (target.isNull() || klassOut)
    {
        return ZV_SUCCESS;
    }
    const char* name = target.getClass().getName();
    if (!name || !m_classReg->getClassByName(name))
    {
        // Scheduled all the same: creating the target reports the missing class and ends the conversion.
        klassOut = member.getClass();
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

// Adds up the relative arrays of the class and its parents, or gives -1 if one of them cannot be
// stored or the total passes the limit. Each array is rounded up on its own, just as copyRelArray
// moves its cursor: 3 elements of 12 bytes take 48 instead of 36, and 5 of 2 bytes take 16, so
// together they need 64.
zvInt64 zvDataObjectUtil::getExtraStorageSize(const zvClass* klass, const zvDataObject& obj)
{
    ZV_ASSERT(0x4259CBBF, klass, "klass");
    if (!klass)
    {
        return 0;
    }
    zvInt64 total = 0;
    for (const zvClass* k = klass; k; k = k->getParent())
    {
        for (int i = 0; i < k->getNumDeclaredMembers(); i++)
        {
            const zvClassMember& member = k->getDeclaredMember(i);
            if (member.getType() == M::TYPE_RELARRAY)
            {
                const zvInt64 bytes = relArrayBytesOf(member, obj);
                if (bytes < 0)
                {
                    return -1;
                }
                total += bytes;
            }
        }
    }
    return total <= MAX_BLOCK_BYTES ? total : -1;
}

namespace
{
    zvInt64 relArrayBytesOf(const zvClassMember& member, const zvDataObject& obj)
    {
        const zvDataObject::Value v = obj[member.getName()];
        if (v.m_impl == ZV_NULL)
        {
            return 0;
        }
        if (!v.isSet())
        {
            // The fill leaves an unset member without default at size 0; reading it would create it.
            zvDataClass::MemberInfo info;
            v.m_impl->getMemberInfo(v.m_handle, info);
            if (!info.m_valuePtr)
            {
                return 0;
            }
        }
        const zvDataArray a = v.asArray();
        const zvInt64 n = a.isNull() ? 0 : a.getSize();
        if (n <= 0)
        {
            return 0;
        }
        // The block is reserved with this element size, while copyRelArray works out its own. The
        // two must agree, or the elements do not fit the reserved room and are refused.
        const zvInt64 elemSize = member.getArrayMemberSize();
        // copyRelArray stores the count in 16 bits. Giving -1 here lets allocateObject refuse
        // before any memory is taken.
        if (n > 0xFFFF || elemSize <= 0)
        {
            return -1;
        }
        return roundUp16(n * elemSize);
    }
} // namespace

// Creates the block but fills in no members; that is left to fillNativeMembers. Every failure
// gives the pair {null, null}.
zvVariant zvDataObjectToNative::allocateObject(const zvDataObject& obj, CopyInfoOut& info) const
{
    zvVariant none = {ZV_NULL, ZV_NULL};
    const zvDataClass dataClass = obj.isNull() ? zvDataClass() : obj.getClass();
    const char* className = dataClass.isNull() ? ZV_NULL : dataClass.getName();
    if (!className)
    {
        ZV_WARN(0x7B2AE34D, "Found variant referencing object of removed class. Ignore it.");
        return none;
    }
    const zvClass* klass = m_classReg->getClassByName(className);
    if (!klass)
    {
        ZV_ASSERT(0x282FB828, false,
                  "0\nClass " << className
                              << " is not registered. If this is a Zentov class, make sure the class's product "
                                 "reflection is enabled near where zvProductFeatures is included. Otherwise, check "
                                 "your own class registration.");
        return none;
    }
    // Only a warning: members are matched by name, so the copy goes on with those that still
    // correspond.
    if (dataClass.getVersion() != klass->getDescribedVersion())
    {
        ZV_WARN(0x41DC1617, "Missing patches. Trying to copy " << className << ":" << dataClass.getVersion() << " into "
                                                               << klass->getDescribedVersion());
    }
    const zvInt64 extra = zvDataObjectUtil::getExtraStorageSize(klass, obj);
    // The object size is rounded only if something follows it. 40 bytes with 64 extra make 48 + 64
    // = 112, which matches where fillAs places its cursor; without extra the block is just 40.
    const zvInt64 size = extra == 0 ? zvInt64(klass->getObjectSize()) : roundUp16(klass->getObjectSize()) + extra;
    if (extra < 0 || size > MAX_BLOCK_BYTES || size <= 0)
    {
        ZV_ASSERT(0x3ECE76AE, false, "Pointer difference too large for zvRelArray");
        return none;
    }
    void* block = zvMemoryRouter::getInstance().heap().allocateBlock(int(size));
    if (!block)
    {
        return none;
    }
    // Listed as soon as it exists, so that a later failure can still release it.
    info.addAlloc(block, int(size));
    if (zvMemorySystem* system = zvMemorySystem::getInstancePtr())
    {
        if (zvMemorySystem::DebugInterface* debug = system->getDebugInterface())
        {
            debug->addObject(block, klass);
        }
    }
    // Members absent from the data, null strings and empty arrays are skipped while filling, so
    // the zeros written here are their final value.
    std::memset(block, 0, std::size_t(size));
    zvVariant v = {block, klass};
    return v;
}

// A negative blockSize means that the caller does not know it. The size is then worked out as in
// allocateObject, so the destination must have been allocated with the same room.
zvResult zvDataObjectToNative::fillNativeMembers(void* destination, const zvDataObject& obj, CopyInfoOut& info,
                                                 int blockSize) const
{
    ZV_ASSERT(0x44B6CA12, !obj.isNull(), "!srcObj.isNull()");
    if (obj.isNull())
    {
        return ZV_FAILURE;
    }
    const zvClass* klass = getNativeClass(obj);
    if (!klass)
    {
        return ZV_FAILURE;
    }
    zvInt64 size = blockSize;
    if (size < 0)
    {
        const zvInt64 extra = zvDataObjectUtil::getExtraStorageSize(klass, obj);
        // If the extra size is -1 the bare object size is used, and copyRelArray then refuses any
        // non-empty array it meets.
        size = extra <= 0 ? zvInt64(klass->getObjectSize()) : roundUp16(klass->getObjectSize()) + extra;
    }
    return fillAs(destination, *klass, obj, int(size), info);
}

// Goes from the given class up to its root. Parent members need no adjustment, since each offset
// is added to the start of the whole object. The walk stops at the first member that fails,
// leaving the object partly filled and info listing what was allocated so far.
zvResult zvDataObjectToNative::fillAs(void* destination, const zvClass& nativeClass, const zvDataObject& obj,
                                      int blockSize, CopyInfoOut& info) const
{
    char* const start = static_cast<char*>(destination);
    char* const end = start + blockSize;
    // Elements of relative arrays go behind the object, from the first multiple of 16. The cursor
    // is passed by reference, so each array starts where the one before it ended.
    char* cursor = start + roundUp16(nativeClass.getObjectSize());
    const bool implicit = obj.isCreatedImplicitly();
    for (const zvClass* k = &nativeClass; k; k = k->getParent())
    {
        for (int i = 0; i < k->getNumDeclaredMembers(); i++)
        {
            const zvClassMember& member = k->getDeclaredMember(i);
            // No file stores a function address: the object's finish step sets it.
            if (member.getType() == M::TYPE_FUNCTIONPOINTER)
            {
                continue;
            }
            char* slot = start + member.getOffset();
            const zvDataObject::Value v = obj[member.getName()];
            zvDataClass::MemberInfo memberInfo;
            // A member unknown to the data class has no m_impl; memberInfo then stays empty and
            // the member counts as not stored.
            if (v.m_impl)
            {
                v.m_impl->getMemberInfo(v.m_handle, memberInfo);
            }
            // The kit keeps what is not serialised (reference counts, caches, owned-storage flags) itself: a file
            // that stores such a member never writes it.
            const bool ignored = (member.getFlags() & M::SERIALIZE_IGNORED) != 0;
            // A member the file declares without a type holds nothing to read.
            bool stored = v.m_impl != ZV_NULL && !(memberInfo.m_type && memberInfo.m_type->isVoid());
            if (!ignored && stored && !storedTypeFits(member, memberInfo.m_type))
            {
                // Skipped as if the file did not hold it.
                ZV_WARN(0x43AE1F6C, "Member " << nativeClass.getName() << "::" << member.getName()
                                              << " is stored as another kind of value than its type "
                                              << readableTypeName(member).c_str() << "; it is skipped.");
                stored = false;
            }
            bool convert = !ignored && stored && v.isSet();
            if (!convert)
            {
                // A zero flag word would say that the array owns its storage, so an array that is
                // not filled gets the flag too. This comes before the default is copied, which may
                // replace the header.
                if (member.getType() == M::TYPE_ARRAY)
                {
                    reinterpret_cast<DummyArray*>(slot)->capacityAndFlags = ARRAY_NOT_OWNED;
                }
                // Native defaults apply only to objects the data world created implicitly. The
                // copied size is that of the whole member, including all elements of a fixed
                // array.
                if (k->hasDeclaredDefault(i) && implicit)
                {
                    std::memcpy(slot, k->getDeclaredDefault(i), std::size_t(member.getSizeInBytes()));
                    continue;
                }
                // An unset member is still converted if its data class supplies a default value. A
                // struct is entered in any case, because its own members may need defaults or
                // array flags. Everything else keeps what the slot held.
                convert =
                    !ignored && stored && (memberInfo.m_valuePtr != ZV_NULL || member.getType() == M::TYPE_STRUCT);
            }
            if (convert && convertMember(slot, member, v, cursor, start, end, info) != ZV_SUCCESS)
            {
                ZV_WARN(0x43AE1F6B, "Cannot generate 'alive' object of class containing member "
                                        << nativeClass.getName() << "::" << member.getName() << " of type "
                                        << readableTypeName(member).c_str() << ".");
                return ZV_FAILURE;
            }
        }
    }
    return ZV_SUCCESS;
}

// Dispatches on the native type; fillAs has already compared it with the stored one. Of the
// routines called here, only copyRelArray moves the cursor, the others put their storage elsewhere
// or write in place.
zvResult zvDataObjectToNative::convertMember(void* slot, const zvClassMember& member, const zvDataObject::Value& v,
                                             char*& cursor, char* objectStart, char* objectEnd, CopyInfoOut& info) const
{
    const bool owning = !member.isNotOwner();
    // A fixed array of one element is a tuple of one in the data world, never a single value.
    const bool scalar = member.getCstyleArraySize() == 0;
    const int type = member.getType();
    const bool live = m_allocatedOnHeap != 0;
    switch (type)
    {
    case M::TYPE_POINTER:
        // A char pointer is handled as a C string, so a live conversion refuses it in copyValue.
        if (member.getSubType() == M::TYPE_CHAR)
        {
            return scalar ? copyMemberValue(slot, M::TYPE_CSTRING, v, ZV_NULL, owning, info)
                          : copyFixedArray(slot, member, M::TYPE_CSTRING, v, false, info);
        }
        if (member.getSubType() == M::TYPE_STRUCT)
        {
            if (!scalar)
            {
                // No class is resolved yet, because the elements may point to objects of different
                // classes; copyFixedArray settles it for each one.
                return copyFixedArray(slot, member, M::TYPE_POINTER, v, true, info);
            }
            const zvDataObject target = v.asObject();
            const zvClass* klass = ZV_NULL;
            if (pointerClass(member, target, klass) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
            return copyMemberValue(slot, M::TYPE_POINTER, v, klass, owning, info);
        }
        return ZV_SUCCESS;
    case M::TYPE_ARRAY:
    case M::TYPE_SIMPLEARRAY:
        // In live mode the object must own its storage. copyArray can mark that only for
        // TYPE_ARRAY, and variants and plain C strings have no mark either. The test comes before
        // the size is looked at, so even an empty array of these kinds fails.
        if (live && (type == M::TYPE_SIMPLEARRAY || member.getSubType() == M::TYPE_VARIANT ||
                     member.getSubType() == M::TYPE_CSTRING))
        {
            return ZV_FAILURE;
        }
        return copyArray(slot, member, v.asArray(), info);
    case M::TYPE_ENUM:
    case M::TYPE_FLAGS:
        return copyEnum(slot, member, v);
    case M::TYPE_HOMOGENEOUSARRAY:
        if (live)
        {
            return ZV_FAILURE;
        }
        return copyHomogeneousArray(slot, member, v.asArray(), info);
    case M::TYPE_RELARRAY:
        if (live && (member.getSubType() == M::TYPE_VARIANT || member.getSubType() == M::TYPE_CSTRING))
        {
            return ZV_FAILURE;
        }
        return copyRelArray(slot, member, v.asArray(), cursor, objectStart, objectEnd, info);
    default:
        break;
    }
    if (isBasicValueType(type) || type == M::TYPE_STRUCT || type == M::TYPE_VARIANT || type == M::TYPE_CSTRING ||
        type == M::TYPE_HALF || type == M::TYPE_STRINGPTR)
    {
        return scalar ? copyMemberValue(slot, type, v, member.getClass(), owning, info)
                      : copyFixedArray(slot, member, type, v, false, info);
    }
    ZV_ASSERT(0x28CF84AD, false, "0");
    return ZV_FAILURE;
}

// Called only for members with a non-zero C-style size, so the division is defined. If the data
// has fewer elements than the member, the remaining ones keep their content.
zvResult zvDataObjectToNative::copyFixedArray(void* slot, const zvClassMember& member, int type,
                                              const zvDataObject::Value& v, bool pointerToStruct,
                                              CopyInfoOut& info) const
{
    const int n = member.getCstyleArraySize();
    // The stride comes from the whole member: 48 bytes for 4 elements give 12.
    const int elemSize = member.getSizeInBytes() / n;
    const zvDataArray a = v.asArray();
    int count = a.isNull() ? 0 : a.getSize();
    if (count > n)
    {
        // Elements past the count would land on the members behind this one.
        const int id = type == M::TYPE_CSTRING ? 0x726B7CEB : (pointerToStruct ? 0x50EB8BB5 : 0x7016D093);
        ZV_ASSERT(id, false, "a.getSize() <= numelem");
        count = n;
    }
    const bool owning = !member.isNotOwner();
    for (int i = 0; i < count; i++)
    {
        const zvClass* klass = member.getClass();
        if (pointerToStruct)
        {
            const zvDataObject target = a[i].asObject();
            // A null element succeeds with a null class, which makes copyValue leave that slot
            // alone, so the other elements keep their positions.
            if (pointerClass(member, target, klass) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        if (copyElementValue(static_cast<char*>(slot) + zvInt64(i) * elemSize, type, a, i, klass, owning, info) !=
            ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvDataObjectToNative::copyMemberValue(void* slot, int type, const zvDataObject::Value& value,
                                               const zvClass* klass, bool owning, CopyInfoOut& info) const
{
    const Source src = {&value, ZV_NULL, 0};
    return copyValue(slot, type, src, klass, owning, info);
}

zvResult zvDataObjectToNative::copyElementValue(void* slot, int type, const zvDataArray& array, int index,
                                                const zvClass* klass, bool owning, CopyInfoOut& info) const
{
    const Source src = {ZV_NULL, &array, index};
    return copyValue(slot, type, src, klass, owning, info);
}

namespace
{
    /// True when native shares an ancestor other than the root objects with slot and is no larger.
    bool fitsBeside(const zvClass& native, const zvClass& slot)
    {
        // Comes first because a larger object would be written past the end of the slot.
        if (native.getObjectSize() > slot.getObjectSize())
        {
            return false;
        }
        for (const zvClass* a = &native; a != ZV_NULL; a = a->getParent())
        {
            // Stops the climb at the root objects: two classes that share nothing but a root are
            // unrelated, while a common ancestor below it is enough.
            if (namesEqual(a->getName(), "zvReferencedObject") || namesEqual(a->getName(), "zvBaseObject"))
            {
                return false;
            }
            for (const zvClass* b = &slot; b != ZV_NULL; b = b->getParent())
            {
                // Names are compared as well, since the same class may be described by two
                // separate records.
                if (a == b || namesEqual(a->getName(), b->getName()))
                {
                    return true;
                }
            }
        }
        return false;
    }
} // namespace

zvResult zvDataObjectToNative::fillStructAs(void* slot, const zvClass* klass, const zvDataObject& obj,
                                            CopyInfoOut& info) const
{
    // A null data object is no failure; the slot keeps its content.
    if (obj.isNull())
    {
        return ZV_SUCCESS;
    }
    const zvClass* native = getNativeClass(obj);
    // A struct held by value has exactly the room of its declared class, or holds an object of a class
    // beside it that fits that room (an entity's motion slot holds the motion the body has).
    if (native && !namesEqual(native->getName(), klass->getName()) && fitsBeside(*native, *klass))
    {
        // Members are laid out by the object's actual class, while the limit remains the size of
        // the declared one.
        return fillAs(slot, *native, obj, klass->getObjectSize(), info);
    }
    if (!native || !namesEqual(native->getName(), klass->getName()))
    {
        // The condition holds if the class is unregistered, so that case, already reported by
        // getNativeClass, is not reported twice.
        ZV_ASSERT(0x1CAE34B5, !native,
                  "zvString::strCmp(member.getClass()->getName(), srcArray[i].asObject().getClass().getName()) == 0");
        return ZV_FAILURE;
    }
    // The block ends with the object itself, which leaves no room behind it: a non-empty relative
    // array inside a struct held by value is refused by copyRelArray.
    return fillAs(slot, *klass, obj, klass->getObjectSize(), info);
}

// Writes one value at slot. Pointers and variants are only recorded in info, structs lead back
// into fillAs, and strings are duplicated.
zvResult zvDataObjectToNative::copyValue(void* slot, int type, const Source& src, const zvClass* klass, bool owning,
                                         CopyInfoOut& info) const
{
    switch (type)
    {
    case M::TYPE_BOOL:
        // Any non-zero value is stored as 1, so a 2 in the data still gives a proper bool.
        return store(slot, zvUint8(zvUint32(src.asInt(false)) != 0 ? 1 : 0));
    case M::TYPE_CHAR:
    case M::TYPE_INT8:
    case M::TYPE_UINT8:
        // Signed and unsigned types can share a store because narrowing keeps the low bits: -1 and
        // 255 both become 0xFF.
        return store(slot, zvUint8(src.asInt(false)));
    case M::TYPE_INT16:
    case M::TYPE_UINT16:
        return store(slot, zvUint16(src.asInt(false)));
    case M::TYPE_INT32:
    case M::TYPE_UINT32:
        return store(slot, zvUint32(src.asInt(false)));
    case M::TYPE_ULONG:
        return store(slot, zvUlong(src.asInt(true)));
    case M::TYPE_INT64:
    case M::TYPE_UINT64:
        return store(slot, src.asInt(true));
    case M::TYPE_REAL:
        return store(slot, src.asReal());
    case M::TYPE_HALF:
    {
        const zvReal r = src.asReal();
        zvUint32 bits;
        std::memcpy(&bits, &r, sizeof(bits));
        // Keeps the upper half of the 32-bit float: 1.0 is 0x3F800000 and becomes 0x3F80. The
        // lower mantissa bits are cut off, not rounded.
        return store(slot, zvUint16(bits >> 16));
    }
    case M::TYPE_VECTOR4:
    case M::TYPE_QUATERNION:
    case M::TYPE_MATRIX3:
    case M::TYPE_ROTATION:
    case M::TYPE_QSTRANSFORM:
    case M::TYPE_MATRIX4:
    case M::TYPE_TRANSFORM:
    {
        const int numReals = numRealsOf(type);
        // If the source has no reals to give, the slot stays as it is and the conversion still
        // succeeds.
        if (const zvReal* reals = src.asVec(numReals))
        {
            std::memcpy(slot, reals, std::size_t(numReals) * sizeof(zvReal));
        }
        return ZV_SUCCESS;
    }
    case M::TYPE_POINTER:
        // The class is null for a null target, for which nothing needs recording.
        if (klass)
        {
            info.addPointer(src.asObject(), slot, owning);
        }
        return ZV_SUCCESS;
    case M::TYPE_STRUCT:
        return klass ? fillStructAs(slot, klass, src.asObject(), info) : zvResult(ZV_SUCCESS);
    case M::TYPE_VARIANT:
        if (m_allocatedOnHeap)
        {
            return ZV_FAILURE;
        }
        info.addVariant(src.asObject(), slot, owning);
        return ZV_SUCCESS;
    case M::TYPE_CSTRING:
    case M::TYPE_STRINGPTR:
    {
        if (type == M::TYPE_CSTRING && m_allocatedOnHeap)
        {
            return ZV_FAILURE;
        }
        const char* s = src.asString();
        if (!s)
        {
            return ZV_SUCCESS;
        }
        char* copy = zvString::strDupDefault(s);
        if (!copy)
        {
            return ZV_FAILURE;
        }
        // Listed in live mode too, so that an abandoned conversion frees it.
        info.addAlloc(copy, -1);
        // For a live TYPE_STRINGPTR the lowest bit says that the object owns the text, so a copy
        // at 0x1000 is stored as 0x1001. This relies on the copy lying at an even address.
        // Otherwise the plain address is stored.
        const zvUlong word = zvUlong(copy) | (type == M::TYPE_STRINGPTR && m_allocatedOnHeap ? 1u : 0u);
        std::memcpy(slot, &word, sizeof(word));
        return ZV_SUCCESS;
    }
    default:
        ZV_ASSERT(0x178F953C, false, "false\nUnexpected type " << type << " found.");
        return ZV_FAILURE;
    }
}

// The first element decides for the whole array, so src must not be empty, and a null first
// element gives null, which the callers treat as failure. Later elements are checked one at a time
// by fillStructAs.
const zvClass* zvDataObjectToNative::elementClass(const zvClassMember& member, const zvDataArray& src) const
{
    const zvDataObject first = src[0].asObject();
    const zvClass* klass = findClassForMember(member, first);
    if (klass && member.getClass() && !namesEqual(klass->getName(), member.getClass()->getName()))
    {
        // Elements lie at the member class's stride: a larger derived class does not fit.
        ZV_ASSERT(0x1CAE34B5, false,
                  "zvString::strCmp(member.getClass()->getName(), srcArray[i].asObject().getClass().getName()) == 0");
        return ZV_NULL;
    }
    return klass;
}

// Expects storage cleared and large enough for n elements of elemSize bytes. Null or partly filled
// elements rely on that, as they leave their bytes untouched.
zvResult zvDataObjectToNative::copyElements(char* storage, const zvClassMember& member, const zvDataArray& src, int n,
                                            int elemSize, bool fast, CopyInfoOut& info) const
{
    const int sub = member.getSubType();
    const bool owning = !member.isNotOwner();
    if (fast && isBasicValueType(sub) && elemSize >= 1)
    {
        zvStridedBasicArray view;
        // If the source can show its elements as one strided run, they are converted in bulk; if
        // not, the loops below copy them one by one. Vector types are described as tuples of
        // reals, so TYPE_VECTOR4 becomes TYPE_REAL with a tuple size of 4.
        if (src.asStridedBasicArray(view) == ZV_SUCCESS)
        {
            const int numReals = numRealsOf(sub);
            zvStridedBasicArray dst;
            dst.m_type = numReals ? int(M::TYPE_REAL) : sub;
            dst.m_tupleSize = numReals ? numReals : 1;
            dst.m_data = storage;
            dst.m_size = n;
            dst.m_stride = elemSize;
            zvVariantDataUtil::convertArray(view, dst);
            return ZV_SUCCESS;
        }
    }
    switch (sub)
    {
    case M::TYPE_POINTER:
        for (int i = 0; i < n; i++)
        {
            // addPointer leaves out null targets; their slots stay zero, so the other elements
            // keep their index.
            info.addPointer(src[i].asObject(), storage + zvInt64(i) * elemSize, owning);
        }
        return ZV_SUCCESS;
    case M::TYPE_STRUCT:
    {
        const zvClass* klass = elementClass(member, src);
        for (int i = 0; klass && i < n; i++)
        {
            if (fillStructAs(storage + zvInt64(i) * elemSize, klass, src[i].asObject(), info) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        return klass ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
    }
    case M::TYPE_VARIANT:
        ZV_ASSERT(0x58B5A9B9, !m_allocatedOnHeap, "!m_allocatedOnHeap");
        for (int i = 0; i < n; i++)
        {
            info.addVariant(src[i].asObject(), storage + zvInt64(i) * elemSize, owning);
        }
        return ZV_SUCCESS;
    case M::TYPE_CSTRING:
    case M::TYPE_STRINGPTR:
        ZV_ASSERT(0x36696467, sub != M::TYPE_CSTRING || !m_allocatedOnHeap, "!m_allocatedOnHeap");
        [[fallthrough]];
    default:
        if (!(isBasicValueType(sub) || sub == M::TYPE_HALF || sub == M::TYPE_CSTRING || sub == M::TYPE_STRINGPTR))
        {
            ZV_ASSERT(0x72C24629, false, "false\nUnexpected type " << sub << " found.");
            return ZV_FAILURE;
        }
        for (int i = 0; i < n; i++)
        {
            // No class is needed, since pointers and structs were dealt with above.
            if (copyElementValue(storage + zvInt64(i) * elemSize, sub, src, i, ZV_NULL, owning, info) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        return ZV_SUCCESS;
    }
}

zvResult zvDataObjectToNative::copyArray(void* slot, const zvClassMember& member, const zvDataArray& src,
                                         CopyInfoOut& info) const
{
    ZV_ASSERT(0x302C7FC9, !m_allocatedOnHeap || member.getType() != M::TYPE_SIMPLEARRAY,
              "!m_allocatedOnHeap || member.getType() != zvClassMember::TYPE_SIMPLEARRAY");
    ZV_ASSERT(0x2343243A, member.getCstyleArraySize() <= 1, "member.getCstyleArraySize() <= 1");
    const int n = src.isNull() ? 0 : src.getSize();
    const int sub = member.getSubType();
    // The header is left alone, which in a zeroed object means a null pointer and size 0.
    if (n <= 0 || sub == M::TYPE_VOID)
    {
        return ZV_SUCCESS;
    }
    int elemSize;
    if (sub == M::TYPE_STRUCT)
    {
        // Structs are spaced by the size of their class, so it has to be known before the storage
        // is requested.
        const zvClass* klass = elementClass(member, src);
        if (!klass)
        {
            return ZV_FAILURE;
        }
        elemSize = klass->getObjectSize();
    }
    else if (isBasicValueType(sub) || sub == M::TYPE_HALF || sub == M::TYPE_POINTER || sub == M::TYPE_VARIANT ||
             sub == M::TYPE_CSTRING || sub == M::TYPE_STRINGPTR)
    {
        elemSize = M::getTypeProperties(sub).m_size;
    }
    else
    {
        ZV_ASSERT(0x72C24629, false, "false\nUnexpected type " << sub << " found.");
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x667ACC1D, elemSize > 0, "internal consistency error");
    int granted = 0;
    void* storage = elemSize > 0 ? allocateStorage(zvInt64(n) * elemSize, granted) : ZV_NULL;
    if (!storage)
    {
        return ZV_FAILURE;
    }
    // Storage is listed and the header set before any element is copied, so nothing is lost if an
    // element fails.
    info.addAlloc(storage, granted);
    DummyArray* header = static_cast<DummyArray*>(slot);
    header->data = storage;
    header->size = n;
    // The header of a simple array is not given this word; writing it there would touch whatever
    // follows.
    if (member.getType() == M::TYPE_ARRAY)
    {
        // The capacity counts what was granted: 5 elements of 4 bytes ask for 20 bytes, and a
        // grant of 32 gives a capacity of 8. Outside live mode the flag keeps the array from
        // treating the storage as its own, as info lists it.
        header->capacityAndFlags = (granted / elemSize) | (m_allocatedOnHeap ? 0 : ARRAY_NOT_OWNED);
    }
    return copyElements(static_cast<char*>(storage), member, src, n, elemSize, true, info);
}

// Puts the elements in the object's own block, at the cursor, and allocates nothing for them. The
// header is written only after all elements have been copied.
zvResult zvDataObjectToNative::copyRelArray(void* slot, const zvClassMember& member, const zvDataArray& src,
                                            char*& cursor, char* objectStart, char* objectEnd, CopyInfoOut& info) const
{
    ZV_ASSERT(0x302C7FC9, !m_allocatedOnHeap || member.getType() != M::TYPE_SIMPLEARRAY,
              "!m_allocatedOnHeap || member.getType() != zvClassMember::TYPE_SIMPLEARRAY");
    DummyRelArray* header = static_cast<DummyRelArray*>(slot);
    const int n = src.isNull() ? 0 : src.getSize();
    const int sub = member.getSubType();
    if (n <= 0)
    {
        header->size = 0;
        header->offset = 0;
        return ZV_SUCCESS;
    }
    if (sub == M::TYPE_VOID)
    {
        return ZV_SUCCESS;
    }
    const int elemSize = sub == M::TYPE_STRUCT ? member.getArrayMemberSize() : M::getTypeProperties(sub).m_size;
    const zvInt64 bytes = zvInt64(n) * elemSize;
    // Size and offset are 16 bits, and the elements must lie inside the object's own block.
    if (n > 0xFFFF || elemSize <= 0 || cursor - objectStart > 0xFFFF || bytes > objectEnd - cursor)
    {
        ZV_ASSERT(0x3ECE76AE, false, "Pointer difference too large for zvRelArray");
        return ZV_FAILURE;
    }
    // A caller of fillNativeMembers may bring its own memory, so the room is cleared here and
    // skipped members still come out as zero.
    std::memset(cursor, 0, std::size_t(bytes));
    if (copyElements(cursor, member, src, n, elemSize, true, info) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    // The offset counts from the header, not from the object: a header at byte 24 with elements at
    // byte 64 stores 40. The limit above was tested from the object's start, a distance at least
    // as long, so the cast loses nothing.
    header->offset = zvUint16(cursor - static_cast<char*>(slot));
    header->size = zvUint16(n);
    // Rounded as in relArrayBytesOf, so the room used matches the room reserved.
    cursor += roundUp16(bytes);
    return ZV_SUCCESS;
}

zvResult zvDataObjectToNative::copyEnum(void* slot, const zvClassMember& member, const zvDataObject::Value& v) const
{
    if (member.getType() != M::TYPE_ENUM && member.getType() != M::TYPE_FLAGS)
    {
        ZV_ASSERT(0x69E21810, false, "false\nUnexpected type " << int(member.getType()) << " found.");
        return ZV_FAILURE;
    }
    // Without an enum class the slot keeps its content and the conversion still succeeds.
    if (member.getEnumClass())
    {
        member.setEnumValue(slot, int(v.asInt()));
    }
    return ZV_SUCCESS;
}

// The first element's class sets the stride for all and is stored in the header with the storage
// and the count. A derived class is therefore fine here, unlike in elementClass, where the stride
// is fixed by the member. A null first element makes the conversion fail.
zvResult zvDataObjectToNative::copyHomogeneousArray(void* slot, const zvClassMember& member, const zvDataArray& src,
                                                    CopyInfoOut& info) const
{
    ZV_ASSERT(0x7EDFAC51, member.getCstyleArraySize() <= 1, "Multidimentional arrays are not supported.");
    const int n = src.isNull() ? 0 : src.getSize();
    if (n <= 0)
    {
        return ZV_SUCCESS;
    }
    const zvDataObject first = src[0].asObject();
    const zvClass* klass = findClassForMember(member, first);
    if (!klass)
    {
        return ZV_FAILURE;
    }
    const int elemSize = klass->getObjectSize();
    int granted = 0;
    void* storage = allocateStorage(zvInt64(n) * elemSize, granted);
    if (!storage)
    {
        return ZV_FAILURE;
    }
    info.addAlloc(storage, granted);
    zvClassMemberAccessor::HomogeneousArray image = {klass, storage, n};
    std::memcpy(slot, &image, sizeof(image));
    for (int i = 0; i < n; i++)
    {
        // Later elements must be of the same class, or of a related one that is no larger;
        // fillStructAs refuses others.
        if (fillStructAs(static_cast<char*>(storage) + zvInt64(i) * elemSize, klass, src[i].asObject(), info) !=
            ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}
