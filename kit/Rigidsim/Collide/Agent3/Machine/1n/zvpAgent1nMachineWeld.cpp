/*
 * Settles the potential contacts gathered in one step of a body against a container's children.
 * Each potential point is first judged against the representative points by depth, normal and
 * position, and the ones not rejected are added to the contact manager at once. Conflicting ones
 * are also queued, and pairs of them are handed to a joint penetration calculation. A last pass
 * over the refs gives each point its id or removes it from the output, telling the owning agent
 * either way. The ids array carries the outcome between these phases, and each potential point
 * gives up one reserved manager slot on the way.
 */
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>

namespace
{
    typedef zvpProcessCollisionOutput::ContactRef ContactRef;
    typedef zvpCollisionDispatcher::Agent3ContactIdFunc IdFunc;
    constexpr int MAX_POINTS = zvpProcessCollisionData::MAX_CONTACT_POINTS;

    // The cast holds only for entries of the one-to-n machine, and the ref must still have its
    // entry; refs without one are skipped before they get here.
    ZV_FORCE_INLINE zvpShapeKey keyOf(const ContactRef& ref)
    {
        return static_cast<const zvpAgent1nMachineEntry*>(ref.m_agentEntry)->m_shapeKeyPair.m_shapeKeyB;
    }

    /// Calls the id operation of the ref's entry; entries destroyed during the pass have none.
    void notify(const zvpCollisionDispatcher* dispatcher, const ContactRef& ref,
                IdFunc zvpCollisionDispatcher::Agent3Funcs::*func, zvUint16 id)
    {
        // The type indexes the dispatcher's function records, so a type past the table must be
        // stopped before the look-up.
        if (!ref.m_agentEntry || ref.m_agentEntry->m_agentType >= ZV_MAX_AGENT3_TYPES)
            return;
        if (IdFunc f = dispatcher->getAgent3Funcs(ref.m_agentEntry->m_agentType).*func)
            f(ref.m_agentEntry, static_cast<zvpAgentData*>(ref.m_agentData), id);
    }

    enum class Verdict
    {
        ACCEPTED,
        // Still gets a contact point, but is queued for the pairwise correction.
        CONFLICTING,
        REJECTED
    };

    /// How the representative points judge potential point g.
    Verdict judge(const zvpProcessCdPoint* g, zvpProcessCdPoint* const* reps, int numReps, zvReal r, zvReal q)
    {
        const zvVector4f& nG = g->m_contact.getSeparatingNormal();
        const zvReal dG = g->m_contact.getDistance();
        Verdict verdict = Verdict::ACCEPTED;
        for (int k = 0; k < numReps; ++k)
        {
            const zvpProcessCdPoint* rep = reps[k];
            if (rep == g)
                continue;
            const zvVector4f& nI = rep->m_contact.getSeparatingNormal();
            const zvReal dI = rep->m_contact.getDistance();
            zvVector4f gToI;
            gToI.setSub(rep->m_contact.getPosition(), g->m_contact.getPosition());
            const zvReal c = nG.dot<3>(nI).getReal();
            // x is the height of g above the representative's plane and y that of the
            // representative above g's plane, both lowered by (1 - c) * r as the normals diverge.
            // A representative therefore judges g up to a height of r for equal normals, 2r for
            // perpendicular ones and 3r for opposite ones.
            const zvReal x = -nI.dot<3>(gToI).getReal() + (c - 1.0f) * r;
            const zvReal y = nG.dot<3>(gToI).getReal() + (c - 1.0f) * r;
            if (x > r)
                continue;
            const bool hasId = rep->m_contactPointId != ZV_INVALID_CONTACT_POINT;
            if (!hasId)
            {
                // Two new points with nearly the same normal do not compete, so a flat contact
                // keeps several points.
                if (c > 0.9999f)
                    continue;
                // With r = 0.05 the two distances must sum to less than -0.1, for example -0.06
                // each. The loop goes on afterwards, because a later representative may still
                // reject g.
                if (y + x < 0.1f && c < 0.8f && dG + dI < -2.0f * r)
                    verdict = Verdict::CONFLICTING;
                else if (dG > dI)
                    return Verdict::REJECTED;
            }
            else if (dG > dI - 0.05f * q)
                return Verdict::REJECTED;
        }
        return verdict;
    }
} // namespace

