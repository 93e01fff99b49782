/*
 * Ties a root body to its owner and its broadphase handle through signed byte offsets, and manages
 * the heap blocks of its child-box cache. The constructors point the handle back at the
 * collidable; a record loaded in place gets the same link from finishLoaded. The cache goes from
 * empty to allocated and back: allocation is refused while blocks are held, and the destructor
 * frees what is left. Separately, checkPerformance inspects the root shape and warns about slow
 * set-ups.
 */
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

namespace
{
    /// Keys are allocated in groups of four.
    ZV_FORCE_INLINE int roundedKeys(int n)
    {
        // Adding 3 and clearing the low two bits rounds up: 5 keys become 8, 4 stay 4 and 0 stays
        // 0.
        return (n + 3) & ~3;
    }
} // namespace

zvpCollidable::zvpCollidable(int broadPhaseType, const void* owner)
    : m_ownerOffset(0), m_forceCollideOntoPpu(0), m_shapeSizeOnSpu(0), m_broadPhaseHandle(broadPhaseType),
      m_allowedPenetrationDepth(-1.0f)
{
    setOwnerOffset(m_broadPhaseHandle, this);
    // If the owner is out of reach, the offset keeps the 0 set above, so the collidable stays its
    // own owner.
    setOwner(owner);
}

zvpCollidable::zvpCollidable(const zvpShape* shape, const zvTransformf* transform, int broadPhaseType)
    : zvpCdBody(shape, transform), m_ownerOffset(0), m_forceCollideOntoPpu(FORCE_PPU_SHAPE_UNCHECKED),
      m_shapeSizeOnSpu(0), m_broadPhaseHandle(broadPhaseType), m_allowedPenetrationDepth(-1.0f)
{
    setOwnerOffset(m_broadPhaseHandle, this);
}

zvpCollidable::~zvpCollidable()
{
    // Tested first because freeBoundingVolumeData asserts when there is nothing to free.
    if (m_boundingVolumeData.m_childShapeAabbs)
        freeBoundingVolumeData();
}

bool zvpCollidable::setOwner(const void* owner)
{
    const zvLong offset =
        owner ? zvLong(reinterpret_cast<const char*>(owner) - reinterpret_cast<const char*>(this)) : 0;
    // The range is that of the signed byte the offset is stored in. An owner starting 16 bytes
    // before the collidable gives -16, which getOwner adds back to this. A refused owner leaves
    // the previous offset in place.
    if (offset < -128 || offset > 127)
    {
        ZV_ASSERT(0x2a4bdd3f, false, "The owner of a collidable must lie within 128 bytes of it.");
        return false;
    }
    m_ownerOffset = zvInt8(offset);
    return true;
}

bool zvpCollidable::setOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner)
{
    return handle.setOwner(owner);
}

bool zvpCollidable::checkBoundingVolumeData() const
{
    const BoundingVolumeData& d = m_boundingVolumeData;
    const bool any = d.m_childShapeAabbs || d.m_childShapeKeys || d.m_capacityChildShapeAabbs;
    // Both pointers and the capacity must be set together or be clear together; a mix means the
    // cache was only partly filled or partly reset.
    const bool all = d.m_childShapeAabbs && d.m_childShapeKeys && d.m_capacityChildShapeAabbs;
    ZV_ASSERT(0xAD808121, any == all, "BoundingVolumeData sub-allocations incorrect");
    return any == all;
}

bool zvpCollidable::allocateBoundingVolumeData(int numChildren)
{
    BoundingVolumeData& d = m_boundingVolumeData;
    checkBoundingVolumeData();
    // Existing blocks must be freed first, since overwriting the pointers would leak them. The
    // refusal leaves the cache unchanged.
    if (d.m_childShapeAabbs)
    {
        ZV_ASSERT(0xAD808123, false, "Structure already has allocation.");
        return false;
    }
    // The count is stored in 16 bits: a larger one would allocate more than it records.
    if (numChildren < 0 || numChildren > MAX_CACHED_CHILDREN)
    {
        ZV_ASSERT(0xAD808124, false,
                  "Too many child shapes (maximum = 2^16). Did you forget to wrap a shape collection with a TAZU?");
        return false;
    }
    d.m_numChildShapeAabbs = zvUint16(numChildren);
    d.m_capacityChildShapeAabbs = zvUint16(numChildren);
    // Zero children succeed without blocks: pointers and capacity all stay clear, which
    // checkBoundingVolumeData accepts as empty.
    if (numChildren == 0)
        return true;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    d.m_childShapeAabbs = static_cast<zvAabbUint32*>(heap.allocateBlock(numChildren * int(sizeof(zvAabbUint32))));
    // Only the key block is rounded up; the recorded capacity stays the unrounded count, so
    // freeing has to repeat the rounding.
    d.m_childShapeKeys =
        static_cast<zvpShapeKey*>(heap.allocateBlock(roundedKeys(numChildren) * int(sizeof(zvpShapeKey))));
    return true;
}

