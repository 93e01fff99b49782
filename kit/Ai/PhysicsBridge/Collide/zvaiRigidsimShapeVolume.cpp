/*
 * Treats a physics shape under a transform as a volume: it finds which points lie inside, gives
 * the bounds and hands out a triangle mesh. The constructor converts the shape once and applies
 * the transform to the mesh's vertices, while point and bounds queries go to the shape itself and
 * pass the transform along. Point queries need a collision dispatcher, which comes from the
 * constructor or setCollisionDispatcher(), or is made when first needed. Shape and dispatcher are
 * held by reference and released in the destructor.
 */
#include <Ai/PhysicsBridge/Collide/zvaiRigidsimShapeVolume.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiRigidsimShapeVolume Volume;
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;
    // Shape, transform and mesh are saved but the dispatcher is not, which is why
    // calcPointsInside() has to cope with a null one.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Volume, m_dispatcher, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Volume, m_shape, POINTER, STRUCT, &zvpShapeClass),
        ZV_MEMBER(Volume, m_shapeTransform, TRANSFORM, VOID),
        ZV_MEMBER(Volume, m_geometry, STRUCT, VOID, &zvGeometryClass),
    };

    // Transform wrappers hand the question to their child, containers need every child to be
    // solid, and a type not listed counts as not solid. Depth starts at 0 and grows with each
    // nesting: a shape at depth 64 is still examined, one at 65 is answered with false. This
    // bounds the recursion even if shapes were to contain each other in a circle.
    bool isSolidShape(const zvpShape* shape, int depth)
    {
        using namespace zvcdShapeType;
        if (shape == ZV_NULL || depth > 64)
        {
            return false;
        }
        switch (shape->getType())
        {
        case SPHERE:
        case CYLINDER:
        case BOX:
        case CAPSULE:
        case CONVEX_VERTICES:
        case CONVEX:
        case CONVEX_PIECE:
        case MULTI_SPHERE:
        case SPHERE_REP:
            return true;
        case CONVEX_TRANSLATE:
        case CONVEX_TRANSFORM:
            return isSolidShape(static_cast<const zvpConvexTransformShapeBase*>(shape)->getChildShape(), depth + 1);
        case TRANSFORM:
            return isSolidShape(static_cast<const zvpTransformShape*>(shape)->getChildShape(), depth + 1);
        case EXTENDED_MESH:
            // A single triangle subpart is enough to make the mesh count as not solid.
            return static_cast<const zvpExtendedMeshShape*>(shape)->getNumTrianglesSubparts() == 0;
        case TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
        case TRI_SAMPLED_HEIGHT_FIELD_BV_TREE:
        case LIST:
        case TAZU:
        case COLLECTION:
        case BV_TREE:
        case CONVEX_LIST:
        case BV:
        {
            const zvpShapeContainer* container = shape->getContainer();
            // Without a container the children cannot be walked, so nothing shows that the shape
            // is solid.
            if (container == ZV_NULL)
            {
                return false;
            }
            // The children of this level share one buffer, so each is examined to the end before
            // the next is fetched. A recursive call brings its own buffer and leaves this one
            // alone.
            zvpShapeBufferStorage buffer;
            for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY;
                 key = container->getNextKey(key))
            {
                if (!isSolidShape(container->getChildShape(key, buffer), depth + 1))
                {
                    return false;
                }
            }
            // An empty container ends up here as well: its first key is already invalid, so it
            // counts as solid.
            return true;
        }
        default:
            return false;
        }
    }
} // namespace

ZV_CLASS_RECORD(zvaiRigidsimShapeVolume, Volume, &zvaiVolumeClass, 2, 0, ZV_NULL, s_members, ZV_NULL);

ZV_TYPE_INFO(zvaiRigidsimShapeVolume, zvaiRigidsimShapeVolume, zvaiRigidsimShapeVolume_finishCtor,
             zvaiRigidsimShapeVolume_cleanup);

void zvaiRigidsimShapeVolume_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiRigidsimShapeVolume>(object, finishFlag);
}

void zvaiRigidsimShapeVolume_cleanup(void* object)
{
    zvCleanupInPlace<zvaiRigidsimShapeVolume>(object);
}

