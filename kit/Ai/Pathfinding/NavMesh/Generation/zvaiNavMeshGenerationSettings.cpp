/*
 * Holds the parameters of nav-mesh generation, copies them with a report of failed allocations,
 * and answers which value applies at a given place or for a given material. The lookups for slope,
 * character width, edge matching and simplification go through findOverrideIndex, where the first
 * matching entry of m_overrideSettings wins, and fall back to the general member when it finds
 * none. The order of the entries is therefore part of the settings. Carvers, painters and the
 * volumes of override entries are reference counted, and the add methods hand the reference of a
 * new object to its array.
 */
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>

#include <Ai/Pathfinding/Common/zvaiCountedReference.h>
#include <Ai/Pathfinding/Utilities/Serialize/ValidateRange/zvaiValidateRange.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvaiNavMeshGenerationSettings Settings;

    // Copies an array so that a failed allocation leaves the target as it was: larger storage is
    // first reserved in a separate array and swapped in once that worked.
    template <typename T> zvResult copyPlain(zvArray<T>& target, const zvArray<T>& source)
    {
        // Without this test the clear below would empty the source as well.
        if (&target == &source)
        {
            return ZV_SUCCESS;
        }
        // A target with capacity 8 takes 5 elements in its present storage. One with capacity 3
        // gets new storage for 5, and the old storage leaves with the local array.
        if (target.getCapacity() < source.getSize())
        {
            zvArray<T> grown;
            if (grown.reserveExactly(source.getSize()).isFailure())
            {
                return ZV_FAILURE;
            }
            target.swap(grown);
        }
        target.clear();
        target.append(source.begin(), source.getSize());
        return ZV_SUCCESS;
    }

    /// The array takes the new object's only reference; an object the array has no room for is released.
    template <typename T> void appendOnlyReference(zvArray<const T*>& objects, T* object)
    {
        if (object == ZV_NULL)
        {
            return;
        }
        // The result of the push shows in the size alone: if it did not grow, the array did not
        // take the object and the reference would otherwise be lost.
        const int before = objects.getSize();
        objects.pushBack(object);
        if (objects.getSize() == before)
        {
            object->removeReference();
        }
    }

    /// cos 89.9 degrees: a steeper limit behaves as this one, so a vertical face is never walkable.
    constexpr zvReal MIN_COS_SLOPE = 0.0017453284f;
} // namespace

zvaiNavMeshGenerationSettings::OverrideSettings::OverrideSettings()
    : m_volume(ZV_NULL), m_material(-1), m_characterWidthUsage(BLOCK_EDGES), m_maxWalkableSlope(1.0471976f)
{
}

// The volume must be null before assign runs, because assign replaces a counted pointer and would
// otherwise treat an uninitialised value as a reference to give up.
zvaiNavMeshGenerationSettings::OverrideSettings::OverrideSettings(const OverrideSettings& other)
    : m_volume(ZV_NULL), m_material(-1), m_characterWidthUsage(BLOCK_EDGES), m_maxWalkableSlope(1.0471976f)
{
    assign(other);
}

zvaiNavMeshGenerationSettings::OverrideSettings::~OverrideSettings()
{
    // Replacing the volume with null gives back the reference this entry holds.
    zvaiReplaceCounted(m_volume, static_cast<const zvaiVolume*>(ZV_NULL));
}

zvResult zvaiNavMeshGenerationSettings::OverrideSettings::assign(const OverrideSettings& other)
{
    if (this == &other)
    {
        return ZV_SUCCESS;
    }
    // The volume is shared and not cloned, so both entries hold a reference to the same object
    // afterwards.
    zvaiReplaceCounted(m_volume, other.m_volume);
    m_material = other.m_material;
    m_characterWidthUsage = other.m_characterWidthUsage;
    m_maxWalkableSlope = other.m_maxWalkableSlope;
    m_edgeMatchingParams = other.m_edgeMatchingParams;
    // The one step here that reports failure comes last, so the other members are already copied
    // when it fails.
    return m_simplificationSettings.assign(other.m_simplificationSettings);
}

// Fills the entry with the general values but clears what it is matched by: no volume, and
// material -1. The entry needs a volume or a material of its own before it stands for a particular
// place or surface.
zvResult
zvaiNavMeshGenerationSettings::OverrideSettings::initFromSettings(const zvaiNavMeshGenerationSettings& settings)
{
    zvaiReplaceCounted(m_volume, static_cast<const zvaiVolume*>(ZV_NULL));
    m_material = -1;
    m_characterWidthUsage = settings.m_characterWidthUsage;
    m_maxWalkableSlope = settings.m_maxWalkableSlope;
    m_edgeMatchingParams = settings.m_edgeMatchingParams;
    return m_simplificationSettings.assign(settings.m_simplificationSettings);
}

