#pragma once

// The planar geometry's product-feature hook: links the library in and does
// nothing else.

namespace zvcdPlanar
{
    void noOp();
}
