#pragma once

// A client's display handler on the server: every display call becomes one
// packet on the client's output stream (a triangle three). As a process of
// the client it answers geometry requests, building and sending what the
// client asked for within the part size and step budget the client set.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>
#include <Common/Visualize/Serialize/zvDisplayTransformBlock.h>
#include <Common/Visualize/zvProcess.h>

class zvDisplayStepWriter;

/// The transform packets of the last updateGeometries call of any client of one server, with
/// what they were made from: clients sent the same updates in a step (a process per client
/// showing the same bodies) pack them once and append the same bytes.
class zvSharedTransformPackets : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSharedTransformPackets)
    zvSharedTransformPackets();
    ~zvSharedTransformPackets() override;

    zvCriticalSection* m_lock;
    zvArray<zvTransformf> m_transforms;
    zvArray<zvDisplayId> m_ids;
    int m_tag;
    zvArray<char> m_packets;
    /// Or, packed by updateGeometriesPacked, the batch they were named by (0: none) and its arrays.
    zvUint64 m_batch;
    const zvFloat32* m_batchPacked;
    const zvDisplayId* m_batchIds;
    /// The last batch's copy handed to the clients' step writers, and the arrays it was copied from.
    zvDisplayTransformBlock* m_block;
    zvUint64 m_blockBatch;
    const zvFloat32* m_blockPacked;
    const zvDisplayId* m_blockIds;
    zvDisplayTransformBlockPool m_pool;
};

