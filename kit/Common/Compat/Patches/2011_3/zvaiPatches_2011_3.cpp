/*
 * Upgrades AI objects for set 09, above all by turning edges that lead into other sections into
 * connections filed in streaming sets, keyed by two section uids. Graphs and volumes share
 * moveExternalEdgesToStreamingSets, driven by a table of member names; nav meshes have their own
 * loop, because their edges carry the opposite uid themselves and stay in place. Both paths take a
 * set from findOrAddStreamingSet, its array from connectionsOf and a new entry from appendStruct,
 * in that order. The remaining functions pack up vectors, derive types from flags, and copy or
 * reset values.
 */
#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <cstring>
#include <limits>

using zvPatchUtil::check;
using zvPatchUtil::KIND_ARRAY;
using zvPatchUtil::KIND_INT;
using zvPatchUtil::KIND_OBJECT;
using zvPatchUtil::KIND_REAL;
using zvPatchUtil::KIND_REALS;
using zvPatchUtil::KIND_STRUCT;

namespace
{
    /// Member names of the two modes of the external-edge move.
    struct EdgeMoveNames
    {
        // Passed to check and used in every report of the move.
        const char* function;
        // Array whose entries each own a run of edges.
        const char* elements;
        // Index of the first edge in an element's run; the length is read from numEdges in both
        // modes.
        const char* firstEdge;
        // This and the next two are members of an externalEdges entry: the owning element, the
        // index into edges, and the uid of the section the edge leads to.
        const char* externalElement;
        const char* externalEdge;
        const char* externalUid;
        // Edge member that holds the opposite element; the move sets it to -1 to mark the edge for
        // removal.
        const char* target;
        // Array inside a streaming set that takes the connections; the next two names are the
        // members of one connection.
        const char* connections;
        const char* connectionOwn;
        const char* connectionOpposite;
        /// Null when the mode moves no further member.
        const char* cost;
    };

    // The two nodeIndex entries belong to different structs, the external edge and the connection.
    const EdgeMoveNames s_graphNames = {"zvaiDirectedGraphExplicitCost_5_to_6",
                                        "nodes",
                                        "edgeStartIndex",
                                        "nodeIndex",
                                        "edgeKey",
                                        "targetUid",
                                        "target",
                                        "graphConnections",
                                        "nodeIndex",
                                        "oppositeNodeIndex",
                                        "cost"};
    // The values must follow the field order of EdgeMoveNames: all are strings, so a swapped pair
    // would still compile.
    const EdgeMoveNames s_volumeNames = {"zvaiNavVolume_9_to_10",
                                         "cells",
                                         "startEdgeIndex",
                                         "cellIndex",
                                         "edgeIndex",
                                         "oppositeUid",
                                         "oppositeCell",
                                         "volumeConnections",
                                         "cellIndex",
                                         "oppositeCellIndex",
                                         ZV_NULL};

    /// One report per object: a damaged object would otherwise flood the log.
    class OnceReporter
    {
    public:
        explicit OnceReporter(const char* function) : m_function(function), m_done(false) {}
        // The first report wins, whatever member it names; later problems of the same object are
        // dropped while the caller carries on.
        void operator()(const char* member, const char* problem)
        {
            if (!m_done)
            {
                zvPatchUtil::reportBadValue(m_function, member, problem);
                m_done = true;
            }
        }

    private:
        // Borrowed, not copied: the text must outlive the reporter, which holds for the string
        // literals passed here.
        const char* m_function;
        bool m_done;
    };

    bool inRange(zvInt64 index, int size)
    {
        // With size 0 every index is rejected.
        return index >= 0 && index < size;
    }

    /// Appends one element to the struct array and returns it when its class
    /// declares the members; else the array keeps its size and the result is
    /// null.
    zvDataObject appendStruct(const zvDataArray& arr, const char* fn, std::initializer_list<zvPatchUtil::Need> needs)
    {
        const int n = arr.getSize();
        // The sum is made in 64 bits, so it cannot overflow before it is compared with the limit.
        if (!zvPatchUtil::checkSize(zvInt64(n) + 1, fn, "a connection array", zvPatchUtil::MAX_INDEXED))
        {
            return zvDataObject();
        }
        // The array has to grow first, because the members are checked on a real element and an
        // empty array has none.
        arr.setSize(n + 1);
        zvDataObject added = arr[n].asObject();
        if (!check(added, fn, needs))
        {
            added = zvDataObject();
            arr.setSize(n);
        }
        return added;
    }

