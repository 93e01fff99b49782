#pragma once

// Abstract base of the list, mesh and height-field collections: a shape that
// is also a container of children. Boxes, ray casts and projections iterate
// over the children; subclasses supply the keys and getChildShape.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

class zvpShapeCollection : public zvpShape, public zvpShapeContainer
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpShapeCollection(zvFinishFlag f) : zvpShape(f), zvpShapeContainer() {}
    enum CollectionType
    {
        COLLECTION_LIST = 0,
        COLLECTION_EXTENDED_MESH = 1,
        COLLECTION_TRISAMPLED_HEIGHTFIELD = 2,
        COLLECTION_USER = 3,
        COLLECTION_SIMPLE_MESH = 4,
        COLLECTION_MESH_SHAPE = 5,
        COLLECTION_COMPRESSED_MESH = 6,
        COLLECTION_MAX = 7
    };

    zvpShapeCollection(zvcdShapeType::ShapeTypeEnum type = zvcdShapeType::COLLECTION,
                       CollectionType collectionType = COLLECTION_USER);

    /// Union of the children's boxes; the inverted box (+max, -max) without children.
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// The nearest child hit, with that child's key at this level of the path.
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;

    const zvpShapeContainer* getContainer() const override { return this; }
    /// The largest projection of the children; -3.40282e38 without children.
    zvReal getMaximumProjection(const zvVector4f& direction) const override;

    /// Welding set-up; collections that do not weld assert "Shape does not support welding.".
    virtual void initWeldingInfo(zvpWeldingUtility::WeldingType weldingType);
    /// Failure when the word is not kept: its storage was refused, or key names no triangle. A child
    /// that carries no word of the collection by design succeeds with nothing stored.
    virtual zvResult setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo);

    bool isWeldingEnabled() const override { return !m_disableWelding; }

    bool m_disableWelding;
    /// A CollectionType.
    zvUint8 m_collectionType;
};
static_assert(sizeof(zvpShapeCollection) == 40, "zvpShapeCollection layout (64-bit)");