void zvAgent1nMachine_Weld(const zvpAgent3ProcessInput& input, const zvpShapeContainer* containerB,
                           zvpProcessCollisionOutput& output)
{
    zvpProcessCollisionOutput::PotentialInfo& info = *output.m_potentialContacts;
    ContactRef* const refs = info.m_potentialContacts;
    const int numPotential = int(info.m_firstFreePotentialContact - refs);
    const int numReps = int(info.m_firstFreeRepresentativeContact - info.m_representativeContacts);
    const zvpProcessCollisionInput& pin = *input.m_input;
    const zvpCollisionDispatcher* dispatcher = pin.m_dispatcher;
    zvpContactMgr& mgr = *input.m_contactMgr;
    const zvReal r = containerB->getWeldingDistance();
    const zvReal q = pin.m_collisionQualityInfo ? pin.m_collisionQualityInfo->m_keepDistance : 0.0f;

    zvUint16 ids[MAX_POINTS];
    int conflicts[MAX_POINTS];
    int numConflicts = 0;
    zvpShapeBufferStorage buffer;
    zvpCdBody child(input.m_bodyB);
    zvResult ignored;

    // Acceptance.
    for (int i = 0; i < numPotential; ++i)
    {
        ids[i] = ZV_INVALID_CONTACT_POINT;
        if (!refs[i].m_agentEntry)
            continue; // Its agent is gone: the point is dropped with the others that got no id.
        const Verdict v = judge(refs[i].m_contactPoint, info.m_representativeContacts, numReps, r, q);
        if (v == Verdict::REJECTED)
            continue;
        if (v == Verdict::CONFLICTING)
            conflicts[numConflicts++] = i;
        const zvpShapeKey key = keyOf(refs[i]);
        child.setShape(containerB->getChildShape(key, buffer), key);
        ids[i] = mgr.addContactPoint(*input.m_bodyA, child, pin, output, ZV_NULL, refs[i].m_contactPoint->m_contact);
        // The added point now takes the place of its reservation. A failed add keeps the
        // reservation, which the commit loop releases.
        if (ids[i] != ZV_INVALID_CONTACT_POINT)
            mgr.reserveContactPoints(ignored, -1);
    }

    for (int k = 0; k < numConflicts; ++k)
        notify(dispatcher, refs[conflicts[k]], &zvpCollisionDispatcher::Agent3Funcs::m_createZombieFunc,
               ZV_INVALID_CONTACT_POINT);

    // Conflicting pairs of convex children, the most opposed normals first, move A out of both at once.
    const zvpConvexShape* shapeA = static_cast<const zvpConvexShape*>(input.m_bodyA->getShape());
    const bool convexA = dispatcher->hasAlternateType(shapeA->getType(), zvcdShapeType::CONVEX);
    while (numConflicts >= 2 && convexA)
    {
        ZV_TIMER_BEGIN("TtConflicts");
        int first = 0, second = 1;
        // Above any cosine of two unit normals, so the first pair compared replaces it.
        zvReal least = 2.0f;
        for (int i = 0; i < numConflicts; ++i)
            for (int j = i + 1; j < numConflicts; ++j)
            {
                const zvReal c = refs[conflicts[i]]
                                     .m_contactPoint->m_contact.getSeparatingNormal()
                                     .dot<3>(refs[conflicts[j]].m_contactPoint->m_contact.getSeparatingNormal())
                                     .getReal();
                if (c < least)
                {
                    least = c;
                    first = i;
                    second = j;
                }
            }
        // One buffer per child, since both shapes must stay valid together until the penetration
        // call.
        zvpShapeBufferStorage buffers[2];
        const zvpConvexShape* children[2];
        zvContactPoint* points[2];
        bool convex = true;
        for (int k = 0; k < 2; ++k)
        {
            const ContactRef& ref = refs[conflicts[k == 0 ? first : second]];
            const zvpShape* shape = containerB->getChildShape(keyOf(ref), buffers[k]);
            convex = convex && dispatcher->hasAlternateType(shape->getType(), zvcdShapeType::CONVEX);
            children[k] = static_cast<const zvpConvexShape*>(shape);
            points[k] = &ref.m_contactPoint->m_contact;
        }
        if (!convex)
        {
            // The break skips the timer end at the bottom of the loop, so the timer is closed
            // here.
            ZV_TIMER_END();
            break;
        }
        zvResult result;
        zvpConvexPenetrationUtil::calcPenetration(result, input.m_bodyA->getTransform(), shapeA, children, 2,
                                                  input.m_aTb, points);
        // The second lies behind the first: moving the last entries in keeps the first index valid.
        conflicts[second] = conflicts[--numConflicts];
        // With three conflicts and the pair 0 and 2, slot 2 takes itself, then slot 0 takes entry
        // 1, which remains as the only conflict.
        conflicts[first] = conflicts[--numConflicts];
        ZV_TIMER_END();
    }

    // An unpaired conflict cannot be trusted alone.
    if (numConflicts && ids[conflicts[0]] != ZV_INVALID_CONTACT_POINT)
    {
        mgr.removeContactPoint(ids[conflicts[0]], output.m_constraintOwner);
        ids[conflicts[0]] = ZV_INVALID_CONTACT_POINT;
        // Takes the reservation back, because the commit loop releases one for every point without
        // an id; otherwise this point would be released twice.
        mgr.reserveContactPoints(ignored, 1);
    }

    // Commit from the last point to the first, so that filling a hole never moves a point still to visit.
    for (int i = numPotential - 1; i >= 0; --i)
    {
        zvpProcessCdPoint* point = refs[i].m_contactPoint;
        if (ids[i] == ZV_INVALID_CONTACT_POINT)
        {
            mgr.reserveContactPoints(ignored, -1);
            notify(dispatcher, refs[i], &zvpCollisionDispatcher::Agent3Funcs::m_removePointFunc,
                   ZV_INVALID_CONTACT_POINT);
            *point = output.m_firstFreeContactPoint[-1];
            // With output points a b c d, where b and d are dropped potentials, d goes first by
            // overwriting itself, then b is filled with c, leaving a c.
            output.abortContactPoints(1);
        }
        else
        {
            notify(dispatcher, refs[i], &zvpCollisionDispatcher::Agent3Funcs::m_commitPotentialFunc, ids[i]);
            // Written only after all judging is done: judge holds new points to a stricter depth
            // test against a representative with an id, so an earlier write could change later
            // verdicts.
            point->m_contactPointId = ids[i];
        }
    }
}
