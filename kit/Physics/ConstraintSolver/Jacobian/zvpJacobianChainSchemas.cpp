/*
 * Writes the base blocks of the four chain schemas and checks their layouts once they are filled.
 * Each initBase goes through startBase, which refuses a bad address or link count before touching
 * memory, then sets the type's own fields and copies the body offsets; rows, matrix blocks and
 * scratch areas are left to the builder. The matching layout check later walks from the end of the
 * builder's rows to the end of the schema, comparing area sizes spelled out here with the offsets
 * the accessors compute. Both halves depend on the link count stored in the base block, because
 * the accessors locate the areas from it.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstdint>
#include <cstring>

namespace
{
    bool isAligned16(const void* p)
    {
        return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
    }

    const char* bytes(const void* p)
    {
        return static_cast<const char*>(p);
    }

    const char* roundUp16(const char* p)
    {
        // Adding 15 and clearing the low four bits leaves an aligned address unchanged and moves
        // any other up to the next boundary.
        return reinterpret_cast<const char*>((reinterpret_cast<std::uintptr_t>(p) + 15) & ~std::uintptr_t(15));
    }

    /// The common head of every chain base block: a zeroed block with the type and the count. Null, with
    /// nothing written, for a misaligned schema (its areas are written with aligned vector stores) or a count
    /// the 16-bit field cannot hold.
    template <class T> T* startBase(void* s, int type, int n)
    {
        // The checks run before the first write, so a refused schema keeps its old contents. A
        // misaligned schema short-circuits the test, and its count is then not reported.
        if (!zvpCheckChainSchemaAlignment(s, T::ALIGNMENT_ID, T::ALIGNMENT_MESSAGE) || !zvpCheckChainLinkCount(n))
            return nullptr;
        // Clears only the 32-byte base block; the areas behind it keep whatever the buffer held
        // until they are written.
        std::memset(s, 0, sizeof(T));
        T* base = static_cast<T*>(s);
        base->m_type = zvUint8(type);
        // Must be set before any area accessor is used, since their offsets are computed from this
        // field. The narrowing loses nothing because the count was checked above.
        base->m_numConstraints = zvUint16(n);
        base->m_size = T::getSizeOf(n);
        return base;
    }

    /// Copies the n + 1 offsets, n read back from the base block.
    template <class T> char* copyOffsets(T* base, const zvpVelocityAccumulatorOffset* offsets)
    {
        const int n = base->getNumLinks();
        // n links join n + 1 bodies, so an empty chain still copies one offset and the source
        // array must hold at least that one.
        std::memcpy(base->getOffsets(), offsets, sizeof(zvpVelocityAccumulatorOffset) * (n + 1));
        return reinterpret_cast<char*>(base->getOffsets() + n + 1);
    }

    /// The running-pointer walk: each area's expected start against where the previous one ended.
    struct LayoutWalk
    {
        // Moves only by the skipped sizes and is not reset to the expected boundary after a
        // mismatch, so one wrong starting point shows up again at the later boundaries.
        const char* m_p;

        void expect(const void* boundary, zvUint32 id, const char* message) { ZV_ASSERT(id, m_p == boundary, message); }
        void skip(int bytes) { m_p += bytes; }
    };
} // namespace

bool zvpCheckChainSchemaAlignment(const void* schema, zvUint32 id, const char* message)
{
    ZV_ASSERT(id, isAligned16(schema), message);
    // The test is repeated as a result so that startBase can refuse the schema; the area accessors
    // call this for the report alone and carry on.
    return isAligned16(schema);
}

bool zvpCheckChainLinkCount(int n)
{
    // Zero links is accepted. 65536 must be refused because it would be stored as 0 in the 16-bit
    // count, and the accessors would then place the areas as if the chain were empty.
    if (n >= 0 && n <= ZVP_MAX_CHAIN_LINKS)
        return true;
    ZV_ASSERT(0x4C8A1E01, false, "A chain schema holds at most 65535 links; nothing was written.");
    return false;
}

int zvp3dAngularMotorSolverInfo::getState(int k) const
{
    ZV_ASSERT(0xad67d8d8, k >= 0 && k <= 2, "Idx must be in {1,2,3}.");
    // Row k occupies bits 2k and 2k + 1, so a state byte of 41 (binary 101001) gives 1, 2 and 2
    // for k = 0, 1 and 2.
    return (m_state >> (2 * k)) & 3;
}

void zvp3dAngularMotorSolverInfo::setState(int k, int value)
{
    ZV_ASSERT(0xad67d8d8, k >= 0 && k <= 2, "Idx must be in {1,2,3}.");
    const int shift = 2 * k;
    // Clears the row's two bits before inserting the new ones, leaving the other rows alone: with
    // m_state 33, k = 1 and value 2, 33 & ~12 is 33, and 33 | 8 gives 41. Bits of value above the
    // lowest two are dropped.
    m_state = zvUint8((m_state & ~(3 << shift)) | ((value & 3) << shift));
}

// Stiff-spring chain.

char* zvpJacobianStiffSpringChainSchema::initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets,
                                                  zvReal tau, zvReal damping)
{
    auto* base = startBase<zvpJacobianStiffSpringChainSchema>(s, zvpJacobianSchema::SCHEMA_TYPE_STIFF_SPRING_CHAIN, n);
    if (!base)
        return nullptr;
    base->m_tau = tau;
    base->m_damping = damping;
    return copyOffsets(base, offsets);
}

void zvpCheckStiffSpringChainLayout(zvpJacobianStiffSpringChainSchema* s, const void* rowsEnd, const void* cursor)
{
    const int n = s->getNumLinks();
    // For n = 3 the boundaries lie at bytes 176, 212, 228 and 244 from the schema start; 244
    // rounds up to 256, which is also getSizeOf(3).
    LayoutWalk walk{bytes(rowsEnd)};
    walk.expect(s->getTriples(), 0xad6755bd, "Matrix buffer corruption.");
    walk.skip(12 * n);
    walk.expect(s->getTemp(), 0xad6755bd, "Temp buffer corruption.");
    walk.skip(4 * (n + 1));
    walk.expect(s->getOffsets(), 0xad678d7a, "Accumulator offsets buffer corruption.");
    walk.skip(4 * (n + 1));
    walk.expect(bytes(s) + 40 + 68 * n, 0xad678d8a, "Buffer end corruption.");
    // Rounding the absolute address matches the rounding in getSizeOf only because the schema
    // itself starts on a 16-byte boundary.
    walk.m_p = roundUp16(walk.m_p);
    walk.expect(cursor, 0xad78d8d9, "Schema size invalid.");
}

// Ball-socket chain.

char* zvpJacobianBallSocketChainSchema::initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets,
                                                 zvReal tau, zvReal damping)
{
    auto* base = startBase<zvpJacobianBallSocketChainSchema>(s, zvpJacobianSchema::SCHEMA_TYPE_BALL_SOCKET_CHAIN, n);
    if (!base)
        return nullptr;
    base->m_tau = tau;
    base->m_damping = damping;
    return copyOffsets(base, offsets);
}

void zvpCheckBallSocketChainLayout(zvpJacobianBallSocketChainSchema* s, const void* rowsEnd, const void* cursor)
{
    const int n = s->getNumLinks();
    // For n = 2 the walk passes bytes 320, 608, 656 and 668, then rounds to 672, equal to
    // getSizeOf(2).
    LayoutWalk walk{bytes(rowsEnd)};
    walk.expect(s->getTriples(), 0xad6755bd, "Matrix buffer corruption.");
    walk.skip(144 * n);
    walk.expect(s->getTemp(), 0xad6755bd, "Temp buffer corruption.");
    walk.skip(16 * (n + 1));
    walk.expect(s->getOffsets(), 0xad6755bd, "Accumulator offsets buffer corruption.");
    walk.skip(4 * (n + 1));
    walk.expect(bytes(s) + 52 + 308 * n, 0xad674daa, "Buffer end corruption.");
    walk.m_p = roundUp16(walk.m_p);
    walk.expect(cursor, 0xad56bdcc, "Invalid schema size.");
}

// Stabilized ball-socket chain.

char* zvpJacobianStabilizedBallSocketChainSchema::initBaseNoCheck(void* s, int n,
                                                                  const zvpVelocityAccumulatorOffset* offsets,
                                                                  zvReal tau, zvReal damping, zvReal cfm,
                                                                  zvReal virtMassFactor)
{
    auto* base = startBase<zvpJacobianStabilizedBallSocketChainSchema>(
        s, zvpJacobianSchema::SCHEMA_TYPE_STABILIZED_BALL_SOCKET_CHAIN, n);
    if (!base)
        return nullptr;
    base->m_tau = tau;
    base->m_damping = damping;
    base->m_cfm = cfm;
    base->m_virtMassFactor = virtMassFactor;
    return copyOffsets(base, offsets);
}

zvpChainLinkData* zvpJacobianStabilizedBallSocketChainSchema::initBase(void* s, int n,
                                                                       const zvpVelocityAccumulatorOffset* offsets,
                                                                       zvReal tau, zvReal damping, zvReal cfm,
                                                                       zvReal virtMassFactor)
{
    if (!initBaseNoCheck(s, n, offsets, tau, damping, cfm, virtMassFactor))
        return nullptr;
    auto* base = static_cast<zvpJacobianStabilizedBallSocketChainSchema*>(s);
    zvpChainLinkData* links = base->getLinkDatas();
    // Holds only while a link record is 64 bytes, the stride getTemp assumes; a record of another
    // size would overlap the temp area or leave a gap before it.
    ZV_ASSERT(0xad234814, reinterpret_cast<char*>(links + n) == reinterpret_cast<char*>(base->getTemp()),
              "zvpChainLinkData don't fit into the schema.");
    return links;
}

void zvpCheckStabilizedBallSocketChainLayout(zvpJacobianStabilizedBallSocketChainSchema* s, const void* linkDataEnd,
                                             const void* cursor)
{
    const int n = s->getNumLinks();
    // There is no matrix area here, so the link records run straight into the temp vectors. For n
    // = 2 the boundaries are 160, 208 and 220, rounded to 224.
    LayoutWalk walk{bytes(linkDataEnd)};
    walk.expect(bytes(s) + 32 + 64 * n, 0xad6755bd, "LinkDatas / TempBuffer corruption.");
    walk.skip(16 * (n + 1));
    walk.expect(s->getOffsets(), 0xad6755bd, "Accumulator offsets buffer corruption.");
    walk.skip(4 * (n + 1));
    walk.expect(bytes(s) + 52 + 84 * n, 0xad674daa, "Buffer end corruption.");
    walk.m_p = roundUp16(walk.m_p);
    walk.expect(cursor, 0xad56bdcc, "Invalid schema size.");
}

// Powered chain.

char* zvpJacobianPoweredChainSchema::initBase(void* s, int n, const zvpVelocityAccumulatorOffset* offsets, zvReal tau,
                                              zvReal damping, const zvp3dAngularMotorSolverInfo* motors,
                                              zvUint8* statusBuffer)
{
    auto* base = startBase<zvpJacobianPoweredChainSchema>(s, zvpJacobianSchema::SCHEMA_TYPE_POWERED_CHAIN, n);
    if (!base)
        return nullptr;
    // Only the pointer is kept, so the status bytes must outlive the use of this schema.
    base->m_childConstraintStatusWriteBackBuffer = statusBuffer;
    base->m_tau = tau;
    base->m_damping = damping;
    copyOffsets(base, offsets);
    // An empty chain may come with a null motors pointer, which memcpy must not be given even for
    // zero bytes.
    if (n > 0)
        std::memcpy(static_cast<void*>(base->getMotors()), motors, sizeof(zvp3dAngularMotorSolverInfo) * n);
    // The motor records start right where the offsets end, so this is also the end of the schema's
    // data before rounding.
    return reinterpret_cast<char*>(base->getMotors() + n);
}

void zvpCheckPoweredChainLayout(zvpJacobianPoweredChainSchema* s, const void* jacobiansEnd, const void* cursor)
{
    const int n = s->getNumLinks();
    // The caller's end must lie behind the angular rows, not just the linear ones: each link has
    // 144 bytes of linear and 96 of angular rows. For n = 1 the boundaries are 272, 1232, 1296,
    // 1328, 1336 and 1400, rounded to 1408.
    LayoutWalk walk{bytes(jacobiansEnd)};
    walk.expect(s->getTriples(), 0xad67bdc6, "Jacobian buffer not properly aligned with matrix buffer.");
    walk.skip(960 * n);
    walk.expect(s->getGTempBuffer(), 0xad6755bd, "Temp buffer corruption.");
    walk.skip(32 * (n + 1));
    walk.expect(s->getVelocitiesBuffer(), 0xad6755bd, "Temp buffer corruption.");
    walk.skip(32 * n);
    walk.expect(s->getOffsets(), 0xad6755bd, "Accumulators offsets buffer corruption.");
    walk.skip(4 * (n + 1));
    walk.expect(s->getMotors(), 0xad678d8a, "Child constraint status buffer corruption.");
    walk.skip(64 * n);
    walk.expect(bytes(s) + 68 + 1332 * n, 0xad678d8a, "Buffer end corruption.");
    walk.m_p = roundUp16(walk.m_p);
    walk.expect(cursor, 0xad78d8d9, "Schema size invalid.");
}
