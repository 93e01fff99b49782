#pragma once

// Shared pieces of the shape classes' loader hooks: finishing over loaded
// bytes with only the table slots rewritten, the fix-ups of the shared bases,
// and the macros that define a class's hook triple and its type-info row.
// Internal to the collide libraries' reflection units.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace zvpShapeHooks
{
// Where a class keeps virtual-table pointers: offset 0, and the container
// face of collections and wrappers (a base or an embedded container).
struct TableSlots
{
    const void* m_vtable;
    std::size_t m_offsets[3];
    int m_num;
};

template <typename T> const TableSlots& tableSlotsOf()
{
    static const TableSlots s_slots = []
    {
        // Zero-filled scratch that holds no resources and is never destroyed.
        alignas(16) static unsigned char scratch[sizeof(T)];
        std::memset(scratch, 0, sizeof(scratch));
        T* t = ::new (static_cast<void*>(scratch)) T(zvFinishFlag{0});
        TableSlots s{};
        std::memcpy(&s.m_vtable, scratch, sizeof(void*));
        s.m_offsets[s.m_num++] = 0;
        const char* base = reinterpret_cast<const char*>(t);
        if constexpr (std::is_base_of_v<zvpShape, T>)
        {
            const char* c = reinterpret_cast<const char*>(t->getContainer());
            if (c > base && c < base + sizeof(T))
                s.m_offsets[s.m_num++] = std::size_t(c - base);
        }
        if constexpr (requires(T& x) { x.m_child.getChild(); })
        {
            const char* c = reinterpret_cast<const char*>(&t->m_child);
            if (s.m_offsets[s.m_num - 1] != std::size_t(c - base))
                s.m_offsets[s.m_num++] = std::size_t(c - base);
        }
        return s;
    }();
    return s_slots;
}

// Runs the finishing constructor over the loaded bytes, puts back every byte
// but the table slots, then applies the class's fix-ups.
template <typename T> void finishObject(void* object, int flag, void (*fixUp)(T&, int))
{
    if (object == ZV_NULL)
        return;
    const TableSlots& slots = tableSlotsOf<T>();
    alignas(16) unsigned char saved[sizeof(T)];
    std::memcpy(saved, object, sizeof(T));
    T* t = ::new (object) T(zvFinishFlag{flag});
    unsigned char* bytes = static_cast<unsigned char*>(object);
    std::size_t from = 0;
    for (int i = 0; i <= slots.m_num; ++i)
    {
        const std::size_t to = (i < slots.m_num) ? slots.m_offsets[i] : sizeof(T);
        // Slots are in increasing order: 0, then the container.
        if (to > from)
            std::memcpy(bytes + from, saved + from, to - from);
        if (i < slots.m_num)
            from = to + sizeof(void*);
    }
    if (fixUp != ZV_NULL)
        fixUp(*t, flag);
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

template <typename T> const void* vtableOf() { return tableSlotsOf<T>().m_vtable; }

/// A null-terminated list over a table of type infos, as the registries take it.
template <int N> struct TypeInfoList
{
    explicit TypeInfoList(const zvTypeInfo (&infos)[N])
    {
        for (int i = 0; i < N; ++i)
            m_list[i] = &infos[i];
        m_list[N] = ZV_NULL;
    }
    const zvTypeInfo* m_list[N + 1];
};
} // namespace zvpShapeHooks

#define ZVP_DEFINE_SHAPE_HOOKS(CLASS, FIX)                                                                           \
    void CLASS##_finishCtor(void* object, int finishFlag) { zvpShapeHooks::finishObject<CLASS>(object, finishFlag, FIX); }         \
    void CLASS##_cleanup(void* object) { zvCleanupInPlace<CLASS>(object); }                                         \
    const void* CLASS##_getVtable() { return zvpShapeHooks::vtableOf<CLASS>(); }

/// One type-info row of a hooked class: type name, "!" + scoped name, hooks, size.
#define ZVP_TYPE_INFO(CLASS, SCOPED)                                                                                  \
    zvTypeInfo(#CLASS, "!" SCOPED, CLASS##_finishCtor, CLASS##_cleanup, CLASS##_getVtable(), int(sizeof(CLASS)))