    /// The connection array of a fresh or found streaming set, or a null
    /// array when the set's class does not fit.
    zvDataArray connectionsOf(const zvDataArray& sets, int index, const char* fn, const char* connections)
    {
        const zvDataObject set = sets[index].asObject();
        if (!check(set, fn, {{connections, KIND_ARRAY, 0}}))
        {
            return zvDataArray();
        }
        const zvDataArray arr = set[connections].asArray();
        // A wrong element kind gives the same null array as a missing member, so callers need a
        // single isNull test.
        return zvPatchUtil::checkElements(arr, fn, connections, KIND_STRUCT) ? arr : zvDataArray();
    }

    /// True when every element of the struct array declares the members (they
    /// share one class, so the first tells); an empty array passes.
    bool checkStructArray(const zvDataArray& arr, const char* fn, const char* member,
                          std::initializer_list<zvPatchUtil::Need> needs)
    {
        if (!zvPatchUtil::checkElements(arr, fn, member, KIND_STRUCT))
        {
            return false;
        }
        return arr.getSize() == 0 || check(arr[0].asObject(), fn, needs);
    }

    // Works in two passes. The first files a connection for each valid external edge and marks
    // that edge with -1; the second squeezes marked edges out of each element's run. A connection
    // stores element indices but no edge index, so shifting edges in the second pass does not
    // invalidate it.
    void moveExternalEdgesToStreamingSets(zvDataObject& obj, const EdgeMoveNames& names)
    {
        const char* fn = names.function;
        if (!check(obj, fn,
                   {{"sectionUid", KIND_INT, 0},
                    {"edges", KIND_ARRAY, 0},
                    {"externalEdges", KIND_ARRAY, 0},
                    {"streamingSets", KIND_ARRAY, 0},
                    {names.elements, KIND_ARRAY, 0}}))
        {
            return;
        }
        // Uids are cut to 32 bits here and for each external edge, so signed and unsigned storage
        // of one uid compare equal.
        const zvInt32 own = zvInt32(obj["sectionUid"].asInt());
        const zvDataArray edges = obj["edges"].asArray();
        const zvDataArray external = obj["externalEdges"].asArray();
        const zvDataArray sets = obj["streamingSets"].asArray();
        const zvDataArray elements = obj[names.elements].asArray();
        if (!checkStructArray(edges, fn, "edges", {{names.target, KIND_INT, 0}}))
        {
            return;
        }
        // Moved whatever their type.
        for (const char* moved : {"flags", names.cost})
        {
            // An empty edges array is not asked for these members, as no edge will be touched; a
            // null cost skips the test.
            if (moved && edges.getSize() > 0 && edges.getClass().getMemberIndexByName(moved) < 0)
            {
                zvPatchUtil::reportBadValue(fn, moved, "is missing");
                return;
            }
        }
        // The object's own arrays are all checked before the first write, so an error found here
        // leaves the object unchanged.
        if (!checkStructArray(external, fn, "externalEdges",
                              {{names.externalElement, KIND_INT, 0},
                               {names.externalEdge, KIND_INT, 0},
                               {names.externalUid, KIND_INT, 0}}) ||
            !checkStructArray(elements, fn, names.elements,
                              {{names.firstEdge, KIND_INT, 0}, {"numEdges", KIND_INT, 0}}) ||
            !zvPatchUtil::checkElements(sets, fn, "streamingSets", KIND_STRUCT))
        {
            return;
        }
        OnceReporter report(fn);
        const int numEdges = edges.getSize();
        const int numElements = elements.getSize();
        const int numExternal = external.getSize();
        for (int x = 0; x < numExternal; x++)
        {
            const zvDataObject ext = external[x].asObject();
            const zvInt32 e = zvInt32(ext[names.externalElement].asInt());
            const zvInt32 k = zvInt32(ext[names.externalEdge].asInt());
            const zvInt32 u = zvInt32(ext[names.externalUid].asInt());
            // Both indices come from stored data. k addresses the edge and e is filed in the
            // connection, so a bad one drops this entry and the loop goes on.
            if (!inRange(k, numEdges) || !inRange(e, numElements))
            {
                report("externalEdges", "holds an index outside its array; the edge is skipped");
                continue;
            }
            const zvDataObject edge = edges[k].asObject();
            if (u == own)
            {
                // Filed anyway, in a set whose two uids are equal.
                ZV_ASSERT(0x5C718CB8, false, "sectionUid != oppositeUid");
            }
            const int s = findOrAddStreamingSet(sets, own, u);
            if (s < 0)
            {
                return;
            }
            // Fetched anew for each edge, since consecutive external edges may lead to different
            // sections.
            const zvDataArray connections = connectionsOf(sets, s, fn, names.connections);
            if (connections.isNull())
            {
                return;
            }
            const zvDataObject c = appendStruct(
                connections, fn, {{names.connectionOwn, KIND_INT, 0}, {names.connectionOpposite, KIND_INT, 0}});
            if (c.isNull())
            {
                return;
            }
            c[names.connectionOwn].setInt(e);
            // The target has to be saved in the connection before the next line overwrites it with
            // the marker that the second pass looks for.
            c[names.connectionOpposite].assign(edge[names.target]);
            edge[names.target].setInt(-1);
        }

        // Each run drops its external edges by moving its last edge into the
        // hole; the slots behind a shortened run stay, unreferenced.
        for (int i = 0; i < numElements; i++)
        {
            const zvDataObject element = elements[i].asObject();
            const zvInt64 start = zvInt32(element[names.firstEdge].asInt());
            zvInt64 n = zvInt32(element["numEdges"].asInt());
            // start and n are 64-bit, so two large 32-bit values cannot wrap in the sum and slip
            // past the test.
            if (start < 0 || n < 0 || start + n > numEdges)
            {
                report(names.elements, "holds an edge run outside the edges; the element is left");
                continue;
            }
            // Walking backwards keeps every edge behind j a kept one, so the last edge can always
            // fill the hole. With start 4 and targets 7, -1, 9, edge 6 is kept, edge 5 takes over
            // 9 and n drops to 2, and edge 4 is kept: the run is 7, 9. The order of edges within a
            // run may change.
            for (zvInt64 j = start + n - 1; j >= start; j--)
            {
                const zvDataObject ej = edges[int(j)].asObject();
                if (zvInt32(ej[names.target].asInt()) != -1)
                {
                    continue;
                }
                // When j is itself the last edge of the run, it is copied onto itself and only the
                // count drops.
                const zvDataObject last = edges[int(start + n - 1)].asObject();
                ej[names.target].assign(last[names.target]);
                ej["flags"].assign(last["flags"]);
                if (names.cost)
                {
                    ej[names.cost].assign(last[names.cost]);
                }
                n--;
            }
            // The run keeps its start and only gets shorter, so the runs of other elements need no
            // adjustment.
            element["numEdges"].setInt(zvInt32(n));
        }
    }