const void* zvaiRigidsimShapeVolume_getVtable()
{
    return zvVtableOf<zvaiRigidsimShapeVolume>();
}

const zvClass* zvaiRigidsimShapeVolume::getReflectedClass() const
{
    return &zvaiRigidsimShapeVolumeClass;
}

// A null shape is answered with false.
bool zvaiRigidsimShapeVolume::isSolid(const zvpShape* shape)
{
    return isSolidShape(shape, 0);
}

// Shape and dispatcher may both be null. A shape that is not solid only draws a warning, and the
// volume is built all the same.
zvaiRigidsimShapeVolume::zvaiRigidsimShapeVolume(zvpCollisionDispatcher* dispatcher, const zvTransformf& shapeTransform,
                                                 const zvpShape* shape)
    : m_dispatcher(dispatcher), m_shape(shape), m_shapeTransform(shapeTransform)
{
    if (dispatcher != ZV_NULL)
    {
        dispatcher->addReference();
    }
    if (shape != ZV_NULL)
    {
        shape->addReference();
    }
    if (!isSolid(shape))
    {
        ZV_WARN(0x47D2C6B1, "Trying to use a shape in zvaiRigidsimShapeVolume that contains triangles. This might not "
                            "give the expected results, as the inside of a triangle or triangle mesh isn't "
                            "well-defined.");
    }
    if (zvGeometry* geometry = shape != ZV_NULL ? zvpShapeConverter::convertShapeToGeometry(shape) : ZV_NULL)
    {
        // Swapping takes over the arrays without copying them, after which the temporary geometry
        // can be released. When there is no shape or the conversion gives nothing, there are no
        // vertices to transform below.
        m_geometry.m_vertices.swap(geometry->m_vertices);
        m_geometry.m_triangles.swap(geometry->m_triangles);
        geometry->removeReference();
    }
    for (int i = 0; i < m_geometry.m_vertices.getSize(); ++i)
    {
        zvVector4f p;
        // The mesh is kept with the transform applied: under a translation of (10, 0, 0) the
        // vertex (1, 2, 3) becomes (11, 2, 3). Code reading m_geometry must not apply
        // m_shapeTransform again.
        p.setTransformedPos(m_shapeTransform, m_geometry.m_vertices[i]);
        m_geometry.m_vertices[i] = p;
    }
}

zvaiRigidsimShapeVolume::~zvaiRigidsimShapeVolume()
{
    if (m_shape != ZV_NULL)
    {
        m_shape->removeReference();
    }
    if (m_dispatcher != ZV_NULL)
    {
        m_dispatcher->removeReference();
    }
}

// The new dispatcher is referenced before the old one is released, so passing the current one
// again cannot destroy it in between. Null is accepted; the next point query then makes a default
// dispatcher.
void zvaiRigidsimShapeVolume::setCollisionDispatcher(zvpCollisionDispatcher* dispatcher)
{
    if (dispatcher != ZV_NULL)
    {
        dispatcher->addReference();
    }
    if (m_dispatcher != ZV_NULL)
    {
        m_dispatcher->removeReference();
    }
    m_dispatcher = dispatcher;
}

// Without a shape the result is the empty box. The bounds are computed from the shape on each
// call, not from the stored mesh.
void zvaiRigidsimShapeVolume::getAabb(zvAabb& aabbOut) const
{
    aabbOut.setEmpty();
    if (m_shape != ZV_NULL)
    {
        m_shape->getAabb(m_shapeTransform, 0.0f, aabbOut);
    }
}

