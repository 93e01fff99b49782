// Scene meshes built in memory from the input, their stored vertex counts,
// strides, element offsets and component counts and their index values then
// rewritten from the input as a damaged file would leave them, and finished
// in place. Positions, triangle soups, triangle lookups and vertex copies
// must stay inside the arrays; a refused buffer offers no data at all.

#include "../zvFuzzTarget.h"

#include <Common/SceneData/Mesh/zvxMesh.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include <vector>

namespace
{
    typedef zvxVertexDescription D;

    // Produces a consistent buffer: the format is complete before the vertex count and storage are
    // set, and the storage is filled last. Damage is applied later by rewrite, after the sizes
    // have been fixed.
    zvxVertexBuffer* buildBuffer(zvFuzz::Input& in)
    {
        static const int s_usages[] = {D::ZVX_DU_POSITION, D::ZVX_DU_NORMAL, D::ZVX_DU_TEXCOORD, D::ZVX_DU_COLOR};
        D format;
        // One to five declarations. Usages are drawn independently, so the same usage can occur
        // more than once.
        const int numDecls = in.below(5) + 1;
        for (int i = 0; i < numDecls; ++i)
        {
            format.m_decls.pushBack(D::ElementDecl());
            D::ElementDecl& e = format.m_decls.back();
            const int type = in.below(6);
            const int usage = in.below(4);
            // Zero components is a possible count. Type, usage and count are read in this order,
            // and seeds writes them in the same order.
            const int n = in.below(6);
            e.m_type = zvUint16(type);
            e.m_usage = zvUint16(s_usages[usage]);
            e.m_numElements = zvUint8(n);
        }
        zvxVertexBuffer* b = new zvxVertexBuffer();
        // Zero to eight vertices; with none the storage may be empty, hence the null test in the
        // loop below.
        b->setVertexCountAndFormat(in.below(9), format);
        zvUint8* bytes = reinterpret_cast<zvUint8*>(b->m_data.m_vectorData.begin());
        for (int i = 0; bytes != nullptr && i < b->m_data.m_vectorData.getSize() * 4; ++i)
            bytes[i] = in.u8();
        return b;
    }

    /// Rewrites what a loader leaves as stored: the count, a stride, an offset, a component count.
    void rewrite(zvFuzz::Input& in, zvxVertexBuffer& b)
    {
        // Up to three rewrites, which may hit the same value repeatedly; the last one stands.
        const int n = in.below(4);
        for (int r = 0; r < n; ++r)
        {
            const int what = in.below(4);
            const zvUint32 value = zvUint32(in.below(64));
            // When there are declarations, an index is read even if the count or stride is the
            // target, so each rewrite takes the same number of values from the input.
            D::ElementDecl* e =
                b.m_desc.m_decls.isEmpty() ? nullptr : &b.m_desc.m_decls[in.below(b.m_desc.m_decls.getSize())];
            if (what == 0)
                b.m_data.m_numVerts = value;
            else if (what == 1)
                b.m_data.m_vectorStride = value;
            else if (what == 2 && e != nullptr)
                e->m_byteOffset = value;
            else if (what == 3 && e != nullptr)
                e->m_numElements = zvUint8(value);
        }
    }

    // Works in stages: build each section intact, damage and finish them, finish the mesh, then
    // call the readers. The damage has to come before the finish calls, because those are what
    // must cope with it.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvxMesh* mesh = new zvxMesh();
        const int numSections = in.below(3) + 1;
        for (int s = 0; s < numSections; ++s)
        {
            zvxMeshSection* section = new zvxMeshSection();
            section->m_vertexBuffer = buildBuffer(in);
            const int numBuffers = in.below(3);
            for (int i = 0; i < numBuffers; ++i)
            {
                zvxIndexBuffer* ib = new zvxIndexBuffer();
                // The type is drawn apart from the index lists below, so it may disagree with the
                // list that was filled.
                ib->m_indexType = zvInt8(in.below(5));
                const int n = in.below(12);
                for (int k = 0; k < n; ++k)
                {
                    // The low bit sends each index to the 16-bit or the 32-bit list, so one buffer
                    // can hold both. Values run to 15 while a buffer is built with at most 8
                    // vertices, so some indices miss.
                    if ((in.u8() & 1) != 0)
                        ib->m_indices16.pushBack(zvUint16(in.below(16)));
                    else
                        ib->m_indices32.pushBack(zvUint32(in.below(16)));
                }
                section->m_indexBuffers.pushBack(ib);
            }
            mesh->m_sections.pushBack(section);
        }
        for (int s = 0; s < numSections; ++s)
        {
            zvxVertexBuffer& b = *mesh->m_sections[s]->m_vertexBuffer;
            rewrite(in, b);
            // Finished from the inside out: the vertex buffer, then the section that refers to it,
            // and the mesh after the loop.
            zvxVertexBuffer_finishCtor(&b, 1);
            zvxMeshSection_finishCtor(mesh->m_sections[s], 1);
        }
        zvxMesh_finishCtor(mesh, 1);

