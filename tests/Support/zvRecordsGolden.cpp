/*
 * Turns class records and memory-tracker layouts into text and compares it with a golden
 * description. headerOf and rowsOf write a record, layoutHeader and layoutRows a layout; the
 * describe functions print these texts in the same form that expectRecordsMatchGolden parses, so
 * both directions depend on one format. expectRecordsMatchGolden splits the golden into blocks,
 * compares block by block, then checks that nothing built is absent from the golden and that the
 * order agrees. Golden entries with nothing built behind them are returned and printed, not
 * failed. Two further functions check captured messages about missing layouts against a golden's
 * layout names.
 */
#include <Support/zvRecordsGolden.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace
{
    // Indexed by a member's type number, so the entries must stand in the order of zvClassMember's
    // type values: 0 gives TYPE_VOID, 11 gives TYPE_REAL.
    const char* const s_typeNames[] = {"TYPE_VOID",        "TYPE_BOOL",
                                       "TYPE_CHAR",        "TYPE_INT8",
                                       "TYPE_UINT8",       "TYPE_INT16",
                                       "TYPE_UINT16",      "TYPE_INT32",
                                       "TYPE_UINT32",      "TYPE_INT64",
                                       "TYPE_UINT64",      "TYPE_REAL",
                                       "TYPE_VECTOR4",     "TYPE_QUATERNION",
                                       "TYPE_MATRIX3",     "TYPE_ROTATION",
                                       "TYPE_QSTRANSFORM", "TYPE_MATRIX4",
                                       "TYPE_TRANSFORM",   "TYPE_ZERO",
                                       "TYPE_POINTER",     "TYPE_FUNCTIONPOINTER",
                                       "TYPE_ARRAY",       "TYPE_INPLACEARRAY",
                                       "TYPE_ENUM",        "TYPE_STRUCT",
                                       "TYPE_SIMPLEARRAY", "TYPE_HOMOGENEOUSARRAY",
                                       "TYPE_VARIANT",     "TYPE_CSTRING",
                                       "TYPE_ULONG",       "TYPE_FLAGS",
                                       "TYPE_HALF",        "TYPE_STRINGPTR",
                                       "TYPE_RELARRAY",    "TYPE_MAX"};

    // A number outside the table still gets a distinct text, for example TYPE_40, instead of
    // reading past the 36 entries.
    std::string typeName(int type)
    {
        return type >= 0 && type < int(sizeof(s_typeNames) / sizeof(s_typeNames[0])) ? s_typeNames[type]
                                                                                     : "TYPE_" + std::to_string(type);
    }

    // Names come out in the order of the table, whatever their bit values, so equal flags give
    // equal text. ALIGN_16 with SERIALIZE_IGNORED gives "ALIGN_16|SERIALIZE_IGNORED"; no flags
    // give "0".
    std::string flagText(int flags)
    {
        std::string out;
        const std::pair<int, const char*> bits[] = {{zvClassMember::ALIGN_8, "ALIGN_8"},
                                                    {zvClassMember::ALIGN_16, "ALIGN_16"},
                                                    {zvClassMember::NOT_OWNED, "NOT_OWNED"},
                                                    {zvClassMember::SERIALIZE_IGNORED, "SERIALIZE_IGNORED"},
                                                    {zvClassMember::ALIGN_32, "ALIGN_32"}};
        // Bits are cleared from rest as they are named; what remains is added as one decimal
        // number, so an unknown flag still shows in the comparison.
        int rest = flags;
        for (const auto& b : bits)
        {
            if (flags & b.first)
            {
                out += (out.empty() ? "" : "|") + std::string(b.second);
                rest &= ~b.first;
            }
        }
        if (rest != 0)
        {
            out += (out.empty() ? "" : "|") + std::to_string(rest);
        }
        return out.empty() ? "0" : out;
    }

    std::string hexBytes(const void* p, int size)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        char buf[4];
        std::string out = "0x";
        // Reading from the last byte down gives the value on a little-endian machine: the float
        // 1.0 lies in memory as 00 00 80 3F and prints as 0x3F800000. Other sizes are treated as
        // byte sequences and print in memory order.
        if (size == 1 || size == 2 || size == 4 || size == 8)
        {
            // A scalar reads as its value: most significant byte first.
            for (int i = size - 1; i >= 0; --i)
            {
                std::snprintf(buf, sizeof(buf), "%02X", b[i]);
                out += buf;
            }
            return out;
        }
        for (int i = 0; i < size; ++i)
        {
            std::snprintf(buf, sizeof(buf), "%02X", b[i]);
            out += buf;
        }
        return out;
    }

    // The storage type decides how many bytes are read and whether the sign is kept. Types not
    // listed, the 64-bit ones among them, give 0 without touching p.
    long long readInteger(const void* p, int storage)
    {
        switch (storage)
        {
        case zvClassMember::TYPE_BOOL:
        case zvClassMember::TYPE_UINT8:
            return *static_cast<const zvUint8*>(p);
        // Read through zvInt8 so that the result does not depend on whether plain char is signed
        // on the platform.
        case zvClassMember::TYPE_CHAR:
        case zvClassMember::TYPE_INT8:
            return *static_cast<const zvInt8*>(p);
        case zvClassMember::TYPE_INT16:
            return *static_cast<const zvInt16*>(p);
        case zvClassMember::TYPE_UINT16:
            return *static_cast<const zvUint16*>(p);
        case zvClassMember::TYPE_INT32:
            return *static_cast<const zvInt32*>(p);
        case zvClassMember::TYPE_UINT32:
            return *static_cast<const zvUint32*>(p);
        default:
            return 0;
        }
    }

    // The plain fields of an attribute object, read through its own record.
    std::string attributeValue(const zvVariant& value)
    {
        // Without an object or its class there is nothing to read, and the attribute shows by name
        // alone; an object with no printable field shows as "()".
        if (value.m_object == ZV_NULL || value.m_class == ZV_NULL)
        {
            return "";
        }
        std::string out;
        const char* base = static_cast<const char*>(value.m_object);
        // Walks from the object's own class up to the root, so its own fields come before
        // inherited ones. Offsets of inherited members count from the same object start, so base
        // serves for the whole chain.
        for (const zvClass* k = value.m_class; k != ZV_NULL; k = k->getParent())
        {
            for (int i = 0; i < k->getNumDeclaredMembers(); ++i)
            {
                const zvClassMember& m = k->getDeclaredMember(i);
                const void* field = base + m.getOffset();
                std::string text;
                switch (m.getType())
                {
                case zvClassMember::TYPE_ENUM:
                {
                    const long long v = readInteger(field, m.getSubType());
                    const char* name = ZV_NULL;
                    if (m.getEnumClass() == ZV_NULL || m.getEnumClass()->getNameOfValue(int(v), &name) != ZV_SUCCESS)
                    {
                        // Drops whatever a failed lookup may have left in name, so the number is
                        // printed instead.
                        name = ZV_NULL;
                    }
                    text = name != ZV_NULL ? name : std::to_string(v);
                    break;
                }
                case zvClassMember::TYPE_BOOL:
                case zvClassMember::TYPE_INT8:
                case zvClassMember::TYPE_UINT8:
                case zvClassMember::TYPE_INT16:
                case zvClassMember::TYPE_UINT16:
                case zvClassMember::TYPE_INT32:
                case zvClassMember::TYPE_UINT32:
                    text = std::to_string(readInteger(field, m.getType()));
                    break;
                case zvClassMember::TYPE_REAL:
                    // The bits are printed rather than a decimal number, so no rounding can hide a
                    // difference.
                    text = hexBytes(field, 4);
                    break;
                case zvClassMember::TYPE_CSTRING:
                {
                    const char* s = *static_cast<const char* const*>(field);
                    text = s != ZV_NULL ? std::string("\"") + s + "\"" : "null";
                    break;
                }
                default:
                    continue;
                }
                out += (out.empty() ? "" : " ") + std::string(m.getName()) + "=" + text;
            }
        }
        return "(" + out + ")";
    }

    // Entries are joined with a comma and no space, and a null set gives an empty text.
    // checkMemberAttributes compares golden rows with exactly this form.
    std::string attributesText(const zvCustomAttributes* attributes)
    {
        std::string out;
        for (int i = 0; attributes != ZV_NULL && i < attributes->m_numAttributes; ++i)
        {
            const zvCustomAttributesAttribute& a = attributes->m_attributes[i];
            out += (i ? "," : "") + std::string(a.m_name ? a.m_name : "(null)") + attributeValue(a.m_value);
        }
        return out;
    }

    // Finds the type info that stands at the same index as the class. Null is answered both for a
    // class that is not in the list and for one without type info; listed tells the two apart.
    const zvTypeInfo* typeInfoOf(const zvClass& k, bool& listed)
    {
        // The static lists are filled by the module's registration (a second call changes nothing).
        zvModuleRegistration::registerModule();
        const zvClass* const* classes = zvStaticRegistration::getStaticClassList();
        const zvTypeInfo* const* infos = zvStaticRegistration::getStaticTypeInfoList();
        bool infosEnded = false;
        listed = false;
        for (int i = 0; classes[i] != ZV_NULL; ++i)
        {
            // The type-info list may end before the class list. With classes A, B, C, D and infos
            // a, b, null, the null is met at i = 2, and from then on the short circuit keeps
            // infos[i] from being read past its end; C and D have no type info.
            infosEnded = infosEnded || infos[i] == ZV_NULL;
            if (classes[i] == &k)
            {
                listed = true;
                return infosEnded ? ZV_NULL : infos[i];
            }
        }
        return ZV_NULL;
    }

    // Writes the parts in a fixed order and leaves out those that have the usual value, for
    // example "A : B version 2 no type info". The golden header is compared as a whole string, so
    // a change of order or wording here breaks existing goldens. The name must stay first, because
    // firstWord picks it out.
    std::string headerOf(const zvClass& k)
    {
        std::ostringstream os;
        os << k.getName();
        if (k.getParent() != ZV_NULL)
        {
            os << " : " << k.getParent()->getName();
        }
        if (k.getDescribedVersion() != 0)
        {
            os << " version " << k.getDescribedVersion();
        }
        if (k.getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE)
        {
            os << " not serializable";
        }
        bool listed = false;
        const zvTypeInfo* info = typeInfoOf(k, listed);
        if (!listed)
        {
            os << " not listed";
        }
        else if (info == ZV_NULL)
        {
            os << " no type info";
        }
        if (info != ZV_NULL && info->m_scopedName != ZV_NULL &&
            std::string(info->m_scopedName) != "!" + std::string(k.getName()))
        {
            os << " scoped " << info->m_scopedName;
        }
        if (k.m_attributes != ZV_NULL)
        {
            os << " attributes " << attributesText(k.m_attributes);
        }
        return os.str();
    }

    // Gives enum rows first, then a row per declared member, then one defaults row if the record
    // has defaults. The word "enum" at the start is what expectRecordsMatchGolden uses to separate
    // the first kind from the rest.
    std::vector<std::string> rowsOf(const zvClass& k)
    {
        std::vector<std::string> rows;
        for (int e = 0; e < k.getNumDeclaredEnums(); ++e)
        {
            const zvClassEnum& en = k.getDeclaredEnum(e);
            std::string row = std::string("enum ") + en.getName() + ":";
            for (int i = 0; i < en.getNumItems(); ++i)
            {
                row += std::string(i ? ", " : " ") + en.getItem(i).getName() + "=" +
                       std::to_string(en.getItem(i).getValue());
            }
            rows.push_back(row);
        }
        for (int i = 0; i < k.getNumDeclaredMembers(); ++i)
        {
            const zvClassMember& m = k.getDeclaredMember(i);
            std::string ref = "-";
            if (m.getClass() != ZV_NULL)
            {
                ref = m.getClass()->getName();
            }
            else if (m.getEnumClass() != ZV_NULL)
            {
                ref = std::string("enum:") + m.getEnumClass()->getName();
            }
            // The columns are name, type, subtype, reference, C array size and flags, for example
            // "m_mass TYPE_REAL TYPE_VOID - 0 0".
            std::string row = std::string(m.getName()) + " " + typeName(m.getType()) + " " + typeName(m.getSubType()) +
                              " " + ref + " " + std::to_string(m.getCstyleArraySize()) + " " + flagText(m.getFlags());
            if (m.m_attributes != ZV_NULL)
            {
                row += " attrs " + attributesText(m.m_attributes);
            }
            rows.push_back(row);
        }
        if (k.m_defaults != ZV_NULL)
        {
            // The defaults block begins with one zvInt32 per declared member: zero or more is the
            // byte offset of the value from the start of the block, a negative entry has no value
            // there and is printed as it is. Entries -1 and 8, with the real 1.0 at byte 8, give
            // "defaults -1 =0x3F800000".
            const zvInt32* entries = static_cast<const zvInt32*>(k.m_defaults);
            std::string row = "defaults";
            for (int i = 0; i < k.getNumDeclaredMembers(); ++i)
            {
                row += " ";
                const int type = k.getDeclaredMember(i).getType();
                if (entries[i] >= 0 && (type == zvClassMember::TYPE_STRINGPTR || type == zvClassMember::TYPE_CSTRING))
                {
                    // A text default is a pointer: its address differs from run to run, its text does not.
                    const char* text;
                    std::memcpy(&text, static_cast<const char*>(k.m_defaults) + entries[i], sizeof(text));
                    row += text != ZV_NULL ? "=\"" + std::string(text) + "\"" : std::string("=null");
                }
                else if (entries[i] >= 0)
                {
                    row += "=" + hexBytes(static_cast<const char*>(k.m_defaults) + entries[i],
                                          k.getDeclaredMember(i).getSizeInBytes());
                }
                else
                {
                    row += std::to_string(entries[i]);
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Scopes are compared by their text. Definitions without a scope are skipped first, since
    // comparing a std::string with a null pointer is undefined.
    std::vector<const zvMemoryTracker::TypeDefinition*> layoutsOf(const std::string& scope)
    {
        std::vector<const zvMemoryTracker::TypeDefinition*> out;
        for (zvMemoryTracker::zvTypeRegistrationNode* n = zvMemoryTracker::getRegisteredTypes(); n != ZV_NULL;
             n = n->m_next)
        {
            if (n->m_definition != ZV_NULL && n->m_definition->m_scope != ZV_NULL && scope == n->m_definition->m_scope)
            {
                out.push_back(n->m_definition);
            }
        }
        // The list holds the newest first.
        std::reverse(out.begin(), out.end());
        return out;
    }

    std::string layoutHeader(const zvMemoryTracker::TypeDefinition& t)
    {
        std::string out = t.m_typeName;
        // Has to return before the cast below, which treats the definition as a ClassDefinition.
        if (t.m_type == zvMemoryTracker::TypeDefinition::TYPE_BASIC)
        {
            return out + " plain";
        }
        if (t.m_type == zvMemoryTracker::TypeDefinition::TYPE_SCAN)
        {
            out += " scan";
        }
        const auto& c = static_cast<const zvMemoryTracker::ClassDefinition&>(t);
        if (c.m_parentTypeName != ZV_NULL)
        {
            out += std::string(" : ") + c.m_parentTypeName;
        }
        if (c.m_isVirtual)
        {
            out += " base";
        }
        return out;
    }

    // Only class layouts have rows; for a basic or scan type the empty result means that a golden
    // block must have no rows either.
    std::vector<std::string> layoutRows(const zvMemoryTracker::TypeDefinition& t)
    {
        std::vector<std::string> rows;
        if (t.m_type != zvMemoryTracker::TypeDefinition::TYPE_CLASS)
        {
            return rows;
        }
        const auto& c = static_cast<const zvMemoryTracker::ClassDefinition&>(t);
        for (int i = 0; i < c.m_numMembers; ++i)
        {
            rows.push_back(std::string(c.m_members[i].m_typeName) + " " + c.m_members[i].m_name);
        }
        return rows;
    }

    // A golden header with the rows below it, indentation removed. m_line counts from 1 and serves
    // only the failure trace.
    struct Block
    {
        std::string m_header;
        std::vector<std::string> m_rows;
        int m_line;
    };

    std::string firstWord(const std::string& s)
    {
        return s.substr(0, s.find(' '));
    }

    int indentOf(const std::string& line)
    {
        int n = 0;
        while (n < int(line.size()) && line[n] == ' ')
        {
            ++n;
        }
        return n;
    }

    // Fix-up row "fix-up member from Enum: ITEM=value, ...": an enum declared by no class, with these items.
    void checkFreeEnumFixUp(const zvClass& k, const std::string& member, const std::string& name,
                            const std::string& row)
    {
        const zvClassMember* m = k.getDeclaredMemberByName(member.c_str());
        const zvClassEnum* e = m != ZV_NULL ? m->getEnumClass() : ZV_NULL;
        if (e == ZV_NULL)
        {
            ADD_FAILURE() << k.getName() << "." << member << " has no enum for \"" << row << "\"";
            return;
        }
        EXPECT_EQ(name, e->getName()) << k.getName() << "." << member;
        for (const zvClass* const* p = zvStaticRegistration::getStaticClassList(); *p != ZV_NULL; ++p)
        {
            for (int i = 0; i < (*p)->getNumDeclaredEnums(); ++i)
            {
                // Compared by address: a listed class may have an enum of the same name, but the
                // record itself must not be one of its declared enums.
                EXPECT_NE(e, &(*p)->getDeclaredEnum(i)) << name << " is declared by " << (*p)->getName();
            }
        }
        std::string items;
        for (int i = 0; i < e->getNumItems(); ++i)
        {
            items +=
                std::string(i ? ", " : "") + e->getItem(i).getName() + "=" + std::to_string(e->getItem(i).getValue());
        }
        // The items follow the colon and one space: "fix-up m_a from E: X=0, Y=1" leaves "X=0,
        // Y=1". Their form must match the one built above.
        EXPECT_EQ(row.substr(row.find(':') + 2), items) << k.getName() << "." << member;
    }

    // Fix-up row "fix-up member from Class::Enum": the member's enum record is that enum of that class.
    void checkFixUp(const zvClass& k, const std::string& row)
    {
        std::istringstream words(row);
        std::string fixup, member, from, target;
        words >> fixup >> member >> from >> target;
        if (from == "from" && !target.empty() && target.back() == ':')
        {
            checkFreeEnumFixUp(k, member, target.substr(0, target.size() - 1), row);
            return;
        }
        // For "zvA::Mode" sep is 3, so the class is the first 3 characters and the enum begins at
        // sep + 2 = 5.
        const size_t sep = target.find("::");
        if (from != "from" || sep == std::string::npos)
        {
            ADD_FAILURE() << k.getName() << ": malformed fix-up row \"" << row << "\"";
            return;
        }
        const zvClassMember* m = k.getDeclaredMemberByName(member.c_str());
        const zvClass* owner = ZV_NULL;
        for (const zvClass* const* p = zvStaticRegistration::getStaticClassList(); *p != ZV_NULL; ++p)
        {
            if (target.compare(0, sep, (*p)->getName()) == 0 && std::strlen((*p)->getName()) == sep)
            {
                owner = *p;
            }
        }
        // The record under test need not be in the static list, so its own name is accepted as the
        // owner as well.
        if (owner == ZV_NULL && target.compare(0, sep, k.getName()) == 0)
        {
            owner = &k;
        }
        const zvClassEnum* expected =
            owner != ZV_NULL ? owner->getDeclaredEnumByName(target.substr(sep + 2).c_str()) : ZV_NULL;
        // The pointers must be equal; another enum record with the same name and items does not
        // pass.
        EXPECT_TRUE(m != ZV_NULL && expected != ZV_NULL && m->getEnumClass() == expected)
            << k.getName() << "." << member << " does not take its enum from " << target;
    }

    // Attribute row "attrs member a(...),b(...)": that member's attributes, as member rows write them.
    void checkMemberAttributes(const zvClass& k, const std::string& row)
    {
        // The 6 is the length of "attrs ". In "attrs m_x a(m_v=1)" the name ends at 9, so the
        // member is "m_x" and the attributes start at 10. Without a second space there are no
        // attributes to compare and the row is reported.
        const size_t nameEnd = row.find(' ', 6);
        const std::string member = row.substr(6, nameEnd == std::string::npos ? std::string::npos : nameEnd - 6);
        const zvClassMember* m = k.getDeclaredMemberByName(member.c_str());
        if (m == ZV_NULL || nameEnd == std::string::npos)
        {
            ADD_FAILURE() << k.getName() << ": no member for the attribute row \"" << row << "\"";
            return;
        }
        EXPECT_EQ(row.substr(nameEnd + 1), attributesText(m->m_attributes)) << k.getName() << "." << member;
    }
} // namespace

namespace zvTest
{
    std::string describeRecord(const zvClass& record)
    {
        std::string out = headerOf(record) + "\n";
        for (const std::string& row : rowsOf(record))
        {
            out += "  " + row + "\n";
        }
        return out;
    }

    std::string describeRecords(const zvClass* const* records)
    {
        std::string out;
        for (; *records != ZV_NULL; ++records)
        {
            out += describeRecord(**records);
        }
        return out;
    }

    // Layout headers are indented by two and their rows by four; the parser takes exactly two as a
    // header, anything else as a row.
    std::string describeLayouts(const char* scope)
    {
        std::string out = std::string("layouts ") + scope + "\n";
        for (const zvMemoryTracker::TypeDefinition* t : layoutsOf(scope))
        {
            out += "  " + layoutHeader(*t) + "\n";
            for (const std::string& row : layoutRows(*t))
            {
                out += "    " + row + "\n";
            }
        }
        return out;
    }

    // Uses non-fatal expectations throughout, so one run reports differences in several blocks.
    // Golden blocks that name nothing built are not failures: their names are returned for the
    // caller to judge.
    std::vector<std::string> expectRecordsMatchGolden(const zvClass* const* records, const char* golden)
    {
        zvModuleRegistration::registerModule();

        // Split the golden into record blocks and, per scope, layout blocks.
        std::vector<Block> recordBlocks;
        std::vector<std::pair<std::string, std::vector<Block>>> scopes;
        std::istringstream lines(golden);
        std::string line;
        int lineNo = 0;
        while (std::getline(lines, line))
        {
            ++lineNo;
            if (line.find_first_not_of(' ') == std::string::npos)
            {
                continue;
            }
            const int indent = indentOf(line);
            const std::string text = line.substr(indent);
            // The first such line ends the records part: from then on scopes is not empty, and
            // lines go to layouts. Records must therefore come first in a golden.
            if (indent == 0 && text.compare(0, 8, "layouts ") == 0)
            {
                scopes.push_back({text.substr(8), {}});
            }
            else if (scopes.empty())
            {
                if (indent == 0)
                {
                    recordBlocks.push_back({text, {}, lineNo});
                }
                else if (!recordBlocks.empty())
                {
                    recordBlocks.back().m_rows.push_back(text);
                }
            }
            else if (indent == 2)
            {
                scopes.back().second.push_back({text, {}, lineNo});
            }
            else if (!scopes.back().second.empty())
            {
                scopes.back().second.back().m_rows.push_back(text);
            }
        }

        std::vector<std::string> notBuilt;

        // Records: the golden's present rows in the library's order, the library's records all in the golden.
        std::map<std::string, const zvClass*> byName;
        std::vector<std::string> order;
        for (const zvClass* const* p = records; *p != ZV_NULL; ++p)
        {
            // The map is for lookup and sorts by name; order keeps the library's own sequence for
            // the check at the end.
            byName[(*p)->getName()] = *p;
            order.push_back((*p)->getName());
        }
        std::vector<std::string> presentInGolden;
        for (const Block& b : recordBlocks)
        {
            const std::string name = firstWord(b.m_header);
            auto found = byName.find(name);
            if (found == byName.end())
            {
                notBuilt.push_back("record " + name);
                continue;
            }
            presentInGolden.push_back(name);
            const zvClass& k = *found->second;
            SCOPED_TRACE("golden line " + std::to_string(b.m_line) + ": " + name);
            EXPECT_EQ(headerOf(k), b.m_header);
            // Enum rows and member rows (with defaults) are each compared when the golden gives any.
            std::vector<std::string> givenEnums, givenMembers;
            for (const std::string& row : b.m_rows)
            {
                if (row.compare(0, 7, "fix-up ") == 0)
                {
                    checkFixUp(k, row);
                }
                else if (row.compare(0, 6, "attrs ") == 0)
                {
                    checkMemberAttributes(k, row);
                }
                else
                {
                    (row.compare(0, 5, "enum ") == 0 ? givenEnums : givenMembers).push_back(row);
                }
            }
            // Split the same way as the golden rows. The defaults row falls in with the members,
            // so a golden that gives member rows has to give the defaults row too when the record
            // has one.
            std::vector<std::string> enums, members;
            for (const std::string& row : rowsOf(k))
            {
                (row.compare(0, 5, "enum ") == 0 ? enums : members).push_back(row);
            }
            if (!givenEnums.empty())
            {
                EXPECT_EQ(enums, givenEnums);
            }
            if (!givenMembers.empty())
            {
                EXPECT_EQ(members, givenMembers);
            }
        }
        // The library's order, cut down to the names the golden has. With A, B, C in the library
        // and C, A in the golden this gives A, C against C, A and the order check fails; B is
        // reported as absent from the golden.
        std::vector<std::string> registeredInGolden;
        for (const std::string& name : order)
        {
            if (std::find(presentInGolden.begin(), presentInGolden.end(), name) == presentInGolden.end())
            {
                ADD_FAILURE() << "record " << name << " is registered but not in the golden:\n"
                              << describeRecord(*byName[name]);
            }
            else
            {
                registeredInGolden.push_back(name);
            }
        }
        EXPECT_EQ(presentInGolden, registeredInGolden) << "records out of link order";

        // Layouts, scope by scope.
        for (const auto& scope : scopes)
        {
            const std::vector<const zvMemoryTracker::TypeDefinition*> registered = layoutsOf(scope.first);
            std::vector<std::string> present;
            for (const Block& b : scope.second)
            {
                const std::string name = firstWord(b.m_header);
                const zvMemoryTracker::TypeDefinition* t = ZV_NULL;
                for (const zvMemoryTracker::TypeDefinition* r : registered)
                {
                    if (name == r->m_typeName)
                    {
                        // There is no break, so of several layouts with one name the last
                        // registered is taken.
                        t = r;
                    }
                }
                if (t == ZV_NULL)
                {
                    notBuilt.push_back("layout " + scope.first + " " + name);
                    continue;
                }
                present.push_back(name);
                SCOPED_TRACE("golden line " + std::to_string(b.m_line) + ": layout " + name);
                EXPECT_EQ(layoutHeader(*t), b.m_header);
                // A block of only a header checks the header and leaves the members open.
                if (!b.m_rows.empty())
                {
                    EXPECT_EQ(layoutRows(*t), b.m_rows);
                }
            }
            std::vector<std::string> registeredNames;
            for (const zvMemoryTracker::TypeDefinition* r : registered)
            {
                if (std::find(present.begin(), present.end(), r->m_typeName) == present.end())
                {
                    ADD_FAILURE() << "layout " << r->m_typeName << " of scope " << scope.first
                                  << " is registered but not in the golden";
                }
                else
                {
                    registeredNames.push_back(r->m_typeName);
                }
            }
            EXPECT_EQ(present, registeredNames) << "layouts of " << scope.first << " out of registration order";
        }

        for (const std::string& row : notBuilt)
        {
            std::printf("not built: %s\n", row.c_str());
        }
        return notBuilt;
    }

    // Collects the names from the layout parts of the golden, the scopes merged into one set.
    std::set<std::string> goldenLayoutNames(const char* golden)
    {
        std::set<std::string> names;
        std::istringstream in(golden);
        bool inLayouts = false;
        // A line "  zvA : zvB" adds "zvA"; a name with nothing after it runs to the end of the
        // line.
        for (std::string line; std::getline(in, line);)
        {
            // rfind with position 0 tests only the start of the line. In this walk an empty or
            // unindented line ends a layouts part, and lines that start with four spaces are
            // passed over as member rows.
            if (line.rfind("layouts ", 0) == 0)
                inLayouts = true;
            else if (line.empty() || line[0] != ' ')
                inLayouts = false;
            else if (inLayouts && line.rfind("    ", 0) != 0)
                names.insert(line.substr(2, line.find(' ', 2) - 2));
        }
        return names;
    }

    // A message fails the test only if its type is in listed; missing layouts of other types are
    // accepted.
    void expectNoMissingLayoutOf(const std::vector<std::string>& capturedLines, const std::set<std::string>& listed)
    {
        const std::string prefix = "Layout not found for type: ";
        for (const std::string& line : capturedLines)
        {
            const size_t at = line.find(prefix);
            // ASSERT leaves the function, so a captured line of another kind ends the check and
            // the lines after it are not looked at.
            ASSERT_NE(at, std::string::npos) << line;
            std::string name = line.substr(at + prefix.size());
            // Strips the line end and pointer stars, so "zvA *" is looked up as "zvA".
            while (!name.empty() && (name.back() == '\n' || name.back() == '*' || name.back() == ' '))
                name.pop_back();
            EXPECT_EQ(listed.count(name), 0u) << "no layout for " << name;
        }
    }
} // namespace zvTest
