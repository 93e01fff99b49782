#pragma once

// The transforms one step moved, packed seven floats each as
// zvDisplaySerializeOStream::packTransforms packs them, with the ids of their
// geometries. The stepping thread fills a block once and hands it, by
// reference, to every network client's output; each client's sender thread
// writes the update packets from it. Only the stepping thread takes and drops
// references, so a block whose pool holds the only one is free to refill.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>

class zvDisplayTransformBlock : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayTransformBlock)

    /// updateGeometry's packet: length, command, transform, id, tag.
    static constexpr int PACKET_BYTES = 45;

    zvDisplayTransformBlock();
    ~zvDisplayTransformBlock() override;

    /// Room for count transforms (the contents left as they were); false, the count 0, when it could not grow.
    bool setCount(int count);
    /// Keeps the first count transforms, count <= getCount().
    void shrinkCount(int count);
    ZV_FORCE_INLINE int getCount() const { return m_count; }
    ZV_FORCE_INLINE zvFloat32* getPacked() { return m_packed.begin(); }
    ZV_FORCE_INLINE const zvFloat32* getPacked() const { return m_packed.begin(); }
    ZV_FORCE_INLINE zvDisplayId* getIds() { return m_ids.begin(); }
    ZV_FORCE_INLINE const zvDisplayId* getIds() const { return m_ids.begin(); }
    /// Names the contents: changes whenever the pool hands the block out again (never 0).
    ZV_FORCE_INLINE zvUint64 getBatch() const { return m_batch; }
    /// Bytes of the block's packets.
    ZV_FORCE_INLINE int getPacketBytes() const { return m_count * PACKET_BYTES; }

    /// The block's packets, byte for byte as updateGeometry writes them in host order, into out.
    void writePackets(int tag, char* out) const;
    /// The packets of n transforms packed seven floats each into p, n * PACKET_BYTES bytes; returns their end.
    static char* assemblePackets(const zvFloat32* packed, const zvDisplayId* ids, int n, int tag, char* p);

private:
    friend class zvDisplayTransformBlockPool;

    zvArray<zvFloat32> m_packed;
    zvArray<zvDisplayId> m_ids;
    int m_count;
    zvUint64 m_batch;
};

/// Blocks for the stepping thread: a block comes back for reuse once no client output holds it.
class zvDisplayTransformBlockPool
{
public:
    zvDisplayTransformBlockPool();
    /// Drops the pool's references; blocks still held elsewhere live until released there.
    ~zvDisplayTransformBlockPool();

    zvDisplayTransformBlockPool(const zvDisplayTransformBlockPool&) = delete;
    zvDisplayTransformBlockPool& operator=(const zvDisplayTransformBlockPool&) = delete;

    /// A block nobody else holds, with room for count transforms and a new batch name, its contents
    /// stale; held by the pool (take a reference to keep it). Null when memory was refused.
    zvDisplayTransformBlock* acquire(int count);
    /// Drops the pool's references, as the destructor does.
    void clear();
    ZV_FORCE_INLINE int getNumBlocks() const { return m_blocks.getSize(); }

private:
    zvArray<zvDisplayTransformBlock*> m_blocks;
    zvUint64 m_lastBatch;
};
