#pragma once

// Turns an unchunked code back into geometry: walking the whole tree, it
// narrows a 13-direction k-DOP with every split and bound it passes and
// writes the k-DOPs of chosen nodes and terminals into the caller's records.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>

#include <type_traits>

struct zvpTazuKDopQuery
{
    zvpTazuKDopQuery() : m_found(false), m_depthLimit(-1), m_search(false), m_searchedKey(0) {}

    /// Set by the walk when the searched key is reached.
    bool m_found;
    /// 0 records every bound node, n > 0 those at a depth below n, negative none.
    zvInt32 m_depthLimit;
    /// Only the path to m_searchedKey is kept.
    bool m_search;
    zvUint32 m_searchedKey;
};
static_assert(sizeof(zvpTazuKDopQuery) == 16 && std::is_trivially_copyable_v<zvpTazuKDopQuery>);

/// One recorded node or terminal: the k-DOP per split direction (low, high)
/// in code-local units, along unnormalised directions.
struct zvpTazuInfo
{
    zvReal m_kdop[ZV_TAZU_NUM_SPLIT_DIRECTIONS][2];
    zvUint32 m_key;
    zvUint8 m_level;
    zvUint8 m_terminal;
};
static_assert(sizeof(zvpTazuInfo) == 112 && std::is_trivially_copyable_v<zvpTazuInfo>);

class zvpTazuKDopGeometriesVirtualMachine : public zvpTazuVirtualMachine
{
public:
    struct zvpTazuKDopGeometriesVirtualMachineQuery
    {
        zvInt32 m_frameOffset[3];
        zvInt32 m_shift;
        zvUint32 m_terminalOffset;
        zvUint32 m_property;
    };
    typedef zvpTazuKDopGeometriesVirtualMachineQuery Query;
    static_assert(sizeof(zvpTazuKDopGeometriesVirtualMachineQuery) == 24);

    zvpTazuKDopGeometriesVirtualMachine();
    ~zvpTazuKDopGeometriesVirtualMachine();

    /// Writes at most capacity records from geometriesOut and answers how many;
    /// query.m_found tells whether a searched key was reached.
    int queryKDops(const zvpTazuCode* code, zvpTazuKDopQuery& query, zvpTazuInfo* geometriesOut, int capacity);

    /// True when the walk stopped because the records were full.
    bool isTruncated() const { return m_truncated; }

    void queryRecursive(const Query& query, zvUint32 pos);
    void addTerminal(zvUint32 key);
    /// False when the records are full.
    bool pushKDop(bool terminal, zvUint32 key);
    void popKDop();

    ZV_FORCE_INLINE zvReal getLow(int d) const { return m_kdop[d][0]; }
    ZV_FORCE_INLINE zvReal getHigh(int d) const { return m_kdop[d][1]; }
    ZV_FORCE_INLINE void setLow(int d, zvReal v) { m_kdop[d][0] = v; }
    ZV_FORCE_INLINE void setHigh(int d, zvReal v) { m_kdop[d][1] = v; }

    zvReal m_invScale;
    zvpTazuCode::CodeInfo m_info;
    zvInt32 m_currentKey;
    zvArray<zvUint32> m_visitedTerminals;
    zvpTazuInfo* m_kDopGeometries;
    zvReal m_kdop[ZV_TAZU_NUM_SPLIT_DIRECTIONS][2];
    zvInt32 m_depth;
    zvpTazuKDopQuery m_query;
    bool m_stop;

private:
    /// An 8-bit operand of direction d in code-local units.
    zvReal toLocal(int d, int b, const Query& q) const;

    zvpTazuInfo* m_geometriesBegin;
    zvpTazuInfo* m_geometriesEnd;
    bool m_truncated;
};

int zvpTazuKDopGeometriesVirtualMachine_queryKDops(const zvpTazuCode* code, zvpTazuKDopQuery& query,
                                                   zvpTazuInfo* geometriesOut, int capacity);
