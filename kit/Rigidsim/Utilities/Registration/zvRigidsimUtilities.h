#pragma once

// The physics-utilities library's feature hook.

#include <Common/Base/Types/zvBaseTypes.h>

/// The tracker unit's packed display colour (0x70FFFFFF once start-up has run); nothing reads it.
extern zvUint32 zvpUtilitiesTrackerColor;

namespace zvRigidsimUtilities
{
    /// Called once by the product-feature initialisation among every library's hooks; does nothing.
    void noOp();
} // namespace zvRigidsimUtilities
