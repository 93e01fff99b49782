#pragma once

// Geometry-side GSK: closest points, penetration and ray casts between
// convex shapes read only through a shape interface. Results are in A's
// space; normals point from B towards A.

#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvFourTransposedPoints;

/// A convex shape seen as the hull of a vertex array. The storage must hold
/// numVertices rounded up to a multiple of 4 (at least 4); the extra entries
/// repeat real vertices.
struct zvcdGsk_Vector4Shape
{
    const zvcdVertex* m_vertices;
    int m_numVertices;

    /// Copies the vertices with the given 8-bit ids; count >= 1.
    void getVerticesById(const zvUint8* ids, int count, zvcdVertex* out) const;
    /// The single-shape scan (ties keep the lowest index).
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const;
    /// True when every id is below the vertex count.
    bool idsInRange(const zvUint8* ids, int count) const;
};
static_assert(sizeof(zvcdGsk_Vector4Shape) == 16);

class zvcdGsk
{
public:
    enum Status
    {
        STATUS_OK = 0,
        STATUS_PD_OK = 1,
        STATUS_PD_BACKUP = 2,
        STATUS_PD_LIMIT = 3,
        STATUS_PD_DISTANCE_TOO_BIG = 5,
        STATUS_OVERLAPPING = 6
    };

    /// Warm start for the next query on the same pair.
    struct Cache
    {
        /// Slots 0..dimA-1 hold A's ids, dimA..dimA+dimB-1 B's (low 8 bits of getId()).
        zvUint8 m_vertexIds[4];
        /// dimA x 64 + status x 4 + dimB.
        zvUint8 m_info;

        ZV_FORCE_INLINE void init()
        {
            m_vertexIds[0] = m_vertexIds[1] = m_vertexIds[2] = m_vertexIds[3] = 0;
            m_info = 0x41;
        }
        ZV_FORCE_INLINE int getDimA() const { return m_info >> 6; }
        ZV_FORCE_INLINE int getDimB() const { return m_info & 3; }
        ZV_FORCE_INLINE int getStatus() const { return (m_info >> 2) & 15; }
        ZV_FORCE_INLINE void setInfo(int dimA, int dimB, int status) { m_info = zvUint8(dimA * 64 + status * 4 + dimB); }
        /// 1 <= dimA, dimB <= 3 and dimA + dimB <= 4.
        ZV_FORCE_INLINE bool isValid() const
        {
            const int a = getDimA(), b = getDimB();
            return a >= 1 && a <= 3 && b >= 1 && b <= 3 && a + b <= 4;
        }
    };
    static_assert(sizeof(Cache) == 5);

    struct GetClosestPointInput
    {
        GetClosestPointInput();

        /// B's space into A's space.
        zvTransformf m_aTb;
        /// Nonzero: run the penetration solver when the shapes touch or overlap.
        int m_computePenetration;
        /// x: stop with STATUS_PD_DISTANCE_TOO_BIG once a lower bound of the distance exceeds it.
        zvVector4f m_earlyOutDistance;
        /// Growth of the progress tolerance per iteration, > 1 (a value <= 1 uses 1.4).
        zvReal m_epsilonGrowth;
    };

    struct GetClosestPointOutput
    {
        /// Signed distance in all lanes.
        zvVector4f m_distance;
        zvVector4f m_normalInA;
        zvVector4f m_pointAinA;

        ZV_FORCE_INLINE zvSimdReal getDistance() const { return m_distance.getX(); }
    };

    struct RayCastInput
    {
        zvVector4f m_from;
        /// End point minus start point.
        zvVector4f m_direction;
        zvTransformf m_aTb;
        /// x: radius; y: squared touch distance.
        zvVector4f m_radiusAndTolerance;
    };

    struct RayCastOutput
    {
        zvVector4f m_normal;
        /// In: lane x is the bound (hits strictly before it count). Out: the fraction in all lanes.
        zvVector4f m_fraction;
    };

    /// Closest points of two vertex arrays; reads and rewrites the cache.
    static int getClosestPoint(const zvcdVertex* verticesA, int numVerticesA, const zvcdVertex* verticesB, int numVerticesB,
                               const GetClosestPointInput& input, Cache& cache, GetClosestPointOutput& output);
    static int getClosestPoint(const void* unusedA, const zvcdVertex* verticesA, int numVerticesA, const void* unusedB,
                               const zvcdVertex* verticesB, int numVerticesB, const GetClosestPointInput& input, Cache& cache,
                               GetClosestPointOutput& output);

