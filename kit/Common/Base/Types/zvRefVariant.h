#pragma once

// A counted reference to a reflected referenced object; its class is found
// from the object's virtual table through the virtual-table class registry.

#include <Common/Base/Reflection/zvVariant.h>

class zvReferencedObject;

class zvRefVariant
{
public:
    ZV_FORCE_INLINE zvRefVariant() : m_object(ZV_NULL) {}
    zvRefVariant(const zvReferencedObject* object, const zvClass* klass);
    explicit zvRefVariant(const zvVariant& v);
    zvRefVariant(const zvRefVariant& other);
    zvRefVariant& operator=(const zvRefVariant& other);
    ~zvRefVariant();

    /// The new reference is taken before the old one is released.
    void set(const zvReferencedObject* object, const zvClass* klass);

    ZV_FORCE_INLINE const zvReferencedObject* getObject() const { return m_object; }
    /// Null for a null object, else the class registered for the object's table.
    const zvClass* getClass() const;

private:
    static void checkClass(const zvReferencedObject* object, const zvClass* klass);

    const zvReferencedObject* m_object;
};
