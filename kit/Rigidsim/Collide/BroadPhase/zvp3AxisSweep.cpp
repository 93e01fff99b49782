#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweepUtil.h>

#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Platform/zvPlatform.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <Common/Base/Algorithm/Sort/zvRadixSort.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <thread>

// ---------------------------------------------------------------------------
// Registration

static zvOptionalComponent* s_sweepComponent = ZV_NULL;

zvpBroadPhase* zvp3AxisSweep_create(const zvVector4f& worldMin, const zvVector4f& worldMax, int numMarkers)
{
    if (s_sweepComponent != ZV_NULL)
    {
        s_sweepComponent->setUsed();
    }
    zvMemoryAllocator::checkObjectSize(int(sizeof(zvp3AxisSweep)));
    return new zvp3AxisSweep(worldMin, worldMax, numMarkers);
}

zvOptionalComponent& zvp3AxisSweep_registerComponent()
{
    static zvOptionalComponent component("zvp3AxisSweep",
                                         reinterpret_cast<void**>(&zvpBroadPhase::s_createSweepBroadPhaseFunction),
                                         reinterpret_cast<void*>(&zvp3AxisSweep_create));
    s_sweepComponent = &component;
    return component;
}

// ---------------------------------------------------------------------------
// Grid helpers

using namespace zvp3AxisSweepUtil;

bool zvp3AxisSweep::isGridSet(int id) const
{
    const bool set = m_scale.lengthSquared<3>().getReal() != 0.0f;
    ZV_ASSERT(id, set, "Make sure to call set32BitOffsetAndScale() after creating the broadphase.");
    return set;
}

void zvp3AxisSweep::quantize16(const zvAabb& aabb, zvUint16 minOut[3], zvUint16 maxOut[3]) const
{
    Floats mn(aabb.m_min), mx(aabb.m_max), lo(m_offsetLow), hi(m_offsetHigh), sc(m_scale);
    for (int a = 0; a < 3; a++)
    {
        minOut[a] = zvUint16(int(clampNoNan((mn.v[a] + lo.v[a]) * sc.v[a], 0.0f, 65532.0f)) & ~1);
        maxOut[a] = zvUint16(int(clampNoNan((mx.v[a] + hi.v[a]) * sc.v[a], 0.0f, 65532.0f)) | 1);
    }
}

void zvp3AxisSweep::quantize32(const zvAabb& aabb, zvAabbUint32& out) const
{
    Floats mn(aabb.m_min), mx(aabb.m_max), lo(m_offsetLow32bit), hi(m_offsetHigh32bit), sc(m_scale32bit);
    for (int a = 0; a < 3; a++)
    {
        out.m_min[a] = zvUint32(clampNoNan((mn.v[a] + lo.v[a]) * sc.v[a], 0.0f, 2147352576.0f));
        out.m_max[a] = zvUint32(clampNoNan((mx.v[a] + hi.v[a]) * sc.v[a], 0.0f, 2147352576.0f));
    }
}

void zvp3AxisSweep::convert32To16(const zvAabbUint32& aabb, zvUint16 minOut[3], zvUint16 maxOut[3])
{
    // Within the paddings, as quantize16 keeps them: the walks of an update stop only at a padding, and a
    // value past the end padding (0xFFFD) would walk off the end-point array.
    for (int a = 0; a < 3; a++)
    {
        minOut[a] = zvUint16(zvMin2<zvUint32>(aabb.m_min[a] >> 15, 0xFFFCu) & ~1u);
        const zvUint32 hiv = zvMin2<zvUint32>((aabb.m_max[a] >> 15) + 1, 0xFFFDu);
        maxOut[a] = zvUint16(zvMax2<zvUint32>(hiv, minOut[a]) | 1);
    }
}

// ---------------------------------------------------------------------------
// Construction

zvp3AxisSweep::zvp3AxisSweep(const zvVector4f& worldMin, const zvVector4f& worldMax, int numMarkers)
    : zvpBroadPhase(BROADPHASE_SWEEP_16BIT, zvUint16(sizeof(zvp3AxisSweep)), 0x101B), m_markers(ZV_NULL),
      m_changeCount(0), m_queryGrid(createQueryGrid())
{
    m_aabb.m_min = worldMin;
    m_aabb.m_max = worldMax;
    m_offsetLow32bit.setZero();
    m_offsetHigh32bit.setZero();
    m_scale32bit.setZero();

    ZV_ASSERT(0xf0452134, numMarkers <= MAX_MARKERS, "numMarkers <= 256");
    numMarkers = zvClamp(numMarkers, 1, MAX_MARKERS);
    int k = 0;
    while ((2 << k) <= numMarkers)
    {
        k++;
    }
    if ((1 << k) != numMarkers)
    {
        ZV_WARN(0x5036c744, "The number of markers has to be 0,1,2,4,16...256");
    }
    const int numCuts = 1 << k;
    m_numMarkers = numCuts - 1;
    m_log2NumMarkers = k;

    m_nodes.reserve(255);
    m_axis[0].m_endPoints.reserve(2 * numCuts + 510);

    // Offset a grid start position must lose so that it lands in the right
    // cell; found by bisection on the grid's own rounding (0 with IEEE
    // single precision and truncation).
    {
        zvReal lo = 10.0f, hi = 11.0f;
        for (int i = 0; i < 23; i++)
        {
            const zvReal m = (lo + hi) * 0.5f;
            const int grid = int(clampNoNan(m + 1.0f, 0.0f, 65532.0f)) | 1;
            if (grid > 11)
            {
                hi = m;
            }
            else
            {
                lo = m;
            }
        }
        m_roundingCorrection.setAll((lo + hi) * 0.5f - 11.0f);
    }
    m_scale.setZero();
    m_offsetLow.setZero();
    m_offsetHigh.setZero();

    zvpBpNode padding = {0, 0, 0, 0, 0, 0, ZV_NULL};
    m_nodes.pushBack(padding);
    for (int a = 0; a < 3; a++)
    {
        m_axis[a].m_endPoints.pushBack(zvpBpEndPoint{0, 0});
    }

    if (m_numMarkers > 0)
    {
        m_markers = static_cast<zvpBpMarker*>(
            zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), int(sizeof(zvpBpMarker)) * m_numMarkers));
        for (int i = 0; i < m_numMarkers; i++)
        {
            zvpBpMarker* marker = new (&m_markers[i]) zvpBpMarker();
            marker->m_nodeIndex = zvUint16(i + 1);
            marker->m_value = zvUint16((i + 1) << (16 - k));
            zvpBpNode node;
            node.min_y = node.min_z = 0;
            node.max_y = node.max_z = 1;
            node.min_x = zvUint16(m_axis[0].m_endPoints.getSize());
            m_axis[0].m_endPoints.pushBack(zvpBpEndPoint{marker->m_value, marker->m_nodeIndex});
            node.max_x = zvUint16(m_axis[0].m_endPoints.getSize());
            m_axis[0].m_endPoints.pushBack(zvpBpEndPoint{zvUint16(marker->m_value | 1), marker->m_nodeIndex});
            node.m_handle = reinterpret_cast<zvpBroadPhaseHandle*>(zvUlong(i) * sizeof(zvpBpMarker) | 1);
            m_nodes.pushBack(node);
        }
    }

    m_nodes[0].max_x = zvUint16(m_axis[0].m_endPoints.getSize());
    m_nodes[0].max_y = zvUint16(m_axis[1].m_endPoints.getSize());
    m_nodes[0].max_z = zvUint16(m_axis[2].m_endPoints.getSize());
    for (int a = 0; a < 3; a++)
    {
        m_axis[a].m_endPoints.pushBack(zvpBpEndPoint{END_PADDING_VALUE, 0});
    }
}

zvp3AxisSweep::~zvp3AxisSweep()
{
    markForWrite();
    if (m_markers != ZV_NULL)
    {
        for (int i = 0; i < m_numMarkers; i++)
        {
            m_markers[i].~zvpBpMarker();
        }
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), m_markers);
        m_markers = ZV_NULL;
    }
    for (int a = 0; a < 3; a++)
    {
        m_axis[a].m_endPoints.clearAndDeallocate();
    }
    m_nodes.clearAndDeallocate();
    destroyQueryGrid(m_queryGrid);
    m_queryGrid = ZV_NULL;
}

void zvp3AxisSweep::set32BitOffsetAndScale(const zvVector4f& offsetLow, const zvVector4f& offsetHigh,
                                           const zvVector4f& scale)
{
    noteChange();
    m_offsetLow32bit = offsetLow;
    m_offsetHigh32bit = offsetHigh;
    m_scale32bit = scale;

    Floats wmin(m_aabb.m_min), wmax(m_aabb.m_max), lo(offsetLow);
    zvReal ext[3];
    zvReal largest = 0.0f;
    for (int a = 0; a < 3; a++)
    {
        ext[a] = wmax.v[a] - wmin.v[a];
        largest = zvMax2(largest, ext[a]);
    }
    if (largest > 12000.0f)
    {
        ZV_WARN(0xf034de45,
                "Your broadphase extents is bigger than 12k meters, this can lead to a performance penalty, "
                "try to reduce the broadphase size or use the 32 bit broadphase");
    }
    m_offsetLow.set(lo.v[0], lo.v[1], lo.v[2], 0.0f);
    m_offsetHigh.set(ext[0] / 65532.0f + lo.v[0], ext[1] / 65532.0f + lo.v[1], ext[2] / 65532.0f + lo.v[2], 0.0f);
    m_scale.set(65532.0f / ext[0], 65532.0f / ext[1], 65532.0f / ext[2], 0.0f);
}

void zvp3AxisSweep::get32BitOffsets(zvVector4f& offsetLowOut, zvVector4f& offsetHighOut) const
{
    offsetLowOut = m_offsetLow32bit;
    offsetHighOut = m_offsetHigh32bit;
}

void zvp3AxisSweep::getExtents(zvVector4f& worldMinOut, zvVector4f& worldMaxOut) const
{
    isGridSet(0xaf542fe1);
    Floats lo(m_offsetLow), sc(m_scale);
    zvReal mn[3], mx[3];
    for (int a = 0; a < 3; a++)
    {
        mn[a] = -lo.v[a];
        mx[a] = mn[a] + 65532.0f * refinedReciprocal(sc.v[a]);
    }
    worldMinOut.set(mn[0], mn[1], mn[2], 0.0f);
    worldMaxOut.set(mx[0], mx[1], mx[2], 0.0f);
}

void zvp3AxisSweep::getAabb(const zvpBroadPhaseHandle* object, zvAabb& aabb) const
{
    markForRead();
    isGridSet(0xaf542fe2);
    if (!isValidHandle(object))
    {
        aabb.setEmpty();
        return;
    }
    const zvpBpNode& node = m_nodes[int(object->m_id)];
    Floats lo(m_offsetLow), sc(m_scale);
    zvReal mn[3], mx[3];
    for (int a = 0; a < 3; a++)
    {
        const zvReal inv = refinedReciprocal(sc.v[a]);
        mn[a] = zvReal(m_axis[a].m_endPoints[node.minPos(a)].m_value) * inv - lo.v[a];
        mx[a] = zvReal(m_axis[a].m_endPoints[node.maxPos(a)].m_value) * inv - lo.v[a];
    }
    aabb.m_min.set(mn[0], mn[1], mn[2], 0.0f);
    aabb.m_max.set(mx[0], mx[1], mx[2], 0.0f);
}

void zvp3AxisSweep::getAllAabbs(zvArray<zvAabb>& allAabbs) const
{
    markForRead();
    isGridSet(0xaf542fe3);
    const int count = m_nodes.getSize() - m_numMarkers;
    allAabbs.setSize(count);
    if (allAabbs.getSize() != count)
    {
        // Refused (the array reported it): no boxes rather than boxes written past the array.
        allAabbs.clear();
        return;
    }
    Floats lo(m_offsetLow), sc(m_scale);
    zvReal inv[3];
    for (int a = 0; a < 3; a++)
    {
        inv[a] = refinedReciprocal(sc.v[a]);
    }
    int out = 0;
    for (int j = 0; j < m_nodes.getSize(); j++)
    {
        const zvpBpNode& node = m_nodes[j];
        if (!node.isNotMarker())
        {
            continue;
        }
        zvReal mn[3], mx[3];
        for (int a = 0; a < 3; a++)
        {
            mn[a] = zvReal(m_axis[a].m_endPoints[node.minPos(a)].m_value) * inv[a] - lo.v[a];
            mx[a] = zvReal(m_axis[a].m_endPoints[node.maxPos(a)].m_value) * inv[a] - lo.v[a];
        }
        allAabbs[out].m_min.set(mn[0], mn[1], mn[2], 0.0f);
        allAabbs[out].m_max.set(mx[0], mx[1], mx[2], 0.0f);
        out++;
    }
}

int zvp3AxisSweep::getAabbCacheSize() const
{
    return 3 * int(sizeof(zvArray<zvpBpEndPoint>)) +
           6 * (m_nodes.getSize() - m_numMarkers) * int(sizeof(zvpBpEndPoint));
}

bool zvp3AxisSweep::isValidHandle(const zvpBroadPhaseHandle* handle) const
{
    const bool ok = handle != ZV_NULL && handle->m_id != 0 && int(handle->m_id) < m_nodes.getSize() &&
                    m_nodes[int(handle->m_id)].m_handle == handle;
    ZV_ASSERT(0xad674dbb, ok, "Invalid bp handle as parameter.");
    return ok;
}

bool zvp3AxisSweep::overlapsYZ(const zvpBpNode& a, const zvpBpNode& b) const
{
    return overlapOnAxis(a, b, 1) && overlapOnAxis(a, b, 2);
}

bool zvp3AxisSweep::areAabbsOverlapping(const zvpBroadPhaseHandle* a, const zvpBroadPhaseHandle* b) const
{
    markForRead();
    if (!isValidHandle(a) || !isValidHandle(b))
    {
        return false;
    }
    const zvpBpNode& na = m_nodes[int(a->m_id)];
    const zvpBpNode& nb = m_nodes[int(b->m_id)];
    return overlapOnAxis(na, nb, 0) && overlapOnAxis(na, nb, 1) && overlapOnAxis(na, nb, 2);
}

// ---------------------------------------------------------------------------
// Markers

bool zvp3AxisSweep::addMarkerEntry(int markerNode, int nodeIndex)
{
    zvArray<zvUint16>& list = m_nodes[markerNode].getMarker(m_markers).m_overlappingObjects;
    const int before = list.getSize();
    list.pushBack(zvUint16(nodeIndex));
    return list.getSize() != before;
}

void zvp3AxisSweep::removeMarkerEntry(int markerNode, int nodeIndex)
{
    zvArray<zvUint16>& list = m_nodes[markerNode].getMarker(m_markers).m_overlappingObjects;
    const int i = list.indexOf(zvUint16(nodeIndex));
    ZV_ASSERT(0x2b4a0c11, i >= 0, "index >= 0 && index < m_size");
    if (i >= 0)
    {
        list.removeAt(i);
    }
}

// ---------------------------------------------------------------------------
// Candidate sets