    /// Bits 16 to 31 of the product, offset by half the range; the product
    /// saturates in 64 bits and NaN counts as 0, so every stored value packs.
    zvInt32 packUpComponent(zvReal up)
    {
        // The factor is 30000 * 65536, so that 1.0 becomes 30000 steps in the upper 16 bits.
        const double product = double(up) * double(1966080000.0f);
        zvInt64 t = 0;
        // As a double the literal is 2 to the power 63, the first value too large for the cast.
        // Testing with >= therefore keeps every overflowing product away from it.
        if (product >= 9223372036854775807.0)
        {
            t = std::numeric_limits<zvInt64>::max();
        }
        else if (product <= -9223372036854775808.0)
        {
            t = std::numeric_limits<zvInt64>::min();
        }
        else if (product == product)
        {
            // Reached only by products in range; NaN is unequal to itself and leaves t at 0. The
            // cast cuts toward zero.
            t = zvInt64(product);
        }
        // 1.0 gives 1966080000, which the bias turns into 4113563648 and the shift into 62768; 0
        // gives 32768 and -1.0 gives 2768. Unsigned arithmetic lets the subtraction wrap with a
        // defined result.
        const zvUint32 biased = zvUint32(zvUint64(t)) - 0x80000000u;
        return zvInt32(biased >> 16);
    }

    void packUpVector(zvDataObject& obj, const char* fn)
    {
        if (!check(obj, fn, {{"up", KIND_REALS, 4}, {"new_up", zvPatchUtil::KIND_INTS, 3}}))
        {
            return;
        }
        const zvReal* up = obj["up"].asVec4();
        const zvDataArray packed = obj["new_up"].asArray();
        // Tested ahead of the loop, so new_up gets all three values or none. The fourth component
        // of up has no packed counterpart and is dropped.
        if (!up || packed.isNull() || packed.getSize() < 3)
        {
            zvPatchUtil::reportBadValue(fn, "up", "has no storage");
            return;
        }
        for (int i = 0; i < 3; i++)
        {
            packed[i].setInt(packUpComponent(up[i]));
        }
    }
} // namespace

