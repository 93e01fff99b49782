#pragma once

// A dictionary world of old class versions built in code, and a run of
// registered patch tables over it through the manager, as a loader runs it.

#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <Support/zvTestRegistries.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace zvTest
{
    class PatchTestWorld
    {
    public:
        typedef void (*Registration)(zvVersionPatchManager& man);
        typedef std::pair<const char*, const char*> Member;

        PatchTestWorld();
        ~PatchTestWorld();
        PatchTestWorld(const PatchTestWorld&) = delete;
        PatchTestWorld& operator=(const PatchTestWorld&) = delete;

        /// A class of the world; member types are written as in the patch
        /// tables ("int", "array:struct:zvAabb", "int[3]", ...).
        zvDataClass addClass(const char* name, int version, const char* parent, std::initializer_list<Member> members);
        /// The member's type from its table spelling.
        zvTypeManager::Type* type(const char* spelling);
        zvDataObject newObject(const char* className);
        /// zvBaseObject and zvReferencedObject, which old worlds name as
        /// parents and dependencies.
        void addBaseClasses();

        /// Registers the tables, orders them and applies them to the world
        /// with the current classes they lead to; reportsOut receives every
        /// message of the run.
        zvResult patch(std::initializer_list<Registration> tables, std::string& reportsOut);

        zvDataWorldDict* m_world;
        zvVersionPatchManager* m_manager;
        /// The manager asks the built-in registry for class names even when
        /// a wrapper supplies every class; the test world reflects none.
        ScopedTestRegistries m_registries;
    };

    /// The bit pattern of a real.
    zvUint32 bitsOf(zvReal r);
    /// The reals of a tuple member or array element.
    std::string reals(const zvReal* v, int n);
    /// How often the needle stands in the text (the reports of a run).
    int occurrences(const std::string& text, const std::string& needle);
    /// The integers of an array member, comma separated.
    std::string ints(const zvDataArray& a);
} // namespace zvTest
