#pragma once

// Every atom-based joint class of the library, for tests that go over all of them.

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/CogWheel/zvpCogWheelConstraintData.h>
#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/HingeLimits/zvpHingeLimitsData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/LinearClearance/zvpLinearClearanceConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Pulley/zvpPulleyConstraintData.h>
#include <Physics/Constraint/Data/RackAndPinion/zvpRackAndPinionConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/RagdollLimits/zvpRagdollLimitsData.h>
#include <Physics/Constraint/Data/Rotational/zvpRotationalConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>
#include <Physics/Constraint/Data/WheelFriction/zvpWheelFrictionConstraintData.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace zvpTest
{
    template <class DATA> zvpConstraintData* make()
    {
        return new DATA();
    }

    /// Releases the data when the test's scope ends.
    struct DataRef
    {
        explicit DataRef(zvpConstraintData* data) : m_data(data) {}
        ~DataRef() { m_data->removeReference(); }
        DataRef(const DataRef&) = delete;
        DataRef& operator=(const DataRef&) = delete;
        zvpConstraintData* operator->() const { return m_data; }
        zvpConstraintData* m_data;
    };

    /// A motor that counts its destructions.
    class CountedMotor : public zvpLimitedForceConstraintMotor
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(CountedMotor)
        CountedMotor() { m_type = TYPE_POSITION; }
        ~CountedMotor() override { ++s_destroyed; }
        zvpConstraintMotor* clone() const override { return new CountedMotor(); }
        static inline int s_destroyed = 0;
    };

    inline void expectNear(const zvVector4f& expected, const zvVector4f& got, zvReal eps)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(expected.getComponent(i), got.getComponent(i), eps) << "component " << i;
        }
    }
} // namespace zvpTest
