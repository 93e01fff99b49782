#pragma once

// The schema stream: records of 16-byte multiples, one after the other, whose
// first byte is the type. The size and element-temp tables are the only
// source of sizes for readers and for the world's buffer size sums.

#include <Common/Base/Types/zvBaseTypes.h>

#include <bit>
#include <cstring>

class alignas(16) zvpJacobianSchema
{
public:
    enum SchemaType : zvUint8
    {
        SCHEMA_TYPE_END = 0,
        SCHEMA_TYPE_HEADER = 1,
        SCHEMA_TYPE_GOTO = 2,
        SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER = 3,
        SCHEMA_TYPE_1D_BILATERAL = 5,
        SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT = 6,
        SCHEMA_TYPE_1D_BILATERAL_USER_TAU = 7,
        SCHEMA_TYPE_1D_LINEAR_LIMITS = 8,
        SCHEMA_TYPE_1D_FRICTION = 9,
        SCHEMA_TYPE_1D_LINEAR_MOTOR = 10,
        SCHEMA_TYPE_1D_PULLEY = 11,
        SCHEMA_TYPE_1D_ANGULAR = 12,
        SCHEMA_TYPE_1D_ANGULAR_LIMITS = 13,
        SCHEMA_TYPE_1D_ANGULAR_FRICTION = 14,
        SCHEMA_TYPE_1D_ANGULAR_MOTOR = 15,
        SCHEMA_TYPE_STABLE_BALL_SOCKET = 16,
        SCHEMA_TYPE_NP_STABLE_BALL_SOCKET = 17,
        SCHEMA_TYPE_STABLE_STIFF_SPRING = 18,
        SCHEMA_TYPE_NP_STABLE_STIFF_SPRING = 19,
        SCHEMA_TYPE_SINGLE_CONTACT = 20,
        SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK = 21,
        SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE = 22,
        SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE_AND_ACCESSOR_CHECK = 23,
        SCHEMA_TYPE_PAIR_CONTACT = 24,
        SCHEMA_TYPE_PAIR_CONTACT_WITH_ACCESSOR_CHECK = 25,
        SCHEMA_TYPE_2D_FRICTION = 26,
        SCHEMA_TYPE_3D_FRICTION = 27,
        SCHEMA_TYPE_2D_ROLLING_FRICTION = 28,
        SCHEMA_TYPE_SET_MASS = 29,
        SCHEMA_TYPE_ADD_VELOCITY = 30,
        SCHEMA_TYPE_SET_CENTER_OF_MASS = 31,
        SCHEMA_TYPE_STABLE_ANGULAR_3D = 32,
        SCHEMA_TYPE_NP_STABLE_ANGULAR_3D = 33,
        SCHEMA_TYPE_DEFORMABLE_LINEAR = 34,
        SCHEMA_TYPE_DEFORMABLE_ANGULAR = 35,
        SCHEMA_TYPE_NP_DEFORMABLE_LINEAR = 36,
        SCHEMA_TYPE_NP_DEFORMABLE_ANGULAR = 37,
        SCHEMA_TYPE_STIFF_SPRING_CHAIN = 39,
        SCHEMA_TYPE_BALL_SOCKET_CHAIN = 40,
        SCHEMA_TYPE_STABILIZED_BALL_SOCKET_CHAIN = 41,
        SCHEMA_TYPE_POWERED_CHAIN = 42,
        SCHEMA_TYPE_WHEEL_FRICTION = 43,
        SCHEMA_TYPE_NUM = 44
    };

    /// Table value of a size or count that is not defined.
    static constexpr zvUint8 UNDEFINED = 255;

    SchemaType getType() const { return SchemaType(m_type); }

    /// Size in bytes from the size table; reports an undefined or misaligned entry and returns it anyway.
    static int getSize(const zvpJacobianSchema* schema);
    /// Element-temp count; reports counts above 4 (chains) and returns them anyway.
    static int getNumElemTemps(int type);
    /// Checks both tables against the schema records; reports every mismatch. ZV_FAILURE after a report.
    static zvResult verifySchemaSizes();

    /// The writers' type rule: adds zvSimdReal_Eps to the float at p, then puts the type in its lowest byte.
    ZV_FORCE_INLINE static void setTypeInFirstFloat(void* p, SchemaType type)
    {
        zvReal f;
        std::memcpy(&f, p, sizeof(f));
        f += 1.1920929e-7f;
        const zvUint32 bits = (std::bit_cast<zvUint32>(f) & ~0xFFu) | type;
        std::memcpy(p, &bits, sizeof(bits));
    }

    zvpJacobianSchema* next(int bytes)
    {
        return reinterpret_cast<zvpJacobianSchema*>(reinterpret_cast<char*>(this) + bytes);
    }

    /// Indexed by type number; exported for the buffer size sums.
    static zvUint8 s_sizes[SCHEMA_TYPE_NUM];
    static zvUint8 s_numElemTemps[SCHEMA_TYPE_NUM];

private:
    zvUint8 m_type;
};