// Returns the index of the set that holds both uids, appending a set when none does, or -1 when
// the uid members do not fit or the array may not grow. The order of the uids matters: 5 and 9
// name a different set than 9 and 5.
int findOrAddStreamingSet(const zvDataArray& sets, zvInt32 thisUid, zvInt32 oppositeUid)
{
    const char* fn = "findOrAddStreamingSet";
    const int n = sets.getSize();
    // One element speaks for all, as they share a class. An empty array skips this test, and
    // appendStruct makes it on the new element instead.
    if (n > 0 && !check(sets[0].asObject(), fn, {{"thisUid", KIND_INT, 0}, {"oppositeUid", KIND_INT, 0}}))
    {
        return -1;
    }
    for (int i = 0; i < n; i++)
    {
        const zvDataObject set = sets[i].asObject();
        // If two sets hold the same pair, the first one is used.
        if (zvInt32(set["thisUid"].asInt()) == thisUid && zvInt32(set["oppositeUid"].asInt()) == oppositeUid)
        {
            return i;
        }
    }
    const zvDataObject added = appendStruct(sets, fn, {{"thisUid", KIND_INT, 0}, {"oppositeUid", KIND_INT, 0}});
    if (added.isNull())
    {
        return -1;
    }
    // Both uids are stored before returning, so the next search for the same pair finds this set
    // instead of appending another.
    added["thisUid"].setInt(thisUid);
    added["oppositeUid"].setInt(oppositeUid);
    // The size before the append is the index of the new element.
    return n;
}

void zvaiNavMeshPathSearchParameters_6_to_7(zvDataObject& obj)
{
    packUpVector(obj, "zvaiNavMeshPathSearchParameters_6_to_7");
}

void zvaiNavVolumePathSearchParameters_1_to_2(zvDataObject& obj)
{
    packUpVector(obj, "zvaiNavVolumePathSearchParameters_1_to_2");
}

void zvaiDirectedGraphExplicitCost_5_to_6(zvDataObject& obj)
{
    moveExternalEdgesToStreamingSets(obj, s_graphNames);
}

void zvaiNavVolume_9_to_10(zvDataObject& obj)
{
    moveExternalEdgesToStreamingSets(obj, s_volumeNames);
}

