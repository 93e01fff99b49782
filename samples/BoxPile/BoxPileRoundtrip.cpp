/*
 * Checks that a box pile survives being saved and loaded, by comparing state hashes after the same
 * number of steps. runRoundtrip takes a reference hash from data that was never saved, then writes
 * a second, equal scene in three formats, loads each file back and steps the world built from it.
 * loadOlderVersion rewrites a tagfile as if one class were older, with a member under another
 * name, and loads it with or without a version patch. Both go through loadAndStep and stepAndHash,
 * so their hashes are comparable. Bodies, worlds and loaded resources must be marked and released
 * in the order used here.
 */
#include "BoxPileRoundtrip.h"

#include <Support/BenchStateHash.h>

#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace zvBoxPile
{
    namespace
    {
        // Half the distance between the centres of two joined boxes: pivots at +0.75 in one and
        // -0.75 in the other coincide when the centres are 1.5 apart.
        constexpr float HALF_SPACING = 0.75f;

        double msSince(std::chrono::steady_clock::time_point start)
        {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }

        // Takes over the caller's reference to data. Each local reference is given up only after
        // the next holder has the object: the constraint holds the data, the world holds the
        // constraint. The caller must have marked the world for writing.
        void addConstraint(zvpWorld* world, zvpRigidBody* a, zvpRigidBody* b, zvpConstraintData* data)
        {
            zvpConstraintInstance* constraint = new zvpConstraintInstance(a, b, data);
            data->removeReference();
            world->addConstraint(constraint);
            constraint->removeReference();
        }

        // The pointers are borrowed and valid only while the data lives. They come system by
        // system, and stepAndHash and runRoundtrip hash the bodies in this order.
        std::vector<zvpRigidBody*> bodiesOf(const zvpPhysicsData& data)
        {
            std::vector<zvpRigidBody*> bodies;
            for (const zvpPhysicsSystem* system : data.getPhysicsSystems())
                for (zvpRigidBody* body : system->getRigidBodies())
                    bodies.push_back(body);
            return bodies;
        }

        /// Bodies outside a world are destroyed under their own marks.
        void markBodiesForWrite(const zvpPhysicsData& data)
        {
            for (zvpRigidBody* body : bodiesOf(data))
                body->markForWrite();
        }

        // Binary mode keeps the bytes as they are on platforms that translate line ends.
        bool writeFile(const std::string& path, const zvArrayStreamWriter::ByteArray& bytes)
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f == ZV_NULL)
                return false;
            const bool ok = std::fwrite(bytes.begin(), 1, size_t(bytes.getSize()), f) == size_t(bytes.getSize());
            // fclose stands first so that the file is closed even after a short write. Its result
            // counts, because buffered bytes may only fail to reach the disk at this point.
            return std::fclose(f) == 0 && ok;
        }

        /// Saves the data in one format into directory; false when the saver failed.
        bool save(const zvpPhysicsData& data, const std::string& format, const std::string& path, RoundtripRun& run)
        {
            const auto start = std::chrono::steady_clock::now();
            zvArrayStreamWriter::ByteArray bytes;
            zvResult result;
            {
                // The stream only borrows the array, and this scope ends the stream before the
                // bytes are written out.
                zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                if (format == "packfile")
                    result =
                        zvSerializeUtil::savePackfile(&data, zvpPhysicsDataClass, &stream, zvPackfileWriter::Options());
                else
                    result = zvSerializeUtil::saveTagfile(&data, zvpPhysicsDataClass, &stream,
                                                          format == "xml" ? zvSerializeUtil::SAVE_XML
                                                                          : zvSerializeUtil::SAVE_DEFAULT);
            }
            const bool written = result == ZV_SUCCESS && writeFile(path, bytes);
            // The time covers both the serialising and the writing of the file.
            run.m_saveMs = msSince(start);
            run.m_fileSize = bytes.getSize();
            if (!written)
                run.m_error = result == ZV_SUCCESS ? "could not write " + path : "the saver failed";
            return written;
        }

        /// The file loaded by the named loader; the world built from its physics data stepped and hashed.
        /// False (the error in the record) when no physics data came out; loadMs is the load alone.
        bool loadAndStep(const std::string& path, const std::string& loader, int steps, zvUint32& hash, double& loadMs,
                         zvSerializeUtil::ErrorDetails& errors)
        {
            const auto start = std::chrono::steady_clock::now();
            // Any loader name other than "loadFromFile" means the on-heap loader.
            zvResource* resource = loader == "loadFromFile"
                                       ? zvSerializeUtil::loadFromFile(path.c_str(), &errors)
                                       : zvSerializeUtil::loadOnHeapFromFile(path.c_str(), &errors);
            // Packfile data finishes its objects on the first access that names a registry.
            const zvTypeInfoRegistry* types = zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry();
            const zvpPhysicsData* data =
                resource ? static_cast<const zvpPhysicsData*>(resource->getContentsPointer("zvpPhysicsData", types))
                         : ZV_NULL;
            loadMs = msSince(start);
            if (data != ZV_NULL)
            {
                // The data belongs to the resource, so stepping, hashing and marking the bodies
                // must all come before the resource is released below. Without data, hash keeps
                // the caller's value.
                hash = stepAndHash(*data, steps);
                markBodiesForWrite(*data);
            }
            // A resource that held no physics data still has to be released.
            if (resource)
                resource->removeReference();
            return data != ZV_NULL;
        }

        /// The patch of the older files: the member's rename back and a function reading it.
        struct OlderVersionPatch
        {
            // The patch records store bare pointers into this object's own strings and members, so
            // it must stay at one address while registered; a copy's records would still point
            // into the first object. m_oldMemberName is built from m_memberName and relies on
            // being declared after it. For a member "m_mass" the old name is "oldm_mass".
            OlderVersionPatch(const char* className, const char* memberName, int currentVersion)
                : m_className(className), m_memberName(memberName), m_oldMemberName("old" + m_memberName)
            {
                m_rename = {m_oldMemberName.c_str(), m_memberName.c_str()};
                m_function = {"countOlderObjects", countOlderObject};
                // The rename is listed before the function, which looks the member up under its
                // current name.
                m_components[0] = {zvVersionPatchManager::PATCH_MEMBER_RENAMED, &m_rename};
                m_components[1] = {zvVersionPatchManager::PATCH_FUNCTION, &m_function};
                m_info = {m_className.c_str(), ZV_NULL, OLDER_VERSION, currentVersion, m_components, 2};
            }

            /// Counts an object whose renamed member reads back under its current name.
            static void countOlderObject(zvDataObject& object)
            {
                if (!object[s_member].isNull())
                    ++s_calls;
            }

            std::string m_className;
            std::string m_memberName;
            std::string m_oldMemberName;
            zvVersionPatchManager::MemberRenamedPatch m_rename;
            zvVersionPatchManager::FunctionPatch m_function;
            zvVersionPatchManager::PatchInfo::Component m_components[2];
            zvVersionPatchManager::PatchInfo m_info;

            // The callback receives nothing but the object, so its counter and the member name are
            // static. Only one patch can be counted at a time, and loadOlderVersion sets both
            // before each patched load.
            static inline int s_calls = 0;
            static inline const char* s_member = ZV_NULL;
        };

        void load(const std::string& path, RoundtripRun& run, int steps)
        {
            zvSerializeUtil::ErrorDetails errors;
            run.m_loaded = loadAndStep(path, run.m_loader, steps, run.m_hash, run.m_loadMs, errors);
            // A load can end without physics data and without an error id, hence the second
            // message.
            if (!run.m_loaded)
                run.m_error = errors.id != 0 ? std::string(errors.defaultMessage.cString())
                                             : std::string("no physics data in the file");
        }
    } // namespace

    int addTopLayerConstraints(Scene& scene)
    {
        // Boxes are numbered layer by layer, then row by row. With m_x = 4, m_y = 3 and m_z = 2
        // the top layer starts at 2 * 4 * 2 = 16, and box(1, 1) is number 16 + 4 + 1 = 21.
        const Lattice& l = scene.m_lattice;
        const int top = (l.m_y - 1) * l.m_x * l.m_z;
        auto box = [&](int x, int z) { return scene.m_boxes[size_t(top + z * l.m_x + x)]; };
        int n = 0;
        scene.m_world->markForWrite();
        // Neighbours along x get a ball and socket, neighbours along z a hinge. A top layer of 4
        // by 2 boxes yields 3 * 2 = 6 of the first and 1 * 4 = 4 of the second, so n ends at 10.
        for (int z = 0; z < l.m_z; ++z)
            for (int x = 0; x + 1 < l.m_x; ++x, ++n)
            {
                zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData();
                data->setInBodySpace(zvVector4f(HALF_SPACING, 0.0f, 0.0f), zvVector4f(-HALF_SPACING, 0.0f, 0.0f));
                addConstraint(scene.m_world, box(x, z), box(x + 1, z), data);
            }
        for (int z = 0; z + 1 < l.m_z; ++z)
            for (int x = 0; x < l.m_x; ++x, ++n)
            {
                zvpHingeConstraintData* data = new zvpHingeConstraintData();
                // The pivots face each other along z, and both bodies are given the same hinge
                // axis, their own x.
                data->setInBodySpace(zvVector4f(0.0f, 0.0f, HALF_SPACING), zvVector4f(0.0f, 0.0f, -HALF_SPACING),
                                     zvVector4f(1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 0.0f, 0.0f));
                addConstraint(scene.m_world, box(x, z), box(x, z + 1), data);
            }
        scene.m_world->unmarkForWrite();
        return n;
    }

    // The bodies must not belong to another world when this is called. They are left in their
    // stepped state, so a second call on the same data would not start from the same poses.
    zvUint32 stepAndHash(const zvpPhysicsData& data, int steps)
    {
        // Bodies outside a world are written under their own marks while the world takes them.
        const std::vector<zvpRigidBody*> bodies = bodiesOf(data);
        for (zvpRigidBody* body : bodies)
            body->markForWrite();
        zvpWorld* world = data.buildWorld(true);
        // By now the bodies are in the world, so the mark taken before is released on the body's
        // own check object.
        for (zvpRigidBody* body : bodies)
            body->m_multiThreadCheck.unmarkForWrite();
        for (int i = 0; i < steps; ++i)
            world->stepDeltaTime(1.0f / 60.0f);
        world->markForRead();
        // The hash needs the final state, so it is taken before the world is released.
        const zvUint32 hash = zvBench::stateHash(bodies);
        world->unmarkForRead();
        // The world goes away under its write mark, so no unmark follows.
        world->markForWrite();
        world->removeReference();
        return hash;
    }

    OlderVersionLoad loadOlderVersion(const std::string& tagfile, const std::string& olderFile, const char* className,
                                      const char* memberName, bool withPatch, int steps)
    {
        OlderVersionLoad out;
        const std::string oldName = std::string("old") + memberName;
        zvArrayStreamWriter::ByteArray bytes;
        int currentVersion = 0;
        {
            zvDataWorldDict* world = new zvDataWorldDict();
            zvIstream in(tagfile.c_str());
            zvBinaryTagfileReader reader;
            zvDataObject top(in.isOk() ? reader.load(in.getStreamReader(), *world) : ZV_NULL);
            // The handle top keeps the object from here on, so the reference that came with the
            // reader's result is given back.
            if (!top.isNull())
                top.getImplementation()->removeExternalReference();
            zvDataClass klass(world->findClass(className));
            if (!top.isNull() && !klass.isNull())
            {
                // Read before the class is set back, because the patch needs this number as its
                // target version. Read afterwards, it would give a patch from OLDER_VERSION to
                // itself.
                currentVersion = klass.getVersion();
                world->setClassVersion(klass, OLDER_VERSION);
                // Version and member name change in the dictionary that the loaded objects use, so
                // the writer below stores them in the older shape.
                world->renameClassMember(klass, memberName, oldName.c_str());
                zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                zvBinaryTagfileWriter writer;
                out.m_rewritten = writer.save(top, &stream, ZV_NULL, zvTagfileWriter::Options()) == ZV_SUCCESS;
            }
            // The handle lets go of its object before the world that holds the object is released.
            top = zvDataObject();
            world->removeReference();
        }
        if (!out.m_rewritten || !writeFile(olderFile, bytes))
        {
            out.m_rewritten = false;
            return out;
        }

        zvVersionPatchManager& patches = zvVersionPatchManager::getInstance();
        std::unique_ptr<OlderVersionPatch> patch;
        if (withPatch)
        {
            patch = std::make_unique<OlderVersionPatch>(className, memberName, currentVersion);
            OlderVersionPatch::s_calls = 0;
            // Points into the patch's own string, so it is valid only as long as the patch exists.
            OlderVersionPatch::s_member = patch->m_memberName.c_str();
            patches.addPatch(&patch->m_info);
            // Run after each change to the registry, here and again after the patches are cleared.
            patches.recomputePatchDependencies();
        }
        zvSerializeUtil::ErrorDetails errors;
        double loadMs = 0.0;
        // Failure is an ordinary outcome here, above all without a patch: the error id and text
        // are handed to the caller.
        out.m_loaded = loadAndStep(olderFile, "loadFromFile", steps, out.m_hash, loadMs, errors);
        out.m_errorId = errors.id;
        // A std::string must not be built from a null pointer, so a missing message becomes an
        // empty one.
        out.m_error = errors.defaultMessage.cString() ? errors.defaultMessage.cString() : "";
        if (patch)
        {
            out.m_functionCalls = OlderVersionPatch::s_calls;
            // The registry keeps the record's address: it goes before the record does.
            patches.clearPatches();
            patches.recomputePatchDependencies();
        }
        return out;
    }

    // Compares with m_reference only; m_ownWorld has no say. An empty list of runs counts as
    // disagreement, so a round trip that did nothing does not pass.
    bool Roundtrip::allAgree() const
    {
        for (const RoundtripRun& run : m_runs)
            if (!run.m_loaded || run.m_hash != m_reference)
                return false;
        return !m_runs.empty();
    }

    Roundtrip runRoundtrip(const Lattice& lattice, int steps, const std::string& directory)
    {
        Roundtrip out;
        // The reference: the same scene's data, never saved; its bodies leave
        // their own world so that the built world can take them.
        {
            Scene scene(lattice);
            addTopLayerConstraints(scene);
            zvpPhysicsData* data = new zvpPhysicsData();
            scene.m_world->markForWrite();
            data->fillFromWorld(scene.m_world, false);
            // Taking the systems out of the scene's world leaves their bodies free for the world
            // that stepAndHash builds.
            for (const zvpPhysicsSystem* system : data->getPhysicsSystems())
                scene.m_world->removePhysicsSystem(system);
            scene.m_world->unmarkForWrite();
            out.m_reference = stepAndHash(*data, steps);
            // The marks must be in place before the data drops what may be the last reference to
            // the bodies.
            markBodiesForWrite(*data);
            data->removeReference();
        }

        Scene scene(lattice);
        out.m_numConstraints = addTopLayerConstraints(scene);
        zvpPhysicsData* data = new zvpPhysicsData();
        scene.m_world->markForWrite();
        // This time the bodies stay in the scene's world. The files must be saved before that
        // world is stepped at the end, or they would hold a later state than the reference began
        // with.
        data->fillFromWorld(scene.m_world, false);
        scene.m_world->unmarkForWrite();
        out.m_numBodies = int(bodiesOf(*data).size());
        const char* const formats[][2] = {
            {"packfile", "BoxPile.pack"}, {"tagfile", "BoxPile.tag"}, {"xml", "BoxPile.xml"}};
        for (const auto& format : formats)
        {
            RoundtripRun saved;
            saved.m_format = format[0];
            saved.m_file = directory + "/" + format[1];
            const bool ok = save(*data, saved.m_format, saved.m_file, saved);
            // Two loaders for three formats, less the skipped packfile pair, make five runs.
            for (const char* loader : {"loadOnHeapFromFile", "loadFromFile"})
            {
                // Packfiles are loaded in place only.
                if (saved.m_format == "packfile" && std::string(loader) == "loadFromFile")
                    continue;
                // Each run starts as a copy of the save's record. When saving failed, it is still
                // listed, with the saver's error and without a load.
                RoundtripRun run = saved;
                run.m_loader = loader;
                if (ok)
                    load(run.m_file, run, steps);
                out.m_runs.push_back(run);
            }
        }

        // The scene's own world, stepped alike.
        for (int i = 0; i < steps; ++i)
            scene.step();
        scene.m_world->markForRead();
        // The data refers to the scene's own bodies, so this hashes their stepped state in the
        // order bodiesOf gives.
        out.m_ownWorld = zvBench::stateHash(bodiesOf(*data));
        scene.m_world->unmarkForRead();
        data->removeReference();
        return out;
    }
} // namespace zvBoxPile
