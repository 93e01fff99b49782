#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>

#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

#include <cstring>
#include <emmintrin.h>

namespace
{
    typedef zvpCollisionDispatcher::Agent3FuncsIntern Funcs;
    typedef zvpAgent1nMachineEntry Entry;
    constexpr int NET_SIZE = zvpAgent1nSector::NET_SECTOR_SIZE;
    constexpr int MAX_ENTRY_SIZE = zvpAgent1nTrack::MAX_ENTRY_SIZE;
    constexpr int MIN_ENTRY_SIZE = int(sizeof(zvpAgent1nMachinePaddedEntry));
    /// Twice the largest entry: an agent that outgrows its entry is caught before it overruns the buffer.
    constexpr int SIDE_BUFFER_SIZE = 2 * MAX_ENTRY_SIZE;

    ZV_FORCE_INLINE int baseCommand(int command)
    {
        return command & ~zvAgent3::STREAM_TRANSFORM_FLAG;
    }
    ZV_FORCE_INLINE bool isKnownCommand(int command)
    {
        return command <= zvAgent3::STREAM_CALL_BRIDGE ||
               (command >= zvAgent3::STREAM_CALL_TRANSFORM &&
                command <= (zvAgent3::STREAM_CALL_BRIDGE | zvAgent3::STREAM_TRANSFORM_FLAG));
    }
    ZV_FORCE_INLINE bool isAgentCommand(int command)
    {
        return isKnownCommand(command) && baseCommand(command) >= zvAgent3::STREAM_CALL;
    }
    ZV_FORCE_INLINE bool isTimCommand(int command)
    {
        const int base = baseCommand(command);
        return base == zvAgent3::STREAM_CALL_TIM || base == zvAgent3::STREAM_CALL_TIM_FLIPPED;
    }
    ZV_FORCE_INLINE bool isFlippedCommand(int command)
    {
        const int base = baseCommand(command);
        return base == zvAgent3::STREAM_CALL_FLIPPED || base == zvAgent3::STREAM_CALL_TIM_FLIPPED;
    }

