/*
 * Converts a vertex buffer from an array of vertex structs into typed arrays, one per storage
 * kind, and registers the patch table from the .inl. The main patch creates the new data and
 * description objects, then walks the old declarations in order. For each one VertexChannels
 * checks the source columns, grows the matching typed array and returns the start index from which
 * the byte offset follows. Order matters, since a channel begins where the previous one in the
 * same array ended. A channel that cannot be converted is skipped and the walk goes on.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>
#include <Common/Serialize/Data/zvDataWorld.h>

#include <Common/Base/System/Error/zvError.h>

using zvPatchUtil::check;

namespace
{
    /// Usage codes of a vertex declaration.
    enum Usage
    {
        // The values are single bits, but the patch compares the whole number: a usage of 3
        // matches neither position nor colour and takes the default branch.
        USAGE_POSITION = 1,
        USAGE_COLOR = 2,
        USAGE_NORMAL = 4,
        USAGE_TANGENT = 8,
        USAGE_BINORMAL = 16,
        USAGE_TEXCOORD = 32,
        USAGE_BLENDWEIGHTS = 64,
        USAGE_BLENDINDICES = 128
    };

    /// Byte stride of an old data-type code; -1 ("none") for code 0 and for
    /// codes the table does not know.
    zvInt32 strideOfType(zvInt64 type)
    {
        // The index is the type code itself, so code 5 gives 8 bytes and code 6 gives 16. The
        // range test runs on the 64-bit value before indexing, so -3 or 8 yields -1 and never
        // reads outside the table.
        static const zvInt32 strides[8] = {-1, 4, 4, 4, 4, 8, 16, 16};
        return type >= 0 && type < 8 ? strides[type] : -1;
    }

    /// Moves the columns of the old vertex structs into the typed arrays of
    /// the new vertex data, one declaration at a time.
    class VertexChannels
    {
    public:
        // The vertex array and the data object are held by reference, so both must outlive this
        // object. The vertex count is taken once, here, and the array must not be resized
        // afterwards.
        VertexChannels(const zvDataArray& verts, const zvDataObject& data)
            : m_verts(verts), m_vertexClass(verts.getClass()), m_data(data), m_n(verts.getSize())
        {
        }

        /// True when the vertex class has every column (of the kind) the
        /// channel reads; else reports the first missing one.
        bool hasColumns(std::initializer_list<const char*> names, zvPatchUtil::Kind kind, int count) const
        {
            // The test looks at the class of the vertices and not at an instance, so it works for
            // an empty vertex array too and needs to run only once per channel.
            for (const char* name : names)
            {
                zvDataClass::MemberInfo info;
                const int index = m_vertexClass.isNull() ? -1 : m_vertexClass.getMemberIndexByName(name);
                if (index >= 0)
                {
                    m_vertexClass.getMemberInfo(index, info);
                }
                const zvTypeManager::Type* t = index >= 0 ? info.m_type : ZV_NULL;
                // Integer columns may be ints or bytes. Any kind other than KIND_INT and KIND_REAL
                // is tested as a tuple of at least count reals, so a wider tuple passes; count has
                // no effect on the two scalar kinds.
                const bool fits =
                    t && (kind == zvPatchUtil::KIND_INT    ? t->isInt() || t->isByte()
                          : kind == zvPatchUtil::KIND_REAL ? t->isReal()
                                                           : t->isTuple() && t->getTupleSize() >= count &&
                                                                 t->getParent() && t->getParent()->isReal());
                if (!fits)
                {
                    zvPatchUtil::reportBadValue("zvxVertexBuffer_0_to_1", name,
                                                "is not a column of the vertex class; the channel is skipped");
                    return false;
                }
            }
            return true;
        }

        // Unlike hasColumns this reports nothing, which lets the caller probe for a name that may
        // be absent and fall back to another.
        bool hasMember(const char* name) const
        {
            return !m_vertexClass.isNull() && m_vertexClass.getMemberIndexByName(name) >= 0;
        }

        /// Grows the typed array `array` by `perVertex` values per vertex;
        /// its former size is the channel's first element. False, with a
        /// report, when the channels would outgrow an array's index range.
        bool grow(const char* array, int perVertex, zvDataArray& dstOut, int& baseOut) const
        {
            dstOut = m_data[array].asArray();
            baseOut = dstOut.getSize();
            // Widening before the multiplication keeps the sum from overflowing int. With 100
            // values present, 2 per vertex and 50 vertices, the new size is 200 and the channel
            // starts at 100.
            const zvInt64 size = zvInt64(baseOut) + zvInt64(perVertex) * m_n;
            if (!zvPatchUtil::checkSize(size, "zvxVertexBuffer_0_to_1", array, zvPatchUtil::MAX_INDEXED))
            {
                return false;
            }
            // The size changes only after the check has passed, so a refused channel leaves the
            // array as it was and the next one can still use it.
            dstOut.setSize(int(size));
            return true;
        }

        zvDataObject vertex(int i) const { return m_verts[i].asObject(); }

    private:
        const zvDataArray& m_verts;
        const zvDataClass m_vertexClass;
        const zvDataObject& m_data;
        const int m_n;
    };
} // namespace

void zvxVertexBuffer_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvxVertexBuffer_0_to_1";
    if (!check(obj, fn,
               {{"vertexData", zvPatchUtil::KIND_ARRAY, 0},
                {"vertexDesc", zvPatchUtil::KIND_OBJECT, 0},
                {"data", zvPatchUtil::KIND_STRUCT, 0},
                {"desc", zvPatchUtil::KIND_STRUCT, 0}}))
    {
        return;
    }
    zvDataWorld* world = obj.getClass().getWorld();
    const zvDataClass dataClass(world ? world->findClass("zvxVertexBufferVertexData") : ZV_NULL);
    const zvDataClass descClass(world ? world->findClass("zvxVertexDescription") : ZV_NULL);
    if (dataClass.isNull() || descClass.isNull())
    {
        zvPatchUtil::reportBadValue(fn, "data", "needs the vertex data and description classes, which the world lacks");
        return;
    }
    const zvDataArray verts = obj["vertexData"].asArray();
    const int n = verts.getSize();

    const zvDataObject vd(world->newObject(dataClass, false));
    if (!check(vd, fn,
               {{"numVerts", zvPatchUtil::KIND_INT, 0},
                {"vectorData", zvPatchUtil::KIND_ARRAY, 0},
                {"uint32Data", zvPatchUtil::KIND_ARRAY, 0},
                {"floatData", zvPatchUtil::KIND_ARRAY, 0},
                {"uint8Data", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    // The count is set and the data object attached before the description is examined, so a
    // return further down still leaves obj with its vertex count.
    vd["numVerts"].setInt(n);
    obj["data"].setObject(vd);

    const zvDataObject nd(world->newObject(descClass, false));
    if (!check(nd, fn, {{"decls", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    obj["desc"].setObject(nd);
    const zvDataObject oldDesc = obj["vertexDesc"].asObject();
    if (oldDesc.isNull())
    {
        // Without a description nothing says where the columns go.
        zvPatchUtil::reportBadValue(fn, "vertexDesc", "is null; no channel is converted");
        return;
    }
    if (!check(oldDesc, fn, {{"decls", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray oldDecls = oldDesc["decls"].asArray();
    const zvDataArray newDecls = nd["decls"].asArray();
    if (!zvPatchUtil::checkElements(oldDecls, fn, "decls", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(newDecls, fn, "decls", zvPatchUtil::KIND_STRUCT))
    {
        return;
    }
    // Every old declaration is checked before the new array is sized, so a bad one at the end
    // stops the patch before any declaration is written.
    const int numDecls = oldDecls.getSize();
    for (int k = 0; k < numDecls; k++)
    {
        if (!check(oldDecls[k].asObject(), fn,
                   {{"type", zvPatchUtil::KIND_INT, 0}, {"usage", zvPatchUtil::KIND_INT, 0}}))
        {
            return;
        }
    }
    newDecls.setSize(numDecls);
    // Element 0 stands for all the new elements, and it exists only once setSize has run; with no
    // declarations the check is skipped.
    if (numDecls > 0 && !check(newDecls[0].asObject(), fn,
                               {{"type", zvPatchUtil::KIND_INT, 0},
                                {"usage", zvPatchUtil::KIND_INT, 0},
                                {"byteStride", zvPatchUtil::KIND_INT, 0},
                                {"byteOffset", zvPatchUtil::KIND_INT, 0}}))
    {
        return;
    }

    const VertexChannels channels(verts, vd);
    // These count the declarations seen, not the channels converted. A skipped second colour still
    // uses up its letter, so the third looks for "diffuseC".
    int colours = 0;
    int texSets = 0;
    for (int k = 0; k < numDecls; k++)
    {
        const zvDataObject d0 = oldDecls[k].asObject();
        const zvDataObject d1 = newDecls[k].asObject();
        // Type, usage and stride are filled in before the switch, so a declaration whose channel
        // is skipped still has them; only its byteOffset is left unwritten.
        d1["type"].assign(d0["type"]);
        d1["usage"].assign(d0["usage"]);
        d1["byteStride"].setInt(strideOfType(d0["type"].asInt()));
        const zvInt64 usage = d0["usage"].asInt();
        int base = 0;
        switch (usage)
        {
        case USAGE_POSITION:
        case USAGE_NORMAL:
        case USAGE_TANGENT:
        case USAGE_BINORMAL:
        {
            const char* column = usage == USAGE_POSITION  ? "position"
                                 : usage == USAGE_NORMAL  ? "normal"
                                 : usage == USAGE_TANGENT ? "tangent"
                                                          : "binormal";
            if (!channels.hasColumns({column}, zvPatchUtil::KIND_REALS, 4))
            {
                break;
            }
            zvDataArray dst;
            if (!channels.grow("vectorData", 1, dst, base))
            {
                break;
            }
            // The offset counts bytes within vectorData, at 16 per vector: a channel that starts
            // at element 100 gets offset 1600. The values of one channel lie together, with vertex
            // i at base + i.
            d1["byteOffset"].setInt(base * 16);
            for (int i = 0; i < n; i++)
            {
                const zvReal* v = channels.vertex(i)[column].asVec4();
                const zvReal zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                dst[base + i].setVec(v ? v : zero);
            }
            break;
        }
        case USAGE_COLOR:
        {
            // Past the 26 letters the name matches no column and is reported.
            char column[] = "diffuseA";
            // Index 7 is the final letter of the name, so the first colour reads "diffuseA" and
            // the second "diffuseB".
            column[7] = colours < 26 ? char('A' + colours) : '?';
            colours++;
            const char* name = column;
            // The counter has already moved on, so 1 means the first colour. Only that one may
            // fall back to the name without a letter.
            if (colours == 1 && !channels.hasMember("diffuseA"))
            {
                name = "diffuse";
            }
            if (!channels.hasColumns({name}, zvPatchUtil::KIND_INT, 0))
            {
                break;
            }
            zvDataArray dst;
            if (!channels.grow("uint32Data", 1, dst, base))
            {
                break;
            }
            d1["byteOffset"].setInt(base * 4);
            for (int i = 0; i < n; i++)
            {
                // The cast keeps the low 32 bits, so a colour of 0xFF000000 is stored as -16777216
                // with its bits intact.
                dst[base + i].setInt(zvInt32(channels.vertex(i)[name].asInt()));
            }
            break;
        }
        case USAGE_TEXCOORD:
        {
            char u[] = "u0";
            char v[] = "v0";
            // There is room for one digit, so sets 0 to 9 have names; an eleventh set asks for
            // "u?", which hasColumns reports as missing.
            u[1] = v[1] = texSets < 10 ? char('0' + texSets) : '?';
            texSets++;
            const char* uName = u;
            const char* vName = v;
            // Only "u0" is probed, and both names switch together, so a first set is read either
            // from u0 and v0 or from u and v.
            if (texSets == 1 && !channels.hasMember("u0"))
            {
                uName = "u";
                vName = "v";
            }
            if (!channels.hasColumns({uName, vName}, zvPatchUtil::KIND_REAL, 0))
            {
                break;
            }
            zvDataArray dst;
            if (!channels.grow("floatData", 2, dst, base))
            {
                break;
            }
            // Here base counts floats, two per vertex. With base 200 the offset is 800 bytes, and
            // vertex 3 fills elements 206 and 207.
            d1["byteOffset"].setInt(base * 4);
            for (int i = 0; i < n; i++)
            {
                const zvDataObject vertex = channels.vertex(i);
                dst[base + 2 * i].setReal(vertex[uName].asReal());
                dst[base + 2 * i + 1].setReal(vertex[vName].asReal());
            }
            break;
        }
        case USAGE_BLENDWEIGHTS:
        case USAGE_BLENDINDICES:
        {
            const bool weights = usage == USAGE_BLENDWEIGHTS;
            const char* const names[4] = {weights ? "w0" : "i0", weights ? "w1" : "i1", weights ? "w2" : "i2",
                                          weights ? "w3" : "i3"};
            // All four columns must be present; if one is missing, the whole channel is dropped
            // before uint8Data grows.
            if (!channels.hasColumns({names[0], names[1], names[2], names[3]}, zvPatchUtil::KIND_INT, 0))
            {
                break;
            }
            zvDataArray dst;
            if (!channels.grow("uint8Data", 4, dst, base))
            {
                break;
            }
            // Each element of this array stands for one byte, so the start index is already the
            // byte offset.
            d1["byteOffset"].setInt(base);
            for (int i = 0; i < n; i++)
            {
                const zvDataObject vertex = channels.vertex(i);
                for (int j = 0; j < 4; j++)
                {
                    dst[base + 4 * i + j].setInt(zvInt32(vertex[names[j]].asInt()));
                }
            }
            break;
        }
        // An unlisted usage moves no vertex data and leaves the typed arrays alone, so it does not
        // shift the offsets of later channels.
        default:
            ZV_ASSERT(0x5BCA7458, false, "0");
            break;
        }
    }
}

void zvxSparselyAnimatedString_0_to_1(zvDataObject& obj)
{
    zvPatchUtil::copyObjectStrings(obj, "zvxSparselyAnimatedString_0_to_1", "old_strings", "strings", "string");
}

#include <Common/Compat/Patches/660/zvPatches_660.inl>

void registerCommonPatchesSet02(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_660Records::patches);
}

// This set registers no geometry table, so the manager is left unused.
void registerGeometryPatchesSet02(zvVersionPatchManager&) {}
