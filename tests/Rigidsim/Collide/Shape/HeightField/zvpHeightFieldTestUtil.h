/*
 * Supplies height fields and a hit collector for the height-field tests. FunctionField computes
 * heights on demand and counts the reads, so a test can tell whether a query touched the grid;
 * storageField builds a field over an array instead. Both start from the construction info that
 * cinfo fills in.
 */
#pragma once

// Fields and collectors shared by the height-field tests.

#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>

#include <functional>
#include <vector>

namespace zvHeightFieldTest
{
    /// Heights from a function; counts every sample read.
    class FunctionField : public zvpSampledHeightFieldShape
    {
    public:
        FunctionField(const zvpSampledHeightFieldBaseCinfo& ci, std::function<zvReal(int, int)> f, bool flip = false)
            : zvpSampledHeightFieldShape(ci, HEIGHTFIELD_USER), m_func(std::move(f)), m_flip(flip)
        {
        }
        zvReal getHeightAtImpl(int x, int z) const override
        {
            m_reads++;
            return m_func(x, z);
        }
        bool getTriangleFlipImpl() const override { return m_flip; }

        std::function<zvReal(int, int)> m_func;
        bool m_flip;
        // Mutable because getHeightAtImpl is const; tests zero it or compare it around a query.
        mutable int m_reads = 0;
    };

    // The default range is inverted (0 > -1), which counts as missing; pass minH <= maxH to give a
    // real one.
    inline zvpSampledHeightFieldBaseCinfo cinfo(int xRes, int zRes, zvReal minH = 0.0f, zvReal maxH = -1.0f,
                                                const zvVector4f& scale = zvVector4f(1, 1, 1, 0))
    {
        zvpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = xRes;
        ci.m_zRes = zRes;
        ci.m_minHeight = minH;
        ci.m_maxHeight = maxH;
        ci.m_scale = scale;
        return ci;
    }

    // The caller owns the returned reference and must give it back with removeReference.
    inline zvpStorageSampledHeightFieldShape* storageField(const zvpSampledHeightFieldBaseCinfo& ci,
                                                           const std::vector<zvReal>& heights, bool flip = false)
    {
        auto* s = new zvpStorageSampledHeightFieldShape(ci, heights.data(), int(heights.size()));
        s->m_triangleFlip = flip;
        return s;
    }

    /// Records every hit.
    class AllHits : public zvpRayHitCollector
    {
    public:
        // Lowers no early-out fraction, so hits farther along the ray still arrive after the
        // first.
        void addRayHit(const zvpCdBody&, const zvpShapeRayCastCollectorOutput& hit) override { m_hits.push_back(hit); }
        std::vector<zvpShapeRayCastCollectorOutput> m_hits;
    };
}
