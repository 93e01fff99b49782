#pragma once

// Hears when the island of one entity is deactivated or activated.

class zvpEntity;

class zvpEntityActivationListener
{
public:
    virtual ~zvpEntityActivationListener() {}
    virtual void entityDeactivatedCallback(zvpEntity* entity) = 0;
    virtual void entityActivatedCallback(zvpEntity* entity) = 0;
};