    ZV_FORCE_INLINE zvpAgentData* stateOf(Entry* entry)
    {
        const int offset = isTimCommand(entry->m_streamCommand) ? int(sizeof(zvpAgent1nMachineTimEntry))
                                                                : int(sizeof(zvpAgent1nMachinePaddedEntry));
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(entry) + offset);
    }
    ZV_FORCE_INLINE zvpAgent1nMachineTimEntry* timOf(Entry* entry)
    {
        return static_cast<zvpAgent1nMachineTimEntry*>(entry);
    }
    ZV_FORCE_INLINE int sizeUpTo(const Entry* entry, const zvpAgentData* end)
    {
        return int(reinterpret_cast<const char*>(end) - reinterpret_cast<const char*>(entry));
    }

    /// An entry's bytes into a free slot, sixteen at a time: the agent then reads its state in vectors, which a
    /// copy in eight-byte words (the compiler's for a size it does not know) makes wait for the words' stores.
    ZV_FORCE_INLINE void copyEntry(Entry* to, const Entry* from)
    {
        const int size = from->m_size;
        char* d = reinterpret_cast<char*>(to);
        const char* s = reinterpret_cast<const char*>(from);
        int o = 0;
        for (; o + 16 <= size; o += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + o)));
        if (o < size)
            std::memcpy(d + o, s + o, size_t(size - o));
    }

    void writeHead(void* at, zvUint8 command, zvpShapeKeyPair keys)
    {
        zvpAgent1nMachinePaddedEntry* e = static_cast<zvpAgent1nMachinePaddedEntry*>(at);
        e->m_streamCommand = command;
        e->m_agentType = 0;
        e->m_numContactPoints = 0;
        e->m_size = zvUint8(MIN_ENTRY_SIZE);
        e->m_shapeKeyPair = keys;
        e->m_padding = 0;
    }
    ZV_FORCE_INLINE void writeEnd(void* at)
    {
        writeHead(at, zvAgent3::STREAM_END, {ZV_INVALID_SHAPE_KEY, ZV_INVALID_SHAPE_KEY});
    }
    ZV_FORCE_INLINE void writeNull(void* at, zvpShapeKeyPair keys)
    {
        writeHead(at, zvAgent3::STREAM_NULL, keys);
    }

    void reportUnknownCommand()
    {
        ZV_ASSERT(0xF0000001, false, "Unknown command in zvCdAgentStream");
    }

    /// The record of an agent entry; an agent type beyond the records is reported and the entry is
    /// treated as NULL (null result).
    const Funcs* funcsOf(const zvpCollisionDispatcher* dispatcher, const Entry* entry)
    {
        if (ZV_UNLIKELY(entry->m_agentType >= ZV_MAX_AGENT3_TYPES))
        {
            ZV_ASSERT(0xAD873434, false, "Invalid agent type");
            return ZV_NULL;
        }
        return &dispatcher->getAgent3Funcs(entry->m_agentType);
    }

    void destroyAgent(Entry* entry, zvpCollisionDispatcher* dispatcher, zvpContactMgr* mgr, zvpConstraintOwner* owner)
    {
        if (!isAgentCommand(entry->m_streamCommand))
            return;
        if (const Funcs* f = funcsOf(dispatcher, entry))
            f->m_destroyFunc(entry, stateOf(entry), mgr, owner, dispatcher);
    }

    /// A sector from the spare slot, else from the heap; null (and the out-of-memory state) when the heap
    /// has none.
    zvpAgent1nSector* takeSector(zvpAgent1nSector** spare)
    {
        if (spare && *spare)
        {
            zvpAgent1nSector* s = *spare;
            *spare = ZV_NULL;
            return s;
        }
        void* p = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(zvpAgent1nSector)));
        if (!p)
        {
            zvSetOutOfMemoryState(1);
            return ZV_NULL;
        }
        return static_cast<zvpAgent1nSector*>(p);
    }
    void freeSector(zvpAgent1nSector* s)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(s, int(sizeof(zvpAgent1nSector)));
    }
    /// A sector read completely becomes the spare if there is none.
    void recycleSector(zvpAgent1nSector* s, zvpAgent1nSector** spare)
    {
        if (spare && !*spare)
            *spare = s;
        else
            freeSector(s);
    }

    /// Reads a track's stream; a broken stream ends as if at its END entry.
    class Reader
    {
    public:
        /// Up to this many sector pointers are read from the reader's own copy, which leaves the track's
        /// list free for the writer of the same pass.
        static constexpr int NUM_LOCAL_SECTORS = 16;

        /// copy: read the sector list from a copy when it is short enough (see ownsList).
        Reader(zvpAgent1nTrack& track, zvpAgent1nSector** recycle, bool copy = false)
            : m_sectors(track.m_sectors.begin()), m_numSectors(track.m_sectors.getSize()), m_recycle(recycle)
        {
            if (copy && m_numSectors <= NUM_LOCAL_SECTORS)
            {
                for (int i = 0; i < m_numSectors; ++i)
                    m_local[i] = m_sectors[i];
                m_sectors = m_local;
            }
        }
        /// True when the track's list is no longer read, so that its room can take the pass's new sectors.
        bool ownsList() const { return m_sectors == m_local; }

        /// The current entry; null at END or where the stream is broken.
        Entry* peek()
        {
            while (m_read >= m_end)
            {
                if (m_index >= 0 && m_recycle)
                    recycleSector(m_sectors[m_index], m_recycle);
                if (++m_index >= m_numSectors)
                    return ZV_NULL;
                zvpAgent1nSector* s = m_sectors[m_index];
                ZV_ASSERT(0xF0FF0011, s->m_bytesAllocated <= unsigned(NET_SIZE),
                          "unsigned(m_bytesAllocated) <= NET_SECTOR_SIZE");
                m_read = s->getBegin();
                m_end = m_read + zvMin2(int(s->m_bytesAllocated), NET_SIZE);
            }
            Entry* e = reinterpret_cast<Entry*>(m_read);
            if (ZV_UNLIKELY(e->m_size == 0))
            {
                // Reading on would never advance.
                ZV_ASSERT(0xF0FF0012, false, "Size 0 not allowed");
                return ZV_NULL;
            }
            if (ZV_UNLIKELY(e->m_size % 16 != 0 || m_read + e->m_size > m_end))
            {
                ZV_ASSERT(0xF0FF0013, e->m_size % 16 == 0, "zvpAgentEntry size is expected to be a multiple of 16.");
                ZV_ASSERT(0xF0FF0014, m_read + e->m_size <= m_end, "readData <= readEnd");
                return ZV_NULL;
            }
            return e->m_streamCommand == zvAgent3::STREAM_END ? ZV_NULL : e;
        }
        void advance() { m_read += reinterpret_cast<Entry*>(m_read)->m_size; }

        /// Hands every sector not yet recycled to the spare slot or the heap.
        void releaseRest()
        {
            for (int i = zvMax2(m_index, 0); i < m_numSectors; ++i)
                recycleSector(m_sectors[i], m_recycle);
        }

    private:
        zvpAgent1nSector* const* m_sectors;
        int m_numSectors;
        zvpAgent1nSector** m_recycle;
        zvpAgent1nSector* m_local[NUM_LOCAL_SECTORS];
        int m_index = -1;
        zvUint8* m_read = ZV_NULL;
        zvUint8* m_end = ZV_NULL;
    };

    /// Packs entries into fresh sectors: in place while a whole entry fits for sure, through the side
    /// buffer after that, so that no entry straddles a sector.
    class Writer
    {
    public:
        /// potentials: the pass's potential contacts, whose entry references move with their entries.
        /// list: where the written sectors are listed, the track's own emptied list when its reader reads a
        /// copy (its room is kept, where a fresh list was asked of the heap at every pass); null: a list of
        /// the writer's own that replaces the track's.
        Writer(zvpAgent1nSector* first, zvpAgent1nSector** spare,
               zvpProcessCollisionOutput::PotentialInfo* potentials = ZV_NULL,
               zvArray<zvpAgent1nSector*>* list = ZV_NULL)
            : m_sector(first), m_spare(spare), m_potentials(potentials),
              m_unmoved(potentials ? potentials->m_potentialContacts : ZV_NULL), m_list(list ? list : &m_written)
        {
        }

        /// Room in the list for the first sector; false (and the out-of-memory state) when the heap refuses
        /// it, so that a pass can give up before it reads the track.
        bool begin()
        {
            return roomFor(1);
        }

        /// Where the next entry is built.
        Entry* slot()
        {
            m_inSide = NET_SIZE - m_used < MAX_ENTRY_SIZE;
            return reinterpret_cast<Entry*>(m_inSide ? m_side : m_sector->getBegin() + m_used);
        }

        /// Places the entry just built in slot(); false when it needed a new sector and none could be had
        /// (the entry is left in the side buffer and the out-of-memory state is set).
        bool commit(int size)
        {
            if (!m_inSide)
            {
                m_last = m_used;
                m_used += size;
                return true;
            }
            if (m_used + size > NET_SIZE)
            {
                // The list takes the sector closed now and, at the finish, the next one: with its room
                // taken first, no sector full of agents can be dropped by a refused list.
                if (!roomFor(m_list->getSize() + 2))
                    return false;
                zvpAgent1nSector* next = takeSector(m_spare);
                if (!next)
                    return false;
                close();
                m_sector = next;
                m_used = 0;
            }
            zvUint8* to = m_sector->getBegin() + m_used;
            std::memcpy(to, m_side, size_t(size));
            moveReferences(to, size);
            m_last = m_used;
            m_used += size;
            return true;
        }

        /// Appends the END entry and hands the written sectors to the track. Without room and without a
        /// sector for END, the last entry gives up its place (destroyed through dropLast).
        template <typename DropLast> void finish(zvpAgent1nTrack& track, DropLast dropLast)
        {
            writeEnd(slot());
            if (!commit(MIN_ENTRY_SIZE))
            {
                dropLast(reinterpret_cast<Entry*>(m_sector->getBegin() + m_last));
                m_used = m_last;
                writeEnd(m_sector->getBegin() + m_used);
                m_used += MIN_ENTRY_SIZE;
            }
            close();
            if (m_list == &m_written)
            {
                track.m_sectors.swap(m_written);
                m_written.clearAndDeallocate();
            }
        }

    private:
        /// References into the side buffer, which only the entry just placed can have, follow it to `to`.
        void moveReferences(zvUint8* to, int size)
        {
            if (!m_potentials)
                return;
            const std::ptrdiff_t shift = to - m_side;
            for (; m_unmoved < m_potentials->m_firstFreePotentialContact; ++m_unmoved)
            {
                zvUint8* entry = reinterpret_cast<zvUint8*>(m_unmoved->m_agentEntry);
                if (entry >= m_side && entry < m_side + size)
                {
                    m_unmoved->m_agentEntry = reinterpret_cast<zvpAgentEntry*>(entry + shift);
                    m_unmoved->m_agentData = static_cast<zvUint8*>(m_unmoved->m_agentData) + shift;
                }
            }
        }

        bool roomFor(int numSectors)
        {
            if (m_list->reserve(numSectors) == ZV_SUCCESS)
                return true;
            zvSetOutOfMemoryState(1);
            return false;
        }

        /// begin() and commit() keep room for the sector closed here.
        void close()
        {
            ZV_ASSERT(0xF0FF0015, m_used <= NET_SIZE, "Overflow");
            ZV_ASSERT(0xF0FF0016, m_list->getSize() < zvpAgent1nTrack::MAX_NUM_SECTORS,
                      "currentSectorIndex < MAX_NUM_SECTORS");
            m_sector->m_bytesAllocated = zvUint32(m_used);
            m_list->pushBack(m_sector);
        }

        zvpAgent1nSector* m_sector;
        zvpAgent1nSector** m_spare;
        zvpProcessCollisionOutput::PotentialInfo* m_potentials;
        /// The first reference not yet checked for the side buffer.
        zvpProcessCollisionOutput::ContactRef* m_unmoved;
        zvArray<zvpAgent1nSector*> m_written;
        zvArray<zvpAgent1nSector*>* m_list;
        int m_used = 0;
        /// Start of the last entry in the current sector.
        int m_last = 0;
        bool m_inSide = false;
        alignas(16) zvUint8 m_side[SIDE_BUFFER_SIZE];
    };

    /// Calls visit for every entry of the stream up to END.
    template <typename Visit> void forEachEntry(zvpAgent1nTrack& track, Visit visit)
    {
        Reader reader(track, ZV_NULL);
        for (Entry* e = reader.peek(); e; reader.advance(), e = reader.peek())
            if (!visit(e))
                return;
    }

    /// Body A's view of a child of B: the child shape under B's motion.
    void setATb(zvpAgent3Input& in)
    {
        in.m_aTb.setMulInverseMul(in.m_bodyA->getTransform(), in.m_bodyB->getTransform());
    }

    ZV_FORCE_INLINE bool hasMotionState(const zvpCdBody& body)
    {
        return body.getMotionState() != ZV_NULL && (reinterpret_cast<zvUlong>(body.getMotionState()) & 1) == 0;
    }
} // namespace