// Sets the tolerances listed here to zero and leaves the other simplification members as they are.
// Calling it before initFromSettings or assign has no lasting effect, as both overwrite these
// values.
void zvaiNavMeshGenerationSettings::OverrideSettings::disableShrinkAndBorderSimplification()
{
    m_characterWidthUsage = NONE;
    zvaiNavMeshSimplificationSettings& s = m_simplificationSettings;
    s.m_maxBorderSimplifyArea = 0.0f;
    s.m_maxConcaveBorderSimplifyArea = 0.0f;
    s.m_holeReplacementArea = 0.0f;
    s.m_maxLoopShrinkFraction = 0.0f;
    s.m_maxBorderHeightError = 0.0f;
    s.m_maxBorderDistanceError = 0.0f;
    s.m_maxSharedVertexHorizontalError = 0.0f;
    s.m_maxSharedVertexVerticalError = 0.0f;
    s.m_maxBoundaryVertexHorizontalError = 0.0f;
    s.m_maxBoundaryVertexVerticalError = 0.0f;
}

zvaiNavMeshGenerationSettings::RegionPruningSettings::RegionPruningSettings()
    : m_minRegionArea(5.0f), m_minDistanceToSeedPoints(1.0f), m_borderPreservationTolerance(0.1f),
      m_preserveVerticalBorderRegions(false), m_pruneBeforeTriangulation(true)
{
}

zvResult zvaiNavMeshGenerationSettings::RegionPruningSettings::assign(const RegionPruningSettings& other)
{
    m_minRegionArea = other.m_minRegionArea;
    m_minDistanceToSeedPoints = other.m_minDistanceToSeedPoints;
    m_borderPreservationTolerance = other.m_borderPreservationTolerance;
    m_preserveVerticalBorderRegions = other.m_preserveVerticalBorderRegions;
    m_pruneBeforeTriangulation = other.m_pruneBeforeTriangulation;
    // If this copy fails, the numbers and switches above are already the new ones while the seed
    // points are still the old ones.
    return copyPlain(m_regionSeedPoints, other.m_regionSeedPoints);
}

// Gives the tolerance for each axis. Unless vertical border regions are preserved, the part along
// up is taken out, which needs a unit up vector.
zvVector4f
zvaiNavMeshGenerationSettings::RegionPruningSettings::getBorderPreservationTolerance(const zvVector4f& up) const
{
    const zvReal t = m_borderPreservationTolerance;
    if (m_preserveVerticalBorderRegions)
    {
        return zvVector4f(t, t, t, t);
    }
    // With t = 0.1 and up = (0, 0, 1, 0), s is 0.1 and the result is (0.1, 0.1, 0, 0.1): no
    // tolerance along the height.
    const zvReal s = t * (up.getComponent<0>() + up.getComponent<1>() + up.getComponent<2>());
    return zvVector4f(t - s * up.getComponent<0>(), t - s * up.getComponent<1>(), t - s * up.getComponent<2>(),
                      t - s * up.getComponent<3>());
}

zvaiNavMeshGenerationSettings::zvaiNavMeshGenerationSettings()
    : m_characterHeight(1.75f), m_up(0.0f, 0.0f, 1.0f, 0.0f), m_quantizationGridSize(0.0078125f),
      m_maxWalkableSlope(1.0471976f), m_triangleWinding(WINDING_CCW), m_degenerateAreaThreshold(0.0f),
      m_degenerateWidthThreshold(0.005f), m_convexThreshold(0.1f), m_maxNumEdgesPerFace(255),
      m_edgeMatchingMetric(ORDER_BY_DISTANCE), m_edgeConnectionIterations(2), m_painterOverlapCallback(ZV_NULL),
      m_defaultConstructionProperties(MATERIAL_WALKABLE_AND_CUTTING), m_fixupOverlappingTriangles(true),
      m_weldInputVertices(true), m_weldThreshold(0.01f), m_minCharacterWidth(0.0f), m_characterWidthUsage(BLOCK_EDGES),
      m_enableSimplification(true), m_carvedMaterialDeprecated(zvInt32(0x8FFFFFFFu)),
      m_carvedCuttingMaterialDeprecated(zvInt32(0x8FFFFFFEu)), m_setBestFaceCenters(true),
      m_checkEdgeGeometryConsistency(false), m_saveInputSnapshot(false)
{
    m_boundsAabb.setEmpty();
}

