// Class records of the collision filters and the linked collidable.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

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
        {zvpCollisionFilter::ZV_FILTER_UNKNOWN, "ZV_FILTER_UNKNOWN"},
        {zvpCollisionFilter::ZV_FILTER_NULL, "ZV_FILTER_NULL"},
        {zvpCollisionFilter::ZV_FILTER_GROUP, "ZV_FILTER_GROUP"},
        {zvpCollisionFilter::ZV_FILTER_LIST, "ZV_FILTER_LIST"},
        {zvpCollisionFilter::ZV_FILTER_CUSTOM, "ZV_FILTER_CUSTOM"},
        {zvpCollisionFilter::ZV_FILTER_PAIR, "ZV_FILTER_PAIR"},
        {zvpCollisionFilter::ZV_FILTER_CONSTRAINT, "ZV_FILTER_CONSTRAINT"},
    };
    constexpr zvClassEnum s_filterEnums[] = {{"zvpFilterType", ZVP_TABLE(s_filterTypeItems), ZV_NULL, 0}};
    constexpr zvClassMember s_filterMembers[] = {
        ZVP_MEMBER_CARRAY("prepad", TYPE_UINT32, 2, zvpCollisionFilter, m_prepad),
        ZVP_MEMBER_ENUM("type", s_filterEnums[0], TYPE_UINT32, zvpCollisionFilter, m_type),
        ZVP_MEMBER_CARRAY("postpad", TYPE_UINT32, 3, zvpCollisionFilter, m_postpad),
    };

    constexpr zvClassMember s_groupFilterMembers[] = {
        ZVP_MEMBER("nextFreeSystemGroup", TYPE_INT32, zvpGroupFilter, m_nextFreeSystemGroup),
        ZVP_MEMBER_CARRAY("collisionLookupTable", TYPE_UINT32, 32, zvpGroupFilter, m_collisionLookupTable),
        ZVP_MEMBER_CARRAY("pad256", TYPE_VECTOR4, 4, zvpGroupFilter, m_pad256),
    };

    constexpr zvClassMember s_filterListMembers[] = {
        ZVP_MEMBER_CLASS("collisionFilters", zvpCollisionFilterClass, TYPE_ARRAY, TYPE_POINTER, 0,
                         zvpCollisionFilterList, m_collisionFilters),
    };

    // The entries link live agent entries; the machine rebuilds them.
    constexpr zvClassMember s_linkedCollidableMembers[] = {
        ZVP_MEMBER_SUB("collisionEntries", TYPE_ARRAY, TYPE_VOID, IGNORED, zvpLinkedCollidable, m_collisionEntries),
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
