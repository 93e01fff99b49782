/*
 * Implements a collision mesh made of subparts, which are either triangle lists over vertex and
 * index buffers or arrays of convex shapes, and produces child shapes on demand from a packed key.
 * Adding a subpart validates it, stores it, widens a cached local box and raises a cached child
 * count. Enumeration, material lookup, welding and child creation all split the same key into
 * type, subpart and terminal index. Welding values sit in one flat array addressed through
 * per-subpart offsets, so subparts have to be added before welding is set up. Loaded shapes take
 * another path, where the arrays are checked as loaded and the derived fields are then rebuilt.
 */
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cmath>
#include <cstring>
#include <new>

// getChildShape constructs these three types in place inside the caller's buffer, so a type that
// outgrew the storage would overwrite whatever follows it. Checking the sizes here turns that into
// a build error.
static_assert(sizeof(zvpTriangleShape) <= sizeof(zvpShapeBufferStorage), "a triangle child must fit the buffer");
static_assert(sizeof(zvpConvexTranslateShape) <= sizeof(zvpShapeBufferStorage),
              "a translate child must fit the buffer");
static_assert(sizeof(zvpConvexTransformShape) <= sizeof(zvpShapeBufferStorage),
              "a transform child must fit the buffer");

namespace
{
    // Shared by the component test on translations, the matrix element test in the constructor and
    // the rotation angle test in finishLoadedData.
    const zvReal TRANSFORM_TOLERANCE = 0.001f;

    // Compares x, y and z one by one, not the vector's length, and ignores w, which holds the
    // transform kind. A translation of (0.0005, 0, 0) counts as none, so getChildShape then hands
    // out the child without a wrapper.
    ZV_FORCE_INLINE bool hasTranslation(const zvVector4f& t)
    {
        return std::fabs(t.getComponent<0>()) > TRANSFORM_TOLERANCE ||
               std::fabs(t.getComponent<1>()) > TRANSFORM_TOLERANCE ||
               std::fabs(t.getComponent<2>()) > TRANSFORM_TOLERANCE;
    }

    // The stride is in bytes and need not suit float alignment, hence the memcpy. The index is
    // widened before the multiplication so that large buffers do not wrap. There is no range test
    // here; callers compare the index with m_numVertices first.
    ZV_FORCE_INLINE void readVertex(const zvFloat32* base, int striding, zvUint32 index, zvVector4f& out)
    {
        zvFloat32 f[3];
        std::memcpy(f, reinterpret_cast<const char*>(base) + size_t(index) * size_t(striding), sizeof(f));
        out.set(f[0], f[1], f[2], 0.0f);
    }

    // Values are zero-extended, so a stored byte of 255 gives index 255 and not -1. Every type
    // other than the 8 and 16 bit ones is read as four bytes, which is why readTriangleIndices
    // rejects unknown types before calling.
    ZV_FORCE_INLINE zvUint32 readIndex(const void* p, int type)
    {
        switch (type)
        {
        case zvpExtendedMeshShape::INDICES_INT8:
            return *static_cast<const zvUint8*>(p);
        case zvpExtendedMeshShape::INDICES_INT16:
        {
            zvUint16 v;
            std::memcpy(&v, p, sizeof(v));
            return v;
        }
        default:
        {
            zvUint32 v;
            std::memcpy(&v, p, sizeof(v));
            return v;
        }
        }
    }

    ZV_FORCE_INLINE int indexSize(int type)
    {
        return type == zvpExtendedMeshShape::INDICES_INT8 ? 1 : type == zvpExtendedMeshShape::INDICES_INT16 ? 2 : 4;
    }

    // The box is inverted, with its minimum at the largest value and its maximum at the lowest, so
    // the first point or box included replaces both ends. Merging it unchanged into a cached box
    // that already has content leaves that box as it was.
    void emptyBox(zvAabb& box)
    {
        box.m_min = zvVector4f::getConstant<ZV_QUADREAL_MAX>();
        box.m_max = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
    }
} // namespace

// ---------------------------------------------------------------------------
// Records

zvpExtendedMeshShape::Subpart::Subpart(SubpartType type)
    : m_typeAndFlags(zvUint16(int(type) | 0x0A)), m_shapeInfo(0), m_materialStriding(0), m_materialIndexStriding(0),
      m_materialIndexBase(ZV_NULL), m_materialBase(ZV_NULL), m_userData(0)
{
}

// The counts of -1, the null bases and the invalid index type make validateTrianglesSubpart refuse
// a record that the caller did not fill in.
zvpExtendedMeshShape::TrianglesSubpart::TrianglesSubpart()
    : Subpart(SUBPART_TRIANGLES), m_numTriangleShapes(-1), m_vertexBase(ZV_NULL), m_numVertices(-1),
      m_indexBase(ZV_NULL), m_vertexStriding(0), m_triangleOffset(-1), m_indexStriding(0),
      m_stridingType(INDICES_INVALID), m_flipAlternateTriangles(0)
{
    m_extrusion.setZero();
    m_transform.setIdentity();
}

zvpExtendedMeshShape::ShapesSubpart::ShapesSubpart() : Subpart(SUBPART_SHAPE)
{
    m_rotation.setIdentity();
    m_translation.setZero();
    // The w slot of the translation carries the transform kind as an integer. Zero means no
    // transform, so children are returned as they are.
    m_translation.setInt24W(0);
}

zvpExtendedMeshShape::ShapesSubpart::ShapesSubpart(const zvpConvexShape* const* childShapes, int numChildShapes,
                                                   const zvVector4f& translation)
    : Subpart(SUBPART_SHAPE)
{
    setChildren(childShapes, numChildShapes);
    m_rotation.setIdentity();
    m_translation = translation;
    // Has to follow the assignment above, which overwrites all four components and with them the
    // kind.
    m_translation.setInt24W(hasTranslation(translation) ? TRANSFORM_KIND_TRANSLATION : 0);
}