// Sets no defaults of its own, unlike the constructor above, and hands the flag on to the pruning
// and simplification settings.
zvaiNavMeshGenerationSettings::zvaiNavMeshGenerationSettings(zvFinishFlag flag)
    : zvReferencedObject(), m_regionPruningSettings(flag), m_simplificationSettings(flag)
{
}

zvaiNavMeshGenerationSettings::~zvaiNavMeshGenerationSettings()
{
    // An entry may hold a reference to a volume, which its destructor gives back, so the entries
    // are removed one at a time.
    while (m_overrideSettings.getSize() > 0)
    {
        m_overrideSettings.popBack();
    }
    zvaiReleaseAllCounted(m_painters);
    zvaiReleaseAllCounted(m_carvers);
}

// Carries on after most failures, so that as much as possible is copied, and reports them together
// at the end. On failure the object can hold a mix of old and new values.
zvResult zvaiNavMeshGenerationSettings::assign(const zvaiNavMeshGenerationSettings& other)
{
    if (this == &other)
    {
        return ZV_SUCCESS;
    }
    bool ok = true;
    m_characterHeight = other.m_characterHeight;
    m_up = other.m_up;
    m_quantizationGridSize = other.m_quantizationGridSize;
    m_maxWalkableSlope = other.m_maxWalkableSlope;
    m_triangleWinding = other.m_triangleWinding;
    m_degenerateAreaThreshold = other.m_degenerateAreaThreshold;
    m_degenerateWidthThreshold = other.m_degenerateWidthThreshold;
    m_convexThreshold = other.m_convexThreshold;
    m_maxNumEdgesPerFace = other.m_maxNumEdgesPerFace;
    m_edgeMatchingParams = other.m_edgeMatchingParams;
    m_edgeMatchingMetric = other.m_edgeMatchingMetric;
    m_edgeConnectionIterations = other.m_edgeConnectionIterations;
    // The call stands to the left of the && so that it runs even when an earlier step has failed.
    ok = m_regionPruningSettings.assign(other.m_regionPruningSettings).isSuccess() && ok;
    m_wallClimbingSettings = other.m_wallClimbingSettings;
    m_boundsAabb = other.m_boundsAabb;
    ok = zvaiShareCounted(m_carvers, other.m_carvers).isSuccess() && ok;
    ok = zvaiShareCounted(m_painters, other.m_painters).isSuccess() && ok;
    m_painterOverlapCallback = other.m_painterOverlapCallback;
    m_defaultConstructionProperties = other.m_defaultConstructionProperties;
    ok = copyPlain(m_materialMap, other.m_materialMap).isSuccess() && ok;
    m_fixupOverlappingTriangles = other.m_fixupOverlappingTriangles;
    m_overlappingTrianglesSettings = other.m_overlappingTrianglesSettings;
    m_weldInputVertices = other.m_weldInputVertices;
    m_weldThreshold = other.m_weldThreshold;
    m_minCharacterWidth = other.m_minCharacterWidth;
    m_characterWidthUsage = other.m_characterWidthUsage;
    m_enableSimplification = other.m_enableSimplification;
    ok = m_simplificationSettings.assign(other.m_simplificationSettings).isSuccess() && ok;
    m_carvedMaterialDeprecated = other.m_carvedMaterialDeprecated;
    m_carvedCuttingMaterialDeprecated = other.m_carvedCuttingMaterialDeprecated;
    m_setBestFaceCenters = other.m_setBestFaceCenters;
    m_checkEdgeGeometryConsistency = other.m_checkEdgeGeometryConsistency;
    m_saveInputSnapshot = other.m_saveInputSnapshot;
    m_snapshotFilename = other.m_snapshotFilename;
    // A refused copy leaves the name empty.
    ok = m_snapshotFilename.getLength() == other.m_snapshotFilename.getLength() && ok;

    const int n = other.m_overrideSettings.getSize();
    // Surplus entries go first, shared positions are assigned in place, and the rest is appended.
    // From 5 entries to 3, two are popped and three assigned; from 2 to 4, two are assigned and
    // two appended.
    while (m_overrideSettings.getSize() > n)
    {
        m_overrideSettings.popBack();
    }
    const int common = m_overrideSettings.getSize();
    for (int i = 0; i < common; ++i)
    {
        ok = m_overrideSettings[i].assign(other.m_overrideSettings[i]).isSuccess() && ok;
    }
    // Room for all entries is made before the first push. If that fails, the entries in shared
    // positions are already updated and the further ones are absent.
    if (m_overrideSettings.reserve(n).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = common; i < n; ++i)
    {
        m_overrideSettings.pushBack(other.m_overrideSettings[i]);
    }
    return ok ? ZV_SUCCESS : ZV_FAILURE;
}

