#pragma once

// The kit's sequence container: a 16-byte header {data, size,
// capacity-and-flags} over one contiguous block. Serialised data, in-place
// buffers and the allocators all rely on this layout.
//
// Elements that are trivially copyable are moved as bytes and never
// constructed by growth or setSize. Other element types are constructed,
// relocated and destroyed element by element around the same storage rules;
// expandBy, expandAt and expandByUnchecked hand out raw slots that the caller
// constructs in place.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Container/Array/zvArrayUtil.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class zvArrayBase
{
public:
    typedef T ValueType;
    typedef T* iterator;
    typedef const T* const_iterator;

    static constexpr int CAPACITY_MASK = 0x3FFFFFFF;
    /// Bit 30 is reserved and bit 31 marks storage the array does not own.
    static constexpr int FLAG_MASK = int(0xC0000000u);
    static constexpr int DONT_DEALLOCATE_FLAG = int(0x80000000u);

    /// Elements that move as bytes and need no destruction. A function, so
    /// that arrays of types still incomplete can be declared.
    static constexpr bool isPod() { return std::is_trivially_copyable_v<T>; }

    ZV_FORCE_INLINE zvArrayBase() : m_data(ZV_NULL), m_size(0), m_capacityAndFlags(DONT_DEALLOCATE_FLAG) {}

    /// Uses a caller buffer holding size live elements; the array never frees it.
    zvArrayBase(T* buffer, int size, int capacity) : m_data(buffer)
    {
        checkedSizes(size, capacity);
        m_size = size;
        m_capacityAndFlags = capacity | DONT_DEALLOCATE_FLAG;
    }

    ~zvArrayBase()
    {
        if constexpr (!isPod())
        {
            ZV_ASSERT(0x1129F768, m_size == 0, "Non-POD array elements not destructed");
        }
        ZV_ASSERT(0x1129F769, (m_capacityAndFlags & DONT_DEALLOCATE_FLAG) != 0, "Array memory not freed");
    }

    zvArrayBase(const zvArrayBase&) = delete;
    zvArrayBase& operator=(const zvArrayBase&) = delete;

    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE int getCapacity() const { return m_capacityAndFlags & CAPACITY_MASK; }
    ZV_FORCE_INLINE int getCapacityAndFlags() const { return m_capacityAndFlags; }
    ZV_FORCE_INLINE bool isEmpty() const { return m_size == 0; }

    ZV_FORCE_INLINE T* begin() { return m_data; }
    ZV_FORCE_INLINE T* end() { return m_data + m_size; }
    ZV_FORCE_INLINE const T* begin() const { return m_data; }
    ZV_FORCE_INLINE const T* end() const { return m_data + m_size; }

    ZV_FORCE_INLINE T& operator[](int i)
    {
        ZV_ASSERT(0x394E9C6C, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        return m_data[i];
    }

    ZV_FORCE_INLINE const T& operator[](int i) const
    {
        ZV_ASSERT(0x264718F3, i >= 0 && i < m_size, "i >= 0 && i < m_size");
        return m_data[i];
    }

    ZV_FORCE_INLINE T& back()
    {
        ZV_ASSERT(0x52595F9B, m_size, "m_size");
        return m_data[m_size - 1];
    }

    ZV_FORCE_INLINE const T& back() const
    {
        ZV_ASSERT(0x6E984E36, m_size, "m_size");
        return m_data[m_size - 1];
    }

    /// Adopts an owned block from the array's allocator.
    void setDataAutoFree(T* data, int size, int capacity)
    {
        checkedDataSizes(size, capacity);
        m_data = data;
        m_size = size;
        m_capacityAndFlags = capacity;
    }

    /// Adopts a block the array will never free.
    void setDataUserFree(T* data, int size, int capacity)
    {
        checkedDataSizes(size, capacity);
        m_data = data;
        m_size = size;
        m_capacityAndFlags = capacity | DONT_DEALLOCATE_FLAG;
    }

    ZV_FORCE_INLINE void pushBackUnchecked(const T& value)
    {
        ZV_ASSERT(0x3A2B4ABB, m_size < getCapacity(), "m_size < getCapacity()");
        ::new (static_cast<void*>(m_data + m_size)) T(value);
        m_size++;
    }

    /// Raw slots for n more elements.
    ZV_FORCE_INLINE T* expandByUnchecked(int n)
    {
        ZV_ASSERT(0x5B7A4705, n >= 0 && m_size + n <= getCapacity(), "n >= 0 && m_size+n <= getCapacity()");
        T* p = m_data + m_size;
        m_size += n;
        return p;
    }

    ZV_FORCE_INLINE void setSizeUnchecked(int n)
    {
        ZV_ASSERT(0x39192E68, n <= getCapacity(), "n <= getCapacity()");
        resizeInPlace(n);
    }

    ZV_FORCE_INLINE void popBack(int n = 1)
    {
        ZV_ASSERT(0x5B57310E, m_size >= n, "m_size >= numToRemove");
        // Removing more than is there would leave a negative size behind.
        n = zvClamp(n, 0, m_size);
        destroyElements(m_data + m_size - n, n);
        m_size -= n;
    }

    /// Removes an element by moving the last one into its place (order not kept).
    void removeAt(int index)
    {
        ZV_ASSERT(0x63BAB20A, index >= 0 && index < m_size, "index >= 0 && index < m_size");
        m_size--;
        destroyElements(m_data + index, 1);
        if (m_size != index)
        {
            relocateElements(m_data + index, m_data + m_size, 1);
        }
    }

    /// Removes an element keeping the order of the others.
    void removeAtAndCopy(int index)
    {
        ZV_ASSERT(0x453A6437, index >= 0 && index < m_size, "index >= 0 && index < m_size");
        m_size--;
        destroyElements(m_data + index, 1);
        relocateElements(m_data + index, m_data + index + 1, m_size - index);
    }

    void removeAtAndCopy(int index, int numToRemove)
    {
        ZV_ASSERT(0x453A6436, numToRemove > 0, "numToRemove > 0");
        ZV_ASSERT(0x453A6437, index >= 0 && ((index + numToRemove) <= m_size),
                  "index >= 0 && ((index + numToRemove) <= m_size)");
        destroyElements(m_data + index, numToRemove);
        m_size -= numToRemove;
        relocateElements(m_data + index, m_data + index + numToRemove, m_size - index);
    }

    int indexOf(const T& value, int startIndex = 0) const
    {
        for (int i = startIndex; i < m_size; ++i)
        {
            if (m_data[i] == value)
            {
                return i;
            }
        }
        return -1;
    }

    int lastIndexOf(const T& value) const
    {
        for (int i = m_size - 1; i >= 0; --i)
        {
            if (m_data[i] == value)
            {
                return i;
            }
        }
        return -1;
    }

    /// Size 0; the storage stays.
    ZV_FORCE_INLINE void clear()
    {
        destroyElements(m_data, m_size);
        m_size = 0;
    }

    /// Exchanges the headers; both arrays must own their storage or have none.
    /// Otherwise the exchange is reported and refused: a stack or caller
    /// buffer handed to another array would dangle once its frame ends.
    void swap(zvArrayBase& a)
    {
        const bool ownsOrEmpty = 0 == (m_capacityAndFlags & DONT_DEALLOCATE_FLAG) || m_data == ZV_NULL;
        const bool otherOwnsOrEmpty = 0 == (a.m_capacityAndFlags & DONT_DEALLOCATE_FLAG) || a.m_data == ZV_NULL;
        ZV_ASSERT(0xF032E612, ownsOrEmpty,
                  "0==(zvArrayBase<T>::m_capacityAndFlags&zvArrayBase<T>::DONT_DEALLOCATE_FLAG) || "
                  "zvArrayBase<T>::m_data == ZV_NULL");
        ZV_ASSERT(0xF032E613, otherOwnsOrEmpty,
                  "0==(a.m_capacityAndFlags&zvArrayBase<T>::DONT_DEALLOCATE_FLAG) || a.m_data == ZV_NULL");
        if (!ownsOrEmpty || !otherOwnsOrEmpty)
        {
            return;
        }
        std::swap(m_data, a.m_data);
        std::swap(m_size, a.m_size);
        std::swap(m_capacityAndFlags, a.m_capacityAndFlags);
    }

    // Operations that may allocate take the allocator explicitly; zvArray
    // supplies its own. Growth to n elements asks for max(2 x capacity, n).

    ZV_FORCE_INLINE zvResult _reserve(zvMemoryAllocator& alloc, int n)
    {
        const int cap = getCapacity();
        if (cap < n)
        {
            return zvArrayUtil::reserve(alloc, this, zvMax2(2 * cap, n), int(sizeof(T)), relocateFunc());
        }
        return ZV_SUCCESS;
    }

    ZV_FORCE_INLINE zvResult _reserveExactly(zvMemoryAllocator& alloc, int n)
    {
        if (getCapacity() < n)
        {
            return zvArrayUtil::reserve(alloc, this, n, int(sizeof(T)), relocateFunc());
        }
        return ZV_SUCCESS;
    }

    /// Out of memory is reported and the array stays unchanged.
    ZV_FORCE_INLINE void _pushBack(zvMemoryAllocator& alloc, const T& value)
    {
        if (ZV_UNLIKELY(m_size == getCapacity()))
        {
            pushBackGrowing(alloc, value);
            return;
        }
        ::new (static_cast<void*>(m_data + m_size)) T(value);
        m_size++;
    }

    /// Raw slots for n more elements; null when the array could not grow.
    ZV_FORCE_INLINE T* _expandBy(zvMemoryAllocator& alloc, int n)
    {
        if (!growTo(alloc, m_size + n))
        {
            return ZV_NULL;
        }
        T* p = m_data + m_size;
        m_size += n;
        return p;
    }

    /// Opens n raw slots at index; null when the array could not grow.
    T* _expandAt(zvMemoryAllocator& alloc, int index, int n)
    {
        ZV_ASSERT(0x2723CC08, index >= 0 && index <= m_size, "index >= 0 && index <= m_size");
        if (!growTo(alloc, m_size + n))
        {
            return ZV_NULL;
        }
        relocateElements(m_data + index + n, m_data + index, m_size - index);
        m_size += n;
        return m_data + index;
    }

    void _insertAt(zvMemoryAllocator& alloc, int index, const T& value)
    {
        // Copied first: value may be an element that is about to move.
        T copy(value);
        if (T* p = _expandAt(alloc, index, 1))
        {
            ::new (static_cast<void*>(p)) T(std::move(copy));
        }
    }

    /// New elements are default-initialised (left as raw bytes for POD types).
    void _setSize(zvMemoryAllocator& alloc, int n)
    {
        if (growTo(alloc, n))
        {
            resizeInPlace(n);
        }
    }

    /// Replaces numToDelete elements at index with numToInsert copies from source.
    void _spliceInto(zvMemoryAllocator& alloc, int index, int numToDelete, const T* source, int numToInsert)
    {
        ZV_ASSERT(0x4CBC67C6, index >= 0 && index <= getSize(), "index >= 0 && index <= getSize()");
        ZV_ASSERT(0x4CBC67C7, numToDelete >= 0 && (index + numToDelete) <= getSize(),
                  "numdel >= 0 && (index+numdel) <= getSize()");
        const int newSize = m_size + numToInsert - numToDelete;
        if (!growTo(alloc, newSize))
        {
            return;
        }
        destroyElements(m_data + index, numToDelete);
        relocateElements(m_data + index + numToInsert, m_data + index + numToDelete,
                         m_size - index - numToDelete);
        copyConstruct(m_data + index, source, numToInsert);
        m_size = newSize;
    }

    void _append(zvMemoryAllocator& alloc, const T* source, int n)
    {
        if (growTo(alloc, m_size + n))
        {
            copyConstruct(m_data + m_size, source, n);
            m_size += n;
        }
    }

    /// Size 0 and no storage: {null, 0, DONT_DEALLOCATE_FLAG}.
    void _clearAndDeallocate(zvMemoryAllocator& alloc)
    {
        clear();
        if ((m_capacityAndFlags & DONT_DEALLOCATE_FLAG) == 0 && m_data)
        {
            alloc.freeBuffer(m_data, getCapacity() * int(sizeof(T)));
        }
        m_data = ZV_NULL;
        m_capacityAndFlags = DONT_DEALLOCATE_FLAG;
    }

    /// Shrinks owned storage to size + numFreeElemsLeft, rounded up to a power
    /// of two unless shrinkExact.
    void _optimizeCapacity(zvMemoryAllocator& alloc, int numFreeElemsLeft, bool shrinkExact)
    {
        int target = m_size + numFreeElemsLeft;
        if (!shrinkExact && target > 0)
        {
            int p = 1;
            while (p < target && p < (1 << 30))
            {
                p <<= 1;
            }
            target = p;
        }
        if (target < getCapacity())
        {
            zvArrayUtil::_reduce(alloc, this, int(sizeof(T)), ZV_NULL, target, relocateFunc());
        }
    }

    /// Copy assignment. Storage smaller than other's size is freed first and
    /// replaced by a fresh block of exactly that size; running out of memory
    /// is reported and leaves this array empty.
    void _copyFrom(zvMemoryAllocator& alloc, const zvArrayBase& other)
    {
        if (this == &other)
        {
            return;
        }
        clear();
        const int n = other.m_size;
        if (getCapacity() < n)
        {
            _clearAndDeallocate(alloc);
            if (zvArrayUtil::grow(alloc, this, n, int(sizeof(T))).isFailure())
            {
                return;
            }
        }
        const T* src = other.m_data;
        T* dst = m_data;
        ZV_ASSERT(0x4543E433, (dst <= src) || (src + n <= dst), "(dst <= src) || (src+n <= dst)");
        copyConstruct(dst, src, n);
        m_size = n;
    }

    /// Public for in-place loading and reflection; use the operations otherwise.
    T* m_data;
    int m_size;
    int m_capacityAndFlags;

protected:
    static ZV_FORCE_INLINE zvArrayUtil::RelocateFunc relocateFunc()
    {
        if constexpr (isPod())
        {
            return ZV_NULL;
        }
        else
        {
            return &relocateBlocks;
        }
    }

    /// Overlap-safe move of n live elements; the source slots end raw.
    static void relocateElements(T* dst, T* src, int n)
    {
        if (n <= 0 || dst == src)
        {
            return;
        }
        if constexpr (isPod())
        {
            std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), size_t(n) * sizeof(T));
        }
        else if (dst < src)
        {
            for (int i = 0; i < n; ++i)
            {
                ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
                src[i].~T();
            }
        }
        else
        {
            for (int i = n - 1; i >= 0; --i)
            {
                ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
                src[i].~T();
            }
        }
    }

    static void relocateBlocks(void* dst, void* src, int n)
    {
        relocateElements(static_cast<T*>(dst), static_cast<T*>(src), n);
    }

    static ZV_FORCE_INLINE void destroyElements(T* p, int n)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (int i = 0; i < n; ++i)
            {
                p[i].~T();
            }
        }
    }

    static ZV_FORCE_INLINE void constructElements(T* p, int n)
    {
        if constexpr (!std::is_trivially_default_constructible_v<T>)
        {
            for (int i = 0; i < n; ++i)
            {
                ::new (static_cast<void*>(p + i)) T;
            }
        }
    }

    static ZV_FORCE_INLINE void copyConstruct(T* dst, const T* src, int n)
    {
        if (n <= 0)
        {
            return;
        }
        if constexpr (isPod())
        {
            std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), size_t(n) * sizeof(T));
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                ::new (static_cast<void*>(dst + i)) T(src[i]);
            }
        }
    }

    /// Capacity >= n afterwards, or false after the failure was reported.
    ZV_FORCE_INLINE bool growTo(zvMemoryAllocator& alloc, int n)
    {
        const int cap = getCapacity();
        if (ZV_LIKELY(n <= cap))
        {
            return true;
        }
        return zvArrayUtil::grow(alloc, this, zvMax2(2 * cap, n), int(sizeof(T)), relocateFunc()).isSuccess();
    }

    /// Size n within the capacity: constructs or destroys the difference.
    ZV_FORCE_INLINE void resizeInPlace(int n)
    {
        if (n > m_size)
        {
            constructElements(m_data + m_size, n - m_size);
        }
        else
        {
            destroyElements(m_data + n, m_size - n);
        }
        m_size = n;
    }

    ZV_NEVER_INLINE void pushBackGrowing(zvMemoryAllocator& alloc, const T& value)
    {
        const bool aliases = zvUlong(&value) >= zvUlong(m_data) && zvUlong(&value) < zvUlong(m_data + m_size);
        ZV_ASSERT(0x76E453E4, !aliases, "zvArrayBase::pushBack can't push back element of same array during resize");
        if (aliases)
        {
            // The element would be read from freed storage: keep a copy across the move.
            T copy(value);
            zvArrayUtil::reserveDoubling(alloc, this, int(sizeof(T)), relocateFunc());
            if (m_size < getCapacity())
            {
                ::new (static_cast<void*>(m_data + m_size)) T(std::move(copy));
                m_size++;
            }
            return;
        }
        zvArrayUtil::reserveDoubling(alloc, this, int(sizeof(T)), relocateFunc());
        if (m_size < getCapacity())
        {
            ::new (static_cast<void*>(m_data + m_size)) T(value);
            m_size++;
        }
    }

    /// Bad sizes are reported and replaced by the nearest consistent ones.
    void checkedSizes(int& size, int& capacity)
    {
        ZV_ASSERT(0x23483BE5, size >= 0 && capacity >= 0, "Array size and capacity must be non-negative.");
        ZV_ASSERT(0x4234325A, capacity >= size,
                  "The size must be consistent with the capacity as memory will not be allocated in "
                  "constructor. Use 'setSize' to allocate memory if inplace capacity too small.");
        capacity = zvClamp(capacity, 0, int(CAPACITY_MASK));
        size = zvClamp(size, 0, capacity);
    }

    void checkedDataSizes(int& size, int& capacity)
    {
        ZV_ASSERT(0x23483BE5, size >= 0, "size >= 0");
        ZV_ASSERT(0x23483BE5, size <= capacity, "size <= capacity");
        capacity = zvClamp(capacity, 0, int(CAPACITY_MASK));
        size = zvClamp(size, 0, capacity);
    }
};

