#pragma once

// The kit's triangle soup: vertex positions and indexed triangles carrying a
// material number. Reference counted and reflected, so it is stored inside
// snapshots and loaded in place.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvTypeInfo;

class zvGeometry : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvGeometry)

    enum GeometryType
    {
        GEOMETRY_STATIC = 0,
        GEOMETRY_DYNAMIC_VERTICES = 1
    };

    struct Triangle
    {
        ZV_FORCE_INLINE void set(int a, int b, int c, int material = -1)
        {
            m_a = a;
            m_b = b;
            m_c = c;
            m_material = material;
        }
        zvInt32 m_a;
        zvInt32 m_b;
        zvInt32 m_c;
        zvInt32 m_material;
    };

    zvGeometry() {}
    zvGeometry(const zvGeometry& other);
    /// Loading in place: the arrays keep their loaded words.
    explicit zvGeometry(zvFinishFlag) {}
    ~zvGeometry() override;

    zvGeometry& operator=(const zvGeometry&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Both counts to 0; the storage stays.
    void clear();
    /// No NaN in any vertex's x, y, z and every index within the vertex count.
    bool isValid() const;
    /// Appends other's vertices (transformed when a transform is given) and its
    /// triangles with indices raised by the old vertex count.
    zvResult appendGeometry(const zvGeometry& other, const zvTransformf* transform = ZV_NULL);

    zvArray<zvVector4f> m_vertices;
    zvArray<Triangle> m_triangles;
};

typedef zvGeometry::Triangle zvGeometryTriangle;

static_assert(sizeof(zvGeometry::Triangle) == 16, "four int32");
static_assert(sizeof(zvGeometry) == 48, "referenced object, two array headers (64-bit)");

extern zvClass zvGeometryClass;
extern zvClass zvGeometryTriangleClass;
extern zvTypeInfo zvGeometryTypeInfo;
const zvClass* zvGeometry_staticClass();
const zvClass* zvGeometryTriangle_staticClass();
void zvGeometry_finishCtor(void* object, int finishFlag);
void zvGeometry_cleanup(void* object);
const void* zvGeometry_getVtable();
