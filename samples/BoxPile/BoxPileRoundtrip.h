#pragma once

// The box pile saved and loaded back through the serialisation front door:
// at step 0 the scene, with joints between the boxes of its top layer, is
// taken into physics data and saved as a binary packfile, a binary tagfile
// and an XML tagfile. Each file is loaded back, a world is built from it and
// stepped; its final state hash must equal that of a world built from the
// physics data of a second, identical scene that was never saved.

#include "BoxPileScene.h"

#include <Common/Base/Types/zvBaseTypes.h>

#include <string>
#include <vector>

class zvpPhysicsData;

namespace zvBoxPile
{
    /// Ball-and-socket joints between neighbours along x and hinges (axis x)
    /// between neighbours along z, in the top layer; returns their number.
    int addTopLayerConstraints(Scene& scene);

    /// Builds a world from the data, steps it at 1/60 s and hashes its bodies in system order.
    zvUint32 stepAndHash(const zvpPhysicsData& data, int steps);

    /// One file loaded back by one loader.
    struct RoundtripRun
    {
        /// "packfile", "tagfile" or "xml".
        std::string m_format;
        /// "loadOnHeapFromFile" or "loadFromFile".
        std::string m_loader;
        std::string m_file;
        long m_fileSize = 0;
        double m_saveMs = 0.0;
        double m_loadMs = 0.0;
        /// False when saving or loading failed; m_error then says why.
        bool m_loaded = false;
        std::string m_error;
        zvUint32 m_hash = 0;
    };

    struct Roundtrip
    {
        int m_numConstraints = 0;
        int m_numBodies = 0;
        /// Built from the physics data of a second scene, never saved.
        zvUint32 m_reference = 0;
        /// The saved scene's own world, stepped alike.
        zvUint32 m_ownWorld = 0;
        std::vector<RoundtripRun> m_runs;

        /// Every run loaded and gave the reference hash.
        bool allAgree() const;
    };

    /// Writes "BoxPile.pack", "BoxPile.tag" and "BoxPile.xml" into directory.
    Roundtrip runRoundtrip(const Lattice& lattice, int steps, const std::string& directory);

    /// A binary tagfile turned into an older one and loaded back through a patch.
    struct OlderVersionLoad
    {
        /// False when the file holds no class of the name (nothing was written).
        bool m_rewritten = false;
        /// Calls of the patch's function component, one per object of the class.
        int m_functionCalls = 0;
        bool m_loaded = false;
        zvUint32 m_hash = 0;
        int m_errorId = 0;
        std::string m_error;
    };

    /// The class's version of the older files.
    constexpr int OLDER_VERSION = 0x7E57;

    /// Reads the binary tagfile into a dictionary world, sets className to
    /// OLDER_VERSION with memberName renamed to "old" + memberName, and writes
    /// olderFile. With withPatch a patch (the rename back and a function
    /// component reading the member) is registered for the load and removed
    /// after it; olderFile is loaded with loadFromFile, stepped and hashed.
    OlderVersionLoad loadOlderVersion(const std::string& tagfile, const std::string& olderFile, const char* className,
                                      const char* memberName, bool withPatch, int steps);
} // namespace zvBoxPile
