#pragma once

// Writes live reflected objects, laid out as the running program lays them
// out, into a byte stream in the layout of a second class record computed for
// other rules (pointer size, byte order, padding). Pointers become zero
// placeholders, each recorded in a zvRelocationInfo as a position in the stream.
//
// An object comes out in two parts, each padded to 16 bytes with 0x7F: its
// fixed part (the object's bytes, then its relative arrays' elements), then
// its variable part (array contents, strings, nested elements, depth-first).

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

class zvClass;
class zvClassMember;
class zvOArchive;
class zvRelocationInfo;
class zvStreamWriter;

class zvObjectCopier : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvObjectCopier)

    enum ObjectCopierFlags
    {
        FLAG_NONE = 0,
        /// Members marked SERIALIZE_IGNORED get the target class's default.
        COPY_DEFAULTS_FOR_IGNORED = 1,
        /// Members marked SERIALIZE_IGNORED are zero and their pointers are not followed.
        ZERO_IGNORED = 2
    };

    /// layoutIn must be the host's rules (its pointer size is the running program's).
    zvObjectCopier(const zvStructureLayout::LayoutRules& layoutIn, const zvStructureLayout::LayoutRules& layoutOut,
                   int flags = FLAG_NONE);

    /// Writes the object at dataIn (described by klassIn) to dataOut in
    /// klassOut's layout and appends its fixups to reloc. dataOut must tell,
    /// at a multiple of 16. Fails when the scratch stream fails or the target
    /// record places members over each other.
    virtual zvResult copyToLayout(const void* dataIn, const zvClass& klassIn, zvStreamWriter* dataOut,
                                  const zvClass& klassOut, zvRelocationInfo& reloc);

    /// Equal types, and equal subtypes unless an enum (whose storage may change size).
    virtual bool membersMatch(const zvClassMember& memberIn, const zvClassMember& memberOut) const;

    /// Where an object at the source address is found for the output; this
    /// copier writes every object where it is told, so the address is kept.
    virtual const void* translateAddress(const void* address) const;

    ZV_FORCE_INLINE const zvStructureLayout::LayoutRules& getLayoutIn() const { return m_layoutIn; }
    ZV_FORCE_INLINE const zvStructureLayout::LayoutRules& getLayoutOut() const { return m_layoutOut; }
    ZV_FORCE_INLINE int getFlags() const { return m_flags; }

private:
    struct Pass;

    zvStructureLayout::LayoutRules m_layoutIn;
    zvStructureLayout::LayoutRules m_layoutOut;
    zvInt32 m_flags;
    bool m_byteSwap;
};