class zvServerDebugDisplayHandler : public zvReferencedObject, public zvProcess, public zvDebugDisplayHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvServerDebugDisplayHandler)

    /// A geometry announced to the client and not yet sent; the builder is held.
    struct UnbuiltGeometryInfo
    {
        zvUint64 m_key;
        const void* m_source;
        zvDisplayGeometryBuilder* m_builder;
    };

    /// Holds the client's output lock: every writer of the client stream takes it for each whole
    /// packet (and for the flush), so writers on other threads never interleave.
    class OutputLock
    {
    public:
        explicit OutputLock(zvServerDebugDisplayHandler* handler) : m_lock(handler->m_outstreamLock) {}

    private:
        zvCriticalSectionLock m_lock;
    };

    /// The streams are the client's; not owned.
    zvServerDebugDisplayHandler(zvDisplaySerializeOStream* outStream, zvDisplaySerializeIStream* inStream);
    ~zvServerDebugDisplayHandler() override;

    // zvDebugDisplayHandler

    zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf& transform,
                         zvDisplayId id, int tag, zvUlong shapeIdHint, zvGeometry::GeometryType geometryType) override;
    /// The packets of addGeometry and setGeometryColor, the geometries written once and copied for every id.
    zvResult addGeometries(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf* transforms,
                           const zvDisplayId* ids, const Color* colors, int count, int tag,
                           zvGeometry::GeometryType geometryType) override;
    zvResult addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform, zvDisplayId id, int tag,
                                 zvUlong shapeIdHint) override;
    zvResult setGeometryPickable(bool isPickable, zvDisplayId id, int tag) override;
    /// Not sent: always fails.
    zvResult setGeometryProperty(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d) override;
    zvResult setGeometryColor(Color color, zvDisplayId id, int tag) override;
    zvResult setGeometryTransparency(float alpha, zvDisplayId id, int tag) override;
    zvResult updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag) override;
    zvResult updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag) override;
    /// The packets of updateGeometry, packed together and appended to the stream at once.
    zvResult updateGeometries(const zvTransformf* transforms, const zvDisplayId* ids, int count, int tag) override;
    /// The same packets as updateGeometries, from the packed transforms; a batch named as the last one
    /// packed for another client of the server is appended as it was packed. A client stream that leaves
    /// from a sender thread is handed a copy of the arrays by reference, which that thread packs.
    zvResult updateGeometriesPacked(const zvFloat32* packed, const zvDisplayId* ids, int count, int tag,
                                    zvUint64 batch) override;
    /// A client stream that leaves from a sender thread holds the block itself; else as updateGeometriesPacked.
    zvResult updateGeometriesBlock(zvDisplayTransformBlock* block, int tag) override;
    zvResult skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel, int numPoses,
                          const zvMatrix4f& worldFromModel, int tag) override;
    zvResult removeGeometry(zvDisplayId id, int tag, zvUlong shapeIdHint) override;
    zvResult updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up, float nearPlane,
                          float farPlane, float fov, const char* name) override;
    zvResult displayPoint(const zvVector4f& position, Color color, int id, int tag) override;
    zvResult displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id, int tag) override;
    zvResult displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color, int id,
                             int tag) override;
    zvResult displayText(const char* text, Color color, int id, int tag) override;
    zvResult display3dText(const char* text, const zvVector4f& pos, Color color, int id, int tag) override;
    zvResult displaySecondaryPoint(zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
    zvResult displaySecondaryLine(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
    zvResult displaySecondaryTriangle(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override
    {
        return ZV_SUCCESS;
    }
    zvResult displaySecondaryText(zvUint32, zvUint32, float, zvUint32, zvUint32, zvUint32) override
    {
        return ZV_SUCCESS;
    }
    zvResult displayNote(const char* text, int id, int tag) override;
    zvResult displayOrientedSegment(const zvVector4f& a, const zvVector4f& b, const float& f0, const float& f1,
                                    const float& f2, const float& f3, int i0, int i1) override;
    zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color, int id, int tag) override;
    zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                          const zvTransformf& transform, Color color, int id, int tag) override;
    /// Fails without writing for a negative length.
    zvResult sendDataBlock(const void* data, int length) override;
    zvResult sendMarker() override;
    /// In parts when the client asked for them, else as the base does.
    zvResult addGeometryFromSource(const void* source, zvDisplayGeometryBuilder* builder, const zvTransformf& transform,
                                   zvDisplayId id, int tag, zvUlong shapeIdHint) override;
    bool isGeometryRequestMode() const override { return m_requestMode; }
    /// Announces the geometry; it is built when the client requests it. The source must stay alive
    /// until the geometry was sent or the client no longer wants it; the builder is held.
    zvResult addGeometryOnRequest(const void* source, zvDisplayGeometryBuilder* builder, zvUint64& key,
                                  const zvAabb& bounds, zvUint32 value, const zvTransformf& transform, zvDisplayId id,
                                  int tag) override;
    zvResult updateGeometryVertices(zvDisplayId id, const zvArrayBase<zvVector4f>& vertices, int tag) override;

    // zvProcess

    int getProcessTag() override { return -1; }
    void getConsumableCommands(zvUint8*& commands, int& numCommands) override;
    void consumeCommand(zvUint8 command) override;
    /// Sends requested geometries.
    void step(float frameTimeMs) override;

    void geometryRequested(zvUint64 key);
    void geometryNotRequested(zvUint64 key);
    void sendRequestedGeometries();

    zvCriticalSection* m_outstreamLock;
    zvArray<UnbuiltGeometryInfo> m_geometriesAwaitingRequests;
    zvArray<UnbuiltGeometryInfo> m_geometriesAwaitingDeparture;
    zvReferencedObject* m_continueData;
    zvPointerMap<zvUint64, int> m_hashCountMap;
    zvInt32 m_partSize;
    zvInt32 m_stepBudget;
    bool m_requestMode;
    /// The packed packets of updateGeometries, kept for the next step.
    zvArray<char> m_batch;
    /// Set by the server to share packed transforms between its clients; held.
    void setSharedTransformPackets(zvSharedTransformPackets* shared);
    zvSharedTransformPackets* m_shared = ZV_NULL;
    /// The client stream's step writer when the stream writes straight to it (set by the client's process
    /// handler); not owned.
    zvDisplayStepWriter* m_stepWriter = ZV_NULL;

private:
    template <typename F> zvResult send(F&& write);
    /// The packets of updateGeometries in host order into out, count * TRANSFORM_PACKET bytes; false, out
    /// unchanged in size, when out could not grow.
    static bool packTransformPackets(const zvTransformf* transforms, const zvDisplayId* ids, int count, int tag,
                                     zvArray<char>& out);
    /// The same packets from transforms packed seven floats each.
    static bool packedTransformPackets(const zvFloat32* packed, const zvDisplayId* ids, int count, int tag,
                                       zvArray<char>& out);
    /// The client stream writes straight to a step writer that takes blocks; under the output lock.
    bool takesBlocks() const;
    /// Hands the step writer a block of the arrays when it takes blocks; false when it did not.
    bool queueTransformBlock(const zvFloat32* packed, const zvDisplayId* ids, int count, int tag, zvUint64 batch);
    /// A block of pool's holding copies of the arrays, or null when memory was refused.
    static zvDisplayTransformBlock* fillBlock(zvDisplayTransformBlockPool& pool, const zvFloat32* packed,
                                              const zvDisplayId* ids, int count);
    /// updateGeometry's packets one by one from packed transforms, through the stream (which swaps bytes).
    zvResult writePackedOneByOne(const zvFloat32* packed, const zvDisplayId* ids, int count, int tag);
    zvResult sendGeometryList(zvUint8 command, const zvArrayBase<zvDisplayGeometry*>& list, const zvUint64* key,
                              const zvTransformf* transform, zvDisplayId id, int tag);
    /// Lowers the key's count; at 0 the entry is dropped, else it waits for a new request.
    void sentRequested(const UnbuiltGeometryInfo& entry);
    /// False (after an assertion) when the key has no count left.
    bool lowerCount(zvUint64 key, zvUint32 idMissing, zvUint32 idNegative, int& countOut);

    /// Blocks for this client's own batches (shared batches come from m_shared's pool).
    zvDisplayTransformBlockPool m_pool;
};
