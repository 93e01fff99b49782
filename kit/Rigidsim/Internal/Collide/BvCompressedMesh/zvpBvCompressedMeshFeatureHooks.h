#pragma once

// The compressed mesh shape's product-feature hooks: link the library in and do
// nothing else.

namespace zvpBvCompressedMesh
{
    void noOpA();
    void noOpB();
    void noOpC();
} // namespace zvpBvCompressedMesh
