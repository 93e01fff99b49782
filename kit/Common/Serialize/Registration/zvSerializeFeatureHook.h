#pragma once

// The serialisation library's product-feature hook: links the library in and
// does nothing else.

void zvSerializeFeatureHook();
