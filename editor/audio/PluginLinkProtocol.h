#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

/*  The link between the editor and the plug-in: one TCP connection, the
    plug-in listening and the editor connecting. Every message travels as a
    frame

        u32 magic 0xF2B49E2C, u32 payload length, payload

    and every payload begins with a u32 message code; all numbers are
    little-endian, doubles and floats IEEE-754, packed without padding. This
    header is the one codec of both ends: the editor's PluginInterface and the
    plug-in's session include it. It needs juce_core alone.

    Reading rule of both ends: a field is read at its offset; bytes beyond the
    end of the payload read as 0. Unknown codes are ignored by the receiver.
*/
namespace PluginLink
{
constexpr uint32_t frameMagic = 0xF2B49E2Cu;
constexpr size_t frameHeaderSize = 8;

// Plug-in to editor.
constexpr uint32_t requestAudio              = 0xFFFF0000u; // i32 numSamples, u32 synchronous
constexpr uint32_t setSampleRate             = 0xFFFF0001u; // f64 Hz
constexpr uint32_t seekTo                    = 0xFFFF0010u; // f64 seconds
constexpr uint32_t reservedValue             = 0xFFFF0011u; // f64, never sent
constexpr uint32_t startPlayback             = 0xFFFF0012u;
constexpr uint32_t stopPlayback              = 0xFFFF0013u;

// Editor to plug-in.
constexpr uint32_t audioData                 = 0xFFFE0000u; // u32 channels, u32 samples, flags, runs
constexpr uint32_t cancelSamples             = 0xFFFE0001u; // u32 numSamples
constexpr uint32_t editorTime                = 0xFFFE0002u; // f64 seconds
constexpr uint32_t endOfStream               = 0xFFFE0003u;
constexpr uint32_t hostSeek                  = 0xFFFE0010u; // f64 seconds
constexpr uint32_t hostPlay                  = 0xFFFE0011u;
constexpr uint32_t hostStop                  = 0xFFFE0012u;
constexpr uint32_t allowHostPlaybackBlocking = 0xFFFE0020u; // u32 flag

/** Channels the editor sends: the mix on 0 and 1, track k's stem on 2k + 2
    and 2k + 3. */
constexpr int numLinkChannels = 32;

/** The largest block a RequestAudio may ask for; numSamples outside
    [0, maxRequestSamples] is a protocol error. */
constexpr int maxRequestSamples = 65536;

/** Payload bytes of an AudioData with the given number of channels, samples
    per channel and channels present (counted in 64 bits). */
constexpr uint64_t audioDataSize (uint64_t numChannels, uint64_t numSamples, uint64_t numPresent) noexcept
{
    return 12 + 4 * numChannels + 4 * numSamples * numPresent;
}

/** Payload bytes of the silent AudioData the editor sends while its device is
    not running: every flag 0, zero-padded as if every channel were present. */
constexpr uint64_t silentAudioDataSize (uint64_t numChannels, uint64_t numSamples) noexcept
{
    return 12 + 4 * numChannels * numSamples;
}

/** Frame caps: a reader refuses a frame announcing more before allocating.
    Both are generous over the largest legal message in their direction: 12
    bytes towards the editor, an AudioData of 32 channels of the largest
    block towards the plug-in. */
constexpr uint32_t maxPayloadToEditor = 4096;
constexpr uint32_t maxPayloadToPlugin = (uint32_t) audioDataSize (numLinkChannels, maxRequestSamples, numLinkChannels) + 4096;

//==============================================================================
/** A received payload with the reading rule: bytes past its end read as 0. */
class Payload
{
public:
    Payload (const void* bytesToUse, size_t numBytes) noexcept
        : bytes (static_cast<const uint8_t*> (bytesToUse)), size (numBytes) {}

    uint32_t code() const noexcept                  { return u32 (0); }
    size_t getSize() const noexcept                 { return size; }
    const uint8_t* getData() const noexcept         { return bytes; }

    uint32_t u32 (size_t offset) const noexcept
    {
        uint8_t b[4];
        copyOut (offset, b, sizeof (b));
        return juce::ByteOrder::littleEndianInt (b);
    }

    int32_t i32 (size_t offset) const noexcept      { return (int32_t) u32 (offset); }

