/*
 * Checks that a phantom agent turns its own creation and cleanup into enter and leave callbacks,
 * and that it adds no contacts. LoggingPhantom writes both kinds of callback into one log vector,
 * and the test compares whole logs, so the order of events and the order of the two collidables
 * both count. The phantoms refer to the name table rather than copy it, because it can be filled
 * only once the bodies, whose addresses are its keys, exist.
 */
#include <Rigidsim/Collide/Agent/MiscAgent/Phantom/zvpPhantomAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentTestUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/PhantomCallback/zvpPhantomCallbackShape.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    /// Writes "<name> enter|leave <own> <other>" to a shared log, collidables named by the log's table.
    class LoggingPhantom : public zvpPhantomCallbackShape
    {
    public:
        LoggingPhantom(const char* name, std::vector<std::string>& log,
                       const std::vector<std::pair<const zvpCollidable*, std::string>>& names)
            : m_name(name), m_log(log), m_names(names)
        {
        }
        void collidableEntered(const zvpCollidable& own, const zvpCollidable& other, const zvpCollisionInput&) override
        {
            m_log.push_back(m_name + " enter " + nameOf(own) + " " + nameOf(other));
        }
        void collidableLeft(const zvpCollidable& own, const zvpCollidable& other) override
        {
            m_log.push_back(m_name + " leave " + nameOf(own) + " " + nameOf(other));
        }

    private:
        std::string nameOf(const zvpCollidable& c) const
        {
            // Matches by address; a collidable missing from the table is logged as "?", which then
            // fails the log comparison.
            for (const auto& n : m_names)
                if (n.first == &c)
                    return n.second;
            return "?";
        }
        std::string m_name;
        // Shared by reference, so the interleaving of two phantoms' callbacks stays visible. Both
        // vectors must outlive the phantom.
        std::vector<std::string>& m_log;
        const std::vector<std::pair<const zvpCollidable*, std::string>>& m_names;
    };
} // namespace

TEST(zvpPhantomAgent, EnterAtCreationLeaveAtCleanupAndNoContacts)
{
    std::vector<std::string> log;
    std::vector<std::pair<const zvpCollidable*, std::string>> names;
    LoggingPhantom p1("p1", log, names), p2("p2", log, names);
    zvpSphereShape sphere(0.5f);
    zvTest::AgentDispatcher d;
    zvTest::MovingBody a(&p1), b(&sphere, zvVector4f(100, 0, 0)), c(&p2);
    names = {{&a.m_collidable, "A"}, {&b.m_collidable, "B"}, {&c.m_collidable, "C"}};

    // Phantom against a sphere, in both orders.
    for (bool phantomFirst : {true, false})
    {
        log.clear();
        // The cast gives the conditional a common type, and the other arm converts through
        // MovingBody's operator. Both references end up on the collidables inside the bodies, not
        // on copies.
        const zvpCdBody& x = phantomFirst ? static_cast<const zvpCdBody&>(a) : b;
        const zvpCdBody& y = phantomFirst ? static_cast<const zvpCdBody&>(b) : a;
        zvpCollisionAgent* agent = d.m_dispatcher->getNewCollisionAgent(x, y, d.m_input, &d.m_mgr);
        ASSERT_NE(nullptr, dynamic_cast<zvpPhantomAgent*>(agent));
        // The output serves both passes, so it is emptied before isEmpty is asked about this call.
        d.m_output->reset();
        agent->processCollision(x, y, d.m_input, *d.m_output);
        EXPECT_TRUE(d.m_output->isEmpty());
        zvTest::PairCounter pairs;
        agent->getPenetrations(x, y, d.m_input, pairs); // 100 apart: still reported
        EXPECT_EQ(1, pairs.m_count);
        agent->cleanup(ZV_NULL);
        EXPECT_EQ((std::vector<std::string>{"p1 enter A B", "p1 leave A B"}), log);
        EXPECT_EQ(0, d.m_mgr.m_adds);
    }

    // Two phantoms: A's side first, each with its own collidable first.
    log.clear();
    zvpCollisionAgent* agent = d.m_dispatcher->getNewCollisionAgent(c, a, d.m_input, &d.m_mgr);
    agent->cleanup(ZV_NULL);
    EXPECT_EQ((std::vector<std::string>{"p2 enter C A", "p1 enter A C", "p2 leave C A", "p1 leave A C"}), log);

    // Inside a compound: the notifications name the roots, not the child body.
    log.clear();
    // The child's parent is the collidable of b, so the log says B although the shape that gets
    // the callback is p2 and b itself carries a sphere.
    zvpCdBody child(&b.m_collidable);
    child.setShape(&p2, 0);
    agent = zvpPhantomAgent::create(child, a, d.m_input, ZV_NULL);
    agent->cleanup(ZV_NULL);
    EXPECT_EQ((std::vector<std::string>{"p2 enter B A", "p1 enter A B", "p2 leave B A", "p1 leave A B"}), log);

    log.clear();
    // Called without an agent, so one enter is logged and no leave can follow.
    EXPECT_EQ(nullptr, zvpPhantomAgent::notifyEntered(a, b, d.m_input));
    EXPECT_EQ((std::vector<std::string>{"p1 enter A B"}), log);
    zvTest::PairCounter pairs;
    // The record is looked up for sphere first and phantom second, so the bodies go in as b, a.
    d.m_dispatcher->getAgent2Funcs(zvcdShapeType::SPHERE, zvcdShapeType::PHANTOM_CALLBACK, true)
        .m_getPenetrationsFunc(b, a, d.m_input, pairs);
    EXPECT_EQ(1, pairs.m_count);
}
