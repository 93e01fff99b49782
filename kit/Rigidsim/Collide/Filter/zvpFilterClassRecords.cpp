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
    constexpr zvClassEnum s_filterEnums[] = {ZV_ENUM("zvpFilterType", s_filterTypeItems)};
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

ZV_CONST_CLASS_RECORD_WITH(zvpShapeCollectionFilterClass, "zvpShapeCollectionFilter", zvpShapeCollectionFilter, ZV_NULL,
                           0, 0, ZV_NULL, ZV_NULL, ZV_NULL, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD_WITH(zvpRayCollidableFilterClass, "zvpRayCollidableFilter", zvpRayCollidableFilter, ZV_NULL, 0, 0,
                           ZV_NULL, ZV_NULL, ZV_NULL, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpConvexListFilter, zvpConvexListFilter, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
// Four interfaces join the referenced-object chain here.
ZV_CONST_CLASS_RECORD_WITH(zvpCollisionFilterClass, "zvpCollisionFilter", zvpCollisionFilter, &zvReferencedObjectClass,
                           0, 0, s_filterEnums, s_filterMembers, ZV_NULL, 4, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpLinkedCollidable, zvpLinkedCollidable, &zvpCollidableClass, 0, 0, ZV_NULL,
                      s_linkedCollidableMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpNullCollisionFilter, zvpNullCollisionFilter, &zvpCollisionFilterClass, 0, 0, ZV_NULL, ZV_NULL,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpGroupFilter, zvpGroupFilter, &zvpCollisionFilterClass, 0, 0, ZV_NULL, s_groupFilterMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDefaultConvexListFilter, zvpDefaultConvexListFilter, &zvpConvexListFilterClass, 0, 0, ZV_NULL,
                      ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCollisionFilterList, zvpCollisionFilterList, &zvpCollisionFilterClass, 0, 0, ZV_NULL,
                      s_filterListMembers, ZV_NULL);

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
