#pragma once

// The physics-utilities library's feature hook.

namespace zvRigidsimUtilities
{
    /// Called once by the product-feature initialisation among every library's hooks; does nothing.
    void noOp();
} // namespace zvRigidsimUtilities
