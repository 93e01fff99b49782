/*
 * Checks the rigid motion classes one object at a time, without a world or a solver. A table
 * builds six classes into raw storage and puts each through the same projection and impulse calls;
 * further tests cover inertia storage, refused setters, the packed inactive-frame words, packed
 * orientations, copying and loading. The tests mostly write public fields to reach a state, call a
 * method, then read fields or getters back. Refused calls are seen through zvTest::MessageCapture,
 * which is created ahead of the calls whose message ids are looked up.
 */
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>

#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace
{
    // The components are exact in binary floating point, so tests may compare positions without a
    // tolerance.
    const zvVector4f kPosition(3.5f, 1.0f, 2.0f, 0.0f);

    // One motion class with the results expected of it. A new class needs only a row in kClasses,
    // provided it fits the storage in Placed.
    struct ClassRow
    {
        const char* m_name;
        std::function<zvpMotion*(void*)> m_place;
        zvpMotion::MotionType m_type;
        /// Inverse virtual mass at (1, 0, 0) from the centre along y, with inverse inertia 0.5 and inverse mass 0.25.
        zvReal m_invVirtualMass;
        // False where impulses and forces must leave both velocities at zero; the test turns it
        // into a factor of 1 or 0.
        bool m_dynamic;
    };

    // Constructs T inside storage the caller provides. Nothing is allocated, so the caller ends
    // the object with an explicit destructor call and never with delete.
    template <typename T> zvpMotion* place(void* storage)
    {
        return ::new (storage) T(kPosition, zvQuaternionf::getIdentity());
    }

    const ClassRow kClasses[] = {
        {"box", place<zvpBoxMotion>, zvpMotion::MOTION_BOX_INERTIA, 0.75f, true},
        {"thin box", place<zvpThinBoxMotion>, zvpMotion::MOTION_THIN_BOX_INERTIA, 0.75f, true},
        {"sphere", place<zvpSphereMotion>, zvpMotion::MOTION_SPHERE_INERTIA, 0.75f, true},
        {"character", place<zvpCharacterMotion>, zvpMotion::MOTION_CHARACTER, 0.25f, true},
        {"keyframed", place<zvpKeyframedRigidMotion>, zvpMotion::MOTION_KEYFRAMED, 0.0f, false},
        {"fixed", place<zvpFixedRigidMotion>, zvpMotion::MOTION_FIXED, 0.0f, false},
    };

    /// A motion placed into entity-like storage, destroyed in place.
    class Placed
    {
    public:
        // m_storage is declared before m_motion, and the row's function builds the motion inside
        // it. The motion then points into this very object, so a Placed has to stay where it was
        // constructed.
        explicit Placed(const ClassRow& row) : m_motion(row.m_place(&m_storage)) { m_motion->setNotOwned(); }
        ~Placed() { m_motion->~zvpMotion(); }
        zvpMotion* operator->() const { return m_motion; }
        zvpMotion& operator*() const { return *m_motion; }

    private:
        // Sized and aligned for zvpMaxSizeMotion, so a class placed here may be no larger or more
        // strictly aligned than that one.
        alignas(zvpMaxSizeMotion) unsigned char m_storage[sizeof(zvpMaxSizeMotion)];
        zvpMotion* m_motion;
    };

    // Expects a, b, c on the diagonal and zero elsewhere. The tolerance is relative to the
    // diagonal element of the row: with 4 in the last row and tol 1e-5, that row may be off by
    // 4e-5. The default of 0 demands exact values.
    void expectDiagonal(const zvMatrix3f& m, zvReal a, zvReal b, zvReal c, zvReal tol = 0.0f)
    {
        const zvReal d[3] = {a, b, c};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(row == col ? d[row] : 0.0f, m(row, col), tol * std::abs(d[row])) << row << "," << col;
    }
} // namespace