const zvpShape* zvpCpuSingleContainerIterator::getChildShape()
{
    ZV_ASSERT(0xF0FF0020, m_key != ZV_INVALID_SHAPE_KEY,
              "Shape requested without calling update or when iteration has finished");
    return m_container->getChildShape(m_key, m_buffer);
}

bool zvpCpuSingleContainerIterator::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                                       const zvpCdBody& bodyB) const
{
    ZV_ASSERT(0xF0FF0021, m_key != ZV_INVALID_SHAPE_KEY,
              "Collision filter called without calling update or when iteration has finished");
    return !input.m_filter || input.m_filter->isCollisionEnabled(input, bodyA, bodyB, *m_container, m_key);
}

void zvpCpuDoubleContainerIterator::getChildShapes(const zvpShape*& shapeAOut, const zvpShape*& shapeBOut)
{
    ZV_ASSERT(0xF0FF0022, m_pair.m_shapeKeyB != ZV_INVALID_SHAPE_KEY,
              "Shape requested without calling update or when iteration has finished");
    if (!m_shapeA || m_pair.m_shapeKeyA != m_fetched.m_shapeKeyA)
        m_shapeA = m_containerA->getChildShape(m_pair.m_shapeKeyA, m_bufferA);
    if (!m_shapeB || m_pair.m_shapeKeyB != m_fetched.m_shapeKeyB)
        m_shapeB = m_containerB->getChildShape(m_pair.m_shapeKeyB, m_bufferB);
    m_fetched = m_pair;
    shapeAOut = m_shapeA;
    shapeBOut = m_shapeB;
}

bool zvpCpuDoubleContainerIterator::isCollisionEnabled(const zvpCollisionInput& input, const zvpCdBody& bodyA,
                                                       const zvpCdBody& bodyB) const
{
    ZV_ASSERT(0xF0FF0023, m_pair.m_shapeKeyB != ZV_INVALID_SHAPE_KEY,
              "Collision filter called without calling update or when iteration has finished");
    return !input.m_filter || input.m_filter->isCollisionEnabled(input, bodyA, bodyB, *m_containerA, *m_containerB,
                                                                 m_pair.m_shapeKeyA, m_pair.m_shapeKeyB);
}

void zvAgent1nMachine_ReleaseSpareSector(zvpProcessCollisionInput& input)
{
    if (input.m_spareAgentSector != ZV_NULL)
        freeSector(input.m_spareAgentSector);
    input.m_spareAgentSector = ZV_NULL;
}

void zvAgent1nMachine_InitTrack(zvpAgent1nTrack& track)
{
    track.m_sectors.clear();
    track.m_sectors.reserve(4); // grows to max(2 x capacity, 4)
    zvpAgent1nSector* s = takeSector(ZV_NULL);
    if (!s)
        return; // An empty track reads as one holding only END.
    writeEnd(s->getBegin());
    s->m_bytesAllocated = MIN_ENTRY_SIZE;
    track.m_sectors.pushBack(s);
}

