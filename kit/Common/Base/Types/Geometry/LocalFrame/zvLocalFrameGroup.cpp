/*
 * Registers the group class with the reflection system: a class record naming its parent class and
 * its one listed field, and a type info record that refers to the finish and cleanup functions
 * below. Both getReflectedClass and the static accessor return the address of the same class
 * record.
 */
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

extern zvClass zvReferencedObjectClass;

namespace
{
    // Describes m_name by its place in the class, so renaming or retyping that field in the header
    // means changing this entry too.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(zvLocalFrameGroup, m_name, STRINGPTR, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvLocalFrameGroup, zvLocalFrameGroup, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_members, ZV_NULL);
ZV_TYPE_INFO(zvLocalFrameGroup, zvLocalFrameGroup, zvLocalFrameGroup_finishCtor, zvLocalFrameGroup_cleanup);

const zvClass* zvLocalFrameGroup_staticClass()
{
    return &zvLocalFrameGroupClass;
}
void zvLocalFrameGroup_finishCtor(void* object, int flag)
{
    zvFinishInPlace<zvLocalFrameGroup>(object, flag);
}
void zvLocalFrameGroup_cleanup(void* object)
{
    zvCleanupInPlace<zvLocalFrameGroup>(object);
}
const void* zvLocalFrameGroup_getVtable()
{
    return zvVtableOf<zvLocalFrameGroup>();
}

const zvClass* zvLocalFrameGroup::getReflectedClass() const
{
    return &zvLocalFrameGroupClass;
}
