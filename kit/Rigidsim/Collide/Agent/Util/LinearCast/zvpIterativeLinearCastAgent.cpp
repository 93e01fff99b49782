/*
 * Finds when body A, translated along a path, first touches body B, using nothing but
 * closest-point queries. The first query gives a gap and a normal, from which casts that cannot
 * reach B are dropped and a first fraction of the path is estimated. A proxy of A is then placed
 * at that fraction and queried again, each time advancing by the remaining gap divided by the
 * closing distance, until the gap is within the early-out distance or the iterations run out. The
 * member and static entry points share this loop but differ in where the query comes from and in
 * which fraction they report.
 */
#include <Rigidsim/Collide/Agent/Util/LinearCast/zvpIterativeLinearCastAgent.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

namespace
{
    // Selects how the fraction is reported. MEMBER adds the last remaining gap to it, whereas
    // STATIC gives the fraction at which the last query was made.
    enum class Form
    {
        MEMBER,
        STATIC
    };

    /// The hit reported at the end: where it was found, its unwelded normal and the fraction.
    struct Hit
    {
        zvVector4f m_position;
        zvVector4f m_normal;
        zvReal m_fraction;
    };

    // The normal feeds every projection onto the path, so a bad one ends the cast without a hit.
    bool checkNormal(const zvpClosestCdPointCollector& c)
    {
        const bool ok = c.getUnweldedNormal().isOk<3>();
        ZV_ASSERT(0x2A5C4E11, ok, "Invalid unwelded normal");
        return ok;
    }

    void report(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                const zvpClosestCdPointCollector& last, const Hit& hit, zvpCdPointCollector& castCollector)
    {
        zvpCdPoint p;
        p.m_contact.m_position = hit.m_position;
        // Cast results carry the path fraction in the slot that normally holds the distance, which
        // is why the cast collector's early-out distance is compared with fractions.
        p.m_unweldedNormal.setXYZ_W(hit.m_normal, zvSimdReal(hit.m_fraction));
        if (input.m_weldQueryPoints)
            p.m_contact.m_separatingNormal.setXYZ_W(last.getHitContact().getSeparatingNormal(),
                                                    zvSimdReal(hit.m_fraction));
        else
            p.m_contact.m_separatingNormal = p.m_unweldedNormal;
        // Names the caller's bodies and not the proxy, which lives on the stack of the cast.
        p.m_cdBodyA = &bodyA;
        p.m_cdBodyB = &bodyB;
        castCollector.addCdPoint(p);
    }

