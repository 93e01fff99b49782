#pragma once

// Asked about every collidable that starts or stops overlapping a phantom.
// Any listener may reject an added collidable; the phantom then does not
// list it, but still reports its later removal (with m_wasPresent false).

class zvpCollidable;
class zvpPhantom;

enum zvpCollidableAccept
{
    ZV_COLLIDABLE_ACCEPT = 0,
    ZV_COLLIDABLE_REJECT = 1
};

struct zvpCollidableAddedEvent
{
    const zvpPhantom* m_phantom;
    const zvpCollidable* m_collidable;
    /// Starts at accept; a listener sets reject.
    zvpCollidableAccept m_result;
};

struct zvpCollidableRemovedEvent
{
    const zvpPhantom* m_phantom;
    const zvpCollidable* m_collidable;
    /// The collidable was in the phantom's overlap list.
    bool m_wasPresent;
};

class zvpPhantomOverlapListener
{
public:
    virtual void collidableAddedCallback(zvpCollidableAddedEvent& event) = 0;
    virtual void collidableRemovedCallback(const zvpCollidableRemovedEvent& event) = 0;
    virtual ~zvpPhantomOverlapListener() {}
};
