/*
 * Builds small Targa files in memory, runs them through the image decoder and compares the pixel
 * bytes and the image description with written-out expectations. The builder makes a header, byte
 * lists are appended to it, and one table holds accepted and refused files side by side. Further
 * tests check the strides of interleaved images, the answers for planar ones, and how loading from
 * disk picks files by their name. A decoded or loaded image comes with a reference that the test
 * has to drop.
 */
#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/Base/System/Io/zvIoTestUtil.h>
#include <Common/GeometryUtilities/Decoders/Tga/zvTgaImageDecoder.h>
#include <Common/GeometryUtilities/Image/zvImage.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    typedef std::vector<zvUint8> Bytes;

    // Width and height are stored low byte first in two bytes, so they must lie within 0 to 65535;
    // a width of 0x0102 gives the bytes 0x02, 0x01.
    Bytes tgaHeader(int type, int width, int height, int bits, int descriptor = 0, int idLength = 0, int colorMap = 0)
    {
        Bytes h(18, 0);
        h[0] = zvUint8(idLength);
        h[1] = zvUint8(colorMap);
        h[2] = zvUint8(type);
        h[12] = zvUint8(width & 0xFF);
        h[13] = zvUint8(width >> 8);
        h[14] = zvUint8(height & 0xFF);
        h[15] = zvUint8(height >> 8);
        h[16] = zvUint8(bits);
        h[17] = zvUint8(descriptor);
        // The identifier field stands between header and pixels. Its filler differs from the pixel
        // values in the table, so a decoder that failed to skip it would show 0xAA in the result.
        h.insert(h.end(), std::size_t(idLength), zvUint8(0xAA));
        return h;
    }

    // The left side is taken by value, so the append changes a copy and temporaries can be
    // chained.
    Bytes operator+(Bytes a, const Bytes& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // Shortens a file to its first n bytes. An n beyond the size would pad with zeros instead.
    Bytes cut(Bytes b, std::size_t n)
    {
        b.resize(n);
        return b;
    }

    /// The decoded pixel bytes (without the tail past the last pixel), or empty for null.
    Bytes decode(const Bytes& file, int* channels = ZV_NULL)
    {
        zvIstream stream(file.data(), int(file.size()));
        zvDefaultImage* image = zvTgaImageDecoder::decode(stream);
        // A refused file and a picture without pixels both end up as an empty vector, so a row
        // expecting {} accepts either. The channel count is left untouched here.
        if (image == ZV_NULL)
            return {};
        zvImage::Description d;
        image->getDescription(d);
        const int bpp = d.m_channelInfos.getSize();
        if (channels != ZV_NULL)
            *channels = bpp;
        // The data is bpp - 1 bytes longer than the pixels: a 2 by 1 picture of 24 bits has 6 + 2
        // = 8 bytes.
        EXPECT_EQ(image->getDataSize(), d.m_width * d.m_height * bpp + bpp - 1);
        Bytes out(image->getData(), image->getData() + d.m_width * d.m_height * bpp);
        // The pixels are copied out above, because the data pointer must not be used once the
        // reference is gone.
        image->removeReference();
        return out;
    }

    struct DecodeCase
    {
        const char* what;
        Bytes file;
        Bytes pixels;
    };

    // Files store blue, green, red, and the expected pixels are red, green, blue. In types 10 a
    // packet byte with the top bit set starts a run, and its low seven bits plus one give the
    // length: 0x83 repeats one pixel four times, while 0x00 announces a single raw pixel. The run
    // 0x82 covers three pixels and so crosses from the first row of a 2 by 2 picture into the
    // second. The huge case would need about 17 billion bytes, more than an int can count.
    const DecodeCase s_cases[] = {
        {"uncompressed 24 bits",
         tgaHeader(2, 2, 1, 24) + Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60},
         {0x30, 0x20, 0x10, 0x60, 0x50, 0x40}},
        {"identifier field skipped", tgaHeader(2, 1, 1, 24, 0, 3) + Bytes{1, 2, 3}, {3, 2, 1}},
        {"run packet", tgaHeader(10, 4, 1, 24) + Bytes{0x83, 1, 2, 3}, {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"raw then run packet across rows",
         tgaHeader(10, 2, 2, 24) + Bytes{0x00, 1, 2, 3, 0x82, 4, 5, 6},
         {3, 2, 1, 6, 5, 4, 6, 5, 4, 6, 5, 4}},
        {"32-bit run packet", tgaHeader(10, 2, 1, 32) + Bytes{0x81, 1, 2, 3, 4}, {3, 2, 1, 4, 3, 2, 1, 4}},
        {"run past the image end is cut", tgaHeader(10, 2, 1, 24) + Bytes{0xFF, 7, 8, 9}, {9, 8, 7, 9, 8, 7}},
        {"raw packet past the image end is cut", tgaHeader(10, 1, 1, 24) + Bytes{0x01, 1, 2, 3}, {3, 2, 1}},
        {"top-left origin mirrors the rows",
         tgaHeader(2, 1, 3, 24, 0x20) + Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3},
         {3, 3, 3, 2, 2, 2, 1, 1, 1}},
        {"empty picture", tgaHeader(2, 0, 5, 24), {}},
        {"empty top-left picture", tgaHeader(10, 0, 4, 32, 0x20), {}},
        {"colour-mapped", tgaHeader(2, 1, 1, 24, 0, 0, 1) + Bytes{1, 2, 3}, {}},
        {"grey image type", tgaHeader(3, 1, 1, 24) + Bytes{1, 2, 3}, {}},
        {"8 bits", tgaHeader(2, 4, 4, 8) + Bytes(16, 1), {}},
        {"16 bits", tgaHeader(10, 4, 4, 16) + Bytes{0xFF, 1, 2}, {}},
        {"truncated header", Bytes(10, 0), {}},
        {"truncated identifier", cut(tgaHeader(2, 1, 1, 24, 0, 9), 22), {}},
        {"pixels end early", tgaHeader(2, 2, 1, 24) + Bytes{1, 2, 3, 4}, {}},
        {"packets end early", tgaHeader(10, 3, 1, 24) + Bytes{0x81, 1, 2, 3}, {}},
        {"huge", tgaHeader(10, 0xFFFF, 0xFFFF, 32) + Bytes{0xFF, 1, 2, 3, 4}, {}},
    };

    TEST(zvTgaImageDecoderTest, DecodesTheTableOfFiles)
    {
        for (const DecodeCase& c : s_cases)
        {
            // Names the row in a failure message, since the comparison alone would not tell which
            // file failed.
            SCOPED_TRACE(c.what);
            EXPECT_EQ(decode(c.file), c.pixels);
        }
    }

    TEST(zvTgaImageDecoderTest, DescribesThreeOrFourInterleavedChannels)
    {
        for (int bits : {24, 32})
        {
            const int bpp = bits / 8;
            const Bytes file = tgaHeader(2, 3, 2, bits) + Bytes(std::size_t(6 * bpp), 7);
            zvIstream stream(file.data(), int(file.size()));
            zvDefaultImage* image = zvTgaImageDecoder::decode(stream);
            ASSERT_NE(image, nullptr);
            zvImage::Description d;
            image->getDescription(d);
            EXPECT_EQ(d.m_width, 3);
            EXPECT_EQ(d.m_height, 2);
            // A fatal check, because the loop below indexes the channel array up to bpp.
            ASSERT_EQ(d.m_channelInfos.getSize(), bpp);
            for (int c = 0; c < bpp; ++c)
            {
                EXPECT_EQ(d.m_channelInfos[c].m_offset, c);
                // Rows follow one another without padding: three pixels take 9 bytes at 24 bits
                // and 12 at 32 bits.
                EXPECT_EQ(d.m_channelInfos[c].m_rowStride, 3 * bpp);
                EXPECT_EQ(d.m_channelInfos[c].m_pixelStride, bpp);
                EXPECT_EQ(d.m_channelInfos[c].m_channel, c);
            }
            EXPECT_TRUE(d.isInterleaved());
            EXPECT_EQ(d.getBitsPerPixel(), bits);
            image->removeReference();
        }
    }

    TEST(zvImageTest, PlanarChannelsAreNotInterleaved)
    {
        zvImage::Description d;
        d.m_width = 2;
        d.m_height = 2;
        zvImage::ChannelInfo red;
        red.m_rowStride = 2;
        red.m_pixelStride = 1;
        zvImage::ChannelInfo green = red;
        // The green plane starts after the four bytes of the 2 by 2 red plane, so the two planes
        // need 8 bytes together.
        green.m_offset = 4;
        green.m_channel = 1;
        d.m_channelInfos.pushBack(red);
        d.m_channelInfos.pushBack(green);
        EXPECT_FALSE(d.isInterleaved());
        // Without interleaving there is no pixel size to give, and the answer is -1.
        EXPECT_EQ(d.getBitsPerPixel(), -1);
        EXPECT_EQ(d.getDataSize(), 8);
        d.m_height = 0;
        d.m_channelInfos.setSize(1);
        EXPECT_FALSE(d.isInterleaved());
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvImage::Description::getSizeOf(4), -1);
        EXPECT_TRUE(capture.hasId(0x6A3BF5B3));
    }

    class zvImageFileTest : public zvIoTest::FileSystemTest
    {
    };

    TEST_F(zvImageFileTest, LoadsFilesWhoseNameEndsInTga)
    {
        const Bytes file = tgaHeader(2, 1, 1, 24) + Bytes{1, 2, 3};
        // Built from iterators, since the header contains zero bytes at which a C string would
        // end.
        const std::string contents(file.begin(), file.end());
        m_dir.writeFile("PICTURE.TGA", contents);
        m_dir.writeFile("picture.png", contents);

        zvImage* image = zvImage::createFromFile(m_dir.file("PICTURE.TGA").c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getData()[0], 3);
        image->removeReference();
        // The same bytes under another ending are refused, so the name decides and not the
        // contents.
        EXPECT_EQ(zvImage::createFromFile(m_dir.file("picture.png").c_str()), nullptr);
        EXPECT_EQ(zvImage::createFromFile(m_dir.file("missing.tga").c_str()), nullptr);
    }
} // namespace