void zvAgent1nMachine_Destroy(zvpAgent1nTrack& track, zvpCollisionDispatcher* dispatcher, zvpContactMgr* mgr,
                              zvpConstraintOwner* owner)
{
    forEachEntry(track,
                 [&](Entry* e)
                 {
                     if (!isKnownCommand(e->m_streamCommand))
                         reportUnknownCommand();
                     destroyAgent(e, dispatcher, mgr, owner);
                     return true;
                 });
    for (zvpAgent1nSector* s : track.m_sectors)
        freeSector(s);
    track.m_sectors.clearAndDeallocate();
}

void zvAgent1nMachine_InvalidateTim(zvpAgent1nTrack& track, const zvpCollisionInput& input)
{
    forEachEntry(track,
                 [&](Entry* e)
                 {
                     if (!isAgentCommand(e->m_streamCommand))
                         return true;
                     if (isTimCommand(e->m_streamCommand))
                     {
                         timOf(e)->m_timeOfSeparatingNormal = -1.0f;
                         timOf(e)->m_separatingNormal.setZero();
                     }
                     const Funcs* f = funcsOf(input.m_dispatcher, e);
                     if (f && f->m_invalidateTimFunc)
                         f->m_invalidateTimFunc(e, stateOf(e), input);
                     return true;
                 });
}

void zvAgent1nMachine_WarpTime(zvpAgent1nTrack& track, zvReal oldTime, zvReal newTime, const zvpCollisionInput& input)
{
    forEachEntry(track,
                 [&](Entry* e)
                 {
                     if (!isAgentCommand(e->m_streamCommand))
                         return true;
                     if (isTimCommand(e->m_streamCommand))
                     {
                         zvReal& t = timOf(e)->m_timeOfSeparatingNormal;
                         t = t == oldTime ? newTime : -1.0f;
                     }
                     const Funcs* f = funcsOf(input.m_dispatcher, e);
                     if (f && f->m_warpTimeFunc)
                         f->m_warpTimeFunc(e, stateOf(e), oldTime, newTime, input);
                     return true;
                 });
}

zvpAgent1nMachineEntry* zvAgent1nMachine_FindAgent(zvpAgent1nTrack& track, zvpShapeKey keyA, zvpShapeKey keyB,
                                                   zvpAgentData** stateOut)
{
    Entry* found = ZV_NULL;
    forEachEntry(track,
                 [&](Entry* e)
                 {
                     if (e->m_shapeKeyPair.m_shapeKeyA != keyA || e->m_shapeKeyPair.m_shapeKeyB != keyB)
                         return true;
                     found = e;
                     return false;
                 });
    if (found && stateOut)
        *stateOut = stateOf(found);
    return found;
}

void zvAgent1nMachine_FlipInput(const zvpAgent3ProcessInput& input, zvpAgent3ProcessInput& out)
{
    out.m_bodyA = input.m_bodyB;
    out.m_bodyB = input.m_bodyA;
    // A substitute named for A would stand in for the other side now; the machines never pass one.
    out.m_overrideBodyA = ZV_NULL;
    out.m_input = input.m_input;
    out.m_contactMgr = input.m_contactMgr;
    out.m_aTb.setInverse(input.m_aTb);
    out.m_distAtT1 = input.m_distAtT1;
    const zvReal w = input.m_linearTimInfo.getComponent<3>();
    out.m_linearTimInfo.setNeg<3>(input.m_linearTimInfo);
    out.m_linearTimInfo.setComponent<3>(w);
}

void zvAgent1nMachine_InitStartTimeInput(const zvpAgent3ProcessInput& input, zvpAgent1nStartTimeBodies& bodies,
                                         zvpAgent3ProcessInput& out)
{
    const zvpCdBody* in[2] = {input.m_bodyA, input.m_bodyB};
    for (int i = 0; i < 2; ++i)
    {
        zvpCdBody& body = bodies.m_bodies[i];
        body = *in[i];
        if (hasMotionState(*in[i]))
            zvSweptTransformfUtil::calcTransformAtTimeFloat(
                static_cast<const zvMotionState*>(in[i]->getMotionState())->getSweptTransform(),
                input.m_input->m_stepInfo.m_startTime, bodies.m_transforms[i]);
        else
        {
            ZV_ASSERT(0x733AAE9F, false, "This cdbody has only a transform, not a motionstate");
            bodies.m_transforms[i] = in[i]->getTransform();
        }
        body.setTransform(&bodies.m_transforms[i]);
    }
    out = input;
    out.m_bodyA = &bodies.m_bodies[0];
    out.m_bodyB = &bodies.m_bodies[1];
    out.m_aTb.setMulInverseMul(bodies.m_transforms[0], bodies.m_transforms[1]);
}

