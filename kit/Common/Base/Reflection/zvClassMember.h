#pragma once

// Reflection record of one data member: its name, type numbers, fixed array
// count, flags and byte offset, and the table of member types.
//
// Sizes and alignments in the type table are those of this build: pointer
// words and the containers that hold them take sizeof(void*).

#include <Common/Base/Reflection/zvCustomAttributes.h>

class zvClass;
class zvClassEnum;

class zvClassMember
{
public:
    enum Type
    {
        TYPE_VOID = 0,
        TYPE_BOOL,
        TYPE_CHAR,
        TYPE_INT8,
        TYPE_UINT8,
        TYPE_INT16,
        TYPE_UINT16,
        TYPE_INT32,
        TYPE_UINT32,
        TYPE_INT64,
        TYPE_UINT64,
        TYPE_REAL,
        TYPE_VECTOR4,
        TYPE_QUATERNION,
        TYPE_MATRIX3,
        TYPE_ROTATION,
        TYPE_QSTRANSFORM,
        TYPE_MATRIX4,
        TYPE_TRANSFORM,
        TYPE_ZERO,
        TYPE_POINTER,
        TYPE_FUNCTIONPOINTER,
        TYPE_ARRAY,
        TYPE_INPLACEARRAY,
        TYPE_ENUM,
        TYPE_STRUCT,
        TYPE_SIMPLEARRAY,
        TYPE_HOMOGENEOUSARRAY,
        TYPE_VARIANT,
        TYPE_CSTRING,
        TYPE_ULONG,
        TYPE_FLAGS,
        TYPE_HALF,
        TYPE_STRINGPTR,
        TYPE_RELARRAY,
        TYPE_MAX
    };

    enum FlagValues
    {
        FLAGS_NONE = 0,
        ALIGN_8 = 0x80,
        ALIGN_16 = 0x100,
        NOT_OWNED = 0x200,
        SERIALIZE_IGNORED = 0x400,
        ALIGN_32 = 0x800,
        ALIGN_REAL = ALIGN_16
    };

    enum DeprecatedFlagValues
    {
        DEPRECATED_SIZE_8 = 8,
        DEPRECATED_ENUM_8 = 8,
        DEPRECATED_SIZE_16 = 16,
        DEPRECATED_ENUM_16 = 16,
        DEPRECATED_SIZE_32 = 32,
        DEPRECATED_ENUM_32 = 32
    };

    struct TypeProperties
    {
        zvInt32 m_type;
        const char* m_name;
        /// -1 where the type has no fixed size.
        zvInt16 m_size;
        zvInt16 m_align;
    };

    ZV_FORCE_INLINE const char* getName() const { return m_name; }
    ZV_FORCE_INLINE bool hasClass() const { return m_class != ZV_NULL; }
    ZV_FORCE_INLINE const zvClass* getClass() const { return m_class; }
    /// The struct, pointed-to or element class; the member must have one.
    ZV_FORCE_INLINE const zvClass& getStructClass() const { return *m_class; }
    ZV_FORCE_INLINE const zvClassEnum* getEnumClass() const { return m_enum; }
    ZV_FORCE_INLINE Type getType() const { return Type(m_type); }
    ZV_FORCE_INLINE Type getSubType() const { return Type(m_subtype); }
    ZV_FORCE_INLINE int getCstyleArraySize() const { return m_cArraySize; }
    ZV_FORCE_INLINE zvUint16 getFlags() const { return m_flags; }
    ZV_FORCE_INLINE zvUint16& getFlags() { return m_flags; }
    ZV_FORCE_INLINE void setFlags(int flags) { m_flags = zvUint16(flags); }
    ZV_FORCE_INLINE int getOffset() const { return m_offset; }
    ZV_FORCE_INLINE bool isNotOwner() const { return (m_flags & NOT_OWNED) != 0; }

    // Used by the class update on loaded descriptions.
    ZV_FORCE_INLINE void setType(Type t) { m_type = zvUint8(t); }
    ZV_FORCE_INLINE void setSubType(Type t) { m_subtype = zvUint8(t); }
    ZV_FORCE_INLINE void orFlags(int bits) { m_flags = zvUint16(m_flags | bits); }
    ZV_FORCE_INLINE void andFlags(int bits) { m_flags = zvUint16(m_flags & bits); }

    const zvVariant* getAttribute(const char* name) const;

    /// The member's enum; asserts that the member is an enum or flags.
    const zvClassEnum& getEnumType() const;
    int getSizeInBytes() const;
    int getAlignment() const;
    Type getArrayType() const;
    /// Element size of an array member.
    int getArrayMemberSize() const;

    /// Integer of an enum or flags member at memberAddress.
    int getEnumValue(const void* memberAddress) const;
    void setEnumValue(void* memberAddress, int value) const;

    /// Writes the type as text into buf (zero-filled, bounded by bufLen);
    /// returns the length of the full text.
    int getTypeName(char* buf, int bufLen) const;

    static bool isSimpleType(int type);
    static const TypeProperties& getTypeProperties(int type);
    static Type getTypeOf(const char* typeName);
    static int getArrayTypeOf(const char* typeName);

    const char* m_name;
    const zvClass* m_class;
    const zvClassEnum* m_enum;
    zvUint8 m_type;
    zvUint8 m_subtype;
    zvInt16 m_cArraySize;
    zvUint16 m_flags;
    zvUint16 m_offset;
    const zvCustomAttributes* m_attributes;
};

static_assert(sizeof(zvClassMember) == 40, "zvClassMember layout (64-bit)");
