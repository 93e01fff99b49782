#pragma once

// The static mesh tree with its vertex arrays and per-primitive data runs,
// and the decoders that turn keys, primitives and vertex slots back into
// positions.
//
// A primitive names up to four vertex slots of its section. Slot i below the
// section's packed count N (the low byte of m_sharedVertices) is packed
// vertex m_firstPackedVertex + i, quantised in the section's box; any other
// slot reads the 16-bit entry (m_sharedVertices >> 8) + i - N of
// m_sharedVerticesIndex, a vertex of the section's page (65536 words) of
// m_sharedVertices, quantised in the tree's domain. A custom primitive
// [a, l, l, l] keeps at slot a a record (header, block offset, tags) whose
// vertex block lies in the page; l is its leaf in the section tree.
//
// Decoders trust the arrays: a tree from a file must pass checkLoadedTree
// first, which refuses every field through which a decoder would read
// outside them.
//
// Layout (64-bit): the base (112 bytes), packedVertices 112,
// sharedVertices 128, primitiveDataRuns 144; 160 bytes.

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeCodec.h>

#include <type_traits>

/// Vertex words of a mesh tree: packed and shared word types and the bits of
/// x and y of each (z takes the rest).
template <typename PACKED, typename SHARED, int PACKED_XY_BITS, int SHARED_XY_BITS>
struct zvcdStaticMeshTreeCommonConfig
{
    typedef PACKED PackedVertex;
    typedef SHARED SharedVertex;
    static constexpr int NUM_PACKED_XY_BITS = PACKED_XY_BITS;
    static constexpr int NUM_SHARED_XY_BITS = SHARED_XY_BITS;
};