namespace
{
    /// The filter rewrite; pairs: the entries pair children of m_containerShapeA with those of B.
    void updateFilter(zvpAgent1nTrack& track, const zvpAgent1nMachine_VisitorInput& input, bool pairs)
    {
        zvpAgent1nSector* kept = ZV_NULL;
        zvpAgent1nSector* first = takeSector(ZV_NULL);
        if (!first)
            return; // The track stays as it was.
        zvpCollisionDispatcher* dispatcher = input.m_input->m_dispatcher;
        const zvpCollisionInput& in = *input.m_input;
        Reader reader(track, &kept);
        Writer writer(first, &kept);
        if (!writer.begin())
        {
            freeSector(first);
            return; // The track stays as it was.
        }
        for (Entry* old = reader.peek(); old; reader.advance(), old = reader.peek())
        {
            const int command = old->m_streamCommand;
            if (command == zvAgent3::STREAM_NULL)
                continue;
            if (!isAgentCommand(command))
            {
                reportUnknownCommand();
                continue;
            }
            Entry* e = writer.slot();
            std::memcpy(static_cast<void*>(e), old, old->m_size);
            const Funcs* f = funcsOf(dispatcher, e);
            if (!f)
                continue; // Treated as NULL: dropped.
            zvpShapeBufferStorage bufferA, bufferB;
            zvpCdBody childA(input.m_bodyA), childB(input.m_collectionBodyB);
            const zvpShapeKeyPair keys = e->m_shapeKeyPair;
            childB.setShape(input.m_containerShapeB->getChildShape(keys.m_shapeKeyB, bufferB), keys.m_shapeKeyB);
            const zvpCdBody* bodyA = input.m_bodyA;
            if (pairs)
            {
                childA.setShape(input.m_containerShapeA->getChildShape(keys.m_shapeKeyA, bufferA), keys.m_shapeKeyA);
                bodyA = &childA;
            }
            const bool enabled =
                !in.m_filter ||
                (pairs
                     ? in.m_filter->isCollisionEnabled(in, *bodyA, childB, *input.m_containerShapeA,
                                                       *input.m_containerShapeB, keys.m_shapeKeyA, keys.m_shapeKeyB)
                     : in.m_filter->isCollisionEnabled(in, *bodyA, childB, *input.m_containerShapeB, keys.m_shapeKeyB));
            if (!enabled)
            {
                destroyAgent(e, dispatcher, input.m_contactMgr, input.m_constraintOwner);
                continue;
            }
            if (f->m_updateFilterFunc)
            {
                zvpAgentNnTransformLevels levelsA, levelsB;
                zvUint8 flag = 0;
                const zvpCdBody* leafB = &childB;
                if (command & zvAgent3::STREAM_TRANSFORM_FLAG)
                {
                    leafB = zvAgentNnMachine_InitCdBodies(&childB, levelsB, flag);
                    if (pairs)
                        bodyA = zvAgentNnMachine_InitCdBodies(&childA, levelsA, flag);
                }
                if (leafB && bodyA)
                {
                    const bool flipped = isFlippedCommand(command);
                    f->m_updateFilterFunc(e, stateOf(e), flipped ? *leafB : *bodyA, flipped ? *bodyA : *leafB, in,
                                          input.m_contactMgr, input.m_constraintOwner);
                }
            }
            if (!writer.commit(e->m_size))
                destroyAgent(e, dispatcher, input.m_contactMgr, input.m_constraintOwner);
        }
        reader.releaseRest();
        writer.finish(track, [&](Entry* last)
                      { destroyAgent(last, dispatcher, input.m_contactMgr, input.m_constraintOwner); });
        if (kept)
            freeSector(kept);
    }
} // namespace

void zvAgent1nMachine_UpdateFilterSingle(zvpAgent1nTrack& track, const zvpAgent1nMachine_VisitorInput& input)
{
    updateFilter(track, input, false);
}

void zvAgent1nMachine_UpdateFilterDouble(zvpAgent1nTrack& track, const zvpAgent1nMachine_VisitorInput& input)
{
    updateFilter(track, input, true);
}

namespace
{
    /// A child shape fetched again only when its key changes.
    class ChildCache
    {
    public:
        const zvpShape* get(const zvpShapeContainer* container, zvpShapeKey key)
        {
            if (!m_shape || key != m_key)
            {
                m_shape = container->getChildShape(key, m_buffer);
                m_key = key;
            }
            return m_shape;
        }

    private:
        zvpShapeBufferStorage m_buffer;
        const zvpShape* m_shape = ZV_NULL;
        zvpShapeKey m_key = ZV_INVALID_SHAPE_KEY;
    };

    /// Sets the children of the iterator's current key (pair) into the pass's child bodies.
    void setChildren(zvpCpuSingleContainerIterator& it, zvpCdBody&, zvpCdBody& childB)
    {
        childB.setShape(it.getChildShape(), it.getShapeKey());
    }
    void setChildren(zvpCpuDoubleContainerIterator& it, zvpCdBody& childA, zvpCdBody& childB)
    {
        const zvpShape* shapes[2];
        it.getChildShapes(shapes[0], shapes[1]);
        childA.setShape(shapes[0], it.getShapeKeyPair().m_shapeKeyA);
        childB.setShape(shapes[1], it.getShapeKeyPair().m_shapeKeyB);
    }
    ZV_FORCE_INLINE zvpShapeKeyPair keyPairOf(const zvpCpuSingleContainerIterator& it)
    {
        return {ZV_INVALID_SHAPE_KEY, it.getShapeKey()};
    }
    ZV_FORCE_INLINE zvpShapeKeyPair keyPairOf(const zvpCpuDoubleContainerIterator& it)
    {
        return it.getShapeKeyPair();
    }
    /// The merge order of entries and lists: by key of B, then by key of A; END sorts last.
    ZV_FORCE_INLINE zvUint64 orderOf(zvpShapeKeyPair keys)
    {
        return (zvUint64(keys.m_shapeKeyB) << 32) | keys.m_shapeKeyA;
    }

    /// The state of one processing pass of body A, or of the children of container A, against the
    /// children of container B.
    class Pass
    {
    public:
        /// containerA is null for the single form.
        Pass(const zvpAgent3ProcessInput& input, const zvpShapeContainer* containerA,
             const zvpShapeContainer* containerB, zvpProcessCollisionOutput& output)
            : m_caller(input), m_input(input), m_pin(*const_cast<zvpProcessCollisionInput*>(input.m_input)),
              m_dispatcher(m_pin.m_dispatcher), m_containerA(containerA), m_container(containerB), m_output(output),
              m_childA(input.m_bodyA), m_child(input.m_bodyB)
        {
            if (containerA)
                m_input.m_bodyA = &m_childA;
            m_input.m_bodyB = &m_child;
            m_input.m_overrideBodyA = ZV_NULL;
            m_run = m_input;
        }

        /// A child agent that re-parented the shared child body would feed the next pass a stray body.
        void checkChildParent() const
        {
            ZV_ASSERT(0xF0FF0031, m_child.m_parent == m_caller.m_bodyB, "Wrong body in input.");
        }