    /// The body of zvcdGsk_Vector4ShapeInterface::getSupportingVertices.
    static void getSupportingVerticesOfArrays(const zvcdVertex* verticesA, int numVerticesA, const zvcdVertex* verticesB,
                                              int numVerticesB, const zvVector4f& direction, const zvTransformf& aTb,
                                              zvcdVertex& vertexA, zvcdVertex& vertexB, zvcdVertex& vertexBinA);

    /// Ray cast of the hull of a vertex array; a start inside is no hit.
    static bool rayCastVertexShape(const zvcdVertex* vertices, int numVertices, const RayCastInput& input, RayCastOutput& output);
    static bool rayCastTransposedVertexShape(const zvFourTransposedPoints* transposedVertices, int numVertices,
                                             const RayCastInput& input, RayCastOutput& output);
    static bool rayCastVertexShapeImpl(const zvcdGsk_Vector4Shape& shapeA, const RayCastInput& input, zvVector4f& fractionInOut,
                                       zvVector4f& normalOut);
    /// Casts B moved along the ray against A. Output slot 0 receives the fraction, slot 1 the normal.
    static bool rayCast(const zvcdVertex* verticesA, int numVerticesA, const zvcdVertex* verticesB, int numVerticesB,
                        const RayCastInput& input, Cache& cache, RayCastOutput& output);
};

class zvcdGskBase
{
public:
    class ShapeInterface
    {
    public:
        virtual ~ShapeInterface() = default;
        /// vertexA: A's extreme along direction (A's space); vertexB: B's extreme along -direction
        /// (B's space); vertexBinA: vertexB carried by aTb (w not meaningful).
        virtual void getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void* shapeB,
                                           const zvTransformf* aTb, zvcdVertex& vertexA, zvcdVertex& vertexB,
                                           zvcdVertex& vertexBinA) const = 0;
    };

    template <typename SHAPE> class RayCastShapeInterface;
};

/// Both shapes are zvcdGsk_Vector4Shape records.
class zvcdGsk_Vector4ShapeInterface : public zvcdGskBase::ShapeInterface
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdGsk_Vector4ShapeInterface);

    ZV_FORCE_INLINE void getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void* shapeB,
                                               const zvTransformf* aTb, zvcdVertex& vertexA, zvcdVertex& vertexB,
                                               zvcdVertex& vertexBinA) const override
    {
        const zvcdGsk_Vector4Shape* a = static_cast<const zvcdGsk_Vector4Shape*>(shapeA);
        const zvcdGsk_Vector4Shape* b = static_cast<const zvcdGsk_Vector4Shape*>(shapeB);
        zvcdGsk::getSupportingVerticesOfArrays(a->m_vertices, a->m_numVertices, b->m_vertices, b->m_numVertices, direction, *aTb,
                                               vertexA, vertexB, vertexBinA);
    }

    /// Loads the cached simplex. An id at or above a vertex count is reported and the start cache is used.
    static void getCachedVertices(const zvcdGsk::Cache& cache, const void* shapeA, const void* shapeB, int& dimA,
                                  zvcdVertex* verticesA, int& dimB, zvcdVertex* verticesB);
};

/// Shape A is a vertex array, shape B the origin; carries its own start cache.
template <> class zvcdGskBase::RayCastShapeInterface<zvcdGsk_Vector4Shape> : public zvcdGskBase::ShapeInterface, public zvcdGsk::Cache
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdGskBase::RayCastShapeInterface<zvcdGsk_Vector4Shape>);

    RayCastShapeInterface() { init(); }

    ZV_FORCE_INLINE void getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void*, const zvTransformf*,
                                               zvcdVertex& vertexA, zvcdVertex& vertexB, zvcdVertex& vertexBinA) const override
    {
        vertexB.setZero();
        vertexBinA.setZero();
        static_cast<const zvcdGsk_Vector4Shape*>(shapeA)->getSupportingVertex(direction, vertexA);
    }

    /// Only the start cache held by this object is supported; loads vertex 0 of A.
    void getCachedVertices(const zvcdGsk::Cache& cache, const void* shapeA, const void* shapeB, int& dimA, zvcdVertex* verticesA,
                           int& dimB, zvcdVertex* verticesB) const;
};
typedef zvcdGskBase::RayCastShapeInterface<zvcdGsk_Vector4Shape> zvcdGskVector4RayCastShapeInterface;
