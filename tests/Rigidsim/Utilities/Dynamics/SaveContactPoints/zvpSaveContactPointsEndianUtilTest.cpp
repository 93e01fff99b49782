#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsTestSupport.h>

#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/ListAgent3/zvpListAgent3.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsEndianUtil.h>

#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <vector>

namespace
{
    typedef zvpSerializedAgentNnEntry Record;
    typedef zvpSaveContactPointsUtil Util;
    typedef zvpSaveContactPointsEndianUtil Endian;
    using zvTest::ContactScene;
    using zvTest::SceneShapes;
    using zvTest::Snapshot;

    /// Every raw byte array of a record, in order, for before-and-after comparisons.
    std::vector<zvUint8> rawBytes(const Record& r)
    {
        std::vector<zvUint8> out(r.m_nnEntryData, r.m_nnEntryData + Record::NN_ENTRY_DATA_SIZE);
        out.insert(out.end(), r.m_endianCheckBuffer, r.m_endianCheckBuffer + 4);
        out.insert(out.end(), r.m_propertiesStream.begin(), r.m_propertiesStream.end());
        std::vector<const zvpSerializedTrack1nInfo*> tracks = {&r.m_trackInfo};
        for (std::size_t t = 0; t < tracks.size(); ++t)
        {
            for (const zvpAgent1nSector* s : tracks[t]->m_sectors)
                out.insert(out.end(), reinterpret_cast<const zvUint8*>(s),
                           reinterpret_cast<const zvUint8*>(s) + sizeof(*s));
            for (const zvpSerializedSubTrack1nInfo* sub : tracks[t]->m_subTracks)
                tracks.push_back(sub);
        }
        return out;
    }

    /// A box and a two-box list resting on the ground, the list through the list agent's nested track.
    struct Scene
    {
        explicit Scene(const SceneShapes& shapes) : scene(shapes)
        {
            zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher);
            scene.addStack(1);
            scene.addBody(shapes.m_list, 4.0f, 0.5f, 0.0f);
            scene.step(20);
            Util::saveContactPoints(Util::SavePointsInput(), scene.m_world, snap.m_records);
        }
        Record* find(zvUint8 type) const
        {
            for (Record* r : snap.m_records)
                if (r->m_agentType == type)
                    return r;
            return ZV_NULL;
        }
        ContactScene scene;
        Snapshot snap;
    };
} // namespace

TEST(zvpSaveContactPointsEndianUtil, ConvertingTwiceRestoresEveryByte)
{
    SceneShapes shapes;
    Scene s(shapes);
    ASSERT_EQ(s.snap.m_records.getSize(), 2);
    Record* list = s.find(Record::LIST_AGENT3);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->m_trackInfo.m_sectors.isEmpty());
    ASSERT_NE(s.find(Record::BOX_BOX_AGENT3), nullptr);
    const zvpCollisionInput& input = *s.scene.m_world->m_collisionInput;
    zvTest::MessageCapture capture;
    for (Record* r : s.snap.m_records)
    {
        const std::vector<zvUint8> before = rawBytes(*r);
        ASSERT_TRUE(Endian::swapSerializedEntry(input, *r).isSuccess());
        EXPECT_NE(rawBytes(*r), before);
        // The mark was native before and is set native again.
        EXPECT_TRUE(r->isNativeByteOrder());
        ASSERT_TRUE(Endian::swapSerializedEntry(input, *r).isSuccess());
        EXPECT_EQ(rawBytes(*r), before);
    }
    EXPECT_TRUE(capture.text().empty()) << capture.text();
}

