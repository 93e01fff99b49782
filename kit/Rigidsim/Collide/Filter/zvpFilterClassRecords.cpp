// Class records of the collision filters and the linked collidable, the
// filters' loader hooks and the type infos.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>
#include <Rigidsim/Collide/Filter/List/zvpCollisionFilterList.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    constexpr zvClassEnum::Item s_filterTypeItems[] = {
        ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_UNKNOWN),    ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_NULL),
        ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_GROUP),      ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_LIST),
        ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_CUSTOM),     ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_PAIR),
        ZV_ENUM_ITEM(zvpCollisionFilter, ZV_FILTER_CONSTRAINT),
    };
    constexpr zvClassEnum s_filterEnums[] = {{"zvpFilterType", ZVP_TABLE(s_filterTypeItems), ZV_NULL, 0}};
    constexpr zvClassMember s_filterMembers[] = {
        ZV_MEMBER(zvpCollisionFilter, m_prepad, UINT32, VOID),
        ZV_MEMBER(zvpCollisionFilter, m_type, ENUM, UINT32, ZV_NULL, &(s_filterEnums[0])),
        ZV_MEMBER(zvpCollisionFilter, m_postpad, UINT32, VOID),
    };

    constexpr zvClassMember s_groupFilterMembers[] = {
        ZV_MEMBER(zvpGroupFilter, m_nextFreeSystemGroup, INT32, VOID),
        ZV_MEMBER(zvpGroupFilter, m_collisionLookupTable, UINT32, VOID),
        ZV_MEMBER(zvpGroupFilter, m_pad256, VECTOR4, VOID),
    };

    constexpr zvClassMember s_filterListMembers[] = {
        ZV_MEMBER(zvpCollisionFilterList, m_collisionFilters, ARRAY, POINTER, &zvpCollisionFilterClass),
    };

    // The entries link live agent entries; the machine rebuilds them.
    constexpr zvClassMember s_linkedCollidableMembers[] = {
        ZV_MEMBER(zvpLinkedCollidable, m_collisionEntries, ARRAY, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
} // namespace

ZVP_CLASS_RECORD(zvpShapeCollectionFilter, ZV_NULL, zvpShapeCollectionFilter, 1, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL,
                 0);
ZVP_CLASS_RECORD(zvpRayCollidableFilter, ZV_NULL, zvpRayCollidableFilter, 1, ZVP_NO_TABLE, ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpConvexListFilter, &zvReferencedObjectClass, zvpConvexListFilter, 0, ZVP_NO_TABLE, ZVP_NO_TABLE,
                 ZV_NULL, 0);
// Four interfaces join the referenced-object chain here.
ZVP_CLASS_RECORD(zvpCollisionFilter, &zvReferencedObjectClass, zvpCollisionFilter, 4, ZVP_TABLE(s_filterEnums),
                 ZVP_TABLE(s_filterMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpLinkedCollidable, &zvpCollidableClass, zvpLinkedCollidable, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_linkedCollidableMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpNullCollisionFilter, &zvpCollisionFilterClass, zvpNullCollisionFilter, 0, ZVP_NO_TABLE,
                 ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpGroupFilter, &zvpCollisionFilterClass, zvpGroupFilter, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_groupFilterMembers), ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpDefaultConvexListFilter, &zvpConvexListFilterClass, zvpDefaultConvexListFilter, 0, ZVP_NO_TABLE,
                 ZVP_NO_TABLE, ZV_NULL, 0);
ZVP_CLASS_RECORD(zvpCollisionFilterList, &zvpCollisionFilterClass, zvpCollisionFilterList, 0, ZVP_NO_TABLE,
                 ZVP_TABLE(s_filterListMembers), ZV_NULL, 0);

ZV_TYPE_INFO_CONSTANT(zvpLinkedCollidable, zvpLinkedCollidable, ZV_NULL, zvCleanupInPlace<zvpLinkedCollidable>);

// A loaded filter gets back its tables, every other byte as loaded.
ZVP_DEFINE_SHAPE_HOOKS(zvpNullCollisionFilter, ZV_NULL)
ZVP_DEFINE_TYPE_INFO(zvpNullCollisionFilter)
ZVP_DEFINE_SHAPE_HOOKS(zvpGroupFilter, ZV_NULL)
ZVP_DEFINE_TYPE_INFO(zvpGroupFilter)
ZVP_DEFINE_SHAPE_HOOKS(zvpDefaultConvexListFilter, ZV_NULL)
ZVP_DEFINE_TYPE_INFO(zvpDefaultConvexListFilter)
ZVP_DEFINE_SHAPE_HOOKS(zvpCollisionFilterList, ZV_NULL)
ZVP_DEFINE_TYPE_INFO(zvpCollisionFilterList)
