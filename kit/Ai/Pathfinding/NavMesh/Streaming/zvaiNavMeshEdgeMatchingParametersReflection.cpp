// Class record of the edge-matching tolerances, embedded by value in the
// records that hold them (the nav-mesh cutter, the generation settings). The
// AI internal library lists it in its table.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Common/Base/Math/zvMathTypes.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <cstddef>

namespace
{
    typedef zvaiNavMeshEdgeMatchingParameters Params;
    typedef zvCustomAttributesAttribute Attr;

    // Wraps the address of an attribute together with the class record that describes its type.
    // Nothing is copied, so the value must outlive the variant, which the namespace-level
    // constants below do. The const_cast is there because zvVariant holds a non-const pointer; the
    // attributes themselves are constants and must not be written through it.
    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    // The smallest positive normal float: a distance limit of 0 would match nothing.
    constexpr zvReal MIN_NORMAL = 1.175494351e-38f;

    // The first two numbers give the wide limits and the last two a narrower span within them.
    // Here the upper ends are ZV_REAL_MAX and 10, while both lower ends stay just above zero.
    constexpr zvRangeRealAttribute s_positiveDistance(MIN_NORMAL, ZV_REAL_MAX, MIN_NORMAL, 10.0f);
    // Unlike the range above, zero is allowed here: an overhang limit of 0 still accepts an edge
    // lying exactly on the other's plane.
    constexpr zvRangeRealAttribute s_distanceTo10(0.0f, ZV_REAL_MAX, 0.0f, 10.0f);
    constexpr zvRangeRealAttribute s_distanceTo1(0.0f, ZV_REAL_MAX, 0.0f, 1.0f);
    // Both spans are the full -1 to 1 because a cosine has no other values. The negative half is
    // needed: the default for climbing face normals is -0.5, which is an angle of 120 degrees.
    constexpr zvRangeRealAttribute s_cosine(-1.0f, 1.0f, -1.0f, 1.0f);
    // The upper end, 1.57, is just under a right angle in radians. The default of 1.51843643,
    // which is 87 degrees, lies inside it.
    constexpr zvRangeRealAttribute s_faceAngleRange(0.0f, 1.57f, 0.0f, 1.57f);

    // These three say what kind of quantity a number is. They are shared between fields, so
    // changing one changes every field whose attribute list names it.
    constexpr zvSemanticsAttribute s_distance = {zvSemanticsAttribute::DISTANCE};
    constexpr zvSemanticsAttribute s_cosineAngle = {zvSemanticsAttribute::COSINE_ANGLE};
    constexpr zvSemanticsAttribute s_angle = {zvSemanticsAttribute::ANGLE};

