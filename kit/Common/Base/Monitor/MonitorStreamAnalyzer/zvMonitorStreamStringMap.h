#pragma once

// Label addresses of a stream written on another machine and their texts,
// sent beside the stream so the receiver can turn identifiers back into labels.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>

class zvMonitorStreamStringMap
{
public:
    struct alignas(8) StringMap
    {
        /// The label's address on the machine that wrote the stream.
        zvUint64 m_id;
        zvStringPtr m_string;
    };
    static_assert(sizeof(StringMap) == 16);

    zvArray<StringMap> m_map;
};