// Files a connection for every face edge that leads into another section, then cuts the link on
// the edge itself. Edges are reached through their faces because a connection needs the face
// index. Unlike the graph and volume move, no edge is removed or shifted, so the edge indices
// stored in the connections stay valid.
void zvaiNavMesh_12_to_13(zvDataObject& obj)
{
    const char* fn = "zvaiNavMesh_12_to_13";
    if (!check(obj, fn,
               {{"sectionUid", KIND_INT, 0},
                {"faces", KIND_ARRAY, 0},
                {"edges", KIND_ARRAY, 0},
                {"streamingSets", KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvInt32 own = zvInt32(obj["sectionUid"].asInt());
    const zvDataArray faces = obj["faces"].asArray();
    const zvDataArray edges = obj["edges"].asArray();
    const zvDataArray sets = obj["streamingSets"].asArray();
    if (!checkStructArray(faces, fn, "faces", {{"startEdgeIndex", KIND_INT, 0}, {"numEdges", KIND_INT, 0}}) ||
        !checkStructArray(
            edges, fn, "edges",
            {{"oppositeSectionUid", KIND_INT, 0}, {"oppositeFace", KIND_INT, 0}, {"oppositeEdge", KIND_INT, 0}}) ||
        !zvPatchUtil::checkElements(sets, fn, "streamingSets", KIND_STRUCT))
    {
        return;
    }
    OnceReporter report(fn);
    const int numFaces = faces.getSize();
    const int numEdges = edges.getSize();
    for (int i = 0; i < numFaces; i++)
    {
        const zvDataObject face = faces[i].asObject();
        const zvInt64 start = zvInt32(face["startEdgeIndex"].asInt());
        const zvInt64 n = zvInt32(face["numEdges"].asInt());
        // A bad run costs only its own face: its edges get no connections and the remaining faces
        // are still handled.
        if (start < 0 || n < 0 || start + n > numEdges)
        {
            report("faces", "holds an edge run outside the edges; the face is left");
            continue;
        }
        for (zvInt64 j = start; j < start + n; j++)
        {
            const zvDataObject edge = edges[int(j)].asObject();
            const zvInt32 u = zvInt32(edge["oppositeSectionUid"].asInt());
            // An edge whose uid is -1 or the mesh's own keeps its opposite face and edge and gets
            // no connection.
            if (u == -1 || u == own)
            {
                continue;
            }
            const int s = findOrAddStreamingSet(sets, own, u);
            if (s < 0)
            {
                return;
            }
            const zvDataArray connections = connectionsOf(sets, s, fn, "meshConnections");
            if (connections.isNull())
            {
                return;
            }
            const zvDataObject c = appendStruct(connections, fn,
                                                {{"faceIndex", KIND_INT, 0},
                                                 {"edgeIndex", KIND_INT, 0},
                                                 {"oppositeFaceIndex", KIND_INT, 0},
                                                 {"oppositeEdgeIndex", KIND_INT, 0}});
            if (c.isNull())
            {
                return;
            }
            // j counts from the start of the whole edges array, not from the face's first edge.
            c["faceIndex"].setInt(i);
            c["edgeIndex"].setInt(zvInt32(j));
            // Both opposite indices must be copied before they are set to -1 below, or the
            // connection would lose them.
            c["oppositeFaceIndex"].assign(edge["oppositeFace"]);
            c["oppositeEdgeIndex"].assign(edge["oppositeEdge"]);
            // The edge stays in its face as a boundary edge.
            edge["oppositeFace"].setInt(-1);
            edge["oppositeEdge"].setInt(-1);
        }
    }
}

void zvaiNavMeshInstance_2_to_3(zvDataObject& obj)
{
    const char* fn = "zvaiNavMeshInstance_2_to_3";
    if (!check(obj, fn, {{"originalMesh", KIND_OBJECT, 0}, {"sectionUid", KIND_INT, 0}, {"runtimeId", KIND_INT, 0}}))
    {
        return;
    }
    const zvDataObject mesh = obj["originalMesh"].asObject();
    // Without a mesh the instance keeps the two values it has; if the mesh fails the check for
    // either member, neither is copied.
    if (!mesh.isNull() && check(mesh, fn, {{"sectionUid", KIND_INT, 0}, {"runtimeId", KIND_INT, 0}}))
    {
        obj["sectionUid"].assign(mesh["sectionUid"]);
        obj["runtimeId"].assign(mesh["runtimeId"]);
    }
}

void zvaiCharacter_24_to_25(zvDataObject& obj)
{
    if (check(obj, "zvaiCharacter_24_to_25", {{"useNewAvoidance", KIND_INT, 0}, {"avoidanceSolverType", KIND_INT, 0}}))
    {
        // The numbers run opposite to the flag: any nonzero flag gives type 0, and zero gives type
        // 1.
        obj["avoidanceSolverType"].setInt(zvInt32(obj["useNewAvoidance"].asInt()) != 0 ? 0 : 1);
    }
}

void zvaiAvoidanceSolverMovementProperties_4_to_5(zvDataObject& obj)
{
    if (check(obj, "zvaiAvoidanceSolverMovementProperties_4_to_5",
              {{"useAngularConstraints", KIND_INT, 0}, {"kinematicConstraintType", KIND_INT, 0}}))
    {
        // A nonzero flag gives 1 and zero gives 2; this step does not produce 0.
        obj["kinematicConstraintType"].setInt(zvInt32(obj["useAngularConstraints"].asInt()) != 0 ? 1 : 2);
    }
}

// Resets the embedded box to an empty one, whatever it held before; the planes are not consulted.
void zvaiPlaneVolume_1_to_2(zvDataObject& obj)
{
    const char* fn = "zvaiPlaneVolume_1_to_2";
    if (!check(obj, fn, {{"aabb", KIND_STRUCT, 0}}))
    {
        return;
    }
    const zvDataObject aabb = obj["aabb"].asObject();
    if (check(aabb, fn, {{"min", KIND_REALS, 4}, {"max", KIND_REALS, 4}}))
    {
        // The catalogue's largest real, 3.40282e38, not the float maximum.
        const zvUint32 bits = 0x7F7FFFEEu;
        zvReal big;
        std::memcpy(&big, &bits, sizeof(big));
        // The empty box: no point lies inside it.
        const zvReal lo[4] = {big, big, big, big};
        // With every max below its min, growing the box by min and max with a first point yields
        // exactly that point's box.
        const zvReal hi[4] = {-big, -big, -big, -big};
        aabb["min"].setVec(lo, 4);
        aabb["max"].setVec(hi, 4);
    }
}

void zvaiPathfindingUtilFindPathInput_9_to_10(zvDataObject& obj)
{
    // Both radii keep their names; only their place changes, from the input itself to its
    // searchParameters struct.
    zvPatchUtil::copyIntoStruct(obj, "zvaiPathfindingUtilFindPathInput_9_to_10", "searchParameters",
                                {{"searchSphereRadius", "searchSphereRadius", KIND_REAL, 0},
                                 {"searchCapsuleRadius", "searchCapsuleRadius", KIND_REAL, 0}});
}

#include <Common/Compat/Patches/2011_3/zvaiPatches_2011_3.inl>

void registerAiPatchesSet09(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvaiPatches_2011_3Records::patches);
}
