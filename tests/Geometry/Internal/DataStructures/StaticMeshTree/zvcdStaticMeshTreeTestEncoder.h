/*
 * Builds a mesh tree in memory by writing its arrays directly, so that decoders can run on data
 * whose contents are known in advance. encode pushes the vertices, index entries, primitives and
 * data runs of a section first and then calls addSection, which finds where the section starts by
 * counting back from the ends of the arrays. setCustomLeaf follows, because it searches the
 * section tree that addSection has just made. The top tree comes after the last section, and the
 * key totals come last, since the key walk needs the finished tree.
 */
#pragma once

// A hand encoder of small static mesh trees for tests and fuzzing: up to
// three sections that use every stored feature the decoders read.
//
//   section 0 (page 0): 3 packed vertices and 2 shared ones; a quad, a
//     custom hull (global, one tag) and a triangle; 2 runs.
//   section 1 (page 0): only custom primitives, one of every kind, in the
//     global and both local modes; 1 run.
//   section 2 (page 1): 2 packed vertices and 3 shared ones; triangles,
//     quads and an invalid primitive; 5 runs.
//
// The top tree names every section; each section tree has one leaf per
// primitive. Key counts and bits come from enumerating the keys.

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTree.h>

#include <cstring>
#include <vector>

namespace zvcdStaticMeshTreeTest
{
    typedef zvcdStaticMeshTreeBase Base;

