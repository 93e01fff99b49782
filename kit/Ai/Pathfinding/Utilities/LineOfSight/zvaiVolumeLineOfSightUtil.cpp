/*
 * Walks a segment through the cells of loaded nav volumes and, as a separate service, turns a list
 * of cells into a short path of points. The walk starts in the start cell and at each step looks
 * for a neighbour whose shared face (the portal) the segment crosses, asking the optional edge
 * filter and adding up cost until it stands in the end cell. The smoothing puts one point on each
 * portal between consecutive cells and pulls these points towards a straight line. Both use
 * crossPortalPlane for the crossing, and neither changes the sections.
 */
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiVolumeLineOfSightUtil.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>

namespace
{
    typedef zvaiVolumeLineOfSightUtil Los;

    zvReal lane(const zvVector4f& v, int axis)
    {
        return v.getComponent(axis);
    }

    /// The axis of the portal's smallest extent; y wins over x and z over both only when strictly smaller.
    int flatAxis(const zvAabb& portal)
    {
        // Extents are compared by size. For (4, 4, 0) x first holds against y because 4 is not
        // less than 4, then z wins with 0, giving axis 2.
        zvVector4f extent;
        extent.setSub(portal.m_max, portal.m_min);
        const zvReal x = std::fabs(lane(extent, 0));
        const zvReal y = std::fabs(lane(extent, 1));
        const zvReal z = std::fabs(lane(extent, 2));
        int axis = y < x ? 1 : 0;
        if (z < (axis == 1 ? y : x))
        {
            axis = 2;
        }
        return axis;
    }

    /// The axis on which the portal has no extent at all, -1 when it has one on every axis.
    int touchingAxis(const zvAabb& portal)
    {
        // The first axis with exactly zero extent wins. A portal that is flat on two axes, such as
        // (5, 0, 0), gives 1 here and in flatAxis too, so both helpers agree on it.
        for (int a = 0; a < 3; ++a)
        {
            if (lane(portal.m_max, a) - lane(portal.m_min, a) == 0.0f)
            {
                return a;
            }
        }
        return 2;
    }

    zvReal length(const zvVector4f& a, const zvVector4f& b)
    {
        return a.distanceTo<ZV_ACCURACY_FULL>(b).getReal();
    }

    /// False when the list had to grow and could not: a line whose list lost a cell is not clear.
    [[nodiscard]] bool append(zvArray<zvaiPackedKey>* cells, bool doNotGrow, zvaiPackedKey key)
    {
        // With doNotGrow a full list just stops taking cells and the answer stays true: with room
        // for 2, a line through 4 cells keeps the first 2 and can still be clear. When a push is
        // tried, an unchanged size is the sign that it failed.
        if (cells && (!doNotGrow || cells->getSize() < cells->getCapacity()))
        {
            const int size = cells->getSize();
            cells->pushBack(key);
            return cells->getSize() != size;
        }
        return true;
    }

    // State for one call of checkLineOfSight. It keeps a reference to the caller's input, so it
    // must not outlive that call.
    struct Walk
    {
        const zvaiNavVolumeGraph::InstanceInfo* m_sections;
        int m_numSections;
        const Los::LineOfSightInput& m_input;
        // Handed by address to the filter and the modifier, so setPair has to run before enabled
        // or modified; otherwise they would see the previous step.
        zvaiNavVolumeCellPairInfo m_pair;

        // Without a filter every step is allowed.
        bool enabled(const zvaiNavVolumeInstance* instance, zvUint8 flags) const
        {
            if (m_input.m_edgeFilter == ZV_NULL)
            {
                return true;
            }
            const zvaiAstarEdgeFilter::VolumeEdgeFilterContext context = {instance, &m_input.m_agentInfo, &m_pair,
                                                                          flags};
            return m_input.m_edgeFilter->isEnabledVolumeEdge(context);
        }