    // One text for each field that carries attributes. m_edgeParallelTolerance and the bool have
    // none and appear in the member table without an attribute record.
    constexpr zvDescriptionAttribute s_maxStepHeightText = {"The maximum vertical distance allowed between edges."};
    constexpr zvDescriptionAttribute s_maxSeparationText = {"The maximum horizontal distance allowed between edges."};
    constexpr zvDescriptionAttribute s_maxOverhangText = {"The maximum overhang allowed between edges."};
    constexpr zvDescriptionAttribute s_behindFaceText = {
        "The maximum amount that a face can be behind the opposite edge."};
    constexpr zvDescriptionAttribute s_planarText = {
        "The minimum planar alignment required when considering connecting a pair of edges."};
    constexpr zvDescriptionAttribute s_verticalText = {
        "The minimum vertical alignment required when considering connecting a pair of edges."};
    constexpr zvDescriptionAttribute s_overlapText = {
        "The minimum overlap required when considering connecting a pair of edges."};
    constexpr zvDescriptionAttribute s_horizontalEpsilonText = {"Internal Use. Horizontal traversabilty-test epsilon"};
    constexpr zvDescriptionAttribute s_verticalEpsilonText = {"Internal Use. Vertical traversabilty-test epsilon"};
    // This text and the edge alignment text below go with the two climbing limits, although their
    // wording speaks of any pair of edges. The planar and vertical texts above belong to the
    // ordinary test.
    constexpr zvDescriptionAttribute s_faceNormalText = {
        "The minimum face normal alignment required when considering connecting a pair of edges."};
    constexpr zvDescriptionAttribute s_edgeAlignmentText = {
        "The minimum edge alignment required when considering connecting a pair of edges."};
    constexpr zvDescriptionAttribute s_faceAngleText = {
        "The minimum allowed angle (in radians) between faces when considering connecting a pair of edges."};

// Each of these three macros expands to one braced entry: the attribute's name and a variant on
// its value. The name string and the class record must describe the same type, since the variant
// itself carries an untyped address and nothing here compares the two.
#define ZVAI_RANGE(R)                                                                                                  \
    Attr                                                                                                               \
    {                                                                                                                  \
        "zv.RangeReal", variant(R, zvRangeRealAttributeClass)                                                          \
    }
#define ZVAI_TEXT(T)                                                                                                   \
    Attr                                                                                                               \
    {                                                                                                                  \
        "zv.Description", variant(T, zvDescriptionAttributeClass)                                                      \
    }
#define ZVAI_SEMANTICS(S)                                                                                              \
    Attr                                                                                                               \
    {                                                                                                                  \
        "zv.Semantics", variant(S, zvSemanticsAttributeClass)                                                          \
    }
    // constinit makes the compiler reject the table unless it is initialised at compile time, so
    // it is complete before any start-up code of another source file can read it. Only the
    // addresses of the attribute class records are taken here, which is why those records may be
    // defined elsewhere.
    constinit const Attr s_maxStepHeightAttrs[] = {ZVAI_RANGE(s_positiveDistance), ZVAI_TEXT(s_maxStepHeightText),
                                                   ZVAI_SEMANTICS(s_distance)};
    constinit const Attr s_maxSeparationAttrs[] = {ZVAI_RANGE(s_positiveDistance), ZVAI_TEXT(s_maxSeparationText),
                                                   ZVAI_SEMANTICS(s_distance)};
    constinit const Attr s_maxOverhangAttrs[] = {ZVAI_RANGE(s_distanceTo10), ZVAI_TEXT(s_maxOverhangText),
                                                 ZVAI_SEMANTICS(s_distance)};
    constinit const Attr s_behindFaceAttrs[] = {ZVAI_RANGE(s_distanceTo1), ZVAI_TEXT(s_behindFaceText),
                                                ZVAI_SEMANTICS(s_distance)};
    // A cosine limit falls as the permitted angle grows: the default 0.99619472 allows about 5
    // degrees between the directions, and the cutter's 8 degrees would be about 0.990.
    constinit const Attr s_planarAttrs[] = {ZVAI_RANGE(s_cosine), ZVAI_TEXT(s_planarText),
                                            ZVAI_SEMANTICS(s_cosineAngle)};
    constinit const Attr s_verticalAttrs[] = {ZVAI_RANGE(s_cosine), ZVAI_TEXT(s_verticalText),
                                              ZVAI_SEMANTICS(s_cosineAngle)};
    // No semantics entry here or in the two epsilon lists below, so these three have two entries
    // where the others have three.
    constinit const Attr s_overlapAttrs[] = {ZVAI_RANGE(s_distanceTo1), ZVAI_TEXT(s_overlapText)};
    constinit const Attr s_horizontalEpsilonAttrs[] = {ZVAI_RANGE(s_distanceTo1), ZVAI_TEXT(s_horizontalEpsilonText)};
    constinit const Attr s_verticalEpsilonAttrs[] = {ZVAI_RANGE(s_distanceTo1), ZVAI_TEXT(s_verticalEpsilonText)};
    constinit const Attr s_faceNormalAttrs[] = {ZVAI_RANGE(s_cosine), ZVAI_TEXT(s_faceNormalText),
                                                ZVAI_SEMANTICS(s_cosineAngle)};
    constinit const Attr s_edgeAlignmentAttrs[] = {ZVAI_RANGE(s_cosine), ZVAI_TEXT(s_edgeAlignmentText),
                                                   ZVAI_SEMANTICS(s_cosineAngle)};
    // The one list marked as an angle: this limit is stored in radians, whereas the other angular
    // limits are stored as cosines.
    constinit const Attr s_faceAngleAttrs[] = {ZVAI_RANGE(s_faceAngleRange), ZVAI_TEXT(s_faceAngleText),
                                               ZVAI_SEMANTICS(s_angle)};
#undef ZVAI_SEMANTICS
#undef ZVAI_TEXT
#undef ZVAI_RANGE

