// Files of traversal annotation libraries and analysis outputs as the front
// door loads them, with the spatial-analysis records as the only loadable
// classes. A loaded library or output is validated, and only one that passes
// is read, through every accessor and at every index: nothing may read
// outside its data, records or pools. Seeds are a library with every
// traversal type, partitions with and without y and integer data and
// vectors, and an output of two sections, each saved in every format.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisReflection.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Support/zvTestRegistries.h>

#include <cstring>

namespace
{
    typedef zvaiTraversalAnnotationLibrary Library;

    // Sets up what loading and saving need to know about the classes. Both run and seeds create
    // one before touching the serializer and keep it in scope until they return.
    struct Registries
    {
        Registries()
        {
            // Fills the type-info virtual tables, which saving looks objects up by (once).
            zvModuleRegistration::registerModule();
            m_scope.add(&zvaiTraversalAnnotationLibraryTypeInfo, &zvaiTraversalAnnotationLibraryClass);
            m_scope.add(&zvaiTraversalAnalysisOutputTypeInfo, &zvaiTraversalAnalysisOutputClass);
            m_scope.add(&zvaiTraversalAnalysisOutputSectionTypeInfo, &zvaiTraversalAnalysisOutputSectionClass);
            m_scope.add(&zvaiTraversalAnnotationLibraryAnnotationTypeInfo,
                        &zvaiTraversalAnnotationLibraryAnnotationClass);
            m_scope.add(&zvaiIntervalPartitionLibraryTypeInfo, &zvaiIntervalPartitionLibraryClass);
            m_scope.add(&zvaiIntervalPartitionLibraryPartitionRecordTypeInfo,
                        &zvaiIntervalPartitionLibraryPartitionRecordClass);
            // These are registered by class only, without the type info that the entries above
            // carry.
            for (const zvClass* k : {&zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass,
                                     &zvBaseObjectClass, &zvReferencedObjectClass, &zvaiUserEdgeUtilsUserEdgePairClass})
            {
                zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->registerClass(k);
            }
        }
        zvTest::ScopedTestRegistries m_scope;
    };

    /// Every reader at every index of the library, and some beyond.
    void readAll(const Library& lib)
    {
        const zvVector4f probe(0.5f, 0.25f, 1.0f, 0.0f);
        for (int i = -1; i <= lib.getNumAnnotations(); ++i)
        {
            lib.getTraversalType(i);
            lib.getUserdata(i);
            lib.getUserEdgePair(i);
            lib.calcClampedT(i, probe, probe, probe);
            zvVector4f v;
            for (int k = -1; k <= lib.getNumVectors(i); ++k)
            {
                lib.getVector(i, k, v);
            }
            for (int k = -1; k <= lib.getNumPartitions(i); ++k)
            {
                const int n = lib.getNumIntervals(i, k);
                zvaiIntervalPartition::Interval interval;
                // The count comes from the loaded data, so the walk is capped at 64 to keep a huge
                // count from taking all the time.
                for (int j = -1; j <= n && j < 64; ++j)
                {
                    lib.getInterval(i, k, j, interval);
                }
                // Samples below, at the start of, inside, at the end of and above the range 0 to
                // 1.
                for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f})
                {
                    zvReal y;
                    int data;
                    zvReal x = t;
                    lib.isDefinedAt(i, k, t);
                    lib.evaluateY(i, k, t, y);
                    lib.getIntData(i, k, t, data);
                    lib.clampX(i, k, x);
                }
            }
        }
    }

    // Called with the type name and contents of what was loaded. The name alone decides the cast,
    // and contents of another type are left unread. Nothing is read before validate has accepted
    // the object.
    void askContents(const char* typeName, const void* contents)
    {
        if (contents == ZV_NULL)
        {
            return;
        }
        if (std::strcmp(typeName, "zvaiTraversalAnnotationLibrary") == 0)
        {
            const Library* lib = static_cast<const Library*>(contents);
            if (lib->validate())
            {
                readAll(*lib);
            }
        }
        else if (std::strcmp(typeName, "zvaiTraversalAnalysisOutput") == 0)
        {
            const zvaiTraversalAnalysisOutput* output = static_cast<const zvaiTraversalAnalysisOutput*>(contents);
            if (output->validate())
            {
                for (const zvaiTraversalAnalysisOutput::Section& s : output->m_sections)
                {
                    // Dereferenced without a check of its own, so it depends on the output's
                    // validate having accepted every section's library.
                    readAll(*s.m_annotationLibrary);
                    // Looks the section up again by the uid it carries, which may be any value or
                    // a duplicate in a loaded file.
                    output->getSectionByUid(s.m_uid);
                }
            }
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        // Inputs over 1 MiB are skipped, which bounds the load time and keeps the cast of size to
        // int below in range. Exactly 1048576 bytes still pass.
        if (size > (1u << 20))
        {
            return;
        }
        // Declared first, so that the classes are registered before the load and the registries
        // are the last local to be destroyed.
        Registries registries;
        zvSerializeUtil::ErrorDetails errors;
        zvFuzz::askAndRelease(zvSerializeUtil::loadFromBuffer(data, int(size), &errors), askContents);
    }

    // Makes one annotation for each traversal type, each with three partitions and as many vectors
    // as the type's number, so type 0 has none. The caller receives the new object.
    Library* makeLibrary()
    {
        Library* lib = new Library();
        for (int type = 0; type <= ZVAI_TRAVERSAL_TYPE_DROP_DOWN; ++type)
        {
            zvaiUserEdgeUtils::UserEdgePair pair;
            pair.setPoint(0, zvVector4f(float(type), 0, 0, 0));
            pair.setPoint(1, zvVector4f(float(type) + 1, 0, 0, 0));
            const int a = lib->addAnnotation(pair, zvaiTraversalType(type), zvUint32(type));
            for (int k = 0; k < 3; ++k)
            {
                zvaiIntervalPartition p;
                // Partition k gets k + 1 intervals with gaps between them. For k = 2 they are 0 to
                // 0.2, 0.3 to 0.5 and 0.6 to 0.8, so queries can fall both inside an interval and
                // between two.
                for (int i = 0; i <= k; ++i)
                {
                    zvaiIntervalPartition::Interval v =
                        zvaiIntervalPartition::Interval::makeDomain(0.3f * float(i), 0.3f * float(i) + 0.2f);
                    v.m_intData = i;
                    p.appendInterval(v);
                }
                // For k = 0, 1 and 2 the two flags are true and false, false and false, true and
                // true.
                lib->addIntervalPartition(a, k, p, k != 1, k == 2);
            }
            for (int k = 0; k < type; ++k)
            {
                lib->addVector(a, k, zvVector4f(float(k), 1, 2, 0));
            }
        }
        return lib;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        Registries registries;
        Library* lib = makeLibrary();
        // The library is saved on its own first, then again as part of the output below.
        zvFuzz::saveInEveryFormat(lib, zvaiTraversalAnnotationLibraryClass, out);
        zvaiTraversalAnalysisOutput* output = new zvaiTraversalAnalysisOutput();
        output->m_sections.setSize(2);
        // The uids differ from the section indices 0 and 1, so a lookup that mixed up the two
        // would not find its section.
        output->m_sections[0].m_uid = 4;
        output->m_sections[0].m_annotationLibrary = lib;
        output->m_sections[1].m_uid = 9;
        // An empty library beside the full one covers a section with no annotations.
        output->m_sections[1].m_annotationLibrary = new Library();
        zvFuzz::saveInEveryFormat(output, zvaiTraversalAnalysisOutputClass, out);
        output->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(traversalAnnotations, run, seeds);