        // Gives the cost of one step, not the new total; callers add it to their sum. Here a is
        // the stretch up to the entry into the next cell and b the stretch from there on. Without
        // a modifier the step costs a + b and the cost so far plays no part.
        zvReal modified(const zvaiNavVolumeInstance* instance, zvReal cost, zvReal a, zvReal b) const
        {
            if (m_input.m_costModifier == ZV_NULL)
            {
                return a + b;
            }
            const zvaiAstarCostModifier::VolumeCostModifierContext context = {
                instance,         &m_input.m_agentInfo, &m_pair,      Los::STEP_MODIFIER,
                zvSimdReal(cost), zvSimdReal(a),        zvSimdReal(b)};
            return m_input.m_costModifier->getModifiedVolumeCost(context).getReal();
        }

        // Sets every field each time, so that no edge of an earlier step lingers when a check is
        // about a single cell. Such a check passes the same cell twice with an invalid edge key
        // and a null edge.
        void setPair(zvaiPackedKey currentKey, const zvaiNavVolume::Cell* current, zvaiPackedKey adjacentKey,
                     const zvaiNavVolume::Cell* adjacent, zvaiPackedKey edgeKey, const zvaiNavVolume::Edge* edge)
        {
            m_pair.m_currentCellInfo.m_cellKey = currentKey;
            m_pair.m_currentCellInfo.m_cell = current;
            m_pair.m_adjacentCellInfo.m_cellKey = adjacentKey;
            m_pair.m_adjacentCellInfo.m_cell = adjacent;
            m_pair.m_edgeKey = edgeKey;
            m_pair.m_edge = edge;
        }
    };
} // namespace

bool zvaiVolumePathSmoothingUtil::crossPortalPlane(const zvVector4f& from, const zvVector4f& to, const zvAabb& portal,
                                                   zvReal& tOut)
{
    // Solves from + t * d = centre on the flat axis alone. From 2 to 6 with the plane at 3, d is 4
    // and t is -(2 - 3) / 4 = 0.25.
    const int axis = flatAxis(portal);
    const zvReal d = lane(to, axis) - lane(from, axis);
    // Guards the division below. tOut is left unwritten in this case, so a caller must test the
    // return value before reading it.
    if (std::fabs(d) < 1.1920929e-07f)
    {
        return false;
    }
    const zvReal centre = 0.5f * (lane(portal.m_min, axis) + lane(portal.m_max, axis));
    tOut = -(lane(from, axis) - centre) / d;
    return true;
}

