#pragma once

// Start and stop of the kit for the process and for each further thread:
// the thread's router and monitor stream, the reference lock, the error
// handler and every registered singleton, created in dependency order and
// released in reverse.

#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/System/Error/zvDefaultError.h>

class zvMemoryRouter;

class zvDummySingleton : public zvReferencedObject, public zvSingleton<zvDummySingleton>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDummySingleton)
    virtual void doNothing() {}
};

namespace zvBaseSystem
{
    /// Process start; only the first call acts. The module's registration
    /// (zvModuleRegistration::registerModule) must have run: with an empty
    /// singleton list init reports it and stops.
    zvResultEnum init(zvMemoryRouter* memoryRouter, zvErrorReportFunction errorReportFunction,
                      void* errorReportObject = ZV_NULL);
    /// Process end; only acts after init.
    zvResultEnum quit();
    bool isInitialized();

    /// Per-thread start and end for threads other than the main thread.
    zvResultEnum initThread(zvMemoryRouter* memoryRouter);
    zvResultEnum quitThread();

    /// Creates every singleton of the list that is not yet set, retrying those
    /// whose creation needs another; a cycle is reported and ends the creation.
    void initSingletons();
    void initSingletons(zvSingletonInitNode*& list);
    /// Releases the created singletons in reverse list order.
    void quitSingletons();
    void quitSingletons(zvSingletonInitNode* list);

    /// Takes over (with a reference) the instances of same-named singletons of another module.
    void syncSingletons(zvSingletonInitNode* own, zvSingletonInitNode* other);
    void unsyncSingletons(zvSingletonInitNode* own, zvSingletonInitNode* other);

    typedef void (*ProductFeaturesFunction)();
    /// The application's feature hook (class registration, optional-component
    /// requests), run once by init; null: nothing.
    void setProductFeaturesFunction(ProductFeaturesFunction func);
    /// The kit's own feature hook, installed by a library's registration: init
    /// runs it instead when the program names no function of its own.
    void setDefaultProductFeaturesFunction(ProductFeaturesFunction func);
    void initProductFeatures();

    /// Link anchors without effect.
    void featureAnchorA();
    void featureAnchorB();
    void featureAnchorC();
} // namespace zvBaseSystem
