/*
 * Tests primitive and key encoding, the primitive mask, edge connectivity and destruction of the
 * static mesh tree base. buildMesh assembles three sections and a five-node base tree, which the
 * mask tests then count, damage or query. Connectivity is tested on its own, with hand-written
 * link bytes in ConnectivityFixture and a table of expected neighbours. The last test routes
 * allocations through a recording allocator and compares the order of the frees with the addresses
 * noted before deletion.
 */
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBase.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    typedef zvcdStaticMeshTreeBase Mesh;
    typedef Mesh::Edge Edge;
    typedef Mesh::Primitive Primitive;

    Primitive prim(int a, int b, int c, int d)
    {
        // Indices are narrowed to bytes, so arguments have to lie in 0 to 255.
        Primitive p;
        p.m_indices[0] = zvUint8(a);
        p.m_indices[1] = zvUint8(b);
        p.m_indices[2] = zvUint8(c);
        p.m_indices[3] = zvUint8(d);
        return p;
    }

    void addSection(Mesh& mesh, int firstPrimitive, int count, int leafIndex)
    {
        Mesh::Section& s = *mesh.m_sections.expandBy(1);
        // The slot from expandBy is constructed in place before its fields are set. The reference
        // s must not be kept, because adding the next section can move the array.
        new (&s) Mesh::Section();
        s.m_primitives.set(zvUint32(firstPrimitive), zvUint32(count));
        // Has to match the base tree node whose leaf data names this section: nodes 1, 3 and 4 for
        // sections 0, 1 and 2.
        s.m_leafIndex = zvUint16(leafIndex);
    }

    // Base tree: root 0 -> (leaf 1: section 0, internal 2 -> (leaf 3: section 1, leaf 4: section 2)).
    void buildBaseTree(Mesh& mesh)
    {
        mesh.m_nodes.setSize(5);
        for (int i = 0; i < 5; ++i)
        {
            zvcdStaticTree::Codec3Axis5& n = mesh.m_nodes[i];
            n.m_xyz[0] = n.m_xyz[1] = n.m_xyz[2] = 0;
        }
        // The offset leads from a node to its second child; the first child follows its parent
        // directly. Node 0 has children 1 and 0 + 2 = 2, node 2 has children 3 and 2 + 2 = 4.
        ASSERT_TRUE(mesh.m_nodes[0].setChildOffset(2));
        ASSERT_TRUE(mesh.m_nodes[1].setLeafData(0));
        ASSERT_TRUE(mesh.m_nodes[2].setChildOffset(2));
        ASSERT_TRUE(mesh.m_nodes[3].setLeafData(1));
        ASSERT_TRUE(mesh.m_nodes[4].setLeafData(2));
        mesh.m_domain = zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(1, 1, 1, 0));
    }

    // Section 0: quad, triangle, custom, invalid. Section 1: triangle. Section 2: as counted.
    void buildMesh(Mesh& mesh, int section1Count, int section2Count)
    {
        mesh.m_primitives.pushBack(prim(0, 1, 2, 3));
        mesh.m_primitives.pushBack(prim(1, 2, 4, 4));
        mesh.m_primitives.pushBack(prim(5, 7, 7, 7));
        mesh.m_primitives.pushBack(prim(222, 173, 222, 173));
        mesh.m_primitives.pushBack(prim(0, 1, 2, 2));
        mesh.m_primitives.pushBack(prim(3, 1, 2, 2));
        // The primitive ranges start at 0, 4 and 5. Sections 1 and 2 own one primitive each, so
        // their counts should be 0 or 1; 0 makes an empty section.
        addSection(mesh, 0, 4, 1);
        addSection(mesh, 4, section1Count, 3);
        addSection(mesh, 5, section2Count, 4);
        buildBaseTree(mesh);
    }

    bool nodeBit(const zvArray<zvUint32>& mask, const Mesh& mesh, int node)
    {
        // Node bits follow the section words, 8 words per section. With three sections, node 4 is
        // bit 4 of word 24.
        return (mask[8 * mesh.m_sections.getSize() + (node >> 5)] >> (node & 31)) & 1;
    }
} // namespace