bool zvp3AxisSweep::collectCandidates(int self, zvUint16 minValue, int iMin, int iMax, BitSet& bits) const
{
    if (!bits.reset(m_nodes.getSize()))
    {
        return false;
    }
    const zvpBpEndPoint* ep = m_axis[0].m_endPoints.begin();
    int start = 1;
    if (m_numMarkers > 0)
    {
        int s = minValue >> (16 - m_log2NumMarkers);
        ZV_ASSERT(0x6a1bc0e2, s <= m_numMarkers, "pos <= m_numMarkers");
        s = zvMin2(s, m_numMarkers);
        if (s > 0)
        {
            const zvpBpMarker& marker = m_markers[s - 1];
            const zvpBpNode& mnode = m_nodes[marker.m_nodeIndex];
            // A node sorted before the marker's own minimum (equal values,
            // lower index) cannot start from it.
            if (mnode.min_x < iMin)
            {
                bits.toggle(marker.m_nodeIndex);
                for (int i = 0; i < marker.m_overlappingObjects.getSize(); i++)
                {
                    const int o = marker.m_overlappingObjects[i];
                    if (o != self)
                    {
                        bits.toggle(o);
                    }
                }
                for (int p = mnode.min_x + 1; p < mnode.max_x; p++)
                {
                    if (!ep[p].isMaxPoint())
                    {
                        bits.clear(ep[p].m_nodeIndex);
                    }
                }
                start = mnode.min_x + 1;
            }
        }
    }
    for (int p = start; p < iMin; p++)
    {
        bits.toggle(ep[p].m_nodeIndex);
    }
    for (int p = iMin + 1; p < iMax; p++)
    {
        if (!ep[p].isMaxPoint())
        {
            bits.toggle(ep[p].m_nodeIndex);
        }
    }
    return true;
}

bool zvp3AxisSweep::emitPairs(int nodeIndex, const BitSet& bits, zvpBpMarkerUse markerUse,
                              zvArray<zvpBroadPhaseHandlePair>& pairsOut)
{
    const zvpBpNode a = m_nodes[nodeIndex];
    bool listed = true;
    auto emit = [&](int j)
    {
        const zvpBpNode& e = m_nodes[j];
        if (!overlapsYZ(a, e))
        {
            return;
        }
        if (e.isNotMarker())
        {
            listed &= appendPair(pairsOut, a.m_handle, e.m_handle);
        }
        else if (markerUse == MARKERS_ADD)
        {
            addMarkerEntry(j, nodeIndex);
        }
        else if (markerUse == MARKERS_REMOVE)
        {
            removeMarkerEntry(j, nodeIndex);
        }
    };
    forEachCandidate(bits, m_nodes, nodeIndex, a, emit);
    return listed;
}

void zvp3AxisSweep::takeOutLastNode()
{
    const int n = m_nodes.getSize() - 1;
    const zvpBpNode node = m_nodes[n];
    if (m_numMarkers != 0)
    {
        BitSet bits;
        collectCandidates(n, m_axis[0].m_endPoints[node.min_x].m_value, node.min_x, node.max_x, bits);
        forEachCandidate(bits, m_nodes, n, node,
                         [&](int j)
                         {
                             if (!m_nodes[j].isNotMarker() && overlapsYZ(node, m_nodes[j]))
                             {
                                 removeMarkerEntry(j, n);
                             }
                         });
    }
    removeEndPoints(n);
    m_nodes.popBack();
    node.m_handle->m_id = 0;
}

