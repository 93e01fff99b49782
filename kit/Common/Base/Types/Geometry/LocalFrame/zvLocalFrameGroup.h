/*
 * Declares the reference-counted object that frames point to as their group, along with its
 * reflection records and the functions that finish or clean up an instance in place.
 */
#pragma once

// A named tag shared by local frames.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvTypeInfo;

class zvLocalFrameGroup : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvLocalFrameGroup)

    explicit zvLocalFrameGroup(const char* name) : m_name(name) {}
    // Takes the flag only to select this overload; m_name gets its default construction here, not
    // a name from the caller.
    explicit zvLocalFrameGroup(zvFinishFlag) {}
    ~zvLocalFrameGroup() override {}

    const zvClass* getReflectedClass() const override;
    ZV_FORCE_INLINE const char* getName() const { return m_name.cString(); }

    zvStringPtr m_name;
};

extern zvClass zvLocalFrameGroupClass;
extern zvTypeInfo zvLocalFrameGroupTypeInfo;
const zvClass* zvLocalFrameGroup_staticClass();
void zvLocalFrameGroup_finishCtor(void* object, int finishFlag);
void zvLocalFrameGroup_cleanup(void* object);
const void* zvLocalFrameGroup_getVtable();
