#pragma once

// Singleton-list nodes of the class-name, type-info and virtual-table class
// registries. They are linked by an explicit call, never by static
// construction, so static linking cannot drop them.

namespace zvReflectionSingletons
{
    /// Links the class-name, type-info and virtual-table registry nodes, in that
    /// order, at the head of the singleton list (each once).
    void registerSingletons();
} // namespace zvReflectionSingletons
