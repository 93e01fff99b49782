/*
 * Finishes height-field shapes, the tri-sampled wrappers and the convex piece mesh in loaded or
 * zero-filled memory. The sampled fields share one base routine, and the storage and compressed
 * kinds add their kind and a check through a common template. The other shapes start from the base
 * or collection helper, then set their own types where needed. Validation is the last step and
 * runs only for a nonzero flag.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>

#include <cstddef>
#include <limits>

namespace
{
using namespace zvpShapeHooks;

void sampledWork(zvpSampledHeightFieldShape& s, int flag)
{
    shapeBaseFix(s, flag);
    // The height-field base types itself in both modes, the sampled class only when finishing.
    s.setType(zvcdShapeType::HEIGHT_FIELD);
    // With flag 0 the type stays HEIGHT_FIELD; with flag 1 it is replaced by SAMPLED_HEIGHT_FIELD,
    // so this must follow the line above.
    if (flag)
    {
        s.setType(zvcdShapeType::SAMPLED_HEIGHT_FIELD);
        normaliseStoredBool(s.m_useProjectionBasedHeight);
    }
}

// Passes the largest zvInt64 as the limit, so no real count can exceed it and the check comes down
// to the tree.
void fixSampled(zvpSampledHeightFieldShape& s, int flag)
{
    sampledWork(s, flag);
    // The heights live in a subclass; only the tree can be held against the grid here.
    if (flag)
        s.validateLoadedData(std::numeric_limits<zvInt64>::max());
}

// A template because m_triangleFlip and the validation without arguments are reached through the
// concrete class, while sampledWork needs only the base. It calls sampledWork and not fixSampled,
// so the check without a height limit is not run for these classes.
template <typename T> void storedFieldWork(T& s, int flag, zvpSampledHeightFieldShape::HeightFieldType type)
{
    sampledWork(s, flag);
    if (flag)
    {
        // The enum is narrowed to the one-byte field, so the values of HeightFieldType must stay
        // within 0 to 255.
        s.m_heightfieldType = zvUint8(type);
        normaliseStoredBool(s.m_triangleFlip);
        s.validateLoadedData();
    }
}

void fixStorageField(zvpStorageSampledHeightFieldShape& s, int flag)
{
    storedFieldWork(s, flag, zvpSampledHeightFieldShape::HEIGHTFIELD_STORAGE);
}

void fixCompressedField(zvpCompressedSampledHeightFieldShape& s, int flag)
{
    storedFieldWork(s, flag, zvpSampledHeightFieldShape::HEIGHTFIELD_COMPRESSED);
}

// The type and collection type replace those left by collectionFix, so they have to come after it.
void fixTriSampledCollection(zvpTriSampledHeightFieldCollection& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION);
        s.m_collectionType = zvpShapeCollection::COLLECTION_TRISAMPLED_HEIGHTFIELD;
        s.validateLoadedData();
    }
}

void fixTriSampledBvTree(zvpTriSampledHeightFieldBvTreeShape& s, int flag)
{
    shapeBaseFix(s, flag);
    if (flag)
    {
        // The tree base's user type is overwritten by the class's own.
        s.setType(zvcdShapeType::BV_TREE);
        s.m_bvTreeType = zvpBvTreeShape::BVTREE_USER;
        // This pair must stay last. A loaded shape passes through BV_TREE and BVTREE_USER and ends
        // with the two values set here, which validation then finds in place.
        s.setType(zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE);
        s.m_bvTreeType = zvpBvTreeShape::BVTREE_TRISAMPLED_HEIGHTFIELD;
        normaliseStoredBool(s.m_wantAabbRejectionTest);
        s.validateLoadedData();
    }
}

void fixConvexPieceMesh(zvpConvexPieceMeshShape& s, int flag)
{
    // The collection's own type 18 and user collection type are the mesh's.
    collectionFix(s, flag);
    // With flag 0 there are no loaded pieces to check, so only the collection helper runs.
    if (flag)
        s.validateLoadedData();
}

} // namespace

// The stream data takes ZV_NULL, having no step of its own beyond what the macro provides.
ZVP_DEFINE_SHAPE_HOOKS(zvpSampledHeightFieldShape, fixSampled)
ZVP_DEFINE_SHAPE_HOOKS(zvpStorageSampledHeightFieldShape, fixStorageField)
ZVP_DEFINE_SHAPE_HOOKS(zvpCompressedSampledHeightFieldShape, fixCompressedField)
ZVP_DEFINE_SHAPE_HOOKS(zvpTriSampledHeightFieldCollection, fixTriSampledCollection)
ZVP_DEFINE_SHAPE_HOOKS(zvpTriSampledHeightFieldBvTreeShape, fixTriSampledBvTree)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexPieceMeshShape, fixConvexPieceMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexPieceStreamData, ZV_NULL)

ZVP_DEFINE_TYPE_INFO(zvpSampledHeightFieldShape)
ZVP_DEFINE_TYPE_INFO(zvpTriSampledHeightFieldCollection)
ZVP_DEFINE_TYPE_INFO(zvpTriSampledHeightFieldBvTreeShape)
ZVP_DEFINE_TYPE_INFO(zvpStorageSampledHeightFieldShape)
ZVP_DEFINE_TYPE_INFO(zvpCompressedSampledHeightFieldShape)
ZVP_DEFINE_TYPE_INFO(zvpConvexPieceMeshShape)