namespace
{
    void swap16At(zvUint8* p)
    {
        std::swap(p[0], p[1]);
    }
    void swap32At(zvUint8* p)
    {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
    void swapVectorAt(zvUint8* p)
    {
        for (int i = 0; i < 4; ++i)
            swap32At(p + 4 * i);
    }

    /// A record as a machine of the other byte order writes it, for box-box pairs: the Nn head behind the
    /// pointers, the box-box manifold, the mark and the properties records.
    void writeForeign(Record& r)
    {
        zvUint8* e = r.m_nnEntryData;
        const bool tim = e[0] == 4;
        zvUint8* data = e + (tim ? 64 : 48);
        if (tim)
        {
            swap32At(e + 40);
            swapVectorAt(e + 48);
        }
        for (int i = 0; i < data[33]; ++i)
            swap16At(data + 2 + 4 * i);
        swapVectorAt(data + 48);
        swap32At(data + 36);
        std::reverse(r.m_endianCheckBuffer, r.m_endianCheckBuffer + 4);
        const int striding = r.m_atom.m_contactPointPropertiesStriding;
        const int words = r.m_atom.m_numUserDatasForBodyA + r.m_atom.m_numUserDatasForBodyB;
        for (int i = 0; i + striding <= r.m_propertiesStream.getSize(); i += striding)
        {
            zvUint8* p = r.m_propertiesStream.begin() + i;
            for (int at : {0, 4, 8, 16})
                swap32At(p + at);
            for (int k = 0; k < words; ++k)
                swap32At(p + 20 + 4 * k);
        }
    }

    std::vector<zvUint8> atomBytes(const zvpAgentNnEntry* entry)
    {
        const zvpSimpleContactConstraintAtom* atom =
            static_cast<const zvpSimpleConstraintContactMgr*>(entry->m_contactMgr)->m_contactConstraintData.m_atom;
        const zvUint8* begin = reinterpret_cast<const zvUint8*>(atom);
        const int n = atom->m_numContactPoints;
        std::vector<zvUint8> out(begin, begin + sizeof(*atom) + n * sizeof(zvContactPoint));
        const zvUint8* props =
            reinterpret_cast<const zvUint8*>(atom->getContactPoints() + atom->m_numReservedContactPoints);
        out.insert(out.end(), props, props + n * atom->m_contactPointPropertiesStriding);
        return out;
    }
} // namespace

TEST(zvpSaveContactPointsEndianUtil, AForeignRecordLoadsToTheSameContacts)
{
    SceneShapes shapes;
    ContactScene original(shapes);
    original.addStack(3);
    original.step(30);
    Snapshot native, foreign;
    Util::saveContactPoints(Util::SavePointsInput(), original.m_world, native.m_records);
    Util::saveContactPoints(Util::SavePointsInput(), original.m_world, foreign.m_records);
    ASSERT_EQ(native.m_records.getSize(), 3);
    for (Record* r : foreign.m_records)
    {
        writeForeign(*r);
        EXPECT_FALSE(r->isNativeByteOrder());
    }

    // Each snapshot restores the same bodies, moved into a fresh world of its own.
    std::vector<std::vector<zvUint8>> restored[2];
    Snapshot* snaps[2] = {&native, &foreign};
    for (int k = 0; k < 2; ++k)
    {
        ContactScene fresh(shapes);
        for (zvpRigidBody* body : original.m_bodies)
        {
            original.m_world->removeEntity(body);
            fresh.m_world->addEntity(body);
        }
        zvTest::MessageCapture capture;
        Util::loadContactPoints(Util::LoadPointsInput(), snaps[k]->m_records, fresh.m_world);
        EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
        for (const Record* r : native.m_records)
            restored[k].push_back(atomBytes(fresh.entryBetween(r->m_bodyA, r->m_bodyB)));
        for (zvpRigidBody* body : original.m_bodies)
        {
            fresh.m_world->removeEntity(body);
            original.m_world->addEntity(body);
        }
    }
    EXPECT_EQ(restored[0], restored[1]);
    for (const Record* r : foreign.m_records)
        EXPECT_TRUE(r->isNativeByteOrder());
}

TEST(zvpSaveContactPointsEndianUtil, ABoxBoxEntryWithoutPointsSwapsOnlyItsNormals)
{
    SceneShapes shapes;
    Scene s(shapes);
    Record* box = s.find(Record::BOX_BOX_AGENT3);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->m_nnEntryData[0], 2) << "an entry without separating-normal head";
    zvUint8* data = box->m_nnEntryData + 48;
    data[33] = 0;
    std::vector<zvUint8> expected(box->m_nnEntryData, box->m_nnEntryData + Record::NN_ENTRY_DATA_SIZE);
    swapVectorAt(expected.data() + 48 + 48);
    swap32At(expected.data() + 48 + 36);
    int size = 0;
    bool used = true;
    ASSERT_TRUE(Endian::swapAgentStreamCommand(*s.scene.m_world->m_collisionInput, box->m_nnEntryData,
                                               Record::NN_ENTRY_DATA_SIZE, ZV_NULL, -1, size, used)
                    .isSuccess());
    EXPECT_EQ(size, box->m_nnEntryData[3]);
    EXPECT_FALSE(used);
    EXPECT_EQ(std::vector<zvUint8>(box->m_nnEntryData, box->m_nnEntryData + Record::NN_ENTRY_DATA_SIZE), expected);
}