zvpExtendedMeshShape::ShapesSubpart::ShapesSubpart(const zvpConvexShape* const* childShapes, int numChildShapes,
                                                   const zvTransformf& transform)
    : Subpart(SUBPART_SHAPE)
{
    setChildren(childShapes, numChildShapes);
    m_rotation.setFromRotationNoCheck(transform.getRotation());
    m_translation = transform.getTranslation();
    int kind = hasTranslation(m_translation) ? TRANSFORM_KIND_TRANSLATION : 0;
    const zvRotationf& r = transform.getRotation();
    // Compares all nine matrix elements with the identity. A turn of one degree about z gives
    // off-diagonal elements of about 0.0175, above the tolerance, and sets the rotation bit; a
    // turn of 0.05 degrees gives about 0.0009 and does not.
    for (int c = 0; c < 3; ++c)
    {
        for (int row = 0; row < 3; ++row)
        {
            if (std::fabs(r.getElement(row, c) - (row == c ? 1.0f : 0.0f)) > TRANSFORM_TOLERANCE)
                kind |= TRANSFORM_KIND_ROTATION;
        }
    }
    m_translation.setInt24W(kind);
}

// The child array is left out of the initializer list because copying the pointers alone would not
// take references, while the destructor releases one for each non-null child.
zvpExtendedMeshShape::ShapesSubpart::ShapesSubpart(const ShapesSubpart& other)
    : Subpart(other), m_rotation(other.m_rotation), m_translation(other.m_translation)
{
    setChildren(other.m_childShapes.begin(), other.m_childShapes.getSize());
}

zvpExtendedMeshShape::ShapesSubpart& zvpExtendedMeshShape::ShapesSubpart::operator=(const ShapesSubpart& other)
{
    if (this == &other)
        return *this;
    static_cast<Subpart&>(*this) = other;
    // New references first, so that a child held by both stays alive.
    zvArray<const zvpConvexShape*> old;
    // The swap leaves m_childShapes empty, which matters because setChildren appends to the array
    // and does not replace what it holds.
    old.swap(m_childShapes);
    setChildren(other.m_childShapes.begin(), other.m_childShapes.getSize());
    for (const zvpConvexShape* s : old)
    {
        if (s)
            s->removeReference();
    }
    m_rotation = other.m_rotation;
    m_translation = other.m_translation;
    return *this;
}

zvpExtendedMeshShape::ShapesSubpart::~ShapesSubpart()
{
    releaseChildren();
}

// Takes one reference for each non-null child and appends it. Null entries are kept in their
// place, so terminal indices still match the caller's array; validateShapesSubpart refuses such a
// part later. A null array or a count of zero or less adds nothing.
void zvpExtendedMeshShape::ShapesSubpart::setChildren(const zvpConvexShape* const* childShapes, int numChildShapes)
{
    if (!childShapes || numChildShapes <= 0)
        return;
    m_childShapes.reserve(numChildShapes);
    for (int i = 0; i < numChildShapes; ++i)
    {
        if (childShapes[i])
            childShapes[i]->addReference();
        m_childShapes.pushBack(childShapes[i]);
    }
}

void zvpExtendedMeshShape::ShapesSubpart::releaseChildren()
{
    for (const zvpConvexShape* s : m_childShapes)
    {
        if (s)
            s->removeReference();
    }
    // The pointers may be dead once their references are gone, so none may stay behind in the
    // array.
    m_childShapes.clear();
}

// The loaded child pointers, rotation and translation are the record's whole
// state; nothing of it is derived, so finishing leaves every byte alone.
void zvpExtendedMeshShapeShapesSubpart_finishCtor(void*, int) {}

void zvpExtendedMeshShapeShapesSubpart_cleanup(void* object)
{
    zvCleanupInPlace<zvpExtendedMeshShape::ShapesSubpart>(object);
}

// ---------------------------------------------------------------------------
// Construction and subparts

zvpExtendedMeshShape::zvpExtendedMeshShape(zvReal triangleRadius, int numBitsForSubpartIndex)
    : zvpShapeCollection(zvcdShapeType::EXTENDED_MESH, COLLECTION_EXTENDED_MESH), m_materialClass(ZV_NULL),
      m_numBitsForSubpartIndex(numBitsForSubpartIndex), m_weldingType(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE)),
      m_defaultCollisionFilterInfo(0), m_cachedNumChildShapes(0), m_triangleRadius(triangleRadius)
{
    // The bit count splits a 32 bit key into one type bit, n - 1 subpart bits and 32 - n terminal
    // bits. The result is computed before the clamp below so that the assert still judges the
    // caller's own value.
    const bool bitsOk = numBitsForSubpartIndex > 0 && numBitsForSubpartIndex < 32;
    ZV_ASSERT(0x2A4E15C1, bitsOk,
              "cinfo.m_numBitsForSubpartIndex must be greater than zero and less than 32.See comment in construction "
              "info for details on how this parameter is used.");
    // Shifts by 32 are undefined: keep the key layout meaningful.
    m_numBitsForSubpartIndex = zvClamp(numBitsForSubpartIndex, 1, 31);
    // A zero centre with half extents of minus the largest value describes an inverted box: its
    // minimum comes out as the largest value and its maximum as the lowest. The first merge
    // therefore takes over the new box entirely.
    m_aabbCenter.setZero();
    m_aabbHalfExtents = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
}

zvpExtendedMeshShape::~zvpExtendedMeshShape()
{
    // The triangle array may point at the embedded record, which is a member of this object, so
    // the arrays are emptied here while all members are still alive.
    m_weldingInfo.clearAndDeallocate();
    m_shapesSubparts.clearAndDeallocate();
    m_trianglesSubparts.clearAndDeallocate();
}

// With exactly one subpart the data lives in the embedded record, so that is what comes back. An
// index outside the array also yields the embedded record, so callers that must tell a bad key
// from a good one compare with the array size first.
const zvpExtendedMeshShape::TrianglesSubpart& zvpExtendedMeshShape::getTrianglesSubpartAt(int i) const
{
    ZV_ASSERT(0x2A4E15C2, i >= 0 && i < m_trianglesSubparts.getSize(),
              "You are trying to access a triangles-subpart which is not in the triangle subpart array");
    if (m_trianglesSubparts.getSize() == 1 || i < 0 || i >= m_trianglesSubparts.getSize())
        return m_embeddedTrianglesSubpart;
    return m_trianglesSubparts[i];
}

zvpExtendedMeshShape::TrianglesSubpart& zvpExtendedMeshShape::getTrianglesSubpartAt(int i)
{
    return const_cast<TrianglesSubpart&>(static_cast<const zvpExtendedMeshShape*>(this)->getTrianglesSubpartAt(i));
}

