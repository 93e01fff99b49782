#pragma once

// The optional kit components every sample module requests from its product
// features: simulation variants, broadphases, height-field collision and the
// accurate inertia computer.

#include <Common/Base/Config/zvOptionalComponent.h>

#include <array>

typedef zvOptionalComponent& (*vZentovComponentRegistration)();

/// The nine registration functions, in request order.
const std::array<vZentovComponentRegistration, 9>& vZentovOptionalComponents();

/// Requests each of the nine in order (marks it, runs it, stores its value).
void vZentovRequestOptionalComponents();