TEST(zvcdStaticMeshTreeBase, PrimitiveTypesKeysAndEdges)
{
    // A repeated last index makes a triangle, and three equal trailing indices make a custom
    // primitive. The last row shows that starting with 222, 173 is not enough for INVALID; the
    // whole pattern has to match.
    struct Row
    {
        int a, b, c, d;
        Primitive::Type type;
    } rows[] = {{5, 6, 7, 7, Primitive::TRIANGLE},
                {5, 7, 7, 7, Primitive::CUSTOM},
                {5, 6, 7, 8, Primitive::QUAD},
                {222, 173, 222, 173, Primitive::INVALID},
                {222, 173, 173, 173, Primitive::CUSTOM}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.type, prim(r.a, r.b, r.c, r.d).getType()) << r.a << "," << r.b << "," << r.c << "," << r.d;
    }

    // The key packs section, primitive and triangle as 8-bit shift, 7 bits and 1 bit: 0x305 is (3
    // << 8) | (2 << 1) | 1.
    const Mesh::ExpandedPrimitiveKey k(0x305);
    EXPECT_EQ(3u, k.m_section);
    EXPECT_EQ(2u, k.m_primitive);
    EXPECT_EQ(1u, k.m_triangle);
    EXPECT_EQ(0x305u, Mesh::makeKey(3, 2, 1));

    EXPECT_FALSE(Edge().isValid());
    EXPECT_FALSE(Edge(0x305, 3).isValid());
    // The two top bits of the key are dropped to make room for the edge index, so 0xC0000305 with
    // index 2 reads back as key 0x305. Index 3 marks an invalid edge.
    const Edge e(0xC0000305u, 2);
    EXPECT_TRUE(e.isValid());
    EXPECT_EQ(0x305u, e.getKey());
    EXPECT_EQ(2, e.getIndex());
    EXPECT_EQ(3u, Edge(0x305, 0).getSection());
}

TEST(zvcdStaticMeshTreeBase, MaskBitsOfKeys)
{
    Mesh mesh;
    buildMesh(mesh, 1, 1);
    zvArray<zvUint32> mask;
    EXPECT_EQ(1u, mesh.buildPrimitiveMask(mask));
    // Eight words for each of the three sections plus one word for the five node bits, 25 in
    // total.
    ASSERT_EQ(8 * 3 + 1, mask.getSize());
    // The build sets both bits of a primitive whatever its type, so the triangle and the INVALID
    // primitive contribute two bits as well.
    EXPECT_EQ(0xFFu, mask[0]); // four primitives of section 0, two bits each
    EXPECT_EQ(0x3u, mask[8]);

    const zvUint32 quad0 = Mesh::makeKey(0, 0, 0), quad1 = Mesh::makeKey(0, 0, 1);
    mesh.setPrimitiveMaskBit(mask, quad0, false);
    EXPECT_EQ(0xFCu, mask[0]) << "a quad clears both of its bits";
    // The mask goes from 0xFC to 0xFE. A quad counts as set if either of its bits is on, whichever
    // of its two keys is asked for.
    mask[0] |= 0x2; // only the second triangle of the quad left on
    EXPECT_TRUE(mesh.isPrimitiveMaskBitSet(mask, quad0));
    EXPECT_TRUE(mesh.isPrimitiveMaskBitSet(mask, quad1));

    const zvUint32 tri = Mesh::makeKey(0, 1, 0);
    mesh.setPrimitiveMaskBit(mask, tri, false);
    // Primitive 1, triangle 0 is bit 2 * 1 + 0 = 2.
    EXPECT_EQ(0u, mask[0] & (1u << 2)) << "the triangle's only bit";
    EXPECT_NE(0u, mask[0] & (1u << 3)) << "the pair's other bit is untouched";
    EXPECT_FALSE(mesh.isPrimitiveMaskBitSet(mask, tri));
    mesh.setPrimitiveMaskBit(mask, tri, true);
    EXPECT_TRUE(mesh.isPrimitiveMaskBitSet(mask, tri));

    const zvUint32 invalid = Mesh::makeKey(0, 3, 0);
    // Bits 6 and 7 are still on from the build, so the answer comes from the primitive's type and
    // not from the mask.
    EXPECT_FALSE(mesh.isPrimitiveMaskBitSet(mask, invalid)) << "INVALID has no bits";

    // Keys naming no primitive read as not set and write nothing.
    const std::vector<zvUint32> before(mask.begin(), mask.end());
    // Section 0 has 4 primitives, there are 3 sections and section 2 has 1 primitive, so the first
    // three keys each miss by one part. The last has all bits set.
    for (zvUint32 key : {Mesh::makeKey(0, 9, 0), Mesh::makeKey(7, 0, 0), Mesh::makeKey(2, 1, 0), 0xFFFFFFFFu})
    {
        mesh.setPrimitiveMaskBit(mask, key, true);
        mesh.setPrimitiveMaskBit(mask, key, false);
        EXPECT_FALSE(mesh.isPrimitiveMaskBitSet(mask, key)) << key;
    }
    EXPECT_EQ(before, std::vector<zvUint32>(mask.begin(), mask.end()));

    mesh.setSectionMask(mask, 1, false);
    EXPECT_FALSE(Mesh::sectionHasAnyMaskBit(mask, 1));
    EXPECT_TRUE(Mesh::sectionHasAnyMaskBit(mask, 0));
    // Section 3 would begin at word 24, which holds the node bits. They must not be taken for
    // section bits.
    EXPECT_FALSE(Mesh::sectionHasAnyMaskBit(mask, 3));
}

