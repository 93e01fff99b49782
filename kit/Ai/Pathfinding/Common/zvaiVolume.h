#pragma once

// A closed region of space that generation inputs name: carvers cut it out of
// the walkable surface, material painters colour the faces inside it. Only
// the interface lives here; the volume classes implement it.

#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvGeometry;

class zvaiVolume : public zvReferencedObject
{
public:
    zvaiVolume() {}
    explicit zvaiVolume(zvFinishFlag) : zvReferencedObject() {}
    ~zvaiVolume() override {}

    const zvClass* getReflectedClass() const override;

    virtual void getAabb(zvAabb& aabbOut) const = 0;
    /// Sets bit i of insideInOut for every point i inside; other bits are left as they are.
    virtual void calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const = 0;
    /// Replaces geometryOut by the volume's boundary triangles.
    virtual zvResult getGeometry(zvGeometry& geometryOut) const = 0;
    /// True only when the whole triangle lies inside.
    virtual bool containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
    /// True only when the whole box lies inside.
    virtual bool containsAabb(const zvAabb& aabb) const;
    /// A coarse test: false only when the volume surely misses the box.
    virtual bool mayOverlapAabb(const zvAabb& aabb) const;
};

extern zvClass zvaiVolumeClass;
