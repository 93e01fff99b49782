#pragma once

// Chain schemas: n links between n + 1 bodies written as one variable-size
// schema that holds every link's rows, the factorized block-tridiagonal
// matrix of the coupled system, the solve's scratch and the accumulator
// offsets of all bodies. Every area starts at a fixed byte offset computed
// from n; the builders, solvers and export read them through the accessors
// below.

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianElement.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Matrix/zvMatrix6f.h>

#include <cstddef>

/// Byte offset of a body's velocity accumulator from the accumulator array base.
typedef zvUint32 zvpVelocityAccumulatorOffset;

/// Links in one schema: the count is stored in 16 bits.
inline constexpr int ZVP_MAX_CHAIN_LINKS = 65535;

/// Six values of one powered link: linear rows in the first vector, angular rows in the second; w unused.
struct alignas(16) zvVector8f
{
    zvVector4f m_lin;
    zvVector4f m_ang;

    ZV_FORCE_INLINE void setZero()
    {
        m_lin.setZero();
        m_ang.setZero();
    }
};
static_assert(sizeof(zvVector8f) == 32);

/// Scalar factor of one stiff-spring link: c(i-1), the reduced pivot d'(i) and g(i) = c(i) / d'(i).
struct zvpConstraintChainTriple
{
    zvReal m_previousCoupling;
    zvReal m_pivot;
    zvReal m_multiplier;
};
static_assert(sizeof(zvpConstraintChainTriple) == 12);

/// 3 x 3 block factor of one ball-socket link: O(i-1)^T, D'(i)^-1 and G(i) = D'(i)^-1 O(i).
struct alignas(16) zvpConstraintChainMatrixTriple
{
    zvMatrix3f m_previousCoupling;
    zvMatrix3f m_invPivot;
    zvMatrix3f m_multiplier;
};
static_assert(sizeof(zvpConstraintChainMatrixTriple) == 144);

/// 6 x 6 block factor of one powered link; the assembled blocks stay so that the solve can refactorize.
struct alignas(16) zvpConstraintChainMatrix6Triple
{
    zvMatrix6f m_previousCoupling;
    zvMatrix6f m_invPivot;
    zvMatrix6f m_multiplier;
    zvMatrix6f m_diagonal;
    zvMatrix6f m_coupling;
};
static_assert(sizeof(zvpConstraintChainMatrix6Triple) == 960);

struct zvp1dMotorSolverInfo
{
    zvReal m_maxImpulse;
    zvReal m_minImpulse;
    /// Target term, multiplied by the sub-step number.
    zvReal m_velocity;
    zvReal m_tau;
    zvReal m_damping;
};
static_assert(sizeof(zvp1dMotorSolverInfo) == 20);

/// Three motors of one powered link and their states, two bits per angular row.
struct zvp3dAngularMotorSolverInfo
{
    enum MotorState
    {
        MOTOR_STATE_FREE = 0,
        MOTOR_STATE_AT_MAX = 1,
        MOTOR_STATE_DISABLED = 2,
        MOTOR_STATE_AT_MIN = 3
    };

    int getState(int k) const;
    void setState(int k, int value);

    zvUint8 m_state;
    zvUint8 m_unused[3];
    zvp1dMotorSolverInfo m_motorInfos[3];
};
static_assert(sizeof(zvp3dAngularMotorSolverInfo) == 64 && offsetof(zvp3dAngularMotorSolverInfo, m_motorInfos) == 4);

/// The per-link record of a stabilized chain is the stable ball-and-socket record: unit levers with their
/// lengths at 16 and 32, the error factor at 48.
typedef zvpStableBallSocketSchema zvpChainLinkData;

/// Reports a chain schema that is not on a 16-byte boundary; true when it is aligned.
bool zvpCheckChainSchemaAlignment(const void* schema, zvUint32 id, const char* message);

/// What every chain base block shares: the link count at byte 4 and the areas found from it. The mixin holds no
/// data, so each base block stays one standard-layout record.
template <class T> class zvpJacobianChainSchemaAreas
{
public:
    int getNumLinks() const { return static_cast<const T*>(this)->m_numConstraints; }
    /// End of the schema's last area.
    char* getEnd() { return checkedAt(T::getEndOffset(n())); }

protected:
    int n() const { return getNumLinks(); }
    char* at(int offset) { return reinterpret_cast<char*>(static_cast<T*>(this)) + offset; }
    /// The same after the type's alignment report: the areas are read with aligned vector accesses.
    char* checkedAt(int offset)
    {
        zvpCheckChainSchemaAlignment(this, T::ALIGNMENT_ID, T::ALIGNMENT_MESSAGE);
        return at(offset);
    }
};