namespace
{
    int agent3IndexOf(const zvpCollisionDispatcher& d, zvUint8 kind)
    {
        for (int t = 0; t < d.getNumAgent3Types(); ++t)
            if (Util::getSerializedAgentType(d, t) == kind)
                return t;
        return -1;
    }

    /// Writes a one-to-n entry head; returns the entry's size.
    int writeEntry(zvUint8* at, int command, int type, int size)
    {
        std::memset(at, 0, size);
        at[0] = zvUint8(command);
        at[1] = zvUint8(type);
        at[3] = zvUint8(size);
        return size;
    }

    zvpAgent1nSector* newSector()
    {
        auto* s = static_cast<zvpAgent1nSector*>(zvMemoryRouter::getInstance().heap().allocateBlock(512));
        std::memset(s, 0, 512);
        return s;
    }

    /// One sector: a box-box child with one point, its cached normal's x word 01 02 03 04, and the end.
    zvpSerializedSubTrack1nInfo* boxTrack(int boxType, int sectorIndex, int offset)
    {
        auto* sub = new zvpSerializedSubTrack1nInfo;
        zvpAgent1nSector* s = newSector();
        int at = writeEntry(s->m_data, 2, boxType, 16 + 64);
        s->m_data[16 + 33] = 1;
        const zvUint8 word[4] = {1, 2, 3, 4};
        std::memcpy(s->m_data + 16 + 48, word, 4);
        at += writeEntry(s->m_data + at, 1, 0, 16);
        s->m_bytesAllocated = zvUint32(at);
        sub->m_sectors.pushBack(s);
        sub->m_sectorIndex = sectorIndex;
        sub->m_offsetInSector = offset;
        return sub;
    }
} // namespace

