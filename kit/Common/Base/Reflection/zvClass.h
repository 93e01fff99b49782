#pragma once

// Read-only run-time description of a reflected class: name, parent, object
// size, declared members and enums, defaults and attributes, and the CRC-32
// signature of its layout that stored data is matched against.
//
// Records are constant-initialised: the constructor is constexpr, so a table
// whose member offsets are out of order fails to compile when the record is
// declared constinit, and asserts with a message when built at run time.

#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>

#include <cstddef>
#include <type_traits>

class zvStreamWriter;
class zvTypedUnion;

class zvClass
{
public:
    enum FlagValues
    {
        FLAGS_NONE = 0,
        FLAGS_NOT_SERIALIZABLE = 1
    };

    enum SignatureFlags
    {
        SIGNATURE_LOCAL = 1
    };

    /// An all-zero record: an empty class until the real constructor runs.
    constexpr zvClass()
        : m_name(ZV_NULL), m_parent(ZV_NULL), m_objectSize(0), m_numImplementedInterfaces(0), m_declaredEnums(ZV_NULL),
          m_numDeclaredEnums(0), m_declaredMembers(ZV_NULL), m_numDeclaredMembers(0), m_defaults(ZV_NULL),
          m_attributes(ZV_NULL), m_flags(0), m_describedVersion(0)
    {
    }

    /// The interfaces table is accepted and not kept.
    constexpr zvClass(const char* name, const zvClass* parent, int objectSize, const void* implementedInterfaces,
                      int numImplementedInterfaces, const zvClassEnum* declaredEnums, int numDeclaredEnums,
                      const zvClassMember* declaredMembers, int numDeclaredMembers, const void* defaults,
                      const zvCustomAttributes* attributes, zvUint32 flags, int describedVersion)
        : m_name(name), m_parent(parent), m_objectSize(objectSize),
          m_numImplementedInterfaces(numImplementedInterfaces), m_declaredEnums(declaredEnums),
          m_numDeclaredEnums(numDeclaredEnums), m_declaredMembers(declaredMembers),
          m_numDeclaredMembers(numDeclaredMembers), m_defaults(defaults), m_attributes(attributes), m_flags(flags),
          m_describedVersion(describedVersion)
    {
        (void)implementedInterfaces;
        for (int i = 1; i < numDeclaredMembers; ++i)
        {
            const int prev = declaredMembers[i - 1].m_offset;
            const int cur = declaredMembers[i].m_offset;
            if (!(cur > prev || (cur == 0 && prev == 0)))
            {
                // Not a constant expression: a constinit record with this table does not compile.
                reportBadMemberOrder(name, declaredMembers[i].m_name);
            }
        }
    }

    ZV_FORCE_INLINE const char* getName() const { return m_name; }
    ZV_FORCE_INLINE const zvClass* getParent() const { return m_parent; }
    ZV_FORCE_INLINE int getObjectSize() const { return m_objectSize; }
    ZV_FORCE_INLINE void setObjectSize(int size) { m_objectSize = size; }
    ZV_FORCE_INLINE int getDescribedVersion() const { return m_describedVersion; }
    ZV_FORCE_INLINE zvUint32& getFlags() { return m_flags; }
    ZV_FORCE_INLINE const zvUint32& getFlags() const { return m_flags; }

    ZV_FORCE_INLINE int getNumDeclaredInterfaces() const { return m_numImplementedInterfaces; }
    int getNumInterfaces() const;
    /// Interface tables are not kept.
    ZV_FORCE_INLINE const void* getInterface(int) const { return ZV_NULL; }
    ZV_FORCE_INLINE const void* getDeclaredInterface(int) const { return ZV_NULL; }
    bool hasVtable() const;
    int getInheritanceDepth() const;

    bool equals(const zvClass* other) const;
    /// True when this class's name is other's or one of other's ancestors'.
    bool isSuperClass(const zvClass& other) const;

