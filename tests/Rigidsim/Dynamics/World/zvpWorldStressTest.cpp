// Seeded random world operations, as a careless or hostile caller makes
// them: bodies of every shape type added and removed (alone, in batches and
// from inside the step), motion-type changes, constraints of every kind
// (also over a removed body and over one body twice), chains, phantoms,
// actions, non-finite values on a few bodies and steps of 0, negative and
// 1 s. After every step the broadphase and every island pass their own
// checks, every body given only good input is finite, and at the end every
// body still in the world can be removed.
//
// ZV_STRESS_SEEDS (default 3) and ZV_STRESS_STEPS (default 120) lengthen
// the run; ZV_STRESS_FIRST_SEED picks the first seed.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/HeightField/StorageSampledHeightField/zvpStorageSampledHeightFieldShape.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMtStepThreads.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpBroadPhaseCheck.h>
#include <Rigidsim/Dynamics/World/zvpMeshTestShapes.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // An unset or empty variable gives the fallback. Other text goes through atoi, which yields 0
    // when it starts with no number, so ZV_STRESS_SEEDS=abc runs no seed at all.
    int envInt(const char* name, int fallback)
    {
        const char* v = std::getenv(name);
        return v != ZV_NULL && *v != 0 ? std::atoi(v) : fallback;
    }

    /// One of every shape type a body can have; the stress world shares them.
    class ShapeSet
    {
    public:
        // Each shape goes into m_shapes with the reference its creation gave it, and the
        // destructor drops one reference per entry. A shape that is only a child of another one is
        // not added, so its creation reference is dropped here once its parent has been built. The
        // order of the add calls matters: NUM_MOVABLE splits the list by index.
        ShapeSet() : m_tazu(4, -2.0f, -2.0f)
        {
            zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.4f, 0.3f, 0.5f), 0.01f);
            zvpSphereShape* sphere = new zvpSphereShape(0.4f);
            add(box);
            add(sphere);
            add(new zvpCapsuleShape(zvVector4f(0, -0.4f, 0), zvVector4f(0, 0.4f, 0), 0.25f));
            add(new zvpCylinderShape(zvVector4f(-0.3f, 0, 0), zvVector4f(0.3f, 0, 0), 0.35f, 0.02f));
            std::vector<zvVector4f> points;
            // The three low bits of i pick one of two values for x, y and z, which gives the eight
            // corners of an uneven box: i = 5 (binary 101) gives (0.4, -0.4, 0.3). The ninth
            // point, at y = 0.6, stands above the box's top at 0.35, so the hull has a peak.
            for (int i = 0; i < 8; ++i)
                points.push_back(zvVector4f(i & 1 ? 0.4f : -0.3f, i & 2 ? 0.35f : -0.4f, i & 4 ? 0.3f : -0.45f, 0));
            points.push_back(zvVector4f(0.0f, 0.6f, 0.0f, 0));
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            add(new zvpConvexVerticesShape(sv, noPlanes, 0.02f));
            zvpTriangleShape* triangle = new zvpTriangleShape(0.05f);
            triangle->setVertex(0, zvVector4f(-0.5f, 0, -0.5f));
            triangle->setVertex(1, zvVector4f(0.5f, 0, -0.5f));
            triangle->setVertex(2, zvVector4f(0, 0, 0.5f));
            add(triangle);
            zvTransformf shift;
            shift.setIdentity();
            shift.setTranslation(zvVector4f(0.3f, 0.1f, 0));
            add(new zvpConvexTransformShape(box, shift));
            // The children of a convex list share one radius.
            zvpBoxShape* slab = new zvpBoxShape(zvVector4f(0.6f, 0.1f, 0.2f), 0.01f);
            zvpConvexTransformShape* raised = new zvpConvexTransformShape(slab, shift);
            const zvpConvexShape* convexChildren[2] = {box, raised};
            add(new zvpConvexListShape(convexChildren, 2));
            raised->removeReference();
            slab->removeReference();
            zvpConvexTransformShape* moved = new zvpConvexTransformShape(sphere, shift);
            const zvpShape* listChildren[3] = {box, moved, sphere};
            add(new zvpListShape(listChildren, 3));
            moved->removeReference();
            add(zvTest::makeGridMesh(3, -1.5f, -1.5f));
            // m_tazu keeps its own hold on this shape, so the list needs a reference of its own.
            // Without it the destructor's loop would drop one that was never taken here.
            m_tazu.m_shape->addReference();
            add(m_tazu.m_shape);
            zvpSampledHeightFieldBaseCinfo hf;
            hf.m_xRes = 6;
            hf.m_zRes = 6;
            hf.m_scale.set(0.8f, 1.0f, 0.8f, 0.0f);
            // One height per grid point, 6 x 6 = 36. The sine keeps them between -0.2 and 0.2, an
            // uneven but shallow ground.
            std::vector<zvReal> heights(36);
            for (int i = 0; i < 36; i++)
                heights[size_t(i)] = 0.2f * std::sin(float(i));
            add(new zvpStorageSampledHeightFieldShape(hf, heights.data(), 36));
        }
        // Runs before m_tazu is destroyed, so the shape they share still has m_tazu's reference
        // when the list lets go of it.
        ~ShapeSet()
        {
            for (zvpShape* s : m_shapes)
                s->removeReference();
        }
        ShapeSet(const ShapeSet&) = delete;
        ShapeSet& operator=(const ShapeSet&) = delete;

        /// Meshes and height fields come after the convex and compound shapes.
        static constexpr int NUM_MOVABLE = 9;

        zvTest::TazuGrid m_tazu;
        std::vector<zvpShape*> m_shapes;

    private:
        void add(zvpShape* s) { m_shapes.push_back(s); }
    };

    /// Takes its body out of the world from inside the step, once.
    class RemoverAction : public zvpUnaryAction
    {
    public:
        // The victim may be the carrier itself, since removeBody picks both at random. The extra
        // reference keeps the victim's memory valid for as long as the action exists, even after
        // the body has left the world.
        RemoverAction(zvpEntity* carrier, zvpEntity* victim) : zvpUnaryAction(carrier), m_victim(victim)
        {
            m_victim->addReference();
        }
        ~RemoverAction() override { m_victim->removeReference(); }
        void applyAction(const zvStepInfo&) override
        {
            // The victim may already have left through another operation between the action's
            // creation and this step, hence the world test. The action counts as done in that case
            // too. Writing m_done after the removal relies on the action outliving it, which the
            // reference kept in StressWorld's m_actions ensures.
            if (!m_done && m_victim->getWorld() == getWorld())
                getWorld()->removeEntity(m_victim);
            m_done = true;
        }
        zvpAction* clone(const zvArray<zvpEntity*>&, const zvArray<zvpPhantom*>&) const override { return ZV_NULL; }

    private:
        zvpEntity* m_victim;
        bool m_done = false;
    };

    // The values index simTypes in StressWorld's constructor and names in simulationName, so a new
    // entry or another order has to be repeated in both tables.
    enum Simulation
    {
        DISCRETE,
        CONTINUOUS,
        MULTITHREADED
    };

    // Owns the world and one reference to each body, constraint, action and phantom ever made,
    // whether or not it is still in the world. Nothing leaves these lists before the destructor,
    // so stored pointers stay valid and operations can pick objects that were removed earlier.
    // That is also why users of the lists ask for the object's world or owner first.
    class StressWorld
    {
    public:
        StressWorld(Simulation sim, unsigned seed) : m_rng(seed)
        {
            zvModuleRegistration::registerModule();
            zvpWorldCinfo info;
            const zvInt8 simTypes[] = {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE,
                                       zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS,
                                       zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED};
            info.m_simulationType = simTypes[sim];
            // The broadphase type is the first number drawn, so it depends on the seed alone and
            // is the same for all three simulations.
            info.m_broadPhaseType = zvInt8(below(3));
            info.setBroadPhaseWorldSize(100.0f);
            info.m_broadPhaseBorderBehaviour = zvpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY;
            m_pile = std::make_unique<zvTest::Pile>(info);
            // This extra draw is made only for the multithreaded simulation, so from here on one
            // seed gives it a different run of operations than it gives the other two.
            if (sim == MULTITHREADED)
                m_threads = std::make_unique<zvTest::MtStepThreads>(1 + below(2));
        }
        // Works from any state, because runSeed leaves early after a fatal failure with bodies and
        // constraints still in the world. The world is destroyed while the references to bodies
        // and phantoms are still held, so those objects outlive it and are released afterwards.
        // The shapes go last, with the members.
        ~StressWorld()
        {
            for (zvpConstraintInstance* c : m_constraints)
                c->removeReference();
            for (zvpAction* a : m_actions)
                a->removeReference();
            m_pile.reset();
            for (Body& b : m_bodies)
            {
                b.m_body->markForWrite();
                b.m_body->removeReference();
            }
            for (zvpPhantom* p : m_phantoms)
                p->removeReference();
        }
        StressWorld(const StressWorld&) = delete;
        StressWorld& operator=(const StressWorld&) = delete;

        zvpWorld* world() const { return m_pile->m_world; }

        // Of 16 equally likely draws, three add one body and one adds two to four, while one
        // removes a body. That is 6/16 of a body added per call on average against at most 1/16
        // removed, so the world fills up as the run goes on. Draws 14 and 15 do nothing.
        void randomOperation()
        {
            switch (below(16))
            {
            case 0:
            case 1:
            case 2:
                addBodies(1);
                break;
            case 3:
                addBodies(2 + below(3));
                break;
            case 4:
                removeBody();
                break;
            case 5:
            case 6:
                changeMotionType();
                break;
            case 7:
            case 8:
                addConstraint();
                break;
            case 9:
                addChain();
                break;
            case 10:
                addAction();
                break;
            case 11:
                addPhantom();
                break;
            case 12:
                removeConstraintOrAction();
                break;
            case 13:
                // A bad value is tried once in 16 x 4 = 64 operations. A run of 120 steps makes
                // 240 operations, so about four tries, which leaves most of the checks in a run
                // with good bodies to look at.
                if (below(4) == 0)
                    poison();
                break;
            default:
                break;
            }
        }

        // The world stays marked for write between steps, as the operations change it directly.
        // The mark is taken off for the step itself and put back before returning, so check and
        // the next operations find the world as they expect it.
        zvpStepResult step()
        {
            static const float steps[] = {1.0f / 60.0f, 0.0f, -1.0f / 60.0f, 1.0f};
            const int pick = below(40);
            // Picks 0 to 36 give the normal step, 37 times in 40. Pick 37 gives steps[1] = 0, 38
            // gives the negative step and 39 the step of one second.
            const float dt = pick < 37 ? steps[0] : steps[pick - 36];
            world()->unmarkForWrite();
            const zvpStepResult r = m_threads ? m_threads->step(world(), dt) : world()->stepDeltaTime(dt);
            world()->markForWrite();
            return r;
        }

        /// The broadphase's and the islands' own checks, and every untainted body finite.
        void check(int stepIndex)
        {
            // A fresh capture starts empty, unlike the one runSeed holds, which may already
            // contain reports from the operations. A line found in it therefore comes from the two
            // checks below.
            zvTest::MessageCapture capture;
            zvTest::checkBroadPhase(world());
            zvpWorldOperationUtil::validateWorld(world());
            ASSERT_TRUE(capture.lines().empty()) << "after step " << stepIndex << ": " << capture.text();
            for (const Body& b : m_bodies)
            {
                const zvpRigidBody* body = b.m_body;
                // A removed body is skipped because the step no longer moves it, and a tainted one
                // because non-finite values are expected there.
                if (body->getWorld() != world() || tainted(body))
                    continue;
                const zvVector4f& p = body->getPosition();
                const zvVector4f& v = body->getLinearVelocity();
                bool finite = true;
                for (int i = 0; i < 3; i++)
                    finite = finite && std::isfinite(p.getComponent(i)) && std::isfinite(v.getComponent(i));
                ASSERT_TRUE(finite) << "after step " << stepIndex << ", body " << body->getUid();
            }
        }

        /// Every body still in the world leaves it.
        void removeAll()
        {
            for (zvpConstraintInstance* c : m_constraints)
                if (c->getOwner() != ZV_NULL)
                    world()->removeConstraint(c);
            for (Body& b : m_bodies)
            {
                if (b.m_body->getWorld() == world())
                {
                    EXPECT_EQ(zvpWorld::DONE, world()->removeEntity(b.m_body));
                }
            }
            // Covers all bodies ever made, including those removed earlier by hand or by a
            // RemoverAction.
            for (const Body& b : m_bodies)
                EXPECT_EQ(ZV_NULL, b.m_body->getWorld());
            for (zvpPhantom* p : m_phantoms)
                if (p->getWorld() == world())
                    world()->removePhantom(p);
            zvTest::MessageCapture capture;
            zvTest::checkBroadPhase(world());
            zvpWorldOperationUtil::validateWorld(world());
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }

    private:
        struct Body
        {
            zvpRigidBody* m_body;
            // Set by poison and never cleared, even if the body later gets another motion type.
            bool m_bad;
        };

        // Returns 0 to n - 1. n must be above 0, as the remainder by zero is undefined, so callers
        // with a list test for an empty one first. The standard fixes the output of mt19937 but
        // not that of its distributions, so taking the remainder directly draws the same numbers
        // with every standard library.
        int below(int n) { return int(m_rng() % unsigned(n)); }
        // Works in 10000 equal steps and stops short of hi: with lo = -6 and hi = 6, a draw of
        // 2500 gives -6 + 12 * 0.25 = -3.
        float uniform(float lo, float hi) { return lo + (hi - lo) * float(m_rng() % 10000) / 10000.0f; }

        /// A body given a bad value, or sharing an island with one.
        bool tainted(const zvpRigidBody* body) const
        {
            // A bad body taints others only while it is in the world, and the world test comes
            // before its island is asked for. A fixed body counts as tainted only if it was itself
            // given a bad value, so one bad neighbour does not excuse it from the check.
            for (const Body& b : m_bodies)
                if (b.m_bad && (b.m_body == body || (b.m_body->getWorld() == world() && !body->isFixed() &&
                                                     b.m_body->getSimulationIsland() == body->getSimulationIsland())))
                    return true;
            return false;
        }

        zvpRigidBody* makeBody()
        {
            const int numShapes = int(m_shapes.m_shapes.size());
            // One body in four may get any of the 12 shapes, the others one of the first nine.
            // Meshes and height fields thus come up once in 16 bodies, and half of those are
            // fixed, so a moving mesh appears about once in 32.
            const int shape = below(4) == 0 ? below(numShapes) : below(ShapeSet::NUM_MOVABLE);
            zvpRigidBodyCinfo c;
            c.m_shape = m_shapes.m_shapes[size_t(shape)];
            const bool fixed = shape >= ShapeSet::NUM_MOVABLE ? below(2) == 0 : below(8) == 0;
            c.m_motionType = fixed ? zvpMotion::MOTION_FIXED : zvpMotion::MOTION_BOX_INERTIA;
            if (!fixed)
            {
                zvMassProperties mass;
                // The same box mass is used whatever the shape, so a mesh or a single triangle
                // needs no volume of its own to become a moving body.
                zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f), 1.0f, mass);
                c.setMassProperties(mass);
                // At 60 units per second a body falls a whole unit in one normal step, more than
                // the thickness of several of the shapes, so some bodies can pass through others
                // between two steps.
                if (below(6) == 0)
                    c.m_linearVelocity.set(uniform(-30, 30), uniform(-60, 0), uniform(-30, 30));
            }
            c.m_position.set(uniform(-6, 6), uniform(0.5f, 8.0f), uniform(-6, 6));
            zvpRigidBody* body = new zvpRigidBody(c);
            // The list takes over the creation reference. The body is listed before addBodies puts
            // it into the world.
            m_bodies.push_back({body, false});
            return body;
        }

        void addBodies(int n)
        {
            std::vector<zvpEntity*> batch;
            for (int i = 0; i < n; i++)
                batch.push_back(makeBody());
            if (n == 1)
                world()->addEntity(batch[0]);
            else
                world()->addEntityBatch(batch.data(), n);
        }

        /// A body in the world, or any body (removed ones too) when anyBody.
        zvpRigidBody* pick(bool anyBody = false)
        {
            if (m_bodies.empty())
                return ZV_NULL;
            for (int tries = 0; tries < 8; tries++)
            {
                zvpRigidBody* b = m_bodies[size_t(below(int(m_bodies.size())))].m_body;
                if (anyBody || b->getWorld() == world())
                    return b;
            }
            return ZV_NULL;
        }

        // Half of the removals happen at once. The others hang a RemoverAction on a second random
        // body and take effect when the action is applied; if no usable carrier turns up, the
        // victim simply stays.
        void removeBody()
        {
            zvpRigidBody* victim = pick();
            if (victim == ZV_NULL)
                return;
            if (below(2) == 0)
            {
                world()->removeEntity(victim);
                return;
            }
            // From inside the next step.
            zvpRigidBody* carrier = pick();
            if (carrier == ZV_NULL || carrier->isFixed())
                return;
            zvpAction* a = new RemoverAction(carrier, victim);
            world()->addAction(a);
            m_actions.push_back(a);
        }

        void changeMotionType()
        {
            zvpRigidBody* b = pick();
            if (b == ZV_NULL)
                return;
            const zvpMotion::MotionType types[] = {zvpMotion::MOTION_FIXED, zvpMotion::MOTION_KEYFRAMED,
                                                   zvpMotion::MOTION_BOX_INERTIA, zvpMotion::MOTION_SPHERE_INERTIA};
            const zvpMotion::MotionType t = types[below(4)];
            // Keyframed does not count as dynamic here, so a body built fixed may still be asked
            // to become keyframed.
            const bool toDynamic = t != zvpMotion::MOTION_FIXED && t != zvpMotion::MOTION_KEYFRAMED;
            // A body built fixed cannot become dynamic: that is refused with a report.
            if (toDynamic && b->getMotion()->m_savedMotion == ZV_NULL && b->getMotionType() == zvpMotion::MOTION_FIXED)
                return;
            zvTest::MessageCapture capture;
            b->setMotionType(t);
        }

        // Returns the data with its creation reference, which the caller drops once an instance
        // holds it. The pivots are in body space and take no account of where the bodies are, so a
        // constraint may start with its pivots many units apart and pull hard in the first step.
        zvpConstraintData* makeData()
        {
            const zvVector4f pa(0.5f, 0.2f, 0), pb(-0.5f, 0.1f, 0.1f), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
            switch (below(9))
            {
            case 0:
            {
                zvpBallAndSocketConstraintData* d = new zvpBallAndSocketConstraintData;
                d->setInBodySpace(pa, pb);
                return d;
            }
            case 1:
            {
                zvpHingeConstraintData* d = new zvpHingeConstraintData;
                d->setInBodySpace(pa, pb, z, z);
                return d;
            }
            case 2:
            {
                zvpLimitedHingeConstraintData* d = new zvpLimitedHingeConstraintData;
                d->setInBodySpace(pa, pb, z, z, x, x);
                return d;
            }
            case 3:
            {
                zvpPrismaticConstraintData* d = new zvpPrismaticConstraintData;
                d->setInBodySpace(pa, pb, x, x, y, y);
                return d;
            }
            case 4:
            {
                zvpRagdollConstraintData* d = new zvpRagdollConstraintData;
                d->setInBodySpace(pa, pb, y, y, x, x);
                return d;
            }
            case 5:
            {
                zvpWheelConstraintData* d = new zvpWheelConstraintData;
                d->setInBodySpace(pa, pb, z, z, y, y);
                return d;
            }
            case 6:
            {
                zvpFixedConstraintData* d = new zvpFixedConstraintData;
                zvTransformf a, b;
                a.setIdentity();
                b.setIdentity();
                a.setTranslation(pa);
                d->setInBodySpace(a, b);
                return d;
            }
            case 7:
            {
                zvpPointToPlaneConstraintData* d = new zvpPointToPlaneConstraintData;
                d->setInBodySpace(pa, pb, y);
                return d;
            }
            default:
            {
                zvpStiffSpringConstraintData* d = new zvpStiffSpringConstraintData;
                d->m_atoms.m_pivots.m_translationA = pa;
                d->m_atoms.m_pivots.m_translationB = pb;
                // Both lengths are the same, which leaves no slack between them. They are written
                // straight into the atoms, as are the pivots.
                d->m_atoms.m_spring.m_length = 1.0f;
                d->m_atoms.m_spring.m_maxLength = 1.0f;
                return d;
            }
            }
        }

        void addConstraint()
        {
            // Sometimes over a removed body or over one body twice: refused with a report.
            zvpRigidBody* a = pick(below(8) == 0);
            zvpRigidBody* b = below(8) == 0 ? a : pick(below(8) == 0);
            // Only a is tested. When pick finds nothing for b, the instance is built with null as
            // its second body.
            if (a == ZV_NULL)
                return;
            zvpConstraintData* data = makeData();
            zvpConstraintInstance* c = new zvpConstraintInstance(a, b, data);
            data->removeReference();
            zvTest::MessageCapture capture;
            world()->addConstraint(c);
            // Kept even when the world refused it, so its reference is released in the destructor.
            // Such a constraint has no owner, which is what the removing code tests for.
            m_constraints.push_back(c);
        }

        void addChain()
        {
            zvpBallSocketChainData* data = new zvpBallSocketChainData;
            // Two to four bodies, with one link fewer than bodies: n = 3 gives two. The same body
            // may be picked more than once, as nothing here prevents it.
            const int n = 2 + below(3);
            for (int i = 0; i + 1 < n; i++)
                data->addConstraintInfo(zvVector4f(0.5f, 0, 0), zvVector4f(-0.5f, 0, 0));
            zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
            data->removeReference();
            for (int i = 0; i < n; i++)
            {
                zvpRigidBody* b = pick();
                if (b == ZV_NULL)
                {
                    // The data's own reference was already dropped above, so letting go of the
                    // chain is all the cleanup needed when no body is found.
                    chain->removeReference();
                    return;
                }
                chain->addEntity(b);
            }
            zvTest::MessageCapture capture;
            world()->addConstraint(chain);
            m_constraints.push_back(chain);
        }

        void addAction()
        {
            zvpRigidBody* a = pick();
            zvpRigidBody* b = pick();
            if (a == ZV_NULL || b == ZV_NULL || a == b)
                return;
            zvpAction* action = new zvTest::TieAction(a, b);
            world()->addAction(action);
            m_actions.push_back(action);
        }

        void addPhantom()
        {
            zvAabb box;
            // The corner lies between -6 and 3 in x and z, so the 2-unit box ends at 5 at most and
            // stays within the area where makeBody places bodies.
            box.m_min.set(uniform(-6, 3), 0.0f, uniform(-6, 3));
            box.m_max = box.m_min;
            box.m_max.add(zvVector4f(2, 2, 2));
            zvpAabbPhantom* p = new zvpAabbPhantom(box);
            world()->addPhantom(p);
            m_phantoms.push_back(p);
        }

        void removeConstraintOrAction()
        {
            // With no constraints the draw is skipped and an action is chosen directly. The chosen
            // object stays in its list after removal, so a later call may pick it again and then
            // does nothing.
            if (!m_constraints.empty() && below(2) == 0)
            {
                zvpConstraintInstance* c = m_constraints[size_t(below(int(m_constraints.size())))];
                if (c->getOwner() != ZV_NULL)
                    world()->removeConstraint(c);
            }
            else if (!m_actions.empty())
            {
                zvpAction* a = m_actions[size_t(below(int(m_actions.size())))];
                if (a->getWorld() == world())
                    world()->removeAction(a);
            }
        }

        /// A non-finite or huge position or velocity on a dynamic body.
        void poison()
        {
            // The maximum with 1 keeps below from dividing by zero when there are no bodies. The
            // index is then 0, which the next test turns away.
            const size_t i = size_t(below(int(std::max<size_t>(m_bodies.size(), 1))));
            if (i >= m_bodies.size() || m_bodies[i].m_body->getWorld() != world() || m_bodies[i].m_body->isFixed())
                return;
            const float inf = std::numeric_limits<float>::infinity();
            // 3e38 is finite but close to the largest float, about 3.4e38, so merely doubling it
            // overflows to infinity.
            const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f};
            const float v = values[below(4)];
            zvTest::MessageCapture capture;
            if (below(2) == 0)
                m_bodies[i].m_body->setPosition(zvVector4f(v, 1.0f, 0.0f));
            else
                m_bodies[i].m_body->setLinearVelocity(zvVector4f(0.0f, v, 0.0f));
            m_bodies[i].m_bad = true;
        }

        std::mt19937 m_rng;
        // Declared before m_pile, so the shapes are destroyed after the world and the bodies that
        // use them.
        ShapeSet m_shapes;
        std::unique_ptr<zvTest::Pile> m_pile;
        // Null except in the multithreaded simulation; step tests it to choose how the world is
        // advanced.
        std::unique_ptr<zvTest::MtStepThreads> m_threads;
        std::vector<Body> m_bodies;
        std::vector<zvpConstraintInstance*> m_constraints;
        std::vector<zvpAction*> m_actions;
        std::vector<zvpPhantom*> m_phantoms;
    };

    class WorldStress : public ::testing::TestWithParam<Simulation>
    {
    };

    void runSeed(Simulation sim, int seed, int steps)
    {
        // Puts the seed into every failure message, so a failing run can be repeated alone with
        // ZV_STRESS_FIRST_SEED set to it and ZV_STRESS_SEEDS set to 1.
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        StressWorld w(sim, unsigned(seed));
        // The operations' own refusals and warnings are not what is checked here.
        zvTest::MessageCapture quiet;
        for (int i = 0; i < steps; i++)
        {
            // One to three operations per step, without using the random generator: seed 1 gives
            // 2, 3, 1, 2 and so on. The conversion to unsigned keeps the remainder from going
            // negative for a negative seed.
            for (int k = 0, n = 1 + int(unsigned(seed * 7 + i) % 3); k < n; k++)
                w.randomOperation();
            w.step();
            w.check(i);
            // A failed ASSERT only leaves check itself, so the failure has to be asked for here to
            // end the run.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        w.removeAll();
    }

    TEST_P(WorldStress, RandomOperationsKeepTheWorldConsistent)
    {
        const int first = envInt("ZV_STRESS_FIRST_SEED", 1);
        const int seeds = envInt("ZV_STRESS_SEEDS", 3);
        const int steps = envInt("ZV_STRESS_STEPS", 120);
        // Stops at the first fatal failure, while failed EXPECTs in removeAll let the next seed
        // run.
        for (int seed = first; seed < first + seeds && !::testing::Test::HasFatalFailure(); seed++)
            runSeed(GetParam(), seed, steps);
    }

    /// Seeds that once found a fault, run in full: with 42 the optimised build crashed when, after a body
    /// was moved, a pair of two collections was collided for a key its container had no child for; with 56
    /// the multithreaded solve crashed in its export when an island's build tasks, split at the bodies many
    /// constraints share, outnumbered the tasks its solver buffer had room for.
    TEST_P(WorldStress, SeedsThatFoundFaults)
    {
        // The length is fixed and ignores the environment. What a seed replays depends on the
        // exact order of the draws, so adding, dropping or moving a call to below or uniform makes
        // these two seeds run different operations.
        for (int seed : {42, 56})
            runSeed(GetParam(), seed, 300);
    }

    // Becomes the last part of the test's name, as in
    // Simulations/WorldStress.SeedsThatFoundFaults/Multithreaded. GoogleTest requires such names
    // to be unique and made of letters, digits and underscores.
    std::string simulationName(const ::testing::TestParamInfo<Simulation>& info)
    {
        const char* names[] = {"Discrete", "Continuous", "Multithreaded"};
        return names[info.param];
    }

    INSTANTIATE_TEST_SUITE_P(Simulations, WorldStress, ::testing::Values(DISCRETE, CONTINUOUS, MULTITHREADED),
                             simulationName);
} // namespace