        /// A new entry for the iterator's current key (pair), built in e; false when no entry was made.
        template <typename Iterator> bool create(Entry* e, Iterator& it)
        {
            const zvpShapeKeyPair keys = keyPairOf(it);
            setChildren(it, m_childA, m_child);
            // A key its container has no child for has nothing to collide: the pair keeps a null entry.
            if (m_child.getShape() == ZV_NULL || (m_containerA && m_childA.getShape() == ZV_NULL))
            {
                writeNull(e, keys);
                return true;
            }
            if (!it.isCollisionEnabled(m_pin, *m_input.m_bodyA, m_child))
            {
                writeNull(e, keys);
                return true;
            }
            if (zvGetOutOfMemoryState() == 1)
                return false;
            zvpAgentNnTransformLevels levelsA, levelsB;
            zvUint8 flag = 0;
            zvpAgent3ProcessInput in = m_input;
            if (!collapse(in, levelsA, levelsB, flag))
                return false;
            setATb(in);

            const int typeA = in.m_bodyA->getShape()->getType();
            const int typeB = in.m_bodyB->getShape()->getType();
            const int agentType = m_dispatcher->getAgent3Type(typeA, typeB, m_pin.m_createPredictiveAgents != 0);
            const Funcs& f = m_dispatcher->getAgent3Funcs(agentType);
            const bool flipped = f.m_symmetric == zvpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED;
            zvpAgent3ProcessInput flippedIn;
            if (flipped)
                zvAgent1nMachine_FlipInput(in, flippedIn);

            e->m_shapeKeyPair = keys;
            e->m_agentType = zvUint8(agentType);
            e->m_numContactPoints = 0;
            const int command =
                (f.m_sepNormalFunc ? zvAgent3::STREAM_CALL_TIM : zvAgent3::STREAM_CALL) + int(flipped) + flag;
            e->m_streamCommand = zvUint8(command);
            if (f.m_sepNormalFunc)
            {
                timOf(e)->m_timeOfSeparatingNormal = -1.0f;
                timOf(e)->m_separatingNormal.setZero();
            }
            const zvpAgentData* end = f.m_createFunc(flipped ? flippedIn : in, e, stateOf(e));
            return checkSize(e, sizeUpTo(e, end));
        }

        /// Runs the entry in place; its size follows what the agent returned.
        void process(Entry* e)
        {
            const int command = e->m_streamCommand;
            if (!isAgentCommand(command))
                return;
            const Funcs* f = funcsOf(m_dispatcher, e);
            if (!f)
            {
                writeNull(e, e->m_shapeKeyPair);
                return;
            }
            const zvpShapeKeyPair keys = e->m_shapeKeyPair;
            const bool flipped = isFlippedCommand(command);
            if (!(command & zvAgent3::STREAM_TRANSFORM_FLAG))
            {
                // Without transform shapes every entry runs on the pass's own input (or its one flip): the
                // children change behind the same bodies, so nothing is copied per entry.
                if (baseCommand(command) == zvAgent3::STREAM_CALL_BRIDGE)
                {
                    fetchChildren(keys);
                    zvpCollisionAgent* agent = *reinterpret_cast<zvpCollisionAgent**>(stateOf(e));
                    agent->processCollision(*m_input.m_bodyA, *m_input.m_bodyB, m_pin, m_output);
                    return;
                }
                // A pair whose separating plane keeps it apart this step needs no child shape: such an
                // entry's children are made only once the plane has not proved it (most entries of a
                // resting mesh body).
                const bool childrenLate = isTimCommand(command);
                if (!childrenLate)
                    fetchChildren(keys);
                runAgent(e, *f, flipped ? flippedRun() : m_run, childrenLate);
                return;
            }
            fetchChildren(keys);
            zvpAgentNnTransformLevels levelsA, levelsB;
            zvUint8 flag = 0;
            zvpAgent3ProcessInput in = m_input;
            if (!collapse(in, levelsA, levelsB, flag))
                return;
            setATb(in);
            if (baseCommand(command) == zvAgent3::STREAM_CALL_BRIDGE)
            {
                zvpCollisionAgent* agent = *reinterpret_cast<zvpCollisionAgent**>(stateOf(e));
                agent->processCollision(*in.m_bodyA, *in.m_bodyB, m_pin, m_output);
                return;
            }
            if (!flipped)
            {
                runAgent(e, *f, in, false);
                return;
            }
            zvpAgent3ProcessInput flippedIn;
            zvAgent1nMachine_FlipInput(in, flippedIn);
            runAgent(e, *f, flippedIn, false);
        }

        /// Runs an agent entry on its ready input; childrenLate: the children are not fetched yet.
        void runAgent(Entry* e, const Funcs& f, zvpAgent3ProcessInput& run, bool childrenLate)
        {
            const int command = e->m_streamCommand;
            const bool flipped = isFlippedCommand(command);
            // The child's predicted distance is its own: none unless its separating-normal cache gives one
            // (the parent's value belongs to the parent's pair).
            run.m_distAtT1 = -3.40282e38f;
            zvVector4f* plane = ZV_NULL;
            if (isTimCommand(command))
            {
                if (skipByTim(e, f, run, childrenLate))
                    return;
                plane = &timOf(e)->m_separatingNormal;
            }
            if (childrenLate)
                fetchChildren(e->m_shapeKeyPair);
            zvpProcessCdPoint* firstNew = m_output.m_firstFreeContactPoint;
            const zvReal toiBefore = m_output.m_toi.m_time;
            const zvpAgentData* end = f.m_processFunc(run, e, stateOf(e), plane, m_output);
            if (flipped)
            {
                zvpSymmetricAgentFlip::flipProcessCdPoints(firstNew, m_output.m_firstFreeContactPoint);
                if (m_output.m_toi.m_time != toiBefore)
                    m_output.m_toi.flip();
            }
            checkSize(e, sizeUpTo(e, end));
        }

