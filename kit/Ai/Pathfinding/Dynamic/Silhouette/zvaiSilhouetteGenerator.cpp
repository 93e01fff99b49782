/*
 * Holds what the silhouette generators share: when a cached set may be reused, how far a placement
 * has moved, how a box is grown, and how the sets of several generators are gathered into loops.
 * Linear and angular motion are measured as distances and summed against one displacement
 * threshold, whereas cache reuse compares components one by one with that same threshold.
 * Gathering asks each context's generator for its set and copies the vertices out.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    /// Box growth per unit radius: covers the diagonal of a square of half-side r with room to spare.
    const zvReal RADIUS_EXPANSION = 1.45f;

    // Compares per axis, bounds included, so the accepted region is a cube: with a tolerance of
    // 0.1, an offset of (0.09, 0.09, 0.09) passes although its length is about 0.156.
    bool withinXyz(const zvVector4f& a, const zvVector4f& b, zvSimdReal tolerance)
    {
        zvVector4f d;
        d.setSub(a, b);
        d.setAbs(d);
        return d.allLessEqual3(tolerance);
    }
} // namespace

zvaiSilhouetteGenerator::zvaiSilhouetteGenerator(GeneratorType type)
    : m_userData(0), m_lazyRecomputeDisplacementThreshold(0.1f), m_type(zvUint8(type)), m_forceGenerateOntoPpu(0),
      m_materialId(-1), m_cachedSilhouettes(ZV_NULL)
{
    m_transform.setIdentity();
}

zvaiSilhouetteGenerator::~zvaiSilhouetteGenerator()
{
    // Releases directly because invalidateCachedSilhouettes is pure virtual here, and derived
    // overrides are out of reach once this destructor runs.
    if (m_cachedSilhouettes)
    {
        m_cachedSilhouettes->removeReference();
        m_cachedSilhouettes = ZV_NULL;
    }
}

bool zvaiSilhouetteGenerator::isEnabled(const zvaiNavMeshInstance* /*instance*/, const zvVector4f& /*up*/) const
{
    return true;
}

void zvaiSilhouetteGenerator::shiftWorldSpace(const zvVector4f& offset)
{
    m_transform.m_translation.add(offset);
}

void zvaiSilhouetteGenerator::updateStoredState() {}

// Tests placement and up vector alone. Whoever changes other inputs, such as the weld tolerance or
// the detail level, has to call invalidateCachedSilhouettes.
bool zvaiSilhouetteGenerator::isCacheValid(const zvQTransformf& transform, const zvVector4f& up) const
{
    const zvaiConvexSilhouetteSet* cached = m_cachedSilhouettes;
    if (cached == ZV_NULL || cached->m_silhouetteOffsets.isEmpty())
    {
        return false;
    }
    const zvSimdReal t(m_lazyRecomputeDisplacementThreshold);
    if (!withinXyz(up, cached->m_cachedUp, t))
    {
        return false;
    }
    // q and -q are one rotation.
    zvQuaternionf closest;
    // Without the sign choice, cached (0, 0, 0, 1) and new (0, 0, 0, -1) would differ by 2 in w
    // and force a rebuild for an equal rotation.
    closest.setClosest(cached->m_cachedTransform.m_rotation, transform.m_rotation);
    zvVector4f dq;
    dq.setSub(transform.m_rotation.m_vec, closest.m_vec);
    dq.setAbs(dq);
    // All four components must be within the threshold. With 0.1 and a cached identity, a turn of
    // 10 degrees about the z axis changes one component by sin 5 = 0.087 and passes; 12 degrees
    // gives 0.105 and fails.
    if (!dq.lessEqual(zvVector4f(t.m_real)).allAreSet())
    {
        return false;
    }
    return withinXyz(transform.m_translation, cached->m_cachedTransform.m_translation, t);
}

zvSimdReal zvaiSilhouetteGenerator::calcLinearDisplacement(const zvQTransformf& oldTransform,
                                                           const zvQTransformf& newTransform) const
{
    zvVector4f d;
    d.setSub(newTransform.m_translation, oldTransform.m_translation);
    const zvSimdReal len2 = d.lengthSquared<3>();
    if (!(len2.getReal() > 0.0f))
    {
        return zvSimdReal(0.0f);
    }
    // Exact, so that a move of exactly the threshold counts as one.
    return d.length<3, ZV_ACCURACY_FULL>();
}

zvSimdReal zvaiSilhouetteGenerator::calcAngularDisplacement(const zvQTransformf& oldTransform,
                                                            const zvQTransformf& newTransform) const
{
    zvQuaternionf delta;
    delta.setInverseMul(oldTransform.m_rotation, newTransform.m_rotation);
    delta.m_vec.normalize<4>();
    const zvSimdReal angle = delta.getAngle();

    zvAabb local;
    getLocalAabb(local);
    // With corners (-3, -4, 0) and (1, 1, 0) the larger squared length is 25, so the radius is 5
    // and an angle of 0.1 counts as a displacement of 0.5.
    const zvReal r2 = zvMax2(local.m_min.lengthSquared<3>().getReal(), local.m_max.lengthSquared<3>().getReal());
    if (!(r2 > 0.0f))
    {
        return zvSimdReal(0.0f);
    }
    zvVector4f r;
    r.setAll(r2);
    r.setSqrt(r);
    return angle * r.getX();
}

