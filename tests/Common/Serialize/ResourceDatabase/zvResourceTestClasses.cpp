/*
 * Defines the reflection records of the small classes used by the resource tests. The member
 * tables give names, types and class links, and the records tie each table to its class and
 * parent.
 */
#include "zvResourceTestClasses.h"

namespace zvRdbTest
{
    namespace
    {
        constexpr zvClassMember s_targetMembers[] = {ZV_MEMBER(Target, m_value, INT32, VOID)};
        constexpr zvClassMember s_slotMembers[] = {
            ZV_MEMBER(Slot, m_pad, INT32, VOID),
            ZV_MEMBER(Slot, m_target, POINTER, STRUCT, &zvRdbTargetClass),
        };
        // The members cover the cases of link resolving: a plain pointer, a pointer to the own
        // class, a struct to step through, an integer that cannot be stepped through, and an array
        // of pointers.
        constexpr zvClassMember s_linkerMembers[] = {
            ZV_MEMBER(Linker, m_target, POINTER, STRUCT, &zvRdbTargetClass),
            ZV_MEMBER(Linker, m_self, POINTER, STRUCT, &zvRdbLinkerClass),
            ZV_MEMBER(Linker, m_slot, STRUCT, VOID, &zvRdbSlotClass),
            ZV_MEMBER(Linker, m_count, INT32, VOID),
            ZV_MEMBER(Linker, m_targets, ARRAY, POINTER, &zvRdbTargetClass),
        };
    } // namespace

    ZV_CLASS_RECORD(zvRdbTarget, Target, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_targetMembers, ZV_NULL);
    // Adds no members of its own.
    ZV_CLASS_RECORD(zvRdbDerivedTarget, DerivedTarget, &zvRdbTargetClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
    ZV_CLASS_RECORD(zvRdbSlot, Slot, ZV_NULL, 0, 0, ZV_NULL, s_slotMembers, ZV_NULL);
    ZV_CLASS_RECORD(zvRdbLinker, Linker, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_linkerMembers, ZV_NULL);
} // namespace zvRdbTest