bool zvp3AxisSweep::reserveMarkerEntries(const zvpBpEndPoint* xPoints, int numBoxes)
{
    for (int i = 0; i < m_numMarkers; i++)
    {
        // The marker's interval is its value and the odd value above it.
        const zvUint16 lo = m_markers[i].m_value, hi = zvUint16(lo | 1);
        int count = 0;
        for (int k = 0; k < numBoxes; k++)
        {
            count += xPoints[2 * k].m_value <= hi && lo <= xPoints[2 * k + 1].m_value ? 1 : 0;
        }
        zvArray<zvUint16>& list = m_markers[i].m_overlappingObjects;
        if (count > 0 && list.reserve(list.getSize() + count) != ZV_SUCCESS)
        {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// End-point insertion and removal

int zvp3AxisSweep::insertNode(zvpBroadPhaseHandle* handle, const zvUint16 mn[3], const zvUint16 mx[3])
{
    if (m_axis[0].m_endPoints.getSize() >= 0x7FFE)
    {
        ZV_ASSERT(0x451af3d0, false,
                  "Broadphase overflow. Cannot add more than 2^14 objects (including markers). Use 32bit broadphase. "
                  "See zvBroadphase class documentation.");
        return -1;
    }
    const int n = m_nodes.getSize();
    // The node's place and its end points' come first: refused, the sweep stays as it was.
    bool room = m_nodes.reserve(n + 1) == ZV_SUCCESS;
    for (int a = 0; a < 3 && room; a++)
    {
        room = m_axis[a].m_endPoints.reserve(m_axis[a].m_endPoints.getSize() + 2) == ZV_SUCCESS;
    }
    const zvpBpEndPoint xPoints[2] = {{mn[0], zvUint16(n)}, {mx[0], zvUint16(n)}};
    if (!room || !reserveMarkerEntries(xPoints, 1))
    {
        ZV_WARN(0x5A17E029, "Out of memory adding an object to the broadphase: it stays out of it.");
        return -1;
    }
    int newMin[3], newMax[3];
    for (int a = 0; a < 3; a++)
    {
        zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        const int oldLast = arr.getSize() - 1;
        arr.expandByUnchecked(2);
        zvpBpEndPoint* ep = arr.begin();
        const zvUint16 lo = mn[a];
        const zvUint16 hi = mx[a];
        int i = oldLast;
        while (i == oldLast || ep[i].m_value > hi || (ep[i].m_value == hi && ep[i].m_nodeIndex > n))
        {
            ep[i + 2] = ep[i];
            i--;
        }
        ep[i + 2] = zvpBpEndPoint{hi, zvUint16(n)};
        newMax[a] = i + 2;
        while (ep[i].m_value > lo || (ep[i].m_value == lo && ep[i].m_nodeIndex > n))
        {
            ep[i + 1] = ep[i];
            i--;
        }
        ep[i + 1] = zvpBpEndPoint{lo, zvUint16(n)};
        newMin[a] = i + 1;
    }
    for (int j = 0; j < n; j++)
    {
        zvpBpNode& node = m_nodes[j];
        for (int a = 0; a < 3; a++)
        {
            zvUint16& f0 = node.minPos(a);
            f0 = zvUint16(f0 + (f0 >= newMin[a]) + (f0 >= newMax[a] - 1));
            zvUint16& f1 = node.maxPos(a);
            f1 = zvUint16(f1 + (f1 >= newMin[a]) + (f1 >= newMax[a] - 1));
        }
    }
    zvpBpNode node;
    for (int a = 0; a < 3; a++)
    {
        node.minPos(a) = zvUint16(newMin[a]);
        node.maxPos(a) = zvUint16(newMax[a]);
    }
    node.m_handle = handle;
    m_nodes.pushBackUnchecked(node);
    handle->m_id = zvUint32(n);
    return n;
}

void zvp3AxisSweep::removeEndPoints(int nodeIndex)
{
    int oldMin[3], oldMax[3];
    const zvpBpNode removed = m_nodes[nodeIndex];
    for (int a = 0; a < 3; a++)
    {
        oldMin[a] = removed.minPos(a);
        oldMax[a] = removed.maxPos(a);
        zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        arr.removeAtAndCopy(oldMax[a]);
        arr.removeAtAndCopy(oldMin[a]);
    }
    for (int j = 0; j < m_nodes.getSize(); j++)
    {
        if (j == nodeIndex)
        {
            continue;
        }
        zvpBpNode& node = m_nodes[j];
        for (int a = 0; a < 3; a++)
        {
            zvUint16& f0 = node.minPos(a);
            f0 = zvUint16(f0 - (f0 > oldMin[a]) - (f0 > oldMax[a]));
            zvUint16& f1 = node.maxPos(a);
            f1 = zvUint16(f1 - (f1 > oldMin[a]) - (f1 > oldMax[a]));
        }
    }
}

void zvp3AxisSweep::moveLastNodeInto(int id)
{
    const int last = m_nodes.getSize() - 1;
    const zvpBpNode node = m_nodes[last];
    m_nodes[id] = node;
    const int numAxes = node.isNotMarker() ? 3 : 1;
    for (int a = 0; a < numAxes; a++)
    {
        zvpBpEndPoint* ep = m_axis[a].m_endPoints.begin();
        ep[node.minPos(a)].m_nodeIndex = zvUint16(id);
        ep[node.maxPos(a)].m_nodeIndex = zvUint16(id);
    }
    if (node.isNotMarker())
    {
        node.m_handle->m_id = zvUint32(id);
        for (int i = 0; i < m_numMarkers; i++)
        {
            const zvpBpNode& mnode = m_nodes[m_markers[i].m_nodeIndex];
            if (mnode.min_x < node.max_x && node.min_x < mnode.max_x)
            {
                zvArray<zvUint16>& list = m_markers[i].m_overlappingObjects;
                const int k = list.indexOf(zvUint16(last));
                if (k >= 0)
                {
                    list[k] = zvUint16(id);
                }
            }
        }
    }
    else
    {
        node.getMarker(m_markers).m_nodeIndex = zvUint16(id);
    }
    m_nodes.popBack();
    resortNodeDown(id);
}

// The node's index dropped: among equal values its end points move down
// past those of higher-indexed nodes.
void zvp3AxisSweep::resortNodeDown(int id)
{
    zvpBpNode& node = m_nodes[id];
    const int numAxes = node.isNotMarker() ? 3 : 1;
    for (int a = 0; a < numAxes; a++)
    {
        zvpBpEndPoint* ep = m_axis[a].m_endPoints.begin();
        for (int which = 0; which < 2; which++)
        {
            int p = which == 0 ? node.minPos(a) : node.maxPos(a);
            while (ep[p - 1].m_value == ep[p].m_value && ep[p - 1].m_nodeIndex > id)
            {
                const zvpBpEndPoint other = ep[p - 1];
                ep[p - 1] = ep[p];
                ep[p] = other;
                zvpBpNode& o = m_nodes[other.m_nodeIndex];
                (other.isMaxPoint() ? o.maxPos(a) : o.minPos(a))++;
                p--;
            }
            (which == 0 ? node.minPos(a) : node.maxPos(a)) = zvUint16(p);
        }
    }
}

bool zvp3AxisSweep::resortAxis(int axis, zvArray<zvpBroadPhaseHandlePair>* addedPairs,
                               zvArray<zvpBroadPhaseHandlePair>* removedPairs)
{
    bool listed = true;
    zvArray<zvpBpEndPoint>& arr = m_axis[axis].m_endPoints;
    zvpBpEndPoint* ep = arr.begin();
    const int last = arr.getSize() - 1;
    for (int i = 2; i < last; i++)
    {
        for (int j = i; j > 1 && endPointLess(ep[j], ep[j - 1]); j--)
        {
            const zvpBpEndPoint up = ep[j];
            const zvpBpEndPoint down = ep[j - 1];
            ep[j - 1] = up;
            ep[j] = down;
            zvpBpNode& a = m_nodes[up.m_nodeIndex];
            zvpBpNode& e = m_nodes[down.m_nodeIndex];
            (up.isMaxPoint() ? a.maxPos(axis) : a.minPos(axis)) = zvUint16(j - 1);
            (down.isMaxPoint() ? e.maxPos(axis) : e.minPos(axis)) = zvUint16(j);
            if (up.isMaxPoint() == down.isMaxPoint())
            {
                continue;
            }
            if (!overlapOnOtherAxes(a, e, axis))
            {
                continue;
            }
            // A minimum passing below a maximum begins an overlap; a maximum
            // passing below a minimum ends one.
            const bool begins = !up.isMaxPoint();
            if (!a.isNotMarker() || !e.isNotMarker())
            {
                if (!a.isNotMarker() && !e.isNotMarker())
                {
                    continue;
                }
                const int markerNode = a.isNotMarker() ? down.m_nodeIndex : up.m_nodeIndex;
                const int objectNode = a.isNotMarker() ? up.m_nodeIndex : down.m_nodeIndex;
                if (begins)
                {
                    listed &= addMarkerEntry(markerNode, objectNode);
                }
                else
                {
                    removeMarkerEntry(markerNode, objectNode);
                }
                continue;
            }
            zvArray<zvpBroadPhaseHandlePair>* out = begins ? addedPairs : removedPairs;
            if (out != ZV_NULL)
            {
                const int before = out->getSize();
                out->pushBack(zvpBroadPhaseHandlePair(a.m_handle, e.m_handle));
                listed &= out->getSize() != before;
            }
        }
    }
    return listed;
}

// ---------------------------------------------------------------------------
// Adding and removing

void zvp3AxisSweep::addObject(zvpBroadPhaseHandle* object, const zvAabb& aabb,
                              zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool snapToEdges)
{
    ZV_ASSERT(0x4868f301, aabb.isValid(), "AABB was invalid. (Contains a NaN or min > max)");
    zvAabbUint32 box;
    quantize32(aabb, box);
    addObjectUint32(object, box, newPairsOut, snapToEdges);
}

void zvp3AxisSweep::addObjectUint32(zvpBroadPhaseHandle* object, const zvAabbUint32& aabb,
                                    zvArray<zvpBroadPhaseHandlePair>& newPairsOut, bool snapToEdges)
{
    markForWrite();
    const ChangeScope change(*this);
    zvUint16 mn[3], mx[3];
    convert32To16(aabb, mn, mx);
    if (snapToEdges)
    {
        for (int a = 0; a < 3; a++)
        {
            mn[a] = mn[a] < 0x7FFE ? 0 : 0xFFFC;
            mx[a] = mx[a] < 0x7FFE ? 1 : 0xFFFD;
        }
    }
    addNode(object, mn, mx, newPairsOut);
}

void zvp3AxisSweep::addNode(zvpBroadPhaseHandle* object, const zvUint16 mn[3], const zvUint16 mx[3],
                            zvArray<zvpBroadPhaseHandlePair>& newPairsOut)
{
    const int n = insertNode(object, mn, mx);
    if (n < 0)
    {
        return;
    }
    const int numListed = newPairsOut.getSize();
    bool listed;
    {
        BitSet bits;
        const zvpBpNode& node = m_nodes[n];
        collectCandidates(n, mn[0], node.min_x, node.max_x, bits);
        listed = emitPairs(n, bits, MARKERS_ADD, newPairsOut);
    }
    if (!listed)
    {
        // An object in the sweep whose pairs the caller was not told would never collide with them.
        newPairsOut.setSize(numListed);
        takeOutLastNode();
        ZV_WARN(0x5A17E029, "Out of memory adding an object to the broadphase: it stays out of it.");
    }
}

void zvp3AxisSweep::addObjectBatch(const zvArray<zvpBroadPhaseHandle*>& addObjectList,
                                   const zvArray<zvAabb>& addAabbList, zvArray<zvpBroadPhaseHandlePair>& newPairsOut)
{
    markForWrite();
    const ChangeScope change(*this);
    ZV_ASSERT(0x2f1e3b77, addObjectList.getSize() == addAabbList.getSize(),
              "addObjectList.getSize() == addAabbList.getSize()");
    int num = zvMin2(addObjectList.getSize(), addAabbList.getSize());
    if (num == 0 || !isGridSet(0xaf542fe4))
    {
        return;
    }
    const int base = m_nodes.getSize();
    if (base + num > MAX_NODES)
    {
        ZV_ASSERT(0x451af3d0, false,
                  "Broadphase overflow. Cannot add more than 2^14 objects (including markers). Use 32bit broadphase. "
                  "See zvBroadphase class documentation.");
        num = MAX_NODES - base;
        if (num <= 0)
        {
            return;
        }
    }

    // The batch's room comes first; refused it, the objects are added one at a time, each taking the little
    // room of its own add.
    zvArray<zvpBpEndPoint> newPoints[3];
    zvArray<zvUint16> existing, sortedNew, sortedOld;
    zvArray<zvRadixSort::SortData16> sortScratch;
    bool room = m_nodes.reserve(base + num) == ZV_SUCCESS;
    for (int a = 0; a < 3 && room; a++)
    {
        room = newPoints[a].reserve(2 * num) == ZV_SUCCESS &&
               m_axis[a].m_endPoints.reserve(m_axis[a].m_endPoints.getSize() + 2 * num) == ZV_SUCCESS;
    }
    auto addOneByOne = [&]()
    {
        for (int i = 0; i < num; i++)
        {
            zvUint16 mn[3], mx[3];
            quantize16(addAabbList[i], mn, mx);
            addNode(addObjectList[i], mn, mx, newPairsOut);
        }
    };
    if (!room)
    {
        addOneByOne();
        return;
    }

    // 1. Grid boxes, ids and the new end points of every axis.
    zvUint16 unionMin[3] = {0xFFFF, 0xFFFF, 0xFFFF}, unionMax[3] = {0, 0, 0};
    for (int a = 0; a < 3; a++)
    {
        newPoints[a].setSize(2 * num);
    }
    for (int i = 0; i < num; i++)
    {
        const zvAabb& box = addAabbList[i];
        if (!box.isValid())
        {
            ZV_ASSERT(0x4868f302, false,
                      "aabb.isValid()\nAABB at " << BoxText{box} << " was invalid. (Contains a NaN or min > max)");
        }
        zvUint16 mn[3], mx[3];
        quantize16(box, mn, mx);
        const zvUint16 n = zvUint16(base + i);
        for (int a = 0; a < 3; a++)
        {
            newPoints[a][2 * i] = zvpBpEndPoint{mn[a], n};
            newPoints[a][2 * i + 1] = zvpBpEndPoint{mx[a], n};
            unionMin[a] = zvMin2(unionMin[a], mn[a]);
            unionMax[a] = zvMax2(unionMax[a], mx[a]);
        }
    }

    // The markers the new boxes meet list them.
    if (!reserveMarkerEntries(newPoints[0].begin(), num))
    {
        addOneByOne();
        return;
    }

    // 2. Existing nodes overlapping the union of the new boxes, markers included.
    {
        BitSet bits;
        const bool collected = collectCandidatesForValues(unionMin[0], unionMax[0], bits);
        int lower[3], upper[3];
        for (int a = collected ? 1 : 0; a < 3; a++)
        {
            lower[a] = lowerBoundValue(m_axis[a].m_endPoints, unionMin[a]);
            upper[a] = lowerBoundValue(m_axis[a].m_endPoints, unionMax[a]) - 1;
        }
        int kept = 0;
        auto keep = [&](int j)
        {
            const zvpBpNode& node = m_nodes[j];
            if (node.min_y <= upper[1] && node.max_y >= lower[1] && node.min_z <= upper[2] && node.max_z >= lower[2])
            {
                existing.pushBack(zvUint16(j));
                kept++;
            }
        };
        if (collected)
        {
            for (int j = bits.nextSet(0); j >= 0; j = bits.nextSet(j + 1))
            {
                keep(j);
            }
        }
        else
        {
            // Refused the bits: the nodes meeting the union's x values are the walk's candidates.
            for (int j = 1; j < base; j++)
            {
                if (m_nodes[j].min_x <= upper[0] && m_nodes[j].max_x >= lower[0])
                {
                    keep(j);
                }
            }
        }
        // The sorts of step 5 take their room here, before the sweep changes.
        if (existing.getSize() != kept || sortedOld.reserve(kept) != ZV_SUCCESS ||
            !reserveMinXSort(zvMax2(num, kept), sortScratch, sortedNew))
        {
            addOneByOne();
            return;
        }
    }

    // 3. Append the nodes and merge each sorted list of new end points into
    // its axis from the back; equal values put the new point after the old.
    for (int i = 0; i < num; i++)
    {
        zvpBpNode node = {0, 0, 0, 0, 0, 0, addObjectList[i]};
        m_nodes.pushBackUnchecked(node);
        addObjectList[i]->m_id = zvUint32(base + i);
    }
    for (int a = 0; a < 3; a++)
    {
        zvpBpEndPoint* np = newPoints[a].begin();
        std::sort(np, np + 2 * num, endPointLess);
        zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        const int oldSize = arr.getSize();
        arr.setSize(oldSize + 2 * num);
        zvpBpEndPoint* ep = arr.begin();
        zvpBpNode* nodes = m_nodes.begin();
        const int last = oldSize + 2 * num - 1;
        ZV_ASSERT(0x5887d49e, last < 0x10000, "value < 0x10000");
        ep[last] = zvpBpEndPoint{END_PADDING_VALUE, 0};
        nodes[0].maxPos(a) = zvUint16(last);
        int i = oldSize - 2;
        int k = 2 * num - 1;
        for (int dst = last - 1; k >= 0; dst--)
        {
            const zvpBpEndPoint e = (ep[i].m_value > np[k].m_value) ? ep[i--] : np[k--];
            ep[dst] = e;
            (e.isMaxPoint() ? nodes[e.m_nodeIndex].maxPos(a) : nodes[e.m_nodeIndex].minPos(a)) = zvUint16(dst);
        }
        if (a > 0)
        {
            // 4. Markers keep spanning the paddings of y and z.
            for (int m = 0; m < m_numMarkers; m++)
            {
                nodes[m_markers[m].m_nodeIndex].maxPos(a) = zvUint16(last);
            }
        }
    }

    // 5. Both lists ordered by x minimum.
    sortByMinX(base, num, ZV_NULL, sortScratch, sortedNew);
    sortByMinX(0, existing.getSize(), existing.begin(), sortScratch, sortedOld);
    const zvpBpNode* nodes = m_nodes.begin();

    // 6. Pairs inside the batch.
    const int numListed = newPairsOut.getSize();
    bool listed = true;
    for (int i = 0; i < num; i++)
    {
        const zvpBpNode& a = nodes[sortedNew[i]];
        for (int j = i + 1; j < num && nodes[sortedNew[j]].min_x < a.max_x; j++)
        {
            const zvpBpNode& b = nodes[sortedNew[j]];
            if (overlapsYZ(a, b))
            {
                listed &= appendPair(newPairsOut, a.m_handle, b.m_handle);
            }
        }
    }

    // 7. Pairs between the batch and the nodes already there.
    auto test = [&](int n, int e)
    {
        const zvpBpNode& nn = m_nodes[n];
        const zvpBpNode& en = m_nodes[e];
        if (!overlapsYZ(nn, en))
        {
            return;
        }
        if (en.isNotMarker())
        {
            listed &= appendPair(newPairsOut, nn.m_handle, en.m_handle);
        }
        else
        {
            addMarkerEntry(e, n);
        }
    };
    const int numOld = existing.getSize();
    int i = 0, j = 0;
    while (i < num && j < numOld)
    {
        const int n = sortedNew[i];
        const int e = sortedOld[j];
        if (m_nodes[n].min_x < m_nodes[e].min_x)
        {
            const int maxX = m_nodes[n].max_x;
            for (int k = j; k < numOld && m_nodes[sortedOld[k]].min_x < maxX; k++)
            {
                test(n, sortedOld[k]);
            }
            i++;
        }
        else
        {
            const int maxX = m_nodes[e].max_x;
            for (int k = i; k < num && m_nodes[sortedNew[k]].min_x < maxX; k++)
            {
                test(sortedNew[k], e);
            }
            j++;
        }
    }
    if (!listed)
    {
        // Refused a pair's room, the batch goes out again, its pairs with it, and the objects are added one at
        // a time as when the batch's own room was refused.
        newPairsOut.setSize(numListed);
        for (int k = 0; k < num; k++)
        {
            takeOutLastNode();
        }
        addOneByOne();
    }
}

bool zvp3AxisSweep::reserveMinXSort(int count, zvArray<zvRadixSort::SortData16>& scratch, zvArray<zvUint16>& sortedOut)
{
    const int padded = (count + 3) & ~3;
    return scratch.reserve(2 * padded) == ZV_SUCCESS && sortedOut.reserve(count) == ZV_SUCCESS;
}

void zvp3AxisSweep::sortByMinX(int first, int count, const zvUint16* indices,
                               zvArray<zvRadixSort::SortData16>& scratch, zvArray<zvUint16>& sortedOut) const
{
    // Radix sort of (min_x, place) records, padded with 0xFFFF keys to a multiple of 4.
    const int padded = (count + 3) & ~3;
    ZV_ASSERT(0x5A17E02A, scratch.getCapacity() >= 2 * padded && sortedOut.getCapacity() >= count,
              "The sort's room was taken before");
    scratch.setSize(2 * padded);
    zvRadixSort::SortData16* data = scratch.begin();
    zvRadixSort::SortData16* buffer = data + padded;
    for (int i = 0; i < padded; i++)
    {
        if (i < count)
        {
            const int node = indices ? indices[i] : first + i;
            data[i].m_key = m_nodes[node].min_x;
            data[i].m_value = zvUint16(node);
        }
        else
        {
            data[i].m_key = 0xFFFF;
            data[i].m_value = 0;
        }
    }
    if (padded > 0)
    {
        zvRadixSort::sort16(data, padded, buffer);
    }
    sortedOut.setSize(count);
    for (int i = 0; i < count; i++)
    {
        sortedOut[i] = data[i].m_value;
    }
}

void zvp3AxisSweep::removeObject(zvpBroadPhaseHandle* object, zvArray<zvpBroadPhaseHandlePair>& delPairsOut)
{
    markForWrite();
    const ChangeScope change(*this);
    if (!isValidHandle(object))
    {
        return;
    }
    const int id = int(object->m_id);
    {
        BitSet bits;
        const zvpBpNode& node = m_nodes[id];
        collectCandidates(id, m_axis[0].m_endPoints[node.min_x].m_value, node.min_x, node.max_x, bits);
        // The caller's list takes every pair before anything changes: an object gone from the sweep with a
        // pair left unreported would keep its agent, and the body it names, in the caller's hands.
        int numPairs = 0;
        forEachCandidate(bits, m_nodes, id, node,
                         [&](int j) { numPairs += m_nodes[j].isNotMarker() && overlapsYZ(node, m_nodes[j]); });
        if (delPairsOut.reserve(delPairsOut.getSize() + numPairs) != ZV_SUCCESS)
        {
            ZV_WARN(0x5A17E0B1, "Out of memory removing an object from the broadphase: it stays in it.");
            return;
        }
        emitPairs(id, bits, MARKERS_REMOVE, delPairsOut);
    }
    removeEndPoints(id);
    if (id != m_nodes.getSize() - 1)
    {
        moveLastNodeInto(id);
    }
    else
    {
        m_nodes.popBack();
    }
    object->m_id = 0;
}

void zvp3AxisSweep::removeObjectBatch(const zvArray<zvpBroadPhaseHandle*>& removeObjectList,
                                      zvArray<zvpBroadPhaseHandlePair>& delPairsOut)
{
    ZV_ASSERT(0xf0dfed23, removeObjectList.getSize() > 0,
              "You cannot call zvp3AxisSweep::removeObjectBatch() with 0 objects");
    markForWrite();
    const ChangeScope change(*this);
    const int numNodes = m_nodes.getSize();
    const int numListed = removeObjectList.getSize();

    // The batch's room comes first; refused it, the objects leave one at a time, which takes none.
    zvArray<zvUint8> isRemoved;
    zvArray<zvUint16> removed, others, sortedR, sortedE, sortedIds, moved;
    zvArray<zvRadixSort::SortData16> sortScratch;
    zvArray<int> remap;
    if (isRemoved.reserve(numNodes) != ZV_SUCCESS || removed.reserve(numListed) != ZV_SUCCESS ||
        others.reserve(numNodes) != ZV_SUCCESS || sortedIds.reserve(numListed) != ZV_SUCCESS ||
        moved.reserve(numListed) != ZV_SUCCESS || remap.reserve(numNodes) != ZV_SUCCESS ||
        !reserveMinXSort(numNodes, sortScratch, sortedE) || sortedR.reserve(numListed) != ZV_SUCCESS)
    {
        for (int i = 0; i < numListed; i++)
        {
            removeObject(removeObjectList[i], delPairsOut);
        }
        return;
    }

    // 1. Flag the removed nodes and bound their positions.
    isRemoved.setSize(numNodes);
    std::memset(isRemoved.begin(), 0, size_t(numNodes));
    int boxMin[3] = {0xFFFF, 0xFFFF, 0xFFFF}, boxMax[3] = {0, 0, 0};
    for (int i = 0; i < removeObjectList.getSize(); i++)
    {
        zvpBroadPhaseHandle* handle = removeObjectList[i];
        if (!isValidHandle(handle))
        {
            continue;
        }
        const int id = int(handle->m_id);
        isRemoved[id] = 1;
        removed.pushBackUnchecked(zvUint16(id));
        handle->m_id = 0;
        for (int a = 0; a < 3; a++)
        {
            boxMin[a] = zvMin2(boxMin[a], int(m_nodes[id].minPos(a)));
            boxMax[a] = zvMax2(boxMax[a], int(m_nodes[id].maxPos(a)));
        }
    }
    if (removed.getSize() == 0)
    {
        return;
    }

    // 2. Pairs, while every node still holds its old positions: inside the
    // removed set, and with the live objects that meet its bounds.
    const int numReported = delPairsOut.getSize();
    bool listed = true;
    {
        for (int j = 1; j < numNodes; j++)
        {
            const zvpBpNode& n = m_nodes[j];
            if (isRemoved[j] || !n.isNotMarker())
            {
                continue;
            }
            bool meets = true;
            for (int a = 0; a < 3 && meets; a++)
            {
                meets = n.minPos(a) < boxMax[a] && boxMin[a] < n.maxPos(a);
            }
            if (meets)
            {
                others.pushBackUnchecked(zvUint16(j));
            }
        }
        sortByMinX(0, removed.getSize(), removed.begin(), sortScratch, sortedR);
        sortByMinX(0, others.getSize(), others.begin(), sortScratch, sortedE);
        const zvpBpNode* nodes = m_nodes.begin();
        const int numR = sortedR.getSize(), numE = sortedE.getSize();
        for (int i = 0; i < numR; i++)
        {
            const zvpBpNode& a = nodes[sortedR[i]];
            for (int j = i + 1; j < numR && nodes[sortedR[j]].min_x < a.max_x; j++)
            {
                const zvpBpNode& b = nodes[sortedR[j]];
                if (overlapsYZ(a, b))
                {
                    listed &= appendPair(delPairsOut, a.m_handle, b.m_handle);
                }
            }
        }
        int i = 0, j = 0;
        while (i < numR && j < numE)
        {
            const zvpBpNode& r = nodes[sortedR[i]];
            const zvpBpNode& e = nodes[sortedE[j]];
            if (r.min_x < e.min_x)
            {
                for (int k = j; k < numE && nodes[sortedE[k]].min_x < r.max_x; k++)
                {
                    if (overlapsYZ(r, nodes[sortedE[k]]))
                    {
                        listed &= appendPair(delPairsOut, r.m_handle, nodes[sortedE[k]].m_handle);
                    }
                }
                i++;
            }
            else
            {
                for (int k = i; k < numR && nodes[sortedR[k]].min_x < e.max_x; k++)
                {
                    if (overlapsYZ(nodes[sortedR[k]], e))
                    {
                        listed &= appendPair(delPairsOut, nodes[sortedR[k]].m_handle, e.m_handle);
                    }
                }
                j++;
            }
        }
    }

    if (!listed)
    {
        // Refused a pair's room, nothing has moved yet: the objects are held again and leave one at a time,
        // each reserving its own pairs' room.
        delPairsOut.setSize(numReported);
        for (int k = 0; k < removed.getSize(); k++)
        {
            m_nodes[removed[k]].m_handle->m_id = removed[k];
        }
        for (int i = 0; i < numListed; i++)
        {
            removeObject(removeObjectList[i], delPairsOut);
        }
        return;
    }

    // 3. Compact the nodes: each removed place takes the last live node.
    remap.setSize(numNodes);
    for (int j = 0; j < numNodes; j++)
    {
        remap[j] = isRemoved[j] ? -1 : j;
    }
    sortedIds = removed;
    std::sort(sortedIds.begin(), sortedIds.end());
    int last = numNodes - 1;
    for (int k = 0; k < sortedIds.getSize(); k++)
    {
        const int id = sortedIds[k];
        while (last > 0 && isRemoved[last])
        {
            last--;
        }
        if (id > last)
        {
            break;
        }
        zvpBpNode& node = m_nodes[id];
        node = m_nodes[last];
        remap[last] = id;
        if (node.isNotMarker())
        {
            node.m_handle->m_id = zvUint32(id);
        }
        else
        {
            node.getMarker(m_markers).m_nodeIndex = zvUint16(id);
        }
        moved.pushBackUnchecked(zvUint16(id));
        isRemoved[id] = 0;
        last--;
    }
    while (last > 0 && isRemoved[last])
    {
        last--;
    }
    ZV_ASSERT(0x592e88cf, removed.getSize() == numNodes - (last + 1), "numRemoveNodes == m_nodes.getSize() - numNodes");
    m_nodes.setSize(last + 1);

    // 4. Compact the axes, renumbering through the table.
    for (int a = 0; a < 3; a++)
    {
        zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        zvpBpEndPoint* ep = arr.begin();
        int out = 0;
        for (int i = 0; i < arr.getSize(); i++)
        {
            const int n = remap[ep[i].m_nodeIndex];
            if (n < 0)
            {
                continue;
            }
            zvpBpEndPoint e = ep[i];
            e.m_nodeIndex = zvUint16(n);
            ep[out] = e;
            (e.isMaxPoint() ? m_nodes[n].maxPos(a) : m_nodes[n].minPos(a)) = zvUint16(out);
            out++;
        }
        arr.setSize(out);
        if (a > 0)
        {
            for (int m = 0; m < m_numMarkers; m++)
            {
                m_nodes[m_markers[m].m_nodeIndex].maxPos(a) = zvUint16(out - 1);
            }
        }
    }

    // 5. Marker lists through the table, keeping their order.
    for (int m = 0; m < m_numMarkers; m++)
    {
        zvArray<zvUint16>& list = m_markers[m].m_overlappingObjects;
        int out = 0;
        for (int i = 0; i < list.getSize(); i++)
        {
            const int n = remap[list[i]];
            if (n >= 0)
            {
                list[out++] = zvUint16(n);
            }
        }
        list.setSize(out);
    }

    // 6. Moved nodes restore the tie order of their end points.
    for (int k = 0; k < moved.getSize(); k++)
    {
        resortNodeDown(moved[k]);
    }
}

// ---------------------------------------------------------------------------
// Updating

namespace
{
    /// The positions of one axis in the nodes themselves.
    struct NodePositions
    {
        NodePositions(zvp3AxisSweep::zvpBpNode* nodes, int axis)
            : m_nodes(nodes), m_minField(zvp3AxisSweep::zvpBpNode::s_minField[axis]),
              m_maxStep(zvp3AxisSweep::zvpBpNode::s_maxField[axis] - m_minField)
        {
        }
        /// The node's minimum, and its maximum at minimum + step.
        ZV_FORCE_INLINE zvUint16* of(int node) const { return m_nodes[node].positions() + m_minField; }
        ZV_FORCE_INLINE int step() const { return m_maxStep; }

        zvp3AxisSweep::zvpBpNode* m_nodes;
        // A maximum's field follows its minimum's by one on x and by two on y and z.
        int m_minField;
        int m_maxStep;
    };

    /// Moves node i's end points on one axis to the values lo and hi by neighbour swaps, calling
    /// report(e, begins) whenever it passes an end point of node e that begins or ends an overlap
    /// on this axis. Touches only this axis's end points and this axis's position fields, so the
    /// three axes may walk at once. The walk keeps its state in locals whose address nothing
    /// takes: the end-point and position stores (16-bit, and the kit does not assume strict
    /// aliasing) would otherwise force them back from memory.
    template <typename Positions, typename Report>
    ZV_FORCE_INLINE void walkAxis(const Positions positions, zvp3AxisSweep::zvpBpEndPoint* ep, int i, zvUint16 lo,
                                  zvUint16 hi, Report&& report)
    {
        using EndPoint = zvp3AxisSweep::zvpBpEndPoint;
        const int maxStep = positions.step();
        zvUint16* const pos = positions.of(i);
        int pmin = pos[0];
        int pmax = pos[maxStep];
        ep[pmin].m_value = lo;
        ep[pmax].m_value = hi;

        // The passed end point's position on this axis.
        auto positionOf = [positions, maxStep](EndPoint e) -> zvUint16&
        { return positions.of(e.m_nodeIndex)[e.isMaxPoint() * maxStep]; };
        auto swapDown = [ep, positionOf](int& p)
        {
            const EndPoint e = ep[p - 1];
            ep[p - 1] = ep[p];
            ep[p] = e;
            positionOf(e)++;
            p--;
            return e;
        };
        auto swapUp = [ep, positionOf](int& p)
        {
            const EndPoint e = ep[p + 1];
            ep[p + 1] = ep[p];
            ep[p] = e;
            positionOf(e)--;
            p++;
            return e;
        };

        // 1. minimum down: passing a maximum begins an overlap.
        while (ep[pmin - 1].m_value > lo)
        {
            const EndPoint e = swapDown(pmin);
            pos[0] = zvUint16(pmin);
            if (e.isMaxPoint())
            {
                report(e.m_nodeIndex, true);
            }
        }
        while (ep[pmin - 1].m_value == lo && ep[pmin - 1].m_nodeIndex > i)
        {
            swapDown(pmin);
        }
        pos[0] = zvUint16(pmin);
        // 2. maximum up: passing a minimum begins an overlap.
        while (ep[pmax + 1].m_value < hi)
        {
            const EndPoint e = swapUp(pmax);
            pos[maxStep] = zvUint16(pmax);
            if (!e.isMaxPoint())
            {
                report(e.m_nodeIndex, true);
            }
        }
        while (ep[pmax + 1].m_value == hi && ep[pmax + 1].m_nodeIndex < i && ep[pmax + 1].m_nodeIndex != 0)
        {
            swapUp(pmax);
        }
        pos[maxStep] = zvUint16(pmax);
        // 3. maximum down: passing a minimum ends an overlap.
        while (ep[pmax - 1].m_value > hi)
        {
            const EndPoint e = swapDown(pmax);
            pos[maxStep] = zvUint16(pmax);
            if (!e.isMaxPoint())
            {
                report(e.m_nodeIndex, false);
            }
        }
        while (ep[pmax - 1].m_value == hi && ep[pmax - 1].m_nodeIndex > i)
        {
            swapDown(pmax);
        }
        pos[maxStep] = zvUint16(pmax);
        // 4. minimum up: passing a maximum ends an overlap.
        while (ep[pmin + 1].m_value < lo)
        {
            const EndPoint e = swapUp(pmin);
            pos[0] = zvUint16(pmin);
            if (e.isMaxPoint())
            {
                report(e.m_nodeIndex, false);
            }
        }
        while (ep[pmin + 1].m_value == lo && ep[pmin + 1].m_nodeIndex < i && ep[pmin + 1].m_nodeIndex != 0)
        {
            swapUp(pmin);
        }
        pos[0] = zvUint16(pmin);
    }
} // namespace

void zvp3AxisSweep::updateNode(int i, const zvUint16 mn[3], const zvUint16 mx[3],
                               zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                               zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    // Runs under the broadphase lock, so every island's update waits on it.
    zvpBpNode* const nodes = m_nodes.begin();
    zvpBpNode& a = nodes[i];
    if (m_numMarkers != 0)
    {
        // Room for the box in every marker it may meet on the way along x, between its old and new places:
        // refused, it stays where it was with the overlaps it had.
        const zvpBpEndPoint* x = m_axis[0].m_endPoints.begin();
        const zvpBpEndPoint way[2] = {{zvMin2(mn[0], x[a.min_x].m_value), zvUint16(i)},
                                      {zvMax2(mx[0], x[a.max_x].m_value), zvUint16(i)}};
        if (!reserveMarkerEntries(way, 1))
        {
            ZV_WARN(0x5A17E02B, "Out of memory moving an object in the broadphase: it stays where it was.");
            return;
        }
    }
    // The box's old values, to walk back to when a pair cannot be listed.
    zvUint16 oldMn[3], oldMx[3];
    for (int axis = 0; axis < 3; axis++)
    {
        const zvpBpEndPoint* ep = m_axis[axis].m_endPoints.begin();
        oldMn[axis] = ep[a.minPos(axis)].m_value;
        oldMx[axis] = ep[a.maxPos(axis)].m_value;
    }
    const int numAdded = addedPairs.getSize();
    const int numRemoved = removedPairs.getSize();
    bool listed = true;
    for (int axis = 0; axis < 3; axis++)
    {
        // Reports a begin (true) or end of overlap with node e on this axis.
        auto report = [this, nodes, &a, i, axis, &addedPairs, &removedPairs, &listed](int e, bool begins)
        {
            zvpBpNode& other = nodes[e];
            if (!overlapOnOtherAxes(a, other, axis))
            {
                return;
            }
            if (!other.isNotMarker())
            {
                if (begins)
                {
                    addMarkerEntry(e, i);
                }
                else
                {
                    removeMarkerEntry(e, i);
                }
                return;
            }
            listed &= appendPair(begins ? addedPairs : removedPairs, a.m_handle, other.m_handle);
        };
        walkAxis(NodePositions(nodes, axis), m_axis[axis].m_endPoints.begin(), i, mn[axis], mx[axis], report);
    }
    if (ZV_UNLIKELY(!listed))
    {
        // A begun or ended overlap the caller was not told of would leave its agent wrong: the box walks back
        // to its old values, which puts every end point where it was (key order fixes the places), the
        // markers' lists change back within the room taken above, and its pairs come off the lists.
        for (int axis = 0; axis < 3; axis++)
        {
            auto restore = [this, nodes, &a, i, axis](int e, bool begins)
            {
                if (!nodes[e].isNotMarker() && overlapOnOtherAxes(a, nodes[e], axis))
                {
                    if (begins)
                    {
                        addMarkerEntry(e, i);
                    }
                    else
                    {
                        removeMarkerEntry(e, i);
                    }
                }
            };
            walkAxis(NodePositions(nodes, axis), m_axis[axis].m_endPoints.begin(), i, oldMn[axis], oldMx[axis],
                     restore);
        }
        addedPairs.setSize(numAdded);
        removedPairs.setSize(numRemoved);
        ZV_WARN(0x5A17E02B, "Out of memory moving an object in the broadphase: it stays where it was.");
    }
}

namespace
{
    constexpr int HANDLES_AHEAD = 8;
    constexpr int NODES_AHEAD = 4;
    constexpr int END_POINTS_AHEAD = 2;

    /// Ahead of object k of an update: its handle, then its node, then the end points it moves, each
    /// once the link before it has arrived. Updates run under the broadphase lock, where every miss
    /// is also waited for by the other islands' updates. Forced inline: as a call of its own the
    /// compiler may take it for a function without effect.
    ZV_FORCE_INLINE void prefetchUpdate(const zvp3AxisSweep& sweep, zvpBroadPhaseHandle* const* objects, int numObjects,
                                        int k)
    {
        // A node index for a handle worth fetching ahead (the update reports and skips the others).
        auto nodeOf = [&](int j)
        {
            const zvpBroadPhaseHandle* h = j < numObjects ? objects[j] : ZV_NULL;
            return h != ZV_NULL && int(h->m_id) < sweep.m_nodes.getSize() ? int(h->m_id) : -1;
        };
        if (k + HANDLES_AHEAD < numObjects && objects[k + HANDLES_AHEAD] != ZV_NULL)
        {
            __builtin_prefetch(&objects[k + HANDLES_AHEAD]->m_id, 0);
        }
        const int ahead = nodeOf(k + NODES_AHEAD);
        if (ahead >= 0)
        {
            __builtin_prefetch(&sweep.m_nodes[ahead], 1);
        }
        const int next = nodeOf(k + END_POINTS_AHEAD);
        if (next >= 0)
        {
            const zvp3AxisSweep::zvpBpNode& node = sweep.m_nodes[next];
            for (int axis = 0; axis < 3; axis++)
            {
                const zvp3AxisSweep::zvpBpEndPoint* ep = sweep.m_axis[axis].m_endPoints.begin();
                __builtin_prefetch(ep + node.minPos(axis), 1);
                __builtin_prefetch(ep + node.maxPos(axis), 1);
            }
        }
    }
} // namespace

// ---------------------------------------------------------------------------
// Updating on several threads
//
// Between updates, and after each node the one-node update walks, every axis holds its end points in
// key order: by value, then by node index, between its two paddings (a walk goes on past equal values
// of higher nodes going down and of lower ones going up, and never past a padding). So when node i of
// update rank r walks, every other end point stands at its key of that moment: at its new values for
// a node of an earlier rank, at its old ones for the rest. The end points a walk of node i passes are
// the ones whose key of that moment lies between the walking end point's old and new keys, met in key
// order, and its overlap test on the other axes reads the values of that same moment (node i has its
// new values on the axes walked before this one). None of that depends on the other ranks' walks, so
// the ranks share out over threads.
//
// A walk reports only the end points of the other kind it passes (a minimum the maxima, a maximum the
// minima; equal values, which it passes without a report, are of its own kind), so each axis's minima
// and maxima are kept apart. A rank finds the passed end points of the other kind of later ranks (and
// of the nodes the update leaves) in the axis as it stood, those of earlier ranks among the new values
// sorted by key, and merges the two in walk order. The ranks' reports in rank order, per rank axis by
// axis and per axis in walk order, are the one-node update's; each axis ends as its unmoved end points
// merged with the sorted new ones.

namespace
{
    using EndPoint = zvp3AxisSweep::zvpBpEndPoint;

    /// Below this many objects, and with markers (whose lists the walk edits), the update runs on one thread.
    constexpr int PARALLEL_MIN_OBJECTS = 256;
    /// An update of at least one node in this many goes through the batch without threads too.
    constexpr int BATCH_MIN_SHARE = 4;
    // The preparation's pieces run beside its three axis pieces, the longest: small enough that the threads
    // share them out evenly and end with those (at 1024 and 2048 the 10,000-box pile's gathering left the
    // others waiting on its last pieces at 12 threads).
    /// Objects per piece of the gathering.
    constexpr int GATHER_PIECE_OBJECTS = 512;
    /// Nodes per piece of reading the boxes as they stand.
    constexpr int OLD_BOX_PIECE_NODES = 1024;
    /// Ranks per piece of the walks: many pieces, since a few nodes may pass most of an axis and the run
    /// waits on its longest piece.
    constexpr int WALK_PIECE_RANKS = 64;
    /// End points per piece of copying what the walks read of the axes as they stand.
    constexpr int PASSED_PIECE_ENDS = 4096;
    /// Pieces of counting an axis's moved end points below each other. One merge per axis: the counts are
    /// written by node, and neighbours in an axis's order need not be neighbours in node order (on a
    /// lattice's x axis they are 20 nodes apart), so parts of one merge wrote the same lines, and split four
    /// ways each part took longer than the whole merge.
    constexpr int BELOW_PARTS = 1;
    /// Nodes per piece of taking their places on the rebuilt axes, and walk pieces whose reports one piece
    /// places: few pieces, since each claimed piece costs a hand-over between threads.
    constexpr int PLACE_PIECE_NODES = 1024;
    constexpr int REPORT_PIECE_WALKS = 16;
    /// Passed end points a walk keeps in a piece's own storage before it takes the heap's.
    constexpr int INLINE_HITS = 32;

    struct GridBox
    {
        zvUint16 m_min[3];
        zvUint16 m_max[3];
    };

    /// An end point's place in its axis's order.
    ZV_FORCE_INLINE zvUint32 keyOf(int value, int node)
    {
        return zvUint32(value) << 16 | zvUint32(node);
    }
    ZV_FORCE_INLINE zvUint32 keyOf(EndPoint e)
    {
        return keyOf(e.m_value, e.m_nodeIndex);
    }

    /// What a walk reads of an end point it passes, beside its key: its node's rank and the node's values on
    /// the two other axes (lower axis first). The walks pass each end point many times (a settled pile's
    /// boxes share their values), so they read these in axis order rather than by node.
    struct PassedEnd
    {
        zvUint32 m_key;
        zvInt32 m_rank;
        zvUint16 m_min1, m_max1, m_min2, m_max2;
    };
    static_assert(sizeof(PassedEnd) == 16, "one passed end point in a quarter of a line");

    /// The passed end points of ends [begin, end) on the axis, from the nodes' boxes and ranks.
    void copyPassedEnds(PassedEnd* out, const EndPoint* ends, int begin, int end, int axis, const GridBox* boxes,
                        const zvInt32* rankOf)
    {
        const int a1 = firstOtherAxis(axis);
        const int a2 = secondOtherAxis(axis);
        for (int p = begin; p < end; p++)
        {
            const int node = ends[p].m_nodeIndex;
            const GridBox& b = boxes[node];
            out[p] = PassedEnd{keyOf(ends[p]), rankOf[node], b.m_min[a1], b.m_max[a1], b.m_min[a2], b.m_max[a2]};
        }
    }

    /// An overlap that begins or ends as the object of rank m_rank walks, already tested on the other axes.
    struct AxisEvent
    {
        zvInt32 m_rank;
        zvUint16 m_other;
        zvUint16 m_begins;
    };

    /// The boxes of updateAabbsUint32.
    struct GridBoxes
    {
        const zvAabbUint32* m_aabbs;

        ZV_FORCE_INLINE bool isValid(int) const { return true; }
        ZV_FORCE_INLINE void toGrid(const zvp3AxisSweep&, int k, zvUint16 mn[3], zvUint16 mx[3]) const
        {
            zvp3AxisSweep::convert32To16(m_aabbs[k], mn, mx);
        }
        void reportInvalid(int) const {}
    };

    /// The boxes of updateAabbs.
    struct FloatBoxes
    {
        const zvAabb* m_aabbs;

        ZV_FORCE_INLINE bool isValid(int k) const { return m_aabbs[k].isValid(); }
        ZV_FORCE_INLINE void toGrid(const zvp3AxisSweep& sweep, int k, zvUint16 mn[3], zvUint16 mx[3]) const
        {
            sweep.quantize16(m_aabbs[k], mn, mx);
        }
        void reportInvalid(int k) const
        {
            ZV_ASSERT(0x4868f302, false,
                      "aabb.isValid()\nAABB at " << BoxText{m_aabbs[k]}
                                                 << " was invalid. (Contains a NaN or min > max)");
        }
    };

    /// A piece of the walks: its reports, at first in its ranks' share of one block, and the keys of the
    /// end points one walk reports, on either side, until the two merge. Growth that fails marks the piece;
    /// the update then puts the axes back as they stood and goes one node at a time.
    struct WalkPiece
    {
        WalkPiece(AxisEvent* slice, int capacity)
            : m_events(slice, 0, capacity), m_oldHits(m_inlineHits[0], 0, INLINE_HITS),
              m_movedHits(m_inlineHits[1], 0, INLINE_HITS), m_failed(false)
        {
        }
        template <typename T> ZV_FORCE_INLINE void push(zvArrayBase<T>& a, const T& value, zvMemoryAllocator& heap)
        {
            if (a.getSize() == a.getCapacity() && a._reserve(heap, 2 * a.getCapacity() + INLINE_HITS).isFailure())
            {
                m_failed = true;
                return;
            }
            a.pushBackUnchecked(value);
        }
        void release(zvMemoryAllocator& heap)
        {
            m_events._clearAndDeallocate(heap);
            m_oldHits._clearAndDeallocate(heap);
            m_movedHits._clearAndDeallocate(heap);
        }

        zvArrayBase<AxisEvent> m_events;
        zvArrayBase<zvUint32> m_oldHits;
        zvArrayBase<zvUint32> m_movedHits;
        /// Of the events, those that begin an overlap.
        int m_numBegins = 0;
        /// Where the piece's added and removed pairs go in the update's lists.
        int m_addedAt = 0;
        int m_removedAt = 0;
        bool m_failed;
        zvUint32 m_inlineHits[2][INLINE_HITS];
    };

    /// What a piece of the gathering found over its objects.
    struct GatherResult
    {
        int m_numUpdated;
        /// Every box has its minimum below its maximum on every axis.
        bool m_ordered;
        /// No node of its objects was taken by another object first.
        bool m_unique;
        /// A handle or a box that is not valid, which the calling thread reports.
        bool m_reports;
    };

    /// The working arrays of one update, laid out in one block of the solver allocator's, which keeps a
    /// block that large for the next step: from the heap, arrays of this size are mapped afresh and fault
    /// their pages in on every update.
    class UpdateArrays
    {
    public:
        UpdateArrays() : m_allocator(zvMemoryRouter::getInstance().solver()) {}
        ~UpdateArrays()
        {
            if (m_block != ZV_NULL)
            {
                m_allocator.freeBlock(m_block, int(m_bytes));
            }
        }
        UpdateArrays(const UpdateArrays&) = delete;
        UpdateArrays& operator=(const UpdateArrays&) = delete;

        /// Lays out count elements of T after the arrays laid out before; returns their offset.
        template <typename T> std::size_t add(std::size_t count)
        {
            const std::size_t at = (m_bytes + 15) & ~std::size_t(15);
            m_bytes = at + sizeof(T) * count;
            return at;
        }
        /// The block for the arrays laid out; false when it is too large or refused.
        bool allocate()
        {
            if (m_bytes > std::size_t(0x7FFFFFFF))
            {
                return false;
            }
            m_block = static_cast<char*>(m_allocator.allocateBlock(int(m_bytes)));
            return m_block != ZV_NULL;
        }
        template <typename T> T* at(std::size_t offset) const { return reinterpret_cast<T*>(m_block + offset); }

    private:
        zvMemoryAllocator& m_allocator;
        std::size_t m_bytes = 0;
        char* m_block = ZV_NULL;
    };

    /// What the pieces of one update share. Every array is allocated before the pieces run.
    struct ParallelUpdate
    {
        zvp3AxisSweep* m_sweep;
        zvpBroadPhaseHandle* const* m_objects;
        int m_numObjects;
        const void* m_boxSource;
        /// By rank (the object's place in the update): its node, or -1 for a handle that is not valid.
        int* m_nodeOf;
        GridBox* m_boxes;
        zvUint8* m_boxValid;
        /// By node: its rank, or the number of objects for a node the update leaves; the gathering claims it.
        zvInt32* m_rankOf;
        /// By node: its values as the update finds them, and an updated node's new ones.
        GridBox* m_oldBoxes;
        GridBox* m_newBoxes;
        /// Per axis: whether its end points stand in key order.
        zvUint8 m_inKeyOrder[3];
        /// Per axis and kind (minima, maxima): the end points in key order as the update finds them, with the
        /// paddings, and the updated nodes' at their new values.
        EndPoint* m_old[3][2];
        EndPoint* m_moved[3][2];
        EndPoint* m_sortScratch[3][2];
        /// The same, as the walks read them: old values and ranks for m_old, new ones for m_moved.
        PassedEnd* m_oldPassed[3][2];
        PassedEnd* m_movedPassed[3][2];
        /// Per axis and node, for its minimum and its maximum: how many end points of the other kind lie below
        /// it as it stands and, among the moved, at its new value; its places on the rebuilt axis.
        zvUint16* m_oldBelow[3];
        zvUint16* m_movedBelow[3];
        zvUint16* m_places[3];
        /// Per axis: a bit for each kind sorted so far.
        std::atomic<int> m_sortsDone[3];
        int m_numNodes;
        int m_numUpdated;
        WalkPiece* m_pieces;
        GatherResult* m_gathered;
        /// The calling thread's heap itself: the container forwarder would look up the router of whichever
        /// thread grows an array, and a helper may have none.
        zvMemoryAllocator* m_heap;
    };

    int numOldBoxPieces(int numNodes)
    {
        return (numNodes + OLD_BOX_PIECE_NODES - 1) / OLD_BOX_PIECE_NODES;
    }

    int numGatherPieces(int numObjects)
    {
        return (numObjects + GATHER_PIECE_OBJECTS - 1) / GATHER_PIECE_OBJECTS;
    }

    /// Nodes ahead of the one whose values are read as they stand whose end points are fetched.
    constexpr int ENDS_AHEAD = 8;

    /// Ahead of the gathering object: its handle, then its node and node-indexed slots, as prefetchUpdate
    /// fetches them. The update's objects come in their islands' order, which is not the nodes' (four in
    /// five neighbours lie more than a line of slots apart on the settled pile), so each look-up was a miss
    /// of its own.
    ZV_FORCE_INLINE void fetchGatherAhead(const ParallelUpdate& u, int numNodes, int k, int end)
    {
        if (k + HANDLES_AHEAD < end)
        {
            __builtin_prefetch(u.m_objects[k + HANDLES_AHEAD], 0, 0);
        }
        if (k + NODES_AHEAD < end)
        {
            const zvpBroadPhaseHandle* h = u.m_objects[k + NODES_AHEAD];
            const zvUint32 id = h != ZV_NULL ? h->m_id : 0;
            if (id != 0 && int(id) < numNodes)
            {
                __builtin_prefetch(&u.m_sweep->m_nodes[int(id)], 0, 0);
                __builtin_prefetch(&u.m_rankOf[id], 1, 0);
                __builtin_prefetch(&u.m_newBoxes[id], 1, 0);
            }
        }
    }

    /// Pieces 0 to 2 check that their axis stands in key order and split it by kind; the next ones gather a
    /// share of the objects and claim their nodes, and the last, the cheapest, read the nodes' values as they
    /// stand.
    template <typename Boxes> void prepare(void* context, int piece)
    {
        ParallelUpdate& u = *static_cast<ParallelUpdate*>(context);
        const zvp3AxisSweep& sweep = *u.m_sweep;
        const int numNodes = sweep.m_nodes.getSize();
        if (piece < 3)
        {
            const int axis = piece;
            const EndPoint* ep = sweep.m_axis[axis].m_endPoints.begin();
            const int last = sweep.m_axis[axis].m_endPoints.getSize() - 1;
            bool ordered = last == 2 * numNodes - 1 && keyOf(ep[0]) == 0 && ep[last].m_nodeIndex == 0;
            int count[2] = {0, 0};
            zvUint16* const below = u.m_oldBelow[axis];
            for (int p = 0; ordered && p <= last; p++)
            {
                // Node 0 owns only the paddings; an end point of an object never has its index.
                const bool inner = p != 0 && p != last;
                ordered = !inner || (ep[p].m_nodeIndex != 0 && (p + 1 == last || keyOf(ep[p]) < keyOf(ep[p + 1])));
                const int kind = ep[p].isMaxPoint();
                ordered = ordered && count[kind] < numNodes && ep[p].m_nodeIndex < numNodes;
                if (ordered)
                {
                    below[2 * ep[p].m_nodeIndex + kind] = zvUint16(count[1 - kind]);
                    u.m_old[axis][kind][count[kind]++] = ep[p];
                }
            }
            u.m_inKeyOrder[axis] = zvUint8(ordered && count[0] == numNodes && count[1] == numNodes);
            return;
        }
        const int numGathers = numGatherPieces(u.m_numObjects);
        if (piece >= 3 + numGathers)
        {
            const int first = (piece - 3 - numGathers) * OLD_BOX_PIECE_NODES;
            const int end = zvMin2(numNodes, first + OLD_BOX_PIECE_NODES);
            for (int node = first; node < end; node++)
            {
                // A node's end points lie anywhere on the axes: those of a node some nodes on are fetched.
                if (node + ENDS_AHEAD < end)
                {
                    const zvp3AxisSweep::zvpBpNode& ahead = sweep.m_nodes[node + ENDS_AHEAD];
                    for (int a = 0; a < 3; a++)
                    {
                        const EndPoint* ep = sweep.m_axis[a].m_endPoints.begin();
                        __builtin_prefetch(ep + ahead.minPos(a), 0, 0);
                        __builtin_prefetch(ep + ahead.maxPos(a), 0, 0);
                    }
                }
                const zvp3AxisSweep::zvpBpNode& n = sweep.m_nodes[node];
                for (int a = 0; a < 3; a++)
                {
                    const EndPoint* ep = sweep.m_axis[a].m_endPoints.begin();
                    u.m_oldBoxes[node].m_min[a] = ep[n.minPos(a)].m_value;
                    u.m_oldBoxes[node].m_max[a] = ep[n.maxPos(a)].m_value;
                }
            }
            return;
        }
        const Boxes& boxes = *static_cast<const Boxes*>(u.m_boxSource);
        const int gather = piece - 3;
        const int end = zvMin2(u.m_numObjects, (gather + 1) * GATHER_PIECE_OBJECTS);
        GatherResult result = {0, true, true, false};
        for (int k = gather * GATHER_PIECE_OBJECTS; k < end; k++)
        {
            fetchGatherAhead(u, numNodes, k, end);
            // isValidHandle's test; the calling thread reports the failures.
            const zvpBroadPhaseHandle* h = u.m_objects[k];
            const bool valid =
                h != ZV_NULL && h->m_id != 0 && int(h->m_id) < numNodes && sweep.m_nodes[int(h->m_id)].m_handle == h;
            const int node = valid ? int(h->m_id) : -1;
            u.m_nodeOf[k] = node;
            if (!valid)
            {
                result.m_reports = true;
                continue;
            }
            const bool boxValid = boxes.isValid(k);
            u.m_boxValid[k] = zvUint8(boxValid);
            result.m_reports = result.m_reports || !boxValid;
            GridBox& box = u.m_boxes[k];
            boxes.toGrid(sweep, k, box.m_min, box.m_max);
            for (int a = 0; a < 3; a++)
            {
                result.m_ordered = result.m_ordered && box.m_min[a] < box.m_max[a];
            }
            // An object that appears twice sends the update one node at a time, whichever rank took the node.
            zvInt32 unclaimed = u.m_numObjects;
            if (std::atomic_ref<zvInt32>(u.m_rankOf[node])
                    .compare_exchange_strong(unclaimed, k, std::memory_order_relaxed))
            {
                u.m_newBoxes[node] = box;
                result.m_numUpdated++;
            }
            else
            {
                result.m_unique = false;
            }
        }
        u.m_gathered[gather] = result;
    }

    /// How many minima are among the first t of an axis's m moved minima and m moved maxima merged in key order.
    int minimaAmongFirst(const EndPoint* mins, const EndPoint* maxs, int m, int t)
    {
        int lo = zvMax2(0, t - m);
        int hi = zvMin2(t, m);
        while (lo < hi)
        {
            const int mid = (lo + hi) / 2;
            if (keyOf(mins[mid]) < keyOf(maxs[t - 1 - mid]))
            {
                lo = mid + 1;
            }
            else
            {
                hi = mid;
            }
        }
        return lo;
    }

    /// How many moved end points of the other kind lie below each moved one, by a merge of the two kinds:
    /// share part of BELOW_PARTS, which starts where the merge would stand by then.
    void countMovedBelow(ParallelUpdate& u, int axis, int part)
    {
        const EndPoint* const mins = u.m_moved[axis][0];
        const EndPoint* const maxs = u.m_moved[axis][1];
        zvUint16* const below = u.m_movedBelow[axis];
        const int m = u.m_numUpdated;
        const int begin = int(zvInt64(2 * m) * part / BELOW_PARTS);
        const int end = int(zvInt64(2 * m) * (part + 1) / BELOW_PARTS);
        int i = minimaAmongFirst(mins, maxs, m, begin);
        int j = begin - i;
        for (int t = begin; t < end; t++)
        {
            if (j == m || (i < m && keyOf(mins[i]) < keyOf(maxs[j])))
            {
                below[2 * mins[i].m_nodeIndex] = zvUint16(j);
                i++;
            }
            else
            {
                below[2 * maxs[j].m_nodeIndex + 1] = zvUint16(i);
                j++;
            }
        }
    }

    /// Pieces copying one end-point list of count end points; the six lists take six times as many.
    int passedPiecesPerList(int count)
    {
        return (count + PASSED_PIECE_ENDS - 1) / PASSED_PIECE_ENDS;
    }

    /// Where the sort run's kinds of pieces start: the six sorts, the old lists' copies, the counts below and
    /// the moved lists' copies.
    struct SortPieces
    {
        SortPieces(int numNodes, int numUpdated)
            : m_oldPerList(passedPiecesPerList(numNodes)), m_movedPerList(passedPiecesPerList(numUpdated)),
              m_firstBelow(6 + 6 * m_oldPerList), m_firstMoved(m_firstBelow + 3 * BELOW_PARTS),
              m_count(m_firstMoved + 6 * m_movedPerList)
        {
        }
        int m_oldPerList;
        int m_movedPerList;
        int m_firstBelow;
        int m_firstMoved;
        int m_count;
    };

    void awaitSorts(const ParallelUpdate& u, int axis, int kinds)
    {
        // The sort may be held up by the scheduler on a busy machine: after a spin the wait yields.
        auto done = [&] { return (u.m_sortsDone[axis].load(std::memory_order_acquire) & kinds) == kinds; };
        if (!zvSpinWait::spinUntil(done))
        {
            while (!done())
            {
                std::this_thread::yield();
            }
        }
    }

    /// Pieces 0 to 5, 2 axis + kind: the updated nodes' end points of one kind at their new values in key
    /// order, by two stable passes over the value's bytes from the nodes in index order (which orders equal
    /// values by node). The next pieces copy shares of the axes as they stand for the walks; then the moved
    /// ones are counted below each other and copied as the walks read them, each piece once its sorts are
    /// done. The sorts are claimed first and wait on nothing, so a waiting piece's sort is already running.
    void sortMoved(void* context, int piece)
    {
        ParallelUpdate& u = *static_cast<ParallelUpdate*>(context);
        const SortPieces pieces(u.m_numNodes, u.m_numUpdated);
        if (piece >= pieces.m_firstMoved)
        {
            const int list = (piece - pieces.m_firstMoved) / pieces.m_movedPerList;
            const int first = (piece - pieces.m_firstMoved) % pieces.m_movedPerList * PASSED_PIECE_ENDS;
            const int axis = list / 2;
            const int kind = list % 2;
            awaitSorts(u, axis, 1 << kind);
            copyPassedEnds(u.m_movedPassed[axis][kind], u.m_moved[axis][kind], first,
                           zvMin2(u.m_numUpdated, first + PASSED_PIECE_ENDS), axis, u.m_newBoxes, u.m_rankOf);
            return;
        }
        if (piece >= pieces.m_firstBelow)
        {
            const int axis = (piece - pieces.m_firstBelow) / BELOW_PARTS;
            awaitSorts(u, axis, 3);
            countMovedBelow(u, axis, (piece - pieces.m_firstBelow) % BELOW_PARTS);
            return;
        }
        if (piece >= 6)
        {
            const int list = (piece - 6) / pieces.m_oldPerList;
            const int first = (piece - 6) % pieces.m_oldPerList * PASSED_PIECE_ENDS;
            const int axis = list / 2;
            const int kind = list % 2;
            copyPassedEnds(u.m_oldPassed[axis][kind], u.m_old[axis][kind], first,
                           zvMin2(u.m_numNodes, first + PASSED_PIECE_ENDS), axis, u.m_oldBoxes, u.m_rankOf);
            return;
        }
        const int axis = piece / 2;
        const int kind = piece % 2;
        const int n = u.m_numObjects;
        EndPoint* const moved = u.m_moved[axis][kind];
        EndPoint* const scratch = u.m_sortScratch[axis][kind];
        int counts[2][256] = {};
        int m = 0;
        for (int node = 1; node < u.m_numNodes; node++)
        {
            if (u.m_rankOf[node] < n)
            {
                const zvUint16 value = kind ? u.m_newBoxes[node].m_max[axis] : u.m_newBoxes[node].m_min[axis];
                moved[m++] = EndPoint{value, zvUint16(node)};
                counts[0][value & 0xFF]++;
                counts[1][value >> 8]++;
            }
        }
        for (int(&digit)[256] : counts)
        {
            int sum = 0;
            for (int& c : digit)
            {
                const int here = c;
                c = sum;
                sum += here;
            }
        }
        for (int k = 0; k < m; k++)
        {
            scratch[counts[0][moved[k].m_value & 0xFF]++] = moved[k];
        }
        for (int k = 0; k < m; k++)
        {
            moved[counts[1][scratch[k].m_value >> 8]++] = scratch[k];
        }
        u.m_sortsDone[axis].fetch_or(1 << kind, std::memory_order_release);
    }

    /// One end point's walk of the object of rank r on one axis, from its old key to its new key, and how
    /// many end points of the other kind lie below it as it stands and, among the moved, at its new value.
    struct Walk
    {
        int m_rank;
        zvUint32 m_from;
        zvUint32 m_to;
        int m_oldBelow;
        int m_movedBelow;
    };

    /// What the walks of one rank's end point of one kind on one axis read: the other kind's end points.
    struct AxisView
    {
        const ParallelUpdate* m_update;
        const PassedEnd* m_old;
        /// The old end points past the paddings: [m_oldBegin, m_oldEnd).
        int m_oldBegin;
        int m_oldEnd;
        const PassedEnd* m_moved;
        int m_numMoved;
        /// The walking node's values on the other two axes.
        int m_min1, m_max1, m_min2, m_max2;

        /// Without branches: most passed end points fail it, and which ones cannot be foretold.
        ZV_FORCE_INLINE bool overlaps(const PassedEnd& o) const
        {
            return (m_min1 < o.m_max1) & (o.m_min1 < m_max1) & (m_min2 < o.m_max2) & (o.m_min2 < m_max2);
        }
    };

    /// The line two lines on in a walk's direction: walks are too short for the hardware to pick up.
    ZV_FORCE_INLINE void fetchPassedAhead(const PassedEnd* e, int step)
    {
        constexpr zvUlong AHEAD_BYTES = 128;
        const zvUlong at = reinterpret_cast<zvUlong>(e);
        __builtin_prefetch(reinterpret_cast<const void*>(step > 0 ? at + AHEAD_BYTES : at - AHEAD_BYTES), 0, 0);
    }

    /// Keeps the keys of the passed end points from p on, in direction DIR up to end (exclusive), while
    /// their keys lie below bound going up or above it going down, whose ranks lie above r (RANK_ABOVE) or
    /// below it and that overlap the walking node on the other axes. A settled pile's walks pass hundreds
    /// of end points of one value for each hit, so four are tested at once, one line of them.
    template <int DIR, bool RANK_ABOVE>
    ZV_FORCE_INLINE void scanPassed(const AxisView& v, const PassedEnd* ends, int p, int end, zvUint32 bound, int r,
                                    WalkPiece& piece, zvArrayBase<zvUint32>& hits, zvMemoryAllocator& heap)
    {
        static_assert(sizeof(PassedEnd) == 16 && offsetof(PassedEnd, m_rank) == 4 && offsetof(PassedEnd, m_min1) == 8,
                      "the lanes below take a passed end point as key, rank, then the two axes' minimum and maximum");
        auto passes = [&](zvUint32 key) { return DIR > 0 ? key < bound : key > bound; };
        auto ranked = [&](int rank) { return RANK_ABOVE ? rank > r : rank < r; };
        const __m128i bias = _mm_set1_epi32(int(0x80000000u));
        const __m128i boundLanes = _mm_xor_si128(_mm_set1_epi32(int(bound)), bias);
        const __m128i rankLanes = _mm_set1_epi32(r);
        // Each axis's word holds its minimum low and its maximum high. Flipping the low half's bits orders
        // minima backwards, so one signed 16-bit compare tests o.min < m_max in the low half and
        // o.max > m_min in the high half (both halves biased by 0x8000 for the signed compare).
        const __m128i flip = _mm_set1_epi32(int(0x80007FFFu));
        auto axisLanes = [](int mn, int mx)
        { return _mm_set1_epi32(int(zvUint32(mn ^ 0x8000) << 16 | zvUint32(mx ^ 0x7FFF))); };
        const __m128i axis1 = axisLanes(v.m_min1, v.m_max1);
        const __m128i axis2 = axisLanes(v.m_min2, v.m_max2);
        const __m128i ones = _mm_set1_epi32(-1);
        while (DIR > 0 ? p + 4 <= end : p - 4 >= end)
        {
            const int first = DIR > 0 ? p : p - 3;
            fetchPassedAhead(&ends[p], DIR);
            const __m128i* const at = reinterpret_cast<const __m128i*>(ends + first);
            const __m128i e0 = _mm_loadu_si128(at);
            const __m128i e1 = _mm_loadu_si128(at + 1);
            const __m128i e2 = _mm_loadu_si128(at + 2);
            const __m128i e3 = _mm_loadu_si128(at + 3);
            const __m128i keysRanks01 = _mm_unpacklo_epi32(e0, e1);
            const __m128i keysRanks23 = _mm_unpacklo_epi32(e2, e3);
            const __m128i axes01 = _mm_unpackhi_epi32(e0, e1);
            const __m128i axes23 = _mm_unpackhi_epi32(e2, e3);
            const __m128i keys = _mm_xor_si128(_mm_unpacklo_epi64(keysRanks01, keysRanks23), bias);
            const __m128i ranks = _mm_unpackhi_epi64(keysRanks01, keysRanks23);
            const __m128i on1 = _mm_xor_si128(_mm_unpacklo_epi64(axes01, axes23), flip);
            const __m128i on2 = _mm_xor_si128(_mm_unpackhi_epi64(axes01, axes23), flip);
            const __m128i go = DIR > 0 ? _mm_cmpgt_epi32(boundLanes, keys) : _mm_cmpgt_epi32(keys, boundLanes);
            const __m128i rankOk = RANK_ABOVE ? _mm_cmpgt_epi32(ranks, rankLanes) : _mm_cmpgt_epi32(rankLanes, ranks);
            const __m128i overlap = _mm_and_si128(_mm_cmpeq_epi32(_mm_cmpgt_epi16(on1, axis1), ones),
                                                  _mm_cmpeq_epi32(_mm_cmpgt_epi16(on2, axis2), ones));
            const int goBits = _mm_movemask_ps(_mm_castsi128_ps(go));
            int hitBits = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_and_si128(go, rankOk), overlap)));
            // In walk order: going down the group's last end point comes first.
            while (hitBits != 0)
            {
                const int i = DIR > 0 ? __builtin_ctz(unsigned(hitBits)) : 31 - __builtin_clz(unsigned(hitBits));
                hitBits &= ~(1 << i);
                piece.push(hits, ends[first + i].m_key, heap);
            }
            if (goBits != 0xF)
            {
                return;
            }
            p += 4 * DIR;
        }
        for (; (DIR > 0 ? p < end : p > end) && passes(ends[p].m_key); p += DIR)
        {
            const PassedEnd& e = ends[p];
            if (ranked(e.m_rank) && v.overlaps(e))
            {
                piece.push(hits, e.m_key, heap);
            }
        }
    }

    /// The end points of the other kind one walk passes that overlap the walking node on the other axes:
    /// in the axis as it stood from the walker's place towards its new key (in walk order), and among the
    /// moved from its new place back towards its old key.
    template <bool DOWN> ZV_FORCE_INLINE void collectHits(const AxisView& v, const Walk& w, WalkPiece& piece)
    {
        const ParallelUpdate& u = *v.m_update;
        const int r = w.m_rank;
        zvMemoryAllocator& heap = *u.m_heap;
        if (DOWN)
        {
            scanPassed<-1, true>(v, v.m_old, w.m_oldBelow - 1, v.m_oldBegin - 1, w.m_to, r, piece, piece.m_oldHits,
                                 heap);
            scanPassed<1, false>(v, v.m_moved, w.m_movedBelow, v.m_numMoved, w.m_from, r, piece, piece.m_movedHits,
                                 heap);
        }
        else
        {
            scanPassed<1, true>(v, v.m_old, w.m_oldBelow, v.m_oldEnd, w.m_to, r, piece, piece.m_oldHits, heap);
            scanPassed<-1, false>(v, v.m_moved, w.m_movedBelow - 1, -1, w.m_from, r, piece, piece.m_movedHits, heap);
        }
    }

    /// Appends the reports of one walk: the end points of the other kind it passes that overlap the
    /// walking node on the other axes, in walk order.
    void walk(const AxisView& v, const Walk& w, WalkPiece& piece)
    {
        const int r = w.m_rank;
        zvMemoryAllocator& heap = *v.m_update->m_heap;
        piece.m_oldHits.clear();
        piece.m_movedHits.clear();
        const bool down = w.m_to < w.m_from;
        if (down)
        {
            collectHits<true>(v, w, piece);
        }
        else
        {
            collectHits<false>(v, w, piece);
        }
        // Old hits are in walk order; moved ones were found from the walk's end back.
        const zvArrayBase<zvUint32>& old = piece.m_oldHits;
        const zvArrayBase<zvUint32>& moved = piece.m_movedHits;
        // A minimum going down or a maximum going up begins overlaps (minima are even, maxima odd).
        const zvUint16 begins = zvUint16(down != ((w.m_to >> 16 & 1) != 0));
        int a = 0;
        int b = moved.getSize() - 1;
        piece.m_numBegins += begins * (old.getSize() + moved.getSize());
        while (a < old.getSize() || b >= 0)
        {
            const bool takeOld = b < 0 || (a < old.getSize() && (down ? old[a] > moved[b] : old[a] < moved[b]));
            const zvUint32 key = takeOld ? old[a++] : moved[b--];
            piece.push(piece.m_events, AxisEvent{r, zvUint16(key & 0xFFFF), begins}, heap);
        }
    }

    /// Ranks ahead of the walking one whose walks' first end points, and before that their places, are
    /// fetched: the walks of neighbouring ranks start far apart, so each start would be a miss of its own.
    constexpr int PLACES_AHEAD = 4;
    constexpr int STARTS_AHEAD = 2;

    void fetchWalksAhead(const ParallelUpdate& u, int r, int end)
    {
        if (r + PLACES_AHEAD < end)
        {
            const int i = u.m_nodeOf[r + PLACES_AHEAD];
            if (i >= 0)
            {
                __builtin_prefetch(&u.m_oldBoxes[i], 0, 0);
                for (int axis = 0; axis < 3; axis++)
                {
                    __builtin_prefetch(u.m_oldBelow[axis] + 2 * i, 0, 0);
                    __builtin_prefetch(u.m_movedBelow[axis] + 2 * i, 0, 0);
                }
            }
        }
        if (r + STARTS_AHEAD < end)
        {
            const int i = u.m_nodeOf[r + STARTS_AHEAD];
            if (i >= 0)
            {
                // A walk starts at its place going up and just below it going down.
                for (int axis = 0; axis < 3; axis++)
                {
                    for (int kind = 0; kind < 2; kind++)
                    {
                        const int p = u.m_oldBelow[axis][2 * i + kind];
                        const PassedEnd* old = u.m_oldPassed[axis][1 - kind];
                        __builtin_prefetch(old + p, 0, 0);
                        __builtin_prefetch(old + zvMax2(p - 1, 0), 0, 0);
                        const int q = u.m_movedBelow[axis][2 * i + kind];
                        const PassedEnd* moved = u.m_movedPassed[axis][1 - kind];
                        __builtin_prefetch(moved + zvMin2(q, u.m_numUpdated - 1), 0, 0);
                        __builtin_prefetch(moved + zvMax2(q - 1, 0), 0, 0);
                    }
                }
            }
        }
    }

    /// Piece k: the walks of its ranks, axis by axis, the minimum's before the maximum's when it goes down.
    void walkRanks(ParallelUpdate& u, int k)
    {
        WalkPiece& piece = u.m_pieces[k];
        const int end = zvMin2(u.m_numObjects, (k + 1) * WALK_PIECE_RANKS);
        for (int r = k * WALK_PIECE_RANKS; r < end && !piece.m_failed; r++)
        {
            fetchWalksAhead(u, r, end);
            const int i = u.m_nodeOf[r];
            if (i < 0)
            {
                continue;
            }
            const GridBox& now = u.m_boxes[r];
            const GridBox& before = u.m_oldBoxes[i];
            for (int axis = 0; axis < 3; axis++)
            {
                AxisView v;
                v.m_update = &u;
                v.m_numMoved = u.m_numUpdated;
                const int axis1 = firstOtherAxis(axis);
                const int axis2 = secondOtherAxis(axis);
                const GridBox& on1 = axis1 < axis ? now : before;
                const GridBox& on2 = axis2 < axis ? now : before;
                v.m_min1 = on1.m_min[axis1];
                v.m_max1 = on1.m_max[axis1];
                v.m_min2 = on2.m_min[axis2];
                v.m_max2 = on2.m_max[axis2];
                const zvUint16* oldBelow = u.m_oldBelow[axis] + 2 * i;
                const zvUint16* movedBelow = u.m_movedBelow[axis] + 2 * i;
                // A minimum passes maxima, past which lies the end padding; a maximum minima, the first of
                // which is the start padding.
                auto over = [&](int kind) -> const AxisView&
                {
                    v.m_old = u.m_oldPassed[axis][1 - kind];
                    v.m_oldBegin = kind;
                    v.m_oldEnd = u.m_numNodes - 1 + kind;
                    v.m_moved = u.m_movedPassed[axis][1 - kind];
                    return v;
                };
                const Walk minWalk{r, keyOf(before.m_min[axis], i), keyOf(now.m_min[axis], i), oldBelow[0],
                                   movedBelow[0]};
                const Walk maxWalk{r, keyOf(before.m_max[axis], i), keyOf(now.m_max[axis], i), oldBelow[1],
                                   movedBelow[1]};
                if (minWalk.m_to < minWalk.m_from)
                {
                    walk(over(0), minWalk, piece);
                }
                if (maxWalk.m_to != maxWalk.m_from)
                {
                    walk(over(1), maxWalk, piece);
                }
                if (minWalk.m_to > minWalk.m_from)
                {
                    walk(over(0), minWalk, piece);
                }
            }
        }
    }

    /// The axis in key order after the update, its unmoved end points merged with the moved minima and
    /// maxima, and every node's places on it. The walks read none of what it writes.
    void rebuildAxis(ParallelUpdate& u, int axis)
    {
        zvArray<EndPoint>& endPoints = u.m_sweep->m_axis[axis].m_endPoints;
        EndPoint* const ep = endPoints.begin();
        const int last = endPoints.getSize() - 1;
        const EndPoint* const mins = u.m_moved[axis][0];
        const EndPoint* const maxs = u.m_moved[axis][1];
        // The unmoved close up at the front in order; the three lists then merge from the back.
        int kept = 1;
        for (int p = 1; p < last; p++)
        {
            if (u.m_rankOf[ep[p].m_nodeIndex] >= u.m_numObjects)
            {
                ep[kept++] = ep[p];
            }
        }
        int a = kept - 1;
        int i = u.m_numUpdated - 1;
        int j = u.m_numUpdated - 1;
        for (int w = last - 1; i >= 0 || j >= 0; w--)
        {
            const bool takeMin = j < 0 || (i >= 0 && keyOf(mins[i]) > keyOf(maxs[j]));
            const EndPoint next = takeMin ? mins[i] : maxs[j];
            if (a >= 1 && keyOf(ep[a]) > keyOf(next))
            {
                ep[w] = ep[a--];
            }
            else
            {
                ep[w] = next;
                (takeMin ? i : j)--;
            }
        }
        zvUint16* const places = u.m_places[axis];
        for (int p = 0; p <= last; p++)
        {
            places[2 * ep[p].m_nodeIndex + ep[p].isMaxPoint()] = zvUint16(p);
        }
    }

    /// Pieces 0 to 2 rebuild their axis, the others walk their ranks.
    void rebuildAndWalk(void* context, int piece)
    {
        ParallelUpdate& u = *static_cast<ParallelUpdate*>(context);
        if (piece < 3)
        {
            rebuildAxis(u, piece);
        }
        else
        {
            walkRanks(u, piece - 3);
        }
    }

    /// The update's last writes: the nodes' places on the rebuilt axes, and the walks' reports as pairs in
    /// walk-piece order, each piece at its place in the lists.
    struct FinishedUpdate
    {
        const ParallelUpdate* m_update;
        zvp3AxisSweep::zvpBpNode* m_nodes;
        int m_numPlacePieces;
        int m_numWalkPieces;
        zvpBroadPhaseHandlePair* m_added;
        zvpBroadPhaseHandlePair* m_removed;
    };

    int numPlacePieces(int numNodes)
    {
        return (numNodes + PLACE_PIECE_NODES - 1) / PLACE_PIECE_NODES;
    }

    int numReportPieces(int numWalkPieces)
    {
        return (numWalkPieces + REPORT_PIECE_WALKS - 1) / REPORT_PIECE_WALKS;
    }

    /// The first pieces take a share of the nodes' places; the others write the pairs of a run of walk pieces.
    void finishUpdate(void* context, int piece)
    {
        const FinishedUpdate& f = *static_cast<const FinishedUpdate*>(context);
        const ParallelUpdate& u = *f.m_update;
        zvp3AxisSweep::zvpBpNode* const nodes = f.m_nodes;
        if (piece < f.m_numPlacePieces)
        {
            const int end = zvMin2(u.m_numNodes, (piece + 1) * PLACE_PIECE_NODES);
            for (int i = piece * PLACE_PIECE_NODES; i < end; i++)
            {
                for (int a = 0; a < 3; a++)
                {
                    nodes[i].minPos(a) = u.m_places[a][2 * i];
                    nodes[i].maxPos(a) = u.m_places[a][2 * i + 1];
                }
            }
            return;
        }
        const int first = (piece - f.m_numPlacePieces) * REPORT_PIECE_WALKS;
        const int end = zvMin2(f.m_numWalkPieces, first + REPORT_PIECE_WALKS);
        zvpBroadPhaseHandlePair* added = f.m_added + u.m_pieces[first].m_addedAt;
        zvpBroadPhaseHandlePair* removed = f.m_removed + u.m_pieces[first].m_removedAt;
        for (int k = first; k < end; k++)
        {
            for (const AxisEvent& e : u.m_pieces[k].m_events)
            {
                // The walking node's handle is the object the update was given for its rank.
                zvpBroadPhaseHandle* const walker = u.m_objects[e.m_rank];
                ::new (e.m_begins ? added++ : removed++) zvpBroadPhaseHandlePair(walker, nodes[e.m_other].m_handle);
            }
        }
    }

    /// Places the walks' reports and the nodes' new places on the threads; false, with nothing placed, when the
    /// heap refused the lists room for the reports.
    bool finishOnThreads(ParallelUpdate& u, zvpBroadPhaseParallelFor& parallelFor, int numPieces,
                         zvArray<zvpBroadPhaseHandlePair>& addedPairs, zvArray<zvpBroadPhaseHandlePair>& removedPairs)
    {
        WalkPiece* const pieces = u.m_pieces;
        zvp3AxisSweep::zvpBpNode* const nodes = u.m_sweep->m_nodes.begin();
        int numAdded = addedPairs.getSize();
        int numRemoved = removedPairs.getSize();
        for (int k = 0; k < numPieces; k++)
        {
            pieces[k].m_addedAt = numAdded;
            pieces[k].m_removedAt = numRemoved;
            numAdded += pieces[k].m_numBegins;
            numRemoved += pieces[k].m_events.getSize() - pieces[k].m_numBegins;
        }
        if (addedPairs.reserve(numAdded).isSuccess() && removedPairs.reserve(numRemoved).isSuccess())
        {
            addedPairs.setSizeUnchecked(numAdded);
            removedPairs.setSizeUnchecked(numRemoved);
            FinishedUpdate f = {
                &u, nodes, numPlacePieces(u.m_numNodes), numPieces, addedPairs.begin(), removedPairs.begin()};
            parallelFor.run(&finishUpdate, &f, f.m_numPlacePieces + numReportPieces(numPieces));
            return true;
        }
        return false;
    }

    template <typename Boxes>
    void updateOneByOne(zvp3AxisSweep& sweep, zvpBroadPhaseHandle* const* objects, int n, const Boxes& boxes,
                        zvArray<zvpBroadPhaseHandlePair>& addedPairs, zvArray<zvpBroadPhaseHandlePair>& removedPairs)
    {
        for (int k = 0; k < n; k++)
        {
            prefetchUpdate(sweep, objects, n, k);
            if (!sweep.isValidHandle(objects[k]))
            {
                continue;
            }
            if (!boxes.isValid(k))
            {
                boxes.reportInvalid(k);
            }
            zvUint16 mn[3], mx[3];
            boxes.toGrid(sweep, k, mn, mx);
            sweep.updateNode(int(objects[k]->m_id), mn, mx, addedPairs, removedPairs);
        }
    }

    /// The pieces of an update on its caller alone.
    class CallerOnly : public zvpBroadPhaseParallelFor
    {
    public:
        void run(Task task, void* context, int numPieces) override
        {
            for (int p = 0; p < numPieces; p++)
            {
                task(context, p);
            }
        }
        int getNumThreads() const override { return 1; }
    };

    /// The threads for an update of numObjects, or null where one node after the other is the better
    /// choice. An update of a good share of the sweep's nodes goes through the batch even on one thread:
    /// one by one, each body of a layer that falls as one passes the end points of every body of the
    /// layer not moved yet, which costs the square of the layer's size, where sorting and merging the
    /// axes costs their length.
    zvpBroadPhaseParallelFor* parallelForUpdate(const zvp3AxisSweep& sweep, int numObjects)
    {
        if (sweep.getNumMarkers() != 0)
        {
            return ZV_NULL;
        }
        if (zvpBroadPhaseParallelFor* threads =
                zvpBroadPhaseParallelFor::getForThisThread(numObjects, PARALLEL_MIN_OBJECTS))
        {
            return threads;
        }
        static CallerOnly callerOnly;
        return numObjects >= PARALLEL_MIN_OBJECTS && numObjects >= sweep.m_nodes.getSize() / BATCH_MIN_SHARE
                   ? &callerOnly
                   : ZV_NULL;
    }

    /// Updates the objects as updateNode would one after the other, with the walks on the given threads
    /// unless an object appears twice (its middle state has no saved values), a box is inverted or an axis
    /// is out of key order.
    template <typename Boxes>
    void updateInParallel(zvp3AxisSweep& sweep, zvpBroadPhaseHandle* const* objects, int n, const Boxes& boxes,
                          zvpBroadPhaseParallelFor& parallelFor, zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                          zvArray<zvpBroadPhaseHandlePair>& removedPairs)
    {
        const int numNodes = sweep.m_nodes.getSize();
        const int numGathers = numGatherPieces(n);
        const std::size_t numObjects = std::size_t(n);
        const std::size_t nodeCount = std::size_t(numNodes);
        UpdateArrays arrays;
        const std::size_t atNodeOf = arrays.add<int>(numObjects);
        const std::size_t atGridBoxes = arrays.add<GridBox>(numObjects);
        const std::size_t atBoxValid = arrays.add<zvUint8>(numObjects);
        const std::size_t atRankOf = arrays.add<zvInt32>(nodeCount);
        const std::size_t atOldBoxes = arrays.add<GridBox>(nodeCount);
        const std::size_t atNewBoxes = arrays.add<GridBox>(nodeCount);
        const std::size_t atOldEnds = arrays.add<EndPoint>(3 * 2 * nodeCount);
        const std::size_t atBelow = arrays.add<zvUint16>(3 * 6 * nodeCount);
        const std::size_t atGathered = arrays.add<GatherResult>(std::size_t(numGathers));
        // Per axis both kinds moved and the sort's scratch for each, for as many nodes as the update may move.
        const std::size_t atMovedEnds = arrays.add<EndPoint>(3 * 4 * numObjects);
        // One report per rank, shared out to the walk pieces by their ranks.
        const std::size_t atEvents = arrays.add<AxisEvent>(numObjects);
        const std::size_t atOldPassed = arrays.add<PassedEnd>(3 * 2 * nodeCount);
        const std::size_t atMovedPassed = arrays.add<PassedEnd>(3 * 2 * numObjects);
        if (!arrays.allocate())
        {
            updateOneByOne(sweep, objects, n, boxes, addedPairs, removedPairs);
            return;
        }
        int* const nodeOf = arrays.at<int>(atNodeOf);
        GridBox* const gridBoxes = arrays.at<GridBox>(atGridBoxes);
        zvUint8* const boxValid = arrays.at<zvUint8>(atBoxValid);
        zvInt32* const rankOf = arrays.at<zvInt32>(atRankOf);
        GatherResult* const gathered = arrays.at<GatherResult>(atGathered);

        ParallelUpdate u = {};
        u.m_sweep = &sweep;
        u.m_objects = objects;
        u.m_numObjects = n;
        u.m_boxSource = &boxes;
        u.m_nodeOf = nodeOf;
        u.m_boxes = gridBoxes;
        u.m_boxValid = boxValid;
        u.m_rankOf = rankOf;
        u.m_oldBoxes = arrays.at<GridBox>(atOldBoxes);
        u.m_newBoxes = arrays.at<GridBox>(atNewBoxes);
        u.m_gathered = gathered;
        u.m_heap = &zvMemoryRouter::getInstance().heap();
        u.m_numNodes = numNodes;
        for (int a = 0; a < 3; a++)
        {
            u.m_old[a][0] = arrays.at<EndPoint>(atOldEnds) + a * 2 * numNodes;
            u.m_old[a][1] = u.m_old[a][0] + numNodes;
            u.m_oldBelow[a] = arrays.at<zvUint16>(atBelow) + a * 6 * numNodes;
            u.m_movedBelow[a] = u.m_oldBelow[a] + 2 * numNodes;
            u.m_places[a] = u.m_oldBelow[a] + 4 * numNodes;
        }
        for (int i = 0; i < numNodes; i++)
        {
            rankOf[i] = n;
        }
        parallelFor.run(&prepare<Boxes>, &u, 3 + numGathers + numOldBoxPieces(numNodes));

        // The threaded walks need each box's minimum below its maximum on every axis: an inverted box
        // (reported, and only possible from a box that is not valid) goes one node at a time, as it would
        // without helpers.
        bool unique = true;
        bool ordered = true;
        bool reports = false;
        int numUpdated = 0;
        for (int p = 0; p < numGathers; p++)
        {
            const GatherResult& g = gathered[p];
            unique = unique && g.m_unique;
            ordered = ordered && g.m_ordered;
            reports = reports || g.m_reports;
            numUpdated += g.m_numUpdated;
        }
        // The failed checks in update order, as the one-by-one update reports them.
        for (int k = 0; reports && k < n; k++)
        {
            if (nodeOf[k] < 0)
            {
                sweep.isValidHandle(objects[k]);
            }
            else if (!boxValid[k])
            {
                boxes.reportInvalid(k);
            }
        }
        // The boxes as prepared, one node at a time in update order.
        auto updateEachNode = [&]()
        {
            for (int k = 0; k < n; k++)
            {
                if (nodeOf[k] >= 0)
                {
                    sweep.updateNode(nodeOf[k], gridBoxes[k].m_min, gridBoxes[k].m_max, addedPairs, removedPairs);
                }
            }
        };
        if (!unique || !ordered || !u.m_inKeyOrder[0] || !u.m_inKeyOrder[1] || !u.m_inKeyOrder[2])
        {
            updateEachNode();
            return;
        }

        const int numPieces = (n + WALK_PIECE_RANKS - 1) / WALK_PIECE_RANKS;
        zvMemoryAllocator& heap = *u.m_heap;
        u.m_numUpdated = numUpdated;
        const int pieceBytes = numPieces * int(sizeof(WalkPiece));
        WalkPiece* const pieces = static_cast<WalkPiece*>(heap.allocateBlock(pieceBytes));
        if (pieces == ZV_NULL)
        {
            // Short of memory the update goes one node at a time, as a sweep without helpers does.
            updateEachNode();
            return;
        }
        EndPoint* const movedEnds = arrays.at<EndPoint>(atMovedEnds);
        AxisEvent* const events = arrays.at<AxisEvent>(atEvents);
        for (int a = 0; a < 3; a++)
        {
            for (int kind = 0; kind < 2; kind++)
            {
                EndPoint* e = movedEnds + (a * 4 + kind * 2) * numUpdated;
                u.m_moved[a][kind] = e;
                u.m_sortScratch[a][kind] = e + numUpdated;
                u.m_oldPassed[a][kind] = arrays.at<PassedEnd>(atOldPassed) + (a * 2 + kind) * numNodes;
                u.m_movedPassed[a][kind] = arrays.at<PassedEnd>(atMovedPassed) + (a * 2 + kind) * numUpdated;
            }
        }
        for (int k = 0; k < numPieces; k++)
        {
            const int first = k * WALK_PIECE_RANKS;
            new (&pieces[k]) WalkPiece(events + first, zvMin2(n - first, WALK_PIECE_RANKS));
        }
        u.m_pieces = pieces;
        parallelFor.run(&sortMoved, &u, SortPieces(numNodes, numUpdated).m_count);
        parallelFor.run(&rebuildAndWalk, &u, 3 + numPieces);

        bool failed = false;
        for (int k = 0; k < numPieces; k++)
        {
            failed = failed || pieces[k].m_failed;
        }
        // Refused the reports' room, the nodes are not placed yet and the update goes one node at a time, as
        // when a piece could not keep its reports: each node then lists its pairs or stays where it was.
        failed = failed || !finishOnThreads(u, parallelFor, numPieces, addedPairs, removedPairs);
        if (failed)
        {
            // The axes as they stood, from both kinds in key order; the end padding stays last.
            for (int a = 0; a < 3; a++)
            {
                EndPoint* const ep = sweep.m_axis[a].m_endPoints.begin();
                const EndPoint* const mins = u.m_old[a][0];
                const EndPoint* const maxs = u.m_old[a][1];
                int i = 0;
                int j = 0;
                for (int w = 0; w < 2 * numNodes - 1; w++)
                {
                    ep[w] =
                        j == numNodes - 1 || (i < numNodes && keyOf(mins[i]) < keyOf(maxs[j])) ? mins[i++] : maxs[j++];
                }
                ep[2 * numNodes - 1] = maxs[numNodes - 1];
            }
        }
        for (int k = 0; k < numPieces; k++)
        {
            pieces[k].release(heap);
            pieces[k].~WalkPiece();
        }
        heap.freeBlock(pieces, pieceBytes);
        if (failed)
        {
            // A piece could not keep its reports: the axes stand as they did, and the update goes one node at a time.
            updateEachNode();
        }
    }
} // namespace

