#pragma once

// Powered chains laid over ordinary two-body constraints, one chain per pair
// of end bodies. A source constraint (a link) may lie on several chains; the
// mapper keeps every place that represents it (its targets), so a motor,
// force limits or a target orientation set once per link reaches every
// chain. Per link it can also keep a limits-only constraint, since a powered
// chain link has no joint limits.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpConstraintChainInstance;
class zvpConstraintInstance;
class zvpConstraintMotor;
class zvpEntity;
class zvpPoweredChainData;
class zvQuaternionf;

class zvpPoweredChainMapper : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPoweredChainMapper)

    /// One source constraint: its targets are m_targets[m_firstTargetIdx .. m_firstTargetIdx + m_numTargets - 1].
    struct LinkInfo
    {
        zvInt32 m_firstTargetIdx;
        zvInt32 m_numTargets;
        /// One reference; null when none was made.
        zvpConstraintInstance* m_limitConstraint;
    };

    /// One link record of one chain.
    struct Target
    {
        /// Not referenced: the chain instance keeps it alive.
        zvpPoweredChainData* m_chain;
        zvInt32 m_infoIndex;
    };

    /// The end bodies of one chain.
    struct ChainEndpoints
    {
        zvpEntity* m_start;
        zvpEntity* m_end;
    };

    struct Config
    {
        /// A limits-only constraint per link that has one.
        zvBool m_buildLimitConstraints;
        /// Each chain gets clones of the motors instead of sharing those of the source constraints.
        zvBool m_duplicateMotors;
    };

    /// Only create builds mappers.
    zvpPoweredChainMapper() {}
    explicit zvpPoweredChainMapper(zvFinishFlag) {}
    /// Releases the limit constraints and the chains.
    ~zvpPoweredChainMapper() override;

    /// One powered chain per pair along its path through the constraints, and the links' targets. Null, with
    /// a report and everything built released, when a pair is not linked or a chain cannot be built. When
    /// unlinked is given, the constraints no chain passes through are appended to it in list order.
    static zvpPoweredChainMapper* create(const Config& config, const zvArray<zvpConstraintInstance*>& constraints,
                                         const zvArray<ChainEndpoints>& pairs,
                                         zvArray<zvpConstraintInstance*>* unlinked);

    /// Stores the motor (or null) in slot motorIndex (0 to 2) of every target of the link; setting the motor a
    /// slot holds keeps it alive.
    void setMotor(int linkIndex, int motorIndex, zvpConstraintMotor* motor);
    /// Appends the motor in slot motorIndex of every target of the link; an empty slot is reported.
    void getMotors(int linkIndex, int motorIndex, zvArray<zvpConstraintMotor*>& motorsOut);
    /// Shares the force range out among the link's limited-force motors in slot motorIndex; other motors are
    /// reported and left alone.
    void setForceLimits(int linkIndex, int motorIndex, zvReal minForce, zvReal maxForce);
    /// Every target's constraint frame in its first body becomes q times the frame in the second.
    void setTargetOrientation(int linkIndex, const zvQuaternionf& q);

    zvArray<LinkInfo> m_links;
    zvArray<Target> m_targets;
    /// One reference each, in pair order.
    zvArray<zvpConstraintChainInstance*> m_chains;
};

static_assert(sizeof(zvpPoweredChainMapper::LinkInfo) == 16 && sizeof(zvpPoweredChainMapper::Target) == 16,
              "mapper records (64-bit)");
