#pragma once

// The contact events the listeners receive. The contact managers fill them
// in; the callback utilities only set whose listeners are being called.

class zvpEntity;

struct zvpContactPointEvent
{
};

struct zvpCollisionEvent
{
};

struct zvpContactPointAddedEvent
{
    /// The entity whose listeners are called, null for the world's.
    zvpEntity* m_callbackFiredFrom = nullptr;
};

struct zvpContactPointRemovedEvent
{
    zvpEntity* m_callbackFiredFrom = nullptr;
};

struct zvpContactProcessEvent
{
    zvpEntity* m_callbackFiredFrom = nullptr;
};