TEST(zvpMotion, ClassesConstructProjectAndTakeImpulses)
{
    for (const ClassRow& row : kClasses)
    {
        SCOPED_TRACE(row.m_name);
        Placed m(row);
        EXPECT_EQ(row.m_type, m->getType());
        EXPECT_FALSE(m->isDeactivationEnabled()) << "the body turns deactivation on afterwards";
        EXPECT_EQ(1.0f, m->getGravityFactor());
        EXPECT_EQ(ZV_NULL, m->m_savedMotion);
        EXPECT_EQ(kPosition.getComponent<0>(), m->getCenterOfMassInWorld().getComponent<0>());
        // Read before the fields are overwritten below: the two box classes start with inverse
        // mass 1, the others with 0.
        const zvReal initialMassInv = m->m_inertiaAndMassInv.getComponent<3>();
        EXPECT_EQ(row.m_type == zvpMotion::MOTION_BOX_INERTIA || row.m_type == zvpMotion::MOTION_THIN_BOX_INERTIA
                      ? 1.0f
                      : 0.0f,
                  initialMassInv);

        // Keyframed and fixed motions get non-zero inverses here too. Their expected virtual mass
        // of 0 must therefore come from the class and not from zeros in this field.
        m->m_inertiaAndMassInv.set(0.5f, 0.5f, 0.5f, 0.25f);
        m->m_angularVelocity.set(0.0f, 0.0f, 1.0f);
        zvVector4f point;
        // One unit along x from the centre. With angular velocity (0, 0, 1) the point moves at (0,
        // 0, 1) x (1, 0, 0) = (0, 1, 0), which is 1 along the normal. The inverse virtual mass is
        // 0.25 + 0.5 * 1 = 0.75 where rotation counts, and 0.25 for the character.
        point.setAdd(kPosition, zvVector4f(1.0f, 0.0f, 0.0f, 0.0f));
        const zvVector4f normal(0.0f, 1.0f, 0.0f, 0.0f);
        // Neither start value is an expected result, so an output left unwritten fails the checks.
        alignas(4) zvReal vel = 0.0f, invMass = -1.0f;
        m->getProjectedPointVelocity(point, normal, vel, invMass);
        EXPECT_EQ(1.0f, vel);
        EXPECT_NEAR(row.m_invVirtualMass, invMass, 1e-6f);
        zvVector4f velSimd, invMassSimd;
        // The SIMD form spreads the velocity over all four lanes, and its inverse mass must equal
        // the scalar result exactly.
        m->getProjectedPointVelocitySimd(point, normal, velSimd, invMassSimd);
        EXPECT_TRUE(velSimd.allExactlyEqual<4>(zvVector4f(1, 1, 1, 1)));
        EXPECT_EQ(invMass, invMassSimd.getComponent<3>());

        // An impulse along y at the point: linear by inverse mass, angular about z by inverse inertia.
        m->m_angularVelocity.setZero();
        // Linear: 2 * 0.25 = 0.5 on y. Angular: (1, 0, 0) x (0, 2, 0) = (0, 0, 2), times 0.5 gives
        // 1 on z.
        m->applyPointImpulse(zvVector4f(0.0f, 2.0f, 0.0f, 0.0f), point);
        // Force and torque act over a time of 0.5. The force gives 4 * 0.5 * 0.25 = 0.5 on x, the
        // torque 2 * 0.5 * 0.5 = 0.5 about x, and the linear impulse 4 * 0.25 = 1 on z.
        m->applyForce(0.5f, zvVector4f(4.0f, 0.0f, 0.0f, 0.0f));
        m->applyTorque(0.5f, zvVector4f(2.0f, 0.0f, 0.0f, 0.0f));
        m->applyLinearImpulse(zvVector4f(0.0f, 0.0f, 4.0f, 0.0f));
        // The character counts as dynamic here: its virtual mass leaves rotation out, yet the
        // point impulse and torque still change its angular velocity.
        const zvReal k = row.m_dynamic ? 1.0f : 0.0f;
        EXPECT_TRUE(m->getLinearVelocity().allEqual<3>(zvVector4f(0.5f * k, 0.5f * k, 1.0f * k), zvSimdReal(1e-6f)));
        EXPECT_TRUE(m->getAngularVelocity().allEqual<3>(zvVector4f(0.5f * k, 0, 1.0f * k), zvSimdReal(1e-6f)));
    }
}

