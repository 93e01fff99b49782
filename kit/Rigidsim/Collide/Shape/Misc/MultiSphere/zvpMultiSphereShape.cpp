/*
 * Intersects rays with up to eight spheres and bounds them with a box. Both ray casts first gather
 * the hits in a local array with collectHits, then let chooseHit pick the nearest and fill the
 * output; the collector version repeats the pick until the array is used up. m_numSpheres bounds
 * the loops over the spheres, so it must stay within 0..MAX_SPHERES.
 */
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <xmmintrin.h>

namespace
{
const int DEPRECATION_ID = 0x758787be;

// A rough reciprocal estimate improved by one Newton step, so results are close but not exact.
ZV_FORCE_INLINE zvReal refinedReciprocal(zvReal v)
{
    if (v == 0.0f)
        return v < 0.0f ? -ZV_REAL_MAX : ZV_REAL_MAX;
    const zvReal e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v)));
    return e * (2.0f - v * e);
}

ZV_FORCE_INLINE zvReal refinedSqrt(zvReal v)
{
    // Zero must not reach the estimate: its inverse root is infinite, and zero times infinity is
    // NaN. The negated test turns NaN input into 0 as well.
    if (!(v > 0.0f))
        return 0.0f;
    const zvReal e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v)));
    return v * (0.5f * e * (3.0f - v * e * e));
}
} // namespace

zvpMultiSphereShape::zvpMultiSphereShape(const zvVector4f* spheres, int numSpheres)
    : zvpSphereRepShape(zvcdShapeType::MULTI_SPHERE)
{
    ZV_WARN(DEPRECATION_ID, "Use of zvpMultiSphereShape is deprecated. Please use another shape.");
    ZV_ASSERT(0x6d7430b4, numSpheres <= MAX_SPHERES, "the zvpMultiSphereShape does not support so many spheres");
    // The array holds eight: keep the first eight.
    m_numSpheres = (spheres == ZV_NULL) ? 0 : zvClamp(numSpheres, 0, int(MAX_SPHERES));
    // Unused slots are zeroed so that the whole array has defined contents.
    for (int i = 0; i < MAX_SPHERES; i++)
    {
        if (i < m_numSpheres)
            m_spheres[i] = spheres[i];
        else
            m_spheres[i].setZero();
    }
}

void zvpMultiSphereShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    // The warning switches its own id off after the first call, since boxes are asked for often.
    // The constructor warns under the same id. Without a handler nothing can be switched off, and
    // each call warns.
    zvError* handler = zvError::getInstancePtr();
    if (handler == ZV_NULL || handler->isEnabled(DEPRECATION_ID))
    {
        ZV_WARN(DEPRECATION_ID, "Use of zvpMultiSphereShape is deprecated. Please use another shape.");
        if (handler != ZV_NULL)
            handler->setEnabled(DEPRECATION_ID, false);
    }
    ZV_ASSERT(0xf0237abd, m_numSpheres > 0, "At least one element required");
    if (m_numSpheres <= 0)
    {
        out.setEmpty();
        return;
    }
    // The box starts inside out, so the first sphere sets both corners.
    zvVector4f mn(ZV_REAL_MAX, ZV_REAL_MAX, ZV_REAL_MAX, 0.0f), mx(-ZV_REAL_MAX, -ZV_REAL_MAX, -ZV_REAL_MAX, 0.0f);
    for (int i = 0; i < m_numSpheres; i++)
    {
        zvVector4f c;
        c.setTransformedPos(localToWorld, m_spheres[i]);
        const zvSimdReal r = m_spheres[i].getW();
        zvVector4f lo, hi;
        lo.setSub(c, r);
        hi.setAdd(c, r);
        lo.zeroComponent3();
        hi.zeroComponent3();
        mn.setMin(mn, lo);
        mx.setMax(mx, hi);
    }
    // The tolerance is added once, around the finished box: a sphere at x = 2 with radius 1 and
    // tolerance 0.1 spans 0.9 to 3.1.
    out.m_min.setSub(mn, zvSimdReal(tolerance));
    out.m_max.setAdd(mx, zvSimdReal(tolerance));
}