void zvpCollidable::freeBoundingVolumeData()
{
    BoundingVolumeData& d = m_boundingVolumeData;
    checkBoundingVolumeData();
    if (!d.m_childShapeAabbs)
    {
        ZV_ASSERT(0xAF35FE31, false, "Deallocating non-existent structure.");
        return;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // The sizes handed back must equal those requested at allocation. They are therefore computed
    // from the capacity, not from the current number of boxes, and before the capacity is cleared
    // below.
    heap.freeBlock(d.m_childShapeAabbs, d.m_capacityChildShapeAabbs * int(sizeof(zvAabbUint32)));
    if (d.m_childShapeKeys)
        heap.freeBlock(d.m_childShapeKeys, roundedKeys(d.m_capacityChildShapeAabbs) * int(sizeof(zvpShapeKey)));
    // Clearing all four fields returns the cache to its empty state, so it can be allocated again
    // and the destructor skips it.
    d.m_childShapeAabbs = ZV_NULL;
    d.m_childShapeKeys = ZV_NULL;
    d.m_numChildShapeAabbs = 0;
    d.m_capacityChildShapeAabbs = 0;
}

bool zvpCollidable::checkPerformance() const
{
    const zvpShape* shape = getShape();
    // Without a shape there is nothing to inspect; the result is false although no warning is
    // issued.
    if (!shape)
        return false;
    constexpr int MANY_CHILDREN = 100;
    const zvpShapeContainer* container = shape->getContainer();
    // A shape without a container counts as having no children, so it cannot trigger the warnings
    // that depend on the count.
    const int children = container ? container->getNumChildShapes() : 0;
    const void* self = this;
    bool quiet = true;
    switch (shape->getType())
    {
    case zvcdShapeType::LIST:
        // The limit is exclusive: 100 children pass silently, 101 warn.
        if (children > MANY_CHILDREN)
        {
            ZV_WARN(0x2FF8C16C, "Collidable at address "
                                    << self << " has an zvpListShape with > " << MANY_CHILDREN
                                    << " children.\nThis can cause a significant performance loss when the "
                                       "shape is collided e.g. with another complex zvpListShape.\nWhen using "
                                       "zvpListShape with many children consider using building an "
                                       "zvpTazuBvTreeShape around it.\n");
            quiet = false;
        }
        break;
    case zvcdShapeType::TRIANGLE_COLLECTION:
        if (children > MANY_CHILDREN)
        {
            ZV_WARN(0x2FF8C16E,
                    "Collidable at address "
                        << self
                        << " has a mesh shape.\nThis can cause a significant performance loss.\nThe collection of "
                           "triangle shapes (zvpMeshShape) should not be used for dynamic bodies.\nYou should consider "
                           "building an zvpTazuBvTreeShape around the mesh.\n");
            quiet = false;
        }
        break;
    case zvcdShapeType::COLLECTION:
    case zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
        if (children > MANY_CHILDREN)
        {
            ZV_WARN(0x578CEF50, "Collidable at address "
                                    << self
                                    << " has a shape collection without a zvpBvTreeShape.\nThis can cause "
                                       "performance loss. To avoid getting this message\nadd a zvpBvTreeShape "
                                       "above this shape.");
            quiet = false;
        }
        break;
    // Warned about whatever the child count, because the transform at the root is itself the cost.
    case zvcdShapeType::TRANSFORM:
        ZV_WARN(0x2FF8C16F,
                "Collidable at address "
                    << self
                    << " has a transform shape as the root shape.\nThis can cause a significant performance loss. To "
                       "avoid getting this message\ncompose the transform into the collidable and remove the transform "
                       "shape.\nPlease see the 'zvpTransformShape' documentation in the User Guide for more "
                       "information.\n");
        quiet = false;
        break;
    default:
        break;
    }
    return quiet;
}

void zvpCollidable::finishLoaded(int finishFlag)
{
    // The handle's offset is the fixed distance back to the collidable, -36 in the asserted
    // layout, so it can be rebuilt without knowing the load address. With a zero flag the stored
    // byte is kept. The collidable's own owner offset is not touched here.
    if (finishFlag)
        m_broadPhaseHandle.m_ownerOffset = zvInt8(getHandleOwnerOffset());
}

void zvpCollidable_finishCtor(void* object, int finishFlag)
{
    if (object != ZV_NULL)
        static_cast<zvpCollidable*>(object)->finishLoaded(finishFlag);
}

void zvpCollidable_cleanup(void* object)
{
    // Runs the destructor only, which releases the child-box cache; the memory of the object
    // itself stays with the caller.
    if (object != ZV_NULL)
        static_cast<zvpCollidable*>(object)->~zvpCollidable();
}
