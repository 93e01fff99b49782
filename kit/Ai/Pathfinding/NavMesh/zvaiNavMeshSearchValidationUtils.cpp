/*
 * Judges a path request in stages: keys and points, then sections and face indices, then hidden
 * faces, and last the distance to boundary edges. validateSearchInputs drives the stages, keeps
 * one GoalState per goal and fills it through classifyFaceKey, and returns false once a stage
 * leaves no usable start or no usable goal. One good goal is enough to go on; the others are
 * dropped from the mask and the list. The boundary stage comes last because isPointNearBoundary
 * reads a face by an index that must already have been found valid, and it warns without changing
 * the answer.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshSearchValidationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>

namespace
{
    // Looks at x, y and z alone, so whatever a point carries in w cannot get it refused.
    bool hasNan3(const zvVector4f& v)
    {
        return !v.isOk<3>();
    }

    // Folds goal j into 32 bits: goals 1 and 33 both get bit 1. A mask can tell that some goal of
    // a bit passed, not which one, so the choice of goals rests on the per-goal flags.
    ZV_FORCE_INLINE zvUint32 goalBit(int j)
    {
        return 1u << (j & 31);
    }

    /// Per-goal classification; a goal with an invalid key or a NaN point stays all false.
    struct GoalState
    {
        bool m_key = false;
        bool m_point = false;
        // The last three flags come from classifyFaceKey and are nested: m_visible implies
        // m_index, and m_index implies m_loaded.
        bool m_loaded = false;
        bool m_index = false;
        bool m_visible = false;
    };

    /// The heap refused the goals' working arrays: no goal is judged valid, and the search is refused.
    bool refuseGoals(zvArray<bool>* validGoalsOut)
    {
        ZV_WARN(0x25733C12, "Search inputs not validated: memory for the goals was refused.");
        if (validGoalsOut)
        {
            // Emptied rather than left at whatever size the failed growth gave, so that no entry
            // can be taken for an answer.
            validGoalsOut->clear();
        }
        return false;
    }

    const char* const HIDDEN_HINT = " Be sure to use zvaiWorld::getDynamicQueryMediator() to select the start and goal "
                                    "face keys. These may need to be recomputed after stepping the zvaiWorld or when "
                                    "using streaming.";
} // namespace

void zvaiNavMeshSearchValidationUtils::classifyFaceKey(zvaiPackedKey key, const zvaiStreamingCollection& collection,
                                                       bool& loadedOut, bool& indexValidOut, bool& visibleOut)
{
    // All three start false, so an early return leaves the stage that failed and those after it
    // false.
    loadedOut = false;
    indexValidOut = false;
    visibleOut = false;
    ZV_ASSERT(0x583F16BC, key != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    if (key == ZVAI_INVALID_PACKED_KEY)
    {
        return;
    }
    // The section sits in the key's high bits, the face index in the low ones. A section slot can
    // exist and hold no instance, so both are tested before the pointer is followed.
    const int section = int(key >> ZVAI_NUM_BITS_FOR_INDEX);
    if (section >= collection.m_instances.getSize() || collection.m_instances[section].m_instancePtr == ZV_NULL)
    {
        return;
    }
    loadedOut = true;
    const zvaiNavMeshInstance& instance = *collection.m_instances[section].m_instancePtr;
    const int index = int(key & (ZVAI_MAX_NUM_FACES - 1));
    // Original and owned faces share one index range: with 100 original and 5 owned faces, 104 is
    // the last index accepted.
    if (index >= instance.getNumOriginalFaces() + instance.getNumOwnedFaces())
    {
        return;
    }
    indexValidOut = true;
    visibleOut = (instance.getFaceFlags(index) & zvaiNavMesh::FACE_HIDDEN) == 0;
}

// The section is checked here but the face index is not: the caller must have had it accepted by
// classifyFaceKey. The loop covers the edges of this one face, so a boundary belonging to a
// neighbouring face is not noticed, however near it is.
bool zvaiNavMeshSearchValidationUtils::isPointNearBoundary(zvReal diameter, zvaiPackedKey faceKey,
                                                           const zvaiStreamingCollection& collection,
                                                           const zvVector4f& point)
{
    ZV_ASSERT(0x583F16BC, faceKey != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    const int section = int(faceKey >> ZVAI_NUM_BITS_FOR_INDEX);
    const bool inRange = faceKey != ZVAI_INVALID_PACKED_KEY && section < collection.m_instances.getSize() &&
                         collection.m_instances[section].m_instancePtr != ZV_NULL;
    ZV_ASSERT(0x6D27937D, inRange, "sectionIdx < collection.m_instances.getSize()");
    if (!inRange)
    {
        return false;
    }
    const zvaiNavMeshInstance& instance = *collection.m_instances[section].m_instancePtr;
    const zvaiNavMesh::Face& face = instance.getFace(int(faceKey & (ZVAI_MAX_NUM_FACES - 1)));
    // Squared, so the loop needs no root. Diameter 0.8 gives radius 0.4 and a limit of 0.990025 *
    // 0.16, about 0.1584: a point 0.39 away (0.1521) is near, one 0.399 away (0.1592) is not.
    const zvReal limit = (0.995f * 0.995f) * (diameter * diameter * 0.25f);
    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
    {
        const zvaiNavMesh::Edge& edge = instance.getEdge(e);
        ZV_ASSERT(0x6AE4D2C3,
                  (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
        // An edge that leads on to a neighbour is no wall; a blocked edge counts as one although
        // it has an opposite.
        if (edge.hasOpposite() && !edge.isBlocked())
        {
            continue;
        }
        zvVector4f a, b;
        instance.getEdgePointsWorld(e, a, b);
        zvVector4f ab, ap;
        ab.setSub(b, a);
        ap.setSub(point, a);
        const zvReal l2 = ab.lengthSquared<3>().getReal();
        // t places the foot of the point on the edge and is then clamped to the edge's ends. For
        // an edge of zero length the division is avoided and the distance is taken to a.
        zvReal t = l2 > 0.0f ? ap.dot<3>(ab).getReal() / l2 : 0.0f;
        t = zvMin2(zvMax2(t, 0.0f), 1.0f);
        zvVector4f q;
        q.setAddMul(a, ab, zvSimdReal(t));
        if (q.distanceToSquared(point).getReal() < limit)
        {
            return true;
        }
    }
    return false;
}

bool zvaiNavMeshSearchValidationUtils::validateFindPathInput(const zvaiStreamingCollection& collection,
                                                             const zvaiPathfindingUtil::FindPathInput& input,
                                                             zvUint32& validGoalsMaskOut, zvArray<bool>* validGoalsOut)
{
    return validateSearchInputs(collection, input.m_startPoint, input.m_startFaceKey, input.m_goalPoints.getSize(),
                                input.m_goalPoints.begin(), input.m_goalFaceKeys.getSize(),
                                input.m_goalFaceKeys.begin(), input.m_searchParameters, input.m_agentInfo,
                                validGoalsMaskOut, validGoalsOut);
}

bool zvaiNavMeshSearchValidationUtils::validateSearchInputs(const zvaiStreamingCollection& collection,
                                                            const zvVector4f& startPoint, zvaiPackedKey startFaceKey,
                                                            int numGoalPoints, const zvVector4f* goalPoints,
                                                            int numGoalFaceKeys, const zvaiPackedKey* goalFaceKeys,
                                                            const zvaiNavMeshPathSearchParameters& searchParameters,
                                                            const zvaiAgentTraversalInfo& agentInfo,
                                                            zvUint32& validGoalsMaskOut, zvArray<bool>* validGoalsOut)
{
    // Both outputs say "no goal" before the first test, so each later return of false can leave
    // them as they are.
    validGoalsMaskOut = 0;
    if (validGoalsOut)
    {
        validGoalsOut->setSize(numGoalFaceKeys);
        // A size other than the one asked for is how refused memory shows itself.
        if (validGoalsOut->getSize() != numGoalFaceKeys)
        {
            return refuseGoals(validGoalsOut);
        }
        for (int j = 0; j < numGoalFaceKeys; ++j)
        {
            (*validGoalsOut)[j] = false;
        }
    }
    // Switches the reports, not the verdict: the gates test their conditions again, whether or not
    // anything was reported.
    const bool reports = searchParameters.m_validateInputs;
    // Goals are judged one by one: from goal 32 on the mask bits are shared. A search's few goals
    // fit on the stack; only more of them ask the heap.
    zvInplaceArray<GoalState, 16> goals;
    goals.setSize(numGoalFaceKeys);
    if (goals.getSize() != numGoalFaceKeys)
    {
        return refuseGoals(validGoalsOut);
    }
    zvUint32 keyMask = 0;
    zvUint32 pointMask = 0;
    for (int j = 0; j < numGoalFaceKeys; ++j)
    {
        goals[j] = GoalState();
        goals[j].m_key = goalFaceKeys[j] != ZVAI_INVALID_PACKED_KEY;
        // The count is tested first because there may be fewer points than keys, and goalPoints
        // must not be read past its end.
        goals[j].m_point = j < numGoalPoints && !hasNan3(goalPoints[j]);
        keyMask |= goals[j].m_key ? goalBit(j) : 0u;
        pointMask |= goals[j].m_point ? goalBit(j) : 0u;
    }
    // A goal whose point has a NaN is dropped alone; the request fails only when no goal is left.
    bool anyGoalUsable = false;
    for (int j = 0; j < numGoalFaceKeys; ++j)
    {
        // Key and point must be good in the same goal, which the two masks cannot tell. If goal 1
        // has a key but a NaN point, and goal 33 a point but no key, bit 1 is set in both masks
        // although neither goal can be used.
        anyGoalUsable |= goals[j].m_key && goals[j].m_point;
    }

    const bool startKeyValid = startFaceKey != ZVAI_INVALID_PACKED_KEY;
    if (reports)
    {
        ZV_ASSERT(0x25733C00, startKeyValid, "m_startFaceKey is invalid");
        ZV_ASSERT(0x25733C01, numGoalFaceKeys > 0, "m_goalFaceKeys is empty");
        ZV_ASSERT(0x25733C02, numGoalPoints > 0, "m_goalPoints is empty");
        if (numGoalFaceKeys > 0)
        {
            ZV_ASSERT(0x25733C03, numGoalPoints == 0 || numGoalPoints == numGoalFaceKeys,
                      "m_goalFaceKeys and m_goalPoints are different sizes");
            // When no key is valid there is one report for all of them; otherwise each bad key
            // gets its own. The loaded, index and hidden reports follow the same pattern.
            if (keyMask == 0)
            {
                ZV_ASSERT(0x25733C04, false, "m_goalFaceKeys contains no valid keys");
            }
            else
            {
                for (int j = 0; j < numGoalFaceKeys; ++j)
                {
                    ZV_ASSERT(0x25733C05, goals[j].m_key, "m_goalFaceKeys contains an invalid value");
                }
            }
        }
        ZV_ASSERT(0x25733C06, !hasNan3(startPoint), "m_startPoint contains invalid floating-point data");
        for (int j = 0; j < numGoalPoints; ++j)
        {
            ZV_ASSERT(0x25733C07, !hasNan3(goalPoints[j]), "m_goalPoints contains invalid floating-point data");
        }
        ZV_ASSERT(0x25733C08, !hasNan3(searchParameters.m_up),
                  "m_searchParameters.m_up contains invalid floating-point data");
    }
    // A NaN start or up would poison every distance of the search: they fail here too.
    if (!startKeyValid || numGoalFaceKeys == 0 || numGoalPoints == 0 || numGoalPoints != numGoalFaceKeys ||
        keyMask == 0 || !anyGoalUsable || hasNan3(startPoint) || hasNan3(searchParameters.m_up))
    {
        return false;
    }

    bool startLoaded, startIndex, startVisible;
    classifyFaceKey(startFaceKey, collection, startLoaded, startIndex, startVisible);
    zvUint32 loadedMask = 0, indexMask = 0, visibleMask = 0;
    bool anyLoaded = false, anyIndex = false, anyVisible = false;
    for (int j = 0; j < numGoalFaceKeys; ++j)
    {
        GoalState& g = goals[j];
        // A goal dropped here keeps m_visible false, and that flag alone decides its final answer.
        if (!g.m_key || !g.m_point)
        {
            continue;
        }
        classifyFaceKey(goalFaceKeys[j], collection, g.m_loaded, g.m_index, g.m_visible);
        loadedMask |= g.m_loaded ? goalBit(j) : 0u;
        indexMask |= g.m_index ? goalBit(j) : 0u;
        visibleMask |= g.m_visible ? goalBit(j) : 0u;
        anyLoaded |= g.m_loaded;
        anyIndex |= g.m_index;
        anyVisible |= g.m_visible;
    }

    if (reports)
    {
        ZV_ASSERT(0x25733C09, startLoaded, "m_startFaceKey refers to invalid/unloaded mesh instance");
        if (!anyLoaded)
        {
            ZV_ASSERT(0x25733C0A, false, "m_goalFaceKeys refers to all invalid/unloaded mesh instances");
        }
        else
        {
            for (int j = 0; j < numGoalFaceKeys; ++j)
            {
                // Goals without a key or point pass this condition, since they were reported
                // earlier and were not classified.
                ZV_ASSERT(0x25733C0B, !goals[j].m_key || !goals[j].m_point || goals[j].m_loaded,
                          "m_goalFaceKeys refers to invalid/unloaded mesh instance");
            }
        }
        ZV_ASSERT(0x25733C0C, !startLoaded || startIndex, "m_startFaceKey face index is invalid");
        if (anyLoaded)
        {
            if (!anyIndex)
            {
                ZV_ASSERT(0x25733C0D, false, "m_goalFaceKeys refers to all invalid face indexes");
            }
            else
            {
                for (int j = 0; j < numGoalFaceKeys; ++j)
                {
                    ZV_ASSERT(0x25733C0E, !goals[j].m_loaded || goals[j].m_index,
                              "m_goalFaceKeys face index is invalid");
                }
            }
        }
    }
    // A bad start ends the request, while bad goals do so only when none is left.
    if (!startLoaded || !startIndex || !anyLoaded || !anyIndex)
    {
        return false;
    }

    if (reports)
    {
        ZV_ASSERT(0x25733C0F, startVisible, "m_startFaceKey refers to a hidden face." << HIDDEN_HINT);
        if (!anyVisible)
        {
            ZV_ASSERT(0x25733C10, false, "m_goalFaceKeys refers to all hidden faces." << HIDDEN_HINT);
        }
        else
        {
            for (int j = 0; j < numGoalFaceKeys; ++j)
            {
                ZV_ASSERT(0x25733C11, !goals[j].m_index || goals[j].m_visible,
                          "m_goalFaceKeys refers to a hidden face." << HIDDEN_HINT);
            }
        }
    }
    if (!startVisible || !anyVisible)
    {
        return false;
    }

    const zvReal diameter = agentInfo.m_diameter;
    // The answer is settled by now and only warnings follow. The start face is loaded, in range
    // and visible, as isPointNearBoundary needs.
    if (isPointNearBoundary(diameter, startFaceKey, collection, startPoint))
    {
        ZV_WARN(0x6D27937E, "Start point is within the character radius of a boundary edge. This can cause "
                            "artifacts with string pulling and traversability. "
                            "zvaiNavMeshUtils::resolveEdgePenetrations can help pick safe spots on the nav mesh.");
    }
    for (int j = 0; j < numGoalFaceKeys; ++j)
    {
        if (goals[j].m_visible && isPointNearBoundary(diameter, goalFaceKeys[j], collection, goalPoints[j]))
        {
            ZV_WARN(0x6D27937F, "Goal point is within the character radius of a boundary edge. This can cause "
                                "artifacts with string pulling and traversability. "
                                "zvaiNavMeshUtils::resolveEdgePenetrations can help pick safe spots on the nav "
                                "mesh.");
        }
    }

    // A visible goal has set its bit in all five masks, so a bit is set when any goal sharing it
    // is visible. With goal 1 hidden and goal 33 visible, bit 1 is set; validGoalsOut tells the
    // two apart.
    validGoalsMaskOut = visibleMask & indexMask & loadedMask & keyMask & pointMask;
    if (validGoalsOut)
    {
        for (int j = 0; j < numGoalFaceKeys; ++j)
        {
            (*validGoalsOut)[j] = goals[j].m_visible;
        }
    }
    ZV_ASSERT(0x2A0D8211, validGoalsMaskOut != 0, "validGoalsMask != 0");
    return true;
}