    template <typename Query>
    void iterativeCast(Form form, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                       const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                       zvpCdPointCollector* startCollector, Query query)
    {
        static const zvpCollisionAgentConfig defaultConfig;
        const zvpCollisionAgentConfig& config = input.m_config ? *input.m_config : defaultConfig;
        const zvReal earlyOut = config.m_iterativeLinearCastEarlyOutDistance;
        const zvVector4f& path = input.getPath();

        zvpCollisionInput queryInput = input;
        queryInput.m_acceptRejectedWelds = 1;
        // Widened by the path length so that the first query also finds surfaces A can only reach
        // at the end of its path.
        queryInput.m_tolerance = input.m_tolerance + input.getPathLength();

        zvpClosestCdPointCollector c;
        query(bodyA, bodyB, queryInput, c);
        if (!c.hasHit() || !checkNormal(c))
            return;
        const zvReal d0 = c.getHitContact().getDistance();
        const zvVector4f n0 = c.getUnweldedNormal();
        // Tested against the caller's own tolerance, not the widened one, and before any
        // rejection, so a close start is reported even if A then moves away. This point holds a
        // real distance, not a fraction.
        if (startCollector && d0 < input.m_tolerance)
        {
            zvpCdPoint start;
            start.m_contact.m_position = c.getHitContact().getPosition();
            start.m_contact.m_separatingNormal.setXYZ_W(n0, zvSimdReal(d0));
            start.m_unweldedNormal = start.m_contact.m_separatingNormal;
            start.m_cdBodyA = &bodyA;
            start.m_cdBodyB = &bodyB;
            startCollector->addCdPoint(start);
        }

        // The normal points from B towards A, so a negative p is how much the whole path closes
        // the gap, and e is the gap left at its end. With d0 = 2 and p = -4, e is -2; with p = -1,
        // e is 1 and the cast misses.
        const zvReal p = n0.dot<3>(path).getReal();
        const zvReal e = d0 + p;
        if (e > 0.0f)
            return;
        ZV_ASSERT(0x2A5C4E12, input.m_maxExtraPenetration >= 0.0f,
                  "You have to set the  m_maxExtraPenetration to something bigger than 0");
        if (input.m_maxExtraPenetration + p >= 0.0f)
            return; // The path does not push A deeper than allowed.

        Hit hit = {c.getHitContact().getPosition(), n0, 0.0f};
        // Since d0 - e equals -p, this is the gap over the closing distance: 2 / 4 = 0.5 in the
        // example above. The test before it ensures that -p is positive, given a non-negative
        // m_maxExtraPenetration.
        zvReal f = (zvSimdReal(d0) * zvSimdReal(d0 - e).reciprocal<ZV_ACCURACY_FAST>()).getReal();
        if (d0 <= earlyOut)
        {
            // Already (almost) touching.
            if (d0 > 0.0f && f > castCollector.getEarlyOutDistance())
                return;
            // A start in contact or penetration gives 0 in both forms. For a small positive gap
            // only MEMBER reports the estimated fraction.
            hit.m_fraction = (form == Form::MEMBER && d0 > 0.0f) ? f : 0.0f;
            report(bodyA, bodyB, input, c, hit, castCollector);
            return;
        }

        // Stands as the result if the configuration allows no iterations.
        hit.m_fraction = f;
        const zvTransformf& transformA = bodyA.getTransform();
        zvTransformf proxyTransform = transformA;
        zvpCdBody proxy(&bodyA);
        proxy.setShape(bodyA.getShape(), ZV_INVALID_SHAPE_KEY);
        // The proxy refers to proxyTransform, so changing the translation inside the loop is
        // enough to move it.
        proxy.setTransform(&proxyTransform);
        for (int i = 0; i < config.m_iterativeLinearCastMaxIterations; ++i)
        {
            // Placed from the starting position each time, not from the previous step, so rounding
            // does not build up. The rotation never changes.
            proxyTransform.getTranslation().setAddMul(transformA.getTranslation(), path, zvSimdReal(f));
            c.reset();
            query(proxy, bodyB, queryInput, c);
            if (!c.hasHit())
            {
                // Nothing is left to advance on: the collector holds no point any more.
                ZV_ASSERT(0x2A5C4E13, form == Form::STATIC,
                          "The collision agent reports no hit when queried a second time (the second time is "
                          "closer than the first time");
                return;
            }
            if (!checkNormal(c))
                return;
            const zvVector4f& n = c.getUnweldedNormal();
            if (form == Form::STATIC)
                hit = {c.getHitContact().getPosition(), n, f};
            const zvReal pn = n.dot<3>(path).getReal();
            if (pn >= 0.0f)
                return; // A moves away.
            // The distance the full path closes along the current normal; it is positive here, so
            // dividing by it is valid.
            const zvReal v = -pn;
            const zvReal d = c.getHitContact().getDistance();
            ZV_ASSERT(0x2A5C4E14, f * v >= 0.0f, "Numerical accuracy problem in linearCast");
            // The same as asking whether f + d / v exceeds 1. With v = 4, f = 0.5 and d = 1, 3 is
            // not above 4, so the cast goes on.
            if (f * v + d > v)
                return; // The rest of the path cannot close the gap.
            if (form == Form::MEMBER)
            {
                // Continuing those numbers, f becomes 0.5 + 1 / 4 = 0.75. MEMBER records this
                // advanced fraction with the point found at 0.5.
                f += d / v;
                if (f > castCollector.getEarlyOutDistance())
                    return;
                hit = {c.getHitContact().getPosition(), n, f};
                if (d <= earlyOut)
                    break;
            }
            else
            {
                // STATIC has already recorded the hit at the queried fraction, so it stops before
                // advancing; the new f only counts once another query is made there.
                if (d <= earlyOut)
                    break;
                f += d / v;
                if (f > castCollector.getEarlyOutDistance())
                    return;
            }
        }
        // Also reached when the iterations run out, in which case the latest estimate is reported
        // although the gap may still exceed the early-out distance.
        report(bodyA, bodyB, input, c, hit, castCollector);
    }
} // namespace

void zvpIterativeLinearCastAgent::linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                             const zvpLinearCastCollisionInput& input,
                                             zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector)
{
    // The lambda calls the virtual getClosestPoints on this agent, so each derived agent is cast
    // with its own query.
    iterativeCast(Form::MEMBER, bodyA, bodyB, input, castCollector, startCollector,
                  [this](const zvpCdBody& a, const zvpCdBody& b, const zvpCollisionInput& in, zvpCdPointCollector& c)
                  { getClosestPoints(a, b, in, c); });
}

void zvpIterativeLinearCastAgent::staticLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                   const zvpLinearCastCollisionInput& input,
                                                   zvpCdPointCollector& castCollector,
                                                   zvpCdPointCollector* startCollector)
{
    const int typeA = bodyA.getShape()->getType();
    const int typeB = bodyB.getShape()->getType();
    const zvpCollisionDispatcher* dispatcher = input.m_dispatcher;
    // Advancing by gap over closing speed relies on one normal bounding the whole shape, which
    // holds for convex shapes only.
    ZV_ASSERT(0x2A5C4E15,
              dispatcher->hasAlternateType(typeA, zvcdShapeType::CONVEX) &&
                  dispatcher->hasAlternateType(typeB, zvcdShapeType::CONVEX),
              "Iterative agent processes a non-convex (probably non-terminal) shape.");
    // The function is fetched once for the pair's types and reused for all iterations, as the
    // proxy keeps A's shape.
    staticLinearCast(dispatcher->getAgent2Funcs(typeA, typeB, false).m_getClosestPointsFunc, bodyA, bodyB, input,
                     castCollector, startCollector);
}

void zvpIterativeLinearCastAgent::staticLinearCast(ClosestPointsFunc closestPoints, const zvpCdBody& bodyA,
                                                   const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                                                   zvpCdPointCollector& castCollector,
                                                   zvpCdPointCollector* startCollector)
{
    iterativeCast(Form::STATIC, bodyA, bodyB, input, castCollector, startCollector, closestPoints);
}
