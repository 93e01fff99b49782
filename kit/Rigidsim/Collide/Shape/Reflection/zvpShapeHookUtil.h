#pragma once

// Shared pieces of the shape classes' loader hooks: finishing over loaded
// bytes with only the table slots rewritten, the fix-ups of the shared bases,
// and the macros that define a class's hook triple and its type-info row.
// Internal to the collide libraries' reflection units.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace zvpShapeHooks
{
// Where a class keeps virtual-table pointers: offset 0, the container face
// of collections and wrappers (a base or an embedded container), and the
// Tazu modifier interface of the modifiers. Offsets are kept in increasing order.
struct TableSlots
{
    const void* m_vtable;
    std::size_t m_offsets[4];
    int m_num;

    /// Adds the slot at p unless it lies outside the object or is known.
    void add(const void* object, std::size_t size, const void* p)
    {
        const char* base = static_cast<const char*>(object);
        const char* c = static_cast<const char*>(p);
        if (c < base || c >= base + size)
            return;
        const std::size_t offset = std::size_t(c - base);
        int i = 0;
        while (i < m_num && m_offsets[i] < offset)
            ++i;
        if (i < m_num && m_offsets[i] == offset)
            return;
        for (int k = m_num; k > i; --k)
            m_offsets[k] = m_offsets[k - 1];
        m_offsets[i] = offset;
        ++m_num;
    }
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
        s.add(t, sizeof(T), t);
        if constexpr (std::is_base_of_v<zvpShape, T>)
            s.add(t, sizeof(T), t->getContainer());
        if constexpr (requires(T& x) { x.m_child.getChild(); })
            s.add(t, sizeof(T), &t->m_child);
        if constexpr (requires(T& x) { x.m_childContainer.getChild(); })
            s.add(t, sizeof(T), &t->m_childContainer);
        if constexpr (std::is_base_of_v<zvpTazuModifier, T>)
            s.add(t, sizeof(T), static_cast<zvpTazuModifier*>(t));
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
        if (to > from)
            std::memcpy(bytes + from, saved + from, to - from);
        if (i < slots.m_num)
            from = to + sizeof(void*);
    }
    if (fixUp != ZV_NULL)
        fixUp(*t, flag);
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
