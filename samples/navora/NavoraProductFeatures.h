#pragma once

// Which parts of the kit are live in Navora: every linked library's feature
// hook, every version patch of the catalogue with the AI sets, and nine
// optional components. The kit's base-system start runs it; it is installed
// when the program loads, before the physics module starts the kit.

#include <array>

/// Runs the hooks, registers the patches afresh and requests the components.
void initProductFeatures();

/// The forty per-library feature hooks, in the order they run.
const std::array<void (*)(), 40>& navoraFeatureHooks();
void runFeatureHooks();

/// Registers the 59 patch-set functions' records with the patch manager.
void registerAllVersionPatches();