void zvp3AxisSweep::updateAabbs(zvpBroadPhaseHandle* objects[], const zvAabb* aabbs, int numObjects,
                                zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                                zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    markForWrite();
    const ChangeScope change(*this);
    if (numObjects <= 0 || !isGridSet(0xaf542fe5))
    {
        return;
    }
    const FloatBoxes boxes{aabbs};
    if (zvpBroadPhaseParallelFor* parallelFor = parallelForUpdate(*this, numObjects))
    {
        updateInParallel(*this, objects, numObjects, boxes, *parallelFor, addedPairs, removedPairs);
        return;
    }
    updateOneByOne(*this, objects, numObjects, boxes, addedPairs, removedPairs);
}

void zvp3AxisSweep::updateAabbsUint32(zvpBroadPhaseHandle* objects[], const zvAabbUint32* aabbs, int numObjects,
                                      zvArray<zvpBroadPhaseHandlePair>& addedPairs,
                                      zvArray<zvpBroadPhaseHandlePair>& removedPairs)
{
    markForWrite();
    const ChangeScope change(*this);
    const GridBoxes boxes{aabbs};
    if (zvpBroadPhaseParallelFor* parallelFor = parallelForUpdate(*this, numObjects))
    {
        updateInParallel(*this, objects, numObjects, boxes, *parallelFor, addedPairs, removedPairs);
        return;
    }
    updateOneByOne(*this, objects, numObjects, boxes, addedPairs, removedPairs);
}

