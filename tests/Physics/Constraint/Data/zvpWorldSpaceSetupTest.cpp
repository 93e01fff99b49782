// World-space set-ups: each frame, taken back to world space through its body,
// gives the world input, whatever the bodies' poses.

#include "zvpConstraintDataTestUtil.h"

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>

using namespace zvpTest;

namespace
{
    // One random case: the two body poses, and the pivot and two perpendicular directions in world
    // space that the set-ups are given or expected to find. The checks take it by const reference,
    // so one pose serves the whole table unchanged.
    struct Pose
    {
        zvTransformf m_bodyA, m_bodyB;
        zvVector4f m_pivot, m_axis, m_perp;
    };

    // The draws come from one generator in a fixed order, so adding, removing or swapping a draw
    // here changes every value drawn after it, in this pose and the later ones.
    Pose randomPose(zvPseudoRandomGenerator& rng)
    {
        Pose p;
        rng.nextRotation(p.m_bodyA.getRotation());
        rng.nextRotation(p.m_bodyB.getRotation());
        p.m_bodyA.setTranslation(rng.nextVector11Scaled(zvSimdReal(5.0f)));
        p.m_bodyB.setTranslation(rng.nextVector11Scaled(zvSimdReal(5.0f)));
        p.m_pivot = rng.nextVector11Scaled(zvSimdReal(3.0f));
        // A drawn vector has no fixed length, so it is normalized over x, y and z before use. The
        // frame columns compared with it are unit vectors, and an axis of another length would
        // fail those comparisons.
        p.m_axis.setNormalized<3>(rng.nextVector11());
        // Some set-ups, such as the limited hinge and the prismatic, are given only the axis and
        // choose column 1 themselves. They are still checked against this vector, so their choice
        // has to agree with computeUnitPerpendicular.
        zvVector4Util::computeUnitPerpendicular(p.m_axis, p.m_perp);
        return p;
    }

    // Applies the body's rotation alone. Frame columns are directions, so adding the body's
    // translation would spoil them; positions go through expectPivot instead.
    zvVector4f toWorld(const zvTransformf& body, const zvVector4f& local)
    {
        zvVector4f w;
        w.setRotatedDir(body.getRotation(), local);
        return w;
    }

    /// Both frames are the same world frame, with the expected column 0 (and column 1 when given).
    void expectSameWorldFrame(const Pose& p, const zvMatrix3f& frameA, const zvMatrix3f& frameB,
                              const zvVector4f& column0, const zvVector4f* column1)
    {
        for (int c = 0; c < 3; ++c)
        {
            SCOPED_TRACE(c);
            // The local columns normally differ between the bodies because the body rotations
            // differ, so the two can be compared only after each is rotated to world space.
            expectNear(toWorld(p.m_bodyA, frameA.getColumn(c)), toWorld(p.m_bodyB, frameB.getColumn(c)), 1e-5f);
        }
        // Checking body A alone is enough here, since the loop has already tied each column of B
        // to the same column of A.
        expectNear(column0, toWorld(p.m_bodyA, frameA.getColumn(0)), 1e-5f);
        // Null means that the caller expects no particular second axis. Column 1 then only has to
        // agree between the two bodies.
        if (column1)
        {
            expectNear(*column1, toWorld(p.m_bodyA, frameA.getColumn(1)), 1e-5f);
        }
    }

    // Uses the full body transform, translation included, and compares each body's result with the
    // input pivot rather than with the other's. Positions are larger than unit directions and
    // gather more rounding error, hence 1e-4 here against 1e-5 for the columns.
    void expectPivot(const Pose& p, const zvTransformf& frameA, const zvTransformf& frameB)
    {
        zvVector4f a, b;
        a.setTransformedPos(p.m_bodyA, frameA.getTranslation());
        b.setTransformedPos(p.m_bodyB, frameB.getTranslation());
        expectNear(p.m_pivot, a, 1e-4f);
        expectNear(p.m_pivot, b, 1e-4f);
    }

    // The common case: column 0 is the world axis and both translations lead to the pivot. Set-ups
    // that lay out their frames differently, such as point to plane and wheel friction, call the
    // narrower helpers themselves.
    void expectFrames(const Pose& p, const zvpSetLocalTransformsConstraintAtom& t, const zvVector4f* column1 = nullptr)
    {
        expectSameWorldFrame(p, t.m_transformA.getRotation(), t.m_transformB.getRotation(), p.m_axis, column1);
        expectPivot(p, t.m_transformA, t.m_transformB);
    }

    struct Row
    {
        const char* m_name;
        // A plain function pointer, so the lambdas in the table must capture nothing; all their
        // input arrives through the pose.
        void (*m_check)(const Pose&);
    };

