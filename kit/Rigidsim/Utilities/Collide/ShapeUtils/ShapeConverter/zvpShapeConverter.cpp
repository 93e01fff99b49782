#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeHierarchyWalker.h>

namespace
{
    const int SPHERE_STEPS = 8;
    const int ROUND_SIDES = 12;

    void place(const zvQsTransformf& t, const zvVector4f& p, zvVector4f& out)
    {
        zvpShapeHierarchyWalker::placePoint(t, p, out);
        out.setComponent(3, 0.0f);
    }

    /// Appends the leaf's own geometry placed by t.
    void appendPlaced(const zvGeometry& leaf, const zvQsTransformf& t, zvGeometry& out)
    {
        const int base = out.m_vertices.getSize();
        for (int i = 0; i < leaf.m_vertices.getSize(); ++i)
        {
            zvVector4f p;
            place(t, leaf.m_vertices[i], p);
            out.m_vertices.pushBack(p);
        }
        for (int i = 0; i < leaf.m_triangles.getSize(); ++i)
        {
            zvGeometry::Triangle tri = leaf.m_triangles[i];
            tri.m_a += base;
            tri.m_b += base;
            tri.m_c += base;
            out.m_triangles.pushBack(tri);
        }
    }

    void boxOf(const zvpShape* shape, zvGeometry& out)
    {
        zvTransformf identity;
        identity.setIdentity();
        zvAabb box;
        shape->getAabb(identity, 0.0f, box);
        if (!box.isValid())
        {
            return;
        }
        zvVector4f centre, half;
        centre.setAdd(box.m_min, box.m_max);
        centre.mul(zvSimdReal(0.5f));
        half.setSub(box.m_max, box.m_min);
        half.mul(zvSimdReal(0.5f));
        zvGeometryUtils::createBoxGeometry(centre, half, &out);
    }

    void hullOf(const zvVector4f* points, int n, zvGeometry& out)
    {
        if (n <= 0)
        {
            return;
        }
        zvgpConvexHull hull;
        zvgpConvexHull::BuildConfig config;
        config.m_acceptLowerDimension = true;
        const int dimension = hull.buildFromPoints(points, n, config);
        if (dimension >= 2)
        {
            hull.generateGeometry(zvgpConvexHull::SOURCE_VERTICES, out, -1, dimension == 2);
        }
    }

    void leafGeometry(const zvpShape* shape, zvGeometry& out)
    {
        using namespace zvcdShapeType;
        switch (shape->getType())
        {
        case SPHERE:
            zvGeometryUtils::createSphereGeometry(zvVector4f(0, 0, 0, 0),
                                                  static_cast<const zvpSphereShape*>(shape)->getRadius(),
                                                  SPHERE_STEPS, &out);
            return;
        case CAPSULE:
        {
            const zvpCapsuleShape* c = static_cast<const zvpCapsuleShape*>(shape);
            zvTransformf identity;
            identity.setIdentity();
            zvGeometryUtils::createCapsuleGeometry(c->getVertex(0), c->getVertex(1), c->getRadius(), 1, ROUND_SIDES,
                                                   identity, out);
            return;
        }
        case CYLINDER:
        {
            const zvpCylinderShape* c = static_cast<const zvpCylinderShape*>(shape);
            zvGeometryUtils::createCylinderGeometry(c->getVertex(1), c->getVertex(0), c->getCylinderRadius(),
                                                    ROUND_SIDES, 1, out);
            return;
        }
        case TRIANGLE:
        {
            const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(shape);
            for (int i = 0; i < 3; ++i)
            {
                zvVector4f v = t->getVertex(i);
                v.setComponent(3, 0.0f);
                out.m_vertices.pushBack(v);
            }
            zvGeometry::Triangle tri;
            tri.set(0, 1, 2);
            out.m_triangles.pushBack(tri);
            return;
        }
        case BOX:
            boxOf(shape, out);
            return;
        case CONVEX_VERTICES:
        {
            const int n = shape->getNumCollisionSpheres();
            zvArray<zvSphere> spheres;
            spheres.setSize(n);
            if (spheres.getSize() == n && n > 0)
            {
                const zvSphere* s = shape->getCollisionSpheres(spheres.begin());
                zvArray<zvVector4f> points;
                for (int i = 0; i < n; ++i)
                {
                    zvVector4f p = s[i].getPosition();
                    p.setComponent(3, 0.0f);
                    points.pushBack(p);
                }
                hullOf(points.begin(), points.getSize(), out);
                points.clearAndDeallocate();
            }
            spheres.clearAndDeallocate();
            return;
        }
        default:
            boxOf(shape, out);
            return;
        }
    }

    /// Appends every leaf's triangles placed by the walk's transform.
    class GeometryWalker : public zvpShapeHierarchyWalker
    {
    public:
        explicit GeometryWalker(zvGeometry& out) : m_out(out) {}
        int visitLeaf(const zvpShape* shape, const zvQsTransformf& transform) override
        {
            zvGeometry leaf;
            leafGeometry(shape, leaf);
            appendPlaced(leaf, transform, m_out);
            return CONTINUE;
        }
        zvGeometry& m_out;
    };

    /// False when every triangle is flat to a line or a point (a sphere of radius 0, a
    /// cylinder whose ends meet): such a geometry shows nothing.
    bool hasArea(const zvGeometry& geometry)
    {
        for (int i = 0; i < geometry.m_triangles.getSize(); ++i)
        {
            const zvGeometry::Triangle& t = geometry.m_triangles[i];
            zvVector4f ab, ac, normal;
            ab.setSub(geometry.m_vertices[t.m_b], geometry.m_vertices[t.m_a]);
            ac.setSub(geometry.m_vertices[t.m_c], geometry.m_vertices[t.m_a]);
            normal.setCross(ab, ac);
            if (normal.lengthSquared<3>().getReal() > 0.0f)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

zvGeometry* zvpShapeConverter::convertShapeToGeometry(const zvpShape* shape)
{
    zvGeometry* result = new zvGeometry();
    if (shape != ZV_NULL)
    {
        zvQsTransformf identity;
        identity.setIdentity();
        GeometryWalker walker(*result);
        zvpShapeHierarchyWalker::walk(shape, walker, identity);
    }
    if (result->m_vertices.getSize() == 0 || !result->isValid() || !hasArea(*result))
    {
        ZV_WARN(0x06F7A9E3, "Appending geometries failed.");
        result->removeReference();
        return ZV_NULL;
    }
    return result;
}

zvGeometry* zvpShapeConverter::cloneGeometry(const zvGeometry& geometry)
{
    zvGeometry* copy = new zvGeometry();
    if (copy->appendGeometry(geometry).isFailure())
    {
        copy->removeReference();
        return ZV_NULL;
    }
    return copy;
}