        void destroy(Entry* e)
        {
            // Its potential contacts lose their agent; welding then drops them.
            if (zvpProcessCollisionOutput::PotentialInfo* info = m_output.m_potentialContacts)
                for (zvpProcessCollisionOutput::ContactRef* r = info->m_potentialContacts;
                     r < info->m_firstFreePotentialContact; ++r)
                    if (r->m_agentEntry == e)
                        r->m_agentEntry = ZV_NULL;
            destroyAgent(e, m_dispatcher, m_caller.m_contactMgr, m_output.m_constraintOwner);
        }

        int m_numSkipped = 0;

    private:
        /// Collapses the transform chains of the child bodies in `in` (body A's only in the double form);
        /// false when a chain is too long.
        bool collapse(zvpAgent3ProcessInput& in, zvpAgentNnTransformLevels& levelsA, zvpAgentNnTransformLevels& levelsB,
                      zvUint8& flag)
        {
            if (m_containerA)
                in.m_bodyA = zvAgentNnMachine_InitCdBodies(&m_childA, levelsA, flag);
            in.m_bodyB = zvAgentNnMachine_InitCdBodies(&m_child, levelsB, flag);
            return in.m_bodyA && in.m_bodyB;
        }

        /// Keeps a sound size: an agent that outgrew its entry is destroyed and leaves a NULL entry.
        bool checkSize(Entry* e, int size)
        {
            if (ZV_LIKELY(size >= MIN_ENTRY_SIZE && size <= MAX_ENTRY_SIZE && size % 16 == 0))
            {
                e->m_size = zvUint8(size);
                return true;
            }
            ZV_ASSERT(0xF0100404, size <= MAX_ENTRY_SIZE, "Your agent's initial size is too big");
            ZV_ASSERT(0xF0100405, size > MAX_ENTRY_SIZE || (size >= MIN_ENTRY_SIZE && size % 16 == 0),
                      "zvpAgentEntry size is expected to be a multiple of 16.");
            destroy(e);
            writeNull(e, e->m_shapeKeyPair);
            return true;
        }

        /// The children of the entry's keys into the pass's child bodies.
        void fetchChildren(zvpShapeKeyPair keys)
        {
            m_child.setShape(m_cacheB.get(m_container, keys.m_shapeKeyB), keys.m_shapeKeyB);
            if (m_containerA)
                m_childA.setShape(m_cacheA.get(m_containerA, keys.m_shapeKeyA), keys.m_shapeKeyA);
        }

        /// The time-of-impact shortcut; true when the plane proves the pair apart for the step. childrenLate:
        /// the child bodies have no shapes yet, made here before the plane is found anew from them. A plane
        /// computed at the step's start, the resting case, is checked inline.
        ZV_FORCE_INLINE bool skipByTim(Entry* e, const Funcs& f, zvpAgent3ProcessInput& run, bool childrenLate)
        {
            zvpAgent1nMachineTimEntry* tim = timOf(e);
            const zvStepInfo& step = m_pin.m_stepInfo;
            if (tim->m_timeOfSeparatingNormal != step.m_startTime && !renewPlane(e, f, run, childrenLate))
                return false;
            tim->m_timeOfSeparatingNormal = step.m_endTime;
            const zvVector4f& n = tim->m_separatingNormal;
            const zvVector4f& m = run.m_linearTimInfo;
            const zvReal d = n.getComponent<3>() - (n.dot<3>(m).getReal() + m.getComponent<3>());
            if (d < m_pin.m_tolerance)
            {
                run.m_distAtT1 = d;
                return false;
            }
            tim->m_separatingNormal.setComponent<3>(d);
            if (e->m_numContactPoints && f.m_cleanupFunc)
            {
                const zvpAgentData* end =
                    f.m_cleanupFunc(e, stateOf(e), m_caller.m_contactMgr, m_output.m_constraintOwner);
                checkSize(e, sizeUpTo(e, end));
            }
            ++m_numSkipped;
            return true;
        }

        /// A plane not computed at the step's start: checked against the input, found anew from the start-time
        /// input, or (without continuous quality) replaced by the keep distance; false: the plane is not to be
        /// checked this step.
        bool renewPlane(Entry* e, const Funcs& f, zvpAgent3ProcessInput& run, bool childrenLate)
        {
            zvpAgent1nMachineTimEntry* tim = timOf(e);
            const zvStepInfo& step = m_pin.m_stepInfo;
            const zvReal t = tim->m_timeOfSeparatingNormal;
            if (t >= step.m_endTime)
                checkTimInput(t, run);
            else if (!m_pin.m_collisionQualityInfo || !m_pin.m_collisionQualityInfo->m_continuous ||
                     !f.m_sepNormalFunc)
            {
                const zvReal keep = m_pin.m_collisionQualityInfo ? m_pin.m_collisionQualityInfo->m_keepDistance : 0.0f;
                tim->m_timeOfSeparatingNormal = step.m_endTime;
                tim->m_separatingNormal.set(0, 0, 0, 0.1f * keep);
                return false;
            }
            else
            {
                if (childrenLate)
                    fetchChildren(e->m_shapeKeyPair);
                zvpAgent1nStartTimeBodies bodies;
                zvpAgent3ProcessInput startIn;
                zvAgent1nMachine_InitStartTimeInput(run, bodies, startIn);
                f.m_sepNormalFunc(startIn, e, stateOf(e), tim->m_separatingNormal);
            }
            return true;
        }

        void checkTimInput(zvReal t, const zvpAgent3ProcessInput& run)
        {
            const zvpCdBody* bodies[2] = {run.m_bodyA, run.m_bodyB};
            for (const zvpCdBody* b : bodies)
            {
                if (!hasMotionState(*b))
                {
                    ZV_ASSERT(0x733AAEA0, false, "This cdbody has only a transform, not a motionstate");
                    continue;
                }
                const zvReal inv = static_cast<const zvMotionState*>(b->getMotionState())
                                       ->getSweptTransform()
                                       .getInvDeltaTime()
                                       .getReal();
                ZV_ASSERT(0xAD56DAAB, (t - m_pin.m_stepInfo.m_endTime) * inv <= 1.01f,
                          "Internal error: input for TIM calculation may be corrupted.");
            }
        }