/// Stiff-spring chain (type 39): one row and one scalar triple per link.
class alignas(16) zvpJacobianStiffSpringChainSchema
    : public zvpJacobianChainSchemaAreas<zvpJacobianStiffSpringChainSchema>
{
public:
    static constexpr zvUint32 ALIGNMENT_ID = 0xad7bc98f;
    static constexpr const char* ALIGNMENT_MESSAGE = "Stiff-spring schema base block size not a multiple of 16.";

    static int getSizeOf(int n) { return (68 * n + 55) & ~15; }
    static int getEndOffset(int n) { return 40 + 68 * n; }

    /// Writes the base block and the offsets; the end of the offsets, or null (nothing written, reported) for a
    /// count outside 0..65535 or a schema off its 16-byte boundary.
    static char* initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets, zvReal tau, zvReal damping);

    zvp1Lin2AngJacobian* getElements() { return reinterpret_cast<zvp1Lin2AngJacobian*>(checkedAt(32)); }
    zvpConstraintChainTriple* getTriples() { return reinterpret_cast<zvpConstraintChainTriple*>(at(32 + 48 * n())); }
    zvReal* getTemp() { return reinterpret_cast<zvReal*>(at(32 + 60 * n())); }
    zvpVelocityAccumulatorOffset* getOffsets()
    {
        return reinterpret_cast<zvpVelocityAccumulatorOffset*>(at(36 + 64 * n()));
    }

    zvUint8 m_type;
    zvUint8 m_unused0[3];
    zvUint16 m_numConstraints;
    zvUint16 m_unused1;
    zvInt32 m_size;
    zvReal m_tau;
    zvReal m_damping;
    zvUint8 m_unused2[12];
};

/// Ball-socket chain (type 40): three rows along the world axes and one 3 x 3 block triple per link.
class alignas(16) zvpJacobianBallSocketChainSchema
    : public zvpJacobianChainSchemaAreas<zvpJacobianBallSocketChainSchema>
{
public:
    static constexpr zvUint32 ALIGNMENT_ID = 0xad7bc98d;
    static constexpr const char* ALIGNMENT_MESSAGE = "Ball-socket schema base block size not a multiple of 16.";

    static int getSizeOf(int n) { return (308 * n + 67) & ~15; }
    static int getEndOffset(int n) { return 52 + 308 * n; }

    static char* initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets, zvReal tau, zvReal damping);

    zvp1Lin2AngJacobian* getElements() { return reinterpret_cast<zvp1Lin2AngJacobian*>(checkedAt(32)); }
    zvpConstraintChainMatrixTriple* getTriples()
    {
        return reinterpret_cast<zvpConstraintChainMatrixTriple*>(at(32 + 144 * n()));
    }
    zvVector4f* getTemp() { return reinterpret_cast<zvVector4f*>(at(32 + 288 * n())); }
    zvpVelocityAccumulatorOffset* getOffsets()
    {
        return reinterpret_cast<zvpVelocityAccumulatorOffset*>(at(48 + 304 * n()));
    }

    zvUint8 m_type;
    zvUint8 m_unused0[3];
    zvUint16 m_numConstraints;
    zvUint16 m_unused1;
    zvInt32 m_size;
    zvReal m_tau;
    zvReal m_damping;
    zvUint8 m_unused2[12];
};

/// Stabilized ball-socket chain (type 41): link records only; the solve rebuilds rows and blocks.
class alignas(16) zvpJacobianStabilizedBallSocketChainSchema
    : public zvpJacobianChainSchemaAreas<zvpJacobianStabilizedBallSocketChainSchema>
{
public:
    static constexpr zvUint32 ALIGNMENT_ID = 0xad7bc98d;
    static constexpr const char* ALIGNMENT_MESSAGE =
        "Stabilized ball-socket chain schema base block size not a multiple of 16.";

    static int getSizeOf(int n) { return (84 * n + 67) & ~15; }
    static int getEndOffset(int n) { return 52 + 84 * n; }

    /// Base block and offsets; reports link data that would not end where the temp area begins. Returns the
    /// first link record, or null (nothing written) for a count outside 0..65535.
    static zvpChainLinkData* initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets, zvReal tau,
                                      zvReal damping, zvReal cfm, zvReal virtMassFactor);
    /// The same without the fit check; the end of the offsets, or null.
    static char* initBaseNoCheck(void* s, int n, const zvpVelocityAccumulatorOffset* offsets, zvReal tau,
                                 zvReal damping, zvReal cfm, zvReal virtMassFactor);

    zvpChainLinkData* getLinkDatas() { return reinterpret_cast<zvpChainLinkData*>(checkedAt(32)); }
    zvVector4f* getTemp() { return reinterpret_cast<zvVector4f*>(at(32 + 64 * n())); }
    zvpVelocityAccumulatorOffset* getOffsets()
    {
        return reinterpret_cast<zvpVelocityAccumulatorOffset*>(at(48 + 80 * n()));
    }

    zvUint8 m_type;
    zvUint8 m_unused0[3];
    zvUint16 m_numConstraints;
    zvUint16 m_unused1;
    zvInt32 m_size;
    zvReal m_tau;
    zvReal m_damping;
    zvReal m_cfm;
    zvReal m_virtMassFactor;
    zvUint8 m_unused2[4];
};