    // The count beside each list is written by hand and must equal the number of its entries.
    // Adding or dropping an attribute above means changing it here too: a count that is too large
    // reads past the array, one that is too small hides the last entry.
    constinit const zvCustomAttributes s_maxStepHeight = {s_maxStepHeightAttrs, 3};
    constinit const zvCustomAttributes s_maxSeparation = {s_maxSeparationAttrs, 3};
    constinit const zvCustomAttributes s_maxOverhang = {s_maxOverhangAttrs, 3};
    constinit const zvCustomAttributes s_behindFace = {s_behindFaceAttrs, 3};
    constinit const zvCustomAttributes s_planar = {s_planarAttrs, 3};
    constinit const zvCustomAttributes s_vertical = {s_verticalAttrs, 3};
    // Two entries, range and text, as in the two epsilon records that follow.
    constinit const zvCustomAttributes s_overlap = {s_overlapAttrs, 2};
    constinit const zvCustomAttributes s_horizontalEpsilon = {s_horizontalEpsilonAttrs, 2};
    constinit const zvCustomAttributes s_verticalEpsilon = {s_verticalEpsilonAttrs, 2};
    constinit const zvCustomAttributes s_faceNormal = {s_faceNormalAttrs, 3};
    constinit const zvCustomAttributes s_edgeAlignment = {s_edgeAlignmentAttrs, 3};
    constinit const zvCustomAttributes s_faceAngle = {s_faceAngleAttrs, 3};

    // Lists the fields in the order in which the struct declares them, thirteen reals and then the
    // bool, which together fill the 56 bytes the header asserts. A field added to the struct needs
    // a row here and, below, a default. The last two rows stop after the type because they have no
    // attributes.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Params, m_maxStepHeight, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_maxStepHeight),
        ZV_MEMBER(Params, m_maxSeparation, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_maxSeparation),
        ZV_MEMBER(Params, m_maxOverhang, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_maxOverhang),
        ZV_MEMBER(Params, m_behindFaceTolerance, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_behindFace),
        ZV_MEMBER(Params, m_cosPlanarAlignmentAngle, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_planar),
        ZV_MEMBER(Params, m_cosVerticalAlignmentAngle, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_vertical),
        ZV_MEMBER(Params, m_minEdgeOverlap, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_overlap),
        ZV_MEMBER(Params, m_edgeTraversibilityHorizontalEpsilon, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_horizontalEpsilon),
        ZV_MEMBER(Params, m_edgeTraversibilityVerticalEpsilon, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_verticalEpsilon),
        ZV_MEMBER(Params, m_cosClimbingFaceNormalAlignmentAngle, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_faceNormal),
        ZV_MEMBER(Params, m_cosClimbingEdgeAlignmentAngle, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_edgeAlignment),
        ZV_MEMBER(Params, m_minAngleBetweenFaces, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_faceAngle),
        ZV_MEMBER(Params, m_edgeParallelTolerance, REAL, VOID),
        ZV_MEMBER(Params, m_useSafeEdgeTraversibilityHorizontalEpsilon, BOOL, VOID),
    };

    // A file written without a member loads it with these values; the bool starts false.
    constexpr auto s_defaults = zvReflect::defaults(
        s_members, ZV_DEFAULT_VALUE(Params, m_maxStepHeight, 0.5f), ZV_DEFAULT_VALUE(Params, m_maxSeparation, 0.1f),
        ZV_DEFAULT_VALUE(Params, m_maxOverhang, 0.01f), ZV_DEFAULT_VALUE(Params, m_behindFaceTolerance, 0.0001f),
        ZV_DEFAULT_VALUE(Params, m_cosPlanarAlignmentAngle, 0.99619472f),
        ZV_DEFAULT_VALUE(Params, m_cosVerticalAlignmentAngle, 0.5f), ZV_DEFAULT_VALUE(Params, m_minEdgeOverlap, 0.02f),
        ZV_DEFAULT_VALUE(Params, m_edgeTraversibilityHorizontalEpsilon, 0.01f),
        ZV_DEFAULT_VALUE(Params, m_edgeTraversibilityVerticalEpsilon, 0.01f),
        ZV_DEFAULT_VALUE(Params, m_cosClimbingFaceNormalAlignmentAngle, -0.5f),
        ZV_DEFAULT_VALUE(Params, m_cosClimbingEdgeAlignmentAngle, 0.99619472f),
        ZV_DEFAULT_VALUE(Params, m_minAngleBetweenFaces, 1.51843643f),
        ZV_DEFAULT_VALUE(Params, m_edgeParallelTolerance, 0.00001f),
        ZV_DEFAULT_ZERO(Params, m_useSafeEdgeTraversibilityHorizontalEpsilon));
} // namespace

// Joins the member table and the defaults into the class record. It stands outside the unnamed
// namespace because the header declares the record extern for other source files, while the tables
// it refers to stay private to this one.
ZV_CLASS_RECORD(zvaiNavMeshEdgeMatchingParameters, Params, ZV_NULL, 9, 0, ZV_NULL, s_members, &s_defaults);

// A plain record: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_CONSTANT(zvaiNavMeshEdgeMatchingParameters, Params, ZV_NULL, zvCleanupInPlace<Params>);
