/*
 * Answers queries on a class record by walking its m_parent chain: member and enum lookup, default
 * values, and the CRC signature. Two kinds of index run through the code: a declared index counts
 * within one class's own table, while a global index counts from the root class's first member
 * down to this class's last. Global member calls pass through findMemberOwner, which turns the
 * index into an owning class and a declared index, and defaultOf then looks up that owner's
 * default. Nothing here changes a record, and counts are summed afresh on each call.
 */
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Reflection/Util/zvCrc32StreamWriter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/Types/zvTypedUnion.h>

namespace
{
    // Every default marked as all zero shares this block, and its address also serves as a marker
    // that writeDefault compares against. The alignment matters because defaults are read through
    // typed pointers, such as the pointer load in defaultIntoUnion.
    alignas(16) const zvUint8 s_zeroDefault[zvClass::ZERO_DEFAULT_SIZE] = {};

    ZV_FORCE_INLINE bool isEnumType(int t)
    {
        return t == zvClassMember::TYPE_ENUM || t == zvClassMember::TYPE_FLAGS;
    }
} // namespace

// Either name may be null in a table that is still being described, so both are replaced before
// being streamed into the message.
void zvClass::reportBadMemberOrder(const char* className, const char* memberName)
{
    ZV_ASSERT(0x1B2D0C4A, false,
              "Members of class " << (className ? className : "(unnamed)") << " are not in offset order at member "
                                  << (memberName ? memberName : "(unnamed)"));
}

const void* zvClass::getZeroDefault()
{
    return s_zeroDefault;
}

int zvClass::getNumInterfaces() const
{
    int n = 0;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        n += c->m_numImplementedInterfaces;
    }
    return n;
}

// The root class decides the answer. If a derived class implements interfaces while the root has
// none, the assert fires, because the vtable is expected to start in the base class.
bool zvClass::hasVtable() const
{
    const zvClass* root = this;
    int sum = 0;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        sum += c->m_numImplementedInterfaces;
        root = c;
    }
    ZV_ASSERT(0x279061AC, !(root->m_numImplementedInterfaces == 0 && sum != 0), "Vtable is not in base class.");
    return root->m_numImplementedInterfaces != 0;
}

// Counts the class itself, so a class without a parent has depth 1.
int zvClass::getInheritanceDepth() const
{
    int depth = 0;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        ++depth;
    }
    return depth;
}

// Two separate records with the same name count as equal. A record without a name equals only
// itself.
bool zvClass::equals(const zvClass* other) const
{
    if (other == ZV_NULL)
    {
        return false;
    }
    if (other == this)
    {
        return true;
    }
    return m_name != ZV_NULL && other->m_name != ZV_NULL && zvString::strCmp(m_name, other->m_name) == 0;
}

// A class is a super class of itself here, since the walk starts at other and not at its parent.
bool zvClass::isSuperClass(const zvClass& other) const
{
    for (const zvClass* c = &other; c != ZV_NULL; c = c->m_parent)
    {
        if (equals(c))
        {
            return true;
        }
    }
    return false;
}

int zvClass::getNumMembers() const
{
    int n = 0;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        n += c->m_numDeclaredMembers;
    }
    return n;
}

// Maps a global index to its owner. On a bad index it reports, sets declaredIndexOut to -1 and
// returns null, so callers must test the result before using the index.
const zvClass* zvClass::findMemberOwner(int i, int& declaredIndexOut) const
{
    const int n = getNumMembers();
    ZV_ASSERT(0x275D8B19, i >= 0 && i < n, "memberIndex >= 0 && memberIndex < numMembers");
    declaredIndexOut = -1;
    if (i < 0 || i >= n)
    {
        // Past the end the walk below would answer this class with an index beyond its table.
        return ZV_NULL;
    }
    // Starting at i - n lets the walk go from derived to root although numbering starts at the
    // root. With 2 members in the parent and 3 here, n is 5: index 4 starts at -1 and becomes 2 in
    // this class, while index 1 starts at -4, becomes -1 here and then 1 in the parent.
    int j = i - n;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        j += c->m_numDeclaredMembers;
        if (j >= 0)
        {
            declaredIndexOut = j;
            return c;
        }
    }
    ZV_ASSERT(0x1036239F, false, "notreached");
    return ZV_NULL;
}

