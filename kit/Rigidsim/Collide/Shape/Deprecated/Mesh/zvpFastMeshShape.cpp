/*
 * Builds triangle children on a short path that takes the shape key directly as the triangle index
 * and loads each vertex as one aligned vector. The conditions for that path are tested on every
 * request, and a shape that fails one gets its child from the mesh shape's general builder
 * instead. Index decoding, welding words and key iteration are inherited, so both paths give a
 * child the same radius and welding data.
 */
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>

#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

namespace
{
    const zvUint32 FAST_MESH_DEPRECATED_ID = 0x32285B9A;
    const char* const FAST_MESH_DEPRECATED_TEXT =
        "Use of zvpFastMeshShape is deprecated. Please use zvpExtendedMeshShape or some other shape.";
} // namespace

zvpFastMeshShape::zvpFastMeshShape(zvReal radius, int numBitsForSubpartIndex)
    : zvpMeshShape(radius, numBitsForSubpartIndex)
{
    ZV_WARN(FAST_MESH_DEPRECATED_ID, FAST_MESH_DEPRECATED_TEXT);
}

zvpFastMeshShape::~zvpFastMeshShape() {}

void zvpFastMeshShape::finishLoadedData()
{
    // The base fix-ups write m_type as well, so the type set after them is the one that stands.
    zvpMeshShape::finishLoadedData();
    m_type = zvUint8(zvcdShapeType::TRIANGLE_COLLECTION);
}

const zvpShape* zvpFastMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    zvError* handler = zvError::getInstancePtr();
    if (handler == ZV_NULL || handler->isEnabled(int(FAST_MESH_DEPRECATED_ID)))
    {
        ZV_WARN(FAST_MESH_DEPRECATED_ID, FAST_MESH_DEPRECATED_TEXT);
        // Disabling the id after the first report keeps this frequently called method from
        // repeating it. With no error handler there is nowhere to record that, and the warning is
        // issued each time.
        if (handler != ZV_NULL)
            handler->setEnabled(int(FAST_MESH_DEPRECATED_ID), false);
    }

    bool fast = true;
    // The result is kept in fast as well as asserted, so the fallback does not depend on an assert
    // stopping the program.
    auto check = [&fast](bool cond, int id, const char* text)
    {
        if (!cond)
        {
            ZV_ASSERT(id, false, text);
            fast = false;
        }
    };
    check(m_subparts.getSize() == 1, 0x32285BA0, "zvpFastMeshShape only works with one subpart");
    if (m_subparts.isEmpty())
        return ZV_NULL;
    const Subpart& part = m_subparts[0];
    check(part.m_stridingType == INDICES_INT16, 0x32285BA1, "zvpFastMeshShape only works with INDICES_INT16");
    // An aligned base plus a striding such as 32 keeps each vertex aligned; a striding of 12 would
    // misalign vertex 1.
    check((part.m_vertexStriding & 15) == 0, 0x32285BA2,
          "zvpFastMeshShape only works with vertex striding of multiple of 16");
    check((reinterpret_cast<zvUlong>(part.m_vertexBase) & 15) == 0, 0x32285BA3,
          "zvpFastMeshShape only works with aligned vertices");
    check(part.m_flipAlternateTriangles == 0 || part.m_flipAlternateTriangles == 1, 0x32285BA4,
          "m_flipAlternateTriangles must equal 0 or 1");
    // A shape breaking the restrictions would read unaligned or foreign vectors below.
    if (!fast)
        return buildTriangle(key, buffer);

    // A negative count is raised to 0 before the cast, as -1 would otherwise become 4294967295 and
    // admit nearly any key.
    if (!part.m_indexBase || !part.m_vertexBase || key >= zvUint32(zvMax2(part.m_numTriangles, 0)))
    {
        ZV_ASSERT(0x32285BA5, false, "Invalid shape key");
        return ZV_NULL;
    }
    const int triangle = int(key);
    zvUint32 idx[3];
    if (!readTriangleIndices(part, triangle, idx))
    {
        ZV_ASSERT(0x1791C2DB, false, "Subpart triangle " << triangle << " references a vertex past m_numVertices.");
        return ZV_NULL;
    }
    zvpTriangleShape* tri = new (buffer.m_data)
        zvpTriangleShape(m_radius, weldingWord(part, triangle), zvpWeldingUtility::WeldingType(m_weldingType));
    for (int k = 0; k < 3; ++k)
    {
        // All 16 bytes are loaded, so the last vertex needs readable memory behind its three
        // coordinates too. The fourth component is multiplied by that of m_scaling, which the mesh
        // constructor sets to 0.
        const zvVector4f* p = reinterpret_cast<const zvVector4f*>(reinterpret_cast<const char*>(part.m_vertexBase) +
                                                                  zvInt64(idx[k]) * part.m_vertexStriding);
        zvVector4f v;
        v.setMul(*p, m_scaling);
        tri->setVertex(k, v);
    }
    return tri;
}