// Out of range indices are clamped: -1 gives the first subpart and a too large index gives the
// last. The array must hold at least one subpart.
const zvpExtendedMeshShape::ShapesSubpart& zvpExtendedMeshShape::getShapesSubpartAt(int i) const
{
    ZV_ASSERT(0x2A4E15C3, i >= 0 && i < m_shapesSubparts.getSize(),
              "You are trying to access a shapes-subpart which is not in the shape subpart array");
    return m_shapesSubparts[zvClamp(i, 0, zvMax2(m_shapesSubparts.getSize() - 1, 0))];
}

// Runs through all the field checks even after one fails, so a single call reports every wrong
// field. The result is false if any of them failed.
bool zvpExtendedMeshShape::validateTrianglesSubpart(const TrianglesSubpart& part) const
{
    const int n = m_numBitsForSubpartIndex;
    bool ok = true;
    auto check = [&ok](bool cond, int id, const char* text)
    {
        if (!cond)
        {
            ZV_ASSERT(id, false, text);
            ok = false;
        }
    };
    // Leaves room for the new index in n - 1 bits. With n = 12 there may be 2047 subparts already
    // present, and the new one takes index 2047, the last that fits in 11 bits.
    check(m_trianglesSubparts.getSize() < (1 << (n - 1)), 0x2A4E15D0,
          "You are adding too many triangle subparts for the mesh shape. You can change the number of bits usable for "
          "the subpart index by changing the m_numBitsForSubpartIndex in the mesh construction info.");
    check(part.m_vertexBase != ZV_NULL, 0x2A4E15D1, "Subpart vertex base pointer is not set or null.");
    check(part.m_vertexStriding >= 4, 0x2A4E15D2,
          "Subpart vertex striding is not set or invalid (less than 4 bytes stride).");
    check(part.m_numVertices > 0, 0x2A4E15D3, "Subpart num vertices is not set or negative.");
    check(part.m_indexBase != ZV_NULL, 0x2A4E15D4, "Subpart index base pointer is not set or null.");
    check(part.m_stridingType >= INDICES_INT8 && part.m_stridingType <= INDICES_INT32, 0x2A4E15D5,
          "Subpart index type is not set or out of range (8, 16, or 32 bit only).");
    check(part.m_indexStriding >= 2, 0x2A4E15D6,
          "Subpart index striding pointer is not set or invalid (less than 2 bytes stride).");
    check(part.m_numTriangleShapes > 0, 0x2A4E15D7, "Subpart num shapes is not set or negative.");
    const MaterialIndexStridingType mt = part.getMaterialIndexStridingType();
    check(!part.m_materialIndexBase || mt == MATERIAL_INDICES_INT8 || mt == MATERIAL_INDICES_INT16, 0x2A4E15D8,
          "Subpart materialIndexStridingType is not set or out of range (8 or 16 bit only).");
    // The terminal index gets 32 - n bits, so n = 12 allows 1048576 triangles. The 64 bit shift
    // keeps n = 1 well defined, where the limit is 2 to the power 31. Negative counts become 0
    // here because the count check above already reports them.
    check(zvUint64(zvUint32(zvMax2(part.m_numTriangleShapes, 0))) <= (zvUint64(1) << (32 - n)), 0x2A4E15D9,
          "There are only 32 bits available to index the subpart and triangle in a zvpExtendedMeshShape. This subpart "
          "has too many triangles. Attempts to index a triangle could overflow the available bits. Try decreasing the "
          "number of bits reserved for the subpart index.");
    check(part.m_flipAlternateTriangles == 0 || part.m_flipAlternateTriangles == 1, 0x2A4E15DA,
          "m_flipAlternateTriangles must equal 0 or 1");
    // The scan below reads through the index buffer using the stride, type and count, so it may
    // start only after those fields have passed.
    if (!ok)
        return false;

    // Every corner must name a vertex of the buffer.
    for (int t = 0; t < part.m_numTriangleShapes; ++t)
    {
        zvUint32 idx[3];
        readTriangleIndices(part, t, idx);
        if (idx[0] >= zvUint32(part.m_numVertices) || idx[1] >= zvUint32(part.m_numVertices) ||
            idx[2] >= zvUint32(part.m_numVertices))
        {
            ZV_ASSERT(0x2A4E15DB, false, "Subpart triangle " << t << " references a vertex past m_numVertices.");
            return false;
        }
    }
    return true;
}

// Applies the same key limits as for triangles. It also collects failures without stopping, except
// that the search for null children ends at the first one.
bool zvpExtendedMeshShape::validateShapesSubpart(const ShapesSubpart& part) const
{
    const int n = m_numBitsForSubpartIndex;
    bool ok = true;
    if (m_shapesSubparts.getSize() >= (1 << (n - 1)))
    {
        ZV_ASSERT(0x2A4E15E0, false,
                  "You are adding too many shape subparts for the mesh shape. You can change the number of bits usable "
                  "for the subpart index by changing the m_numBitsForSubpartIndex in the mesh construction info.");
        ok = false;
    }
    if (part.m_childShapes.isEmpty())
    {
        ZV_ASSERT(0x2A4E15E1, false, "Subpart num shapes is not set or negative.");
        ok = false;
    }
    if (zvUint64(part.m_childShapes.getSize()) > (zvUint64(1) << (32 - n)))
    {
        ZV_ASSERT(0x2A4E15E2, false,
                  "There are only 32 bits available to index the subpart and terminal shape in a zvpExtendedMeshShape. "
                  "This subpart has too many terminal shapes. Attempts to index a terminal shape could overflow the "
                  "available bits. Try decreasing the number of bits reserved for the subpart index.");
        ok = false;
    }
    for (const zvpConvexShape* s : part.m_childShapes)
    {
        if (!s)
        {
            ZV_ASSERT(0x2A4E15E3, false, "A shapes subpart child cannot be NULL");
            ok = false;
            break;
        }
    }
    return ok;
}

