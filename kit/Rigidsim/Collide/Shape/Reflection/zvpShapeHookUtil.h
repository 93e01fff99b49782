#pragma once

// Shared pieces of the shape classes' loader hooks: finishing over loaded
// bytes with only the table slots rewritten, the fix-ups of the shared bases,
// and the macros that define a class's hook triple and its type-info row.
// Internal to the collide libraries' reflection units.

#include <Rigidsim/Collide/Filter/zvpCollisionFilterTableSlots.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace zvpShapeHooks
{
    // Where a shape class keeps virtual-table pointers: offset 0, the container
    // face of collections and wrappers (a base or an embedded container), the
    // Tazu modifier interface of the modifiers and the query interfaces of the
    // collision filters.
    typedef zvFinishTableSlots TableSlots;

    template <typename T> const TableSlots& tableSlotsOf()
    {
        static const TableSlots s_slots = TableSlots::of<T>(
            [](T* t, TableSlots& s)
            {
                if constexpr (std::is_base_of_v<zvpShape, T>)
                    s.add(t, sizeof(T), t->getContainer());
                if constexpr (requires(T & x) { x.m_child.getChild(); })
                    s.add(t, sizeof(T), &t->m_child);
                if constexpr (requires(T & x) { x.m_childContainer.getChild(); })
                    s.add(t, sizeof(T), &t->m_childContainer);
                if constexpr (std::is_base_of_v<zvpTazuModifier, T>)
                    s.add(t, sizeof(T), static_cast<zvpTazuModifier*>(t));
                if constexpr (std::is_base_of_v<zvpCollisionFilter, T>)
                    zvpAddCollisionFilterTableSlots(t, s);
            });
        return s_slots;
    }

    template <typename T> void finishObject(void* object, int flag, void (*fixUp)(T&, int))
    {
        zvFinishObject<T>(object, flag, tableSlotsOf<T>(), fixUp);
    }

    /// A stored bool is a byte from a file: any non-zero byte becomes true, so
    /// that no query reads a bool holding another value.
    inline void normaliseStoredBool(bool& b)
    {
        unsigned char* byte = reinterpret_cast<unsigned char*>(&b);
        *byte = *byte != 0 ? 1 : 0;
    }

    inline void shapeBaseFix(zvcdShape& s, int flag)
    {
        if (flag)
            s.setType(zvcdShapeType::INVALID);
    }

    inline void convexFix(zvcdShape& s, int flag)
    {
        shapeBaseFix(s, flag);
        s.setType(zvcdShapeType::CONVEX);
    }

    inline void collectionFix(zvpShapeCollection& s, int flag)
    {
        shapeBaseFix(s, flag);
        if (flag)
        {
            s.setType(zvcdShapeType::COLLECTION);
            s.m_collectionType = zvpShapeCollection::COLLECTION_USER;
            normaliseStoredBool(s.m_disableWelding);
        }
    }

    template <zvcdShapeType::ShapeTypeEnum TYPE> void convexBothModes(zvcdShape& s, int flag)
    {
        convexFix(s, flag);
        s.setType(TYPE);
    }

    template <zvcdShapeType::ShapeTypeEnum TYPE> void shapeBothModes(zvcdShape& s, int flag)
    {
        shapeBaseFix(s, flag);
        s.setType(TYPE);
    }

    template <typename T> const void* vtableOf()
    {
        return tableSlotsOf<T>().m_vtable;
    }

} // namespace zvpShapeHooks

#define ZVP_DEFINE_SHAPE_HOOKS(CLASS, FIX)                                                                             \
    void CLASS##_finishCtor(void* object, int finishFlag)                                                              \
    {                                                                                                                  \
        zvpShapeHooks::finishObject<CLASS>(object, finishFlag, FIX);                                                   \
    }                                                                                                                  \
    void CLASS##_cleanup(void* object)                                                                                 \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    const void* CLASS##_getVtable()                                                                                    \
    {                                                                                                                  \
        return zvpShapeHooks::vtableOf<CLASS>();                                                                       \
    }

/// The type info CLASS##TypeInfo of a hooked class: type name, "!" + scoped name (the record's own name unless a
/// nested class gives "Outer::Inner"), hooks, size; the library's registration unit fills its virtual table at
/// start-up.
#define ZVP_DEFINE_TYPE_INFO(CLASS, ...)                                                                               \
    constinit zvTypeInfo CLASS##TypeInfo(#CLASS, "!" ZVP_FIRST_OF(__VA_OPT__(__VA_ARGS__, ) #CLASS),                   \
                                         CLASS##_finishCtor, CLASS##_cleanup, ZV_NULL, int(sizeof(CLASS)));
#define ZVP_FIRST_OF(FIRST, ...) FIRST
