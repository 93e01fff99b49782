/*
 * Builds two default queries from simpler ones: the bundle cast runs on castRay, and the maximum
 * projection runs on getAabb.
 */
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>

zvVector4fComparison zvpShape::castRayBundle(const zvpShapeRayBundleCastInput& input,
                                             zvpShapeRayBundleCastOutput& output, zvVector4fComparison mask) const
{
    zvVector4f from[4], to[4];
    input.m_from.extract(from[0], from[1], from[2], from[3]);
    input.m_to.extract(to[0], to[1], to[2], to[3]);

    // Bit i stands for lane i: mask 0b0101 casts rays 0 and 2, and if only ray 2 hits, the result
    // is 0b0100. Outputs of inactive lanes are not touched.
    const int active = mask.getMask();
    int hits = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (!(active & (1 << i)))
            continue;
        zvpShapeRayCastInput single;
        single.m_from = from[i];
        single.m_to = to[i];
        single.m_filterInfo = input.m_filterInfo;
        single.m_rayShapeCollectionFilter = input.m_rayShapeCollectionFilter;
        single.m_collidable = ZV_NULL;
        single.m_userData = 0;
        if (castRay(single, output.m_outputs[i]))
            hits |= 1 << i;
    }
    zvVector4fComparison result;
    result.set(hits);
    return result;
}

zvReal zvpShape::getMaximumProjection(const zvVector4f& direction) const
{
    // Zeroed first because the default getAabb writes nothing; such a shape then projects to 0.
    zvAabb box;
    box.m_min.setZero();
    box.m_max.setZero();
    getAabb(zvTransformf::getIdentity(), 0.0f, box);
    zvVector4f centre, half;
    box.getCenter(centre);
    box.getHalfExtents(half);
    // The corner furthest along direction: each half extent signed like the direction (-0 counts as negative).
    zvVector4f corner;
    // With x from -1 to 3 the centre is 1 and the half extent 2; direction (-1, 0, 0) gives corner
    // x = -2 + 1 = -1 and projection 1.
    corner.setFlipSign(half, direction);
    corner.add(centre);
    return corner.dot<3>(direction).getReal();
}

int zvpShape::calcSizeForSpu(const CalcSizeForSpuInput&, int) const
{
    return -1;
}
