#pragma once

// The physics bridge's product-feature hook: links the library in and does
// nothing else.

void zvaiPhysicsBridgeFeatureHook();