static_assert(sizeof(zvArrayBase<int>) == 16, "zvArrayBase header is {pointer, int32, int32} (64-bit)");

/// An array bound to a container allocator (a type with a static get()).
template <typename T, typename Allocator = zvContainerHeapAllocator>
class zvArray : public zvArrayBase<T>
{
public:
    typedef zvArrayBase<T> Base;
    typedef Allocator AllocatorType;

    ZV_FORCE_INLINE zvArray() {}

    /// Uses a caller buffer holding size live elements; never freed by the array.
    zvArray(T* buffer, int size, int capacity) : Base(buffer, size, capacity) {}

    zvArray(const zvArray& other) : Base() { Base::_copyFrom(getAllocator(), other); }
    zvArray(const Base& other) : Base() { Base::_copyFrom(getAllocator(), other); }
    /// Takes other's heap block, leaving other empty: relocating an array of arrays then needs no heap
    /// request, where a copy could be refused and leave an element empty. A caller buffer is copied.
    zvArray(zvArray&& other) noexcept : Base()
    {
        if ((other.getCapacityAndFlags() & Base::DONT_DEALLOCATE_FLAG) == 0 || other.begin() == ZV_NULL)
        {
            Base::swap(other);
        }
        else
        {
            Base::_copyFrom(getAllocator(), other);
        }
    }