// Takes a declared index, so inherited members are not reachable; the caller must keep i within
// this class's own table.
const zvClassMember& zvClass::getDeclaredMember(int i) const
{
    ZV_ASSERT(0x39D720DB, i >= 0 && i < m_numDeclaredMembers, "i>=0 && i < m_numDeclaredMembers");
    return m_declaredMembers[i];
}

const zvClassMember& zvClass::getMember(int i) const
{
    int j;
    const zvClass* owner = findMemberOwner(i, j);
    if (owner == ZV_NULL)
    {
        // Caller error after the report: a record of zeros rather than a wild read.
        static const zvClassMember s_none = {};
        return s_none;
    }
    return owner->m_declaredMembers[j];
}

const zvClassMember* zvClass::getDeclaredMemberByName(const char* name) const
{
    const int i = getDeclaredMemberIndexByName(name);
    return i >= 0 ? &m_declaredMembers[i] : ZV_NULL;
}

const zvClassMember* zvClass::getMemberByName(const char* name) const
{
    const int i = getMemberIndexByName(name);
    return i >= 0 ? &getMember(i) : ZV_NULL;
}

// Returns -1 when nothing matches. A null name takes the same path, because the loop condition
// tests it before the first comparison.
int zvClass::getDeclaredMemberIndexByName(const char* name) const
{
    for (int i = 0; name != ZV_NULL && i < m_numDeclaredMembers; ++i)
    {
        if (zvString::strCmp(m_declaredMembers[i].m_name, name) == 0)
        {
            return i;
        }
    }
    return -1;
}

// Returns a global index. Since numbering begins at the root, a name declared in both a base and a
// derived class resolves to the base's member.
int zvClass::getMemberIndexByName(const char* name) const
{
    const int n = getNumMembers();
    for (int i = 0; name != ZV_NULL && i < n; ++i)
    {
        if (zvString::strCmp(getMember(i).m_name, name) == 0)
        {
            return i;
        }
    }
    return -1;
}

int zvClass::getMemberIndexByNameNoCase(const char* name) const
{
    const int n = getNumMembers();
    for (int i = 0; name != ZV_NULL && i < n; ++i)
    {
        if (zvString::strCasecmp(getMember(i).m_name, name) == 0)
        {
            return i;
        }
    }
    return -1;
}

int zvClass::getNumEnums() const
{
    int n = 0;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        n += c->m_numDeclaredEnums;
    }
    return n;
}

const zvClassEnum& zvClass::getDeclaredEnum(int i) const
{
    ZV_ASSERT(0x275D8B19, i >= 0 && i < m_numDeclaredEnums, "enumIndex >= 0 && enumIndex < getNumDeclaredEnums()");
    return m_declaredEnums[i];
}

// Uses the same derived-to-root arithmetic as findMemberOwner, on the enum counts: i - n stays
// negative until the walk reaches the class that declares the enum.
const zvClassEnum& zvClass::getEnum(int i) const
{
    const int n = getNumEnums();
    ZV_ASSERT(0x275D8B19, i >= 0 && i < n, "enumIndex >= 0 && enumIndex < numEnums");
    int j = i - n;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        j += c->m_numDeclaredEnums;
        if (j >= 0)
        {
            return c->m_declaredEnums[j];
        }
    }
    ZV_ASSERT(0x1036239F, false, "notreached");
    static const zvClassEnum s_none = {};
    return s_none;
}