void zvpExtendedMeshShape::readTriangleIndices(const TrianglesSubpart& part, int terminal, zvUint32 indices[3]) const
{
    const int type = part.m_stridingType;
    if (type < INDICES_INT8 || type > INDICES_INT32)
    {
        ZV_ASSERT(0x2A4E15D5, false, "Subpart index type is not set or out of range (8, 16, or 32 bit only).");
        // Three equal indices give the caller a defined result, a triangle with all corners on
        // vertex 0, where the array would otherwise stay uninitialised.
        indices[0] = indices[1] = indices[2] = 0;
        return;
    }
    // Flip is 1 only for odd terminals with the option on, and it swaps the second and third index
    // to keep the winding of a strip consistent. With 16 bit indices and a stride of 2, terminal 2
    // reads entries 2, 3, 4, while terminal 3 reads entries 3, 5, 4.
    const int flip = terminal & part.m_flipAlternateTriangles & 1;
    const char* p = static_cast<const char*>(part.m_indexBase) + size_t(terminal) * part.m_indexStriding;
    const int size = indexSize(type);
    indices[0] = readIndex(p, type);
    indices[1] = readIndex(p + size * (1 + flip), type);
    indices[2] = readIndex(p + size * (2 - flip), type);
}

// Covers the vertices that triangles refer to, so unused vertices in the buffer do not enlarge the
// box. Indices past m_numVertices are skipped. The triangle radius is not included; both callers
// add it afterwards.
void zvpExtendedMeshShape::computeTrianglesSubpartAabb(TrianglesSubpart& part, zvAabb& out) const
{
    emptyBox(out);
    ZV_ASSERT(0x2A4E15F0, part.m_indexBase != ZV_NULL, "No indices provided in a subpart of a zvpExtendedMeshShape.");
    ZV_ASSERT(0x2A4E15F1, part.m_vertexBase != ZV_NULL, "No vertices provided in a subpart of a zvpExtendedMeshShape.");
    if (part.m_indexBase && part.m_vertexBase)
    {
        for (int t = 0; t < part.m_numTriangleShapes; ++t)
        {
            zvUint32 idx[3];
            readTriangleIndices(part, t, idx);
            for (int k = 0; k < 3; ++k)
            {
                if (idx[k] >= zvUint32(part.m_numVertices))
                    continue;
                zvVector4f v, w;
                readVertex(part.m_vertexBase, part.m_vertexStriding, idx[k], v);
                w.setTransformedPosQs(part.m_transform, v);
                out.includePoint(w);
            }
        }
    }
    // Clears w as a mark that the box matches the current transform. getAabb asserts on this mark,
    // which is why the part is passed as non-const.
    part.m_transform.m_translation.zeroComponent3();
}

// The children are boxed with zero tolerance and the subpart's transform. The mesh's triangle
// radius is not added here, as it belongs to triangle subparts.
void zvpExtendedMeshShape::computeShapesSubpartAabb(const ShapesSubpart& part, zvAabb& out) const
{
    emptyBox(out);
    zvTransformf t;
    t.m_rotation.setFromQuaternion(part.m_rotation);
    // Copies x, y and z and zeroes w, so that the transform kind stored there does not enter the
    // arithmetic as a number.
    t.m_translation.setXYZ_0(part.m_translation);
    for (const zvpConvexShape* s : part.m_childShapes)
    {
        if (!s)
            continue;
        zvAabb box;
        s->getAabb(t, 0.0f, box);
        out.includeAabb(box);
    }
}

// Goes from centre and half extents to minimum and maximum, takes the union and converts back. On
// one axis, centre 0 with half extent 1 merged with a box from 2 to 4 gives -1 to 4, stored as
// centre 1.5 and half extent 2.5.
void zvpExtendedMeshShape::mergeIntoCachedAabb(const zvAabb& box)
{
    zvVector4f mn, mx;
    mn.setSub(m_aabbCenter, m_aabbHalfExtents);
    mx.setAdd(m_aabbCenter, m_aabbHalfExtents);
    mn.setMin(mn, box.m_min);
    mx.setMax(mx, box.m_max);
    m_aabbCenter.setAdd(mx, mn);
    m_aabbCenter.mul(zvSimdReal_Inv_2);
    m_aabbHalfExtents.setSub(mx, mn);
    m_aabbHalfExtents.mul(zvSimdReal_Inv_2);
}

void zvpExtendedMeshShape::addTrianglesSubpart(const TrianglesSubpart& partIn)
{
    // A refused part leaves the shape unchanged. The method returns nothing, so apart from the
    // asserts a caller notices this only through the unchanged subpart count.
    if (!validateTrianglesSubpart(partIn))
        return;
    ZV_ASSERT(0x2A4E1600, m_weldingInfo.isEmpty(), "You must add all subparts prior to building welding information");

    const int index = m_trianglesSubparts.getSize();
    // The first subpart is stored in the embedded record and the array merely points at it, with
    // capacity 1 and without owning the memory. When a second one arrives, reserve moves the array
    // to storage of its own, and getTrianglesSubpartAt stops using the embedded record because the
    // size is no longer 1.
    if (index == 0)
    {
        m_embeddedTrianglesSubpart = partIn;
        m_trianglesSubparts.setDataUserFree(&m_embeddedTrianglesSubpart, 1, 1);
    }
    else
    {
        if (m_trianglesSubparts.reserve(index + 1).isFailure())
            return;
        m_trianglesSubparts.pushBack(partIn);
    }
    // Fetched after the insertion, since growing the array moves its elements.
    TrianglesSubpart& part = getTrianglesSubpartAt(index);

    zvAabb box;
    computeTrianglesSubpartAabb(part, box);
    const zvSimdReal r(m_triangleRadius);
    box.m_min.sub(r);
    box.m_max.add(r);
    mergeIntoCachedAabb(box);

    // Counts by the same degeneracy test that getFirstKey and getNextKey apply, so the cached
    // number agrees with an enumeration. The test finds the subpart through its key, so the part
    // has to be stored already.
    int count = 0;
    for (int t = 0; t < part.m_numTriangleShapes; ++t)
    {
        if (!isDegenerateChild(composeKey(SUBPART_TRIANGLES, index, t)))
            ++count;
    }
    // A negative cache means the count is not known yet. Adding to it would turn it into a wrong
    // number, so it is left for getNumChildShapes to work out.
    if (m_cachedNumChildShapes >= 0)
        m_cachedNumChildShapes += count;
}