TEST(zvpSaveContactPointsEndianUtil, NestedTracksInDifferentSectorsConvertOnceSilently)
{
    SceneShapes shapes;
    ContactScene scene(shapes);
    zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher);
    const zvpCollisionDispatcher& d = *scene.m_world->m_collisionDispatcher;
    const int listType = agent3IndexOf(d, Record::LIST_AGENT3);
    const int boxType = agent3IndexOf(d, Record::BOX_BOX_AGENT3);
    ASSERT_GE(listType, 0);
    ASSERT_GE(boxType, 0);

    // Two sectors, each starting with a list agent (data at 16, its track 8 further) that holds a track;
    // the second also holds a list agent without one, and the end.
    zvpSerializedTrack1nInfo track;
    for (int j = 0; j < 2; ++j)
    {
        zvpAgent1nSector* s = newSector();
        int at = writeEntry(s->m_data, 2, listType, 48);
        if (j == 1)
        {
            at += writeEntry(s->m_data + at, 2, listType, 48);
            at += writeEntry(s->m_data + at, 1, 0, 16);
        }
        s->m_bytesAllocated = zvUint32(at);
        track.m_sectors.pushBack(s);
        track.m_subTracks.pushBack(boxTrack(boxType, j, 24));
    }
    const zvpCollisionInput& input = *scene.m_world->m_collisionInput;
    zvTest::MessageCapture capture;
    ASSERT_TRUE(Endian::swapTrack(input, track).isSuccess());
    EXPECT_TRUE(capture.text().empty()) << capture.text();
    const zvUint8 swapped[4] = {4, 3, 2, 1};
    for (const zvpSerializedSubTrack1nInfo* sub : track.m_subTracks)
        EXPECT_EQ(std::memcmp(sub->m_sectors[0]->m_data + 16 + 48, swapped, 4), 0);

    // A sub-track that no agent holds is refused and nothing changes.
    track.m_subTracks[1]->m_offsetInSector = 30;
    const zvUint8 before[4] = {4, 3, 2, 1};
    EXPECT_TRUE(Endian::swapTrack(input, track).isFailure());
    EXPECT_TRUE(capture.contains("Track has not been used."));
    EXPECT_EQ(std::memcmp(track.m_subTracks[0]->m_sectors[0]->m_data + 16 + 48, before, 4), 0);
}

namespace
{
    /// The bodies of a scene move into a fresh world for the test's duration and back after it.
    struct MovedBodies
    {
        MovedBodies(ContactScene& from, ContactScene& to) : m_from(from), m_to(to)
        {
            for (zvpRigidBody* body : m_from.m_bodies)
            {
                m_from.m_world->removeEntity(body);
                m_to.m_world->addEntity(body);
            }
        }
        ~MovedBodies()
        {
            for (zvpRigidBody* body : m_from.m_bodies)
            {
                m_to.m_world->removeEntity(body);
                m_from.m_world->addEntity(body);
            }
        }
        ContactScene& m_from;
        ContactScene& m_to;
    };

    /// A world that has never stepped, with the list agent, holding the scene's bodies while it lives.
    struct FreshWorld
    {
        FreshWorld(const SceneShapes& shapes, Scene& s)
            : scene(shapes), registered((zvpListAgent3_registerAgent3(scene.m_world->m_collisionDispatcher), true)),
              moved(s.scene, scene), input(*scene.m_world->m_collisionInput)
        {
        }
        ContactScene scene;
        bool registered;
        MovedBodies moved;
        const zvpProcessCollisionInput& input;
    };

    void cloneTrack(const zvpSerializedTrack1nInfo& from, zvpSerializedTrack1nInfo& to)
    {
        for (const zvpAgent1nSector* sector : from.m_sectors)
        {
            zvpAgent1nSector* copy = newSector();
            std::memcpy(copy, sector, sizeof(*copy));
            to.m_sectors.pushBack(copy);
        }
        for (const zvpSerializedSubTrack1nInfo* sub : from.m_subTracks)
        {
            auto* copy = new zvpSerializedSubTrack1nInfo;
            cloneTrack(*sub, *copy);
            copy->m_sectorIndex = sub->m_sectorIndex;
            copy->m_offsetInSector = sub->m_offsetInSector;
            to.m_subTracks.pushBack(copy);
        }
    }

    /// A deep copy with its own references to the bodies.
    Record* cloneRecord(const Record& from)
    {
        Record* r = new Record;
        r->m_bodyA = from.m_bodyA;
        r->m_bodyB = from.m_bodyB;
        r->m_bodyA->addReference();
        r->m_bodyB->addReference();
        r->m_agentType = from.m_agentType;
        std::memcpy(static_cast<void*>(&r->m_atom), &from.m_atom, sizeof(from.m_atom));
        r->m_propertiesStream = from.m_propertiesStream;
        r->m_contactPoints = from.m_contactPoints;
        r->m_cpIdMgr = from.m_cpIdMgr;
        std::memcpy(r->m_nnEntryData, from.m_nnEntryData, sizeof(r->m_nnEntryData));
        cloneTrack(from.m_trackInfo, r->m_trackInfo);
        return r;
    }

