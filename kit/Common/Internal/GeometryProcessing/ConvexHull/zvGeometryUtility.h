#pragma once

// Point-set utilities beside the hull: convex geometry with plane equations, the eigen frame
// of a symmetric matrix, the area-weighted covariance of a surface, the minimum bounding
// sphere and oriented bounding boxes. Matrices and frames are three rows of vectors (x, y,
// z used); a point's coordinate on frame axis k is its dot product with row k.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvGeometry;
struct zvStridedVertices;

/// 2 asks the box fit to optimise the box volume; other values do not.
enum zvGeomObbMode : zvInt32
{
    ZV_GEOM_OBB_MODE_DEFAULT = 0,
    ZV_GEOM_OBB_MODE_FAST = 1,
    ZV_GEOM_OBB_MODE_OPTIMIZED = 2
};

class zvGeometryUtility
{
public:
    /// Appends the hull of the points (a polygon with both windings) and its planes; a non-empty
    /// plane array is warned about and appended to.
    static void createConvexGeometry(const zvStridedVertices& stridedVerts, zvGeometry& geometryOut,
                                     zvArray<zvVector4f>& planeEquationsOut);
    /// Moves every plane out by distance; returns the number of planes.
    static int inflatePlaneEquations(zvArray<zvVector4f>& planes, zvReal distance);
    /// Appends the convex region behind all planes as a geometry. ZV_FAILURE, with the geometry emptied, when
    /// the planes bound no region with an area or the heap refuses a block on the way.
    static zvResult buildPlaneRegionGeometry(const zvArray<zvVector4f>& planes, zvGeometry& geometryOut);

    /// Replaces the symmetric matrix by its eigenvectors, one per row; ok tells whether the
    /// iteration converged within maxIterations rounds per eigenvalue.
    static void makeEigenvectors(zvVector4f matrix[3], bool& ok, int maxIterations);
    /// The eigenvectors as a right-handed frame; the identity (and false) when they do not converge.
    static bool makePrincipalFrame(const zvVector4f matrix[3], zvVector4f& axis0Out, zvVector4f& axis1Out,
                                   zvVector4f& axis2Out);
    /// Area-weighted covariance of the triangles made of consecutive vertex triples.
    static void computeSurfaceCovariance(zvVector4f matrixOut[3], const zvReal* vertices, int numVertices, int striding,
                                         zvVector4f& centreOut, bool randomize);

    /// The smallest sphere around the points: centre in x, y, z, radius in w (-1e-5 for none).
    static zvVector4f fitBoundingSphere(const zvStridedVertices& stridedVerts);

    /// An oriented box around the points: the exact box when the hull is one, else the smaller of
    /// the axis-aligned and the principal box (volume-optimised in mode 2).
    static void fitOrientedBox(const zvStridedVertices& stridedVerts, zvVector4f& halfExtentsOut,
                               zvTransformf& transformOut, zvGeomObbMode mode);
    static void measureExtentsOnFrame(int numVertices, const zvVector4f frame[3], const zvReal* vertices, int striding,
                                      zvVector4f& halfExtentsOut, zvVector4f& centreOut);
    /// The product of the half extents on the frame rebuilt from its first two vectors.
    static zvReal measureFrameVolume(const zvVector4f frame[3], const zvReal* vertices, int numVertices, int striding);
    /// Gradient descent of the frame volume; returns the volume reached with its frame.
    static zvReal refineBoxFrame(zvReal& volumeOut, const zvVector4f frame[3], const zvReal* vertices, int numVertices,
                                 int striding, zvVector4f frameOut[3], int maxIterations);
    /// True, with the box, when the points are the eight corners of a box within tolerance.
    static bool matchExactBox(zvTransformf& transformOut, const zvArray<zvVector4f>& vertices,
                              zvVector4f& halfExtentsOut, zvReal tolerance);
};
