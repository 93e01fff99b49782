#pragma once

// The binary tagfile: two magic words, then records that each start with a
// varint tag. Integers are zigzag-style varints (magnitude doubled, sign in
// bit 0), every string is stored once and referred to by index afterwards,
// and every object carries a bit field naming the members it stores.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Types/zvBaseTypes.h>

namespace zvBinaryTagfile
{
    enum TagType
    {
        TAG_NONE = 0,
        TAG_FILE_INFO = 1,
        TAG_METADATA = 2,
        /// An object that is not remembered.
        TAG_OBJECT = 3,
        /// An object that takes the next remembered index.
        TAG_OBJECT_REMEMBER = 4,
        /// A remembered index (objects written in place, versions 0 and 1).
        TAG_OBJECT_BACKREF = 5,
        TAG_OBJECT_NULL = 6,
        /// The contents are remembered object 1.
        TAG_FILE_END = 7
    };

    static constexpr zvUint32 BINARY_MAGIC_0 = 0xCAB00D1Eu;
    static constexpr zvUint32 BINARY_MAGIC_1 = 0xD011FACEu;
    /// The version the writer writes; the reader reads 0 to this.
    static constexpr int CURRENT_VERSION = 5;
    /// A varint of 64 bits takes at most this many bytes.
    static constexpr int MAX_VARINT_BYTES = 10;

    /// The magics and the file-info fields.
    struct Header
    {
        Header() : m_magic1(0), m_magic2(0), m_fileInfo(0), m_version(0), m_numPredicates(0), m_maxPredicate(0) {}
        zvUint32 m_magic1;
        zvUint32 m_magic2;
        /// The first tag as read, not checked.
        zvInt32 m_fileInfo;
        zvInt32 m_version;
        /// Versions 4 and 5.
        zvStringPtr m_sdk;
        zvUint16 m_numPredicates;
        zvUint16 m_maxPredicate;
        zvArray<zvUint16> m_truePredicates;
    };

    /// Writes the varint bytes of v into out (room for MAX_VARINT_BYTES); returns their count.
    /// Inline: the writer encodes every integer of a file through here.
    ZV_FORCE_INLINE int encodeVarint(zvInt64 v, zvUint8* out)
    {
        // The magnitude in 64 unsigned bits also holds the most negative value.
        const zvUint64 sign = v < 0 ? 1 : 0;
        zvUint64 mag = sign ? zvUint64(0) - zvUint64(v) : zvUint64(v);
        int n = 0;
        zvUint8 b = zvUint8(sign | ((mag & 0x3F) << 1));
        mag >>= 6;
        while (mag != 0)
        {
            out[n++] = zvUint8(b | 0x80);
            b = zvUint8(mag & 0x7F);
            mag >>= 7;
        }
        out[n++] = b;
        return n;
    }
} // namespace zvBinaryTagfile
