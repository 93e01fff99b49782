#include <Common/Base/Container/String/zvStringObject.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

extern zvClass zvReferencedObjectClass;

namespace
{
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(zvStringObject, m_string, STRINGPTR, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvStringObject, zvStringObject, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_members, ZV_NULL);
// The virtual table is filled in by the base library's registration.
ZV_TYPE_INFO(zvStringObject, zvStringObject, zvStringObject_finishCtor, zvStringObject_cleanup);

const zvClass* zvStringObject_staticClass()
{
    return &zvStringObjectClass;
}
void zvStringObject_finishCtor(void* object, int flag)
{
    zvFinishInPlace<zvStringObject>(object, flag);
}
void zvStringObject_cleanup(void* object)
{
    zvCleanupInPlace<zvStringObject>(object);
}
const void* zvStringObject_getVtable()
{
    return zvVtableOf<zvStringObject>();
}

const zvClass* zvStringObject::getReflectedClass() const
{
    return &zvStringObjectClass;
}
