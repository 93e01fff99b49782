#pragma once

// Every key under a subtree of an unchunked code, with no geometric test;
// the reduced walks give only a subtree's first or last key.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>

#include <type_traits>

struct zvpTazuFindAllVirtualMachineQuery
{
    zvUint32 m_terminalOffset;
    zvUint32 m_property;
};
static_assert(sizeof(zvpTazuFindAllVirtualMachineQuery) == 8 &&
              std::is_trivially_copyable_v<zvpTazuFindAllVirtualMachineQuery>);

class zvpTazuFindAllVirtualMachine : public zvpTazuVirtualMachine
{
public:
    typedef zvpTazuFindAllVirtualMachineQuery Query;

    /// Appends every key of code to keysOut.
    void getAllKeys(const zvpTazuCode* code, zvArray<zvpTazuPrimitiveInfo>& keysOut);

    /// Arms the walk guard for the subtree walks below; false for an empty code.
    bool beginWalks(const zvpTazuCode* code) { return m_guard.begin(code, ZV_TAZU_READ_WIDE); }
    bool hasFailed() const { return m_guard.hasFailed(); }

    void findAllRecursive(const Query& query, zvUint32 pos);
    void appendFirstKey(const Query& query, zvUint32 pos);
    void appendLastKey(const Query& query, zvUint32 pos);

private:
    enum Mode
    {
        ALL,
        FIRST,
        LAST
    };
    void walk(const Query& query, zvUint32 pos, Mode mode);
};

void zvpTazuFindAllVirtualMachine_getAllKeys(const zvpTazuCode* code, zvArray<zvpTazuPrimitiveInfo>& keysOut);