    // Each row builds its own constraint data, sets it up from the pose and checks the stored
    // atoms. A new constraint type needs only a new row, as the test loops over the table.
    const Row s_rows[] = {
        {"hinge",
         [](const Pose& p)
         {
             zvpHingeConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis);
             EXPECT_TRUE(d.isValid());
             // No second axis is passed, so the hinge may pick any perpendicular as long as both
             // bodies get the same one.
             expectFrames(p, d.m_atoms.m_transforms);
         }},
        {"limited hinge",
         [](const Pose& p)
         {
             zvpLimitedHingeConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis);
             EXPECT_TRUE(d.isValid());
             expectFrames(p, d.m_atoms.m_transforms, &p.m_perp);
         }},
        {"hinge limits",
         [](const Pose& p)
         {
             zvpHingeLimitsData d;
             // This set-up takes no pivot and its atom holds rotations only, so just the columns
             // are compared.
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_axis);
             EXPECT_TRUE(d.isValid());
             expectSameWorldFrame(p, d.m_atoms.m_rotations.m_rotationA, d.m_atoms.m_rotations.m_rotationB, p.m_axis,
                                  &p.m_perp);
         }},
        {"ragdoll",
         [](const Pose& p)
         {
             zvpRagdollConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis, p.m_perp);
             EXPECT_TRUE(d.isValid());
             expectFrames(p, d.m_atoms.m_transforms, &p.m_perp);
             // The current pose is the motors' target.
             zvMatrix3f target;
             // Both bodies' frames coincide in world space right after the set-up, so the relative
             // rotation between them is the identity. Columns 0 and 1 are enough to show it,
             // because they fix the third column of a rotation.
             d.getTarget(target);
             expectNear(zvVector4f(1, 0, 0), target.getColumn(0), 1e-5f);
             expectNear(zvVector4f(0, 1, 0), target.getColumn(1), 1e-5f);
         }},
        {"ragdoll limits",
         [](const Pose& p)
         {
             zvpRagdollLimitsData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_axis, p.m_perp);
             EXPECT_TRUE(d.isValid());
             expectSameWorldFrame(p, d.m_atoms.m_rotations.m_rotationA, d.m_atoms.m_rotations.m_rotationB, p.m_axis,
                                  &p.m_perp);
         }},
        {"prismatic",
         [](const Pose& p)
         {
             zvpPrismaticConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis);
             EXPECT_TRUE(d.isValid());
             expectFrames(p, d.m_atoms.m_transforms, &p.m_perp);
         }},
        {"linear clearance",
         [](const Pose& p)
         {
             zvpLinearClearanceConstraintData d;
             d.setInWorldSpace(zvpLinearClearanceConstraintData::HINGE, p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis,
                               p.m_perp);
             EXPECT_TRUE(d.isValid());
             // A hinge leaves one rotation free, so two of the three angular axes are constrained.
             EXPECT_EQ(2, d.m_atoms.m_ang.m_numConstrainedAxes);
             expectFrames(p, d.m_atoms.m_transforms, &p.m_perp);
         }},
        {"ball and socket",
         [](const Pose& p)
         {
             zvpBallAndSocketConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot);
             // The atom stores bare pivot translations. They are wrapped in identity transforms so
             // that expectPivot can read them like any other frame.
             zvTransformf a = zvTransformf::getIdentity();
             zvTransformf b = zvTransformf::getIdentity();
             a.setTranslation(d.m_atoms.m_pivots.m_translationA);
             b.setTranslation(d.m_atoms.m_pivots.m_translationB);
             expectPivot(p, a, b);
         }},
        {"fixed",
         [](const Pose& p)
         {
             zvVector4f third;
             // Axis cross perp completes a right-handed orthonormal basis, which the columns must
             // form to be a rotation. Swapping the operands would give a reflection.
             third.setCross(p.m_axis, p.m_perp);
             zvRotationf rotation;
             rotation.setColumns(p.m_axis, p.m_perp, third);
             const zvTransformf frame(rotation, p.m_pivot);
             zvpFixedConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, frame);
             EXPECT_TRUE(d.isValid());
             expectFrames(p, d.m_atoms.m_transforms, &p.m_perp);
         }},
        {"point to plane",
         [](const Pose& p)
         {
             zvpPointToPlaneConstraintData d;
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis);
             EXPECT_TRUE(d.isValid());
             expectPivot(p, d.m_atoms.m_transforms.m_transformA, d.m_atoms.m_transforms.m_transformB);
             // Frame A keeps an exact identity rotation, hence the zero tolerance. The two frames
             // therefore don't generally match in world space, and expectFrames would fail; only
             // B's column 0 carries the plane normal.
             EXPECT_TRUE(d.m_atoms.m_transforms.m_transformA.getRotation().isApproximatelyEqual(
                 zvMatrix3f::getIdentity(), 0.0f));
             expectNear(p.m_axis, toWorld(p.m_bodyB, d.m_atoms.m_transforms.m_transformB.getRotation().getColumn(0)),
                        1e-5f);
         }},
        {"wheel friction",
         [](const Pose& p)
         {
             zvpWheelFrictionConstraintData d;
             zvpWheelFrictionConstraintData::Axle axle = {};
             // The atom is handed the address of the axle, so the axle is a local that stays in
             // scope for all the checks below.
             d.initFrictionAtom(&axle, 0.4f);
             d.setInWorldSpace(p.m_bodyA, p.m_bodyB, p.m_pivot, p.m_axis, p.m_perp);
             EXPECT_TRUE(d.isValid());
             const zvpSetLocalTransformsConstraintAtom& t = d.m_atoms.m_transforms;
             zvVector4f up;
             up.setCross(p.m_axis, p.m_perp);
             // The columns are ordered differently here: column 0 is axis cross perp and the axis
             // itself is column 1. That is why expectFrames, which wants the axis in column 0,
             // isn't used.
             expectSameWorldFrame(p, t.m_transformA.getRotation(), t.m_transformB.getRotation(), up, &p.m_axis);
             expectPivot(p, t.m_transformA, t.m_transformB);
         }},
    };
} // namespace

TEST(zvpWorldSpaceSetupTest, FramesMapBackToTheWorldInput)
{
    // The fixed seed repeats the same eight poses on each run, so a failure can be reproduced from
    // the row name and pose number in the trace.
    zvPseudoRandomGenerator rng(30);
    for (int pose = 0; pose < 8; ++pose)
    {
        const Pose p = randomPose(rng);
        for (const Row& row : s_rows)
        {
            SCOPED_TRACE(testing::Message() << row.m_name << ", pose " << pose);
            // A fresh capture for each row, opened before the check, ties any message to the
            // set-up that raised it. A set-up from valid input must report nothing, even when its
            // frames are right.
            zvTest::MessageCapture capture;
            row.m_check(p);
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
    }
}
