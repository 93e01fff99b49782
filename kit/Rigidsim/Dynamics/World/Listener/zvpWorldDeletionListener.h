#pragma once

// Hears when a world is deleted or emptied.

class zvpWorld;

class zvpWorldDeletionListener
{
public:
    virtual ~zvpWorldDeletionListener() {}
    virtual void worldDeletedCallback(zvpWorld* world) = 0;
    virtual void worldRemoveAllCallback(zvpWorld*) {}
};