// Returns the index of the new subpart, or -1 if validation or the array growth failed, in which
// case the box and child count stay untouched.
int zvpExtendedMeshShape::addShapesSubpart(const ShapesSubpart& partIn)
{
    if (!validateShapesSubpart(partIn))
        return -1;
    const int index = m_shapesSubparts.getSize();
    if (m_shapesSubparts.reserve(index + 1).isFailure())
        return -1;
    m_shapesSubparts.pushBack(partIn);
    const ShapesSubpart& part = m_shapesSubparts[index];

    zvAabb box;
    computeShapesSubpartAabb(part, box);
    mergeIntoCachedAabb(box);

    // Counted by the enumeration's rule, which skips degenerate triangle children.
    int count = 0;
    for (int t = 0; t < part.m_childShapes.getSize(); ++t)
    {
        if (!isDegenerateChild(composeKey(SUBPART_SHAPE, index, t)))
            ++count;
    }
    if (m_cachedNumChildShapes >= 0)
        m_cachedNumChildShapes += count;
    return index;
}

// Rebuilds the cached box from nothing, which also lets it shrink; the merges made while adding
// can only widen it. Needed after a change to vertices or to a subpart transform, and it renews
// the mark in w that getAabb checks.
void zvpExtendedMeshShape::recalcAabbExtents()
{
    m_aabbCenter.setZero();
    m_aabbHalfExtents = zvVector4f::getConstant<ZV_QUADREAL_MINUS_MAX>();
    const zvSimdReal r(m_triangleRadius);
    for (int i = 0; i < m_trianglesSubparts.getSize(); ++i)
    {
        zvAabb box;
        computeTrianglesSubpartAabb(getTrianglesSubpartAt(i), box);
        box.m_min.sub(r);
        box.m_max.add(r);
        mergeIntoCachedAabb(box);
    }
    for (const ShapesSubpart& part : m_shapesSubparts)
    {
        zvAabb box;
        computeShapesSubpartAabb(part, box);
        mergeIntoCachedAabb(box);
    }
}

// Follows two tables: the terminal index selects an entry in the material index array, and that
// entry selects a material. With an index stride of 2, terminal 5 reads at byte 10; if it finds 3
// and materials are 16 bytes apart, the result lies 48 bytes past the base.
const zvpMeshMaterial* zvpExtendedMeshShape::getMeshMaterial(zvpShapeKey key) const
{
    const Subpart* part;
    const int index = getSubpartIndex(key);
    if (getSubpartType(key) == SUBPART_SHAPE)
    {
        ZV_ASSERT(0x2A4E1610, index >= 0 && index < m_shapesSubparts.getSize(), "i >= 0 && i < m_size");
        if (index >= m_shapesSubparts.getSize())
            return ZV_NULL;
        part = &m_shapesSubparts[index];
    }
    else
    {
        ZV_ASSERT(0x2A4E1610, index >= 0 && index < m_trianglesSubparts.getSize(), "i >= 0 && i < m_size");
        if (index >= m_trianglesSubparts.getSize())
            return ZV_NULL;
        part = &getTrianglesSubpartAt(index);
    }
    // A subpart without materials is a normal case and returns null without an assert.
    // getCollisionFilterInfo then uses the default filter info.
    if (!part->m_materialIndexBase || part->m_materialStriding <= 0 || !part->m_materialBase)
        return ZV_NULL;
    const MaterialIndexStridingType mt = part->getMaterialIndexStridingType();
    ZV_ASSERT(0x2A4E1611, mt == MATERIAL_INDICES_INT8 || mt == MATERIAL_INDICES_INT16,
              "Invalid zvpExtendedMeshShape::SubPart::m_materialIndexStridingType.");
    const char* p = static_cast<const char*>(part->m_materialIndexBase) +
                    size_t(getTerminalIndexInSubPart(key)) * part->m_materialIndexStriding;
    int materialIndex;
    if (mt == MATERIAL_INDICES_INT8)
        materialIndex = *reinterpret_cast<const zvUint8*>(p);
    else
    {
        zvUint16 v;
        std::memcpy(&v, p, sizeof(v));
        materialIndex = v;
    }
    if (materialIndex >= part->getNumMaterials())
    {
        ZV_ASSERT(0x2A4E1612, false, "Your mesh references a material which does not exist");
        return ZV_NULL;
    }
    return reinterpret_cast<const zvpMeshMaterial*>(static_cast<const char*>(part->m_materialBase) +
                                                    size_t(materialIndex) * size_t(part->m_materialStriding));
}

// Recomputes what is derived from loaded data: the type fields, default material index types,
// transform kinds, the embedded triangle subpart and the marker for an unknown child count.
void zvpExtendedMeshShape::finishLoadedData()
{
    m_collectionType = COLLECTION_EXTENDED_MESH;
    for (int i = 0; i < m_trianglesSubparts.getSize(); ++i)
    {
        // Indexes the array directly because a single loaded subpart may still lie outside the
        // embedded record, which is what getTrianglesSubpartAt would return. The default set here
        // has to be in place before the record is copied below.
        TrianglesSubpart& part = m_trianglesSubparts[i];
        if (part.getMaterialIndexStridingType() == MATERIAL_INDICES_INVALID)
            part.setMaterialIndexStridingType(MATERIAL_INDICES_INT8);
    }
    for (ShapesSubpart& part : m_shapesSubparts)
    {
        int kind = hasTranslation(part.m_translation) ? TRANSFORM_KIND_TRANSLATION : 0;
        // Written as a negated comparison so that an angle that is not a number also counts as a
        // rotation.
        if (!(part.m_rotation.getAngle().getReal() < TRANSFORM_TOLERANCE))
            kind |= TRANSFORM_KIND_ROTATION;
        part.m_translation.setInt24W(kind);
        if (part.getMaterialIndexStridingType() == MATERIAL_INDICES_INVALID)
            part.setMaterialIndexStridingType(MATERIAL_INDICES_INT8);
    }
    // getTrianglesSubpartAt answers from the embedded record when there is one subpart, so the
    // loaded record must be moved there. It is copied before the array gives up its storage.
    if (m_trianglesSubparts.getSize() == 1 && m_trianglesSubparts.begin() != &m_embeddedTrianglesSubpart)
    {
        m_embeddedTrianglesSubpart = m_trianglesSubparts[0];
        m_trianglesSubparts.clearAndDeallocate();
        m_trianglesSubparts.setDataUserFree(&m_embeddedTrianglesSubpart, 1, 1);
    }
    m_type = zvUint8(zvcdShapeType::EXTENDED_MESH);
    // Both values are negative, so either way the next getNumChildShapes call counts the children.
    if (m_cachedNumChildShapes == -1)
        m_cachedNumChildShapes = zvInt32(0x80000000u);
}

