#pragma once

// A value of any simple reflected member type, an object reference or an
// enum value, tagged with its member type number; defaults are handed out in it.

#include <Common/Base/Reflection/zvClassMember.h>

class zvClass;
class zvClassEnum;

class ZV_ALIGN16 zvTypedUnion
{
public:
    struct EnumVariant
    {
        zvInt32 m_value;
        const zvClassEnum* m_enum;
    };

    union Storage
    {
        zvUint8 m_simple[64];
        zvVariant m_variant;
        EnumVariant m_enumVariant;
    };

    zvTypedUnion() : m_type(zvClassMember::TYPE_VOID) {}

    void setObject(void* object, const zvClass* klass);
    void setEnum(int value, const zvClassEnum* e);
    /// Copies the value at valueAddress; ZV_FAILURE when the type's size does not fit.
    zvResult setSimple(const void* valueAddress, zvClassMember::Type type);

    ZV_FORCE_INLINE zvClassMember::Type getType() const { return zvClassMember::Type(m_type); }
    ZV_FORCE_INLINE const Storage& getStorage() const { return m_storage; }
    ZV_FORCE_INLINE const zvVariant& getVariant() const { return m_storage.m_variant; }
    ZV_FORCE_INLINE const EnumVariant& getEnumVariant() const { return m_storage.m_enumVariant; }

    zvInt32 m_type;
    alignas(16) Storage m_storage;
};

static_assert(sizeof(zvTypedUnion) == 80, "type number, then 64 bytes on the next 16-byte boundary");