const zvClassEnum* zvClass::getDeclaredEnumByName(const char* name) const
{
    for (int i = 0; name != ZV_NULL && i < m_numDeclaredEnums; ++i)
    {
        if (zvString::strCmp(m_declaredEnums[i].m_name, name) == 0)
        {
            return &m_declaredEnums[i];
        }
    }
    return ZV_NULL;
}

// Searches root enums first, so a base class's enum wins over one of the same name further down.
const zvClassEnum* zvClass::getEnumByName(const char* name) const
{
    const int n = getNumEnums();
    for (int i = 0; name != ZV_NULL && i < n; ++i)
    {
        const zvClassEnum& e = getEnum(i);
        if (zvString::strCmp(e.m_name, name) == 0)
        {
            return &e;
        }
    }
    return ZV_NULL;
}

// m_defaults begins with one 32-bit entry per declared member. An entry of -2 means all zero, any
// other negative entry means no default, and the rest are byte offsets from the start of the table
// itself. With three members and entries -1, -2 and 12, the results are null, the shared zero
// block, and the bytes right after the three entries. The index is not checked here, so callers
// validate it first.
const void* zvClass::defaultOf(int declaredIndex) const
{
    if (m_defaults == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvInt32 entry = static_cast<const zvInt32*>(m_defaults)[declaredIndex];
    if (entry == -2)
    {
        return s_zeroDefault;
    }
    if (entry < 0)
    {
        return ZV_NULL;
    }
    return static_cast<const char*>(m_defaults) + entry;
}

// An all-zero default counts as a default, because defaultOf returns the zero block for it and not
// null.
bool zvClass::hasDefault(int memberIndex) const
{
    int j;
    const zvClass* owner = findMemberOwner(memberIndex, j);
    return owner != ZV_NULL && owner->defaultOf(j) != ZV_NULL;
}

bool zvClass::hasDeclaredDefault(int declaredIndex) const
{
    ZV_ASSERT(0x3F24C58C, 0 <= declaredIndex && declaredIndex < getNumDeclaredMembers(),
              "0 <= declaredIndex && declaredIndex < getNumDeclaredMembers()");
    if (declaredIndex < 0 || declaredIndex >= m_numDeclaredMembers)
    {
        return false;
    }
    return defaultOf(declaredIndex) != ZV_NULL;
}

const void* zvClass::getDefaultAddress(int memberIndex) const
{
    int j;
    const zvClass* owner = findMemberOwner(memberIndex, j);
    return owner != ZV_NULL ? owner->defaultOf(j) : ZV_NULL;
}

const void* zvClass::getDeclaredDefault(int declaredIndex) const
{
    ZV_ASSERT(0x3F24C48C, 0 <= declaredIndex && declaredIndex < getNumDeclaredMembers(),
              "0 <= declaredIndex && declaredIndex < getNumDeclaredMembers()");
    if (declaredIndex < 0 || declaredIndex >= m_numDeclaredMembers)
    {
        return ZV_NULL;
    }
    return defaultOf(declaredIndex);
}

// Copies the raw bytes of one default to the writer. A member whose size is zero or negative fails
// before anything is written. structId is the id used in the struct report, and each calling
// overload passes its own.
zvResult zvClass::writeDefault(const zvClassMember& m, const void* addr, zvStreamWriter* writer,
                               zvUint32 structId) const
{
    if (m.m_type == zvClassMember::TYPE_STRUCT)
    {
        zvError::messageAssert(int(structId), "struct not supported", __FILE__, __LINE__);
    }
    const int n = m.getSizeInBytes();
    if (n <= 0)
    {
        return ZV_FAILURE;
    }
    // Comparing addresses is enough to recognise a zero default. A 150-byte member is written as
    // 64, 64 and 22 bytes, since a single write of n would read past the end of the block.
    if (addr == s_zeroDefault && n > ZERO_DEFAULT_SIZE)
    {
        // Zero defaults larger than the shared block are written in block-sized pieces.
        for (int left = n; left > 0; left -= ZERO_DEFAULT_SIZE)
        {
            writer->write(s_zeroDefault, zvMin2(left, ZERO_DEFAULT_SIZE));
        }
        return ZV_SUCCESS;
    }
    writer->write(addr, n);
    return ZV_SUCCESS;
}

// ZV_FAILURE covers both a bad index and a member without a default, and the writer receives
// nothing in either case.
zvResult zvClass::getDefault(int memberIndex, zvStreamWriter* writer) const
{
    int j;
    const zvClass* owner = findMemberOwner(memberIndex, j);
    const void* addr = owner != ZV_NULL ? owner->defaultOf(j) : ZV_NULL;
    if (addr == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    return writeDefault(owner->m_declaredMembers[j], addr, writer, 0x3F24C18C);
}

zvResult zvClass::getDeclaredDefault(int declaredIndex, zvStreamWriter* writer) const
{
    ZV_ASSERT(0x3F24C08C, 0 <= declaredIndex && declaredIndex < getNumDeclaredMembers(),
              "0 <= declaredIndex && declaredIndex < getNumDeclaredMembers()");
    if (declaredIndex < 0 || declaredIndex >= m_numDeclaredMembers)
    {
        return ZV_FAILURE;
    }
    const void* addr = defaultOf(declaredIndex);
    if (addr == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    return writeDefault(m_declaredMembers[declaredIndex], addr, writer, 0x3F24C28C);
}

namespace
{
    // Loads a default into a union according to the member's type. For TYPE_FLAGS the two callers
    // differ: getDeclaredDefault passes true and gets an enum value, while getDefault passes false
    // and gets a plain value of the subtype. A pointer default in the zero block reads as a null
    // object.
    zvResult defaultIntoUnion(const zvClassMember& m, const void* addr, zvTypedUnion& value, bool flagsAsEnum)
    {
        switch (m.m_type)
        {
        case zvClassMember::TYPE_POINTER:
            value.setObject(*static_cast<void* const*>(addr), m.m_class);
            return ZV_SUCCESS;
        case zvClassMember::TYPE_ENUM:
            value.setEnum(m.getEnumValue(addr), m.m_enum);
            return ZV_SUCCESS;
        case zvClassMember::TYPE_FLAGS:
            if (flagsAsEnum)
            {
                value.setEnum(m.getEnumValue(addr), m.m_enum);
                return ZV_SUCCESS;
            }
            // The global form stores flags by their storage type.
            return value.setSimple(addr, zvClassMember::Type(m.m_subtype));
        default:
            return value.setSimple(addr, zvClassMember::Type(m.m_type));
        }
    }
} // namespace

// When the member has no default, value is left untouched.
zvResult zvClass::getDefault(int memberIndex, zvTypedUnion& value) const
{
    int j;
    const zvClass* owner = findMemberOwner(memberIndex, j);
    const void* addr = owner != ZV_NULL ? owner->defaultOf(j) : ZV_NULL;
    if (addr == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    const zvClassMember& m = owner->m_declaredMembers[j];
    ZV_ASSERT(0x3F24C38C, m.m_type != zvClassMember::TYPE_STRUCT, "struct not supported");
    return defaultIntoUnion(m, addr, value, false);
}

zvResult zvClass::getDeclaredDefault(int declaredIndex, zvTypedUnion& value) const
{
    ZV_ASSERT(0x3F24C48C, 0 <= declaredIndex && declaredIndex < getNumDeclaredMembers(),
              "0 <= declaredIndex && declaredIndex < getNumDeclaredMembers()");
    if (declaredIndex < 0 || declaredIndex >= m_numDeclaredMembers)
    {
        return ZV_FAILURE;
    }
    const void* addr = defaultOf(declaredIndex);
    if (addr == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    const zvClassMember& m = m_declaredMembers[declaredIndex];
    ZV_ASSERT(0x3F24C88C, m.m_type != zvClassMember::TYPE_STRUCT, "struct not supported");
    return defaultIntoUnion(m, addr, value, true);
}

// Looks at this record's own attributes; the parent chain is not walked.
const zvVariant* zvClass::getAttribute(const char* name) const
{
    return zvCustomAttributes::find(m_attributes, name);
}

// The exact order and width of these writes define the signature, so changing either changes the
// CRC that stored data is matched against. Counts follow their items. The class's own name, object
// size, member offsets and defaults are not written, so altering those alone leaves the result as
// it was.
void zvClass::writeSignature(zvStreamWriter* writer) const
{
    zvOArchive oa(writer);
    oa.write32(m_numImplementedInterfaces);
    for (int i = 0; i < m_numDeclaredEnums; ++i)
    {
        m_declaredEnums[i].writeSignature(writer);
    }
    oa.write32(m_numDeclaredEnums);
    for (int i = 0; i < m_numDeclaredMembers; ++i)
    {
        const zvClassMember& m = m_declaredMembers[i];
        // A class held by value or as an array element contributes its whole parent chain, because
        // its layout is part of this one. Pointers and arrays of pointers are left out, which also
        // keeps a class that points to itself from recursing without end.
        if (m.m_class != ZV_NULL && m.m_type != zvClassMember::TYPE_POINTER &&
            m.m_subtype != zvClassMember::TYPE_POINTER)
        {
            for (const zvClass* c = m.m_class; c != ZV_NULL; c = c->m_parent)
            {
                c->writeSignature(writer);
            }
        }
        if (m.m_enum != ZV_NULL)
        {
            m.m_enum->writeSignature(writer);
        }
        // The name goes in without its terminator.
        oa.writeRaw(m.m_name, zvString::strLen(m.m_name));

        // The adjustments below work on copies, so the member record keeps its real values.
        zvUint16 type = m.m_type;
        zvUint16 subtype = m.m_subtype;
        zvUint16 flags = m.m_flags;
        bool hasExtra = false;
        zvUint16 extra = 0;
        // The storage type of an enum is expressed through the flags and not the subtype: an
        // m_size of 2 flips the bits of 16 in flags. As subtype becomes 0 here, an ignored enum
        // writes no extra word further down.
        if (isEnumType(m.m_type))
        {
            flags = zvUint16(flags ^ (8 * zvClassMember::getTypeProperties(m.m_subtype).m_size));
            subtype = 0;
        }
        // An ignored member is written as TYPE_ZERO with its real type moved into the subtype slot
        // and the ignore flag removed. A real subtype that is displaced this way follows as an
        // extra word: type T with subtype S gives TYPE_ZERO, T, S, while T with subtype 0 gives
        // just TYPE_ZERO, T.
        if (flags & zvClassMember::SERIALIZE_IGNORED)
        {
            flags = zvUint16(flags ^ zvClassMember::SERIALIZE_IGNORED);
            if (subtype != 0)
            {
                hasExtra = true;
                extra = subtype;
            }
            subtype = m.m_type;
            type = zvClassMember::TYPE_ZERO;
        }
        oa.write16u(type);
        oa.write16u(subtype);
        if (hasExtra)
        {
            oa.write16u(extra);
        }
        oa.write16(m.m_cArraySize);
        oa.write16u(flags);
    }
    oa.write32(m_numDeclaredMembers);
}

// One running CRC covers the streams of this class and then each parent up to the root, so the
// order of the walk affects the value. SIGNATURE_LOCAL stops after this class, though classes
// embedded in its members still contribute their own parents.
zvUint32 zvClass::getSignature(int signatureFlags) const
{
    zvCrc32StreamWriter crc;
    for (const zvClass* c = this; c != ZV_NULL; c = c->m_parent)
    {
        c->writeSignature(&crc);
        if (signatureFlags & SIGNATURE_LOCAL)
        {
            break;
        }
    }
    return crc.getCrc();
}
