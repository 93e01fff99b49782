/*
 * Implements the arrays of a data world, with one storage class per kind of element, and the
 * factory that picks the class from the element type. Callers get an array from
 * zvDataArrayDictCreate and use it through zvDataArrayImpl. Elements live in zvDictStorage blocks
 * from the world's allocator, which the destructors use again, so the world must outlive its
 * arrays. Bytes, reals, pointers, texts and nested arrays build on PackedArray; integers can
 * change width, and tuples of reals lie flat in one block. An element access with a bad index
 * asserts, then yields a neutral value or does nothing.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/System/Error/zvError.h>

typedef zvTypeManager::Type Type;

// A failed index check is reported and the access then reads the neutral
// value and writes nothing, instead of touching memory past the storage.
#define ZV_DICT_CHECK_INDEX(I, SIZE, RET)                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!((I) >= 0 && (I) < (SIZE)))                                                                               \
        {                                                                                                              \
            ZV_ASSERT(0x5D1C0401, false, "i >= 0 && i < m_size");                                                      \
            return RET;                                                                                                \
        }                                                                                                              \
    } while (0)

namespace
{
    /// The byte, real, pointer and text arrays and the array of arrays.
    template <typename T> class PackedArray : public zvDataArrayImpl
    {
    public:
        // Only createRealArray turns m_inline on, and only for a RealArray. That is why the other
        // subclasses may resize m_data directly without calling leaveInline first.
        PackedArray(zvDataWorldDict* world, Type* type) : m_world(world), m_type(type), m_inline(false) {}
        ~PackedArray() override
        {
            if (!m_inline)
            {
                m_data.freeAll(m_world->allocator());
            }
        }

        Type* getType() const override { return m_type; }
        void clear() override { m_data.setSize(m_world->allocator(), 0); }
        void reserve(int n) override
        {
            if (leaveInline(n))
            {
                m_data.reserve(m_world->allocator(), n);
            }
        }
        void setSize(int n) override
        {
            // If the move out of the inline room is refused, the request is dropped and the old
            // size stays. A caller that depends on the new size has to read getSize afterwards.
            if (leaveInline(n))
            {
                m_data.setSize(m_world->allocator(), n);
            }
        }
        int getSize() const override { return m_data.getSize(); }
        const zvDataClassImpl* getClass() const override { return ZV_NULL; }
        zvDataWorld* getWorld() const override { return m_world; }
        zvResult asStridedBasicArray(zvStridedBasicArray&) const override { return ZV_FAILURE; }

        zvDataWorldDict* m_world;
        Type* m_type;
        zvDictStorage<T> m_data;
        /// Set while the elements are the room in the array's own block: it goes with the array, never on its own.
        bool m_inline;

    protected:
        /// Before the elements grow past the room in the array's own block, they move to a block of their own,
        /// which the storage may then free and grow. False, the elements as they were, when it is refused.
        bool leaveInline(int n)
        {
            // With room for 4 reals, a request for 4 stays inline, while a request for 5 goes on
            // to allocate. Once the elements have left, m_inline is false and later calls return
            // here at once.
            if (!m_inline || n <= m_data.m_capacity)
            {
                return true;
            }
            zvDictStorage<T> grown;
            // The new block is obtained before anything in m_data changes, so a refusal leaves the
            // array fully usable.
            if (!grown.reserve(m_world->allocator(), n))
            {
                return false;
            }
            if (m_data.m_size)
            {
                std::memcpy(static_cast<void*>(grown.m_data), m_data.m_data, sizeof(T) * std::size_t(m_data.m_size));
            }
            // m_data takes over the new block and its capacity; its size is already right, since
            // the same elements were copied. The old room is not freed, being part of the array's
            // own block. Clearing m_inline makes the destructor responsible for the new block.
            m_data.m_data = grown.m_data;
            m_data.m_capacity = grown.m_capacity;
            m_inline = false;
            return true;
        }
        ZV_FORCE_INLINE bool check(int i) const
        {
            if (!m_data.isIndex(i))
            {
                ZV_ASSERT(0x5D1C0401, false, "i >= 0 && i < m_size");
                return false;
            }
            return true;
        }
        // Describes the storage in place without copying any element. The pointer in out goes
        // stale when the array moves its elements to another block or is destroyed. Subclasses
        // that don't override asStridedBasicArray report failure instead.
        zvResult fill(zvStridedBasicArray& out, int code) const
        {
            out.m_type = code;
            out.m_tupleSize = 1;
            out.m_data = m_data.m_data;
            out.m_size = m_data.getSize();
            out.m_stride = int(sizeof(T));
            return ZV_SUCCESS;
        }
    };

    class ByteArray : public PackedArray<zvUint8>
    {
    public:
        using PackedArray::PackedArray;
        zvResult asStridedBasicArray(zvStridedBasicArray& out) const override
        {
            return fill(out, zvClassMember::TYPE_UINT8);
        }
        zvInt32 asInt(int i) const override { return check(i) ? m_data[i] : 0; }
        zvInt64 asInt64(int i) const override { return check(i) ? m_data[i] : 0; }
        void setInt(int i, zvInt32 v) override
        {
            if (check(i))
            {
                // Only the low 8 bits are kept: 300 is stored as 44, and -1 as 255. Reading gives
                // back a value from 0 to 255, never a negative one.
                m_data[i] = zvUint8(v);
            }
        }
        void setInt64(int i, zvInt64 v) override
        {
            if (check(i))
            {
                m_data[i] = zvUint8(v);
            }
        }
        void setAll(const zvUint8* v, int n) override
        {
            // Refused, the array keeps its old size and block: nothing is written past it.
            if (m_data.setSize(m_world->allocator(), n) && n > 0)
            {
                std::memcpy(m_data.m_data, v, std::size_t(n));
            }
        }
        using zvDataArrayImpl::setAll;
    };

    class RealArray : public PackedArray<zvReal>
    {
    public:
        using PackedArray::PackedArray;
        zvResult asStridedBasicArray(zvStridedBasicArray& out) const override
        {
            return fill(out, zvClassMember::TYPE_REAL);
        }
        zvReal asReal(int i) const override { return check(i) ? m_data[i] : 0.0f; }
        void setReal(int i, zvReal v) override
        {
            if (check(i))
            {
                m_data[i] = v;
            }
        }
        void setAll(const zvReal* v, int n) override
        {
            // leaveInline has to come first, because m_data.setSize must not grow or free room
            // that lies inside the array's own block. The copy runs only when both steps
            // succeeded, so a refused resize never leads to a write past the old end.
            if (leaveInline(n) && m_data.setSize(m_world->allocator(), n) && n > 0)
            {
                std::memcpy(m_data.m_data, v, sizeof(zvReal) * std::size_t(n));
            }
        }
        using zvDataArrayImpl::setAll;
    };

    /// Packed reference-counted elements, one reference each.
    template <typename T> class ReferencingArray : public PackedArray<T*>
    {
    public:
        using PackedArray<T*>::PackedArray;
        // The base destructor frees the block of slots but knows nothing of the references held in
        // them, so they are dropped here, before it runs. At this point the virtual call in clear
        // resolves to this class's setSize.
        ~ReferencingArray() override { clear(); }
        void clear() override { setSize(0); }
        void setSize(int n) override
        {
            // Releases the elements that are about to be cut off: going from 5 to 3 drops the
            // references at 3 and 4. When the array grows the loop doesn't run, and a negative n
            // is treated as 0 so that no index below zero is touched.
            for (int i = n < 0 ? 0 : n; i < this->m_data.getSize(); i++)
            {
                if (this->m_data[i])
                {
                    this->m_data[i]->removeReference();
                }
            }
            this->m_data.setSize(this->m_world->allocator(), n);
        }

    protected:
        // Replaces one element and keeps the rule of one reference per filled slot. A null p
        // empties the slot.
        void store(int i, T* p)
        {
            if (!this->check(i))
            {
                return;
            }
            // The new reference is taken before the old one is dropped. If p is already in the
            // slot with a count of 1, the count goes to 2 and back to 1; in the other order the
            // object would be destroyed and then stored.
            if (p)
            {
                p->addReference();
            }
            if (this->m_data[i])
            {
                this->m_data[i]->removeReference();
            }
            this->m_data[i] = p;
        }
    };

    class PointerArray : public ReferencingArray<zvDataObjectImpl>
    {
    public:
        using ReferencingArray::ReferencingArray;
        zvDataObjectImpl* asObject(int i) const override { return check(i) ? m_data[i] : ZV_NULL; }
        void setObject(int i, zvDataObjectImpl* o) override { store(i, o); }
    };

    class TextArray : public PackedArray<char*>
    {
    public:
        using PackedArray::PackedArray;
        // The strings belong to the slots and must be freed before the base destructor releases
        // the block that holds their addresses.
        ~TextArray() override { clear(); }
        void clear() override { setSize(0); }
        void setSize(int n) override
        {
            // Frees only the strings past the new end. They must be gone before the resize, since
            // afterwards their addresses can no longer be reached through the array.
            for (int i = n < 0 ? 0 : n; i < m_data.getSize(); i++)
            {
                zvMemoryRouter::easyFree(m_world->allocator(), m_data[i]);
            }
            m_data.setSize(m_world->allocator(), n);
        }
        const char* asString(int i) const override { return check(i) ? m_data[i] : ZV_NULL; }
        void setString(int i, const char* s) override
        {
            if (!check(i))
            {
                return;
            }
            zvMemoryRouter::easyFree(m_world->allocator(), m_data[i]);
            // The slot owns a copy made with the world's allocator, the same one that setSize and
            // this method free it with. The caller keeps its own string, and a null s leaves the
            // slot empty.
            m_data[i] = s ? zvString::strDup(s, m_world->allocator()) : ZV_NULL;
        }
    };

    class ArrayOfArrays : public ReferencingArray<zvDataArrayImpl>
    {
    public:
        using ReferencingArray::ReferencingArray;
        zvDataArrayImpl* asArray(int i) const override
        {
            if (!check(i))
            {
                return ZV_NULL;
            }
            // The inner array is made on first access, which is why a const getter needs a
            // writable slot. Slots added by a later setSize are filled this way too.
            zvDataArrayImpl*& slot = const_cast<ArrayOfArrays*>(this)->m_data[i];
            if (!slot)
            {
                // The parent of this array's element type is the element type of the inner array,
                // which starts with no room asked for. If creation fails, the slot stays null and
                // the next access tries again.
                slot = zvDataArrayDictCreate(m_world, m_type->getParent(), 0);
                if (slot)
                {
                    // This is the slot's own reference, which setSize or store drops later. The
                    // caller gets the pointer without one added for it.
                    slot->addReference();
                }
            }
            return slot;
        }
        void setArray(int i, zvDataArrayImpl* a) override { store(i, a); }
    };

    /// A window of reals inside another array; owns nothing.
    class RealView : public zvDataArrayImpl
    {
    public:
        // The view keeps a bare pointer into the other array's storage. It is usable only while
        // that array lives and its elements stay in the same block, so don't hold a view across a
        // resize.
        RealView(zvDataWorldDict* world, zvReal* data, int n) : m_world(world), m_data(data), m_size(n) {}

        Type* getType() const override { return m_world->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_REAL); }
        // The window has a fixed size, as the reals around it belong to other elements. The calls
        // that would change the size assert and leave everything as it is.
        void clear() override { ZV_ASSERT(0x5D1C0402, false, "!\"NotImplemented\""); }
        void reserve(int) override { ZV_ASSERT(0x5D1C0402, false, "!\"NotImplemented\""); }
        void setSize(int) override { ZV_ASSERT(0x5D1C0402, false, "!\"NotImplemented\""); }
        int getSize() const override { return m_size; }
        const zvDataClassImpl* getClass() const override { return ZV_NULL; }
        zvDataWorld* getWorld() const override { return m_world; }
        zvResult asStridedBasicArray(zvStridedBasicArray& out) const override
        {
            out.m_type = zvClassMember::TYPE_REAL;
            out.m_tupleSize = 1;
            out.m_data = m_data;
            out.m_size = m_size;
            out.m_stride = int(sizeof(zvReal));
            return ZV_SUCCESS;
        }
        zvReal asReal(int i) const override
        {
            ZV_DICT_CHECK_INDEX(i, m_size, 0.0f);
            return m_data[i];
        }
        void setReal(int i, zvReal v) override
        {
            // The empty last argument turns the macro's return into a plain one, as a void method
            // needs.
            ZV_DICT_CHECK_INDEX(i, m_size, );
            m_data[i] = v;
        }
        void setAll(const zvReal* v, int n) override
        {
            if (n > m_size)
            {
                // Past the window lies another element's storage.
                ZV_ASSERT(0x5D1C0403, false, "n <= m_size");
                return;
            }
            // A shorter n is accepted: 3 values written to a window of 4 leave the last real as it
            // was.
            if (n > 0)
            {
                std::memcpy(m_data, v, sizeof(zvReal) * std::size_t(n));
            }
        }
        using zvDataArrayImpl::setAll;

        zvDataWorldDict* m_world;
        zvReal* m_data;
        int m_size;
    };

    /// Tuples of reals packed as reals, tuple size reals per element.
    class VectorArray : public PackedArray<zvReal>
    {
    public:
        VectorArray(zvDataWorldDict* world, Type* type) : PackedArray(world, type), m_tuple(type->getTupleSize())
        {
            ZV_ASSERT(0x5D1C0404, type->isTuple() && type->getParent()->isReal(),
                      "type->isTuple() && type->getParent()->isReal()");
            // The tuple size is a divisor in getSize, so it must never be 0. A type that reports
            // less than 1 is handled as single reals.
            if (m_tuple < 1)
            {
                m_tuple = 1;
            }
        }
        // Sizes in the interface count tuples, whereas m_data counts reals. With a tuple size of
        // 4, setSize(3) stores 12 reals, getSize gives 12 / 4 = 3, and element 2 starts at real 8.
        void reserve(int n) override { m_data.reserve(m_world->allocator(), n * m_tuple); }
        void setSize(int n) override { m_data.setSize(m_world->allocator(), n * m_tuple); }
        int getSize() const override { return m_data.getSize() / m_tuple; }
        zvResult asStridedBasicArray(zvStridedBasicArray& out) const override
        {
            out.m_type = zvClassMember::TYPE_REAL;
            out.m_tupleSize = m_tuple;
            out.m_data = m_data.m_data;
            out.m_size = getSize();
            // The stride covers a whole tuple, so stepping by it leads from the first real of one
            // element to the first real of the next.
            out.m_stride = int(sizeof(zvReal)) * m_tuple;
            return ZV_SUCCESS;
        }
        const zvReal* asVec(int i) const override
        {
            ZV_DICT_CHECK_INDEX(i, getSize(), ZV_NULL);
            return m_data.m_data + i * m_tuple;
        }
        void setVec(int i, const zvReal* v) override
        {
            ZV_DICT_CHECK_INDEX(i, getSize(), );
            std::memcpy(m_data.m_data + i * m_tuple, v, sizeof(zvReal) * std::size_t(m_tuple));
        }
        zvDataArrayImpl* asArray(int i) const override
        {
            ZV_DICT_CHECK_INDEX(i, getSize(), ZV_NULL);
            // Makes a new view at each call and keeps no record of it. Writes through the view
            // change this array's reals directly.
            return new RealView(m_world, m_data.m_data + i * m_tuple, m_tuple);
        }
        void setAll(const zvReal* v, int n) override
        {
            // v must hold n * m_tuple reals, laid out one tuple after another.
            if (m_data.setSize(m_world->allocator(), n * m_tuple) && n > 0)
            {
                std::memcpy(m_data.m_data, v, sizeof(zvReal) * std::size_t(n * m_tuple));
            }
        }
        // Only reals can be assigned in bulk. The overloads for other element types assert and
        // leave the contents alone, with no conversion.
        void setAll(const zvHalf*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvUint64*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvInt64*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvUint32*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvInt32*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvUint16*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvInt16*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvUint8*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const zvInt8*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const char*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }
        void setAll(const bool*, int) override { ZV_ASSERT(0x5D1C0405, false, "0"); }

        int m_tuple;
    };

    /// Integers stored 32-bit until a 64-bit value is written.
    class VariableIntArray : public zvDataArrayImpl
    {
    public:
        enum ArrayType
        {
            ARRAY_TYPE_INT32 = 0,
            ARRAY_TYPE_INT64 = 1
        };

        explicit VariableIntArray(zvDataWorldDict* world)
            : m_world(world), m_arrayType(ARRAY_TYPE_INT32), m_writtenAs32(false)
        {
        }
        ~VariableIntArray() override
        {
            // At most one of the two storages is in use at a time, but both are released, so the
            // destructor needn't look at the current width.
            m_int32.freeAll(m_world->allocator());
            m_int64.freeAll(m_world->allocator());
        }

        virtual int getArrayType() const { return m_arrayType; }

        Type* getType() const override { return m_world->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT); }
        void clear() override
        {
            m_int32.setSize(m_world->allocator(), 0);
            // Clearing also takes the array back to 32 bits and forgets earlier writes, so the
            // next 64-bit write widens it without a warning. setSize(0) forgets the writes too,
            // but keeps the current width.
            m_int64.freeAll(m_world->allocator());
            m_arrayType = ARRAY_TYPE_INT32;
            m_writtenAs32 = false;
        }
        void reserve(int n) override
        {
            if (m_arrayType == ARRAY_TYPE_INT64)
            {
                m_int64.reserve(m_world->allocator(), n);
            }
            else
            {
                m_int32.reserve(m_world->allocator(), n);
            }
        }
        void setSize(int n) override
        {
            if (n == 0)
            {
                m_writtenAs32 = false;
            }
            if (m_arrayType == ARRAY_TYPE_INT64)
            {
                m_int64.setSize(m_world->allocator(), n);
            }
            else
            {
                m_int32.setSize(m_world->allocator(), n);
            }
        }
        int getSize() const override { return m_arrayType == ARRAY_TYPE_INT64 ? m_int64.getSize() : m_int32.getSize(); }
        const zvDataClassImpl* getClass() const override { return ZV_NULL; }
        zvDataWorld* getWorld() const override { return m_world; }
        int getStoredIntegerSize() const override { return m_arrayType == ARRAY_TYPE_INT64 ? 8 : 4; }
        zvResult asStridedBasicArray(zvStridedBasicArray& out) const override
        {
            const bool wide = m_arrayType == ARRAY_TYPE_INT64;
            out.m_type = wide ? zvClassMember::TYPE_INT64 : zvClassMember::TYPE_INT32;
            out.m_tupleSize = 1;
            out.m_data = wide ? static_cast<const void*>(m_int64.m_data) : static_cast<const void*>(m_int32.m_data);
            out.m_size = getSize();
            out.m_stride = wide ? 8 : 4;
            return ZV_SUCCESS;
        }
        zvInt32 asInt(int i) const override
        {
            ZV_DICT_CHECK_INDEX(i, getSize(), 0);
            // A wide value loses its upper 32 bits here: 4294967297 reads as 1. Callers that may
            // meet wide values should check getStoredIntegerSize or use asInt64.
            return m_arrayType == ARRAY_TYPE_INT64 ? zvInt32(m_int64[i]) : m_int32[i];
        }
        zvInt64 asInt64(int i) const override
        {
            ZV_DICT_CHECK_INDEX(i, getSize(), 0);
            return m_arrayType == ARRAY_TYPE_INT64 ? m_int64[i] : zvInt64(m_int32[i]);
        }
        void setInt(int i, zvInt32 v) override
        {
            if (m_arrayType == ARRAY_TYPE_INT64)
            {
                setInt64(i, v);
            }
            else
            {
                ZV_DICT_CHECK_INDEX(i, getSize(), );
                m_int32[i] = v;
            }
            m_writtenAs32 = true;
        }
        void setInt64(int i, zvInt64 v) override
        {
            ZV_DICT_CHECK_INDEX(i, getSize(), );
            // The first 64-bit write converts the whole array, even if v would fit in 32 bits. The
            // index is checked before that, so a bad index never causes a conversion. If widening
            // is refused, the value is not stored.
            if (m_arrayType != ARRAY_TYPE_INT64 && !widen())
            {
                return;
            }
            m_writtenAs32 = true;
            m_int64[i] = v;
        }
        zvHalf asHalf(int i) const override
        {
            zvHalf h;
            // The zero set here is what a wide array returns, since halves are kept only in the
            // 32-bit storage.
            h.setBits(0);
            ZV_ASSERT(0x5D1C0406, m_arrayType == ARRAY_TYPE_INT32, "m_arrayType==ARRAY_TYPE_INT32");
            if (m_arrayType == ARRAY_TYPE_INT32)
            {
                ZV_DICT_CHECK_INDEX(i, getSize(), h);
                h.setBits(zvInt16(m_int32[i] & 0xFFFF));
            }
            return h;
        }
        void setHalf(int i, zvHalf v) override
        {
            ZV_ASSERT(0x5D1C0406, m_arrayType == ARRAY_TYPE_INT32, "m_arrayType==ARRAY_TYPE_INT32");
            if (m_arrayType == ARRAY_TYPE_INT32)
            {
                ZV_DICT_CHECK_INDEX(i, getSize(), );
                // The 16 bits are stored without sign extension: 0xBC00 becomes 48128, and asHalf
                // masks the low 16 bits to get 0xBC00 back.
                m_int32[i] = zvInt32(zvUint16(v.getBits()));
            }
        }
        void setAll(const zvInt32* v, int n) override { set32(v, n); }
        // The bits are copied unchanged, so values above 2147483647 read back as negative numbers.
        void setAll(const zvUint32* v, int n) override { set32(reinterpret_cast<const zvInt32*>(v), n); }
        void setAll(const zvInt16* v, int n) override { setEach(v, n); }
        void setAll(const zvUint16* v, int n) override { setEach(v, n); }
        void setAll(const zvInt64* v, int n) override { setEach64(v, n); }
        void setAll(const zvUint64* v, int n) override { setEach64(v, n); }
        using zvDataArrayImpl::setAll;

        zvDataWorldDict* m_world;
        int m_arrayType;
        zvDictStorage<zvInt32> m_int32;
        zvDictStorage<zvInt64> m_int64;
        bool m_writtenAs32;

    private:
        // Moves all values to 64-bit storage and switches the width. Both storages exist during
        // the copy, so memory for the two is needed for a moment. The type is switched only after
        // the copy, because getSize and the accessors choose their storage by it.
        bool widen()
        {
            ZV_ASSERT(0x5D1C0407, m_arrayType == ARRAY_TYPE_INT32, "Reallocating array that is not 32-bit");
            // Warns when elements had already been set one by one as 32-bit, since the conversion
            // then costs a second block and a copy. Writing 64-bit values from the start avoids
            // the warning.
            if (m_writtenAs32)
            {
                ZV_WARN(0x5D1C0408, "Converting DataObjectArray from 32-bit to 64-bit. If this is intended, always "
                                    "use 64-bit values");
            }
            const int n = m_int32.getSize();
            if (!m_int64.setSize(m_world->allocator(), n))
            {
                // Refused: the values stay 32 bits wide.
                return false;
            }
            for (int i = 0; i < n; i++)
            {
                // The signed values are sign-extended, so -1 stays -1.
                m_int64[i] = m_int32[i];
            }
            m_int32.freeAll(m_world->allocator());
            m_arrayType = ARRAY_TYPE_INT64;
            return true;
        }
        // Drops the 64-bit values without converting them back. It suits only callers that go on
        // to replace the whole contents.
        void to32()
        {
            m_int64.freeAll(m_world->allocator());
            m_arrayType = ARRAY_TYPE_INT32;
        }
        void set32(const zvInt32* v, int n)
        {
            to32();
            if (m_int32.setSize(m_world->allocator(), n) && n > 0)
            {
                std::memcpy(m_int32.m_data, v, sizeof(zvInt32) * std::size_t(n));
            }
        }
        template <typename T> void setEach(const T* v, int n)
        {
            to32();
            m_int32.setSize(m_world->allocator(), n);
            for (int i = 0; i < n; i++)
            {
                // Goes through setInt for its index check: if the resize was refused, writes past
                // the old size are reported and skipped. Each value is converted by its own type,
                // so an unsigned 65535 stays 65535 and a signed -1 stays -1.
                setInt(i, zvInt32(v[i]));
            }
        }
        template <typename T> void setEach64(const T* v, int n)
        {
            // Resizes in the current width first. For a 32-bit array and n = 3, the first setInt64
            // widens all three elements and the other two write straight to 64-bit storage. With n
            // = 0 nothing is written, so the width stays.
            setSize(n);
            for (int i = 0; i < n; i++)
            {
                setInt64(i, zvInt64(v[i]));
            }
        }
    };

    void warnMissingClass(const char* name)
    {
        ZV_WARN(0x5D1C0409, "Couldn't find class '" << (name ? name : "") << "'");
    }

    /// A real array with room for its n reals in its own block: a loader makes
    /// a tuple per vector member of every object.
    zvDataArrayImpl* createRealArray(zvDataWorldDict* world, Type* type, int n)
    {
        zvReal* room = ZV_NULL;
        RealArray* a = zvDictNewWithRoom<RealArray>(world->allocator(), n, room, world, type);
        // Without room the array is still valid and takes a block from the allocator when it first
        // grows.
        if (a && room)
        {
            a->m_data.m_data = room;
            // Only the capacity is set to n, not the size: the caller still has to call setSize
            // before writing elements. Up to n reals that needs no further allocation.
            a->m_data.m_capacity = n;
            a->m_inline = true;
        }
        return a;
    }
} // namespace

// Makes an array for elements of the given type, or returns null when the type is missing or not
// handled, or its class is not tracked. The result carries no reference for the caller. What n
// does depends on the case: reals get room for n, nested arrays get n elements, and bytes,
// integers, texts and pointers ignore it.
zvDataArrayImpl* zvDataArrayDictCreate(zvDataWorldDict* world, Type* elementType, int n)
{
    if (!elementType)
    {
        ZV_ASSERT(0x5D1C040A, false, "!\"Unhandled type\"");
        return ZV_NULL;
    }
    switch (elementType->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
        return new ByteArray(world, elementType);
    case zvTypeManager::SUB_TYPE_REAL:
        return createRealArray(world, elementType, n);
    case zvTypeManager::SUB_TYPE_INT:
        return new VariableIntArray(world);
    case zvTypeManager::SUB_TYPE_CSTRING:
        return new TextArray(world, elementType);
    case zvTypeManager::SUB_TYPE_CLASS:
    {
        // The class must be tracked before an array of it can be made, because the struct array is
        // built from the class found here.
        zvDataClassDict* cls = world->m_tracker->findTrackedClass(elementType->getTypeName());
        if (!cls)
        {
            warnMissingClass(elementType->getTypeName());
            return ZV_NULL;
        }
        zvDataArrayDictStruct* a = new zvDataArrayDictStruct(world, elementType, cls, n);
        if (a && !a->m_whole)
        {
            // A part was refused: the array is not handed out with rows some column lacks.
            a->addReference();
            // Dropping the single reference just taken destroys the array through its usual
            // release, along with the parts it did get.
            a->removeReference();
            return ZV_NULL;
        }
        return a;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
    {
        Type* parent = elementType->getParent();
        if (!parent->isClass())
        {
            ZV_ASSERT(0x5D1C040B, false, "parent->isClass()");
            return ZV_NULL;
        }
        // A class type without a name skips the lookup and is accepted. A named class has to be
        // tracked already, although the array itself stores only pointers.
        if (parent->getTypeName() && !world->m_tracker->findTrackedClass(parent->getTypeName()))
        {
            warnMissingClass(parent->getTypeName());
            return ZV_NULL;
        }
        return new PointerArray(world, elementType);
    }
    case zvTypeManager::SUB_TYPE_ARRAY:
    {
        ArrayOfArrays* a = new ArrayOfArrays(world, elementType);
        if (!a)
        {
            return ZV_NULL;
        }
        a->setSize(n);
        for (int i = 0; i < n; i++)
        {
            // Called for its effect: asArray fills the slot. For n = 3 and integer arrays, the
            // result holds three separate empty integer arrays. If setSize was refused, the index
            // check fails and the slot is passed over.
            a->asArray(i);
        }
        return a;
    }
    case zvTypeManager::SUB_TYPE_TUPLE:
        // Tuples made of reals alone can lie flat in a VectorArray; tuples with any other parent
        // type are left to zvDataArrayDictCreateTuples.
        if (elementType->getParent()->isReal())
        {
            return new VectorArray(world, elementType);
        }
        return zvDataArrayDictCreateTuples(world, elementType);
    default:
        ZV_ASSERT(0x5D1C040A, false, "!\"Unhandled type\"");
        return ZV_NULL;
    }
}