TEST(zvpMotion, InertiaModels)
{
    zvMatrix3f tensor;
    tensor.setDiagonal(2.0f, 4.0f, 3.0f);
    zvMatrix3f out;

    zvpSphereMotion sphere(kPosition, zvQuaternionf::getIdentity());
    sphere.m_inertiaAndMassInv.setComponent<3>(0.5f);
    // A sphere keeps one inertia for all axes. It takes the largest diagonal element, 4, and
    // stores 1 / 4 = 0.25 three times; lane 3, the inverse mass, is left alone.
    sphere.setInertiaLocal(tensor);
    EXPECT_TRUE(sphere.m_inertiaAndMassInv.allEqual<4>(zvVector4f(0.25f, 0.25f, 0.25f, 0.5f), zvSimdReal(1e-7f)))
        << "the largest element, the inverse mass kept";
    zvVector4f lanes;
    // The check above allows a small error per lane; this one demands that the three lanes are
    // identical to each other.
    lanes.setAll(sphere.m_inertiaAndMassInv.getX());
    EXPECT_TRUE(sphere.m_inertiaAndMassInv.allExactlyEqual<3>(lanes));
    // For inverses the smallest element wins, 0.25, which again stands for the largest inertia.
    tensor.setDiagonal(0.5f, 0.25f, 1.0f);
    sphere.setInertiaInvLocal(tensor);
    EXPECT_TRUE(sphere.m_inertiaAndMassInv.allExactlyEqual<3>(zvVector4f(0.25f, 0.25f, 0.25f)));
    // A zero inverse has no finite reciprocal, so the getter gives 1 / ZV_REAL_EPSILON on the
    // diagonal.
    sphere.m_inertiaAndMassInv.set(0, 0, 0, 0);
    sphere.getInertiaLocal(out);
    expectDiagonal(out, 1.0f / ZV_REAL_EPSILON, 1.0f / ZV_REAL_EPSILON, 1.0f / ZV_REAL_EPSILON, 1e-6f);

    zvpCharacterMotion character(kPosition, zvQuaternionf::getIdentity());
    character.m_inertiaAndMassInv.setZero();
    character.getInertiaLocal(out);
    // The character answers a zero inverse inertia with a different finite limit than the sphere.
    // It is built from its bits and compared with zero tolerance, so it has to match to the last
    // bit.
    const zvReal limit = std::bit_cast<zvReal>(0x5F7FFFF0u);
    EXPECT_EQ(1.8446726e19f, limit);
    expectDiagonal(out, limit, limit, limit);

    // A box turned a quarter about z swaps its x and y inertia in world space.
    zvQuaternionf quarter;
    // A quaternion holds the half angle: for 90 degrees, sin 45 and cos 45 are both sqrt(0.5).
    quarter.m_vec.set(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
    zvpBoxMotion box(kPosition, quarter);
    tensor.setDiagonal(1.0f, 2.0f, 4.0f);
    box.setInertiaLocal(tensor);
    // Setting the inertia leaves the inverse mass at its initial 1.
    EXPECT_EQ(1.0f, box.getMassInv().getReal());
    box.getInertiaLocal(out);
    expectDiagonal(out, 1.0f, 2.0f, 4.0f, 1e-6f);
    box.getInertiaWorld(out);
    expectDiagonal(out, 2.0f, 1.0f, 4.0f, 1e-5f);
    box.getInertiaInvWorld(out);
    expectDiagonal(out, 0.5f, 1.0f, 0.25f, 1e-5f);
    // The angular impulse goes through the world inverse tensor.
    box.applyAngularImpulse(zvVector4f(1.0f, 1.0f, 1.0f, 0.0f));
    // The box was at rest, so the result is the world inverse diagonal (0.5, 1, 0.25) itself.
    // Using the local tensor by mistake would give (1, 0.5, 0.25).
    EXPECT_TRUE(box.getAngularVelocity().allEqual<3>(zvVector4f(0.5f, 1.0f, 0.25f), zvSimdReal(1e-5f)));
}

TEST(zvpMotion, RefusedCallsReportAndKeepTheMotion)
{
    // Messages pile up in this one capture for the whole test, so a hasId check proves something
    // only while no earlier call has reported the same id.
    zvTest::MessageCapture capture;
    zvMatrix3f tensor;
    // A zero on the diagonal cannot be inverted, which is why the box refuses this tensor.
    tensor.setDiagonal(0.0f, 1.0f, 1.0f);

    zvpBoxMotion box(kPosition, zvQuaternionf::getIdentity());
    box.setMass(0.0f);
    EXPECT_TRUE(capture.hasId(0x16462fdb));
    box.setInertiaLocal(tensor);
    EXPECT_TRUE(capture.hasId(0x7708edc8));
    box.setLinearVelocity(zvVector4f(std::nanf(""), 0, 0));
    EXPECT_TRUE(capture.hasId(0xf093fe57));
    box.setAngularVelocity(zvVector4f(0, 0, std::nanf("")));
    EXPECT_TRUE(capture.hasId(0xf093fe56));
    // A valid mass is still accepted after the refusals, and 4 survives being stored as the
    // inverse 0.25 exactly.
    box.setMass(4.0f);
    EXPECT_EQ(4.0f, box.getMass());

    zvpSphereMotion sphere(kPosition, zvQuaternionf::getIdentity());
    // The sphere looks at the largest element; here that is 0, which leaves no inertia to invert.
    tensor.setDiagonal(0.0f, -1.0f, 0.0f);
    sphere.setInertiaLocal(tensor);
    EXPECT_TRUE(capture.hasId(0x7163b90d));

    zvpKeyframedRigidMotion keyframed(kPosition, zvQuaternionf::getIdentity());
    // The inverse mass of a keyframed motion is 0, and getMass answers 0 for it and not infinity.
    EXPECT_EQ(0.0f, keyframed.getMass());
    keyframed.setMass(2.0f);
    // The scalar and SIMD overloads report under the same id, hence the count of 2.
    keyframed.setMass(zvSimdReal(2.0f));
    EXPECT_EQ(2, capture.countId(0xad67f4d3));
    keyframed.setMassInv(2.0f);
    EXPECT_TRUE(capture.hasId(0xad67f4d4));
    keyframed.setInertiaLocal(tensor);
    EXPECT_TRUE(capture.hasId(0x28204ab9));
    keyframed.setInertiaInvLocal(tensor);
    EXPECT_TRUE(capture.hasId(0x7b611123));
    // After all the refused setters, inverse inertia and inverse mass must still be zero.
    EXPECT_TRUE(keyframed.m_inertiaAndMassInv.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    keyframed.setLinearVelocity(zvVector4f(1, 2, 3));
    EXPECT_EQ(2.0f, keyframed.getLinearVelocity().getComponent<1>()) << "keyframed bodies are moved by velocity";

    zvpFixedRigidMotion fixed(kPosition, zvQuaternionf::getIdentity());
    // Unlike the keyframed motion, a fixed one also refuses velocities, with one id for linear and
    // one for angular.
    fixed.setLinearVelocity(zvVector4f(1, 2, 3));
    fixed.setAngularVelocity(zvVector4f(1, 2, 3));
    EXPECT_TRUE(capture.hasId(0xdbc34901));
    EXPECT_TRUE(capture.hasId(0xdbc34902));
    EXPECT_TRUE(fixed.getLinearVelocity().allExactlyEqual<3>(zvVector4f(0, 0, 0)));
    EXPECT_TRUE(fixed.getAngularVelocity().allExactlyEqual<3>(zvVector4f(0, 0, 0)));

    // 5 is the highest class accepted; 6 is the first one refused.
    box.setDeactivationClass(6);
    EXPECT_TRUE(capture.hasId(0xf0230234));
    box.setDeactivationClass(5);
    EXPECT_EQ(5, box.getDeactivationClass());
}

TEST(zvpMotion, InactiveFrameCounters)
{
    zvTest::MessageCapture capture;
    zvpBoxMotion m(kPosition, zvQuaternionf::getIdentity());

    // Within a step the count a world sees does not move; the next flag sees the new one.
    m.incrementInactiveFrames(0, 1);
    // getNumInactiveFrames reads the newest count. The Mt form gives the previous count, 0, while
    // the flag passed in equals the stored one, and the newest count, 1, for a different flag.
    EXPECT_EQ(1, m.getNumInactiveFrames(0));
    EXPECT_EQ(0, m.getNumInactiveFramesMt(0, 1));
    EXPECT_EQ(1, m.getNumInactiveFramesMt(0, 2));
    m.incrementInactiveFrames(0, 1);
    EXPECT_TRUE(capture.hasId(0xad8155dd)) << "a second run under the same flag";
    capture.clear();

    // Each word packs three values: the select flag in bits 14 and 15, the previous count in bits
    // 7 to 13 and the current count in bits 0 to 6. This one holds flag 2, previous 5, current 64.
    m.m_deactivationNumInactiveFrames[1] = zvUint16((2 << 14) | (5 << 7) | 64);
    m.incrementInactiveFrames(1, 1);
    EXPECT_EQ((1 << 14) | (64 << 7) | 64, m.m_deactivationNumInactiveFrames[1]) << "a count of 64 stays 64";
    // A reset moves the current count to the previous place, stores the new flag and starts the
    // current count at 0.
    m.resetInactiveFrames(1, 2);
    EXPECT_EQ((2 << 14) | (64 << 7), m.m_deactivationNumInactiveFrames[1]) << "reset keeps 64 as the previous count";
    EXPECT_EQ(64, m.getNumInactiveFramesMt(1, 2));
    EXPECT_EQ(0, capture.lines().size());
    m.resetInactiveFrames(1, 2);
    EXPECT_TRUE(capture.hasId(0xad8455dd));
    EXPECT_TRUE(capture.hasId(0xad8756dd)) << "a second reset under the flag changes what the world sees";

    // A flag has two bits, so 4 is out of range.
    m.incrementInactiveFrames(1, 4);
    EXPECT_TRUE(capture.hasId(0xad7654db));
    EXPECT_TRUE(capture.hasId(0xad7654da));
}

TEST(zvpMotion, WorldSelectFlags)
{
    // The stored flag is inverted in both bits (f becomes 3 - f) when the world's counter is
    // behind the motion's. Word 0 compares only the low two bits of the counters, word 1 the whole
    // values. In the last row 4 & 3 = 0 is below 3, so flag 1 becomes 2 in word 0, while 4 < 3
    // fails and word 1 keeps 1.
    struct Row
    {
        int m_flag0, m_flag1, m_worldCounter, m_motionCounter;
        int m_top0, m_top1;
    } rows[] = {
        {1, 0, 0, 2, 2, 3}, // both lag: both inverted
        {1, 0, 2, 2, 1, 0},
        {2, 1, 4, 5, 1, 2}, // (4 & 3) < (5 & 3) and 4 < 5
        {1, 1, 4, 3, 2, 1}, // only the low bits lag
    };
    for (const Row& r : rows)
    {
        zvpBoxMotion m(kPosition, zvQuaternionf::getIdentity());
        m.m_deactivationIntegrateCounter = zvUint8(r.m_motionCounter);
        // The words start with top bits 0 and 3, and their low 14 bits hold counts that must
        // survive the call.
        m.m_deactivationNumInactiveFrames[0] = 0x1234;
        m.m_deactivationNumInactiveFrames[1] = 0xC567;
        m.setDeactivationWorldSelectFlags(r.m_flag0, r.m_flag1, r.m_worldCounter);
        EXPECT_EQ(r.m_top0, m.m_deactivationNumInactiveFrames[0] >> 14) << r.m_worldCounter << " " << r.m_motionCounter;
        EXPECT_EQ(r.m_top1, m.m_deactivationNumInactiveFrames[1] >> 14) << r.m_worldCounter << " " << r.m_motionCounter;
        EXPECT_EQ(0x1234, m.m_deactivationNumInactiveFrames[0] & 0x3FFF);
        EXPECT_EQ(0x0567, m.m_deactivationNumInactiveFrames[1] & 0x3FFF);
    }
    zvTest::MessageCapture capture;
    zvpBoxMotion m(kPosition, zvQuaternionf::getIdentity());
    // Both flags exceed two bits, and each argument has its own message id.
    m.setDeactivationWorldSelectFlags(4, 8, 0);
    EXPECT_TRUE(capture.hasId(0xad7654df));
    EXPECT_TRUE(capture.hasId(0xad7654de));
}

TEST(zvpMotion, PackedOrientationAndDeactivationRequest)
{
    // Each component takes one byte, offset by 128, in steps of 0.00859375. For w = 1 that is
    // 116.36 steps, stored as 116 + 128 = 244 = 0xF4, which unpacks to 116 * 0.00859375 =
    // 0.996875. A zero is 0x80.
    EXPECT_EQ(0xF4808080u, zvVector4Util::packQuaternionIntoUint32(zvQuaternionf::getIdentity().m_vec));
    zvVector4f back;
    zvVector4Util::unpackUint32IntoQuaternion(0xF4808080u, back);
    EXPECT_FLOAT_EQ(0.996875f, back.getComponent<3>());
    // 1.1 itself wraps to -1.1 (the byte reaches 256).
    for (zvReal c = -1.09f; c <= 1.09f; c += 0.0137f)
    {
        zvVector4Util::unpackUint32IntoQuaternion(zvVector4Util::packQuaternionIntoUint32(zvVector4f(c, -c, c, -c)),
                                                  back);
        // Truncation toward zero after the rounding half costs negative components another half step.
        EXPECT_NEAR(c, back.getComponent<0>(), (c < 0 ? 1.5f : 1.0f) * 0.00859375f);
        // This component carries -c, so it is the negative one when c is positive. For example,
        // -10.4 steps plus 0.5 is -9.9, truncated to -9: an error of 1.4 steps.
        EXPECT_NEAR(-c, back.getComponent<1>(), (c > 0 ? 1.5f : 1.0f) * 0.00859375f);
    }

    zvpBoxMotion m(kPosition, zvQuaternionf::getIdentity());
    // Flag 1, previous count 3, current count 40. The request must replace only the 40.
    m.m_deactivationNumInactiveFrames[0] = zvUint16((1 << 14) | (3 << 7) | 40);
    m.requestDeactivation();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(m.m_deactivationRefPosition[i].allExactlyEqual<3>(kPosition));
        // The w lane is no part of the position, so the comparison above skips it; it holds a
        // fixed bit pattern and is compared as bits.
        EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(m.m_deactivationRefPosition[i].getComponent<3>()));
        EXPECT_EQ(0xF4808080u, m.m_deactivationRefOrientation[i]);
        EXPECT_EQ(6, m.getNumInactiveFrames(i));
    }
    EXPECT_EQ((1 << 14) | (3 << 7), m.m_deactivationNumInactiveFrames[0] & ~0x7F) << "the top bits stay";
}

