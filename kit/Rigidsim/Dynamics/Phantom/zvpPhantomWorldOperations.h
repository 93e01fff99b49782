#pragma once

// The world's side of phantoms: the runners of the deferred phantom records
// (add, remove, broadphase update) that the world's queue calls.

#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>

class zvpPhantom;
class zvpWorld;

struct zvpPhantomWorldOperations
{
    /// Puts the runners of records 14, 15 and 18 into the queue's table.
    static void install();

    /// A cleared record of the type acting on the phantom.
    static zvpWorldOperation makeOperation(zvpWorldOperation::Type type, zvpPhantom* phantom);
};
