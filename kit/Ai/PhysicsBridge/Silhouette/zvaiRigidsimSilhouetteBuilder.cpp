#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimSilhouetteBuilder.h>

#include <Ai/Pathfinding/Dynamic/Silhouette/SilhouetteGenerator/PhysicsBodyBase/zvaiPhysicsBodySilhouetteGeneratorBase.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include <cmath>

namespace
{
    typedef zvaiPhysicsBodySilhouetteGeneratorBase Points;

    void appendPlaced(const zvQsTransformf& t, const zvVector4f* points, int n, zvArray<zvVector4f>& out)
    {
        const int base = out.getSize();
        out.setSize(base + n);
        if (out.getSize() != base + n)
        {
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            zvpShapeHierarchyWalker::placePoint(t, points[i], out[base + i]);
        }
    }

    /// Six points r above and below the corners along the unit normal of (c - b) x (a - c).
    void trianglePoints(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, float r,
                        zvArray<zvVector4f>& out)
    {
        zvVector4f cb, ac, n;
        cb.setSub(c, b);
        ac.setSub(a, c);
        n.setCross(cb, ac);
        n.normalize<3, ZV_ACCURACY_FULL>();
        zvVector4f rn;
        rn.setMul(n, zvSimdReal(r));
        out.setSize(6);
        if (out.getSize() != 6)
        {
            return;
        }
        const zvVector4f* corners[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
        {
            out[2 * i].setAdd(*corners[i], rn);
            out[2 * i + 1].setSub(*corners[i], rn);
        }
    }

    void cylinderPoints(const zvpCylinderShape* cylinder, zvArray<zvVector4f>& out)
    {
        const zvVector4f& a = cylinder->getVertex(0);
        const zvVector4f& b = cylinder->getVertex(1);
        const float r = cylinder->getCylinderRadius();
        zvVector4f axis;
        axis.setSub(b, a);
        axis.setComponent(3, 0.0f);
        axis.normalize<3, ZV_ACCURACY_FULL>();
        if (axis.lengthSquared<3>().getReal() < 0.5f)
        {
            zvVector4f radius;
            radius.setAll(r);
            Points::buildSpherePoints(a, radius, out);
            return;
        }
        // The polygons' inscribed circles have the cylinder's radius.
        const float outer = r / std::cos(20.0f * 3.14159265358979f / 180.0f);
        zvVector4f u;
        zvVector4Util::computeUnitPerpendicular(axis, u);
        zvQuaternionf turn;
        turn.setAxisAngle(axis, 2.0f * 3.14159265358979f / 9.0f);
        out.setSize(18);
        if (out.getSize() != 18)
        {
            return;
        }
        for (int i = 0; i < 9; ++i)
        {
            zvVector4f d;
            d.setMul(u, zvSimdReal(outer));
            out[2 * i].setAdd(a, d);
            out[2 * i + 1].setAdd(b, d);
            zvVector4f next;
            next.setRotatedDirQuaternion(turn, u);
            u = next;
        }
    }
} // namespace

int zvaiSilhouetteHierarchyWalker::visitLeaf(const zvpShape* shape, const zvQsTransformf& transform)
{
    if (shape->getType() > zvcdShapeType::CONVEX_VERTICES)
    {
        ZV_WARN(0x2C8E4F1A, "Unsupported leaf shape type. Getting OBB instead");
        zvTransformf identity;
        identity.setIdentity();
        zvAabb box;
        shape->getAabb(identity, 0.0f, box);
        zvVector4f corners[8];
        for (int k = 0; k < 8; ++k)
        {
            corners[k].set(k & 1 ? box.m_max.getComponent(0) : box.m_min.getComponent(0),
                           k & 2 ? box.m_max.getComponent(1) : box.m_min.getComponent(1),
                           k & 4 ? box.m_max.getComponent(2) : box.m_min.getComponent(2), 0.0f);
        }
        appendPlaced(transform, corners, 8, *m_points);
        m_sizes->pushBack(8);
        return CONTINUE;
    }
    zvArray<zvVector4f> local;
    zvaiRigidsimSilhouetteBuilder::getConvexShapePoints(shape, local);
    appendPlaced(transform, local.begin(), local.getSize(), *m_points);
    m_sizes->pushBack(local.getSize());
    local.clearAndDeallocate();
    return CONTINUE;
}

int zvaiRigidsimSilhouetteBuilder::getSilhouettePoints(const zvpShape* shape, const zvQsTransformf& transform,
                                                       zvArray<zvVector4f>& pointsOut, zvArray<int>& sizesOut)
{
    zvaiSilhouetteHierarchyWalker walker(&pointsOut, &sizesOut);
    return walkShapeHierarchy(shape, walker, transform);
}

int zvaiRigidsimSilhouetteBuilder::walkShapeHierarchy(const zvpShape* shape, zvpShapeHierarchyWalker& walker,
                                                      const zvQsTransformf& transform)
{
    return zvpShapeHierarchyWalker::walk(shape, walker, transform);
}

void zvaiRigidsimSilhouetteBuilder::getConvexShapePoints(const zvpShape* shape, zvArray<zvVector4f>& pointsOut)
{
    using namespace zvcdShapeType;
    const int type = shape->getType();
    switch (type)
    {
    case SPHERE:
    {
        zvVector4f radius;
        radius.setAll(static_cast<const zvpSphereShape*>(shape)->getRadius());
        Points::buildSpherePoints(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), radius, pointsOut);
        return;
    }
    case CYLINDER:
        cylinderPoints(static_cast<const zvpCylinderShape*>(shape), pointsOut);
        return;
    case TRIANGLE:
    {
        const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(shape);
        trianglePoints(t->getVertex(0), t->getVertex(1), t->getVertex(2), t->getRadius() + 0.01f, pointsOut);
        return;
    }
    case CAPSULE:
    {
        const zvpCapsuleShape* c = static_cast<const zvpCapsuleShape*>(shape);
        zvVector4f radius;
        radius.setAll(c->getRadius());
        Points::buildCapsulePoints(c->getVertex(0), c->getVertex(1), radius, pointsOut);
        return;
    }
    case BOX:
    case CONVEX_VERTICES:
    {
        const int n = shape->getNumCollisionSpheres();
        zvArray<zvSphere> spheres;
        spheres.setSize(n);
        pointsOut.setSize(n);
        if (spheres.getSize() != n || pointsOut.getSize() != n)
        {
            spheres.clearAndDeallocate();
            return;
        }
        const zvSphere* s = shape->getCollisionSpheres(spheres.begin());
        for (int i = 0; i < n; ++i)
        {
            pointsOut[i] = s[i].getPositionAndRadius();
        }
        spheres.clearAndDeallocate();
        if (n >= 1 && n <= 3)
        {
            ZV_ASSERT(0x1E55D0A3, type == CONVEX_VERTICES, "shapeType == zvcdShapeType::CONVEX_VERTICES");
            const zvVector4f a = pointsOut[0];
            zvVector4f radius;
            radius.setAll(a.getComponent(3));
            if (n == 1)
            {
                Points::buildSpherePoints(a, radius, pointsOut);
            }
            else if (n == 2)
            {
                const zvVector4f b = pointsOut[1];
                Points::buildCapsulePoints(a, b, radius, pointsOut);
            }
            else
            {
                const zvVector4f b = pointsOut[1];
                const zvVector4f c = pointsOut[2];
                trianglePoints(a, b, c, radius.getComponent(0), pointsOut);
            }
        }
        return;
    }
    default:
        ZV_WARN(0x6D1F03B2, "Unhandled case.");
        return;
    }
}
