/*
 * Implements mesh sections and the meshes made of them: ownership, triangle queries and export
 * into a zvGeometry. On export, zvxMesh::addToGeometry has each section fill a geometry of its
 * own, then shifts the indices and appends the result. A section first checks that its indices fit
 * its vertices, then copies positions, then writes triangles. User channels are paired by index
 * with the mesh's channel infos, so both must be changed together.
 */
#include <Common/SceneData/Mesh/zvxMesh.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Mesh/zvxBlobMeshShape.h>
#include <Common/SceneData/Mesh/zvxVertexAnimation.h>

#include <cstring>

// The copy shares buffers, material and channels with the source and takes its own reference to
// each.
zvxMeshSection::zvxMeshSection(const zvxMeshSection& other) : zvReferencedObject(other)
{
    zvxSetReference(m_vertexBuffer, other.m_vertexBuffer);
    zvxSetReference(m_material, other.m_material);
    for (int i = 0; i < other.m_indexBuffers.getSize(); ++i)
    {
        // The slot must hold null before zvxSetReference runs, as that call treats the old content
        // as a reference to give up.
        m_indexBuffers.pushBack(ZV_NULL);
        zvxSetReference(m_indexBuffers.back(), other.m_indexBuffers[i]);
    }
    for (int i = 0; i < other.m_userChannels.getSize(); ++i)
    {
        m_userChannels.pushBack(ZV_NULL);
        zvxSetReference(m_userChannels.back(), other.m_userChannels[i]);
    }
    m_boneMatrixMap.append(other.m_boneMatrixMap.begin(), other.m_boneMatrixMap.getSize());
}

zvxMeshSection::~zvxMeshSection()
{
    m_boneMatrixMap.clearAndDeallocate();
    m_linearKeyFrameHints.clearAndDeallocate();
    zvxReleaseAll(m_vertexAnimations);
    zvxReleaseAll(m_userChannels);
    zvxSetReference(m_material, static_cast<zvxMaterial*>(ZV_NULL));
    zvxReleaseAll(m_indexBuffers);
    zvxSetReference(m_vertexBuffer, static_cast<zvxVertexBuffer*>(ZV_NULL));
}

int zvxMeshSection::getNumTriangles() const
{
    int n = 0;
    for (int i = 0; i < m_indexBuffers.getSize(); ++i)
    {
        if (m_indexBuffers[i] != ZV_NULL)
            n += m_indexBuffers[i]->getNumTriangles();
    }
    return n;
}

// Treats the index buffers as one run of triangles. With buffers of 4 and 6 triangles, t = 5 falls
// in the second as its triangle 1. When t matches no buffer the outputs keep their old values, so
// t must lie from 0 to below getNumTriangles(). Strip triangles come without the winding swap that
// addToGeometry makes.
void zvxMeshSection::getTriangleIndices(int t, zvUint32& a, zvUint32& b, zvUint32& c) const
{
    zvUint32 before = 0;
    for (int i = 0; i < m_indexBuffers.getSize(); ++i)
    {
        const zvxIndexBuffer* ib = m_indexBuffers[i];
        if (ib == ZV_NULL)
            continue;
        const zvUint32 n = zvUint32(ib->getNumTriangles());
        // The unsigned comparison turns a negative t into a very large number, which keeps it from
        // matching the first buffer.
        if (zvUint32(t) < before + n)
        {
            ib->getTriangleIndices(int(zvUint32(t) - before), a, b, c);
            return;
        }
        before += n;
    }
}