template <typename CONFIG, typename DATA_RUN> class zvcdStaticMeshTree : public zvcdStaticMeshTreeBase
{
public:
    typedef typename CONFIG::PackedVertex PackedVertex;
    typedef typename CONFIG::SharedVertex SharedVertex;
    typedef DATA_RUN DataRun;
    typedef zvcdStaticMeshTreeCodec Codec;

    // The decoders are the 32-bit packed and 64-bit shared codecs.
    static_assert(std::is_same_v<PackedVertex, zvUint32> && std::is_same_v<SharedVertex, zvUint64> &&
                      CONFIG::NUM_PACKED_XY_BITS == 11 && CONFIG::NUM_SHARED_XY_BITS == 21,
                  "only the 32/64-bit vertex configuration is decoded");

    static constexpr int SHARED_PAGE_SIZE = 65536;
    /// Custom primitives hold fewer vertices than this.
    static constexpr int MAX_CUSTOM_VERTICES = 255;
    /// Decoded vertices of one custom primitive fit in this many vectors.
    static constexpr int CUSTOM_VERTEX_BUFFER_SIZE = 256;

    /// What checkLoadedTree refuses, and in which section (-1 for the tree).
    struct LoadFault
    {
        const char* m_what;
        int m_section;
    };

    /// Decode state of one section at a time, for walking all primitives.
    class PrimitiveIterator
    {
    public:
        /// On section 0, primitive 0, triangle 0; not valid for a tree without sections.
        explicit PrimitiveIterator(const zvcdStaticMeshTree& tree);

        /// Binds to tree without loading a section.
        void reset(const zvcdStaticMeshTree& tree);
        ZV_FORCE_INLINE bool isValid() const { return m_valid; }
        /// The key of the current triangle; reported when not valid.
        zvUint32 getKey() const;
        Primitive::Type getPrimitiveType(int i) const;
        bool isTriangleOrQuad(int i) const;
        /// Loads section i unless it is loaded already (flag 0) or loaded and marked twice.
        void selectSection(int i, int flag);
        /// 0 at the end, 1 next triangle, 2 next primitive, 3 first primitive of the next section.
        int next();
        /// Skips the rest of the current primitive; false when the iterator was not valid.
        bool nextPrimitive();
        void getVertex(int slot, zvVector4f& vertexOut) const;
        /// 1 (triangle) or 2 (quad); 0, writing nothing, for another type.
        int getPrimitiveVertices(int i, zvVector4f* verticesOut) const;

        CodecParameters m_sharedParameters;
        CodecParameters m_packedParameters;
        const zvcdStaticMeshTree* m_tree;
        const Section* m_section;
        const Primitive* m_primitives;
        const PackedVertex* m_packedVertices;
        const SharedVertex* m_pageVertices;
        /// The section's first entry of m_sharedVerticesIndex; slot i >= the packed count reads entry i - count.
        const zvUint16* m_sharedIndices;
        const DataRun* m_dataRuns;
        int m_numPackedSlots;
        int m_loadedSection;
        int m_loadedSectionCheck;
        int m_sectionIndex;
        int m_primitiveIndex;
        int m_triangleIndex;
        bool m_valid;

    private:
        void load(int section);
        /// Steps to the first triangle of the next primitive: 2, 3 or 0 as next() answers.
        int advancePrimitive();
    };

    zvcdStaticMeshTree() {}

    /// The build's view of a geometry provider: vertex welding remap and triangle enable bits
    /// (zvcdStaticMeshTreeBuild.h).
    template <typename PROVIDER> class BuildGeometryProvider;

    /// Replaces the tree by one built from the provider's triangles and custom primitives; mapping
    /// receives every input's key. False, with an empty tree, when nothing was left to build or the
    /// input does not fit the format (zvcdStaticMeshTreeBuild.h).
    template <typename PROVIDER> bool build(const BuildConfig& config, PROVIDER& provider, BuildMapping& mapping);

    /// Empties the tree: no nodes, the empty domain, every array emptied (owned storage freed).
    void clear();

    /// The section, or null with a report for an index out of range.
    const Section* getSection(int index) const;
    static ZV_FORCE_INLINE zvUint32 getPrimitiveKey(int section, int primitive)
    {
        return zvUint32(section) * 256 + zvUint32(primitive) * 2;
    }
    /// The section a top-tree leaf names; null, reported, for an internal node or a section out of range.
    const Section* getSectionOfLeaf(const zvcdStaticTree::Codec3Axis5& leaf) const;
    /// INVALID, with a report, for a key whose section or primitive is out of range.
    Primitive::Type getPrimitiveType(zvUint32 key) const;

    CodecParameters getSharedParameters() const { return Codec::codecParameters64(m_domain); }
    static CodecParameters getPackedParameters(const Section& s);
    zvVector4f decodeSharedVertex(SharedVertex word) const;
    static zvVector4f decodePackedVertex(const Section& s, PackedVertex word);

    /// The triangle of key: 1, or 0 writing nothing for a key that names no triangle or quad.
    int getTriangleVertices(zvUint32 key, zvVector4f* verticesOut) const;
    /// The four slots of key's primitive: 1 for a triangle (fourth = third), 2 for a quad, 0 writing nothing.
    int getPrimitiveVertices(zvUint32 key, zvVector4f* verticesOut) const;

    zvUint32 getFirstKey() const { return m_sections.getSize() > 0 ? 0 : 0xFFFFFFFFu; }
    /// The key after key in enumeration order, 0xFFFFFFFF after the last; invalid primitives included.
    zvUint32 getNextKey(zvUint32 key) const;
    /// The raw next-key step the shape's own iteration builds on: getNextKey.
    zvUint32 nextRawKey(zvUint32 key) const { return getNextKey(key); }

    /// The run that covers primitive p of the section, or null (reported).
    const DataRun* findDataRun(const Section& s, int primitive) const;
    /// The value of the run covering the primitive; 0 when none does.
    zvUint32 getPrimitiveDataValue(int section, int primitive) const;
    zvUint32 getPrimitiveDataValue(zvUint32 key) const;

    // Custom primitives: header fields, tags, box and vertices.
    int getCustomPrimitiveType(int section, int primitive) const;
    int getCustomPrimitiveCompression(int section, int primitive) const;
    int getCustomPrimitiveNumTags(int section, int primitive) const;
    int getCustomPrimitiveNumVertices(int section, int primitive) const;
    zvReal getCustomPrimitiveTag(int section, int primitive, int tag) const;
    /// The box of the primitive's leaf in the section tree; false (reported) when the descent fails.
    bool getCustomPrimitiveAabb(int section, int primitive, zvAabb& aabbOut) const;
    /// Writes at most CUSTOM_VERTEX_BUFFER_SIZE vertices (a box's 4 stored corners give 8) and answers how many.
    int decodeCustomPrimitiveVertices(int section, int primitive, zvVector4f* verticesOut) const;
    /// At most maxCount of the n stored vertices of a custom record whose vertex block lies in page (the
    /// section's page of m_sharedVertices); the local methods quantise in box. 0 after a report for method 3.
    static int decodeCustomRecordVertices(const zvUint16* record, const SharedVertex* page,
                                          const CodecParameters& shared, const zvAabb& box, zvVector4f* verticesOut,
                                          int maxCount);
    /// A box's corner and its three neighbours in c[0..3] give the other four corners in c[4..7].
    static void expandBoxCorners(zvVector4f* c);

    /// The box of node `node` of the section tree, by descent from the section's domain; false (reported)
    /// when a leaf comes first or the node does not exist.
    static bool computeSectionNodeAabb(const Section& s, int node, zvAabb& aabbOut);
    /// The first leaf of the section tree holding the primitive, or -1.
    static int findSectionLeafOfPrimitive(const Section& s, int primitive);

    void getMemoryStatistics(MemoryStatistics& statsOut) const;

    /// For a tree read from a file: true when no decoder reads outside the arrays through any field;
    /// otherwise fills fault and answers false, reporting nothing.
    bool checkLoadedTree(LoadFault& faultOut) const;

    zvArray<PackedVertex> m_packedVertices;
    zvArray<SharedVertex> m_sharedVertices;
    zvArray<DataRun> m_primitiveDataRuns;

private:
    /// The section and primitive a key names, or null with a report.
    const Section* resolveKey(zvUint32 key, const Primitive*& primitiveOut) const;
    /// The custom record of primitive p, or null (reported) for another type.
    const zvUint16* getCustomRecord(const Section& s, int primitive) const;
    const zvUint16* findCustomRecord(int section, int primitive) const;
    const Section* getSectionAndPrimitive(int section, int primitive) const;
    zvVector4f decodeSlot(const Section& s, int slot, const CodecParameters& packed,
                          const CodecParameters& shared) const;
    bool checkSection(int index, LoadFault& faultOut) const;
};

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTree.inl>
