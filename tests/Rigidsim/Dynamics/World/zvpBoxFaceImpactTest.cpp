// A box that meets a face fast, nearly flat: the whole face must stop it, not the one corner that came
// within the tolerance first.

#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    /// How far the box's lowest corner lies below y = 0.
    float depthBelowGround(const zvpRigidBody* box)
    {
        const zvTransformf& t = box->getTransform();
        const zvRotationf& r = t.getRotation();
        const float reach = 0.5f * (std::fabs(r.getColumn(0).getComponent(1)) + std::fabs(r.getColumn(1).getComponent(1)) +
                                    std::fabs(r.getColumn(2).getComponent(1)));
        return reach - t.getTranslation().getComponent(1);
    }
} // namespace

TEST(zvpBoxFaceImpact, BoxMeetingTheGroundAt12MetresASecondLandsFlat)
{
    // Turned 0.002 rad about a horizontal diagonal; after the first step's integration its lowest corner is
    // `gap` above the ground and the other three of its bottom face lie 1.4 to 2.8 mm higher.
    const float gaps[] = {0.0999f, 0.0995f, 0.099f, 0.05f};
    for (const float gap : gaps)
    {
        zvTest::Pile pile;
        zvpRigidBody* box = pile.addBox(0.0f, 5.0f, 0.0f);
        zvQuaternionf q;
        q.setAxisAngle(zvVector4f(0.70710678f, 0.0f, 0.70710678f), 0.002f);
        box->setRotation(q);
        const float speed = 12.6f;
        const float after = speed + 9.81f * zvTest::STEP; // the velocity the step integrates with
        box->setPosition(zvVector4f(0.0f, 0.0f, 0.0f));
        const float reach = depthBelowGround(box); // at y = 0: the half height it reaches down
        box->setPosition(zvVector4f(0.0f, reach + gap + after * zvTest::STEP, 0.0f));
        box->setLinearVelocity(zvVector4f(0.0f, -speed, 0.0f));

        float deepest = -1.0f, fastestTurn = 0.0f;
        for (int step = 0; step < 30; ++step)
        {
            pile.step();
            deepest = std::max(deepest, depthBelowGround(box));
            fastestTurn = std::max(fastestTurn, std::sqrt(box->getAngularVelocity().lengthSquared<3>().getReal()));
        }
        EXPECT_LT(fastestTurn, 0.5f) << "gap " << gap;
        EXPECT_LT(deepest, 0.02f) << "gap " << gap;
        EXPECT_LT(depthBelowGround(box), 0.01f) << "gap " << gap;
    }
}