void zvxMeshSection::appendPositions(zvArray<zvVector4f>& positions) const
{
    const zvxVertexBuffer* vb = m_vertexBuffer;
    if (vb == ZV_NULL || vb->getVertexCount() == 0)
        return;
    const zvxVertexDescription::ElementDecl* e =
        vb->getDescription().findElementDecl(zvxVertexDescription::ZVX_DU_POSITION, 0);
    // Only a float vector element has the 16-byte slot read here.
    if (e == ZV_NULL || e->m_type != zvxVertexDescription::ZVX_DT_FLOAT ||
        (e->m_numElements != 3 && e->m_numElements != 4))
        return;
    const zvUint8* p = static_cast<const zvUint8*>(vb->getVertexDataPtr(*e));
    if (p == ZV_NULL)
        return;
    const int n = vb->getVertexCount();
    zvVector4f* out = positions.expandBy(n);
    if (out == ZV_NULL)
        return;
    for (int i = 0; i < n; ++i, p += e->m_byteStride)
    {
        // Copies the whole 16-byte slot even for a three-element position, so the fourth component
        // is whatever the buffer holds there. memcpy sets no alignment demand on the source.
        std::memcpy(static_cast<void*>(out + i), p, sizeof(zvVector4f));
    }
}

bool zvxMeshSection::indicesFitVertices() const
{
    // A missing buffer or an invalid layout counts as zero vertices, so the first index of a list
    // or strip then fails the check.
    const zvUint32 numVerts =
        m_vertexBuffer != ZV_NULL && m_vertexBuffer->isLayoutValid() ? zvUint32(m_vertexBuffer->getVertexCount()) : 0;
    for (int i = 0; i < m_indexBuffers.getSize(); ++i)
    {
        const zvxIndexBuffer* ib = m_indexBuffers[i];
        if (ib == ZV_NULL)
            continue;
        if (ib->m_indexType != zvxIndexBuffer::INDEX_TYPE_TRI_LIST &&
            ib->m_indexType != zvxIndexBuffer::INDEX_TYPE_TRI_STRIP)
            continue;
        // Tests each stored index, including leftovers that complete no triangle. A list of 7
        // indices is refused if only its last one is too large.
        for (int k = 0; k < ib->getNumIndices(); ++k)
        {
            if (ib->getIndex(k) >= numVerts)
                return false;
        }
    }
    return true;
}

// Indices are written as stored, counted from this section's first vertex. They are right only if
// geometry has no vertices yet, which is why zvxMesh::addToGeometry passes a fresh one and shifts
// afterwards.
void zvxMeshSection::addToGeometry(zvGeometry& geometry, int materialIndex) const
{
    if (!indicesFitVertices())
        return;
    // Triangles without their positions (no float vector position element) would address nothing.
    const int before = geometry.m_vertices.getSize();
    appendPositions(geometry.m_vertices);
    const int expected = m_vertexBuffer != ZV_NULL ? m_vertexBuffer->getVertexCount() : 0;
    // For example, a buffer of 8 vertices without a usable position element appends 0 instead of
    // 8, and the section is dropped. A section without index buffers skips this test and keeps
    // whatever positions it added.
    if (m_indexBuffers.getSize() > 0 && geometry.m_vertices.getSize() - before != expected)
    {
        geometry.m_vertices.setSize(before);
        return;
    }
    for (int i = 0; i < m_indexBuffers.getSize(); ++i)
    {
        const zvxIndexBuffer* ib = m_indexBuffers[i];
        if (ib == ZV_NULL)
            continue;
        const int n = ib->getNumIndices();
        if (ib->m_indexType == zvxIndexBuffer::INDEX_TYPE_TRI_LIST)
        {
            for (int t = 0; t + 2 < n; t += 3)
            {
                geometry.m_triangles.expandBy(1)->set(int(ib->getIndex(t)), int(ib->getIndex(t + 1)),
                                                      int(ib->getIndex(t + 2)), materialIndex);
            }
        }
        else if (ib->m_indexType == zvxIndexBuffer::INDEX_TYPE_TRI_STRIP)
        {
            // Odd triangles swap their first two indices so the strip keeps one winding.
            for (int k = 0; k + 2 < n; ++k)
            {
                // A strip 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3).
                const int a = int(ib->getIndex(k)), b = int(ib->getIndex(k + 1)), c = int(ib->getIndex(k + 2));
                geometry.m_triangles.expandBy(1)->set((k & 1) ? b : a, (k & 1) ? a : b, c, materialIndex);
            }
        }
        else if (n > 0)
        {
            ZV_WARN(0xABBAA883, "Unsupported index buffer type - Ignoring");
        }
    }
}