TEST(zvcdStaticMeshTreeBase, MaskBuildNodeBits)
{
    // A leaf's bit is set if its section has primitives, an inner node's if a child's bit is set.
    // Section 0 always has four primitives, so the root stays set even when both other sections
    // are empty and node 2 is clear.
    struct Row
    {
        int count1, count2;
        bool leaf3, leaf4, inner2, root;
    } rows[] = {{1, 1, true, true, true, true}, {1, 0, true, false, true, true}, {0, 0, false, false, false, true}};
    for (const Row& r : rows)
    {
        Mesh mesh;
        buildMesh(mesh, r.count1, r.count2);
        zvArray<zvUint32> mask;
        // The return value is the root's bit.
        EXPECT_EQ(zvUint32(r.root), mesh.buildPrimitiveMask(mask));
        EXPECT_TRUE(nodeBit(mask, mesh, 1));
        EXPECT_EQ(r.leaf3, nodeBit(mask, mesh, 3)) << r.count1 << r.count2;
        EXPECT_EQ(r.leaf4, nodeBit(mask, mesh, 4)) << r.count1 << r.count2;
        EXPECT_EQ(r.inner2, nodeBit(mask, mesh, 2)) << r.count1 << r.count2;
        EXPECT_EQ(r.root, nodeBit(mask, mesh, 0)) << r.count1 << r.count2;
    }

    Mesh empty;
    zvArray<zvUint32> mask;
    EXPECT_EQ(0u, empty.buildPrimitiveMask(mask));
    EXPECT_EQ(0, mask.getSize());
}

TEST(zvcdStaticMeshTreeBase, MaskBuildRejectsBadStoredData)
{
    // A count above 128 would spill into the next section's words.
    Mesh mesh;
    buildMesh(mesh, 1, 1);
    // The count is cut to 128 primitives, which at two bits each fill exactly the section's 8
    // words. Using 200 would need 400 bits and run on through words 8 to 12.
    mesh.m_sections[0].m_primitives.set(0, 200);
    zvArray<zvUint32> mask;
    {
        zvTest::MessageCapture cap;
        mesh.buildPrimitiveMask(mask);
        EXPECT_TRUE(cap.hasId(0x3C51A8E0));
    }
    for (int w = 0; w < 8; ++w)
    {
        EXPECT_EQ(0xFFFFFFFFu, mask[w]);
    }
    EXPECT_EQ(0x3u, mask[8]) << "section 1 is untouched";

    // Child offsets pointing outside the node array are not followed.
    Mesh bad;
    buildMesh(bad, 1, 1);
    // The second child of node 2 would be node 42 of five. Node 2 then gets no bit, although its
    // first child is a valid leaf with a primitive; the root is still set through leaf 1.
    ASSERT_TRUE(bad.m_nodes[2].setChildOffset(40));
    zvTest::MessageCapture cap;
    // The mask still holds the previous mesh's result, so the build has to overwrite old bits.
    EXPECT_EQ(1u, bad.buildPrimitiveMask(mask));
    EXPECT_TRUE(cap.hasId(0x3C51A8E1));
    EXPECT_FALSE(nodeBit(mask, bad, 2));
}

namespace
{
    // Section 0 (local links): p0 quad, p1 triangle, p2 quad.
    // Section 1 (all global): p0 triangle.
    struct ConnectivityFixture
    {
        Mesh::Connectivity c;

