#pragma once

// What a traversal analysis produced: one annotation library per input
// section, at the same index and under the same section UID.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiTraversalAnnotationLibrary;

class zvaiTraversalAnalysisOutput : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnalysisOutput)

    struct Section
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiTraversalAnalysisOutput::Section)

        Section() : m_uid(0), m_annotationLibrary(ZV_NULL) {}
        Section(const Section& other);
        Section& operator=(const Section& other);
        ~Section();

        /// Section UID of the input section at the same index.
        zvUint32 m_uid;
        /// One reference held.
        zvaiTraversalAnnotationLibrary* m_annotationLibrary;
    };

    zvaiTraversalAnalysisOutput() {}
    explicit zvaiTraversalAnalysisOutput(zvFinishFlag) {}
    ~zvaiTraversalAnalysisOutput() override;
    const zvClass* getReflectedClass() const override;

    /// The section with that m_uid; null, with the error "No section with the given UID", when none has.
    const Section* getSectionByUid(zvUint32 uid) const;

    /// Whether every section holds a library and every library passes its validation; the first
    /// fault is reported. A loaded output is checked with this before anything reads it.
    bool validate() const;

    zvArray<Section> m_sections;
};

extern zvClass zvaiTraversalAnalysisOutputClass;

void zvaiTraversalAnalysisOutput_finishCtor(void* object, int finishFlag);
void zvaiTraversalAnalysisOutput_cleanup(void* object);
const void* zvaiTraversalAnalysisOutput_getVtable();
