#pragma once

// The world's side of phantoms: putting one into the broadphase with its
// pairs and taking it out again, and the runners of the deferred phantom
// records (add, remove, broadphase update) that the world's queue calls.

#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>

class zvpPhantom;
class zvpWorld;

struct zvpPhantomWorldOperations
{
    /// Puts the runners of records 14, 15 and 18 into the queue's table.
    static void install();

    /// A cleared record of the type acting on the phantom.
    static zvpWorldOperation makeOperation(zvpWorldOperation::Type type, zvpPhantom* phantom);

    /// The phantom's box goes into the broadphase and into its bounding
    /// volume data; the new pairs reach the pair dispatcher.
    static void addPhantomBroadPhase(zvpWorld* world, zvpPhantom* phantom);
    static void removePhantomBroadPhase(zvpWorld* world, zvpPhantom* phantom);
};