zvSimdReal zvaiSilhouetteGenerator::calcDisplacement(const zvQTransformf& oldTransform,
                                                     const zvQTransformf& newTransform) const
{
    return calcLinearDisplacement(oldTransform, newTransform) + calcAngularDisplacement(oldTransform, newTransform);
}

bool zvaiSilhouetteGenerator::hasMovedMoreThanThreshold(const zvQTransformf& oldTransform,
                                                        const zvQTransformf& newTransform) const
{
    const zvReal t = m_lazyRecomputeDisplacementThreshold;
    const zvReal linear = calcLinearDisplacement(oldTransform, newTransform).getReal();
    // A linear move that reaches the threshold settles the answer and saves the angular work. The
    // bound is inclusive, so a threshold of 0 reports even an unchanged transform as moved.
    if (t <= linear)
    {
        return true;
    }
    return t <= linear + calcAngularDisplacement(oldTransform, newTransform).getReal();
}

void zvaiSilhouetteGenerator::expandAabb(const zvAabb& aabbIn, zvAabb& aabbOut, const zvVector4f& up,
                                         zvSimdReal extrusion, zvSimdReal radius, int flags)
{
    const zvSimdReal grownRadius = radius * zvSimdReal(RADIUS_EXPANSION);
    zvVector4f lo = aabbIn.m_min;
    zvVector4f hi = aabbIn.m_max;
    // Uniform growth overrides the other flags: radius 1 and extrusion 2 push every side out by
    // max(1.45, 2) = 2.
    if (flags & AABB_EXPAND_UNIFORM)
    {
        zvVector4f d;
        d.setMax(zvVector4f(grownRadius.m_real), zvVector4f(extrusion.m_real));
        lo.sub(d);
        hi.add(d);
        aabbOut.m_min = lo;
        aabbOut.m_max = hi;
        return;
    }
    if (flags & AABB_EXPAND_PLANAR)
    {
        ZV_ASSERT(0x2A7E51C3, up.template isNormalized<3>(zvSimdReal(1e-3f)),
                  "vectorIn.template isNormalized<3>(1e-3f)");
        const zvReal ux = up.getComponent<0>();
        const zvReal uy = up.getComponent<1>();
        const zvReal uz = up.getComponent<2>();
        // Either form is perpendicular to up. Using the larger of y and z together with x keeps
        // the length of p above zero for any unit up.
        zvVector4f p = uy * uy < uz * uz ? zvVector4f(-uz, 0.0f, ux, 0.0f) : zvVector4f(-uy, ux, 0.0f, 0.0f);
        const zvSimdReal invLength = p.lengthInverse<3>();
        zvVector4f b;
        b.setCross(p, up);
        p.mul(invLength);
        // b has the length of p because up is a unit vector at right angles to it, so one inverse
        // length serves both.
        b.mul(invLength);
        p.setAbs(p);
        b.setAbs(b);
        zvVector4f growth;
        growth.setAdd(p, b);
        // For up (0, 0, 1), p and b become (1, 0, 0) and (0, 1, 0), so radius 2 grows x and y by
        // 2.9 on both sides and leaves z alone.
        growth.mul(grownRadius);
        lo.sub(growth);
        hi.add(growth);
    }
    if (flags & AABB_EXTRUDE_DOWN)
    {
        zvVector4f c;
        c.setMul(up, -extrusion);
        zvVector4f moved;
        moved.setAdd(hi, c);
        // The box is joined with its shifted copy, not moved: z from 0 to 2 with up (0, 0, 1) and
        // extrusion 3 becomes -3 to 2. Both bounds are treated because a tilted up can raise hi on
        // some axis.
        hi.setMax(hi, moved);
        moved.setAdd(lo, c);
        lo.setMin(lo, moved);
    }
    aabbOut.m_min = lo;
    aabbOut.m_max = hi;
}

void zvaiSilhouetteGenerator::createNonmergedCompoundSilhouettes(zvaiSilhouetteGeneratorSectionContext* const* contexts,
                                                                 int count,
                                                                 const zvaiSilhouetteGenerationParameters& params,
                                                                 zvArray<zvArray<zvVector4f>>& loopsOut)
{
    ZV_TIMER_BEGIN("TtcreateNonmergedCompoundSilhouettes");
    for (int c = 0; c < count; ++c)
    {
        const zvaiSilhouetteGeneratorSectionContext* context = contexts[c];
        zvaiConvexSilhouetteSet* set =
            context->m_generator->getCachedSilhouettes(context->m_lastRelativeTransform, params);
        if (set == ZV_NULL)
        {
            continue;
        }
        for (int j = 0; j < set->getNumSilhouettes(); ++j)
        {
            const int begin = set->m_silhouetteOffsets[j];
            const int end = set->getSilhouetteEnd(j);
            if (begin < 0 || end <= begin || end > set->m_vertexPool.getSize())
            {
                // A set filled with a negative size has one, and a loaded set may point past its pool.
                continue;
            }
            // The size is noted first because a refused pushBack shows only as an unchanged count;
            // appending to back() would then extend the previous loop.
            const int numLoops = loopsOut.getSize();
            loopsOut.pushBack(zvArray<zvVector4f>());
            if (loopsOut.getSize() == numLoops)
            {
                // Out of memory: the loop is dropped, and the cut's watch has seen the refusal.
                break;
            }
            // The vertices are copied because the set belongs to its generator and may be refilled
            // when another context asks it for a different placement.
            loopsOut.back().append(set->m_vertexPool.begin() + begin, end - begin);
        }
    }
    ZV_TIMER_END();
}
