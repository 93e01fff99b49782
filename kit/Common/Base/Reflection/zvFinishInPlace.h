#pragma once

// Finishing of objects whose bytes were loaded into place: the object gets
// its virtual table back and every other byte keeps its loaded value, so the
// reference word keeps its stored size half and arrays keep their ownership
// bits (a loaded object never frees memory it does not own).

#include <Common/Base/Types/zvBaseTypes.h>

#include <cstddef>
#include <cstring>
#include <new>

/// Argument of the finishing constructors; they must leave all data to the loader.
struct zvFinishFlag
{
    int m_finishing;
};

/// Constructs T over a loaded object through T(zvFinishFlag), then restores
/// every byte after the virtual-table pointer. Null does nothing.
template <typename T> void zvFinishInPlace(void* object, int finishFlag)
{
    if (object == ZV_NULL)
    {
        return;
    }
    static_assert(sizeof(T) > sizeof(void*), "a polymorphic object holds more than its table pointer");
    alignas(T) unsigned char saved[sizeof(T)];
    std::memcpy(saved, object, sizeof(T));
    ::new (object) T(zvFinishFlag{finishFlag});
    std::memcpy(static_cast<unsigned char*>(object) + sizeof(void*), saved + sizeof(void*), sizeof(T) - sizeof(void*));
}

/// Where an object keeps virtual-table pointers (offset 0 and the interface
/// sub-objects of a class with several bases), in increasing order.
struct zvFinishTableSlots
{
    const void* m_vtable;
    std::size_t m_offsets[8];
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
        if ((i < m_num && m_offsets[i] == offset) || m_num == int(sizeof(m_offsets) / sizeof(m_offsets[0])))
            return;
        for (int k = m_num; k > i; --k)
            m_offsets[k] = m_offsets[k - 1];
        m_offsets[i] = offset;
        ++m_num;
    }

    /// The slots of T: its first word and whatever addMore(t, slots) adds for
    /// the sub-objects of a zero-filled scratch T that holds no resources and is never destroyed.
    template <typename T, typename AddMore> static zvFinishTableSlots of(AddMore addMore)
    {
        alignas(T) static unsigned char scratch[sizeof(T)];
        std::memset(scratch, 0, sizeof(scratch));
        T* t = ::new (static_cast<void*>(scratch)) T(zvFinishFlag{0});
        zvFinishTableSlots s{};
        std::memcpy(&s.m_vtable, scratch, sizeof(void*));
        s.add(t, sizeof(T), t);
        addMore(t, s);
        return s;
    }
};

/// The slots of a class whose only table pointer is its first word.
template <typename T> const zvFinishTableSlots& zvFinishTableSlotsOf()
{
    static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<T>([](T*, zvFinishTableSlots&) {});
    return s_slots;
}

/// Runs T's finishing constructor over the loaded bytes, puts back every
/// byte but the table slots, then applies the class's fix-ups (resets of
/// members that are not stored), which the restore would otherwise undo.
template <typename T>
void zvFinishObject(void* object, int flag, const zvFinishTableSlots& slots, void (*fixUp)(T&, int))
{
    if (object == ZV_NULL)
        return;
    alignas(T) unsigned char saved[sizeof(T)];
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

template <typename T> void zvFinishObject(void* object, int flag, void (*fixUp)(T&, int))
{
    zvFinishObject<T>(object, flag, zvFinishTableSlotsOf<T>(), fixUp);
}

/// Destroys T in place without freeing its memory.
template <typename T> void zvCleanupInPlace(void* object)
{
    if (object != ZV_NULL)
    {
        static_cast<T*>(object)->~T();
    }
}

/// The virtual table of T, read from a finished zero-filled temporary.
template <typename T> const void* zvVtableOf()
{
    alignas(T) unsigned char buf[sizeof(T)];
    std::memset(buf, 0, sizeof(buf));
    zvFinishInPlace<T>(buf, 0);
    const void* vtable;
    std::memcpy(&vtable, buf, sizeof(vtable));
    return vtable;
}
