#pragma once

// Hears about the phantoms of a world.

class zvpPhantom;

class zvpPhantomListener
{
public:
    virtual ~zvpPhantomListener() {}
    virtual void phantomAddedCallback(zvpPhantom*) {}
    virtual void phantomRemovedCallback(zvpPhantom*) {}
    virtual void phantomShapeSetCallback(zvpPhantom*) {}
    /// Called by the phantom itself.
    virtual void phantomDeletedCallback(zvpPhantom*) {}
};
