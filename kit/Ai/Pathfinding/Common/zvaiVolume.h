#pragma once

// A closed region of space that shapes generation (carvers, painters,
// settings overrides): it answers box, point, triangle and box-overlap
// questions and hands out its boundary as triangles.

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvGeometry;
class zvClass;

class zvaiVolume : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiVolume)

    zvaiVolume() {}
    explicit zvaiVolume(zvFinishFlag) {}
    ~zvaiVolume() override {}

    const zvClass* getReflectedClass() const override;

    virtual void getAabb(zvAabb& aabbOut) const = 0;
    /// Sets bit i (bit i % 32 of word i / 32) of the field for every point inside; other bits are kept.
    virtual void calcPointsInside(const zvVector4f* points, int numPoints, zvUint32* bitFieldOut) const = 0;
    virtual zvResult getGeometry(zvGeometry& geometryOut) const = 0;
    virtual bool containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
    virtual bool containsAabb(const zvAabb& aabb) const;
    virtual bool mayOverlapAabb(const zvAabb& aabb) const;
};

extern zvClass zvaiVolumeClass;
