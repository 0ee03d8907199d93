#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Reads the frames of the plug-in link (magic, length, payload) from a byte
    stream, one frame per call. A frame announcing more than the reader's cap
    is refused before anything is allocated for it; a wrong magic, an
    oversized length or a stream that ends inside a frame is reported, never
    delivered. The payload buffer grows to the largest frame read so far and
    is reused. */
class LinkFrameReader
{
public:
    /** Where the bytes come from: read blocks until numBytes have arrived and
        returns fewer only when the stream has ended or failed. */
    struct Source
    {
        virtual ~Source() = default;
        virtual int read (void* dest, int numBytes) = 0;
    };

    enum class Result
    {
        message,        ///< payload() holds the next frame's payload
        endOfStream,    ///< the stream ended between two frames
        badMagic,
        oversized,      ///< the announced length is above the cap
        truncated       ///< the stream ended inside a frame
    };

    explicit LinkFrameReader (uint32_t maxPayloadBytes);

    Result readFrame (Source& source);

    const void* payload() const noexcept    { return buffer.get(); }
    size_t payloadSize() const noexcept     { return size; }
    uint32_t getMaxPayload() const noexcept { return maxPayload; }

private:
    const uint32_t maxPayload;
    juce::HeapBlock<uint8_t> buffer;
    size_t capacity = 0, size = 0;

    JUCE_DECLARE_NON_COPYABLE (LinkFrameReader)
};
