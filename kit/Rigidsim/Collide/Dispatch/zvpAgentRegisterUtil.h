#pragma once

// Fills a fresh dispatcher with the shape-type hierarchy and the kit's
// agents, in an order that makes specialised agents win over general ones.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpCollisionDispatcher;

class zvpAgentRegisterUtil
{
public:
    typedef void (*RegisterAgentsFunc)(zvpCollisionDispatcher* dispatcher);

    /// Start-up code sets it to the height-field agents' registration when they are built in.
    static RegisterAgentsFunc s_registerHeightFieldAgentsFunc;

    static void registerAllAgents(zvpCollisionDispatcher* dispatcher);
};