// Writes hits in sphere order, not by distance, and returns their number. The caller's array needs
// room for m_numSpheres entries. A zero-length ray gives d = 0 for each sphere and so hits
// nothing.
int zvpMultiSphereShape::collectHits(const zvpShapeRayCastInput& input, Hit* hits) const
{
    ZV_TIMER_BEGIN("TtrcMultiSpher");
    zvVector4f u;
    u.setSub(input.m_to, input.m_from);
    const zvReal uu = u.lengthSquared<3>().getReal();
    int numHits = 0;
    for (int i = 0; i < m_numSpheres; i++)
    {
        zvVector4f b;
        b.setSub(input.m_from, m_spheres[i]);
        const zvReal r = m_spheres[i].getComponent<3>();
        const zvReal d = 2.0f * b.dot<3>(u).getReal();
        // Only spheres the ray approaches from outside.
        if (d >= 0.0f)
            continue;
        // Discriminant of uu*t*t + d*t + (b*b - r*r) = 0. Below, n is the nearer root times uu,
        // which puts off the division until a hit is accepted. A ray from x = -3 to x = 1 against
        // a unit sphere at the origin has uu = 16, d = -24, disc = 64 and n = 8, so the fraction
        // is 0.5. Grazing rays (disc = 0) count as misses, and a start inside the sphere makes n
        // negative.
        const zvReal disc = d * d - 4.0f * (b.lengthSquared<3>().getReal() - r * r) * uu;
        if (disc <= 0.0f)
            continue;
        const zvReal n = (-d - refinedSqrt(disc)) * 0.5f;
        if (n >= 0.0f && n < uu)
        {
            hits[numHits].m_index = i;
            hits[numHits].m_fraction = n * refinedReciprocal(uu);
            numHits++;
        }
    }
    ZV_TIMER_END();
    return numHits;
}

int zvpMultiSphereShape::chooseHit(const zvpShapeRayCastInput& input, const Hit* hits, int numHits,
                                   zvpShapeRayCastOutput& output) const
{
    int best = -1;
    zvReal bestFraction = output.m_hitFraction;
    for (int i = 0; i < numHits; i++)
    {
        // Strictly less, so on a tie the earlier entry in hits wins.
        if (hits[i].m_fraction < bestFraction)
        {
            bestFraction = hits[i].m_fraction;
            best = i;
        }
    }
    if (best < 0)
        return -1;
    const zvVector4f& sphere = m_spheres[hits[best].m_index];
    zvVector4f u;
    u.setSub(input.m_to, input.m_from);
    // The hit point minus the centre, divided by the radius, gives a normal of about unit length
    // in shape space.
    zvVector4f n;
    n.setSub(input.m_from, sphere);
    n.addMul(u, zvSimdReal(bestFraction));
    n.mul(zvSimdReal(refinedReciprocal(sphere.getComponent<3>())));
    output.setKey(ZV_INVALID_SHAPE_KEY);
    output.m_hitFraction = bestFraction;
    output.m_normal = n;
    output.m_extraInfo = hits[best].m_index;
    return best;
}

bool zvpMultiSphereShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    Hit hits[MAX_SPHERES];
    const int numHits = collectHits(input, hits);
    return chooseHit(input, hits, numHits, output) >= 0;
}

void zvpMultiSphereShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                               zvpRayHitCollector& collector) const
{
    ZV_ASSERT(0x4033ce56, cdBody.getShape() == this, "inconsistent cdBody, shapePointer is wrong");
    Hit hits[MAX_SPHERES];
    int numHits = collectHits(input, hits);
    while (numHits > 0)
    {
        // A fresh output each round: one still holding the last, nearer fraction would make
        // chooseHit refuse the remaining hits.
        zvpShapeRayCastOutput output;
        const int chosen = chooseHit(input, hits, numHits, output);
        if (chosen < 0)
            break;
        // getTransform asserts on a body without motion and answers the identity.
        output.m_normal.setRotatedDir(cdBody.getTransform().getRotation(), output.m_normal);
        collector.addRayHit(cdBody, output);
        // The last entry fills the gap. This changes the order, which is harmless because
        // chooseHit scans the whole list.
        hits[chosen] = hits[--numHits];
    }
}

// The caller's buffer must hold m_numSpheres spheres.
const zvSphere* zvpMultiSphereShape::getCollisionSpheres(zvSphere* sphereBuffer) const
{
    for (int i = 0; i < m_numSpheres; i++)
        sphereBuffer[i].setPositionAndRadius(m_spheres[i]);
    return sphereBuffer;
}

bool zvpMultiSphereShape::validateLoadedData()
{
    if (m_numSpheres < 0 || m_numSpheres > MAX_SPHERES)
    {
        ZV_ASSERT(0x3A7C1E01, false, "Loaded multi sphere shape has " << m_numSpheres << " spheres (at most 8).");
        m_numSpheres = 0;
        return false;
    }
    return true;
}