    ZV_FORCE_INLINE int getNumDeclaredMembers() const { return m_numDeclaredMembers; }
    int getNumMembers() const;
    const zvClassMember& getDeclaredMember(int i) const;
    const zvClassMember& getMember(int i) const;
    const zvClassMember* getMemberByName(const char* name) const;
    const zvClassMember* getDeclaredMemberByName(const char* name) const;
    int getMemberIndexByName(const char* name) const;
    int getDeclaredMemberIndexByName(const char* name) const;
    int getMemberIndexByNameNoCase(const char* name) const;

    ZV_FORCE_INLINE int getNumDeclaredEnums() const { return m_numDeclaredEnums; }
    int getNumEnums() const;
    const zvClassEnum& getDeclaredEnum(int i) const;
    const zvClassEnum& getEnum(int i) const;
    const zvClassEnum* getDeclaredEnumByName(const char* name) const;
    const zvClassEnum* getEnumByName(const char* name) const;

    bool hasDefault(int memberIndex) const;
    bool hasDeclaredDefault(int declaredIndex) const;
    /// Address of the default bytes (a shared zero block for all-zero defaults), or null.
    const void* getDefaultAddress(int memberIndex) const;
    const void* getDeclaredDefault(int declaredIndex) const;
    zvResult getDefault(int memberIndex, zvStreamWriter* writer) const;
    zvResult getDeclaredDefault(int declaredIndex, zvStreamWriter* writer) const;
    zvResult getDefault(int memberIndex, zvTypedUnion& value) const;
    zvResult getDeclaredDefault(int declaredIndex, zvTypedUnion& value) const;

    const zvVariant* getAttribute(const char* name) const;

    /// This class's own signature stream (not its parents').
    void writeSignature(zvStreamWriter* writer) const;
    zvUint32 getSignature(int signatureFlags = 0) const;

    /// Bytes of the shared all-zero default block.
    static constexpr int ZERO_DEFAULT_SIZE = 64;
    static const void* getZeroDefault();

    const char* m_name;
    const zvClass* m_parent;
    zvInt32 m_objectSize;
    zvInt32 m_numImplementedInterfaces;
    const zvClassEnum* m_declaredEnums;
    zvInt32 m_numDeclaredEnums;
    const zvClassMember* m_declaredMembers;
    zvInt32 m_numDeclaredMembers;
    const void* m_defaults;
    const zvCustomAttributes* m_attributes;
    zvUint32 m_flags;
    zvInt32 m_describedVersion;

private:
    static void reportBadMemberOrder(const char* className, const char* memberName);
    /// Owner class and declared index of global member i; null after a report.
    const zvClass* findMemberOwner(int i, int& declaredIndexOut) const;
    const void* defaultOf(int declaredIndex) const;
    zvResult writeDefault(const zvClassMember& m, const void* addr, zvStreamWriter* writer, zvUint32 structId) const;
};

static_assert(sizeof(zvClass) == 80, "zvClass layout (64-bit)");

/// Byte offset of a member as the compiler lays it out. Files that describe
/// classes with a virtual table silence -Winvalid-offsetof around their tables.
#define ZV_REFLECT_OFFSET(CLASS, MEMBER) zvReflectOffset16<offsetof(CLASS, MEMBER)>()

/// A member offset that does not fit the record's 16-bit field fails the build.
template <size_t OFFSET> constexpr zvUint16 zvReflectOffset16()
{
    static_assert(OFFSET <= 0xFFFF, "member offset does not fit the 16-bit offset field");
    return zvUint16(OFFSET);
}

/// One row of a static member table.
#define ZV_REFLECT_MEMBER(NAME, CLASS_PTR, ENUM_PTR, TYPE, SUBTYPE, ARRAY_SIZE, FLAGS, OFFSET)                         \
    zvClassMember                                                                                                      \
    {                                                                                                                  \
        NAME, CLASS_PTR, ENUM_PTR, zvUint8(zvClassMember::TYPE), zvUint8(zvClassMember::SUBTYPE), zvInt16(ARRAY_SIZE), \
            zvUint16(FLAGS), zvUint16(OFFSET), ZV_NULL                                                                 \
    }
