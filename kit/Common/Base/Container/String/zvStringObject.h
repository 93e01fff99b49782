#pragma once

// A reference-counted string, for places that share one text between owners.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;
class zvTypeInfo;

class zvStringObject : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvStringObject)

    zvStringObject() {}
    /// Keeps an owned copy of s.
    explicit zvStringObject(const char* s) : m_string(s) {}
    /// Loaded in place: the string word stays as stored (borrowed text stays borrowed).
    explicit zvStringObject(zvFinishFlag) {}
    ~zvStringObject() override {}

    const zvClass* getReflectedClass() const override;
    ZV_FORCE_INLINE const char* cString() const { return m_string.cString(); }

    zvStringPtr m_string;
};

extern zvClass zvStringObjectClass;
extern zvTypeInfo zvStringObjectTypeInfo;
const zvClass* zvStringObject_staticClass();
void zvStringObject_finishCtor(void* object, int finishFlag);
void zvStringObject_cleanup(void* object);
const void* zvStringObject_getVtable();