void zvaiNavMeshGenerationSettings::addMaterialConstructionPair(int materialIndex, zvUint32 flags)
{
    // A material that is already listed is not looked for; its second pair simply follows the
    // first.
    m_materialMap.pushBack(MaterialConstructionPair{materialIndex, flags});
}

void zvaiNavMeshGenerationSettings::addCarver(const zvaiVolume* volume, bool erodeEdges)
{
    zvaiCarver* carver = new zvaiCarver(volume);
    if (carver != ZV_NULL)
    {
        // Must come before the hand-over: the array keeps the carver as const, and the carver may
        // already be released if the array had no room.
        carver->setErodeEdges(erodeEdges);
        appendOnlyReference(m_carvers, carver);
    }
}

void zvaiNavMeshGenerationSettings::addMaterialPainter(int material, const zvaiVolume* volume)
{
    // A failed allocation arrives as null, which the helper ignores, so no test is needed here.
    appendOnlyReference(m_painters, new zvaiMaterialPainter(material, volume));
}

void zvaiNavMeshGenerationSettings::addMaterialSimplificationOverride(int material,
                                                                      const zvaiNavMeshSimplificationSettings& settings)
{
    // Reserving first means the new slot below is certain to exist; without room the settings stay
    // unchanged.
    if (m_overrideSettings.reserve(m_overrideSettings.getSize() + 1).isFailure())
    {
        return;
    }
    // The array hands out raw slots.
    OverrideSettings& entry = *::new (static_cast<void*>(m_overrideSettings.expandBy(1))) OverrideSettings;
    // The volume stays null, so the entry is matched by material. Its slope, width usage and edge
    // matching keep the OverrideSettings defaults and not this object's general values, and
    // lookups for this material return those too.
    entry.m_material = material;
    entry.m_simplificationSettings.assign(settings);
}

// Returns the first entry that applies, or -1. An entry with a volume is judged by its volume
// alone and its material is ignored. If entry 0 has material 3 and a volume that contains none of
// the points, and entry 1 has material 3 and no volume, a query for material 3 gives 1.
int zvaiNavMeshGenerationSettings::findOverrideIndex(const zvArrayBase<zvVector4f>& points, int materialA,
                                                     int materialB, bool useMaterials) const
{
    for (int i = 0; i < m_overrideSettings.getSize(); ++i)
    {
        const OverrideSettings& entry = m_overrideSettings[i];
        if (entry.m_volume != ZV_NULL)
        {
            // One point inside is enough, and the search stops there. Without points, an entry
            // with a volume cannot match.
            for (int j = 0; j < points.getSize(); ++j)
            {
                // One bit in a word of our own: the lookup allocates nothing.
                zvUint32 word = 0;
                zvBitField inside;
                inside.m_storage.m_words.setDataUserFree(&word, 1, 1);
                inside.m_storage.m_numBits = 1;
                entry.m_volume->calcPointsInside(&points[j], 1, inside);
                if (inside.get(0) != 0)
                {
                    return i;
                }
            }
        }
        else if (useMaterials && (entry.m_material == materialA || entry.m_material == materialB))
        {
            return i;
        }
    }
    return -1;
}

zvaiNavMeshGenerationSettings::CharacterWidthUsage
zvaiNavMeshGenerationSettings::getCharacterWidthUsage(const zvVector4f& point, int material) const
{
    // Wraps the caller's point as an array of one without copying it. The cast serves the array's
    // constructor; the lookup takes the array as const.
    const zvArray<zvVector4f> one(const_cast<zvVector4f*>(&point), 1, 1);
    const int i = findOverrideIndex(one, material, material, true);
    return CharacterWidthUsage(i < 0 ? m_characterWidthUsage : m_overrideSettings[i].m_characterWidthUsage);
}

