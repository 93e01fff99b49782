#pragma once

// Deprecated meshes built the ordinary way, for the tests and fuzz entries
// that load copies of them: the application's buffers of the plain meshes, a
// storage mesh over them and a compressed mesh of every part.

#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>

namespace zvDeprecatedTest
{
    typedef zvpMeshShape::Subpart Subpart;
    typedef zvpCompressedMeshShape Cms;

    inline zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0);
    }

    /// The application's buffers of the plain meshes: a 3 x 2 grid at z = 0.5,
    /// a 16-bit list with 8-bit materials and a 32-bit strip.
    struct Buffers
    {
        zvVector4f vertices[6];
        zvUint16 list[12] = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4};
        zvUint32 strip[6] = {0, 3, 1, 4, 2, 5};
        zvUint8 materialIndices[4] = {0, 1, 1, 0};
        zvpMeshMaterial materials[2] = {{0x5}, {0x6}};

        Buffers()
        {
            for (int i = 0; i < 6; ++i)
                vertices[i] = v(float(i % 3), float(i / 3), 0.5f);
        }
        Subpart listPart() const
        {
            Subpart p;
            p.m_vertexBase = reinterpret_cast<const zvFloat32*>(vertices);
            p.m_vertexStriding = sizeof(zvVector4f);
            p.m_numVertices = 6;
            p.m_indexBase = list;
            p.m_stridingType = zvpMeshShape::INDICES_INT16;
            p.m_indexStriding = 6;
            p.m_numTriangles = 4;
            p.m_materialIndexBase = materialIndices;
            p.m_materialIndexStriding = 1;
            p.m_materialBase = materials;
            p.m_materialStriding = sizeof(zvpMeshMaterial);
            p.m_numMaterials = 2;
            return p;
        }
        Subpart stripPart() const
        {
            Subpart p = listPart();
            p.m_indexBase = strip;
            p.m_stridingType = zvpMeshShape::INDICES_INT32;
            p.m_indexStriding = 4;
            p.m_flipAlternateTriangles = 1;
            p.m_materialIndexBase = ZV_NULL;
            return p;
        }
    };
    inline const Buffers& buffers()
    {
        static const Buffers b;
        return b;
    }

    template <typename M> M* fillMesh(M* m, bool twoParts)
    {
        m->addSubpart(buffers().listPart());
        if (twoParts)
            m->addSubpart(buffers().stripPart());
        m->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED);
        m->setWeldingInfo(2, 0x0123);
        return m;
    }

    inline zvpStorageMeshShape* makeStorage()
    {
        zvpMeshShape* source = fillMesh(new zvpMeshShape(0.0f, 8), true);
        zvpStorageMeshShape* s = new zvpStorageMeshShape(*source);
        source->removeReference();
        return s;
    }

    /// Quantisation step 0.5: a chunk of a 4 x 2 grid at z = 0 (a strip of six,
    /// then a list of two), an instance of it moved to z = 5, a big triangle at
    /// z = -3, a convex piece near x = 11, and two named materials.
    inline zvpCompressedMeshShape* makeCompressed()
    {
        Cms* m = new Cms(16, 0.0f);
        m->m_error = 0.5f;
        Cms::Chunk c;
        for (int i = 0; i < 8; ++i)
        {
            c.m_vertices.pushBack(zvUint16(2 * (i / 2)));
            c.m_vertices.pushBack(zvUint16(2 * (i & 1)));
            c.m_vertices.pushBack(0);
        }
        for (zvUint16 i : {0, 1, 2, 3, 4, 5, 4, 5, 6, 5, 7, 6})
            c.m_indices.pushBack(i);
        c.m_stripLengths.pushBack(6);
        c.m_materialInfo = 1;
        m->m_chunks.pushBack(c);
        Cms::Chunk instance;
        instance.m_reference = 0;
        instance.m_transformIndex = 0;
        m->m_chunks.pushBack(instance);
        zvQsTransformf t;
        t.setIdentity();
        t.m_translation = v(0, 0, 5);
        m->m_transforms.pushBack(t);

        m->m_bigVertices.pushBack(v(0, 0, -3));
        m->m_bigVertices.pushBack(v(1, 0, -3));
        m->m_bigVertices.pushBack(v(0, 1, -3));
        Cms::BigTriangle big;
        big.m_a = 0, big.m_b = 1, big.m_c = 2, big.m_material = 1;
        m->m_bigTriangles.pushBack(big);

        Cms::ConvexPiece piece;
        piece.m_offset = v(10, 0, 0);
        for (int i = 0; i < 6; ++i)
        {
            piece.m_vertices.pushBack(zvUint16(i));
            piece.m_vertices.pushBack(zvUint16((7 * i) % 5));
            piece.m_vertices.pushBack(zvUint16(2 * (i & 1)));
        }
        m->m_convexPieces.pushBack(piece);

        m->m_materialType = Cms::MATERIAL_ONE_BYTE_PER_TRIANGLE;
        for (int i = 0; i < 12; ++i)
            m->m_materials8.pushBack(zvUint8(i & 1));
        m->m_namedMaterials.pushBack(zvpNamedMeshMaterial(0x11, "stone"));
        m->m_namedMaterials.pushBack(zvpNamedMeshMaterial(0x22, "grass"));
        m->m_meshMaterials = m->m_namedMaterials.begin();
        m->m_materialStriding = sizeof(zvpNamedMeshMaterial);
        m->m_numMaterials = 2;
        m->m_defaultCollisionFilterInfo = 0x99;
        zvTransformf id;
        id.setIdentity();
        m->zvpShapeCollection::getAabb(id, 0.0f, m->m_bounds);
        return m;
    }
} // namespace zvDeprecatedTest