    double f64 (size_t offset) const noexcept
    {
        uint8_t b[8];
        copyOut (offset, b, sizeof (b));
        const auto bits = juce::ByteOrder::littleEndianInt64 (b);
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

private:
    void copyOut (size_t offset, uint8_t* dest, size_t n) const noexcept
    {
        std::memset (dest, 0, n);
        if (offset < size)
            std::memcpy (dest, bytes + offset, juce::jmin (n, size - offset));
    }

    const uint8_t* bytes;
    size_t size;
};

//==============================================================================
inline void storeU32 (uint8_t* dest, uint32_t value) noexcept
{
    const auto le = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (dest, &le, sizeof (le));
}

inline void storeF64 (uint8_t* dest, double value) noexcept
{
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    std::memcpy (dest, &bits, sizeof (bits));
}

/** One of the fixed-layout messages (every message but AudioData): at most 12
    bytes. */
struct FixedMessage
{
    uint8_t bytes[12] {};
    size_t size = 0;

    const void* data() const noexcept { return bytes; }
};

inline FixedMessage codeOnly (uint32_t code) noexcept
{
    FixedMessage m;
    storeU32 (m.bytes, code);
    m.size = 4;
    return m;
}

inline FixedMessage withU32 (uint32_t code, uint32_t value) noexcept
{
    auto m = codeOnly (code);
    storeU32 (m.bytes + 4, value);
    m.size = 8;
    return m;
}

inline FixedMessage withF64 (uint32_t code, double value) noexcept
{
    auto m = codeOnly (code);
    storeF64 (m.bytes + 4, value);
    m.size = 12;
    return m;
}

inline FixedMessage encodeRequestAudio (int32_t numSamples, bool synchronous) noexcept
{
    auto m = withU32 (requestAudio, (uint32_t) numSamples);
    storeU32 (m.bytes + 8, synchronous ? 1u : 0u);
    m.size = 12;
    return m;
}

inline FixedMessage encodeSetSampleRate (double hz) noexcept              { return withF64 (setSampleRate, hz); }
inline FixedMessage encodeSeekTo (double seconds) noexcept                { return withF64 (seekTo, seconds); }
inline FixedMessage encodeReservedValue (double value) noexcept           { return withF64 (reservedValue, value); }
inline FixedMessage encodeStartPlayback() noexcept                        { return codeOnly (startPlayback); }
inline FixedMessage encodeStopPlayback() noexcept                         { return codeOnly (stopPlayback); }
inline FixedMessage encodeCancelSamples (uint32_t numSamples) noexcept    { return withU32 (cancelSamples, numSamples); }
inline FixedMessage encodeEditorTime (double seconds) noexcept            { return withF64 (editorTime, seconds); }
inline FixedMessage encodeEndOfStream() noexcept                          { return codeOnly (endOfStream); }
inline FixedMessage encodeHostSeek (double seconds) noexcept              { return withF64 (hostSeek, seconds); }
inline FixedMessage encodeHostPlay() noexcept                             { return codeOnly (hostPlay); }
inline FixedMessage encodeHostStop() noexcept                             { return codeOnly (hostStop); }
inline FixedMessage encodeAllowHostPlaybackBlocking (bool allow) noexcept { return withU32 (allowHostPlaybackBlocking, allow ? 1u : 0u); }

//==============================================================================
/** The fields of a RequestAudio: numSamples is the i32 at 4, synchronous is
    the u32 at 8 being exactly 1. */
struct AudioRequest
{
    int32_t numSamples = 0;
    bool synchronous = false;
};

inline AudioRequest decodeRequestAudio (const Payload& p) noexcept
{
    return { p.i32 (4), p.u32 (8) == 1 };
}

//==============================================================================
/** Presence of the channels of an AudioData: a channel is present when any of
    its samples is not exactly 0 (scanning stops at the first such sample). */
struct AudioDataLayout
{
    uint32_t numChannels = 0;
    uint32_t numSamples = 0;
    uint32_t numPresent = 0;
    uint64_t presentMask = 0;   // bit c: channel c is present (channels < 64)

