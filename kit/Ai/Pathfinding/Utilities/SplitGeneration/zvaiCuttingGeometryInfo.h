#pragma once

// The triangles that may cut the walkable surface of one chunk, kept for the
// options that simplify the whole mesh again after stitching.

#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvClass;
class zvTypeInfo;

class zvaiCuttingGeometryInfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiCuttingGeometryInfo)

    zvaiCuttingGeometryInfo() {}
    explicit zvaiCuttingGeometryInfo(zvFinishFlag flag) : m_geometry(flag) {}
    zvaiCuttingGeometryInfo(const zvaiCuttingGeometryInfo&) = delete;
    zvaiCuttingGeometryInfo& operator=(const zvaiCuttingGeometryInfo&) = delete;

    const zvClass* getReflectedClass() const override;

    /// One bit per triangle and every triangle's corners inside the vertex array.
    bool isConsistent() const;

    zvGeometry m_geometry;
    /// Set for the triangles that cut.
    zvBitField m_cuttingTriangles;
};

extern zvClass zvaiCuttingGeometryInfoClass;
extern zvTypeInfo zvaiCuttingGeometryInfoTypeInfo;
void zvaiCuttingGeometryInfo_finishCtor(void* object, int finishFlag);
void zvaiCuttingGeometryInfo_cleanup(void* object);
const void* zvaiCuttingGeometryInfo_getVtable();