/// Powered chain (type 42): three linear and three angular rows, one 6 x 6 block triple, the solve's
/// forward and right-hand-side vectors and the motor records per link.
class alignas(16) zvpJacobianPoweredChainSchema : public zvpJacobianChainSchemaAreas<zvpJacobianPoweredChainSchema>
{
public:
    static constexpr zvUint32 ALIGNMENT_ID = 0xad7bc98e;
    static constexpr const char* ALIGNMENT_MESSAGE = "Powered schema base block size not a multiple of 16.";

    static int getSizeOf(int n) { return (1332 * n + 83) & ~15; }
    static int getEndOffset(int n) { return 68 + 1332 * n; }

    /// Base block, offsets and motor records; the end of the motor records, or null (nothing written).
    static char* initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets, zvReal tau, zvReal damping,
                          const zvp3dAngularMotorSolverInfo* motors, zvUint8* statusBuffer);

    zvp1Lin2AngJacobian* getElements() { return reinterpret_cast<zvp1Lin2AngJacobian*>(checkedAt(32)); }
    /// First linear row of link i; i = n gives the first angular row.
    zvp1Lin2AngJacobian* getElement(int i) { return reinterpret_cast<zvp1Lin2AngJacobian*>(checkedAt(32 + 144 * i)); }
    zvp2AngJacobian* getAngularRows() { return reinterpret_cast<zvp2AngJacobian*>(at(32 + 144 * n())); }
    zvpConstraintChainMatrix6Triple* getTriples()
    {
        return reinterpret_cast<zvpConstraintChainMatrix6Triple*>(at(32 + 240 * n()));
    }
    zvVector8f* getGTempBuffer() { return reinterpret_cast<zvVector8f*>(at(32 + 1200 * n())); }
    zvVector8f* getVelocitiesBuffer() { return reinterpret_cast<zvVector8f*>(at(64 + 1232 * n())); }
    zvpVelocityAccumulatorOffset* getOffsets()
    {
        return reinterpret_cast<zvpVelocityAccumulatorOffset*>(at(64 + 1264 * n()));
    }
    zvp3dAngularMotorSolverInfo* getMotors()
    {
        return reinterpret_cast<zvp3dAngularMotorSolverInfo*>(at(68 + 1268 * n()));
    }

    zvUint8 m_type;
    zvUint8 m_unused0[3];
    zvUint16 m_numConstraints;
    zvUint16 m_unused1;
    /// The chain instance's per-link status bytes; the export copies each link's motor state back.
    zvUint8* m_childConstraintStatusWriteBackBuffer;
    zvInt32 m_size;
    zvUint32 m_userWord;
    zvReal m_tau;
    zvReal m_damping;
};

static_assert(sizeof(zvpJacobianStiffSpringChainSchema) == 32 &&
              offsetof(zvpJacobianStiffSpringChainSchema, m_size) == 8 &&
              offsetof(zvpJacobianStiffSpringChainSchema, m_tau) == 12);
static_assert(sizeof(zvpJacobianBallSocketChainSchema) == 32 &&
              offsetof(zvpJacobianBallSocketChainSchema, m_damping) == 16);
static_assert(sizeof(zvpJacobianStabilizedBallSocketChainSchema) == 32 &&
              offsetof(zvpJacobianStabilizedBallSocketChainSchema, m_cfm) == 20 &&
              offsetof(zvpJacobianStabilizedBallSocketChainSchema, m_virtMassFactor) == 24);
// 64-bit: the status pointer takes bytes 8-15; the size stays at 16.
static_assert(sizeof(zvpJacobianPoweredChainSchema) == 32 &&
              offsetof(zvpJacobianPoweredChainSchema, m_childConstraintStatusWriteBackBuffer) == 8 &&
              offsetof(zvpJacobianPoweredChainSchema, m_size) == 16 &&
              offsetof(zvpJacobianPoweredChainSchema, m_tau) == 24);

/// Layout checks a builder runs after filling a chain: each boundary the running pointer reaches from the
/// caller's end (rows, link data or angular rows) against the offsets computed from n, then the cursor
/// (already advanced by m_size) against the end rounded up to 16. Mismatches are reported; nothing stops.
void zvpCheckStiffSpringChainLayout(zvpJacobianStiffSpringChainSchema* s, const void* rowsEnd, const void* cursor);
void zvpCheckBallSocketChainLayout(zvpJacobianBallSocketChainSchema* s, const void* rowsEnd, const void* cursor);
void zvpCheckStabilizedBallSocketChainLayout(zvpJacobianStabilizedBallSocketChainSchema* s, const void* linkDataEnd,
                                             const void* cursor);
void zvpCheckPoweredChainLayout(zvpJacobianPoweredChainSchema* s, const void* jacobiansEnd, const void* cursor);

/// Reports a count the 16-bit field cannot hold; true when n is usable.
bool zvpCheckChainLinkCount(int n);