bool zvaiVolumeLineOfSightUtil::checkLineOfSight(const zvArray<zvaiStreamingCollection::InstanceInfo>& sections,
                                                 const LineOfSightInput& input, zvArray<zvaiPackedKey>* visitedCellsOut,
                                                 bool doNotGrow, int* numStepsOut, zvReal* costOut)
{
    zvReal cost = 0.0f;
    int steps = 0;
    Walk walk = {sections.begin(), sections.getSize(), input, zvaiNavVolumeCellPairInfo()};
    const zvaiNavVolumeInstance* current;
    int currentCell;
    const zvaiNavVolumeInstance* endInstance;
    int endCell;
    bool result = false;
    // Both keys must resolve before anything else happens. If one does not, the answer is false
    // with 0 steps and 0 cost, and the filter is never asked.
    if (zvaiNavVolumeGraph::resolveCell(walk.m_sections, walk.m_numSections, input.m_startCellKey, current,
                                        currentCell) &&
        zvaiNavVolumeGraph::resolveCell(walk.m_sections, walk.m_numSections, input.m_endCellKey, endInstance, endCell))
    {
        // Nothing returns between here and the end of the timer; failures travel in blocked, which
        // keeps the begin and end calls paired.
        ZV_TIMER_BEGIN("TtlosCheck");
        zvVector4f direction;
        direction.setSub(input.m_endPoint, input.m_startPoint);
        zvaiPackedKey currentKey = input.m_startCellKey;
        zvaiPackedKey previousKey = ZVAI_INVALID_PACKED_KEY;
        zvVector4f currentPoint = input.m_startPoint;
        zvAabb currentAabb;
        current->getCellWorldAabb(currentCell, currentAabb);
        bool blocked = false;
        // With start and end in one cell the loop below does not run, so the filter check and the
        // cost of the straight stretch are handled here. The end-cell check after the loop still
        // follows.
        if (currentKey == input.m_endCellKey)
        {
            const zvaiNavVolume::Cell* cell = &current->getCell(currentCell);
            walk.setPair(currentKey, cell, currentKey, cell, ZVAI_INVALID_PACKED_KEY, ZV_NULL);
            const zvReal straight = length(input.m_endPoint, input.m_startPoint);
            blocked = !walk.enabled(current, STEP_MODIFIER);
            if (!blocked)
            {
                cost += walk.modified(current, 0.0f, straight, 0.0f);
            }
        }
        while (!blocked && currentKey != input.m_endCellKey)
        {
            // Tested before a step is taken: a limit of 3 lets a line through 4 cells finish, and
            // a limit of 0 leaves only the case where start and end share a cell.
            if (steps >= input.m_maxNumberOfIterations)
            {
                blocked = true;
                break;
            }
            ++steps;
            int start, count, ownedStart, ownedCount;
            zvaiNavVolumeGraph::getEdgeRange(*current, currentCell, start, count, ownedStart, ownedCount);
            bool moved = false;
            for (int i = 0; i < count + ownedCount && !moved; ++i)
            {
                // Runs through two separate edge ranges as if they were one. With count 3 and
                // ownedCount 2, i = 0 to 2 gives start + 0 to 2, and i = 3 and 4 gives ownedStart
                // + 0 and 1.
                const int e = i < count ? start + i : ownedStart + (i - count);
                const zvaiNavVolume::Edge& edge = current->getEdge(e);
                const zvaiPackedKey adjacentKey = zvaiNavVolumeGraph::getOppositeKey(*current, edge);
                const zvaiNavVolumeInstance* adjacent;
                int adjacentCell;
                // Keeps the walk from stepping straight back. A neighbour that does not resolve in
                // the given sections is passed over, not treated as a failure, since another edge
                // may still fit.
                if (adjacentKey == previousKey || !zvaiNavVolumeGraph::resolveCell(walk.m_sections, walk.m_numSections,
                                                                                   adjacentKey, adjacent, adjacentCell))
                {
                    continue;
                }
                zvAabb adjacentAabb;
                adjacent->getCellWorldAabb(adjacentCell, adjacentAabb);
                zvAabb portal;
                zvaiNavVolumeGraph::getPortal(currentAabb, adjacentAabb, portal);
                // Only a face the line moves through towards the neighbour counts.
                const int touch = touchingAxis(portal);
                // Twice the distance between the two cell centres on this axis; the halving is
                // left out because only the sign counts. For cells spanning 0 to 4 and 4 to 6 it
                // is 10 - 4 = 6, so the line must run in the positive direction. A line with no
                // movement on the axis fits neither case.
                const zvReal above = (lane(adjacentAabb.m_min, touch) + lane(adjacentAabb.m_max, touch)) -
                                     (lane(currentAabb.m_min, touch) + lane(currentAabb.m_max, touch));
                const zvReal along = lane(direction, touch);
                if (!((above > 0.0f && along > 0.0f) || (above < 0.0f && along < 0.0f)))
                {
                    continue;
                }
                zvReal t;
                // The crossing is measured on the whole segment and not from the current point, so
                // rounding does not build up from cell to cell. Since direction is the unscaled
                // end minus start, t can be used with it directly.
                if (!zvaiVolumePathSmoothingUtil::crossPortalPlane(input.m_startPoint, input.m_endPoint, portal, t) ||
                    t < 0.0f || t > 1.0f)
                {
                    continue;
                }
                zvVector4f crossing;
                crossing.setAddMul(input.m_startPoint, direction, zvSimdReal(t));
                const int flat = flatAxis(portal);
                bool inside = true;
                for (int a = 0; a < 3; ++a)
                {
                    // The flat axis is skipped because the crossing was put on that plane and
                    // could miss the exact value by rounding. The bounds are inclusive, so a line
                    // through the rim shared by two portals fits both, and the first edge in order
                    // is taken.
                    inside = inside && (a == flat || (lane(crossing, a) >= lane(portal.m_min, a) &&
                                                      lane(crossing, a) <= lane(portal.m_max, a)));
                }
                if (!inside)
                {
                    continue;
                }
                zvVector4f entry = input.m_startPoint;
                zvVector4f exit = input.m_endPoint;
                zvVector4f next = crossing;
                if (segmentIntersectsAabb(adjacentAabb, entry, exit))
                {
                    // The middle of the stretch inside the neighbour stands for the position
                    // there. If that stretch is 4 to 6 and the current point is 1, next is 5 and
                    // the two lengths are 3 and 1.
                    next.setInterpolate(entry, exit, zvSimdReal(0.5f));
                }
                else
                {
                    // Without an overlap, entry and next are both the crossing, so the second
                    // length is 0 unless this is the end cell.
                    entry = crossing;
                }
                if (adjacentKey == input.m_endCellKey)
                {
                    // Ends the measured length exactly at the goal. Going on from 5 with entry at
                    // 6 and the goal at 9 adds 1 + 3, and the total from 1 is 8, the straight
                    // distance.
                    next = input.m_endPoint;
                }
                walk.setPair(currentKey, &current->getCell(currentCell), adjacentKey, &adjacent->getCell(adjacentCell),
                             zvaiGetPackedKey(zvaiGetRuntimeIdFromPacked(currentKey), e), &edge);
                // A refusal by the filter ends the whole line: the segment crosses this face, so
                // no other edge is tried. That differs from the geometric tests above, which just
                // move on to the next edge.
                if (!walk.enabled(current, currentKey == input.m_startCellKey ? STEP_LEAVING_START : STEP_LATER))
                {
                    blocked = true;
                    break;
                }
                cost += walk.modified(current, cost, length(entry, currentPoint), length(next, entry));
                // Records the cell being left, not the one entered; the end cell is added once,
                // after its own check at the bottom.
                if (!append(visitedCellsOut, doNotGrow, currentKey))
                {
                    blocked = true;
                    break;
                }
                // These belong together: currentCell is an index within current, and the box must
                // match that cell for the next portal.
                previousKey = currentKey;
                currentKey = adjacentKey;
                current = adjacent;
                currentCell = adjacentCell;
                currentAabb = adjacentAabb;
                currentPoint = next;
                moved = true;
            }
            // No edge took the line onward, so it leaves the loaded volumes here.
            blocked = blocked || !moved;
        }
        if (!blocked)
        {
            const zvaiNavVolume::Cell* cell = &endInstance->getCell(endCell);
            walk.setPair(currentKey, cell, currentKey, cell, ZVAI_INVALID_PACKED_KEY, ZV_NULL);
            // The end cell gets a check of its own under a separate flag, with no edge in the
            // pair.
            blocked = !walk.enabled(endInstance, STEP_END_CELL);
        }
        if (!blocked)
        {
            result = append(visitedCellsOut, doNotGrow, input.m_endCellKey);
        }
        ZV_TIMER_END("Et");
    }
    // Cells gathered before the failure are dropped, so a false answer leaves no partial list.
    // Steps and cost are still written below and then cover the part that was walked.
    if (!result && visitedCellsOut)
    {
        visitedCellsOut->clear();
    }
    if (numStepsOut)
    {
        *numStepsOut = steps;
    }
    if (costOut)
    {
        *costOut = cost;
    }
    return result;
}

