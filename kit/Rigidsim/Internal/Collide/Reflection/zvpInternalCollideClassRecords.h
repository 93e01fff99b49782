#pragma once

// Class records of the internal collide library: the Tazu code with its info
// and re-indexing records, and the convex piece stream. The records are
// constant data; zvpGetInternalCollideClassRecords lists them in
// registration order.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>

#define ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(X)                                                                          \
    X(zvpTazuCodeCodeInfo)                                                                                             \
    X(zvpTazuCode)                                                                                                     \
    X(zvpTazuCodeReindexedTerminal)                                                                                    \
    X(zvpConvexPieceStreamData)

ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZVP_DECLARE_CLASS_RECORD)

/// The records above in registration order, null-terminated.
const zvClass* const* zvpGetInternalCollideClassRecords();
