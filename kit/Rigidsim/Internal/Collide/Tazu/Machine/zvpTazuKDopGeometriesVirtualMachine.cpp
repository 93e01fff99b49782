/*
 * Rebuilds the k-DOP of each recorded node by carrying one set of planes down the tree. Splits and
 * bounds overwrite planes in m_kdop, recurse, and put the old values back, so the set describes
 * the current node. Records are copied from it into the caller's array through a moving write
 * pointer. A full array or a found key raises m_stop, which ends the open walks while the planes
 * are still restored. Positions are relative to the code's offset, which is not added.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuKDopGeometriesVirtualMachine.h>

#include <Common/Base/System/Error/zvError.h>

zvpTazuKDopGeometriesVirtualMachine::zvpTazuKDopGeometriesVirtualMachine()
    : m_invScale(0.0f), m_currentKey(-1), m_kDopGeometries(ZV_NULL), m_depth(0), m_stop(false),
      m_geometriesBegin(ZV_NULL), m_geometriesEnd(ZV_NULL), m_truncated(false)
{
    m_info.m_offset.setZero();
    for (int d = 0; d < ZV_TAZU_NUM_SPLIT_DIRECTIONS; ++d)
    {
        m_kdop[d][0] = m_kdop[d][1] = 0.0f;
    }
}

zvpTazuKDopGeometriesVirtualMachine::~zvpTazuKDopGeometriesVirtualMachine() { m_visitedTerminals.clearAndDeallocate(); }

// The operand is brought to the finest unit, 2^(16 - shift) of them each, before the projected
// frame offset is added. For an axis, operand 10 at shift 2 with offset 196608 gives 10 * 16384 +
// 196608 = 360448, then times m_invScale.
zvReal zvpTazuKDopGeometriesVirtualMachine::toLocal(int d, int b, const Query& q) const
{
    const zvpTazuSplitDirection& dir = ZV_TAZU_SPLIT_DIRECTIONS[d];
    zvInt64 o = 0;
    for (int i = 0; i < 3; ++i)
    {
        o += zvInt64(dir.m_d[i]) * q.m_frameOffset[i];
    }
    const zvInt64 v = zvInt64(zvpTazuSplitValue(d, b)) * (zvInt64(1) << (16 - q.m_shift)) + o;
    return zvReal(v) * m_invScale;
}

bool zvpTazuKDopGeometriesVirtualMachine::pushKDop(bool terminal, zvUint32 key)
{
    // A null or zero-sized output has equal begin and end, so its first record already counts as
    // truncated.
    if (m_kDopGeometries == m_geometriesEnd)
    {
        m_truncated = true;
        m_stop = true;
        return false;
    }
    zvpTazuInfo& r = *m_kDopGeometries;
    for (int d = 0; d < ZV_TAZU_NUM_SPLIT_DIRECTIONS; ++d)
    {
        r.m_kdop[d][0] = m_kdop[d][0];
        r.m_kdop[d][1] = m_kdop[d][1];
    }
    r.m_key = terminal ? key : 0;
    r.m_level = zvUint8(m_depth);
    r.m_terminal = terminal ? 1 : 0;
    ++m_kDopGeometries;
    return true;
}

void zvpTazuKDopGeometriesVirtualMachine::popKDop()
{
    if (m_kDopGeometries != m_geometriesBegin)
    {
        --m_kDopGeometries;
    }
}

void zvpTazuKDopGeometriesVirtualMachine::addTerminal(zvUint32 key)
{
    // A key reached through several terminals is recorded once, with the planes of its first
    // visit.
    if (m_visitedTerminals.indexOf(key) >= 0)
    {
        return;
    }
    if (!m_query.m_search || key == m_query.m_searchedKey)
    {
        if (!pushKDop(true, key))
        {
            return;
        }
        // Only a search finds: the default searched key 0 must not stop a listing.
        m_query.m_found = m_query.m_found || (m_query.m_search && key == m_query.m_searchedKey);
    }
    m_visitedTerminals.pushBack(key);
    if (m_query.m_found)
    {
        m_stop = true;
    }
}

void zvpTazuKDopGeometriesVirtualMachine::queryRecursive(const Query& query, zvUint32 pos)
{
    Query q = query;
    zvpTazuInstruction in;
    while (!m_stop && m_guard.fetch(pos, in))
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::RETURN:
            return;
        case zvpTazuInstruction::RESCALE:
        {
            const int s = q.m_shift + in.m_index;
            if (!m_guard.checkShift(s))
            {
                return;
            }
            for (int i = 0; i < 3; ++i)
            {
                // The offset is kept in the finest unit and uses the shift from before this
                // rescale: 3 at shift 0 adds 196608, then 5 at shift 2 adds 5 * 16384 = 81920.
                // Updating m_shift first would misplace the frame.
                q.m_frameOffset[i] += in.m_rescale[i] << (16 - q.m_shift);
            }
            q.m_shift = s;
            pos = in.m_next;
            break;
        }
        case zvpTazuInstruction::JUMP:
        case zvpTazuInstruction::REOFFSET_ADD:
        case zvpTazuInstruction::REOFFSET_SET:
        case zvpTazuInstruction::PROPERTY:
            zvpTazuWalkStep::advance(q, in, pos);
            break;
        case zvpTazuInstruction::SPLIT:
        {
            const int k = in.m_index;
            if (!m_guard.enter())
            {
                return;
            }
            // One enter covers both children. The low child keeps the node's low plane and gets
            // m_b1 as its high one; the high child gets m_b2 as its low one.
            const zvReal savedHigh = getHigh(k);
            setHigh(k, toLocal(k, in.m_b1, q));
            ZV_ASSERT(0x51A79A3B, getHigh(k) > getLow(k), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            queryRecursive(q, in.m_lowChild);
            setHigh(k, savedHigh);
            const zvReal savedLow = getLow(k);
            setLow(k, toLocal(k, in.m_b2, q));
            ZV_ASSERT(0x7410E967, getHigh(k) > getLow(k), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            queryRecursive(q, in.m_highChild);
            setLow(k, savedLow);
            ZV_ASSERT(0x7AAAE93E, getHigh(k) > getLow(k), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            m_guard.leave();
            return;
        }
        case zvpTazuInstruction::BOUNDS8:
        case zvpTazuInstruction::BOUNDS24:
        {
            const bool is8 = in.m_kind == zvpTazuInstruction::BOUNDS8;
            const int a = in.m_index;
            // m_depth is never negative, so a negative limit records nothing; a limit of 2 records
            // depths 0 and 1.
            const bool record = m_query.m_depthLimit == 0 || m_depth < m_query.m_depthLimit;
            // The record is made before narrowing, so it shows the space the node inherits, not
            // its own bounds.
            if (record && !pushKDop(false, 0))
            {
                return;
            }
            if (!m_guard.enter())
            {
                return;
            }
            const zvReal savedLow = getLow(a), savedHigh = getHigh(a);
            if (is8)
            {
                setLow(a, toLocal(a, in.m_low, q));
                setHigh(a, toLocal(a, in.m_high, q));
                ZV_ASSERT(0x0870919C, getHigh(a) > getLow(a), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            }
            else
            {
                // 24-bit bounds are already in the finest unit and in the code's own frame, so
                // neither shift nor frame offset applies.
                setLow(a, zvReal(in.m_low) * m_invScale);
                setHigh(a, zvReal(in.m_high) * m_invScale);
                ZV_ASSERT(0x6930A37A, getHigh(a) > getLow(a), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            }
            // Depth counts bound nodes only; splits don't raise it.
            ++m_depth;
            queryRecursive(q, in.m_next);
            --m_depth;
            // While searching, deeper records have been popped by now, so the last one is this
            // node's. After a hit they all stay and form the path.
            if (record && m_query.m_search && !m_stop)
            {
                // Not on the path to the searched key.
                popKDop();
            }
            setLow(a, savedLow);
            setHigh(a, savedHigh);
            if (is8)
            {
                ZV_ASSERT(0x35DC532B, getHigh(a) > getLow(a), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            }
            else
            {
                ZV_ASSERT(0x188E5D6B, getHigh(a) > getLow(a), "m_kdop.getHigh( queryAxis ) > m_kdop.getLow( queryAxis )");
            }
            m_guard.leave();
            return;
        }
        case zvpTazuInstruction::TERMINAL:
            m_currentKey = zvInt32(q.m_terminalOffset + in.m_value);
            addTerminal(q.m_terminalOffset + in.m_value);
            m_currentKey = -1;
            return;
        // Other kinds, such as JUMP_CHUNK, end the path without a record.
        default:
            return;
        }
    }
}

int zvpTazuKDopGeometriesVirtualMachine::queryKDops(const zvpTazuCode* code, zvpTazuKDopQuery& query,
                                                    zvpTazuInfo* geometriesOut, int capacity)
{
    m_kDopGeometries = m_geometriesBegin = geometriesOut;
    m_geometriesEnd = geometriesOut + (geometriesOut && capacity > 0 ? capacity : 0);
    m_truncated = false;
    m_stop = false;
    m_query = query;
    m_currentKey = -1;
    m_depth = 0;
    m_visitedTerminals.clear();
    if (!m_guard.begin(code, ZV_TAZU_READ_CORE))
    {
        return 0;
    }
    m_info = code->m_info;
    m_invScale = 1.0f / code->m_info.m_offset.getComponent<3>();
    const zvReal extent = zvReal(1 << 24) * m_invScale;
    // The start planes lie outside the domain: with an extent of 10 they are 20, 28.3 or 34.6 away
    // from zero. A direction that nothing on the path narrows keeps them in its record.
    for (int d = 0; d < ZV_TAZU_NUM_SPLIT_DIRECTIONS; ++d)
    {
        const int k = ZV_TAZU_SPLIT_DIRECTIONS[d].m_k;
        const zvReal f = k == 1 ? 1.0f : (k == 2 ? 1.4142135f : 1.7320508f);
        m_kdop[d][0] = -2.0f * extent * f;
        m_kdop[d][1] = 2.0f * extent * f;
    }
    const Query q = {{0, 0, 0}, 0, 0, 0};
    queryRecursive(q, 0);
    query.m_found = m_query.m_found;
    return int(m_kDopGeometries - m_geometriesBegin);
}

// The machine is gone on return, and isTruncated with it; a result equal to capacity can mean
// either a cut-off listing or an exact fit.
int zvpTazuKDopGeometriesVirtualMachine_queryKDops(const zvpTazuCode* code, zvpTazuKDopQuery& query,
                                                   zvpTazuInfo* geometriesOut, int capacity)
{
    zvpTazuKDopGeometriesVirtualMachine m;
    return m.queryKDops(code, query, geometriesOut, capacity);
}