// ---------------------------------------------------------------------------
// Consistency

void zvp3AxisSweep::checkConsistency() const
{
    const zvpBpNode* nodes = m_nodes.begin();
    const int numNodes = m_nodes.getSize();
    for (int a = 0; a < 3; a++)
    {
        const zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
        if (a == 0)
        {
            ZV_ASSERT(0x3a100001, arr.getSize() == numNodes * 2, "axis.m_endPoints.getSize() == m_nodes.getSize() * 2");
        }
        else
        {
            ZV_ASSERT(0x3a100002, arr.getSize() == (numNodes - m_numMarkers) * 2,
                      "axis.m_endPoints.getSize() == ( m_nodes.getSize()- getNumMarkers()) * 2");
        }
        if (arr.getSize() < 2)
        {
            continue;
        }
        ZV_ASSERT(0x3a100003, arr[0].m_value == 0 && arr[0].m_nodeIndex == 0, "start padding {0, node 0}");
        ZV_ASSERT(0x3a100004,
                  arr[arr.getSize() - 1].m_value == END_PADDING_VALUE && arr[arr.getSize() - 1].m_nodeIndex == 0,
                  "end padding {0xFFFD, node 0}");
        for (int i = 1; i < arr.getSize() - 1; i++)
        {
            const zvpBpEndPoint* ep = &arr[i];
            ZV_ASSERT(0x3a100005,
                      ep[-1].m_value < ep[0].m_value ||
                          (ep[-1].m_value == ep[0].m_value && ep[-1].m_nodeIndex < ep[0].m_nodeIndex),
                      "ep[-1].m_value < ep[0].m_value || ( ep[-1].m_value == ep[0].m_value && ep[-1].m_nodeIndex < "
                      "ep[0].m_nodeIndex)");
            ZV_ASSERT(0x3a100006, ep[0].m_nodeIndex < numNodes && ep[0].m_nodeIndex != 0, "ep[0].m_nodeIndex in range");
        }
    }
    ZV_ASSERT(0x3a100007, nodes->min_x == 0, "nodes->min_x == 0");
    ZV_ASSERT(0x3a100008, nodes->min_y == 0 && nodes->min_z == 0, "nodes->min_y == 0 && nodes->min_z == 0");
    ZV_ASSERT(0x3a100009, int(nodes->max_x) == m_nodes.getSize() * 2 - 1, "int(nodes->max_x) == m_nodes.getSize()*2-1");
    ZV_ASSERT(0x3a10000a, int(nodes->max_y) == (m_nodes.getSize() - m_numMarkers) * 2 - 1,
              "int(nodes->max_y) == (m_nodes.getSize()-m_numMarkers)*2-1");
    ZV_ASSERT(0x3a10000b, int(nodes->max_z) == (m_nodes.getSize() - m_numMarkers) * 2 - 1,
              "int(nodes->max_z) == (m_nodes.getSize()-m_numMarkers)*2-1");

    for (int j = 1; j < numNodes; j++)
    {
        const zvpBpNode& node = nodes[j];
        const int numAxes = node.isNotMarker() ? 3 : 1;
        for (int a = 0; a < numAxes; a++)
        {
            const zvArray<zvpBpEndPoint>& arr = m_axis[a].m_endPoints;
            const int mn = node.minPos(a), mx = node.maxPos(a);
            if (mn >= arr.getSize() || mx >= arr.getSize())
            {
                ZV_ASSERT(0x3a10000c, false, "node position inside the axis");
                continue;
            }
            const zvpBpEndPoint* ep = &arr[mn];
            ZV_ASSERT(0x3a10000d, (nodes + ep[0].m_nodeIndex) == &node, "(nodes + ep[0].m_nodeIndex) == &node");
            ZV_ASSERT(0x3a10000e, ep[0].isMaxPoint() == 0, "ep[0].isMaxPoint() == 0");
            ep = &arr[mx];
            ZV_ASSERT(0x3a10000f, (nodes + ep[0].m_nodeIndex) == &node, "(nodes + ep[0].m_nodeIndex) == &node");
            ZV_ASSERT(0x3a100010, ep[0].isMaxPoint() == 1, "ep[0].isMaxPoint() == 1");
        }
        if (node.isNotMarker())
        {
            ZV_ASSERT(0x3a100011, node.m_handle != ZV_NULL && node.m_handle->m_id == unsigned(j),
                      "node.m_handle->m_id == unsigned(j)");
        }
        else
        {
            ZV_ASSERT(0x3a100012, int(node.getMarker(m_markers).m_nodeIndex) == j,
                      "int(node.getMarker(m_markers).m_nodeIndex) == j");
            const int last = (m_nodes.getSize() - m_numMarkers) * 2 - 1;
            ZV_ASSERT(0x3a100013, node.min_y == 0 && node.min_z == 0 && node.max_y == last && node.max_z == last,
                      "marker spans the paddings of y and z");
        }
    }

    for (int i = 0; i < m_numMarkers; i++)
    {
        const zvpBpMarker& marker = m_markers[i];
        const zvpBpNode& mnode = nodes[marker.m_nodeIndex];
        for (int j = 1; j < numNodes; j++)
        {
            const zvpBpNode& node = nodes[j];
            if (!node.isNotMarker())
            {
                continue;
            }
            const bool disjoint = !(mnode.min_x < node.max_x && node.min_x < mnode.max_x);
            const bool isInMarker = marker.m_overlappingObjects.indexOf(zvUint16(j)) >= 0;
            ZV_ASSERT(0x3a100014, disjoint != isInMarker, "disjoint != isInMarker");
        }
        for (int k = 0; k < marker.m_overlappingObjects.getSize(); k++)
        {
            ZV_ASSERT(0x3a100015, marker.m_overlappingObjects.indexOf(marker.m_overlappingObjects[k], k + 1) < 0,
                      "marker list entry unique");
        }
    }
}
