/*
 * Filters primitives by shape key and turns custom primitives into convex hull geometry for the
 * caller. A conversion reads the kind from the record, decodes its vertices against the
 * primitive's box, reads a radius tag where the kind is round, and passes a point set to
 * appendConvexHullGeometry; the hull kind goes to the base converter instead. The query must
 * already have the primitive's section selected, since records, data values and vertices are read
 * through it. A failed read returns before anything is appended.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeGc.h>

#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

#include <cmath>

namespace
{
    // Linear scan: the list may be unsorted and hold duplicates, but a lookup can cost its whole
    // length.
    bool contains(const zvArray<zvUint32>& keys, zvUint32 key)
    {
        for (zvUint32 k : keys)
        {
            if (k == key)
            {
                return true;
            }
        }
        return false;
    }

    /// The 12 x 12 grid of unit directions of the round point sets.
    zvVector4f gridDirection(int a, int b)
    {
        // Dividing by 11 rather than 12 makes the grid reach both ends of the unit square: index 0
        // gives 0 and index 11 gives 1.
        return zvGeometryProcessing::squareToUnitSphere(zvVector4f(zvReal(a) / 11.0f, zvReal(b) / 11.0f, 0.0f, 0.0f));
    }

    /// The rotation taking +Z onto the unit axis.
    zvQuaternionf rotationOnto(const zvVector4f& axis)
    {
        zvQuaternionf q;
        zvQuaternion::setShortestRotation(zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), axis, q);
        return q;
    }

    void appendSphere(const zvVector4f& centre, zvReal r, int material, zvGeometry& geometry)
    {
        zvArray<zvVector4f> points;
        points.reserve(144);
        for (int a = 0; a < 12; ++a)
        {
            for (int b = 0; b < 12; ++b)
            {
                zvVector4f p;
                p.setAddMul(centre, gridDirection(a, b), zvSimdReal(r));
                points.pushBack(p);
            }
        }
        zvpBvCompressedMeshShapeTree::appendConvexHullGeometry(points.begin(), points.getSize(), material, geometry);
    }
} // namespace

bool zvpBvCompressedMeshShapeGc::acceptPrimitive(zvUint32 key) const
{
    if (m_includeKeys)
    {
        return contains(*m_includeKeys, key);
    }
    return m_excludeKeys == ZV_NULL || !contains(*m_excludeKeys, key);
}

void zvpBvCompressedMeshShapeGc::convertCustomPrimitive(const zvpBvCompressedMeshShapeBaseQuery& query, int p,
                                                        zvGeometry& geometry) const
{
    const int material = int(query.getDataValue(p));
    const zvUint16* record = query.getCustomRecord(p);
    const int kind = record[0] & 0xF;
    if (kind > zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CYLINDER)
    {
        ZV_ERROR(0x93D510B9, "Not implemented");
        return;
    }
    if (kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_HULL)
    {
        CustomGeometryConverter::convertCustomPrimitive(query, p, geometry);
        return;
    }
    zvAabb box;
    if (!query.m_tree->getCustomPrimitiveAabb(query.m_sectionIndex, p, box))
    {
        return;
    }
    // Eight slots because the four stored vertices of a box are expanded in place to its eight
    // corners; the other kinds handled below fill one or two.
    zvVector4f v[8];
    const int needed = kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_BOX      ? 4
                       : kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_SPHERE ? 1
                                                                                 : 2;
    // A record short of the vertices or the tags its kind uses gives nothing.
    if (query.getCustomPrimitiveVertices(p, box, v, needed) < needed)
    {
        return;
    }
    if (kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_BOX)
    {
        zvpBvCompressedMeshShapeTree::expandBoxCorners(v);
        zvpBvCompressedMeshShapeTree::appendConvexHullGeometry(v, 8, material, geometry);
        return;
    }
    zvReal r;
    // A cylinder keeps its convex radius in tag 0 and its cylinder radius in tag 1; spheres and
    // capsules keep their only radius in tag 0.
    if (!query.getCustomTag(p, kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CYLINDER ? 1 : 0, r))
    {
        return;
    }
    zvVector4f axis;
    axis.setSub(v[1], v[0]);
    // The count is tested too because a sphere decodes just one vertex, so its difference means
    // nothing. The strict comparison keeps a zero-length axis away from normalize.
    const bool hasAxis = needed == 2 && axis.lengthSquared<3>().getReal() > 0.0f;
    if (!hasAxis)
    {
        // A sphere, or a capsule or cylinder whose ends coincide: the sphere around the first.
        appendSphere(v[0], r, material, geometry);
        return;
    }
    axis.normalize<3>();
    const zvQuaternionf q = rotationOnto(axis);
    zvArray<zvVector4f> points;
    if (kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CAPSULE)
    {
        points.reserve(144);
        for (int a = 0; a < 12; ++a)
        {
            for (int b = 0; b < 12; ++b)
            {
                zvVector4f o;
                o.setRotatedDirQuaternion(q, gridDirection(a, b));
                o.mul(zvSimdReal(r));
                zvVector4f point;
                // Splits the sphere of offsets into two caps: one pointing against the axis (dot
                // -0.5, say) goes to the end v[0], one along it to v[1]. The hull of both caps
                // then closes the side between them.
                point.setAdd(o, std::signbit(o.dot<3>(axis).getReal()) ? v[0] : v[1]);
                points.pushBack(point);
            }
        }
    }
    else
    {
        points.reserve(24);
        for (int k = 0; k < 12; ++k)
        {
            const zvReal theta = zvReal(k) * 3.14159265f / 6.0f;
            zvVector4f o;
            // The circle lies in the XY plane, in steps of 30 degrees (k = 3 gives 90), and q
            // turns its +Z normal onto the axis. Both ends get the same offsets, so the two rims
            // line up.
            o.setRotatedDirQuaternion(q, zvVector4f(r * std::cos(theta), r * std::sin(theta), 0.0f, 0.0f));
            zvVector4f point;
            point.setAdd(v[0], o);
            points.pushBack(point);
            point.setAdd(v[1], o);
            points.pushBack(point);
        }
    }
    zvpBvCompressedMeshShapeTree::appendConvexHullGeometry(points.begin(), points.getSize(), material, geometry);
}
