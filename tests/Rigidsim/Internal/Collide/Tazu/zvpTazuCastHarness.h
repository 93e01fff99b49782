/*
 * Stands in for a full collision setup when a linear cast is tested. A cast run with m_input goes
 * through this class's filter and dispatcher; the dispatcher calls a plain static function, which
 * finds the harness through a shared static pointer and forwards to the test's callback. That
 * pointer holds one harness at a time, so a test should keep only one alive.
 */
#pragma once

// A linear-cast input for the AABB-cast machine's tests: its dispatcher sends
// every shape pair to the harness's onCast and its filter refuses one key.

#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

#include <functional>

namespace zvTazuTest
{
    class CastHarness
    {
    public:
        typedef std::function<void(const zvpCdBody& castBody, const zvpCdBody& child, zvpCdPointCollector& collector)>
            OnCast;

        CastHarness()
            : m_filter(*this), m_dispatcher(new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL))
        {
            zvpCollisionDispatcher::AgentFuncs f;
            f.m_createFunc = zvpNullAgent::createNullAgent;
            f.m_linearCastFunc = &CastHarness::cast;
            m_dispatcher->registerCollisionAgent2(f, zvcdShapeType::ALL_SHAPE_TYPES, zvcdShapeType::ALL_SHAPE_TYPES);
            m_input.m_dispatcher = m_dispatcher;
            m_input.m_filter = &m_filter;
            current() = this;
        }
        ~CastHarness()
        {
            // Cleared so that a later dispatch finds null rather than a destroyed harness.
            current() = ZV_NULL;
            m_dispatcher->removeReference();
        }
        // A copied m_input would still point at the source's filter, and both destructors would
        // release the same dispatcher.
        CastHarness(const CastHarness&) = delete;
        CastHarness& operator=(const CastHarness&) = delete;

        OnCast m_onCast;
        // With the invalid key as default, the filter lets every valid key through until a test
        // names one.
        zvpShapeKey m_rejected = ZV_INVALID_SHAPE_KEY;
        zvpLinearCastCollisionInput m_input;

    private:
        struct Filter : public zvpNullCollisionFilter
        {
            explicit Filter(const CastHarness& harness) : m_harness(harness) {}
            using zvpNullCollisionFilter::isCollisionEnabled;
            bool isCollisionEnabled(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&,
                                    const zvpShapeContainer&, zvpShapeKey key) const override
            {
                return key != m_harness.m_rejected;
            }
            const CastHarness& m_harness;
        };

        static CastHarness*& current()
        {
            static CastHarness* harness = ZV_NULL;
            return harness;
        }
        static void cast(const zvpCdBody& castBody, const zvpCdBody& child, const zvpLinearCastCollisionInput&,
                         zvpCdPointCollector& collector, zvpCdPointCollector*)
        {
            // Calling an empty std::function throws, so without a callback the cast simply reports
            // nothing.
            if (current() && current()->m_onCast)
                current()->m_onCast(castBody, child, collector);
        }

        Filter m_filter;
        zvpCollisionDispatcher* m_dispatcher;
    };
} // namespace zvTazuTest