// ---------------------------------------------------------------------------
// Queries

const zvpShape* zvpExtendedMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    // A triangle or a wrapped child is built inside the buffer and is valid only as long as the
    // buffer is. An untransformed convex child is returned as the stored pointer, and the buffer
    // stays unused.
    const int subpart = getSubpartIndex(key);
    const int terminal = getTerminalIndexInSubPart(key);
    if (getSubpartType(key) == SUBPART_TRIANGLES)
    {
        if (subpart >= m_trianglesSubparts.getSize())
        {
            ZV_ASSERT(0x2A4E1620, false, "Invalid shape key");
            return ZV_NULL;
        }
        const TrianglesSubpart& part = getTrianglesSubpartAt(subpart);
        ZV_ASSERT(0x2A4E1621, part.m_indexBase != ZV_NULL,
                  "Invalid mesh shape. First subpart has no elements/triangles.");
        if (!part.m_indexBase || !part.m_vertexBase)
            return ZV_NULL;

        zvUint32 idx[3];
        readTriangleIndices(part, terminal, idx);
        zvUint16 welding = 0;
        if (!m_weldingInfo.isEmpty())
        {
            const int w = part.m_triangleOffset + terminal;
            const bool inside = w >= 0 && w < m_weldingInfo.getSize();
            ZV_ASSERT(0x2A4E1622, inside,
                      "(m_weldingInfo.getSize() == 0) || (m_weldingInfo.getSize() > ( part->m_triangleOffset + "
                      "(int)terminalIndex ) )");
            // An index outside the welding array leaves the value at 0, so the triangle is still
            // created.
            if (inside)
                welding = m_weldingInfo[w];
        }
        zvpTriangleShape* tri = new (buffer.m_data)
            zvpTriangleShape(m_triangleRadius, welding, zvpWeldingUtility::WeldingType(m_weldingType));
        tri->m_userData = part.m_userData;
        tri->setExtrusion(part.m_extrusion);
        zvVector4f corners[3];
        triangleCorners(part, idx, corners);
        for (int k = 0; k < 3; ++k)
            tri->setVertex(k, corners[k]);
        return tri;
    }

    if (subpart >= m_shapesSubparts.getSize())
    {
        ZV_ASSERT(0x2A4E1620, false, "Invalid shape key");
        return ZV_NULL;
    }
    const ShapesSubpart& part = m_shapesSubparts[subpart];
    if (terminal >= part.m_childShapes.getSize())
    {
        ZV_ASSERT(0x2A4E1623, false, "Invalid shape key");
        return ZV_NULL;
    }
    const zvpConvexShape* child = part.m_childShapes[terminal];
    const int kind = part.getTransformKind();
    // Also passes a null child through, so the code below may dereference it.
    if (kind == 0 || !child)
        return child;
    if (child->getType() == zvcdShapeType::CONVEX_TRANSLATE || child->getType() == zvcdShapeType::CONVEX_TRANSFORM)
    {
        ZV_WARN(0x4DE62416, "Returned Shape will have a nested convex transform or translate shape from a "
                            "zvpExtendedMeshShape::ShapesSubpart.  Bake the tranform into the child shape for best "
                            "performance.");
    }
    // The kind is a bit mask, so this equality means translation without rotation and selects the
    // simpler wrapper. Rotation alone, or both together, goes to the full transform wrapper.
    if (kind == TRANSFORM_KIND_TRANSLATION)
    {
        zvVector4f t;
        t.setXYZ_0(part.m_translation);
        // The wrapper takes no reference on the child. Buffers are dropped without destroying what
        // was built in them, as isDegenerateChild does, so a counted reference would never be
        // given back.
        return new (buffer.m_data) zvpConvexTranslateShape(child, t, zvpShapeContainer::REFERENCE_POLICY_IGNORE);
    }
    zvTransformf t;
    t.m_rotation.setFromQuaternion(part.m_rotation);
    t.m_translation.setXYZ_0(part.m_translation);
    return new (buffer.m_data) zvpConvexTransformShape(child, t, zvpShapeContainer::REFERENCE_POLICY_IGNORE);
}

// An index past the vertex count reads vertex 0 in place of memory beyond the buffer: with 4
// vertices, index 7 becomes 0. The buffer must therefore hold at least one vertex.
void zvpExtendedMeshShape::triangleCorners(const TrianglesSubpart& part, const zvUint32 indices[3],
                                           zvVector4f corners[3]) const
{
    for (int k = 0; k < 3; ++k)
    {
        zvVector4f v;
        readVertex(part.m_vertexBase, part.m_vertexStriding,
                   indices[k] < zvUint32(part.m_numVertices) ? indices[k] : 0u, v);
        corners[k].setTransformedPosQs(part.m_transform, v);
    }
}

// Also returns true for a triangle key whose subpart does not exist or has no buffers, and for any
// child that comes back null, so enumeration passes over keys that have no usable child.
bool zvpExtendedMeshShape::isDegenerateChild(zvpShapeKey key) const
{
    if (getSubpartType(key) == SUBPART_TRIANGLES)
    {
        // The corners alone decide; no need to build the child.
        const int subpart = getSubpartIndex(key);
        if (subpart >= m_trianglesSubparts.getSize())
            return true;
        const TrianglesSubpart& part = getTrianglesSubpartAt(subpart);
        if (!part.m_indexBase || !part.m_vertexBase)
            return true;
        zvUint32 idx[3];
        readTriangleIndices(part, getTerminalIndexInSubPart(key), idx);
        zvVector4f c[3];
        triangleCorners(part, idx, c);
        return zvpTriangleDegeneracy::isDegenerate(c[0], c[1], c[2]);
    }
    zvpShapeBufferStorage buffer;
    const zvpShape* child = getChildShape(key, buffer);
    if (!child)
        return true;
    // Other convex types are never skipped. This includes a triangle in a subpart with a
    // transform, since it arrives here as a translate or transform wrapper.
    if (child->getType() != zvcdShapeType::TRIANGLE)
        return false;
    const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(child);
    return zvpTriangleDegeneracy::isDegenerate(tri->getVertex(0), tri->getVertex(1), tri->getVertex(2));
}