    /// The domain of every encoded tree and of every section: (0, 0, 0) to (8, 8, 8).
    inline zvAabb domain()
    {
        return zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(8, 8, 8, 0));
    }

    // First word of the shared vertex array that holds a custom primitive's block. Section 0
    // stores this number in its index entries, so it must stay at 2 or more: words 0 and 1 hold
    // that section's ordinary shared vertices.
    constexpr int BLOCK_START = 16;
    // The tags equal the upper 16 bits of the floats 0.5 (0x3F000000) and 0.25 (0x3E800000).
    constexpr zvUint16 TAG_HALF = 0x3F00;
    constexpr zvUint16 TAG_QUARTER = 0x3E80;

    // Puts the kind in bits 0 to 3, the method in bits 4 and 5, the tag count in bits 6 and 7 and
    // the vertex count from bit 8. Nothing is masked, so a tag count above 3 would spill into the
    // vertex count. Kind 1 with one tag and 3 vertices gives 0x341 before the method bits are
    // added.
    inline zvUint16 header(int kind, int method, int numTags, int numVertices)
    {
        return zvUint16((numVertices << 8) | (numTags << 6) | (method << 4) | kind);
    }

    // Each index is cut to its low 8 bits. A triangle repeats its third index, as in (0, 3, 4, 4),
    // a quad has four different ones, and a custom primitive starts with the slot of its header.
    inline Base::Primitive primitive(int a, int b, int c, int d)
    {
        Base::Primitive p;
        p.m_indices[0] = zvUint8(a);
        p.m_indices[1] = zvUint8(b);
        p.m_indices[2] = zvUint8(c);
        p.m_indices[3] = zvUint8(d);
        return p;
    }

    /// A full binary tree over primitives first .. first + count - 1, pre-order, children coded 0x12.
    inline void appendSectionNodes(zvArray<zvcdStaticTree::Codec3Axis4>& nodes, int first, int count)
    {
        // The node is addressed by index throughout, because the recursive calls grow the array
        // and may move it. The count must be at least 1, as a count of 0 would never reach the
        // leaf case.
        const int at = nodes.getSize();
        nodes.expandBy(1);
        nodes[at].m_xyz[0] = nodes[at].m_xyz[1] = nodes[at].m_xyz[2] = zvUint8(at == 0 ? 0 : 0x12);
        if (count == 1)
        {
            nodes[at].setLeafData(zvUint32(first));
            return;
        }
        const int half = count / 2;
        appendSectionNodes(nodes, first, half);
        // The first child directly follows its parent and its subtree takes 2 * half - 1 nodes, so
        // the second child lies 2 * half nodes after the parent. With 3 primitives, node 0 has
        // children 1 and 2, node 2 has children 3 and 4, and the leaves 1, 3 and 4 hold primitives
        // 0, 1 and 2.
        nodes[at].setChildOffset(2 * half);
        appendSectionNodes(nodes, first + half, count - half);
    }

    // Quantizes against the fixed domain(), which encode also stores as the tree's domain, and
    // adds one 64-bit word per vertex.
    template <typename TREE> void appendShared(TREE& t, const zvVector4f& p)
    {
        t.m_sharedVertices.pushBack(zvcdStaticMeshTreeCodec::quantizeVertex64(domain(), p));
    }

    // The section's packed vertices and primitives must already be the last ones in their arrays,
    // since their first positions are computed as size minus count. The index entries and runs are
    // given by position instead. The returned reference is good only until the next section is
    // added, which may move the array.
    template <typename TREE>
    Base::Section& addSection(TREE& t, int numPacked, int firstShared, int numShared, int numPrimitives, int firstRun,
                              int numRuns, int page)
    {
        Base::Section& s = *t.m_sections.expandBy(1);
        new (&s) Base::Section();
        s.m_domain = domain();
        const float parms[6] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 1.0f};
        std::memcpy(s.m_codecParms, parms, sizeof(parms));
        s.m_firstPackedVertex = zvUint32(t.m_packedVertices.getSize() - numPacked);
        // The second value is the packed vertex count; the number of shared entries goes into
        // m_numSharedIndices. Primitive indices below the packed count name packed vertices, and
        // the rest continue into the index entries.
        s.m_sharedVertices.set(zvUint32(firstShared), zvUint32(numPacked));
        s.m_primitives.set(zvUint32(t.m_primitives.getSize() - numPrimitives), zvUint32(numPrimitives));
        s.m_dataRuns.set(zvUint32(firstRun), zvUint32(numRuns));
        s.m_numPackedVertices = zvUint8(numPacked);
        s.m_numSharedIndices = zvUint8(numShared);
        s.m_page = zvUint8(page);
        appendSectionNodes(s.m_nodes, 0, numPrimitives);
        return s;
    }

    // The index counts from the section's first primitive, so the runs of each section start again
    // at 0.
    template <typename TREE> void addRun(TREE& t, zvUint32 value, int index, int count)
    {
        typename TREE::DataRun r;
        r.m_value = value;
        r.setIndex(index);
        r.setCount(count);
        t.m_primitiveDataRuns.pushBack(r);
    }

    /// A custom primitive [slot, leaf, leaf, leaf] of section s, whose leaf is found in the section tree.
    template <typename TREE> void setCustomLeaf(TREE& t, const Base::Section& s, int primitive)
    {
        Base::Primitive& p = t.m_primitives[s.m_primitives.getFirst() + primitive];
        const int leaf = TREE::findSectionLeafOfPrimitive(s, primitive);
        p.m_indices[1] = p.m_indices[2] = p.m_indices[3] = zvUint8(leaf);
    }

    /// Packs 32-bit elements (element k of a block in little-endian order) into 64-bit words.
    template <typename TREE> void appendBlock32(TREE& t, const std::vector<zvUint32>& elements)
    {
        for (std::size_t i = 0; i < elements.size(); i += 2)
        {
            // An odd number of elements leaves the upper half of the last word zero. The elements
            // 1, 2, 3, 4 become 0x0000000200000001 and 0x0000000400000003.
            const zvUint64 hi = i + 1 < elements.size() ? elements[i + 1] : 0;
            t.m_sharedVertices.pushBack(zvUint64(elements[i]) | (hi << 32));
        }
    }

    // Four 16-bit elements share a word, the first in the lowest bits, and a partly filled last
    // word keeps zeros above. The elements 1 to 4 become 0x0004000300020001.
    template <typename TREE> void appendBlock16(TREE& t, const std::vector<zvUint16>& elements)
    {
        for (std::size_t i = 0; i < elements.size(); i += 4)
        {
            zvUint64 w = 0;
            for (std::size_t j = 0; j < 4 && i + j < elements.size(); ++j)
            {
                w |= zvUint64(elements[i + j]) << (16 * j);
            }
            t.m_sharedVertices.pushBack(w);
        }
    }

    /// Fills an empty tree with the first numSections (1 to 3) sections above.
    template <typename TREE> void encode(TREE& t, int numSections)
    {
        // The tree must be empty, because section 0 uses literal positions for its vertices, index
        // entries and runs.
        t.m_domain = domain();

        // Section 0.
        t.m_packedVertices.pushBack(1u | (2u << 11) | (3u << 22));
        t.m_packedVertices.pushBack(4u | (5u << 11) | (6u << 22));
        // The largest value of each field, 11 bits for the first two and 10 for the third, which
        // makes the whole word 0xFFFFFFFF.
        t.m_packedVertices.pushBack(2047u | (2047u << 11) | (1023u << 22));
        appendShared(t, zvVector4f(4, 4, 4));
        appendShared(t, zvVector4f(8, 0, 0));
        // With 3 packed vertices, primitive index 3 means entry 0 here, 4 means entry 1, and the
        // hull's slot 5 means entry 2, its header. The block position and the tag follow the
        // header.
        const zvUint16 s0[] = {0, 1, header(1, Base::CM_GLOBAL, 1, 3), BLOCK_START, TAG_HALF};
        t.m_sharedVerticesIndex.append(s0, 5);
        t.m_primitives.pushBack(primitive(0, 1, 2, 3));
        t.m_primitives.pushBack(primitive(5, 0, 0, 0));
        t.m_primitives.pushBack(primitive(0, 3, 4, 4));
        addRun(t, 0x00010211u, 0, 2);
        addRun(t, 0x00020322u, 2, 1);
        Base::Section& sec0 = addSection(t, 3, 0, 5, 3, 0, 2, 0);
        setCustomLeaf(t, sec0, 1);

        // Vertex blocks of the custom primitives, page 0 from BLOCK_START.
        t.m_sharedVertices.setSize(BLOCK_START);
        // Clears the gap from word 2 up to the first block, so its contents are the same in each
        // run.
        for (int i = 2; i < BLOCK_START; ++i)
        {
            t.m_sharedVertices[i] = 0;
        }
        appendShared(t, zvVector4f(1, 1, 1));
        appendShared(t, zvVector4f(2, 1, 1));
        appendShared(t, zvVector4f(1, 2, 1));

        if (numSections >= 2)
        {
            // Section 1: every kind of custom primitive.
            const int hullLocal4 = t.m_sharedVertices.getSize();
            appendBlock32(t, {1, 2, 3, 4});
            const int hullLocal2 = t.m_sharedVertices.getSize();
            appendBlock16(t, {1, 2, 3, 4, 5, 6, 7, 8});
            const int box = t.m_sharedVertices.getSize();
            appendShared(t, zvVector4f(0, 0, 0));
            appendShared(t, zvVector4f(1, 0, 0));
            appendShared(t, zvVector4f(0, 2, 0));
            appendShared(t, zvVector4f(0, 0, 4));
            const int cylinder = t.m_sharedVertices.getSize();
            appendShared(t, zvVector4f(2, 2, 2));
            appendShared(t, zvVector4f(2, 2, 6));
            const int sphere = t.m_sharedVertices.getSize();
            // The fourth element holds 10, 10 and 20 at bits 0, 5 and 10, which is 0x514A.
            appendBlock16(t, {0, 0, 0, zvUint16(10 | (10 << 5) | (20 << 10))});
            const int capsule = t.m_sharedVertices.getSize();
            appendBlock32(t, {100, 200});

            const int first = t.m_sharedVerticesIndex.getSize();
            const zvUint16 s1[] = {header(1, Base::CM_LOCAL_4, 0, 3),
                                   zvUint16(hullLocal4),
                                   header(1, Base::CM_LOCAL_2, 0, 5),
                                   zvUint16(hullLocal2),
                                   header(0, Base::CM_GLOBAL, 0, 4),
                                   zvUint16(box),
                                   header(4, Base::CM_GLOBAL, 2, 2),
                                   zvUint16(cylinder),
                                   TAG_QUARTER,
                                   TAG_HALF,
                                   header(2, Base::CM_LOCAL_2, 0, 1),
                                   zvUint16(sphere),
                                   header(3, Base::CM_LOCAL_4, 1, 2),
                                   zvUint16(capsule),
                                   TAG_QUARTER};
            t.m_sharedVerticesIndex.append(s1, int(sizeof(s1) / sizeof(s1[0])));
            // Positions of the headers in s1. They are used unchanged as primitive indices because
            // this section has no packed vertices. The cylinder has two tags and so takes four
            // entries, which is why 10 follows 6.
            const int slots[] = {0, 2, 4, 6, 10, 12};
            for (int slot : slots)
            {
                t.m_primitives.pushBack(primitive(slot, 0, 0, 0));
            }
            addRun(t, 0x00000033u, 0, 6);
            Base::Section& sec1 = addSection(t, 0, first, int(sizeof(s1) / sizeof(s1[0])), 6, 2, 1, 0);
            sec1.m_flags = Base::Section::SF_REQUIRE_TREE;
            for (int p = 0; p < 6; ++p)
            {
                setCustomLeaf(t, sec1, p);
            }
        }

        if (numSections >= 3)
        {
            // Section 2 on page 1.
            t.m_packedVertices.pushBack(10u | (20u << 11) | (30u << 22));
            t.m_packedVertices.pushBack(0u);
            const int pageEnd = t.m_sharedVertices.getSize();
            // Fills the rest of page 0, so the next vertex pushed becomes word 0 of page 1.
            t.m_sharedVertices.setSize(TREE::SHARED_PAGE_SIZE);
            for (int i = pageEnd; i < TREE::SHARED_PAGE_SIZE; ++i)
            {
                t.m_sharedVertices[i] = 0;
            }
            appendShared(t, zvVector4f(0, 0, 8));
            appendShared(t, zvVector4f(0, 8, 0));
            appendShared(t, zvVector4f(8, 8, 8));
            const int first = t.m_sharedVerticesIndex.getSize();
            // Entries count from the start of the page and are out of order on purpose of lookup:
            // primitive index 2 leads to (8, 8, 8), 3 to (0, 0, 8) and 4 to (0, 8, 0).
            const zvUint16 s2[] = {2, 0, 1};
            t.m_sharedVerticesIndex.append(s2, 3);
            t.m_primitives.pushBack(primitive(0, 1, 2, 2));
            t.m_primitives.pushBack(primitive(0, 1, 2, 3));
            t.m_primitives.pushBack(primitive(2, 3, 4, 4));
            t.m_primitives.pushBack(primitive(0, 2, 4, 4));
            t.m_primitives.pushBack(primitive(1, 2, 3, 4));
            t.m_primitives.pushBack(primitive(0xDE, 0xAD, 0xDE, 0xAD));
            const int firstRun = t.m_primitiveDataRuns.getSize();
            addRun(t, 0x40u, 0, 1);
            addRun(t, 0x41u, 1, 1);
            addRun(t, 0x42u, 2, 1);
            // This run covers primitives 3 and 4, so the five runs together cover six primitives
            // without a gap.
            addRun(t, 0x43u, 3, 2);
            addRun(t, 0x44u, 5, 1);
            addSection(t, 2, first, 3, 6, firstRun, 5, 1);
        }

        // Top tree: one leaf per section.
        const int n = numSections;
        t.m_nodes.setSize(2 * n - 1);
        for (int i = 0; i < t.m_nodes.getSize(); ++i)
        {
            zvcdStaticTree::Codec3Axis5& node = t.m_nodes[i];
            // A zero code leaves a node's box equal to its parent's, so each section's leaf spans
            // the whole domain.
            node.m_xyz[0] = node.m_xyz[1] = node.m_xyz[2] = 0;
        }
        if (n == 1)
        {
            t.m_nodes[0].setLeafData(0);
            t.m_sections[0].m_leafIndex = 0;
        }
        else if (n == 2)
        {
            t.m_nodes[0].setChildOffset(2);
            t.m_nodes[1].setLeafData(0);
            t.m_nodes[2].setLeafData(1);
            t.m_sections[0].m_leafIndex = 1;
            t.m_sections[1].m_leafIndex = 2;
        }
        else
        {
            // Node 0 has the children 1 and 2, and node 2 has 3 and 4. The leaf index stored in
            // each section must name the node that holds that section's number, so both sides
            // change together.
            t.m_nodes[0].setChildOffset(2);
            t.m_nodes[1].setLeafData(0);
            t.m_nodes[2].setChildOffset(2);
            t.m_nodes[3].setLeafData(1);
            t.m_nodes[4].setLeafData(2);
            t.m_sections[0].m_leafIndex = 1;
            t.m_sections[1].m_leafIndex = 3;
            t.m_sections[2].m_leafIndex = 4;
        }

        int numKeys = 0;
        zvUint32 maxKey = 0;
        // 0xFFFFFFFF ends the walk and is not counted as a key.
        for (zvUint32 k = t.getFirstKey(); k != 0xFFFFFFFFu; k = t.getNextKey(k))
        {
            ++numKeys;
            maxKey = k > maxKey ? k : maxKey;
        }
        t.m_numPrimitiveKeys = numKeys;
        t.m_maxKeyValue = maxKey;
        t.m_bitsPerKey = Base::getBitsPerKey(maxKey);
    }
} // namespace zvcdStaticMeshTreeTest
