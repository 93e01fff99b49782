// Construction, destruction and look-ups of the analysis records: settings,
// input and output with their sections, and the analyzer base.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

namespace
{
    // Takes one reference for a pointer that is about to be stored. Null passes through, so an
    // optional member such as a section's geometry needs no check at the call.
    template <typename T> void holdReference(T* object)
    {
        if (object != ZV_NULL)
        {
            object->addReference();
        }
    }

    // Takes the pointer by reference so that the member itself becomes null once its reference is
    // given back; dropping the same member twice therefore releases once.
    template <typename T> void dropReference(T*& object)
    {
        if (object != ZV_NULL)
        {
            object->removeReference();
            object = ZV_NULL;
        }
    }

    /// The section of sections matching uid through key, else null after the error.
    template <typename S, typename KEY> const S* findSection(const zvArray<S>& sections, zvUint32 uid, KEY key)
    {
        // A linear scan, so the first match wins if two sections share a UID. The result points
        // into the array and holds only until the array changes. The key is passed in because an
        // input section reads its UID from its instance while an output section stores it.
        for (const S& s : sections)
        {
            if (key(s) == uid)
            {
                return &s;
            }
        }
        ZV_ERROR(0x6B0E4A01, "No section with the given UID");
        return ZV_NULL;
    }
} // namespace

zvaiTraversalAnalyzer::zvaiTraversalAnalyzer()
    : m_maxPlanarAngle(1.4707963f), m_maxRelativeSlopeAngle(1.5707964f), m_userdata(0), m_baseCost(1.0f)
{
}

// These values equal the stored defaults of the class record except for m_raiseEdgeHeightLimit,
// which is 0.25 here and 1.0 there.
zvaiTraversalAnalysisSettings::zvaiTraversalAnalysisSettings()
    : m_minEdgeLength(0.1f), m_maxSectionDistance(5.0f), m_characterHeight(2.0f), m_characterRadius(0.2f),
      m_raiseEdgeHeightLimit(0.25f)
{
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
}

// A new section has no instance, and a run refuses it until set has supplied one.
zvaiTraversalAnalysisInput::Section::Section() : m_navMeshInstance(ZV_NULL), m_geometry(ZV_NULL) {}

zvaiTraversalAnalysisInput::Section::Section(const Section& other)
    : m_navMeshInstance(other.m_navMeshInstance), m_geometry(other.m_geometry),
      m_walkableBitfield(other.m_walkableBitfield), m_cuttingBitfield(other.m_cuttingBitfield)
{
    // The initializers copied bare pointers. Without these two calls both sections would share one
    // reference, and the second destructor would release it again.
    holdReference(m_navMeshInstance);
    holdReference(m_geometry);
}

zvaiTraversalAnalysisInput::Section& zvaiTraversalAnalysisInput::Section::operator=(const Section& other)
{
    set(other.m_navMeshInstance, other.m_geometry);
    m_walkableBitfield = other.m_walkableBitfield;
    m_cuttingBitfield = other.m_cuttingBitfield;
    return *this;
}

zvaiTraversalAnalysisInput::Section::~Section()
{
    dropReference(m_geometry);
    dropReference(m_navMeshInstance);
}

void zvaiTraversalAnalysisInput::Section::set(zvaiNavMeshInstance* instance, zvGeometry* geometry)
{
    // The new references are taken before the old ones are dropped, so passing in the pointers
    // already held keeps the objects alive: a count of 1 goes to 2 and back to 1. The bit fields
    // are not touched, so a caller that changes the geometry must fill them to match.
    holdReference(instance);
    holdReference(geometry);
    dropReference(m_navMeshInstance);
    dropReference(m_geometry);
    m_navMeshInstance = instance;
    m_geometry = geometry;
}

zvaiTraversalAnalysisInput::~zvaiTraversalAnalysisInput()
{
    while (!m_sections.isEmpty())
    {
        m_sections.popBack();
    }
    m_sections.clearAndDeallocate();
}

const zvaiTraversalAnalysisInput::Section* zvaiTraversalAnalysisInput::getSectionByUid(zvUint32 uid) const
{
    // A section without an instance yields ~uid, which differs from uid in every bit and so cannot
    // match: for uid 5 it yields 0xFFFFFFFA.
    return findSection(m_sections, uid,
                       [uid](const Section& s)
                       { return s.m_navMeshInstance != ZV_NULL ? s.m_navMeshInstance->getSectionUid() : ~uid; });
}

zvaiTraversalAnalysisOutput::Section::Section(const Section& other)
    : m_uid(other.m_uid), m_annotationLibrary(other.m_annotationLibrary)
{
    holdReference(m_annotationLibrary);
}

zvaiTraversalAnalysisOutput::Section& zvaiTraversalAnalysisOutput::Section::operator=(const Section& other)
{
    holdReference(other.m_annotationLibrary);
    dropReference(m_annotationLibrary);
    m_uid = other.m_uid;
    m_annotationLibrary = other.m_annotationLibrary;
    return *this;
}

zvaiTraversalAnalysisOutput::Section::~Section()
{
    dropReference(m_annotationLibrary);
}

zvaiTraversalAnalysisOutput::~zvaiTraversalAnalysisOutput()
{
    while (!m_sections.isEmpty())
    {
        m_sections.popBack();
    }
    m_sections.clearAndDeallocate();
}

const zvaiTraversalAnalysisOutput::Section* zvaiTraversalAnalysisOutput::getSectionByUid(zvUint32 uid) const
{
    return findSection(m_sections, uid, [](const Section& s) { return s.m_uid; });
}

// An output without sections passes. The loop stops at the first fault, so later sections stay
// unchecked, and the UIDs are not looked at.
bool zvaiTraversalAnalysisOutput::validate() const
{
    for (int i = 0; i < m_sections.getSize(); ++i)
    {
        const zvaiTraversalAnnotationLibrary* library = m_sections.begin()[i].m_annotationLibrary;
        if (library == ZV_NULL)
        {
            ZV_ERROR(0x6B0E4A02, "Output section " << i << " has no annotation library");
            return false;
        }
        if (!library->validate())
        {
            return false;
        }
    }
    return true;
}

zvaiTraversalAnalysis::zvaiTraversalAnalysis() : m_settings(ZV_NULL), m_input(ZV_NULL), m_output(ZV_NULL) {}

// Releases the members in reverse order of declaration, the analyzers from last to first; null
// slots are skipped.
zvaiTraversalAnalysis::~zvaiTraversalAnalysis()
{
    dropReference(m_output);
    dropReference(m_input);
    for (int i = m_analyzers.getSize() - 1; i >= 0; --i)
    {
        dropReference(m_analyzers[i]);
    }
    m_analyzers.clearAndDeallocate();
    dropReference(m_settings);
}
