/*
 * Copies, checks and joins indexed triangle meshes and describes them to the reflection system.
 * Triangles refer to vertices by position in m_vertices, so the two arrays must stay in step:
 * appendGeometry reserves room in both before it resizes either, then shifts the new indices. The
 * class and type records, with the free functions after them, let code that holds only a void
 * pointer finish or destroy an object in place. appendGeometry does not check indices; that is
 * left to isValid.
 */
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <cstring>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

extern zvClass zvReferencedObjectClass;

namespace
{
    constexpr zvClassEnum::Item s_typeItems[] = {ZV_ENUM_ITEM(zvGeometry, GEOMETRY_STATIC),
                                                 ZV_ENUM_ITEM(zvGeometry, GEOMETRY_DYNAMIC_VERTICES)};
    constexpr zvClassEnum s_enums[] = {ZV_ENUM("GeometryType", s_typeItems)};

    constexpr zvClassMember s_triangleMembers[] = {
        ZV_MEMBER(zvGeometry::Triangle, m_a, INT32, VOID),
        ZV_MEMBER(zvGeometry::Triangle, m_b, INT32, VOID),
        ZV_MEMBER(zvGeometry::Triangle, m_c, INT32, VOID),
        ZV_MEMBER(zvGeometry::Triangle, m_material, INT32, VOID),
    };
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(zvGeometry, m_vertices, ARRAY, VECTOR4),
        ZV_MEMBER(zvGeometry, m_triangles, ARRAY, STRUCT, &zvGeometryTriangleClass),
    };

    /// Grows to max(2 x capacity, needed).
    template <typename T> zvResult reserveGrowing(zvArray<T>& a, int needed)
    {
        if (needed <= a.getCapacity())
        {
            return ZV_SUCCESS;
        }
        // Doubling keeps repeated small appends from reallocating each time: at capacity 100, a
        // need of 101 asks for 200, while a need of 500 asks for 500.
        return a.reserve(zvMax2(needed, 2 * a.getCapacity()));
    }

    /// Exact-size copy: owned storage is replaced when too small.
    template <typename T> void copyArray(zvArray<T>& dst, const zvArray<T>& src)
    {
        const int n = src.getSize();
        if (dst.getCapacity() < n)
        {
            dst.clearAndDeallocate();
            dst.reserveExactly(n);
        }
        // Still too small means the reservation failed; dst then stays empty instead of being
        // written past its end.
        if (dst.getCapacity() < n)
        {
            return;
        }
        dst.setSize(n);
        // An empty array may have no storage, and memcpy must not be given a null pointer even for
        // zero bytes.
        if (n > 0)
        {
            std::memcpy(static_cast<void*>(dst.begin()), src.begin(), sizeof(T) * size_t(n));
        }
    }
} // namespace

ZV_CLASS_RECORD(zvGeometryTriangle, zvGeometry::Triangle, ZV_NULL, 0, 0, ZV_NULL, s_triangleMembers, ZV_NULL);
ZV_CLASS_RECORD(zvGeometry, zvGeometry, &zvReferencedObjectClass, 1, 0, s_enums, s_members, ZV_NULL);
/// The virtual table is filled by the start-up registration.
ZV_TYPE_INFO(zvGeometry, zvGeometry, zvGeometry_finishCtor, zvGeometry_cleanup);

const zvClass* zvGeometry_staticClass()
{
    return &zvGeometryClass;
}
const zvClass* zvGeometryTriangle_staticClass()
{
    return &zvGeometryTriangleClass;
}
void zvGeometry_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvGeometry>(object, finishFlag);
}
void zvGeometry_cleanup(void* object)
{
    zvCleanupInPlace<zvGeometry>(object);
}
const void* zvGeometry_getVtable()
{
    return zvVtableOf<zvGeometry>();
}

// The base is default-constructed, so the copy does not take over the reference count of other.
zvGeometry::zvGeometry(const zvGeometry& other) : zvReferencedObject()
{
    copyArray(m_vertices, other.m_vertices);
    copyArray(m_triangles, other.m_triangles);
}

zvGeometry::~zvGeometry()
{
    m_triangles.clearAndDeallocate();
    m_vertices.clearAndDeallocate();
}

const zvClass* zvGeometry::getReflectedClass() const
{
    return &zvGeometryClass;
}

void zvGeometry::clear()
{
    m_vertices.clear();
    m_triangles.clear();
}

bool zvGeometry::isValid() const
{
    for (const zvVector4f& v : m_vertices)
    {
        if (!v.isOk<3>())
        {
            return false;
        }
    }
    const zvUint32 n = zvUint32(m_vertices.getSize());
    for (const Triangle& t : m_triangles)
    {
        // The unsigned cast folds two tests into one: an index of -1 becomes 4294967295 and fails
        // against any vertex count.
        if (zvUint32(t.m_a) >= n || zvUint32(t.m_b) >= n || zvUint32(t.m_c) >= n)
        {
            return false;
        }
    }
    return true;
}

zvResult zvGeometry::appendGeometry(const zvGeometry& other, const zvTransformf* transform)
{
    const int v0 = m_vertices.getSize();
    const int t0 = m_triangles.getSize();
    const int nv = other.m_vertices.getSize();
    const int nt = other.m_triangles.getSize();
    // Both reservations come before any size changes, so a failure in either leaves the contents
    // as they were, though capacity may have grown.
    if (reserveGrowing(m_vertices, v0 + nv).isFailure() || reserveGrowing(m_triangles, t0 + nt).isFailure())
    {
        return ZV_FAILURE;
    }
    // Counts were read first and storage is reserved, so appending a geometry to itself copies its old contents once.
    m_vertices.setSize(v0 + nv);
    if (nv > 0)
    {
        std::memmove(static_cast<void*>(m_vertices.begin() + v0), other.m_vertices.begin(),
                     sizeof(zvVector4f) * size_t(nv));
    }
    m_triangles.setSize(t0 + nt);
    if (nt > 0)
    {
        std::memmove(static_cast<void*>(m_triangles.begin() + t0), other.m_triangles.begin(),
                     sizeof(Triangle) * size_t(nt));
    }
    if (transform != ZV_NULL)
    {
        for (int i = v0; i < v0 + nv; ++i)
        {
            // The result goes through p because the old w is still needed: the position is
            // transformed, w is carried over.
            zvVector4f p;
            p.setTransformedPos(*transform, m_vertices[i]);
            p.setW(m_vertices[i]);
            m_vertices[i] = p;
        }
    }
    if (v0 > 0)
    {
        // Only the appended triangles shift: with 4 old vertices, (0, 1, 2) becomes (4, 5, 6). The
        // material number stays.
        for (int i = t0; i < t0 + nt; ++i)
        {
            m_triangles[i].m_a += v0;
            m_triangles[i].m_b += v0;
            m_triangles[i].m_c += v0;
        }
    }
    return ZV_SUCCESS;
}
