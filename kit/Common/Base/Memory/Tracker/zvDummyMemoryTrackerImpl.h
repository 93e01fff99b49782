#pragma once

// The tracker seen when none is installed: every operation does nothing and
// every lookup finds nothing.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

class zvDummyMemoryTrackerImpl : public zvMemoryTracker
{
public:
    void onNewReferencedObject(const char* typeName, int size, void* block) override;
    void onDeleteReferencedObject(void* block) override;
    void onNewObject(const char* typeName, int size, void* block) override;
    void onDeleteObject(void* block) override;
    void onNewRaw(const char* typeName, int size, void* block) override;
    void onDeleteRaw(void* block) override;
    void addTypeDefinition(const TypeDefinition& definition) override;
    void clearTypeDefinitions() override;
    const TypeDefinition* findTypeDefinition(const char* name) override;
    int getTypeDefinitions(const TypeDefinition** definitionsOut) override;
    ~zvDummyMemoryTrackerImpl() override;

    /// The static instance, created on first request.
    static zvDummyMemoryTrackerImpl& getInstance();
};
