/*
 * Holds the member values of one object as a sparse list of name and value entries, whose types
 * come from the declarations in its class. Getters go through entryForRead, which creates a
 * missing entry from the default; setters go through entryForWrite, which releases the old value
 * and hands back a zeroed slot. Text is a private copy, while arrays and objects are counted
 * references, and releaseValue undoes each kind. It needs the declared type, so entries must be
 * released before their declaration goes. Entry pointers last only until the list grows or
 * shrinks.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

typedef zvTypeManager::Type Type;
typedef zvTypeManager::SubType SubType;

namespace
{
    ZV_FORCE_INLINE const zvDataMemberDeclDict* declOf(zvDataObject::MemberHandle h)
    {
        return reinterpret_cast<const zvDataMemberDeclDict*>(h);
    }

    /// False (reported) when the member's value is not of the kind the operation expects.
    bool checkCompatible(SubType expected, const Type* memberType)
    {
        // SUB_TYPE_VOID means the caller expects nothing in particular and checks the type itself,
        // as asInt and setInt64 do.
        if (expected == zvTypeManager::SUB_TYPE_VOID)
        {
            return true;
        }
        if (memberType->isVoid())
        {
            ZV_ASSERT(0x5D1C0301, false, "!memberType->isVoid()");
            return false;
        }
        const SubType actual = memberType->getSubType();
        // Arrays and tuples are both stored as m_array, so either may be used where the other is
        // expected.
        const bool arrayLike = [](SubType s) {
            return s == zvTypeManager::SUB_TYPE_ARRAY || s == zvTypeManager::SUB_TYPE_TUPLE;
        }(expected) && (actual == zvTypeManager::SUB_TYPE_ARRAY || actual == zvTypeManager::SUB_TYPE_TUPLE);
        // A pointer to a class is stored in m_object just like an embedded class, so object access
        // accepts both.
        const bool pointerToClass =
            expected == zvTypeManager::SUB_TYPE_CLASS && memberType->isPointer() && memberType->getParent()->isClass();
        if (expected != actual && !arrayLike && !pointerToClass)
        {
            ZV_ASSERT(0x5D1C0302, false, "Type mismatch");
            return false;
        }
        return true;
    }

    char* copyText(zvMemoryAllocator& alloc, const char* s)
    {
        return s ? zvString::strDup(s, alloc) : ZV_NULL;
    }

    /// The reals of a real array; null for any other array.
    zvReal* realsOf(zvDataArrayImpl* a)
    {
        zvStridedBasicArray s;
        if (a && a->getType()->isReal() && a->asStridedBasicArray(s).isSuccess())
        {
            return static_cast<zvReal*>(const_cast<void*>(s.m_data));
        }
        return ZV_NULL;
    }
} // namespace

// The counted reference keeps the class alive for as long as this object needs its declarations to
// find the types of its values.
zvDataObjectDict::zvDataObjectDict(zvDataClassDict* cls, bool createdImplicitly)
    : m_class(cls), m_createdImplicitly(createdImplicitly ? 1 : 0), m_entriesInline(0)
{
    m_class->addReference();
}

// Asks for the object and room for one entry per member, inherited ones included, in a single
// block. m_entriesInline records that this room is part of the object and must not be freed on its
// own. Without room the list starts empty and reserveEntries allocates it later.
zvDataObjectDict* zvDataObjectDict::create(zvDataClassDict* cls, bool createdImplicitly)
{
    const int members = cls->getNumMembers();
    Entry* room = ZV_NULL;
    zvDataObjectDict* obj =
        zvDictNewWithRoom<zvDataObjectDict>(cls->m_world->allocator(), members, room, cls, createdImplicitly);
    if (obj && room)
    {
        obj->m_entries.m_data = room;
        obj->m_entries.m_capacity = members;
        obj->m_entriesInline = 1;
    }
    return obj;
}

bool zvDataObjectDict::reserveEntries(int n)
{
    if (n <= m_entries.m_capacity)
    {
        return true;
    }
    // Grown here rather than by the storage: the first entries may lie in the
    // object's own block, which the storage would free.
    const int cap = n > 2 * m_entries.m_capacity ? n : 2 * m_entries.m_capacity;
    Entry* data = static_cast<Entry*>(world()->allocator().allocateBlock(int(sizeof(Entry)) * cap));
    if (!data)
    {
        return false;
    }
    if (m_entries.m_size)
    {
        // Entries are moved as raw bytes, so references and text change place without being
        // counted or copied again. The old block is then freed without releasing any value.
        std::memcpy(static_cast<void*>(data), m_entries.m_data, sizeof(Entry) * m_entries.m_size);
    }
    if (m_entries.m_data && !m_entriesInline)
    {
        world()->allocator().freeBlock(m_entries.m_data, int(sizeof(Entry)) * m_entries.m_capacity);
    }
    // The list is changed only after the new block exists, so a failed allocation leaves the old
    // entries usable.
    m_entries.m_data = data;
    m_entries.m_capacity = cap;
    m_entriesInline = 0;
    return true;
}

void zvDataObjectDict::freeEntries()
{
    // Inline room goes away with the object itself, so only the size is reset and the room can be
    // filled again. The values must have been released before this call.
    if (m_entriesInline)
    {
        m_entries.m_size = 0;
        return;
    }
    m_entries.freeAll(world()->allocator());
}

zvDataObjectDict::~zvDataObjectDict()
{
    releaseMembers();
    if (m_class)
    {
        m_class->removeReference();
    }
}

zvDataObject::Handle zvDataObjectDict::getHandle() const
{
    zvDataObject::Handle h;
    h.p0 = const_cast<zvDataObjectDict*>(this);
    h.p1 = ZV_NULL;
    return h;
}

int zvDataObjectDict::findEntry(const char* internedName) const
{
    return zvDictFindByName(m_entries, internedName);
}

zvDataObject::Value zvDataObjectDict::accessByName(const char* name)
{
    if (!m_class)
    {
        // Emptied when its class went while a handle held it.
        return zvDataObject::Value();
    }
    const char* interned = world()->intern(name);
    const zvDataMemberDeclDict* decl = m_class->findDeclaration(interned);
    if (!decl)
    {
        return zvDataObject::Value();
    }
    // The handle is the address of the declaration, which may sit in an ancestor's list. No entry
    // is created until the value is read or written.
    return zvDataObject::Value(this, reinterpret_cast<MemberHandle>(decl));
}

bool zvDataObjectDict::hasMember(const char* name) const
{
    if (!m_class)
    {
        return false;
    }
    const char* interned = world()->intern(name);
    // A member counts as present when it has an entry or its declaration has a default. Since a
    // read through entryForRead adds an entry, a member without a default also counts as present
    // after it has been read.
    if (findEntry(interned) >= 0)
    {
        return true;
    }
    const zvDataMemberDeclDict* decl = m_class->findDeclaration(interned);
    return decl && decl->m_default;
}

const char* zvDataObjectDict::getMemberName(Iterator it) const
{
    // An iterator is a plain index into the entries, so it covers only members that have an entry
    // and may name another member after a removal.
    return m_entries.isIndex(it) ? m_entries[it].m_name : ZV_NULL;
}

zvDataObject::Value zvDataObjectDict::getMemberValue(Iterator it)
{
    if (!m_entries.isIndex(it))
    {
        return zvDataObject::Value();
    }
    return zvDataObject::Value(this, reinterpret_cast<MemberHandle>(m_class->findDeclaration(m_entries[it].m_name)));
}

// Gives back what one value owns and zeroes the slot, so it can be refilled or released again
// without harm. The type must be the declared type of the member, since the value does not record
// which kind it holds.
void zvDataObjectDict::releaseValue(Type* type, zvDataValueDict& value, bool recursive)
{
    switch (type->getSubType())
    {
    case zvTypeManager::SUB_TYPE_VOID:
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
    case zvTypeManager::SUB_TYPE_REAL:
        break;
    case zvTypeManager::SUB_TYPE_CSTRING:
        zvMemoryRouter::easyFree(world()->allocator(), value.m_string);
        break;
    case zvTypeManager::SUB_TYPE_CLASS:
        if (value.m_object)
        {
            if (recursive)
            {
                // Empties the embedded object even if someone else still holds a reference to it.
                // Pointer members below only lose their reference, so recursion follows ownership
                // and does not run through links between objects.
                value.m_object->clearMembers();
            }
            value.m_object->removeReference();
        }
        break;
    case zvTypeManager::SUB_TYPE_POINTER:
        if (value.m_object)
        {
            value.m_object->removeReference();
        }
        break;
    case zvTypeManager::SUB_TYPE_ARRAY:
    case zvTypeManager::SUB_TYPE_TUPLE:
        if (value.m_array)
        {
            value.m_array->removeReference();
        }
        break;
    default:
        ZV_ASSERT(0x5D1C0303, false, "0");
        break;
    }
    value.m_int = 0;
}

// Returns the member's entry and creates it on first read, so that arrays, embedded objects and
// text have a lasting place to live. Null means a null declaration, a type mismatch or a refused
// allocation, and the getters turn it into 0 or null.
zvDataObjectDict::Entry* zvDataObjectDict::entryForRead(const zvDataMemberDeclDict* decl, SubType expected)
{
    if (!decl)
    {
        ZV_ASSERT(0x5D1C0304, false, "minfo");
        return ZV_NULL;
    }
    Type* type = decl->m_type;
    // A value of another kind would be handed out as the expected one: the read answers 0 instead.
    if (!checkCompatible(expected, type))
    {
        return ZV_NULL;
    }
    const int found = findEntry(decl->m_name);
    if (found >= 0)
    {
        return &m_entries[found];
    }
    // The value is built in a local first and joins the list only once room is certain, so the
    // list never shows a half-made entry.
    zvDataValueDict value;
    value.m_int = 0;
    switch (type->getSubType())
    {
    case zvTypeManager::SUB_TYPE_ARRAY:
        value.m_array = zvDataArrayDictCreate(world(), type->getParent(), 0);
        if (value.m_array)
        {
            value.m_array->addReference();
        }
        break;
    case zvTypeManager::SUB_TYPE_TUPLE:
        value.m_array = zvDataArrayDictCreate(world(), type->getParent(), type->getTupleSize());
        if (value.m_array)
        {
            value.m_array->addReference();
            // A tuple has its full length from the start. For reals the default must supply that
            // many values: a tuple of 4 reads def[0] to def[3].
            value.m_array->setSize(type->getTupleSize());
            if (decl->m_default && type->getParent()->isReal())
            {
                const zvReal* def = static_cast<const zvReal*>(decl->m_default);
                for (int i = 0; i < type->getTupleSize(); i++)
                {
                    value.m_array->setReal(i, def[i]);
                }
            }
        }
        break;
    case zvTypeManager::SUB_TYPE_POINTER:
        break;
    case zvTypeManager::SUB_TYPE_CLASS:
        // An embedded object is created on the spot from the class tracked under the type's name.
        // If no such class is tracked, the entry is still added, with a null object.
        if (zvDataClassDict* cls = world()->m_tracker->findTrackedClass(type->getTypeName()))
        {
            value.m_object = world()->newObject(zvDataClass(cls), true);
            value.m_object->addReference();
        }
        else
        {
            ZV_WARN(0x5D1C0305, "Couldn't find class '" << (type->getTypeName() ? type->getTypeName() : "") << "'");
        }
        break;
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
        // Bytes and ints share one storage form, so the default of either must point at a full
        // zvInt64.
        value.m_int = decl->m_default ? *static_cast<const zvInt64*>(decl->m_default) : 0;
        break;
    case zvTypeManager::SUB_TYPE_REAL:
        value.m_real = decl->m_default ? *static_cast<const zvReal*>(decl->m_default) : 0.0f;
        break;
    case zvTypeManager::SUB_TYPE_CSTRING:
        // The default text is copied because releaseValue later frees the entry's string through
        // the allocator.
        value.m_string = copyText(world()->allocator(), static_cast<const char*>(decl->m_default));
        break;
    default:
        ZV_ASSERT(0x5D1C0306, !decl->m_default, "Unsupported type for patch value member assignment");
        break;
    }
    if (!reserveEntries(m_entries.m_size + 1))
    {
        // No entry took over the value, so its references and text are given back here.
        releaseValue(type, value, false);
        return ZV_NULL;
    }
    Entry& e = m_entries.m_data[m_entries.m_size++];
    e.m_name = decl->m_name;
    e.m_value = value;
    return &e;
}

// Returns an entry whose value is zero and owns nothing, ready for the setter to fill. An existing
// entry has its old value released first, so a setter that fails afterwards cannot bring that
// value back.
zvDataObjectDict::Entry* zvDataObjectDict::entryForWrite(const zvDataMemberDeclDict* decl, SubType expected)
{
    if (!decl)
    {
        ZV_ASSERT(0x5D1C0304, false, "minfo");
        return ZV_NULL;
    }
    checkCompatible(expected, decl->m_type);
    const int found = findEntry(decl->m_name);
    if (found >= 0)
    {
        releaseValue(decl->m_type, m_entries[found].m_value, false);
        return &m_entries[found];
    }
    if (m_entries.m_size == m_entries.m_capacity)
    {
        // An object holds at most one entry per member: loaders fill most of
        // them, and growing one entry at a time cost them a block each time.
        const int members = m_class ? m_class->getNumMembers() : 0;
        // With 10 members and a full list of 4, room for 10 is requested at once. If the count is
        // not above the current size, room for one more is requested.
        if (!reserveEntries(members > m_entries.m_size ? members : m_entries.m_size + 1))
        {
            return ZV_NULL;
        }
    }
    // Room is reserved, so the entry is placed directly rather than through a zero fill.
    Entry& e = m_entries.m_data[m_entries.m_size++];
    e.m_name = decl->m_name;
    e.m_value.m_int = 0;
    return &e;
}

// Takes an entry out without releasing its value, so it fits only when the slot is already zeroed,
// as after entryForWrite. The entry must exist, because the index is not tested. The last entry
// fills the gap.
void zvDataObjectDict::dropEntry(const char* internedName)
{
    const int i = findEntry(internedName);
    m_entries[i] = m_entries[m_entries.getSize() - 1];
    m_entries.m_size--;
}

zvDataArrayImpl* zvDataObjectDict::asArray(MemberHandle h)
{
    Entry* e = entryForRead(declOf(h), zvTypeManager::SUB_TYPE_ARRAY);
    // The array is returned without an extra reference, so a caller that keeps it has to add one.
    return e ? e->m_value.m_array : ZV_NULL;
}

const char* zvDataObjectDict::asString(MemberHandle h)
{
    Entry* e = entryForRead(declOf(h), zvTypeManager::SUB_TYPE_CSTRING);
    // The text belongs to the entry and is freed by the next write to this member.
    return e ? e->m_value.m_string : ZV_NULL;
}

zvInt64 zvDataObjectDict::asInt(MemberHandle h)
{
    // Reading with no expected kind lets both byte and int members through, and the test below
    // turns other types away with 0.
    Entry* e = entryForRead(declOf(h), zvTypeManager::SUB_TYPE_VOID);
    if (!e)
    {
        return 0;
    }
    const Type* t = declOf(h)->m_type;
    if (!t->isByte() && !t->isInt())
    {
        ZV_ASSERT(0x5D1C0307, false, "0");
        return 0;
    }
    return e->m_value.m_int;
}

zvDataObjectImpl* zvDataObjectDict::asObject(MemberHandle h)
{
    Entry* e = entryForRead(declOf(h), zvTypeManager::SUB_TYPE_CLASS);
    // An embedded class member is created by the read, while a pointer member that was never set
    // gives null.
    return e ? e->m_value.m_object : ZV_NULL;
}

const zvReal* zvDataObjectDict::asVec(MemberHandle h, int n)
{
    Entry* e = entryForRead(declOf(h), zvTypeManager::SUB_TYPE_TUPLE);
    if (!e || !e->m_value.m_array)
    {
        return ZV_NULL;
    }
    zvDataArrayImpl* a = e->m_value.m_array;
    zvStridedBasicArray s;
    // The result points straight into the array's storage, so it must hold at least n reals. A
    // tuple of 4 can be read with n = 3, but n = 5 gives null.
    if (a->getType()->isReal() && a->asStridedBasicArray(s).isSuccess() && s.m_size >= n)
    {
        return static_cast<const zvReal*>(s.m_data);
    }
    return ZV_NULL;
}

zvReal zvDataObjectDict::asReal(MemberHandle h)
{
    Entry* e = entryForRead(declOf(h), zvTypeManager::SUB_TYPE_REAL);
    return e ? e->m_value.m_real : 0.0f;
}

void zvDataObjectDict::setInt64(MemberHandle h, zvInt64 v)
{
    Entry* e = entryForWrite(declOf(h), zvTypeManager::SUB_TYPE_VOID);
    if (!e)
    {
        return;
    }
    const Type* t = declOf(h)->m_type;
    if (t->isByte() || t->isInt())
    {
        e->m_value.m_int = v;
    }
    else if (t->isReal())
    {
        e->m_value.m_int = 0;
        e->m_value.m_real = zvReal(v);
    }
    else
    {
        ZV_ASSERT(0x5D1C0309, false, "Mismatched types");
    }
}

void zvDataObjectDict::setInt(MemberHandle h, zvInt32 v)
{
    setInt64(h, zvInt64(v));
}

void zvDataObjectDict::setVec(MemberHandle h, const zvReal* v, int n)
{
    const zvDataMemberDeclDict* decl = declOf(h);
    if (!decl)
    {
        ZV_ASSERT(0x5D1C0304, false, "minfo");
        return;
    }
    const Type* t = decl->m_type;
    // The type is tested before entryForWrite, which would release the old value, so a wrong type
    // leaves the member as it was.
    if (!(t->isTuple() && t->getParent()->isReal()))
    {
        ZV_ASSERT(0x5D1C030A, false, "!\"Cannot assign vec to this type\"");
        return;
    }
    Entry* e = entryForWrite(decl, zvTypeManager::SUB_TYPE_TUPLE);
    if (!e)
    {
        return;
    }
    // A new array is made for each write. The old one may be shared with another object through
    // assign(), and writing into it would change that object too.
    zvDataArrayImpl* a = zvDataArrayDictCreate(world(), t->getParent(), t->getTupleSize());
    if (a)
    {
        a->addReference();
        a->setSize(t->getTupleSize());
    }
    zvReal* dst = realsOf(a);
    if (!dst || a->getSize() != t->getTupleSize())
    {
        // A refused block: the member stays unset rather than holding a short or missing tuple.
        if (a)
        {
            a->removeReference();
        }
        dropEntry(decl->m_name);
        return;
    }
    e->m_value.m_array = a;
    // The shorter length wins: 3 values into a tuple of 4 fill the first three elements, and 6
    // values fill four. Both cases are reported by the assert.
    const int count = n < a->getSize() ? n : a->getSize();
    ZV_ASSERT(0x5D1C030B, count == n, "dst");
    for (int i = 0; i < count; i++)
    {
        dst[i] = v[i];
    }
}

void zvDataObjectDict::setHalf(MemberHandle h, zvHalf v)
{
    Entry* e = entryForWrite(declOf(h), zvTypeManager::SUB_TYPE_REAL);
    if (e)
    {
        // The 16 stored bits are the upper half of a 32-bit float, so shifting them up and
        // clearing the rest gives the value. Bits 0x3F80 become 0x3F800000, which is 1.0.
        const zvUint32 bits = zvUint32(zvUint16(v.getBits())) << 16;
        std::memcpy(&e->m_value.m_real, &bits, sizeof(bits));
    }
}

void zvDataObjectDict::setReal(MemberHandle h, zvReal v)
{
    Entry* e = entryForWrite(declOf(h), zvTypeManager::SUB_TYPE_REAL);
    if (e)
    {
        e->m_value.m_real = v;
    }
}

void zvDataObjectDict::setString(MemberHandle h, const char* s)
{
    Entry* e = entryForWrite(declOf(h), zvTypeManager::SUB_TYPE_CSTRING);
    if (e)
    {
        // A copy is stored, so the caller keeps ownership of s. A null s leaves a null string in
        // the entry.
        e->m_value.m_string = copyText(world()->allocator(), s);
    }
}

void zvDataObjectDict::setArray(MemberHandle h, zvDataArrayImpl* a)
{
    const zvDataMemberDeclDict* decl = declOf(h);
    if (!a)
    {
        ZV_ASSERT(0x5D1C030C, false, "value");
        return;
    }
    Entry* e = entryForWrite(decl, zvTypeManager::SUB_TYPE_VOID);
    if (!e)
    {
        return;
    }
    a->addReference();
    const Type* memberElement = decl->m_type->getParent();
    const Type* arrayElement = a->getType();
    // Element types are compared by address. A member whose element is the homogeneous class type
    // takes an array of any class.
    const bool same =
        memberElement && (memberElement == arrayElement ||
                          (memberElement == world()->m_typeManager.getHomogenousClass() && arrayElement->isClass()));
    if (!same)
    {
        ZV_ASSERT(0x5D1C030D, false, "!\"Array assignment of different types\"");
        a->removeReference();
        // The old value is already gone at this point, so the empty entry is removed and the
        // member falls back to its default.
        dropEntry(decl->m_name);
        return;
    }
    e->m_value.m_array = a;
}

void zvDataObjectDict::setObject(MemberHandle h, zvDataObjectImpl* o)
{
    Entry* e = entryForWrite(declOf(h), zvTypeManager::SUB_TYPE_CLASS);
    if (!e)
    {
        return;
    }
    if (o)
    {
        o->addReference();
    }
    e->m_value.m_object = o;
}

void zvDataObjectDict::assign(MemberHandle h, const zvDataObject::Value& v)
{
    zvDataObjectDict* src = static_cast<zvDataObjectDict*>(v.m_impl);
    const zvDataMemberDeclDict* srcDecl = declOf(v.m_handle);
    if (!src)
    {
        ZV_ASSERT(0x5D1C030E, false, "m_impl != ZV_NULL");
        return;
    }
    // Reading the source may create its entry, so a member that was never set is assigned with its
    // default value.
    Entry* s = src->entryForRead(srcDecl, zvTypeManager::SUB_TYPE_VOID);
    if (!s)
    {
        return;
    }
    // Copied out of the entry because entryForWrite can move the entries when source and target
    // are the same object, which would leave s pointing at the old block.
    const zvDataValueDict value = s->m_value;
    Entry* d = entryForWrite(declOf(h), zvTypeManager::SUB_TYPE_VOID);
    if (!d)
    {
        return;
    }
    const Type* dstType = declOf(h)->m_type;
    switch (srcDecl->m_type->getSubType())
    {
    case zvTypeManager::SUB_TYPE_CLASS:
    case zvTypeManager::SUB_TYPE_POINTER:
        if (value.m_object)
        {
            // Objects and arrays are shared, not cloned, so source and target then refer to the
            // same one. Text is copied, because each entry frees its own string.
            value.m_object->addReference();
        }
        d->m_value.m_object = value.m_object;
        break;
    case zvTypeManager::SUB_TYPE_ARRAY:
    case zvTypeManager::SUB_TYPE_TUPLE:
        if (!dstType->isArray() && !dstType->isTuple())
        {
            ZV_ASSERT(0x5D1C030F, false, "!\"Can't set type\"");
            // Leaves the target entry in place with the zero value that entryForWrite gave it.
            break;
        }
        if (value.m_array)
        {
            value.m_array->addReference();
        }
        d->m_value.m_array = value.m_array;
        break;
    case zvTypeManager::SUB_TYPE_CSTRING:
        d->m_value.m_string = copyText(world()->allocator(), value.m_string);
        break;
    default:
        d->m_value = value;
        break;
    }
}

void zvDataObjectDict::getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& infoOut) const
{
    const zvDataMemberDeclDict* decl = declOf(h);
    infoOut = zvDataClass::MemberInfo();
    if (decl)
    {
        infoOut.m_name = decl->m_name;
        infoOut.m_type = decl->m_type;
        infoOut.m_valuePtr = decl->m_default;
    }
}

bool zvDataObjectDict::isSet(MemberHandle h) const
{
    const zvDataMemberDeclDict* decl = declOf(h);
    // A default is enough to count as set, in line with hasMember.
    return decl && (decl->m_default || findEntry(decl->m_name) >= 0);
}

// Releases the values recursively, so embedded objects are emptied too, even those still
// referenced elsewhere. releaseMembers only drops the references. Both look up each declaration
// for its type and skip an entry whose declaration is gone.
void zvDataObjectDict::clearMembers()
{
    for (int i = 0; i < m_entries.getSize(); i++)
    {
        const zvDataMemberDeclDict* decl = m_class->findDeclaration(m_entries[i].m_name);
        if (decl)
        {
            releaseValue(decl->m_type, m_entries[i].m_value, true);
        }
    }
    freeEntries();
}

void zvDataObjectDict::releaseMembers()
{
    if (!m_class)
    {
        return;
    }
    for (int i = 0; i < m_entries.getSize(); i++)
    {
        const zvDataMemberDeclDict* decl = m_class->findDeclaration(m_entries[i].m_name);
        if (decl)
        {
            releaseValue(decl->m_type, m_entries[i].m_value, false);
        }
    }
    freeEntries();
}

void zvDataObjectDict::removeMember(const char* name)
{
    const char* interned = world()->intern(name);
    const int i = findEntry(interned);
    if (i < 0)
    {
        return;
    }
    if (const zvDataMemberDeclDict* decl = m_class->findDeclaration(interned))
    {
        releaseValue(decl->m_type, m_entries[i].m_value, true);
    }
    // The last entry fills the gap, so the order changes: removing A from A, B, C leaves C, B. A
    // loop over iterators must look at the same index again after a removal.
    m_entries[i] = m_entries[m_entries.getSize() - 1];
    m_entries.m_size--;
}

void zvDataObjectDict::renameEntry(const char* oldName, const char* newName)
{
    const int i = findEntry(oldName);
    if (i >= 0)
    {
        // The value stays as it is. The declaration has to carry the new name too, since later
        // lookups of the type go by the entry's name.
        m_entries[i].m_name = newName;
    }
}

// Expects an interned name, unlike removeMember, and drops references without emptying embedded
// objects. It has to run while the class still declares the member, because the declaration says
// how to release the value.
void zvDataObjectDict::removeEntry(const char* internedName)
{
    const int i = findEntry(internedName);
    if (i < 0)
    {
        return;
    }
    if (const zvDataMemberDeclDict* decl = m_class->findDeclaration(internedName))
    {
        releaseValue(decl->m_type, m_entries[i].m_value, false);
    }
    m_entries.removeAtAndCopy(i);
}

void zvDataObjectDict::getAllMemberHandles(zvArrayBase<MemberHandle>& handlesOut) const
{
    // The caller must size the array to the class's getNumMembers() first, or it is left
    // unchanged. Handles come for all declared members, whether or not this object has an entry
    // for them.
    m_class->getAllMemberHandles(handlesOut);
}
