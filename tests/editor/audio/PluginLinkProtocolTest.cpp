// The link's codec and frame reader, byte for byte against the protocol's
// layout (hex written from the message table by hand, not by the encoders).

#include "audio/LinkFrameReader.h"
#include "audio/PluginLinkProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace PluginLinkProtocolTest_cpp
{

using namespace PluginLink;

namespace
{
// Group size 0 gives one unbroken run of lowercase hex pairs, which is the form every literal in
// the tables uses.
std::string hexOf (const void* data, size_t size)
{
    return juce::String::toHexString (data, (int) size, 0).toStdString();
}

// loadFromHexString skips characters that are not hex digits, and an empty string gives an empty
// vector. The bytes are copied out, so the vector owns them after the block is gone.
std::vector<uint8_t> bytesOf (const std::string& hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}
}

// The layout the rows show: a 4-byte code whose upper half is ffff for messages to the plug-in and
// feff for messages to the editor, then little-endian fields. A double sits at offset 4, so
// 44100.0 (0x40E5888000000000) appears as 00000000 8088e540.
TEST (PluginLinkCodec, EveryFixedMessageHasTheBytesOfTheLayout)
{
    struct Row { const char* what; FixedMessage message; const char* hex; };
    const Row rows[] = {
        { "RequestAudio 512 sync",     encodeRequestAudio (512, true),       "0000ffff0002000001000000" },
        { "RequestAudio -1",           encodeRequestAudio (-1, false),       "0000ffffffffffff00000000" },
        { "SetSampleRate 44100",       encodeSetSampleRate (44100.0),        "0100ffff000000008088e540" },
        { "SeekTo 1.5",                encodeSeekTo (1.5),                   "1000ffff000000000000f83f" },
        { "ReservedValue -2",          encodeReservedValue (-2.0),           "1100ffff00000000000000c0" },
        { "StartPlayback",             encodeStartPlayback(),                "1200ffff" },
        { "StopPlayback",              encodeStopPlayback(),                 "1300ffff" },
        { "CancelSamples 256",         encodeCancelSamples (256),            "0100feff00010000" },
        { "EditorTime 0.25",           encodeEditorTime (0.25),              "0200feff000000000000d03f" },
        { "EndOfStream",               encodeEndOfStream(),                  "0300feff" },
        { "HostSeek 10",               encodeHostSeek (10.0),                "1000feff0000000000002440" },
        { "HostPlay",                  encodeHostPlay(),                     "1100feff" },
        { "HostStop",                  encodeHostStop(),                     "1200feff" },
        { "AllowHostPlaybackBlocking", encodeAllowHostPlaybackBlocking (true),  "2000feff01000000" },
        { "DisallowHostPlayback",      encodeAllowHostPlaybackBlocking (false), "2000feff00000000" },
    };

    // message.size is a field, and it counts only the bytes in use, so 4-byte messages compare
    // against 8 hex digits.
    for (const auto& row : rows)
        EXPECT_EQ (hexOf (row.message.data(), row.message.size), row.hex) << row.what;
}

TEST (PluginLinkCodec, ShortPayloadsReadMissingBytesAsZero)
{
    // A code-only RequestAudio asks for 0 samples, not synchronous.
    auto codeOnly = bytesOf ("0000ffff");
    // With nothing after the code, both fields read as zero.
    auto r = decodeRequestAudio (Payload (codeOnly.data(), codeOnly.size()));
    EXPECT_EQ (r.numSamples, 0);
    EXPECT_FALSE (r.synchronous);

    // Two bytes of numSamples: 00 02 then zeros.
    auto halfCount = bytesOf ("0000ffff0002");
    // The bytes 00 02 are zero-padded to 00 02 00 00, which is 0x200 = 512 read little-endian.
    EXPECT_EQ (decodeRequestAudio (Payload (halfCount.data(), halfCount.size())).numSamples, 512);

    // synchronous is 1 exactly, not any non-zero value.
    auto two = bytesOf ("0000ffff0001000002000000");
    // The synchronous field holds 2, so the decoder reports false.
    EXPECT_FALSE (decodeRequestAudio (Payload (two.data(), two.size())).synchronous);

    // A 4-byte AllowHostPlaybackBlocking turns blocking off.
    auto flagless = bytesOf ("2000feff");
    Payload p (flagless.data(), flagless.size());
    EXPECT_EQ (p.code(), allowHostPlaybackBlocking);
    // Offset 4 lies past the end of this payload, so u32 gives 0 instead of reading out of bounds.
    EXPECT_EQ (p.u32 (4), 0u);

    // Half a double: the low four bytes of 1.5's pattern are zero, so the
    // value is still 0.
    auto halfDouble = bytesOf ("1000ffff00000000");
    // Only bytes 4..7 exist here. They are zeros and the missing upper half also reads as zero, so
    // the result is +0.0.
    EXPECT_EQ (Payload (halfDouble.data(), halfDouble.size()).f64 (4), 0.0);

    // Nothing at all: code 0.
    EXPECT_EQ (Payload (nullptr, 0).code(), 0u);
}

TEST (PluginLinkCodec, AudioDataCarriesOnlyChannelsWithANonZeroSample)
{
    // The block is channel-major: sample i of channel c is at c * n + i.
    constexpr int m = numLinkChannels, n = 4;
    std::vector<float> block ((size_t) m * n, 0.0f);
    for (int i = 0; i < n; ++i)
        block[(size_t) i] = 0.5f * (float) (i + 1);       // channel 0: 0.5 1 1.5 2
    block[(size_t) 3 * n + 2] = -0.25f;                    // channel 3: one sample
    block[(size_t) 5 * n + 1] = -0.0f;                     // channel 5: negative zero is zero

    const auto layout = planAudioData (block.data(), m, n);
    ASSERT_EQ (layout.numPresent, 2u);
    EXPECT_TRUE (layout.isPresent (0));
    EXPECT_TRUE (layout.isPresent (3));
    EXPECT_FALSE (layout.isPresent (5));
    // 12 header bytes, then a 4-byte flag for each of 32 channels, then 4 samples of 4 bytes for
    // each of the 2 present channels: 12 + 128 + 32 = 172.
    ASSERT_EQ (layout.payloadSize(), 12u + 4u * 32u + 4u * 4u * 2u);

    std::vector<uint8_t> payload ((size_t) layout.payloadSize());
    writeAudioData (payload.data(), layout, block.data());

    // Only channels 0 and 3 are flagged, and each flag is a little-endian 1.
    std::string flags = "01000000" "00000000" "00000000" "01000000";
    for (int c = 4; c < m; ++c)
        flags += "00000000";
    // The header holds the code, the channel count 0x20 = 32 and the sample count 4. After the
    // flags come the runs of present channels in channel order, so 0.5f (0x3f000000) is written as
    // 0000003f and -0.25f as 000080be.
    const std::string expected = "0000feff" "20000000" "04000000" + flags
                               + "0000003f" "0000803f" "0000c03f" "00000040"   // channel 0
                               + "00000000" "00000000" "000080be" "00000000";  // channel 3
    EXPECT_EQ (hexOf (payload.data(), payload.size()), expected);

    // The plug-in's reading of the same bytes.
    AudioDataView view (Payload (payload.data(), payload.size()));
    ASSERT_TRUE (view.isValid());
    EXPECT_EQ (view.getNumPresent(), 2u);
    // Runs are indexed by their position among the present channels, so run 1 is channel 3 and not
    // channel 1.
    EXPECT_EQ (AudioDataView::sample (view.run (0), 3), 2.0f);
    EXPECT_EQ (AudioDataView::sample (view.run (1), 2), -0.25f);
}

TEST (PluginLinkCodec, AllZeroAudioDataIsHeaderAndFlagsOnly)
{
    std::vector<float> silence ((size_t) numLinkChannels * 64, 0.0f);
    const auto layout = planAudioData (silence.data(), numLinkChannels, 64);
    EXPECT_EQ (layout.numPresent, 0u);
    // No channel is present, so the payload is only the header and the 128 flag bytes.
    EXPECT_EQ (layout.payloadSize(), 12u + 4u * 32u);

    // The padded silent form has every flag 0 and room for every channel.
    std::vector<uint8_t> padded ((size_t) silentAudioDataSize (numLinkChannels, 64));
    writeSilentAudioData (padded.data(), numLinkChannels, 64);
    EXPECT_EQ (padded.size(), 12u + 4u * 32u * 64u);
    EXPECT_EQ (hexOf (padded.data(), 12), "0000feff2000000040000000");
    AudioDataView view (Payload (padded.data(), padded.size()));
    // The padded form is longer than its all-zero flags require, and the view still accepts it.
    EXPECT_TRUE (view.isValid());
    EXPECT_EQ (view.getNumPresent(), 0u);
}

// The second flag is 7, and the 44-byte total counts that channel as present, so here any non-zero
// flag means present. The 48 '1' characters make 24 bytes, exactly the 2 × 3 samples of 4 bytes.
TEST (PluginLinkCodec, AudioDataShorterThanItsFlagsCallForIsInvalid)
{
    // 2 channels, 3 samples, both present: 12 + 8 + 24 = 44 bytes.
    const std::string whole = "0000feff" "02000000" "03000000" "01000000" "07000000"
                              + std::string (48, '1');
    struct Row { const char* what; std::string hex; bool valid; };
    const Row rows[] = {
        { "exact",                       whole,                                                 true },
        { "one byte short",              whole.substr (0, whole.size() - 2),                    false },
        { "header only",                 "0000feff",                                            false },
        { "flags cut",                   "0000feff" "02000000" "03000000" "01000000",           false },
        { "2^32 - 1 channels",           "0000feff" "ffffffff" "01000000" "01000000",           false },
        { "2^32 - 1 samples, one flag",  "0000feff" "01000000" "ffffffff" "01000000" "00000000", false },
        { "no present channel",          "0000feff" "02000000" "ffffffff" "00000000" "00000000", true },
    };

    // The "2^32 - 1" rows need more bytes than the size arithmetic can hold without wrapping, and
    // both must be rejected. "No present channel" stays valid with a huge sample count because it
    // carries no samples at all.
    for (const auto& row : rows)
    {
        auto bytes = bytesOf (row.hex);
        EXPECT_EQ (AudioDataView (Payload (bytes.data(), bytes.size())).isValid(), row.valid) << row.what;
    }
}

TEST (PluginLinkCodec, TheLargestLegalMessagesFitTheCaps)
{
    // Every fixed message to the editor is at most 12 bytes.
    EXPECT_GT (maxPayloadToEditor, 12u);
    // The worst case is all 32 channels present at the largest request, plus the padded silent
    // form of that same request.
    EXPECT_GE (maxPayloadToPlugin, audioDataSize (32, (uint64_t) maxRequestSamples, 32));
    EXPECT_GE (maxPayloadToPlugin, silentAudioDataSize (32, (uint64_t) maxRequestSamples));
}

//==============================================================================
namespace
{
struct MemorySource : LinkFrameReader::Source
{
    explicit MemorySource (std::vector<uint8_t> b) : bytes (std::move (b)) {}

    // Hands out at most what remains and returns 0 once the bytes run out, like a closed stream.
    // largestRequest lets a test check how far the reader asked to read.
    int read (void* dest, int numBytes) override
    {
        largestRequest = juce::jmax (largestRequest, numBytes);
        // pos never passes bytes.size(), because n is capped at what remains, so the subtraction
        // cannot wrap.
        const int n = juce::jmin (numBytes, (int) (bytes.size() - pos));
        if (n > 0)
            std::memcpy (dest, bytes.data() + pos, (size_t) n);
        pos += (size_t) n;
        return n;
    }

    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int largestRequest = 0;
};
}

// A frame is 4 magic bytes, a little-endian payload length, then the payload. "cap + 1" is 0x1001,
// so the cap is 4096. Empty input is endOfStream, but input that stops partway through a frame is
// truncated.
TEST (PluginLinkFrameReader, ReportsEveryMalformedFrameAndReadsNothingPastAnOversizedHeader)
{
    using R = LinkFrameReader::Result;
    struct Row { const char* what; std::string hex; R result; size_t payloadSize; };
    const Row rows[] = {
        { "a frame",                   "2c9eb4f2" "04000000" "1200ffff",          R::message,     4 },
        { "an empty frame",            "2c9eb4f2" "00000000",                     R::message,     0 },
        { "nothing",                   "",                                        R::endOfStream, 0 },
        { "wrong magic",               "2d9eb4f2" "04000000" "1200ffff",          R::badMagic,    0 },
        { "length 0xffffffff",         "2c9eb4f2" "ffffffff" "1200ffff",          R::oversized,   0 },
        { "length cap + 1",            "2c9eb4f2" "01100000" "1200ffff",          R::oversized,   0 },
        { "header cut",                "2c9eb4f2" "04",                           R::truncated,   0 },
        { "payload cut",               "2c9eb4f2" "0c000000" "0000ffff0001",      R::truncated,   0 },
    };

    for (const auto& row : rows)
    {
        LinkFrameReader reader (maxPayloadToEditor);
        MemorySource source (bytesOf (row.hex));
        EXPECT_EQ (reader.readFrame (source), row.result) << row.what;
        // Every failure leaves payloadSize at 0.
        EXPECT_EQ (reader.payloadSize(), row.payloadSize) << row.what;
        if (row.result == R::oversized || row.result == R::badMagic)
        {
            // Bad magic or a bad length is rejected after the single 8-byte header request, and
            // the payload is never asked for.
            EXPECT_EQ (source.largestRequest, 8) << row.what << ": read past the header";
        }
    }
}

TEST (PluginLinkFrameReader, ReadsFramesBackToBack)
{
    LinkFrameReader reader (maxPayloadToEditor);
    // The first frame is a 12-byte RequestAudio for 0x100 = 256 samples with synchronous set. The
    // second frame is a code-only StopPlayback.
    MemorySource source (bytesOf ("2c9eb4f2" "0c000000" "0000ffff" "00010000" "01000000"
                                  "2c9eb4f2" "04000000" "1300ffff"));
    ASSERT_EQ (reader.readFrame (source), LinkFrameReader::Result::message);
    EXPECT_EQ (decodeRequestAudio (Payload (reader.payload(), reader.payloadSize())).numSamples, 256);
    ASSERT_EQ (reader.readFrame (source), LinkFrameReader::Result::message);
    EXPECT_EQ (Payload (reader.payload(), reader.payloadSize()).code(), stopPlayback);
    // The clean end after a whole frame is endOfStream, not truncated.
    EXPECT_EQ (reader.readFrame (source), LinkFrameReader::Result::endOfStream);
}

} // namespace PluginLinkProtocolTest_cpp