// Tests each point as a sphere of radius 0 against the shape. Bits are set for points inside and
// never cleared for points outside, so a caller who wants this volume's answer alone has to pass a
// cleared field, and one who keeps earlier bits gathers a union.
void zvaiRigidsimShapeVolume::calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const
{
    // Points past the field have no bit to set.
    numPoints = zvMin2(numPoints, insideInOut.getSize());
    // After the clamp above, 10 points with a field of 8 bits means that the first 8 are tested.
    if (m_shape == ZV_NULL || numPoints <= 0)
    {
        return;
    }
    if (m_dispatcher == ZV_NULL)
    {
        ZV_WARN_ONCE(0x5B8E1D04, "zvaiRigidsimShapeVolume does not support serialization of the collision dispatcher. "
                                 "Creating a default one instead. This can be avoided by calling "
                                 "zvaiRigidsimShapeVolume::setCollisionDispatcher() first.");
        // Stored in the member, so later calls reuse it and the destructor releases it. The agents
        // have to be registered before the penetration function is looked up below.
        m_dispatcher = new zvpCollisionDispatcher(&zvpNullAgent::createNullAgent, ZV_NULL);
        zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
    }

    // The probe is reference-counted and owned by this call, so each return from here on has to
    // release it.
    zvpSphereShape* probe = new zvpSphereShape(0.0f);
    zvpNullCollisionFilter filter;
    zvpCollisionInput input;
    input.m_filter = &filter;
    input.m_dispatcher = m_dispatcher;
    input.m_tolerance = 0.001f;

    zvAabb box;
    // The bounds are taken once for all points and serve as a cheap test ahead of the collision
    // query.
    getAabb(box);

    // As unsigned numbers, negative types become very large, so a single comparison guards both
    // ends of the tables.
    const unsigned typeA = unsigned(m_shape->getType());
    const unsigned typeB = unsigned(probe->getType());
    // A type past the dispatcher's tables would be read out of bounds: leave the bits as they are.
    if (typeA >= unsigned(zvcdShapeType::MAX_SHAPE_TYPE) || typeB >= unsigned(zvcdShapeType::MAX_SHAPE_TYPE))
    {
        ZV_ASSERT(0x2D4E6A17, typeA < unsigned(zvcdShapeType::MAX_SHAPE_TYPE),
                  "unsigned(typeA) < ZV_MAX_SHAPE_TYPE\nYou can only access types between [0.." << 34 << "]");
        ZV_ASSERT(0x2D4E6A18, typeB < unsigned(zvcdShapeType::MAX_SHAPE_TYPE),
                  "unsigned(typeB) < ZV_MAX_SHAPE_TYPE\nYou can only access types between [0.." << 34 << "]");
        probe->removeReference();
        return;
    }
    // One lookup serves all points, as the pair of types does not change. The volume's type comes
    // first and the probe's second, the order in which the bodies are passed in the loop.
    const zvpCollisionDispatcher::GetPenetrationsFunc penetrations =
        m_dispatcher->getAgent2Funcs(zvpShapeType(typeA), zvpShapeType(typeB), false).m_getPenetrationsFunc;
    if (penetrations == ZV_NULL)
    {
        ZV_WARN(0x61C03B9E, "We need a function to find the distance");
        probe->removeReference();
        return;
    }

    const zvpCdBody volumeBody(m_shape, &m_shapeTransform);
    for (int i = 0; i < numPoints; ++i)
    {
        const zvVector4f& p = points[i];
        // The limits are inclusive: in a box from 0 to 2, a component of 2 goes on to the exact
        // test and 2.1 is skipped. A NaN component fails the comparisons and is skipped too.
        bool inBox = true;
        for (int k = 0; k < 3; ++k)
        {
            inBox = inBox && box.m_min.getComponent(k) <= p.getComponent(k) &&
                    p.getComponent(k) <= box.m_max.getComponent(k);
        }
        if (!inBox)
        {
            continue;
        }
        zvTransformf probeTransform;
        probeTransform.setIdentity();
        probeTransform.setTranslation(p);
        const zvpCdBody probeBody(probe, &probeTransform);
        // Made anew for each point, so that a hit recorded for one cannot mark the next as inside.
        zvpFlagCdBodyPairCollector collector;
        penetrations(volumeBody, probeBody, input, collector);
        if (collector.m_earlyOut != 0)
        {
            insideInOut.set(i);
        }
    }
    probe->removeReference();
}

// The mesh already has the transform applied. The result of the append is passed on, so the caller
// can tell when it failed.
zvResult zvaiRigidsimShapeVolume::getGeometry(zvGeometry& geometryOut) const
{
    // Appends after what the caller holds, moving the triangles' corners up by its vertex count.
    return geometryOut.appendGeometry(m_geometry);
}

// The corners are ignored, so a false answer does not tell that the triangle lies outside the
// volume.
bool zvaiRigidsimShapeVolume::containsTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&) const
{
    return false;
}
