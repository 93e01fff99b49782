/*
 * Describes the collision filters to the loader: which members are stored, and how an object read
 * from a file gets working virtual tables. Member arrays feed the class records, while filterSlots
 * supplies the table pointers that the loader entries write back and report. The records are
 * written out by hand, but the loader entries come from the class list in the header, so both must
 * name the same classes.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesFilterReflection.h>

#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesLoaderHooks.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilterTableSlots.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Utilities/Deprecated/zvpConstrainedSystemFilter.h>
#include <Rigidsim/Utilities/Deprecated/zvpDisableEntityCollisionFilter.h>
#include <Rigidsim/Utilities/Deprecated/zvpGroupCollisionFilter.h>

// The filters have virtual tables; their offsets are still the compiler's.
#include <type_traits>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;

    constexpr zvClassMember s_groupMembers[] = {
        ZV_MEMBER(zvpGroupCollisionFilter, m_noGroupCollisionEnabled, BOOL, VOID),
        ZV_MEMBER(zvpGroupCollisionFilter, m_collisionGroups, UINT32, VOID),
    };
    constexpr zvClassMember s_disableEntityMembers[] = {
        ZV_MEMBER(zvpDisableEntityCollisionFilter, m_disabledEntities, ARRAY, POINTER),
    };
    constexpr zvClassMember s_constrainedSystemMembers[] = {
        ZV_MEMBER(zvpConstrainedSystemFilter, m_otherFilter, POINTER, STRUCT, &zvpCollisionFilterClass),
    };

    /// Every table pointer of a filter: the object's own and those of its interface sub-objects.
    template <typename T> const zvFinishTableSlots& filterSlots()
    {
        // Built on the first call for each T and reused afterwards, so finishing many objects of
        // one class gathers the tables once. The base tests run at compile time; without them the
        // casts to a listener would not compile for a filter that lacks that base.
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<T>(
            [](T* t, zvFinishTableSlots& slots)
            {
                zvpAddCollisionFilterTableSlots(t, slots);
                if constexpr (std::is_base_of_v<zvpEntityListener, T>)
                    slots.add(t, sizeof(T), static_cast<zvpEntityListener*>(t));
                if constexpr (std::is_base_of_v<zvpConstraintListener, T>)
                    slots.add(t, sizeof(T), static_cast<zvpConstraintListener*>(t));
            });
        return s_slots;
    }
} // namespace

ZV_CONST_CLASS_RECORD(zvpGroupCollisionFilter, zvpGroupCollisionFilter, &zvpCollisionFilterClass, 0, 0, ZV_NULL,
                      s_groupMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD_WITH(zvpDisableEntityCollisionFilterClass, "zvpDisableEntityCollisionFilter",
                           zvpDisableEntityCollisionFilter, &zvpCollisionFilterClass, 0, 0, ZV_NULL,
                           s_disableEntityMembers, ZV_NULL, 1, ZV_NULL);
ZV_CONST_CLASS_RECORD_WITH(zvpConstrainedSystemFilterClass, "zvpConstrainedSystemFilter", zvpConstrainedSystemFilter,
                           &zvpCollisionFilterClass, 0, 0, ZV_NULL, s_constrainedSystemMembers, ZV_NULL, 1, ZV_NULL);

// The null fix-up means that finishing does nothing to a filter beyond its table pointers.
#define ZVP_DEFINE_UTILITIES_FILTER_HOOKS(CLASS) ZVP_DEFINE_UTILITIES_LOADER_HOOKS(CLASS, filterSlots<CLASS>(), ZV_NULL)

ZVP_UTILITIES_FILTERS(ZVP_DEFINE_UTILITIES_FILTER_HOOKS)