zvReal zvaiNavMeshGenerationSettings::getMaxWalkableSlope(const zvArrayBase<zvVector4f>& points, int material) const
{
    const int i = findOverrideIndex(points, material, material, true);
    return i < 0 ? m_maxWalkableSlope : m_overrideSettings[i].m_maxWalkableSlope;
}

// Compares cosines instead of angles, so both the normal and up must be unit vectors. A limit of
// 1.0471976 radians is 60 degrees with cosine 0.5: a face tilted by 45 degrees gives 0.707 and
// passes, one tilted by 70 degrees gives 0.342 and fails.
bool zvaiNavMeshGenerationSettings::isWalkableSlope(const zvVector4f& normal, const zvArrayBase<zvVector4f>& points,
                                                    int material) const
{
    const zvReal slope = getMaxWalkableSlope(points, material);
    // A negative limit counts by its size. A limit of 2 radians has cosine -0.416, which the next
    // step raises to MIN_COS_SLOPE, so faces turned downwards still fail.
    const zvReal cosSlope = zvMath::cos(zvSimdReal::fromFloat(slope < 0.0f ? -slope : slope)).getReal();
    const zvReal threshold = cosSlope > MIN_COS_SLOPE ? cosSlope : MIN_COS_SLOPE;
    return m_up.dot<3>(normal).getReal() >= threshold;
}

// An entry for either material applies, and the order of the two does not matter. The returned
// reference points into this object and can dangle once the override entries change.
const zvaiNavMeshEdgeMatchingParameters&
zvaiNavMeshGenerationSettings::getEdgeMatchingParameters(const zvArrayBase<zvVector4f>& points, int materialA,
                                                         int materialB) const
{
    const int i = findOverrideIndex(points, materialA, materialB, true);
    return i < 0 ? m_edgeMatchingParams : m_overrideSettings[i].m_edgeMatchingParams;
}

const zvaiNavMeshSimplificationSettings&
zvaiNavMeshGenerationSettings::getSimplificationSettings(const zvArrayBase<zvVector4f>& points, int material) const
{
    const int i = findOverrideIndex(points, material, material, true);
    return i < 0 ? m_simplificationSettings : m_overrideSettings[i].m_simplificationSettings;
}

// Combines a volume lookup with an entry the caller already knows of. Entries chosen by material
// are left out of the lookup and can come in through the hint alone; a negative hint means there
// is none.
const zvaiNavMeshSimplificationSettings&
zvaiNavMeshGenerationSettings::getSimplificationSettingsForFaces(const zvArrayBase<zvVector4f>& points,
                                                                 int overrideIndexHint) const
{
    int hint = overrideIndexHint;
    if (hint >= m_overrideSettings.getSize())
    {
        ZV_WARN(0x3C5E7A11, "Override index hint " << hint << " is past the " << m_overrideSettings.getSize()
                                                   << " override entries; it is ignored.");
        hint = -1;
    }
    const int found = findOverrideIndex(points, -1, -1, false);
    if (found < 0 && hint < 0)
    {
        return m_simplificationSettings;
    }
    // The lower index wins, in keeping with the first-match rule. Found 3 with hint 1 gives entry
    // 1; found -1 with hint 2 makes lower -1, so entry 2 is used.
    const int lower = found < hint ? found : hint;
    const int higher = found < hint ? hint : found;
    return m_overrideSettings[lower >= 0 ? lower : higher].m_simplificationSettings;
}

bool zvaiNavMeshGenerationSettings::isMaterialWalkable(int material, const zvaiMaterialFlagsMap& flags) const
{
    // The index is made unsigned at 32 bits before it is widened, so material -1 looks up
    // 0xFFFFFFFF and not a key with all 64 bits set. The map's keys must be built the same way. A
    // material missing from the map gets the default properties.
    return (flags.getWithDefault(zvUint64(zvUint32(material)), m_defaultConstructionProperties) & MATERIAL_WALKABLE) !=
           0;
}

bool zvaiNavMeshGenerationSettings::isMaterialCutting(int material, const zvaiMaterialFlagsMap& flags) const
{
    // Same key and same default as the walkable test; the two flags are independent, so a material
    // can have both or neither.
    return (flags.getWithDefault(zvUint64(zvUint32(material)), m_defaultConstructionProperties) & MATERIAL_CUTTING) !=
           0;
}

void zvaiNavMeshGenerationSettings::validateRanges() const
{
    // Nothing comes back to the caller, so this cannot serve as a test of whether the settings are
    // usable.
    zvaiValidateRange::validateObject(this, *zvaiNavMeshGenerationSettings_staticClass());
}
