#pragma once

// Hears about contacts whose impulse went over its limit in a solve.

struct zvpContactImpulseLimitBreachedListenerInfo;

class zvpContactImpulseLimitBreachedListener
{
public:
    virtual ~zvpContactImpulseLimitBreachedListener() {}
    virtual void contactImpulseLimitBreachedCallback(const zvpContactImpulseLimitBreachedListenerInfo* breached,
                                                     int numBreached) = 0;
};
