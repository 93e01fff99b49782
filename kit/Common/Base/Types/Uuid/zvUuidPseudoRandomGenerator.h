#pragma once

// The process-wide generator behind zvUuid::generateUuid; its users
// serialise through the referenced-object lock.

#include <Common/Base/Algorithm/PseudoRandom/zvMT19937RandomGenerator.h>
#include <Common/Base/Object/zvSingleton.h>

class zvUuidPseudoRandomGenerator : public zvReferencedObject, public zvSingleton<zvUuidPseudoRandomGenerator>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvUuidPseudoRandomGenerator)

    explicit zvUuidPseudoRandomGenerator(zvUint32 seed);
    ~zvUuidPseudoRandomGenerator() override;

    ZV_FORCE_INLINE zvUint32 getRand32() { return m_generator.getRand32(); }

    /// Seeded from the calendar time exclusive-or the processor clock; null when out of memory.
    static zvReferencedObject* create();
    /// Links the singleton node at the head of the singleton list (once).
    static void registerSingleton();

    zvMT19937RandomGenerator m_generator;
};
