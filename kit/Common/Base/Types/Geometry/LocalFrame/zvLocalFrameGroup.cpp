#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrameGroup.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

extern zvClass zvReferencedObjectClass;

namespace
{
    constexpr zvClassMember s_members[] = {
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0,
                          ZV_REFLECT_OFFSET(zvLocalFrameGroup, m_name)),
    };
} // namespace

constinit zvClass zvLocalFrameGroupClass("zvLocalFrameGroup", &zvReferencedObjectClass, sizeof(zvLocalFrameGroup),
                                         ZV_NULL, 0, ZV_NULL, 0, s_members, 1, ZV_NULL, ZV_NULL, 0, 0);
constinit zvTypeInfo zvLocalFrameGroupTypeInfo("zvLocalFrameGroup", "!zvLocalFrameGroup", zvLocalFrameGroup_finishCtor,
                                               zvLocalFrameGroup_cleanup, ZV_NULL, sizeof(zvLocalFrameGroup));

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