        /// The pass's input flipped for symmetric agents run the other way round, made at the first such entry.
        zvpAgent3ProcessInput& flippedRun()
        {
            if (!m_haveFlipped)
            {
                zvAgent1nMachine_FlipInput(m_input, m_flipped);
                m_haveFlipped = true;
            }
            return m_flipped;
        }

        const zvpAgent3ProcessInput& m_caller;
        zvpAgent3ProcessInput m_input;
        /// m_input and its flip as the entries without transform shapes run on them: only the predicted
        /// distance changes from entry to entry, and create() keeps reading the caller's in m_input.
        zvpAgent3ProcessInput m_run;
        zvpAgent3ProcessInput m_flipped;
        bool m_haveFlipped = false;
        zvpProcessCollisionInput& m_pin;
        zvpCollisionDispatcher* m_dispatcher;
        const zvpShapeContainer* m_containerA;
        const zvpShapeContainer* m_container;
        zvpProcessCollisionOutput& m_output;
        zvpCdBody m_childA;
        zvpCdBody m_child;
        ChildCache m_cacheA;
        ChildCache m_cacheB;
    };

    /// Merges the iterator's list (hasKeys false: no list) into the track while it runs every entry.
    template <typename Iterator>
    void processPass(zvpAgent1nTrack& track, Pass& pass, Iterator& it, bool hasKeys, zvpAgent1nSector* first,
                     zvpAgent1nSector** spare, zvpProcessCollisionOutput::PotentialInfo* potentials)
    {
        if (hasKeys)
            it.update();
        Reader reader(track, spare, true);
        Writer writer(first, spare, potentials, reader.ownsList() ? &track.m_sectors : ZV_NULL);
        if (!writer.begin())
        {
            recycleSector(first, spare);
            return; // The track stays as it was and no entries are created.
        }
        if (reader.ownsList())
            track.m_sectors.clear();
        for (;;)
        {
            Entry* old = reader.peek();
            const zvUint64 oldKey = old ? orderOf(old->m_shapeKeyPair) : ~zvUint64(0);
            if (hasKeys)
            {
                const zvUint64 key = orderOf(keyPairOf(it));
                if (key < oldKey)
                {
                    Entry* e = writer.slot();
                    if (pass.create(e, it))
                    {
                        pass.process(e);
                        if (!writer.commit(e->m_size))
                            pass.destroy(e);
                    }
                    it.next();
                    it.update();
                    continue;
                }
                if (old && key > oldKey)
                {
                    if (isAgentCommand(old->m_streamCommand))
                        pass.destroy(old);
                    else if (!isKnownCommand(old->m_streamCommand))
                        reportUnknownCommand();
                    reader.advance();
                    continue;
                }
                if (!old)
                    break;
                it.next();
                it.update();
            }
            else if (!old)
                break;

            if (!isKnownCommand(old->m_streamCommand))
            {
                reportUnknownCommand();
                reader.advance();
                continue;
            }
            Entry* e = writer.slot();
            copyEntry(e, old);
            reader.advance();
            pass.process(e);
            if (!writer.commit(e->m_size))
                pass.destroy(e);
        }
        reader.releaseRest();
        writer.finish(track, [&](Entry* last) { pass.destroy(last); });
        if (pass.m_numSkipped)
            ZV_MONITOR_ADD_VALUE("MinumTim", pass.m_numSkipped);
        pass.checkChildParent();
    }
} // namespace

void zvAgent1nMachine_ProcessSingle(zvpAgent1nTrack& track, const zvpAgent3ProcessInput& input,
                                    const zvpShapeContainer* containerB, const zvpShapeKey* keys,
                                    zvpProcessCollisionOutput& output)
{
    ZV_ASSERT(0xF0FF0030, input.m_bodyA->getShape()->getType() != zvcdShapeType::TRANSFORM,
              "The bodyA cannot have a zvpTransformShape!");
    // The spare sector travels with the thread's step input.
    zvpAgent1nSector** spare = &const_cast<zvpProcessCollisionInput*>(input.m_input)->m_spareAgentSector;
    zvpAgent1nSector* first = takeSector(spare);
    if (!first)
        return; // Out of memory: the track stays as it was and no entries are created.

    ZV_TIMER_BEGIN("TtProcess1n");
    // With welding the children's new points stay potential until all children have run.
    zvpProcessCollisionOutput::PotentialInfo* const potentials = output.m_potentialContacts;
    zvpProcessCollisionOutput::PotentialInfo local;
    const bool weld = !potentials && containerB->isWeldingEnabled();
    output.m_potentialContacts = weld ? &local : ZV_NULL;

    Pass pass(input, ZV_NULL, containerB, output);
    zvpCpuSingleContainerIterator it(containerB, keys);
    processPass(track, pass, it, keys != ZV_NULL, first, spare, output.m_potentialContacts);
    if (weld && local.m_firstFreePotentialContact != local.m_potentialContacts)
        zvAgent1nMachine_Weld(input, containerB, output);
    output.m_potentialContacts = potentials;
    ZV_TIMER_END();
}

void zvAgent1nMachine_ProcessDouble(zvpAgent1nTrack& track, const zvpAgent3ProcessInput& input,
                                    const zvpShapeContainer* containerA, const zvpShapeContainer* containerB,
                                    const zvpShapeKeyPair* keys, zvpProcessCollisionOutput& output)
{
    zvpAgent1nSector** spare = &const_cast<zvpProcessCollisionInput*>(input.m_input)->m_spareAgentSector;
    zvpAgent1nSector* first = takeSector(spare);
    if (!first)
        return; // Out of memory: the track stays as it was and no entries are created.
    ZV_TIMER_BEGIN("TtProcess1n");
    Pass pass(input, containerA, containerB, output);
    zvpCpuDoubleContainerIterator it(containerA, containerB, keys);
    processPass(track, pass, it, keys != ZV_NULL, first, spare, output.m_potentialContacts);
    ZV_TIMER_END();
}