// Steps through all triangle subparts and then all shape subparts, without testing for degeneracy.
// With triangle subparts of 2 and 1 triangles and one shape subpart of 1 child, the order is
// triangles (0,0), (0,1), (1,0), then shape (0,0), then the invalid key.
zvpShapeKey zvpExtendedMeshShape::nextCandidate(zvpShapeKey key) const
{
    int subpart = getSubpartIndex(key);
    int terminal = getTerminalIndexInSubPart(key) + 1;
    if (getSubpartType(key) == SUBPART_TRIANGLES)
    {
        if (subpart < m_trianglesSubparts.getSize() && terminal < getTrianglesSubpartAt(subpart).m_numTriangleShapes)
            return composeKey(SUBPART_TRIANGLES, subpart, terminal);
        if (subpart + 1 < m_trianglesSubparts.getSize())
            return composeKey(SUBPART_TRIANGLES, subpart + 1, 0);
        if (m_shapesSubparts.isEmpty())
            return ZV_INVALID_SHAPE_KEY;
        return composeKey(SUBPART_SHAPE, 0, 0);
    }
    if (subpart < m_shapesSubparts.getSize() && terminal < m_shapesSubparts[subpart].m_childShapes.getSize())
        return composeKey(SUBPART_SHAPE, subpart, terminal);
    if (subpart + 1 < m_shapesSubparts.getSize())
        return composeKey(SUBPART_SHAPE, subpart + 1, 0);
    return ZV_INVALID_SHAPE_KEY;
}

// Returns the given key itself if its child is usable, otherwise the next usable one. The invalid
// key ends the loop, so a mesh with nothing but degenerate children enumerates as empty.
zvpShapeKey zvpExtendedMeshShape::skipDegenerate(zvpShapeKey key) const
{
    while (key != ZV_INVALID_SHAPE_KEY && isDegenerateChild(key))
        key = nextCandidate(key);
    return key;
}

zvpShapeKey zvpExtendedMeshShape::getFirstKey() const
{
    if (m_trianglesSubparts.isEmpty() && m_shapesSubparts.isEmpty())
        return ZV_INVALID_SHAPE_KEY;
    // Key 0 stands for the first triangle of the first triangle subpart. It is only a starting
    // candidate, which may itself be skipped.
    return skipDegenerate(m_trianglesSubparts.isEmpty() ? composeKey(SUBPART_SHAPE, 0, 0) : 0u);
}

zvpShapeKey zvpExtendedMeshShape::getNextKey(zvpShapeKey oldKey) const
{
    if (oldKey == ZV_INVALID_SHAPE_KEY)
        return ZV_INVALID_SHAPE_KEY;
    return skipDegenerate(nextCandidate(oldKey));
}

int zvpExtendedMeshShape::countChildrenByEnumeration() const
{
    int n = 0;
    for (zvpShapeKey k = getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = getNextKey(k))
        ++n;
    return n;
}

// Counts lazily: a negative cache is replaced by a full enumeration, so this const method may
// write to the shape. Builds without NDEBUG enumerate again on every later call to verify the
// cache, which takes time proportional to the number of children.
int zvpExtendedMeshShape::getNumChildShapes() const
{
    if (m_cachedNumChildShapes < 0)
    {
        m_cachedNumChildShapes = countChildrenByEnumeration();
        return m_cachedNumChildShapes;
    }
#if !defined(NDEBUG)
    ZV_ASSERT(0x2A4E1630, countChildrenByEnumeration() == m_cachedNumChildShapes,
              "Internal error: Miscalculating number of child shapes for zvpExtendedMeshShape.");
#endif
    return m_cachedNumChildShapes;
}

zvUint32 zvpExtendedMeshShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    const zvpMeshMaterial* material = getMeshMaterial(key);
    return material ? material->m_filterInfo : m_defaultCollisionFilterInfo;
}

// Transforms the cached local box without visiting the children, so its cost in builds without
// asserts does not depend on the triangle count. The triangle radius is already part of that box,
// and only the tolerance is added here.
void zvpExtendedMeshShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    for (int i = 0; i < m_trianglesSubparts.getSize(); ++i)
    {
        ZV_ASSERT(0x2A4E1640, getTrianglesSubpartAt(i).m_transform.m_translation.getComponent<3>() == 0.0f,
                  "The triangles subpart transform has been modified since last time the AABB was computed");
    }
    zvVector4f centre;
    centre.setTransformedPos(localToWorld, m_aabbCenter);
    const zvRotationf& r = localToWorld.getRotation();
    zvVector4f c0, c1, c2, half;
    // Absolute matrix columns weighted by the half extents give the half extents of the box around
    // the rotated box. For half extents (1, 2, 3) and a quarter turn about z the result is (2, 1,
    // 3).
    c0.setAbs(r.getColumn<0>());
    c1.setAbs(r.getColumn<1>());
    c2.setAbs(r.getColumn<2>());
    half.setMul(c0, m_aabbHalfExtents.getX());
    half.addMul(c1, m_aabbHalfExtents.getY());
    half.addMul(c2, m_aabbHalfExtents.getZ());
    half.add(zvSimdReal(tolerance));
    out.m_min.setSub(centre, half);
    out.m_max.setAdd(centre, half);
}

bool zvpExtendedMeshShape::resizeWeldingInfo()
{
    // Each subpart's offset is the number of triangles before it. Subparts of 10 and 20 triangles
    // get offsets 0 and 10, so triangle 3 of the second uses entry 13.
    int total = 0;
    for (int i = 0; i < m_trianglesSubparts.getSize(); ++i)
    {
        TrianglesSubpart& part = getTrianglesSubpartAt(i);
        part.m_triangleOffset = total;
        total += part.m_numTriangleShapes;
    }
    const int old = m_weldingInfo.getSize();
    m_weldingInfo.setSize(total);
    // Only entries beyond the old size are zeroed; values stored earlier keep their position.
    for (int i = old; i < m_weldingInfo.getSize(); ++i)
        m_weldingInfo[i] = 0;
    return m_weldingInfo.getSize() == total;
}

