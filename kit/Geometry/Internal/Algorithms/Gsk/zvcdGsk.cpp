/*
 * Wraps raw vertex arrays in small shape records on the stack and hands them, with a matching
 * shape interface, to a fresh zvcdGskImpl that does the solving. The interfaces are the solver's
 * access to the vertices: they load the simplex named by a cache and find supporting vertices.
 * Nothing survives a call except what lands in the caller's cache and output. Vertex ids tie the
 * parts together: a vertex carries its array index in its w bits, and the cache keeps that index
 * in 8 bits.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>
#include <Geometry/Internal/Algorithms/SupportingVertex/zvcdSupportingVertex.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>

zvcdGsk::GetClosestPointInput::GetClosestPointInput()
{
    m_aTb.setIdentity();
    m_computePenetration = 1;
    // With the largest float as the limit, no finite lower bound exceeds it, so the early out
    // stays off until a caller lowers the value.
    m_earlyOutDistance = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
    m_epsilonGrowth = 1.4f;
}

// Ids are unsigned, so only the upper end needs a test. A count of 0 passes.
bool zvcdGsk_Vector4Shape::idsInRange(const zvUint8* ids, int count) const
{
    for (int i = 0; i < count; ++i)
        if (int(ids[i]) >= m_numVertices)
            return false;
    return true;
}

// Needs at least one vertex, because a bad id is replaced by 0 after the assert and vertex 0 is
// then read.
void zvcdGsk_Vector4Shape::getVerticesById(const zvUint8* ids, int count, zvcdVertex* out) const
{
    for (int i = 0; i < count; ++i)
    {
        int id = ids[i];
        if (id >= m_numVertices)
        {
            ZV_ASSERT(0x4E2D7001, false, "Invalid cache vertex index");
            // Never read past the array: fall back to the first vertex.
            id = 0;
        }
        out[i] = m_vertices[id];
        // The mask drops bits 24 to 29 of w, and the rest must equal the index: w bits 0x3F000005
        // give 5. An array whose vertices do not carry their own positions fails here.
        ZV_ASSERT(0x4E2D7002, (out[i].getWBits() & int(0xc0ffffff)) == id, "Invalid vertex index");
    }
}

void zvcdGsk_Vector4Shape::getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const
{
    zvcdSupportingVertexPoints(m_vertices, m_numVertices, direction, out);
}

void zvcdGsk::getSupportingVerticesOfArrays(const zvcdVertex* verticesA, int numVerticesA, const zvcdVertex* verticesB,
                                            int numVerticesB, const zvVector4f& direction, const zvTransformf& aTb,
                                            zvcdVertex& vertexA, zvcdVertex& vertexB, zvcdVertex& vertexBinA)
{
    zvVector4f negDir;
    negDir.setNeg<4>(direction);
    zvVector4f dirB;
    // B is scanned in its own space, so the negated direction goes back through the inverse
    // rotation; translation has no effect on a direction. Without rotation, (1,0,0) becomes
    // (-1,0,0) and the scan picks B's lowest x.
    dirB.setRotatedInverseDir(aTb.getRotation(), negDir);
    zvcdSupportingVertexPoints4(verticesA, numVerticesA, direction, vertexA);
    zvcdSupportingVertexPoints4(verticesB, numVerticesB, dirB, vertexB);
    vertexBinA.setTransformedPos(aTb, vertexB);
}

void zvcdGsk_Vector4ShapeInterface::getCachedVertices(const zvcdGsk::Cache& cache, const void* shapeA, const void* shapeB, int& dimA,
                                                      zvcdVertex* verticesA, int& dimB, zvcdVertex* verticesB)
{
    const zvcdGsk_Vector4Shape* a = static_cast<const zvcdGsk_Vector4Shape*>(shapeA);
    const zvcdGsk_Vector4Shape* b = static_cast<const zvcdGsk_Vector4Shape*>(shapeB);
    dimA = cache.getDimA();
    dimB = cache.getDimB();
    // A cache of another pair (ids out of range) or with a broken info byte restarts from the start cache.
    const bool dimsOk = cache.isValid();
    // The dimensions are tested first, because dimA is the offset of B's ids and a sum above 4
    // would read past the four id bytes. An info byte of 0x81 gives dimensions 2 and 1, so B's
    // single id sits in slot 2.
    if (!dimsOk || !a->idsInRange(cache.m_vertexIds, dimA) || !b->idsInRange(cache.m_vertexIds + dimA, dimB))
    {
        // Only a bad id is reported; a broken info byte restarts silently.
        if (dimsOk)
            ZV_ASSERT(0x4E2D7001, false, "Invalid cache vertex index");
        zvcdGsk::Cache start;
        start.init();
        dimA = dimB = 1;
        a->getVerticesById(start.m_vertexIds, 1, verticesA);
        b->getVerticesById(start.m_vertexIds, 1, verticesB);
        return;
    }
    a->getVerticesById(cache.m_vertexIds, dimA, verticesA);
    b->getVerticesById(cache.m_vertexIds + dimA, dimB, verticesB);
}

// Writes only verticesA[0]. The dimensions and B's vertices stay as the caller set them, and
// vertex 0 is loaded even when the check fails.
void zvcdGskBase::RayCastShapeInterface<zvcdGsk_Vector4Shape>::getCachedVertices(const zvcdGsk::Cache& cache, const void* shapeA,
                                                                                const void*, int&, zvcdVertex* verticesA, int&,
                                                                                zvcdVertex*) const
{
    // Comparing addresses accepts only the cache base of this very object, not an equal copy.
    const bool supported = &cache == static_cast<const zvcdGsk::Cache*>(this) && cache.getDimA() == 1 && cache.getDimB() == 1 &&
                           cache.m_vertexIds[0] == 0;
    ZV_ASSERT(0x4E2D7003, supported, "Not supported!");
    const zvUint8 id0 = 0;
    static_cast<const zvcdGsk_Vector4Shape*>(shapeA)->getVerticesById(&id0, 1, verticesA);
}

int zvcdGsk::getClosestPoint(const zvcdVertex* verticesA, int numVerticesA, const zvcdVertex* verticesB, int numVerticesB,
                             const GetClosestPointInput& input, Cache& cache, GetClosestPointOutput& output)
{
    const zvcdGsk_Vector4Shape shapeA = {verticesA, numVerticesA};
    const zvcdGsk_Vector4Shape shapeB = {verticesB, numVerticesB};
    zvcdGsk_Vector4ShapeInterface shapeInterface;
    zvcdGskImpl gsk;
    return gsk.getClosestPointUsingCache(shapeInterface, &shapeA, &shapeB, input, cache, output);
}

int zvcdGsk::getClosestPoint(const void*, const zvcdVertex* verticesA, int numVerticesA, const void*, const zvcdVertex* verticesB,
                             int numVerticesB, const GetClosestPointInput& input, Cache& cache, GetClosestPointOutput& output)
{
    return getClosestPoint(verticesA, numVerticesA, verticesB, numVerticesB, input, cache, output);
}

bool zvcdGsk::rayCastVertexShapeImpl(const zvcdGsk_Vector4Shape& shapeA, const RayCastInput& input, zvVector4f& fractionInOut,
                                     zvVector4f& normalOut)
{
    // B is the origin, so its shape pointer is null and the interface ignores it. The same
    // interface object is passed twice, once for shape access and once as the start cache it
    // inherits.
    zvcdGskImpl gsk;
    zvcdGskVector4RayCastShapeInterface shapeInterface;
    const bool hit = gsk.rayCast(shapeInterface, &shapeA, ZV_NULL, input, shapeInterface, fractionInOut, normalOut);
    // A fraction of exactly zero is a hit at the start of the ray and is turned into a miss. The
    // fraction and normal are not restored then, so callers must test the result before using
    // them.
    return hit && !fractionInOut.getX().isEqualZero();
}

bool zvcdGsk::rayCastVertexShape(const zvcdVertex* vertices, int numVertices, const RayCastInput& input, RayCastOutput& output)
{
    // An empty or null array is a miss, and the output keeps what the caller put in it.
    if (numVertices <= 0 || vertices == ZV_NULL)
        return false;
    const zvcdGsk_Vector4Shape shape = {vertices, numVertices};
    return rayCastVertexShapeImpl(shape, input, output.m_fraction, output.m_normal);
}

bool zvcdGsk::rayCastTransposedVertexShape(const zvFourTransposedPoints* transposedVertices, int numVertices, const RayCastInput& input,
                                           RayCastOutput& output)
{
    if (numVertices <= 0 || transposedVertices == ZV_NULL)
        return false;
    // The count is rounded up to the multiple of four that shape storage requires, and the block
    // to 128 bytes. For 9 vertices m is 12, which takes 192 bytes and gives a block of 256.
    const int m = (numVertices + 3) & ~3;
    const int bytes = (m * int(sizeof(zvcdVertex)) + 127) & ~127;
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    zvcdVertex* buffer = static_cast<zvcdVertex*>(stack.allocateBlock(bytes));
    if (buffer == ZV_NULL)
        return false;
    zvVector4Util::unpackTransposedVertices(transposedVertices, numVertices, buffer);
    const bool result = rayCastVertexShape(buffer, numVertices, input, output);
    stack.freeBlock(buffer, bytes);
    return result;
}

// The solver takes the cache as const here, so unlike in getClosestPoint it is not refreshed for
// the next query.
bool zvcdGsk::rayCast(const zvcdVertex* verticesA, int numVerticesA, const zvcdVertex* verticesB, int numVerticesB,
                      const RayCastInput& input, Cache& cache, RayCastOutput& output)
{
    if (numVerticesA <= 0 || numVerticesB <= 0 || verticesA == ZV_NULL || verticesB == ZV_NULL)
        return false;
    const zvcdGsk_Vector4Shape shapeA = {verticesA, numVerticesA};
    const zvcdGsk_Vector4Shape shapeB = {verticesB, numVerticesB};
    zvcdGsk_Vector4ShapeInterface shapeInterface;
    zvcdGskImpl gsk;
    // Fraction in the first slot, normal in the second.
    zvVector4f* slots = reinterpret_cast<zvVector4f*>(&output);
    return gsk.rayCast(shapeInterface, &shapeA, &shapeB, input, cache, slots[0], slots[1]);
}