TEST(zvpMotion, CopiesSavedMotionAndLoading)
{
    zvpBoxMotion box(kPosition, zvQuaternionf::getIdentity());
    box.m_linearVelocity.set(1, 2, 3);
    box.m_angularVelocity.set(4, 5, 6);
    box.m_deactivationIntegrateCounter = 7;

    zvpFixedRigidMotion fixed(zvVector4f(0, 0, 0), zvQuaternionf::getIdentity());
    // The argument is the destination: box is read and fixed is written. The copy also puts
    // velocities into a fixed motion, whose setters would refuse them.
    box.getMotionStateAndVelocities(&fixed);
    EXPECT_TRUE(fixed.getPosition().allExactlyEqual<3>(kPosition));
    EXPECT_EQ(2.0f, fixed.getLinearVelocity().getComponent<1>());
    EXPECT_EQ(7, fixed.m_deactivationIntegrateCounter);
    // Again the argument is written, so here it is the box that loses its velocities.
    fixed.getPositionAndZeroVelocities(&box);
    EXPECT_TRUE(box.getLinearVelocity().allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    EXPECT_TRUE(box.getAngularVelocity().allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));

    // The saved motion is held by reference and released with its holder.
    zvpMaxSizeMotion* saved = new zvpMaxSizeMotion;
    // A default-constructed zvpMaxSizeMotion has no valid type yet. The test holds its first
    // reference.
    EXPECT_EQ(zvpMotion::MOTION_INVALID, saved->getType());
    {
        zvpKeyframedRigidMotion keyframed(kPosition, zvQuaternionf::getIdentity());
        keyframed.setStoredMotion(saved);
        EXPECT_EQ(2, saved->getReferenceCount());
        // Storing the same motion again must not add a reference, or the count would stay above 1
        // after the holder is gone.
        keyframed.setStoredMotion(saved);
        EXPECT_EQ(2, saved->getReferenceCount());
    }
    EXPECT_EQ(1, saved->getReferenceCount());
    saved->removeReference();

    // A loaded motion keeps its bytes, gets its class back and gravity factor 1.
    zvpSphereMotion source(kPosition, zvQuaternionf::getIdentity());
    source.m_inertiaAndMassInv.set(0.5f, 0.5f, 0.5f, 2.0f);
    source.setGravityFactor(0.25f);
    alignas(16) unsigned char bytes[sizeof(zvpMaxSizeMotion)];
    std::memcpy(bytes, static_cast<const void*>(&source), sizeof(source));
    // Clears the leading pointer, where common C++ ABIs keep the virtual table pointer, so the
    // virtual calls below work only if finishLoaded has restored the class.
    std::memset(bytes, 0, sizeof(void*));
    zvpMotion::finishLoaded<zvpSphereMotion>(bytes, 1);
    // The object was created in the byte array by other code, so std::launder is needed to get a
    // usable pointer to it from the array's address.
    zvpMotion* loaded = std::launder(reinterpret_cast<zvpMotion*>(bytes));
    EXPECT_EQ(1.0f, loaded->getGravityFactor());
    EXPECT_NEAR(0.5f, loaded->getMass(), 1e-7f);
    zvMatrix3f out;
    loaded->getInertiaInvLocal(out);
    expectDiagonal(out, 0.5f, 0.5f, 0.5f);

    // A damaged file's deactivation class would index past the solver's table: it is reset, reported; a
    // sound one stays.
    for (const int stored : {3, 6, 255})
    {
        // The value goes in through the field, since setDeactivationClass would refuse 6 and 255.
        // Only the copy is ever cleared and loaded, so source can be reused on each pass.
        source.m_motionState.m_deactivationClass = zvUint8(stored);
        std::memcpy(bytes, static_cast<const void*>(&source), sizeof(source));
        std::memset(bytes, 0, sizeof(void*));
        // A new capture per pass keeps the count to this load alone.
        zvTest::MessageCapture capture;
        zvpMotion::finishLoaded<zvpSphereMotion>(bytes, 1);
        loaded = std::launder(reinterpret_cast<zvpMotion*>(bytes));
        EXPECT_EQ(stored < 6 ? stored : 0, loaded->getDeactivationClass()) << stored;
        EXPECT_EQ(stored < 6 ? 0 : 1, capture.countId(0x5A7E0C03)) << stored;
    }
}