// Records the welding type and sizes the array, but computes no welding values; those arrive
// through setWeldingInfo. The none type frees the array, after which getChildShape builds
// triangles with welding 0.
void zvpExtendedMeshShape::initWeldingInfo(zvpWeldingUtility::WeldingType weldingType)
{
    ZV_ASSERT(0x2A4E1650, !m_trianglesSubparts.isEmpty(), "You must add subparts before calling computeWeldingInfo.");
    m_weldingType = zvUint8(weldingType);
    if (weldingType == zvpWeldingUtility::WELDING_TYPE_NONE)
    {
        m_weldingInfo.clearAndDeallocate();
        return;
    }
    if (!m_weldingInfo.isEmpty())
        ZV_WARN(0x798D7651, "You are calling computeWeldingInfo more than once on a mesh.");
    resizeWeldingInfo();
}

zvResult zvpExtendedMeshShape::setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo)
{
    // The array is created on first use, so initWeldingInfo need not have run. Keys of convex
    // children have no welding entry and are accepted without storing anything.
    const bool stored = !m_weldingInfo.isEmpty() || resizeWeldingInfo();
    if (getSubpartType(key) == SUBPART_SHAPE)
        return ZV_SUCCESS;
    // A refused array is no caller's mistake: no assert for it.
    if (!stored)
        return ZV_FAILURE;
    const int subpart = getSubpartIndex(key);
    if (subpart >= m_trianglesSubparts.getSize())
    {
        ZV_ASSERT(0x2A4E1651, false, "Invalid shape key");
        return ZV_FAILURE;
    }
    const TrianglesSubpart& part = getTrianglesSubpartAt(subpart);
    ZV_ASSERT(0x2A4E1652, part.m_indexBase != ZV_NULL, "Invalid mesh shape. Subpart has no elements/triangles.");
    // Added in 64 bits so that a large terminal index from a bad key cannot overflow the sum.
    const zvInt64 index = zvInt64(part.m_triangleOffset) + getTerminalIndexInSubPart(key);
    // The last condition guards neighbouring subparts. With 10 and 20 triangles, terminal 12 of
    // the first subpart gives index 12, which is inside the array but belongs to the second.
    if (index < 0 || index >= m_weldingInfo.getSize() || getTerminalIndexInSubPart(key) >= part.m_numTriangleShapes)
    {
        ZV_ASSERT(
            0x2A4E1653, false,
            "index >= 0 && index < m_weldingInfo.getSize()\nzvpExtendedMeshShape does not have a triangle at index"
                << index);
        return ZV_FAILURE;
    }
    m_weldingInfo[int(index)] = zvUint16(weldingInfo);
    return ZV_SUCCESS;
}

// Returns the size of this object alone, or -1 as soon as one convex child is unsupported or too
// large. Triangle subparts are not examined.
int zvpExtendedMeshShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int) const
{
    for (const ShapesSubpart& part : m_shapesSubparts)
    {
        const int kind = part.getTransformKind();
        // The room for a child shrinks when it has to be wrapped: 512 without a transform, 464
        // with a translation and 416 once a rotation is involved.
        const int limit = kind == 0 ? 512 : kind == TRANSFORM_KIND_TRANSLATION ? 464 : 416;
        for (int i = 0; i < part.m_childShapes.getSize(); ++i)
        {
            const zvpConvexShape* child = part.m_childShapes[i];
            if (!child)
                continue;
            const int size = child->calcSizeForSpu(input, 256);
            if (size < 0)
            {
                ZV_WARN(0x54342345, "Child " << i << " is not supported on SPU");
                return -1;
            }
            if (size > limit)
            {
                ZV_WARN(0x54342346, "Child " << i << " overflows available space, so shape does not fit on SPU");
                return -1;
            }
        }
    }
    return int(sizeof(*this));
}

bool zvpExtendedMeshShape::validateLoadedData()
{
    const bool bitsOk = m_numBitsForSubpartIndex >= 1 && m_numBitsForSubpartIndex <= 31;
    if (!bitsOk)
        ZV_ASSERT(0x3A7C1E10, false, "Loaded extended mesh shape has " << m_numBitsForSubpartIndex
                                                                         << " bits for the subpart index.");
    // Key shifts must stay defined even for a shape that fails.
    m_numBitsForSubpartIndex = zvClamp(int(m_numBitsForSubpartIndex), 1, 31);
    // Negative array sizes are refused before the loops. From here on the first failure ends the
    // checking, because ok is part of both loop conditions.
    bool ok = bitsOk && m_trianglesSubparts.getSize() >= 0 && m_shapesSubparts.getSize() >= 0;
    // Reads the array and not getTrianglesSubpartAt, which for a single subpart would return the
    // embedded record, and that is filled from the array only in finishLoadedData.
    for (int i = 0; ok && i < m_trianglesSubparts.getSize(); ++i)
        ok = validateTrianglesSubpart(m_trianglesSubparts[i]);
    for (int i = 0; ok && i < m_shapesSubparts.getSize(); ++i)
        ok = validateShapesSubpart(m_shapesSubparts[i]);
    if (!ok)
    {
        // A wrong bit count has already produced its own message above, so this report is kept for
        // the other failures.
        if (bitsOk)
            ZV_REPORT(0x3A7C1E11, "Loaded extended mesh shape failed validation; it is left without subparts.");
        clearLoadedSubparts();
    }
    return ok;
}

void zvpExtendedMeshShape::clearLoadedSubparts()
{
    // Silent: each caller has made its own one report.
    // The subpart arrays belong to the loaded data: forget them, free nothing.
    m_trianglesSubparts.setDataUserFree(ZV_NULL, 0, 0);
    // The child references held by these records are not released either, since no destructor runs
    // for them.
    m_shapesSubparts.setDataUserFree(ZV_NULL, 0, 0);
    m_weldingInfo.setDataUserFree(ZV_NULL, 0, 0);
    // Zero matches what enumeration finds once both subpart arrays are empty, so the check in
    // getNumChildShapes holds for the emptied shape.
    m_cachedNumChildShapes = 0;
}
