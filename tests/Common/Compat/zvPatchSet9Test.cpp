/*
 * Checks the ninth set of patches by building small worlds of classes at older versions, filling
 * objects, patching them and reading the new members back. Each test declares its classes first,
 * then creates objects, calls patch once per world with a registration function, and after that
 * compares values and captured reports. The three tests on external edges share one idea: links to
 * other sections leave the edges and become connections grouped by uid. Handles taken before the
 * patch are read again after it, so they show the objects as the patch left them. The expected
 * strings pin down order as well as content.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchSets.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using zvTest::PatchTestWorld;

namespace
{
    /// "this/opposite:(own,other)..." per streaming set, space separated.
    std::string describeSets(const zvDataObject& obj, const char* connections, const char* own, const char* other)
    {
        // The names of the connection array and its two indices are parameters because graph and
        // volume spell them differently. No sets give an empty string; one set with two
        // connections gives "3/7:(0,11)(0,12)".
        std::string s;
        const zvDataArray sets = obj["streamingSets"].asArray();
        for (int i = 0; i < sets.getSize(); i++)
        {
            const zvDataObject set = sets[i].asObject();
            s += (i ? " " : "") + std::to_string(set["thisUid"].asInt()) + "/" +
                 std::to_string(set["oppositeUid"].asInt()) + ":";
            const zvDataArray c = set[connections].asArray();
            for (int k = 0; k < c.getSize(); k++)
            {
                s += "(" + std::to_string(c[k].asObject()[own].asInt()) + "," +
                     std::to_string(c[k].asObject()[other].asInt()) + ")";
            }
        }
        return s;
    }

    // One external edge: the node that holds it, its index in the edge array and the section it
    // leads to. {0, 1, 7} is edge 1, held by node 0, leading to section 7.
    struct Ext
    {
        int element, edge, uid;
    };

    /// A graph at version 5: one node per run, edges with target = flags =
    /// 10 + index and cost index / 2. The nodes still call their first edge
    /// edgeStartIndex: the move has to run before the nodes' rename.
    struct GraphWorld
    {
        // Members are destroyed in reverse order, so the graph handle goes before w releases the
        // world.
        PatchTestWorld w;
        zvDataObject graph;

        GraphWorld(int own, const std::vector<std::pair<int, int>>& runs, int numEdges,
                   const std::vector<Ext>& external)
        {
            // The struct classes are added before the graph class, whose array members refer to
            // them by name.
            w.addClass("zvaiDirectedGraphExplicitCostNode", 0, ZV_NULL,
                       {{"edgeStartIndex", "int"}, {"numEdges", "int"}});
            w.addClass("zvaiDirectedGraphExplicitCostEdge", 1, ZV_NULL,
                       {{"cost", "real"}, {"flags", "int"}, {"target", "int"}});
            w.addClass("zvaiDirectedGraphExplicitCostExternalEdgeInfo", 0, ZV_NULL,
                       {{"nodeIndex", "int"}, {"edgeKey", "int"}, {"targetUid", "int"}});
            w.addClass("zvaiDirectedGraphExplicitCost", 5, ZV_NULL,
                       {{"nodes", "array:struct:zvaiDirectedGraphExplicitCostNode"},
                        {"edges", "array:struct:zvaiDirectedGraphExplicitCostEdge"},
                        {"sectionUid", "int"},
                        {"runtimeId", "int"},
                        {"externalEdges", "array:struct:zvaiDirectedGraphExplicitCostExternalEdgeInfo"},
                        {"sectionDependencies", "array:int"}});
            // newObject finds the class by name, so this has to follow the addClass calls.
            graph = w.newObject("zvaiDirectedGraphExplicitCost");
            graph["sectionUid"].setInt(own);
            const zvDataArray nodes = graph["nodes"].asArray();
            nodes.setSize(int(runs.size()));
            for (size_t i = 0; i < runs.size(); i++)
            {
                // A run is a first edge and a count: {0, 4} covers edges 0 to 3.
                nodes[int(i)].asObject()["edgeStartIndex"].setInt(runs[i].first);
                nodes[int(i)].asObject()["numEdges"].setInt(runs[i].second);
            }
            const zvDataArray edges = graph["edges"].asArray();
            edges.setSize(numEdges);
            for (int i = 0; i < numEdges; i++)
            {
                // Distinct values show which edge a slot holds after the patch. Edge 3 starts as
                // 13/13/1.5, so that text in slot 1 means the whole edge was copied there.
                edges[i].asObject()["target"].setInt(10 + i);
                edges[i].asObject()["flags"].setInt(10 + i);
                edges[i].asObject()["cost"].setReal(zvReal(i) / 2);
            }
            const zvDataArray ext = graph["externalEdges"].asArray();
            ext.setSize(int(external.size()));
            for (size_t i = 0; i < external.size(); i++)
            {
                ext[int(i)].asObject()["nodeIndex"].setInt(external[i].element);
                ext[int(i)].asObject()["edgeKey"].setInt(external[i].edge);
                ext[int(i)].asObject()["targetUid"].setInt(external[i].uid);
            }
        }

        /// "target/flags/cost" per edge, then "|" and each node's run.
        std::string edges() const
        {
            // Works on a patched graph, since startEdgeIndex is the name the nodes get from the
            // rename. The whole array is printed, including slots that a shortened run no longer
            // covers.
            std::string s;
            const zvDataArray edges = graph["edges"].asArray();
            for (int i = 0; i < edges.getSize(); i++)
            {
                const zvDataObject e = edges[i].asObject();
                s += (i ? " " : "") + std::to_string(e["target"].asInt()) + "/" + std::to_string(e["flags"].asInt()) +
                     "/" + zvTest::reals(std::vector<zvReal>{e["cost"].asReal()}.data(), 1);
            }
            s += " |";
            const zvDataArray nodes = graph["nodes"].asArray();
            for (int i = 0; i < nodes.getSize(); i++)
            {
                s += " " + std::to_string(nodes[i].asObject()["startEdgeIndex"].asInt()) + "+" +
                     std::to_string(nodes[i].asObject()["numEdges"].asInt());
            }
            return s;
        }
    };
} // namespace

TEST(zvPatchSet9Test, GraphExternalEdgesMoveIntoStreamingSets)
{
    // external is the input, sets and edges are the expected texts, and asserts tells whether the
    // uid check is expected in the reports.
    struct Row
    {
        const char* name;
        std::vector<Ext> external;
        const char* sets;
        const char* edges;
        bool asserts;
    };
    // The expected edges agree with two steps. Each external edge first hands its target to a
    // connection and gets -1 instead. Then the edges leave the run from the last to the first: the
    // slot takes the run's last edge and numEdges drops by one. With edges 1 and 2 external, slot
    // 2 takes edge 3 and slot 1 then takes slot 2, giving 10, 13, 13, 13 and a run of 2. Going
    // forwards would leave -1 in slot 2, because by then it would be the last of the run itself.
    const Row rows[] = {
        {"no external edge", {}, "", "10/10/0 11/11/0.5 12/12/1 13/13/1.5 | 0+4", false},
        {"one external edge inside the run",
         {{0, 1, 7}},
         "3/7:(0,11)",
         "10/10/0 13/13/1.5 12/12/1 13/13/1.5 | 0+3",
         false},
        {"two edges to one section",
         {{0, 1, 7}, {0, 2, 7}},
         "3/7:(0,11)(0,12)",
         "10/10/0 13/13/1.5 13/13/1.5 13/13/1.5 | 0+2",
         false},
        {"sets in the order each uid is met",
         {{0, 0, 9}, {0, 1, 7}, {0, 3, 9}},
         "3/9:(0,10)(0,13) 3/7:(0,11)",
         "12/12/1 12/12/1 12/12/1 -1/13/1.5 | 0+1",
         false},
        {"an edge to the own section", {{0, 2, 3}}, "3/3:(0,12)", "10/10/0 11/11/0.5 13/13/1.5 13/13/1.5 | 0+3", true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // Patching changes the classes and objects of its world, so each row builds a new one: own
        // section 3, one node, four edges.
        GraphWorld g(3, {{0, 4}}, 4, r.external);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, g.w.patch({registerAiPatchesSet09}, reports)) << reports;
        // A link to the own section is reported once but still converted: the last row expects the
        // set 3/3 and a shortened run along with the message.
        EXPECT_EQ(r.asserts ? 1 : 0, zvTest::occurrences(reports, "0x5C718CB8")) << reports;
        EXPECT_EQ(r.asserts ? 1 : 0, zvTest::occurrences(reports, "sectionUid != oppositeUid"));
        EXPECT_EQ(6, g.graph.getClass().getVersion());
        // Sets stand in the order in which their uids first occur. Uids 9, 7, 9 give one set for 9
        // with two connections, then one for 7.
        EXPECT_EQ(r.sets, describeSets(g.graph, "graphConnections", "nodeIndex", "oppositeNodeIndex"));
        // In the row with three external edges, edge 3 is the last of the run, so it is copied
        // onto itself and keeps the target -1. Slot 1 then takes edge 2 and slot 0 takes slot 1,
        // which leaves 12, 12, 12, -1 and a run of 1.
        EXPECT_EQ(r.edges, g.edges());
        EXPECT_FALSE(g.graph.hasMember("externalEdges"));
        EXPECT_FALSE(g.graph.hasMember("sectionUid"));
    }
}

TEST(zvPatchSet9Test, VolumeExternalEdgesMoveIntoStreamingSets)
{
    PatchTestWorld w;
    w.addClass("zvaiNavVolumeCell", 0, ZV_NULL, {{"startEdgeIndex", "int"}, {"numEdges", "int"}});
    w.addClass("zvaiNavVolumeEdge", 1, ZV_NULL, {{"flags", "int"}, {"oppositeCell", "int"}});
    w.addClass("zvaiNavVolumeExternalEdgeInfo", 0, ZV_NULL,
               {{"edgeIndex", "int"}, {"cellIndex", "int"}, {"oppositeUid", "int"}});
    w.addClass("zvaiNavVolume", 8, ZV_NULL,
               {{"cells", "array:struct:zvaiNavVolumeCell"},
                {"edges", "array:struct:zvaiNavVolumeEdge"},
                {"sectionUid", "int"},
                {"runtimeId", "int"},
                {"externalEdges", "array:struct:zvaiNavVolumeExternalEdgeInfo"},
                {"streamingDependencies", "array:int"}});
    zvDataObject volume = w.newObject("zvaiNavVolume");
    volume["sectionUid"].setInt(4);
    const zvDataArray cells = volume["cells"].asArray();
    cells.setSize(2);
    // Two cells make the bounds of a run matter: cell 1 owns edges 2 and 3, so its last edge is 2
    // + 2 - 1 = 3.
    cells[0].asObject()["startEdgeIndex"].setInt(0);
    cells[0].asObject()["numEdges"].setInt(2);
    cells[1].asObject()["startEdgeIndex"].setInt(2);
    cells[1].asObject()["numEdges"].setInt(2);
    const zvDataArray edges = volume["edges"].asArray();
    edges.setSize(4);
    for (int i = 0; i < 4; i++)
    {
        edges[i].asObject()["oppositeCell"].setInt(20 + i);
        edges[i].asObject()["flags"].setInt(i);
    }
    const zvDataArray ext = volume["externalEdges"].asArray();
    ext.setSize(1);
    ext[0].asObject()["cellIndex"].setInt(1);
    // The index counts through the whole edge array and not from the start of the cell's run: 2 is
    // the first edge of cell 1.
    ext[0].asObject()["edgeIndex"].setInt(2);
    ext[0].asObject()["oppositeUid"].setInt(8);

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet09}, reports)) << reports;
    EXPECT_EQ("", reports);
    // 22 is what edge 2 held as its opposite cell before the patch, 20 + 2.
    EXPECT_EQ("4/8:(1,22)", describeSets(volume, "volumeConnections", "cellIndex", "oppositeCellIndex"));
    // Slot 2 now holds a full copy of edge 3, flags included. Cell 1 drops to one edge, while cell
    // 0, whose run holds no external edge, keeps both.
    EXPECT_EQ(23, edges[2].asObject()["oppositeCell"].asInt());
    EXPECT_EQ(3, edges[2].asObject()["flags"].asInt());
    EXPECT_EQ(1, cells[1].asObject()["numEdges"].asInt());
    EXPECT_EQ(2, cells[0].asObject()["numEdges"].asInt());
}

TEST(zvPatchSet9Test, NavMeshExternalEdgesMoveIntoStreamingSetsAndInstancesKeepTheUids)
{
    PatchTestWorld w;
    w.addClass("zvaiNavMeshFace", 0, ZV_NULL, {{"startEdgeIndex", "int"}, {"numEdges", "int"}});
    // In the mesh each edge carries the uid of its opposite section, with no separate list of
    // external edges. The face index of a connection therefore has to come from the run that
    // contains the edge.
    w.addClass("zvaiNavMeshEdge", 6, ZV_NULL,
               {{"oppositeEdge", "int"}, {"oppositeFace", "int"}, {"oppositeSectionUid", "int"}});
    w.addClass("zvaiNavMesh", 12, ZV_NULL,
               {{"faces", "array:struct:zvaiNavMeshFace"},
                {"edges", "array:struct:zvaiNavMeshEdge"},
                {"sectionUid", "int"},
                {"runtimeId", "int"},
                {"sectionDependencies", "array:int"}});
    w.addClass("zvaiNavMeshInstance", 2, ZV_NULL, {{"originalMesh", "pointer:zvaiNavMesh"}});
    zvDataObject mesh = w.newObject("zvaiNavMesh");
    mesh["sectionUid"].setInt(6);
    mesh["runtimeId"].setInt(11);
    const zvDataArray faces = mesh["faces"].asArray();
    faces.setSize(2);
    // Face 0 owns edges 0 to 2, face 1 owns edges 3 and 4.
    faces[0].asObject()["startEdgeIndex"].setInt(0);
    faces[0].asObject()["numEdges"].setInt(3);
    faces[1].asObject()["startEdgeIndex"].setInt(3);
    faces[1].asObject()["numEdges"].setInt(2);
    // Edge 1 leads nowhere, edge 2 to the own section: both keep their opposites.
    const int uids[5] = {9, -1, 6, 5, 9};
    const zvDataArray edges = mesh["edges"].asArray();
    edges.setSize(5);
    for (int i = 0; i < 5; i++)
    {
        edges[i].asObject()["oppositeSectionUid"].setInt(uids[i]);
        edges[i].asObject()["oppositeFace"].setInt(30 + i);
        edges[i].asObject()["oppositeEdge"].setInt(40 + i);
    }
    zvDataObject instance = w.newObject("zvaiNavMeshInstance");
    instance["originalMesh"].setObject(mesh);
    // originalMesh stays unset here, to cover an instance that has no mesh to read uids from.
    zvDataObject orphan = w.newObject("zvaiNavMeshInstance");

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet09}, reports)) << reports;
    EXPECT_EQ("", reports);
    const zvDataArray sets = mesh["streamingSets"].asArray();
    // This has to stop the test on failure, because the loop below indexes two sets.
    ASSERT_EQ(2, sets.getSize());
    std::string connections;
    for (int s = 0; s < 2; s++)
    {
        const zvDataObject set = sets[s].asObject();
        connections += std::to_string(set["thisUid"].asInt()) + "/" + std::to_string(set["oppositeUid"].asInt()) + ":";
        // Mesh connections hold four indices where describeSets prints two, so the text is put
        // together here.
        const zvDataArray c = set["meshConnections"].asArray();
        for (int k = 0; k < c.getSize(); k++)
        {
            const zvDataObject x = c[k].asObject();
            connections += "(" + std::to_string(x["faceIndex"].asInt()) + "," + std::to_string(x["edgeIndex"].asInt()) +
                           "," + std::to_string(x["oppositeFaceIndex"].asInt()) + "," +
                           std::to_string(x["oppositeEdgeIndex"].asInt()) + ")";
        }
        connections += " ";
    }
    // Edges 0 and 4 share a set although edge 3 with uid 5 lies between them, and 9 comes first
    // because edge 0 is met first. (1,4,34,44) reads as face 1, edge 4, opposite face 30 + 4,
    // opposite edge 40 + 4.
    EXPECT_EQ("6/9:(0,0,30,40)(1,4,34,44) 6/5:(1,3,33,43) ", connections);
    std::string opposites;
    for (int i = 0; i < 5; i++)
    {
        opposites += std::to_string(edges[i].asObject()["oppositeFace"].asInt()) + " ";
    }
    // Edges 0, 3 and 4 moved into sets, so their opposite face becomes -1.
    EXPECT_EQ("-1 31 32 -1 -1 ", opposites);
    // Unlike in the graph and the volume, a moved edge stays in its run: face 0 still counts three
    // edges although edge 0 became a connection.
    EXPECT_EQ(3, faces[0].asObject()["numEdges"].asInt());
    EXPECT_FALSE(edges[0].asObject().hasMember("oppositeSectionUid"));
    EXPECT_FALSE(mesh.hasMember("sectionUid"));
    // The instance read the mesh's uids before the mesh lost them.
    EXPECT_EQ(6, instance["sectionUid"].asInt());
    EXPECT_EQ(11, instance["runtimeId"].asInt());
    // Without a mesh both ids are expected to be 0, and no report is made.
    EXPECT_EQ(0, orphan["sectionUid"].asInt());
    EXPECT_EQ(0, orphan["runtimeId"].asInt());
}

TEST(zvPatchSet9Test, UpVectorsPackIntoThreeShorts)
{
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    const zvReal inf = std::numeric_limits<zvReal>::infinity();
    struct Row
    {
        // The fourth component has no place in the three packed values; the row with 7 there shows
        // that it is dropped.
        zvReal up[4];
        const char* packed;
    };
    // The numbers agree with multiplying by 30000 * 65536, converting to an integer, taking the
    // upper 16 of its low 32 bits and adding 32768. So 0.5 gives 15000 + 32768 = 47768. Taking the
    // upper half rounds down: -0.00001 gives about -19660, whose upper half is -1, hence 32767 and
    // not 32768. For 2.0 the sum 60000 + 32768 = 92768 wraps by 65536 to 27232.
    const Row rows[] = {
        {{0, 0, 1, 0}, "32768,32768,62768"},
        {{0, -1, 0, 0}, "32768,2768,32768"},
        {{-0.00001f, 0, 0, 7}, "32767,32768,32768"},
        {{0.5f, -0.5f, 0.25f, 0}, "47768,17768,40268"},
        // Beyond the 32-bit range the product wraps, as stored files expect.
        {{2.0f, 0, 0, 0}, "27232,32768,32768"},
        // Stored values the product cannot hold: NaN counts as 0, the rest saturates.
        {{nan, 1.0e10f, -1.0e10f, 0}, "32768,32767,32768"},
        {{inf, -inf, 0, 0}, "32767,32768,32768"},
    };
    for (const char* cls : {"zvaiNavMeshPathSearchParameters", "zvaiNavVolumePathSearchParameters"})
    {
        SCOPED_TRACE(cls);
        const bool mesh = std::strcmp(cls, "zvaiNavMeshPathSearchParameters") == 0;
        PatchTestWorld w;
        // The two classes start this conversion from different versions, 6 for the mesh parameters
        // and 1 for the volume parameters.
        w.addClass(cls, mesh ? 6 : 1, ZV_NULL, {{"up", "vec4"}});
        std::vector<zvDataObject> params;
        for (const Row& r : rows)
        {
            // All rows go through one patch run, one object per row, so params[i] belongs to
            // rows[i].
            params.push_back(w.newObject(cls));
            params.back()["up"].setVec(r.up, 4);
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet09}, reports)) << reports;
        EXPECT_EQ("", reports);
        for (size_t i = 0; i < params.size(); i++)
        {
            // The saturated rows fit a clamp to the 64-bit range of which the low 32 bits are
            // kept. The largest value has all those bits set, which reads as -1 and packs to
            // 32767; the smallest has them clear, which packs to 32768.
            EXPECT_EQ(rows[i].packed, zvTest::ints(params[i]["up"].asArray())) << i;
        }
        // The result has to end up under the name up, with no new_up left beside it.
        EXPECT_FALSE(params[0].hasMember("new_up"));
    }
}

TEST(zvPatchSet9Test, SmallConversionsOfTheAiClasses)
{
    PatchTestWorld w;
    w.addClass("zvaiCharacter", 24, ZV_NULL, {{"useNewAvoidance", "byte"}});
    w.addClass("zvaiAvoidanceSolverMovementProperties", 4, ZV_NULL, {{"useAngularConstraints", "byte"}});
    w.addClass("zvAabb", 0, ZV_NULL, {{"min", "vec4"}, {"max", "vec4"}});
    w.addClass("zvaiPlaneVolume", 1, ZV_NULL, {{"isInverted", "byte"}});
    zvDataObject newAvoidance = w.newObject("zvaiCharacter");
    zvDataObject oldAvoidance = w.newObject("zvaiCharacter");
    newAvoidance["useNewAvoidance"].setInt(1);
    oldAvoidance["useNewAvoidance"].setInt(0);
    zvDataObject angular = w.newObject("zvaiAvoidanceSolverMovementProperties");
    zvDataObject free = w.newObject("zvaiAvoidanceSolverMovementProperties");
    angular["useAngularConstraints"].setInt(1);
    free["useAngularConstraints"].setInt(0);
    // Nothing is set on the plane volume: the box checked below comes from the patch.
    zvDataObject plane = w.newObject("zvaiPlaneVolume");

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet09}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The flag turns round on its way into the solver type: 1 becomes 0 and 0 becomes 1.
    EXPECT_EQ(0, newAvoidance["avoidanceSolverType"].asInt());
    EXPECT_EQ(1, oldAvoidance["avoidanceSolverType"].asInt());
    // Here 1 stays 1 but 0 becomes 2, so copying the old value would not do.
    EXPECT_EQ(1, angular["kinematicConstraintType"].asInt());
    EXPECT_EQ(2, free["kinematicConstraintType"].asInt());
    const zvDataObject box = plane["aabb"].asObject();
    zvUint32 bits[2];
    std::memcpy(&bits[0], &box["min"].asVec4()[2], 4);
    std::memcpy(&bits[1], &box["max"].asVec4()[3], 4);
    // Bits are compared so that the match is exact. The two patterns differ only in the top bit,
    // the sign of a 32-bit float: min is hugely positive and max hugely negative, so the box
    // starts out inverted.
    EXPECT_EQ(0x7F7FFFEEu, bits[0]);
    EXPECT_EQ(0xFF7FFFEEu, bits[1]);
}

TEST(zvPatchSet9Test, SearchRadiiReachTheParametersTheSameSetAdds)
{
    PatchTestWorld w;
    // The parameters start one version later than in the packing test, so up is already three
    // ints.
    w.addClass("zvaiNavMeshPathSearchParameters", 7, ZV_NULL, {{"up", "int[3]"}});
    w.addClass("zvaiPathfindingUtilFindPathInput", 9, ZV_NULL,
               {{"searchParameters", "struct:zvaiNavMeshPathSearchParameters"},
                {"searchSphereRadius", "real"},
                {"searchCapsuleRadius", "real"}});
    zvDataObject input = w.newObject("zvaiPathfindingUtilFindPathInput");
    input["searchSphereRadius"].setReal(2.5f);
    input["searchCapsuleRadius"].setReal(0.75f);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet09}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The parameters are a struct inside the input, so both classes change in one run and the
    // order between their patches matters.
    const zvDataObject p = input["searchParameters"].asObject();
    // The copy ran after the parameters gained the radii.
    EXPECT_EQ(2.5f, p["searchSphereRadius"].asReal());
    EXPECT_EQ(0.75f, p["searchCapsuleRadius"].asReal());
    // The input has no such member, so this 1 is set by the patches and not copied.
    EXPECT_EQ(1, p["projectedRadiusCheck"].asInt());
    EXPECT_FALSE(input.hasMember("searchSphereRadius"));
}

TEST(zvPatchSet9Test, CompressedMeshShapesWarnOnceEachAndLoadUnchanged)
{
    PatchTestWorld w;
    w.addClass("zvpBvCompressedMeshShape", 1, ZV_NULL, {{"convexRadius", "real"}});
    std::vector<zvDataObject> shapes;
    for (int i = 0; i < 3; i++)
    {
        shapes.push_back(w.newObject("zvpBvCompressedMeshShape"));
        // Radii of 0.5, 1.5 and 2.5 let the check below notice values lost or swapped between
        // shapes.
        shapes.back()["convexRadius"].setReal(zvReal(i) + 0.5f);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet09}, reports)) << reports;
    // The warning is counted per object, not per class: three shapes, three reports.
    EXPECT_EQ(3, zvTest::occurrences(reports, "0x7BDF87FA")) << reports;
    EXPECT_EQ(3,
              zvTest::occurrences(reports, "zvpBvCompressedMeshShape instances previous to version 2 had compression "
                                           "artifacts and must be reexported"));
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(zvReal(i) + 0.5f, shapes[i]["convexRadius"].asReal());
        // The palette is a member the patch adds, and it starts empty.
        EXPECT_EQ(0, shapes[i]["userStringPalette"].asArray().getSize());
        EXPECT_EQ(2, shapes[i].getClass().getVersion());
    }
}

TEST(zvPatchSet9Test, MaterialsFromVersionTwoGetTheirUvMapping)
{
    PatchTestWorld w;
    w.addClass("zvxMaterial", 2, ZV_NULL, {{"name", "string"}});
    zvDataObject m = w.newObject("zvxMaterial");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet09}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The material passes through two versions in one run, from 2 to 4.
    EXPECT_EQ(4, m.getClass().getVersion());
    // Scale 1 with offset 0 and rotation 0 leaves texture coordinates as they are.
    EXPECT_EQ("1,1", zvTest::reals(m["uvMapScale"].asVec(2), 2));
    EXPECT_EQ("0,0", zvTest::reals(m["uvMapOffset"].asVec(2), 2));
    EXPECT_EQ(2, m["uvMapAlgorithm"].asInt());
    EXPECT_EQ(0.0f, m["uvMapRotation"].asReal());
    EXPECT_EQ(0, m["transparency"].asInt());
}
