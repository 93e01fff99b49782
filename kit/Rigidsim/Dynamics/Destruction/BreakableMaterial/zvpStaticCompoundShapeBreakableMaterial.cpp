/*
 * Translates between the shape keys of a static compound, its instances and their sub-materials,
 * and switches instances off. The instance index sits above getNumSubShapeBits() bits of a key and
 * the child's own key below them, so going from key to id is a plain shift. Methods that touch the
 * shape first ask accessShape for the accessor and leave early on null. The accessor is one atomic
 * pointer shared by all materials of this class, so installing another affects them all at once.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpStaticCompoundShapeBreakableMaterial.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>

#include <atomic>

namespace
{
    /// The kit's own static compound shape, reached directly.
    class CompoundAccess final : public zvpStaticCompoundShapeBreakableMaterial::ShapeAccess
    {
    public:
        // Being constexpr, it allows the constinit object below.
        constexpr CompoundAccess() = default;
        static const zvpStaticCompoundShape& of(const zvpShape* s)
        {
            // The cast is unchecked and relies on accessShape having tested for STATIC_COMPOUND
            // beforehand.
            return *static_cast<const zvpStaticCompoundShape*>(s);
        }
        int getNumInstances(const zvpShape* shape) const override { return of(shape).getInstances().getSize(); }
        int getNumInstanceExtraInfos(const zvpShape* shape) const override
        {
            return of(shape).m_instanceExtraInfos.getSize();
        }
        zvUint16 getInstanceExtraInfo(const zvpShape* shape, int instanceId) const override
        {
            return of(shape).getInstanceExtraInfo(instanceId);
        }
        const zvpShape* getInstanceShape(const zvpShape* shape, int instanceId) const override
        {
            return of(shape).getInstances()[instanceId].getShape();
        }
        void setInstanceEnabled(zvpShape* shape, int instanceId, bool enabled) const override
        {
            static_cast<zvpStaticCompoundShape*>(shape)->setInstanceEnabled(instanceId, enabled);
        }
    };

    // Constant initialisation makes the default accessor usable even from constructors of static
    // objects in other sources.
    constinit const CompoundAccess s_compoundAccess;
    std::atomic<const zvpStaticCompoundShapeBreakableMaterial::ShapeAccess*> s_shapeAccess{&s_compoundAccess};
} // namespace

void zvpStaticCompoundShapeBreakableMaterial::setShapeAccess(const ShapeAccess* access)
{
    // Pairs with the acquire load in getShapeAccess: a thread that sees the new pointer also sees
    // the accessor's contents as written before this store.
    s_shapeAccess.store(access, std::memory_order_release);
}

const zvpStaticCompoundShapeBreakableMaterial::ShapeAccess* zvpStaticCompoundShapeBreakableMaterial::getShapeAccess()
{
    return s_shapeAccess.load(std::memory_order_acquire);
}

const zvpStaticCompoundShapeBreakableMaterial::ShapeAccess*
zvpStaticCompoundShapeBreakableMaterial::accessShape(const zvpShape* shape)
{
    // Loaded once, so the pointer tested is the one returned even if another is installed in
    // between.
    const ShapeAccess* access = getShapeAccess();
    if (!shape || shape->getType() != zvcdShapeType::STATIC_COMPOUND || !access)
    {
        ZV_ASSERT(0x623113be, false, "Failed to access the static compound shape");
        return ZV_NULL;
    }
    return access;
}

zvpStaticCompoundShapeBreakableMaterial::zvpStaticCompoundShapeBreakableMaterial(
    const zvArray<zvpBreakableMaterial*>& subMaterials, zvReal strength)
    : zvpBreakableMultiMaterial(subMaterials, strength)
{
    setMappingType(MAPPING_STATIC_COMPOUND);
}

zvpBreakableMaterial* zvpStaticCompoundShapeBreakableMaterial::duplicate()
{
    return new zvpStaticCompoundShapeBreakableMaterial(*this);
}

void zvpStaticCompoundShapeBreakableMaterial::setMapping()
{
    setMappingType(MAPPING_STATIC_COMPOUND);
}

zvInt16 zvpStaticCompoundShapeBreakableMaterial::getSubShapeMaterialIndex(const zvpShape* shape,
                                                                          zvUint32 subShapeId) const
{
    const ShapeAccess* access = accessShape(shape);
    if (!access)
    {
        return -1;
    }
    // Both counts are tested because the extra infos are an array of their own, which may be
    // shorter than the instances.
    const bool inRange = subShapeId < zvUint32(access->getNumInstances(shape)) &&
                         subShapeId < zvUint32(access->getNumInstanceExtraInfos(shape));
    ZV_ASSERT(0x0017a29c, inRange, "instanceId < m_instances.getSize() && instanceId < m_instanceExtraInfos.getSize()");
    return inRange ? zvInt16(access->getInstanceExtraInfo(shape, int(subShapeId))) : zvInt16(-1);
}

zvUint32 zvpStaticCompoundShapeBreakableMaterial::getSubShapeId(zvpShapeKey key) const
{
    // With 8 bits, key 0x305 belongs to instance 3.
    return key >> getNumSubShapeBits();
}

void zvpStaticCompoundShapeBreakableMaterial::convertShapeKeysToSubShapeIds(zvArray<zvpShapeKey>& keysInOut) const
{
    const int bits = getNumSubShapeBits();
    for (zvpShapeKey& key : keysInOut)
    {
        // Works in place and keeps order and duplicates: two keys of one instance leave the same
        // id twice.
        key >>= bits;
    }
}

void zvpStaticCompoundShapeBreakableMaterial::disableSubShapes(zvpShape* shape, const zvUint16* subMaterialIndices,
                                                               int numSubMaterialIndices)
{
    const ShapeAccess* access = accessShape(shape);
    if (!access)
    {
        return;
    }
    const zvUint32 numInstances = zvUint32(access->getNumInstances(shape));
    forEachSubShapeIdOf(subMaterialIndices, numSubMaterialIndices,
                        [&](zvUint32 instanceId)
                        {
                            ZV_ASSERT(0x0017a29c, instanceId < numInstances, "instanceId < m_instances.getSize()");
                            // An id outside the shape is reported and skipped; the remaining
                            // instances are still switched off.
                            if (instanceId < numInstances)
                            {
                                access->setInstanceEnabled(shape, int(instanceId), false);
                            }
                        });
}

void zvpStaticCompoundShapeBreakableMaterial::getShapeKeysForSubShapes(const zvpShape* shape,
                                                                       const zvUint32* subShapeIds, int numSubShapeIds,
                                                                       ShapeKeyCollector& collector) const
{
    const ShapeAccess* access = accessShape(shape);
    if (!access)
    {
        return;
    }
    const zvUint32 numInstances = zvUint32(access->getNumInstances(shape));
    const int bits = getNumSubShapeBits();
    for (int i = 0; i < numSubShapeIds; ++i)
    {
        const zvUint32 instanceId = subShapeIds[i];
        ZV_ASSERT(0x0017a29c, instanceId < numInstances, "instanceId < m_instances.getSize()");
        if (instanceId >= numInstances)
        {
            continue;
        }
        // With 8 bits, instance 3 has base 0x300, and its child key 0x05 becomes 0x305. The parts
        // are joined by OR, so a child key must fit below the instance bits or it would alter the
        // instance index.
        const zvpShapeKey base = instanceId << bits;
        const zvpShape* child = access->getInstanceShape(shape, int(instanceId));
        const zvpShapeContainer* container = child ? child->getContainer() : ZV_NULL;
        if (!container)
        {
            // A leaf, or an instance without a shape, has no child keys to add, so the base alone
            // stands for it.
            collector.addShapeKey(base);
            continue;
        }
        for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
        {
            collector.addShapeKey(base | key);
        }
    }
}

void zvpStaticCompoundShapeBreakableMaterial::getSubShapeMaterialIndices(const zvpShape* shape,
                                                                         const zvArray<zvUint32>& subShapeIds,
                                                                         zvArray<zvUint16>& indicesOut) const
{
    appendSubShapeMaterialIndices(shape, subShapeIds, indicesOut);
}
