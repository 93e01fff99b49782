/*
 * Registers three contact-manager factories with a collision dispatcher, one response type at a
 * time, the null one being created here.
 */
#include <Rigidsim/Dynamics/World/ContactMgr/zvpNullContactMgr.h>

#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

void zvpRegisterWorldContactMgrFactories(zvpCollisionDispatcher& dispatcher,
                                         zvpContactMgrFactory* simpleConstraintFactory,
                                         zvpContactMgrFactory* reportFactory)
{
    enum
    {
        RESPONSE_SIMPLE_CONTACT = 1,
        RESPONSE_REPORTING = 2,
        RESPONSE_NONE = 3
    };
    zvpContactMgrFactory* const factories[] = {simpleConstraintFactory, reportFactory, new zvpNullContactMgrFactory()};
    const int responses[] = {RESPONSE_SIMPLE_CONTACT, RESPONSE_REPORTING, RESPONSE_NONE};
    for (int i = 0; i < 3; ++i)
    {
        dispatcher.registerContactMgrFactory(factories[i], responses[i]);
        // The reference is dropped only after registration, since for the new null factory it is
        // the one that keeps the object alive until then.
        if (factories[i])
            factories[i]->removeReference();
    }
}
