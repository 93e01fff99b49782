#pragma once

// The vehicle kit's product-feature hook: links the library in and does
// nothing else.

void zvpVehicleFeatureHook();
