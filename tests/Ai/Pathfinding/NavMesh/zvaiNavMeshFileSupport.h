/*
 * Saves an object to bytes in one of three formats, loads the bytes back as a resource and hands
 * the loaded copy to a caller's check. The round-trip helper chains saving and loading for each
 * format in turn and releases the resource once the check returns, so a check must not keep
 * pointers into the copy. Loading finds the contents by type name through the built-in type
 * registry, so tests derive from the fixture here, whose suite set-up makes that registry before
 * the first load. The streaming-set comparison stands apart from this path and takes two arrays
 * that already exist.
 */
#pragma once

// Saving and loading path-finding objects through the serialisation front
// door, with the kit's registries made as a program's start-up makes them.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace zvaiTest
{
    typedef zvArrayStreamWriter::ByteArray Bytes;

    enum FileFormat
    {
        BINARY_TAGFILE,
        XML_TAGFILE,
        PACKFILE
    };
    constexpr FileFormat s_fileFormats[] = {BINARY_TAGFILE, XML_TAGFILE, PACKFILE};
    // Indexed by the enum's value, so the order must follow FileFormat: PACKFILE is 2 and picks
    // "packfile".
    constexpr const char* s_fileFormatNames[] = {"binary tagfile", "XML tagfile", "packfile"};

    inline Bytes saveToBytes(const void* object, const zvClass& klass, FileFormat format)
    {
        // Catches what the serialiser reports, so that the text can be shown if the save fails.
        zvTest::MessageCapture capture;
        Bytes b;
        // The stream borrows b and writes into it, so b must outlive the writes and is still this
        // function's to return.
        zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
        zvResult res = ZV_FAILURE;
        if (format == PACKFILE)
        {
            res = zvSerializeUtil::savePackfile(object, klass, &stream, zvPackfileWriter::Options());
        }
        else
        {
            // Both tagfile kinds share this call and differ only in the SAVE_XML flag.
            res = zvSerializeUtil::saveTagfile(
                object, klass, &stream,
                zvSerializeUtil::SaveOptions(format == XML_TAGFILE ? zvSerializeUtil::SAVE_XML : 0));
        }
        // A failed save is recorded but not fatal, since ASSERT macros need a void function; the
        // bytes are returned as they are and the load shows what they are worth.
        EXPECT_EQ(ZV_SUCCESS, res) << s_fileFormatNames[format] << capture.text();
        return b;
    }

    /// The loaded resource and its contents of the named class; the caller releases the resource.
    template <typename T> T* loadFromBytes(const Bytes& b, const char* typeName, zvResource*& resourceOut)
    {
        zvSerializeUtil::ErrorDetails errors;
        resourceOut = zvSerializeUtil::loadFromBuffer(b.begin(), b.getSize(), &errors);
        // The message may be a null string, which must not be streamed, so an empty one takes its
        // place.
        EXPECT_NE(nullptr, resourceOut) << (errors.defaultMessage.cString() ? errors.defaultMessage.cString() : "");
        if (resourceOut == ZV_NULL)
        {
            return ZV_NULL;
        }
        // The cast is unchecked: T must be the class that typeName names, or the caller reads the
        // contents as the wrong type.
        return static_cast<T*>(
            resourceOut->getContentsPointer(typeName, zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
    }

    /// Saves the object in every format, loads each file back and hands the loaded copy to check.
    template <typename T, typename CHECK>
    void expectRoundTrips(const T& object, const zvClass& klass, const char* typeName, CHECK check)
    {
        for (FileFormat format : s_fileFormats)
        {
            SCOPED_TRACE(s_fileFormatNames[format]);
            const Bytes bytes = saveToBytes(&object, klass, format);
            zvResource* resource = ZV_NULL;
            const T* loaded = loadFromBytes<T>(bytes, typeName, resource);
            // EXPECT rather than ASSERT: an early return would skip the release below and the
            // formats still to come.
            EXPECT_NE(nullptr, loaded);
            if (loaded != ZV_NULL)
            {
                check(*loaded);
            }
            // Tested apart from loaded, because a file can load while its contents are not of the
            // named class; the resource must then still be released. The release comes after the
            // check because the loaded copy belongs to the resource.
            if (resource != ZV_NULL)
            {
                resource->removeReference();
            }
        }
    }

    /// Compares two streaming-set arrays member by member.
    inline void expectSameStreamingSets(const zvArray<zvaiStreamingSet>& a, const zvArray<zvaiStreamingSet>& b)
    {
        // The sizes are fatal because the loops index both arrays by the size of the first. A
        // fatal failure leaves only this function; the caller carries on.
        ASSERT_EQ(a.getSize(), b.getSize());
        for (int s = 0; s < a.getSize(); ++s)
        {
            const zvaiStreamingSet& x = a[s];
            const zvaiStreamingSet& y = b[s];
            EXPECT_EQ(x.m_thisUid, y.m_thisUid);
            EXPECT_EQ(x.m_oppositeUid, y.m_oppositeUid);
            ASSERT_EQ(x.m_meshConnections.getSize(), y.m_meshConnections.getSize());
            for (int i = 0; i < x.m_meshConnections.getSize(); ++i)
            {
                EXPECT_EQ(x.m_meshConnections[i].m_faceIndex, y.m_meshConnections[i].m_faceIndex);
                EXPECT_EQ(x.m_meshConnections[i].m_edgeIndex, y.m_meshConnections[i].m_edgeIndex);
                EXPECT_EQ(x.m_meshConnections[i].m_oppositeFaceIndex, y.m_meshConnections[i].m_oppositeFaceIndex);
                EXPECT_EQ(x.m_meshConnections[i].m_oppositeEdgeIndex, y.m_meshConnections[i].m_oppositeEdgeIndex);
            }
            ASSERT_EQ(x.m_graphConnections.getSize(), y.m_graphConnections.getSize());
            for (int i = 0; i < x.m_graphConnections.getSize(); ++i)
            {
                EXPECT_EQ(x.m_graphConnections[i].m_nodeIndex, y.m_graphConnections[i].m_nodeIndex);
                EXPECT_EQ(x.m_graphConnections[i].m_oppositeNodeIndex, y.m_graphConnections[i].m_oppositeNodeIndex);
                EXPECT_EQ(x.m_graphConnections[i].m_edgeData, y.m_graphConnections[i].m_edgeData);
                // Bits are compared so that the stored cost must match exactly, without
                // floating-point equality rules.
                EXPECT_EQ(x.m_graphConnections[i].m_edgeCost.getBits(), y.m_graphConnections[i].m_edgeCost.getBits());
            }
            ASSERT_EQ(x.m_volumeConnections.getSize(), y.m_volumeConnections.getSize());
            for (int i = 0; i < x.m_volumeConnections.getSize(); ++i)
            {
                EXPECT_EQ(x.m_volumeConnections[i].m_cellIndex, y.m_volumeConnections[i].m_cellIndex);
                EXPECT_EQ(x.m_volumeConnections[i].m_oppositeCellIndex, y.m_volumeConnections[i].m_oppositeCellIndex);
            }
        }
    }

    /// The library's records reach the loaders the way a user program's do.
    class FrontDoorTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The registries are made once per process: a second suite built on this fixture finds
            // the instance pointer set and skips the whole block. The singletons are created
            // before the last call, which fills them.
            if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
            {
                zvModuleRegistration::registerModule();
                zvBaseSystem::initSingletons();
                zvStaticRegistration::fillRegistrySingletons();
            }
        }
    };
} // namespace zvaiTest
