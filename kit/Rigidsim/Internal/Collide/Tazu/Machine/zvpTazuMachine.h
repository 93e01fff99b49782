#pragma once

// Plane-bounded and sphere queries over an unchunked code. Every walked node
// carries its box in code-local floats, tightened by splits and bounds, and
// each child box is classified against the volume: outside (skipped), wholly
// inside (its subtree handed to the find-all walk) or crossing (walked on).

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuFindAllVirtualMachine.h>

#include <cstddef>
#include <type_traits>

/// Planes (normal x, y, z, distance d); a point p is inside when n . p + d < 0.
struct zvpTazuPlanesQueryInput
{
    int m_numPlanes;
    const zvVector4f* m_planes;
};

struct zvpTazuMachineQuery
{
    /// The find-all walk's state comes first, so a handed-over subtree keeps it.
    zvUint32 m_terminalOffset;
    zvUint32 m_property;
    /// Frame offset in integer-domain units.
    zvInt32 m_frameOffset[3];
    /// 16 - shift.
    zvInt32 m_remainingShift;
};
static_assert(sizeof(zvpTazuMachineQuery) == 24 && std::is_trivially_copyable_v<zvpTazuMachineQuery>);
static_assert(offsetof(zvpTazuMachineQuery, m_property) == offsetof(zvpTazuFindAllVirtualMachineQuery, m_property));

class zvpTazuMachine : public zvpTazuVirtualMachine
{
public:
    enum
    {
        MAX_PLANE_GROUPS = 8,
        MAX_PLANES = 4 * MAX_PLANE_GROUPS
    };
    enum Classification
    {
        OUTSIDE = 0,
        INSIDE = 1,
        CROSSING = 2
    };
    typedef zvpTazuMachineQuery Query;

    zvpTazuMachine();

    /// Keys of terminals reached by walking go to partialOut, those of wholly inside subtrees to insideOut.
    void queryPlanes(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                     zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut);
    /// As queryPlanes, a wholly inside subtree given as its first and last key.
    void queryPlanesRanges(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                           zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& rangesOut);
    /// sphere: centre x, y, z and radius w, world space.
    void querySphere(const zvpTazuCode* code, const zvVector4f& sphere, zvArray<zvpTazuPrimitiveInfo>& partialOut,
                     zvArray<zvpTazuPrimitiveInfo>& insideOut);
    void querySphereRanges(const zvpTazuCode* code, const zvVector4f& sphere,
                           zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& rangesOut);

    /// Groups the planes; false (after the assert) when there are more than the groups hold.
    bool setPlanes(const zvpTazuPlanesQueryInput& planes, const zvpTazuCode* code);
    void setSphere(const zvVector4f& sphere, const zvpTazuCode* code);

    /// Classifies box (code-local min, max); an inside box's subtree at pos is handed over.
    Classification classifyBox(const zvReal* boxMin, const zvReal* boxMax, const Query& query, zvUint32 pos);
    void queryRecursive(const Query& query, zvUint32 pos, zvReal* boxMin, zvReal* boxMax);

    zvReal m_invScale;
    zvpTazuFindAllVirtualMachine m_findAll;
    bool m_sphereMode;
    bool m_rangesMode;
    int m_numPlaneGroups;
    /// Per group: four normal x, four normal y, four normal z, four doubled code-local distances.
    zvReal m_planeGroups[MAX_PLANE_GROUPS][4][4];
    /// Per group: |normal x|, |normal y|, |normal z|, zeros.
    zvReal m_absPlaneGroups[MAX_PLANE_GROUPS][4][4];
    /// Doubled code-local centre and doubled radius.
    zvReal m_sphere[4];

private:
    void run(const zvpTazuCode* code, zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& out);
    /// Applies the bound at pos to the box when it is one; false when it is not a bound.
    bool applyBound(const zvpTazuInstruction& in, const Query& q, zvReal* boxMin, zvReal* boxMax) const;
    ZV_FORCE_INLINE zvReal toLocal(int b, const Query& q, int axis) const
    {
        return zvReal(zvInt64(b) * (zvInt64(1) << q.m_remainingShift) + q.m_frameOffset[axis]) * m_invScale;
    }
};

void zvpTazuMachine_queryPlanes(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                                zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut);
void zvpTazuMachine_queryPlanesRanges(const zvpTazuCode* code, const zvpTazuPlanesQueryInput& planes,
                                      zvArray<zvpTazuPrimitiveInfo>& partialOut,
                                      zvArray<zvpTazuPrimitiveInfo>& rangesOut);
void zvpTazuMachine_querySphere(const zvpTazuCode* code, const zvVector4f& sphere,
                                zvArray<zvpTazuPrimitiveInfo>& partialOut, zvArray<zvpTazuPrimitiveInfo>& insideOut);
void zvpTazuMachine_querySphereRanges(const zvpTazuCode* code, const zvVector4f& sphere,
                                      zvArray<zvpTazuPrimitiveInfo>& partialOut,
                                      zvArray<zvpTazuPrimitiveInfo>& rangesOut);