zvxMesh::UserChannelInfo::~UserChannelInfo()
{
    m_className = static_cast<const char*>(ZV_NULL);
    m_name = static_cast<const char*>(ZV_NULL);
}

zvxMesh::~zvxMesh()
{
    zvxReleaseAll(m_userChannelInfos);
    zvxReleaseAll(m_sections);
}

void zvxMesh::appendPositions(zvArray<zvVector4f>& positions) const
{
    for (int i = 0; i < m_sections.getSize(); ++i)
    {
        if (m_sections[i] != ZV_NULL)
            m_sections[i]->appendPositions(positions);
    }
}

// Sections that share a material share its index in the list. A null materials argument gives each
// triangle the index -1.
void zvxMesh::addToGeometry(zvGeometry& geometry, zvArray<zvxMaterial*>* materials) const
{
    for (int s = 0; s < m_sections.getSize(); ++s)
    {
        const zvxMeshSection* section = m_sections[s];
        if (section == ZV_NULL)
            continue;
        const int base = geometry.m_vertices.getSize();
        int materialIndex = -1;
        if (materials != ZV_NULL)
        {
            materialIndex = materials->indexOf(section->m_material);
            if (materialIndex < 0)
            {
                materialIndex = materials->getSize();
                // A section without a material enters null into the list, once for all such
                // sections. No reference is added here, so the entries last only as long as
                // something else holds the materials.
                materials->pushBack(section->m_material);
            }
        }
        zvGeometry part;
        section->addToGeometry(part, materialIndex);
        for (int t = 0; t < part.m_triangles.getSize(); ++t)
        {
            zvGeometry::Triangle& tri = part.m_triangles[t];
            // Moves the section's own numbering behind the vertices already present: with base 8,
            // triangle (0, 1, 2) becomes (8, 9, 10). The base has to be read before this section's
            // vertices are appended.
            tri.m_a += base;
            tri.m_b += base;
            tri.m_c += base;
        }
        geometry.m_vertices.append(part.m_vertices.begin(), part.m_vertices.getSize());
        geometry.m_triangles.append(part.m_triangles.begin(), part.m_triangles.getSize());
    }
}

// Fills the gap with the last entry instead of shifting: deleting 1 from A, B, C, D leaves A, D,
// C. Indices held for the last channel are therefore stale afterwards.
void zvxMesh::deleteUserChannel(int k)
{
    if (k < 0 || k >= m_userChannelInfos.getSize())
        return;
    if (m_userChannelInfos[k] != ZV_NULL)
        m_userChannelInfos[k]->removeReference();
    // The last pointer moves together with its reference, so no count changes. When k is already
    // the last index this assigns the entry to itself and popBack drops it.
    m_userChannelInfos[k] = m_userChannelInfos.back();
    m_userChannelInfos.popBack();
    for (int s = m_sections.getSize() - 1; s >= 0; --s)
    {
        zvxMeshSection* section = m_sections[s];
        if (section == ZV_NULL || k >= section->m_userChannels.getSize())
            continue;
        // The same move as for the infos, so index k names the same channel in both. This relies
        // on the section having one channel for each info.
        zvArray<zvReferencedObject*>& channels = section->m_userChannels;
        if (channels[k] != ZV_NULL)
            channels[k]->removeReference();
        channels[k] = channels.back();
        channels.popBack();
    }
}

zvxBlobMeshShape::~zvxBlobMeshShape()
{
    // Only the name is cleared here; the embedded blob is destroyed afterwards as a member.
    m_name = static_cast<const char*>(ZV_NULL);
}