        ConnectivityFixture()
        {
            // Five bytes per primitive: four links and one byte with two bits per edge giving the
            // neighbour's edge number. A link with bit 7 set indexes the global links, otherwise
            // it is a primitive of the same section. 0xFF in the fourth link marks a triangle.
            const zvUint8 local[] = {
                // p0: edge 0 -> p1 (m 2), edge 1 -> global 0 (m 1), edge 2 -> p2 (m 3), edge 3 -> global 1 (none)
                1, 0x80, 2, 0x81, zvUint8(2 | (1 << 2) | (3 << 4) | (0 << 6)),
                // p1 triangle: edge 0 -> p0 (m 0), edge 1 -> p0, edge 2 -> p2 (m 2)
                0, 0, 2, 0xFF, zvUint8(0 | (0 << 2) | (2 << 4)),
                // p2 quad: edge 0 -> p1 (m 1)
                1, 1, 1, 1, zvUint8(1 | (1 << 2) | (1 << 4) | (1 << 6)),
                // section 1, p0 triangle
                0xFF, 0xFF, 0xFF, 0xFF, 0};
            for (zvUint8 b : local)
            {
                c.m_localLinks.pushBack(b);
            }
            c.m_headers.pushBack({0, 0 << 1});
            // Section 1 starts at byte 15, after three records of 5 bytes. The second field is the
            // global base shifted up by one, with the low bit marking an all-global section: base
            // 2 gives 5.
            c.m_headers.pushBack({15, (2 << 1) | 1});
            // Section 0's entries are plain keys, because the edge number comes from the link
            // record.
            c.m_globalLinks.pushBack(Mesh::makeKey(1, 0, 0));
            c.m_globalLinks.pushBack(0xFFFFFFFFu);
            const zvUint32 across = Edge(Mesh::makeKey(0, 0, 1), 1).m_value;
            // An all-global section has to store the edge number in the link itself. The rotation
            // moves the index from the top two bits to the bottom: key 1 with index 1 becomes (1
            // << 2) | 1 = 5.
            c.m_globalLinks.pushBack((across << 2) | (across >> 30));
            c.m_globalLinks.pushBack(0xFFFFFFFFu);
            c.m_globalLinks.pushBack(0xFFFFFFFFu);
            c.m_globalLinks.pushBack(0xFFFFFFFFu);
        }

        Edge across(zvUint32 section, zvUint32 primitive, zvUint32 triangle, int index) const
        {
            return c.getNeighbour(Edge(Mesh::makeKey(section, primitive, triangle), index));
        }
    };
} // namespace

TEST(zvcdStaticMeshTreeBase, ConnectivityNeighbours)
{
    ConnectivityFixture f;
    // Triangle 0 of a quad has quad edges 0 and 1 as its edges 0 and 1 and the diagonal as edge 2;
    // triangle 1 has the diagonal as edge 0 and quad edges 2 and 3 as edges 1 and 2. So {0, 0, 1,
    // 1} is quad edge 2 of p0, whose record names p2 and edge 3, giving triangle 1, edge 2.
    struct Row
    {
        zvUint32 section, primitive, triangle;
        int index;
        zvUint32 expected;
    } rows[] = {
        {0, 0, 0, 2, Edge(Mesh::makeKey(0, 0, 1), 0).m_value}, // quad diagonal
        {0, 0, 1, 0, Edge(Mesh::makeKey(0, 0, 0), 2).m_value},
        {0, 0, 0, 0, Edge(Mesh::makeKey(0, 1, 0), 2).m_value}, // local link to a triangle
        {0, 0, 0, 1, Edge(Mesh::makeKey(1, 0, 0), 1).m_value}, // bit-7 global link
        {0, 0, 1, 1, Edge(Mesh::makeKey(0, 2, 1), 2).m_value}, // quad edge 2 -> neighbour quad edge 3
        {0, 0, 1, 2, 0xFFFFFFFFu},                             // global link holding -1
        {0, 1, 0, 2, Edge(Mesh::makeKey(0, 2, 1), 1).m_value}, // a triangle's edge 2 is a real edge
        {0, 2, 0, 0, Edge(Mesh::makeKey(0, 1, 0), 1).m_value},
        {1, 0, 0, 0, Edge(Mesh::makeKey(0, 0, 1), 1).m_value}, // all-global section
        {1, 0, 0, 1, 0xFFFFFFFFu},
        {5, 0, 0, 0, 0xFFFFFFFFu}, // section beyond the headers
        {0, 9, 0, 0, 0xFFFFFFFFu}, // record beyond the links
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.expected, f.across(r.section, r.primitive, r.triangle, r.index).m_value)
            << r.section << "/" << r.primitive << "/" << r.triangle << "/" << r.index;
    }
    EXPECT_EQ(0xFFFFFFFFu, f.c.getNeighbour(Edge()).m_value);

    EXPECT_EQ(2, f.c.getNumTriangles(Mesh::makeKey(0, 0, 0)));
    EXPECT_EQ(1, f.c.getNumTriangles(Mesh::makeKey(0, 1, 0)));
    EXPECT_EQ(0, f.c.getNumTriangles(Mesh::makeKey(4, 0, 0)));

    // Two headers of 8 bytes, 20 link bytes and six global links of 4 bytes.
    EXPECT_EQ(int(sizeof(Mesh::Connectivity)) + 16 + 20 + 24, f.c.getFootprint());
    f.c.clear();
    EXPECT_EQ(int(sizeof(Mesh::Connectivity)), f.c.getFootprint());
    // Clearing must drop the storage too: capacity 0 remains, with just the flag in bit 31.
    EXPECT_EQ(0x80000000u, zvUint32(f.c.m_localLinks.getCapacityAndFlags()));
}