    uint64_t payloadSize() const noexcept { return audioDataSize (numChannels, numSamples, numPresent); }
    bool isPresent (uint32_t channel) const noexcept { return ((presentMask >> channel) & 1u) != 0; }
};

/** Plans an AudioData of numChannels (at most 64) channels of numSamples
    floats, stored channel after channel numSamples apart. */
inline AudioDataLayout planAudioData (const float* samples, int numChannels, int numSamples) noexcept
{
    jassert (numChannels >= 0 && numChannels <= 64 && numSamples >= 0);
    AudioDataLayout layout;
    layout.numChannels = (uint32_t) numChannels;
    layout.numSamples = (uint32_t) numSamples;

    for (int c = 0; c < numChannels; ++c)
    {
        const float* channel = samples + (size_t) c * (size_t) numSamples;
        for (int i = 0; i < numSamples; ++i)
        {
            if (channel[i] != 0.0f)
            {
                layout.presentMask |= (uint64_t) 1 << c;
                ++layout.numPresent;
                break;
            }
        }
    }
    return layout;
}

/** Writes the AudioData that a layout plans into dest (layout.payloadSize()
    bytes): code, counts, flags, then the present channels' floats in channel
    order. */
inline void writeAudioData (uint8_t* dest, const AudioDataLayout& layout, const float* samples) noexcept
{
    storeU32 (dest, audioData);
    storeU32 (dest + 4, layout.numChannels);
    storeU32 (dest + 8, layout.numSamples);

    uint8_t* out = dest + 12 + 4 * (size_t) layout.numChannels;
    for (uint32_t c = 0; c < layout.numChannels; ++c)
    {
        storeU32 (dest + 12 + 4 * (size_t) c, layout.isPresent (c) ? 1u : 0u);
        if (! layout.isPresent (c))
            continue;

        const float* channel = samples + (size_t) c * layout.numSamples;
       #if JUCE_LITTLE_ENDIAN
        std::memcpy (out, channel, 4 * (size_t) layout.numSamples);
       #else
        for (uint32_t i = 0; i < layout.numSamples; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, channel + i, 4);
            storeU32 (out + 4 * (size_t) i, bits);
        }
       #endif
        out += 4 * (size_t) layout.numSamples;
    }
}

/** Writes the silent AudioData into dest (silentAudioDataSize bytes). */
inline void writeSilentAudioData (uint8_t* dest, uint32_t numChannels, uint32_t numSamples) noexcept
{
    std::memset (dest, 0, (size_t) silentAudioDataSize (numChannels, numSamples));
    storeU32 (dest, audioData);
    storeU32 (dest + 4, numChannels);
    storeU32 (dest + 8, numSamples);
}

//==============================================================================
/** A received AudioData, checked against the size rule: valid only when the
    payload holds 12 + 4 × numChannels + 4 × numSamples × (present flags)
    bytes, counted without overflow. Bytes after that are ignored (the silent
    form is padded). Nothing is read past the payload. */
class AudioDataView
{
public:
    explicit AudioDataView (const Payload& p) noexcept
        : payload (p), numChannels (p.u32 (4)), numSamples (p.u32 (8))
    {
        const uint64_t size = p.getSize();
        if (size < 12 || (size - 12) / 4 < numChannels)
            return;

        uint64_t present = 0;
        for (uint32_t c = 0; c < numChannels; ++c)
            if (p.u32 (12 + 4 * (size_t) c) != 0)
                ++present;

        const uint64_t room = size - 12 - 4 * (uint64_t) numChannels;
        // 4 × numSamples × present <= room, without forming the product.
        valid = present == 0 || (room / 4) / present >= numSamples;
        numPresent = (uint32_t) present;
    }

    bool isValid() const noexcept               { return valid; }
    uint32_t getNumChannels() const noexcept    { return numChannels; }
    uint32_t getNumSamples() const noexcept     { return numSamples; }
    uint32_t getNumPresent() const noexcept     { return numPresent; }

    bool isPresent (uint32_t channel) const noexcept
    {
        return channel < numChannels && payload.u32 (12 + 4 * (size_t) channel) != 0;
    }

    /** The samples of the run-th present channel (valid views only), as raw
        little-endian floats. */
    const uint8_t* run (uint32_t runIndex) const noexcept
    {
        jassert (valid && runIndex < numPresent);
        return payload.getData() + 12 + 4 * (size_t) numChannels + 4 * (size_t) numSamples * runIndex;
    }

    /** Sample i of a run. */
    static float sample (const uint8_t* runData, uint32_t i) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt (runData + 4 * (size_t) i);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

private:
    Payload payload;
    uint32_t numChannels, numSamples, numPresent = 0;
    bool valid = false;
};
} // namespace PluginLink
