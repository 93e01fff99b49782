#pragma once

// The XML tagfile: the text form of the tagfile model. One root element
// "zvtagfile" holds the class declarations, then one element per object;
// references between objects are ids of the form "#0001", "#0000" is null.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Types/zvBaseTypes.h>

namespace zvXmlTagfile
{
    /// The version the writer writes; the header reader accepts 1 and this.
    static constexpr int CURRENT_VERSION = 2;

    /// What the root start tag says.
    struct Header
    {
        Header() : m_version(0), m_maxPredicate(0) {}
        zvInt32 m_version;
        /// Without its quotes; empty when absent.
        zvStringPtr m_sdkVersion;
        /// Version 2 only.
        zvInt32 m_maxPredicate;
        /// Version 2 only, in document order.
        zvArray<zvUint16> m_truePredicates;
    };
} // namespace zvXmlTagfile
