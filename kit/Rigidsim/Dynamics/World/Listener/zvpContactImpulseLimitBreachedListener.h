#pragma once

// Hears about contacts whose impulse went over its limit in a solve.

class zvContactPoint;
class zvpConstraintInstance;
struct zvpContactPointProperties;

/// One contact whose impulse reached its limit.
struct zvpContactImpulseLimitBreachedListenerInfo
{
    zvpConstraintInstance* m_constraintInstance;
    zvpContactPointProperties* m_properties;
    zvContactPoint* m_contactPoint;
};

class zvpContactImpulseLimitBreachedListener
{
public:
    virtual ~zvpContactImpulseLimitBreachedListener() {}
    virtual void contactImpulseLimitBreachedCallback(const zvpContactImpulseLimitBreachedListenerInfo* breached,
                                                     int numBreached) = 0;
};
