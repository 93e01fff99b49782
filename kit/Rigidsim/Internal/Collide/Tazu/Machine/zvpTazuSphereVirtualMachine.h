#pragma once

// Keys of the nodes of an unchunked code that a sphere may touch, every split
// tested with the sphere in integers.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>

#include <type_traits>

class zvpTazuSphereVirtualMachine : public zvpTazuVirtualMachine
{
public:
    struct zvpTazuSphereVirtualMachineQuery
    {
        zvInt32 m_centre[3];
        zvInt32 m_radius;
        zvInt32 m_frameOffset[3];
        zvUint32 m_terminalOffset;
        /// 16 - shift.
        zvInt32 m_remainingShift;
        zvUint32 m_property;
    };
    typedef zvpTazuSphereVirtualMachineQuery Query;

    zvpTazuSphereVirtualMachine();

    /// sphere: centre x, y, z and radius in w, world space; keys are appended to keysOut.
    void querySphere(const zvpTazuCode* code, const zvVector4f& sphere, zvArray<zvpTazuPrimitiveInfo>& keysOut);

    void queryRecursive(const Query& query, zvUint32 pos);

    /// Centre and radius in integer-domain units.
    zvInt32 m_centre[3];
    zvInt32 m_radius;
};
static_assert(sizeof(zvpTazuSphereVirtualMachine::Query) == 40 &&
              std::is_trivially_copyable_v<zvpTazuSphereVirtualMachine::Query>);

void zvpTazuSphereVirtualMachine_querySphere(const zvpTazuCode* code, const zvVector4f& sphere,
                                             zvArray<zvpTazuPrimitiveInfo>& keysOut);