    zvArray& operator=(const zvArray& other)
    {
        Base::_copyFrom(getAllocator(), other);
        return *this;
    }

    zvArray& operator=(const Base& other)
    {
        Base::_copyFrom(getAllocator(), other);
        return *this;
    }

    ~zvArray() { Base::_clearAndDeallocate(getAllocator()); }

    static ZV_FORCE_INLINE zvMemoryAllocator& getAllocator() { return Allocator::get(); }

    ZV_FORCE_INLINE void pushBack(const T& value) { Base::_pushBack(getAllocator(), value); }
    ZV_FORCE_INLINE zvResult reserve(int n) { return Base::_reserve(getAllocator(), n); }
    ZV_FORCE_INLINE zvResult reserveExactly(int n) { return Base::_reserveExactly(getAllocator(), n); }
    ZV_FORCE_INLINE T* expandBy(int n) { return Base::_expandBy(getAllocator(), n); }
    T* expandAt(int index, int n) { return Base::_expandAt(getAllocator(), index, n); }
    void insertAt(int index, const T& value) { Base::_insertAt(getAllocator(), index, value); }
    void setSize(int n) { Base::_setSize(getAllocator(), n); }
    void spliceInto(int index, int numToDelete, const T* source, int numToInsert)
    {
        Base::_spliceInto(getAllocator(), index, numToDelete, source, numToInsert);
    }
    void append(const T* source, int n) { Base::_append(getAllocator(), source, n); }
    void clearAndDeallocate() { Base::_clearAndDeallocate(getAllocator()); }
    void optimizeCapacity(int numFreeElemsLeft, bool shrinkExact = false)
    {
        Base::_optimizeCapacity(getAllocator(), numFreeElemsLeft, shrinkExact);
    }
    void swap(zvArray& other) { Base::swap(other); }
    /// swap under the name arrays of 32-bit values are exchanged by.
    void swapInt(zvArray& other)
    {
        static_assert(sizeof(T) == 4, "swapInt exchanges arrays of 32-bit values");
        Base::swap(other);
    }
};

static_assert(sizeof(zvArray<int>) == 16, "zvArray adds no data to its header (64-bit)");
