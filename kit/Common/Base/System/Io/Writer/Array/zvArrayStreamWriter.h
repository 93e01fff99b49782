#pragma once

// Writes into a growable byte array at a movable offset. The byte just past
// the array's size is always 0, so the array holds a terminated text.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvArrayStreamWriter : public zvStreamWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvArrayStreamWriter)

    typedef zvArray<char, zvContainerHeapAllocator> ByteArray;

    enum ArrayOwnership
    {
        /// The writer deletes the array (created with new) when destroyed.
        ARRAY_TAKE = 0,
        ARRAY_BORROW = 1
    };

    /// Writing appends after the array's current contents.
    zvArrayStreamWriter(ByteArray* array, ArrayOwnership ownership);
    ~zvArrayStreamWriter() override;
    const zvClass* getReflectedClass() const override;
    zvArrayStreamWriter(const zvArrayStreamWriter&) = delete;
    zvArrayStreamWriter& operator=(const zvArrayStreamWriter&) = delete;

    /// False once a write could not grow the array: the bytes it lost leave a short text.
    bool isOk() const override { return !m_lostBytes; }
    int write(const void* buf, int nbytes) override;
    bool seekTellSupported() const override { return true; }
    /// A target past the end zero-fills up to it; a negative target fails.
    zvResult seek(int offset, int whence) override;
    int tell() const override { return m_offset; }
    /// Empties the array.
    virtual void clear();

private:
    /// Capacity for n bytes and the terminator; false without memory.
    bool reserveWithTerminator(int n);

    ByteArray* m_arr;
    zvMemoryAllocator* m_allocator;
    int m_offset;
    int m_ownership;
    bool m_lostBytes;
};