        zvArray<zvVector4f> positions;
        mesh->appendPositions(positions);
        zvGeometry geometry;
        zvArray<zvxMaterial*> materials;
        mesh->addToGeometry(geometry, &materials);
        for (int t = 0; t < geometry.m_triangles.getSize(); ++t)
        {
            const zvGeometry::Triangle& tri = geometry.m_triangles[t];
            // Indices are checked against the vertices of all sections together, since
            // addToGeometry gathers the whole mesh into one geometry.
            zvFuzz::require(tri.m_a >= 0 && tri.m_a < geometry.m_vertices.getSize() && tri.m_b >= 0 &&
                                tri.m_b < geometry.m_vertices.getSize() && tri.m_c >= 0 &&
                                tri.m_c < geometry.m_vertices.getSize(),
                            "triangle indices address appended vertices");
        }
        for (int s = 0; s < numSections; ++s)
        {
            const zvxMeshSection& section = *mesh->m_sections[s];
            zvUint32 a = 0, b = 0, c = 0;
            // Starts one below the first triangle and ends one past the last, so both out-of-range
            // sides are asked for. The results are not checked.
            for (int t = -1; t <= section.getNumTriangles(); ++t)
                section.getTriangleIndices(t, a, b, c);
            const zvxVertexBuffer& vb = *section.m_vertexBuffer;
            if (!vb.isLayoutValid())
            {
                for (int i = 0; i < vb.m_desc.m_decls.getSize(); ++i)
                    zvFuzz::require(vb.getVertexDataPtr(vb.m_desc.m_decls[i]) == nullptr,
                                    "a refused buffer offers no data");
            }
            // Each section's buffer is copied into that of section 0, so formats can differ
            // between the two, and for s = 0 source and destination are the same buffer.
            zvxVertexBuffer& first = *mesh->m_sections[0]->m_vertexBuffer;
            first.copyVertex(vb, in.below(10), in.below(10));
        }
        mesh->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // The writes mirror the reads in run. The leading 0 becomes one section, 1 becomes two
        // declarations, then come type, usage and component count for each, and last the vertex
        // count 3.
        zvFuzz::SeedWriter w;
        // One section: position F x 4 and a texture set F x 2, 3 vertices, a strip of 5, no rewrites.
        w.u16(0).u16(1).u16(4).u16(0).u16(4).u16(4).u16(2).u16(2).u16(3);
        // These bytes fill the vertex storage. Their number has to match what buildBuffer reads,
        // or the index values after them would be taken from the wrong place.
        for (int i = 0; i < 96; ++i)
            w.u8(zvUint8(i));
        // One index buffer of type 2 with five indices. The byte 1 before each index is odd, so 0,
        // 1, 2, 0, 1 all go to the 16-bit list.
        w.u16(1).u16(2).u16(5);
        for (int k = 0; k < 5; ++k)
            w.u8(1).u16(zvUint16(k % 3));
        w.u16(0);
        out.push_back(w.m_bytes);
        zvFuzz::SeedWriter r = w;
        // Removes the two bytes of the closing zero, the rewrite count, so that a count of 2 and
        // its rewrites can take its place.
        r.m_bytes.pop_back();
        r.m_bytes.pop_back();
        r.u16(2).u16(0).u16(0).u16(9).u16(2).u16(0).u16(12);
        out.push_back(r.m_bytes);
    }
} // namespace

ZV_FUZZ_TARGET(sceneData, run, seeds);
