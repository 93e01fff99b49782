#pragma once

// Checks that hold for any well-formed static class record, whatever its
// class: members inside the object, after the parent's data, aligned and
// not overlapping; referenced classes and enums present; enum items named
// once; the record's queries answer without a report.

#include <string>

class zvClass;

namespace zvTest
{
    /// Adds test failures naming the record and member for every broken rule.
    /// Members of TYPE_ENUM listed in undescribedEnums (space-separated names)
    /// may have a null enum.
    void expectSoundClassRecord(const zvClass& record, const char* undescribedEnums = "");

    /// The declared members' names in order, space-separated.
    std::string declaredMemberNames(const zvClass& record);

    /// One expected row of a library's record list.
    struct RecordRow
    {
        const zvClass* m_record;
        const char* m_name;
        const char* m_parent; // null: no parent
        int m_version;
        int m_size;
        const char* m_members; // declared member names, space-separated
    };

    /// Fails unless list (null-terminated) holds exactly the rows' records in
    /// order, each with the row's name, parent, version, size and members.
    void expectRecordList(const zvClass* const* list, const RecordRow* rows, int numRows);
    /// The same over the rows' own records, each also checked to be sound.
    void expectRecordRows(const RecordRow* rows, int numRows);
} // namespace zvTest
