#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

namespace
{
    const int SPHERE_STEPS = 8;
    const int ROUND_SIDES = 12;

    void place(const zvQsTransformf& t, const zvVector4f& p, zvVector4f& out)
    {
        zvVector4f scaled, rotated;
        scaled.setMul(t.m_scale, p);
        rotated.setRotatedDirQuaternion(t.m_rotation, scaled);
        out.setAdd(t.m_translation, rotated);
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

    bool isContainerType(int type)
    {
        using namespace zvcdShapeType;
        return type == TRI_SAMPLED_HEIGHT_FIELD_COLLECTION || type == TRI_SAMPLED_HEIGHT_FIELD_BV_TREE ||
               type == LIST || type == TAZU || type == EXTENDED_MESH || type == COMPRESSED_MESH ||
               type == STATIC_COMPOUND || type == BV_COMPRESSED_MESH || type == COLLECTION || type == BV_TREE ||
               type == CONVEX_LIST || type == TRIANGLE_COLLECTION;
    }

    void convert(const zvpShape* shape, const zvQsTransformf& t, zvGeometry& out, int depth)
    {
        using namespace zvcdShapeType;
        // Shapes nest a few levels; a deeper chain is a cycle in bad data.
        if (shape == ZV_NULL || depth > 64)
        {
            return;
        }
        const int type = shape->getType();
        if (isContainerType(type))
        {
            if (const zvpShapeContainer* container = shape->getContainer())
            {
                zvpShapeBufferStorage buffer;
                for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY;
                     key = container->getNextKey(key))
                {
                    convert(container->getChildShape(key, buffer), t, out, depth + 1);
                }
            }
            return;
        }
        zvQsTransformf placed = t;
        zvVector4f c;
        switch (type)
        {
        case CONVEX_TRANSLATE:
        {
            const zvpConvexTranslateShape* s = static_cast<const zvpConvexTranslateShape*>(shape);
            place(t, s->getTranslation(), placed.m_translation);
            convert(s->getChildShape(), placed, out, depth + 1);
            return;
        }
        case CONVEX_TRANSFORM:
        {
            const zvpConvexTransformShape* s = static_cast<const zvpConvexTransformShape*>(shape);
            const zvQsTransformf& own = s->getQsTransform();
            zvVector4f ownT = own.m_translation;
            ownT.setComponent(3, 0.0f);
            place(t, ownT, placed.m_translation);
            placed.m_rotation.setMul(t.m_rotation, own.m_rotation);
            placed.m_scale.setMul(t.m_scale, own.m_scale);
            convert(s->getChildShape(), placed, out, depth + 1);
            return;
        }
        case TRANSFORM:
        {
            const zvpTransformShape* s = static_cast<const zvpTransformShape*>(shape);
            place(t, s->getTransform().getTranslation(), placed.m_translation);
            placed.m_rotation.setMul(t.m_rotation, s->getRotation());
            convert(s->getChildShape(), placed, out, depth + 1);
            return;
        }
        case BV:
            convert(static_cast<const zvpBvShape*>(shape)->getChildShape(), t, out, depth + 1);
            return;
        case MULTI_SPHERE:
        {
            const zvpMultiSphereShape* s = static_cast<const zvpMultiSphereShape*>(shape);
            for (int j = 0; j < s->getNumSpheres(); ++j)
            {
                zvGeometry sphere;
                zvVector4f centre = s->getSpheres()[j];
                const float radius = centre.getComponent(3);
                centre.setComponent(3, 0.0f);
                zvGeometryUtils::createSphereGeometry(centre, radius, SPHERE_STEPS, &sphere);
                appendPlaced(sphere, t, out);
            }
            return;
        }
        default:
        {
            zvGeometry leaf;
            leafGeometry(shape, leaf);
            appendPlaced(leaf, t, out);
            return;
        }
        }
    }
} // namespace

zvGeometry* zvpShapeConverter::convertShapeToGeometry(const zvpShape* shape)
{
    zvGeometry* result = new zvGeometry();
    if (shape != ZV_NULL)
    {
        zvQsTransformf identity;
        identity.setIdentity();
        convert(shape, identity, *result, 0);
    }
    if (result->m_vertices.getSize() == 0 || !result->isValid())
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