    std::vector<zvUint8> entryBytes(const zvpAgentNnEntry* e)
    {
        const zvUint8* p = reinterpret_cast<const zvUint8*>(e);
        return std::vector<zvUint8>(p, p + e->m_size);
    }
} // namespace

TEST(zvpSaveContactPointsUtil, ANestedTrackIsRebuiltFromItsSavedSectors)
{
    SceneShapes shapes;
    Scene s(shapes);
    Record* list = s.find(Record::LIST_AGENT3);
    ASSERT_NE(list, nullptr);
    FreshWorld world(shapes, s);
    ContactScene& fresh = world.scene;
    zvTest::MessageCapture capture;
    Util::loadContactPoints(Util::LoadPointsInput(), s.snap.m_records, fresh.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
    const zvpAgentNnEntry* entry = fresh.entryBetween(list->m_bodyA, list->m_bodyB);
    ASSERT_NE(entry, nullptr);
    // The list agent's track (8 bytes into its data at 48) holds copies of the saved sectors.
    const zvpAgent1nTrack& track =
        *reinterpret_cast<const zvpAgent1nTrack*>(reinterpret_cast<const zvUint8*>(entry) + 56);
    ASSERT_EQ(track.m_sectors.getSize(), list->m_trackInfo.m_sectors.getSize());
    for (int j = 0; j < track.m_sectors.getSize(); ++j)
    {
        EXPECT_NE(track.m_sectors[j], list->m_trackInfo.m_sectors[j]);
        EXPECT_EQ(std::memcmp(track.m_sectors[j], list->m_trackInfo.m_sectors[j], 512), 0);
    }
    fresh.step(10);
    EXPECT_NEAR(s.scene.body(1)->getPosition().getComponent(1), 0.5f, 0.05f);
}

TEST(zvpSaveContactPointsUtil, MalformedRecordsFailAndLeaveTheLiveAgentAlone)
{
    SceneShapes shapes;
    Scene s(shapes);
    FreshWorld world(shapes, s);
    ContactScene& fresh = world.scene;
    const zvpProcessCollisionInput& input = world.input;

    struct Row
    {
        const char* what;
        zvUint8 kind;
        void (*damage)(Record&);
    };
    const Row rows[] = {
        {"entry size not the track's", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_nnEntryData[3] = 64; }},
        {"sector over its net size", Record::LIST_AGENT3,
         [](Record& r) { r.m_trackInfo.m_sectors[0]->m_bytesAllocated = 497; }},
        {"properties not points x striding", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_propertiesStream.popBack(); }},
        {"id table naming a point twice", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_cpIdMgr.pushBack(0); }},
        {"agent kind not the live one", Record::BOX_BOX_AGENT3,
         [](Record& r) { r.m_agentType = Record::PRED_GSK_AGENT3; }},
        {"command 6", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_nnEntryData[0] = 6; }},
        {"command 8", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_nnEntryData[0] = 8; }},
        {"command 9", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_nnEntryData[0] = 9; }},
        {"sub-track outside its sector", Record::LIST_AGENT3,
         [](Record& r)
         {
             auto* sub = new zvpSerializedSubTrack1nInfo;
             sub->m_sectors.pushBack(newSector());
             sub->m_sectorIndex = 0;
             sub->m_offsetInSector = 600;
             r.m_trackInfo.m_subTracks.pushBack(sub);
         }},
        {"box-box count over 8", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_nnEntryData[48 + 33] = 9; }},
        {"a track for an agent without one", Record::BOX_BOX_AGENT3,
         [](Record& r) { r.m_trackInfo.m_sectors.pushBack(newSector()); }},
        {"user datas not the bodies'", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_atom.m_numUserDatasForBodyA = 1; }},
        {"no points", Record::BOX_BOX_AGENT3,
         [](Record& r)
         {
             r.m_atom.m_numContactPoints = 0;
             r.m_propertiesStream.clear();
             r.m_contactPoints.clear();
         }},
        {"pointers of 4 bytes", Record::BOX_BOX_AGENT3, [](Record& r) { r.m_pointerSize = 4; }},
    };
    for (const Row& row : rows)
    {
        Record* r = cloneRecord(*s.find(row.kind));
        row.damage(*r);
        zvpAgentNnEntry* entry = fresh.entryBetween(r->m_bodyA, r->m_bodyB);
        ASSERT_NE(entry, nullptr);
        const std::vector<zvUint8> before = entryBytes(entry), atomBefore = atomBytes(entry);
        zvTest::MessageCapture capture;
        EXPECT_TRUE(Util::loadEntry(Util::LoadPointsInput(), *r, r->m_bodyA, r->m_bodyB, input, entry).isFailure())
            << row.what;
        EXPECT_FALSE(capture.text().empty()) << row.what;
        EXPECT_EQ(entryBytes(entry), before) << row.what;
        EXPECT_EQ(atomBytes(entry), atomBefore) << row.what;
        r->removeReference();
    }
    // The undamaged records load.
    zvTest::MessageCapture capture;
    Util::loadContactPoints(Util::LoadPointsInput(), s.snap.m_records, fresh.m_world);
    EXPECT_FALSE(capture.contains("Deserialization failed.")) << capture.text();
}