bool zvaiVolumePathSmoothingUtil::smoothPath(const zvArray<zvaiStreamingCollection::InstanceInfo>& sections,
                                             const zvArrayBase<zvaiPackedKey>& cells, zvaiPackedKey startCellKey,
                                             const zvVector4f& startPoint, const zvVector4f& endPoint,
                                             zvArray<zvaiPath::PathPoint>* pathOut, zvaiPath::PathPoint* blockOut,
                                             int blockCapacity)
{
    const int n = cells.getSize();
    // n cells have n - 1 portals between them, plus the start and the end: 3 cells give 4 points
    // and 2 portals. An empty list still gives the start and end points.
    const int numPoints = n > 0 ? n + 1 : 2;
    zvLocalArray<zvVector4f> points(numPoints);
    zvLocalArray<int> sectionIds(numPoints);
    zvLocalArray<zvAabb> portals(n > 1 ? n - 1 : 0);
    points.setSize(numPoints);
    sectionIds.setSize(numPoints);
    points[0] = startPoint;
    sectionIds[0] = int(startCellKey >> ZVAI_NUM_BITS_FOR_INDEX);
    zvAabb previousAabb;
    bool previousKnown = false;
    for (int k = 0; k < n; ++k)
    {
        const zvaiNavVolumeInstance* instance;
        int cell;
        zvAabb aabb;
        const bool known =
            zvaiNavVolumeGraph::resolveCell(sections.begin(), sections.getSize(), cells[k], instance, cell);
        if (known)
        {
            instance->getCellWorldAabb(cell, aabb);
        }
        if (k > 0)
        {
            zvAabb portal;
            if (known && previousKnown)
            {
                zvaiNavVolumeGraph::getPortal(previousAabb, aabb, portal);
            }
            else
            {
                // A cell no loaded section holds gives a point portal on the straight line.
                portal.m_min.setInterpolate(startPoint, endPoint, zvSimdReal(0.5f));
                portal.m_max = portal.m_min;
            }
            portals.pushBack(portal);
            // The portal's middle is the first guess. The point takes the section of the cell
            // before the portal, so the section changes only after the face is crossed.
            points[k].setInterpolate(portal.m_min, portal.m_max, zvSimdReal(0.5f));
            sectionIds[k] = int(cells[k - 1] >> ZVAI_NUM_BITS_FOR_INDEX);
        }
        previousAabb = aabb;
        // Tells the next round whether previousAabb was really filled in; for an unresolved cell
        // the box holds nothing usable.
        previousKnown = known;
    }
    points[numPoints - 1] = endPoint;
    sectionIds[numPoints - 1] = int((n > 0 ? cells[n - 1] : startCellKey) >> ZVAI_NUM_BITS_FOR_INDEX);

    // Each point is moved using its predecessor's already updated place and its successor's old
    // one, so a few sweeps spread a change along the path. The first and last points stay fixed.
    for (int sweep = 0; sweep < 3; ++sweep)
    {
        for (int i = 1; i < numPoints - 1; ++i)
        {
            const zvAabb& portal = portals[i - 1];
            zvReal t;
            if (!crossPortalPlane(points[i - 1], points[i + 1], portal, t))
            {
                // Neighbours that run parallel to the portal's plane have no crossing, so their
                // midpoint is clamped instead.
                t = 0.5f;
            }
            zvVector4f moved;
            moved.setSub(points[i + 1], points[i - 1]);
            moved.setAddMul(points[i - 1], moved, zvSimdReal(t));
            // t is not limited to 0 to 1, so this clamp is what keeps the point on its face.
            // Between (0, 0) and (4, 4) with a portal at x = 1 and y from 2 to 3, t is 0.25, the
            // point lands on (1, 1) and is moved to (1, 2).
            moved.setMax(moved, portal.m_min);
            moved.setMin(moved, portal.m_max);
            ZV_ASSERT(0x4B1D7A40,
                      moved.greaterEqual(portal.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                          moved.lessEqual(portal.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>(),
                      "portals[i-1].containsPoint(newPoint)");
            points[i] = moved;
        }
    }

    zvaiPathPointBuffer buffer;
    buffer.setStorage(pathOut, blockOut, blockCapacity);
    const zvVector4f zero = zvVector4f::getConstant<ZV_QUADREAL_0>();
    for (int i = 0; i < numPoints; ++i)
    {
        zvVector4f position = points[i];
        // Clears whatever the fourth component picked up from the input points and boxes.
        position.setComponent<3>(0.0f);
        buffer.addPoint(position, zero, sectionIds[i], 0, 0);
    }
    buffer.addInvalidPoint();
    // With an array as target this is true at once. A block passes only while its stored count is
    // below its capacity; a count equal to the capacity already gives false.
    const bool fitted = buffer.m_array != ZV_NULL || buffer.m_numStored < buffer.m_capacity;
    // Released in the reverse order of their creation, as their destructors would run.
    portals.release();
    sectionIds.release();
    points.release();
    return fitted;
}