TEST(zvcdStaticMeshTreeBase, ConnectivityBadGlobalIndex)
{
    ConnectivityFixture f;
    // The all-global bit is kept, so the lookup goes to link 100 of six and has to come back as no
    // neighbour.
    f.c.m_headers[1].m_baseGlobal = (100 << 1) | 1;
    EXPECT_EQ(0xFFFFFFFFu, f.across(1, 0, 0, 0).m_value);
    // While p0 is a quad, edge 2 of triangle 0 is the diagonal and link byte 2 is not consulted
    // for it. Turning p0 into a triangle makes the changed byte take effect.
    f.c.m_localLinks[3] = 0xFF; // p0 now counts as a triangle: its edge 2 link is real
    f.c.m_localLinks[2] = 0x85; // global link 5 of section 0 holds -1
    EXPECT_EQ(0xFFFFFFFFu, f.across(0, 0, 0, 2).m_value);
    // The low seven bits give global index 112, far past the six entries.
    f.c.m_localLinks[2] = 0xF0; // beyond the global links
    EXPECT_EQ(0xFFFFFFFFu, f.across(0, 0, 0, 2).m_value);
}

TEST(zvcdStaticMeshTreeBase, DestructorFreesOwnedStorageInOrder)
{
    zvTest::RecordingAllocator rec;
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator* saved = &router.heap();
    // Installed before the mesh is created, so that the object and its arrays are allocated from
    // the recorder and their frees are seen there.
    router.setHeap(&rec);

    const void* shared;
    const void* prims;
    const void* sections;
    const void* baseNodes;
    const void* object;
    std::vector<const void*> sectionNodes;
    zvcdStaticTree::Codec3Axis4 fileNodes[2] = {};
    {
        Mesh* mesh = new Mesh();
        ASSERT_NE(nullptr, mesh);
        object = mesh;
        buildMesh(*mesh, 1, 1);
        mesh->m_sharedVerticesIndex.pushBack(7);
        for (int s = 0; s < 2; ++s)
        {
            mesh->m_sections[s].m_nodes.setSize(3);
            sectionNodes.push_back(mesh->m_sections[s].m_nodes.begin());
        }
        // The last section's nodes live in a loaded buffer and are not freed.
        mesh->m_sections[2].m_nodes.setDataUserFree(fileNodes, 2, 2);
        // Addresses are noted while the mesh is alive and later serve for comparison alone; they
        // are not dereferenced after the delete.
        shared = mesh->m_sharedVerticesIndex.begin();
        prims = mesh->m_primitives.begin();
        sections = mesh->m_sections.begin();
        baseNodes = mesh->m_nodes.begin();
        // Discards the events of building the mesh, leaving those of the delete.
        rec.m_events.clear();
        delete mesh;
    }
    router.setHeap(saved);

    std::vector<const void*> frees;
    for (const auto& e : rec.m_events)
    {
        if (!e.m_isAlloc)
        {
            frees.push_back(e.m_ptr);
        }
    }
    ASSERT_FALSE(rec.m_events.empty());
    // The object itself is released last, after its arrays, and with its full size.
    EXPECT_EQ(int(sizeof(Mesh)), rec.m_events.back().m_size);
    // Sections are destroyed from last to first, so the nodes of section 1 go before those of
    // section 0, and both before the section array that holds them.
    const std::vector<const void*> expected = {shared,   prims,     sectionNodes[1], sectionNodes[0],
                                               sections, baseNodes, object};
    EXPECT_EQ(expected, frees);
}