TEST(zvpSaveContactPointsUtil, RandomlyDamagedRecordsAreCheckedWithoutHarm)
{
    SceneShapes shapes;
    Scene s(shapes);
    FreshWorld world(shapes, s);
    ContactScene& fresh = world.scene;
    const zvpProcessCollisionInput& input = world.input;
    const zvpCollisionDispatcher& d = *fresh.m_world->m_collisionDispatcher;
    std::mt19937 random(20261220);
    zvTest::MessageCapture capture;
    int loaded = 0;
    for (int round = 0; round < 400; ++round)
    {
        Record* r = cloneRecord(*s.snap.m_records[round % s.snap.m_records.getSize()]);
        // A few bytes of the raw arrays get random values; the byte-order mark now and then too.
        std::vector<zvUint8*> bytes;
        for (int i = 0; i < Record::NN_ENTRY_DATA_SIZE; ++i)
            bytes.push_back(r->m_nnEntryData + i);
        for (zvpAgent1nSector* sector : r->m_trackInfo.m_sectors)
            for (int i = 0; i < 512; ++i)
                bytes.push_back(reinterpret_cast<zvUint8*>(sector) + i);
        for (zvUint8& b : r->m_cpIdMgr)
            bytes.push_back(&b);
        for (int k = 0, n = 1 + int(random() % 4); k < n; ++k)
            *bytes[random() % bytes.size()] = zvUint8(random());
        if (random() % 8 == 0)
            std::reverse(r->m_endianCheckBuffer, r->m_endianCheckBuffer + 4);

        zvpAgentNnEntry* entry = fresh.entryBetween(r->m_bodyA, r->m_bodyB);
        ASSERT_NE(entry, nullptr);
        if (!r->isNativeByteOrder())
            Endian::swapSerializedEntry(input, *r);
        if (Util::checkRecord(*r, r->m_bodyA, r->m_bodyB, d, entry).isSuccess())
        {
            Util::Records one;
            one.pushBack(r);
            Util::loadContactPoints(Util::LoadPointsInput(), one, fresh.m_world);
            one.clearAndDeallocate();
            ++loaded;
        }
        r->removeReference();
    }
    EXPECT_GT(loaded, 0);
    fresh.step(5);
}
