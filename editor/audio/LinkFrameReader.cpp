/*
 * Turns a blocking byte source into frames. Each readFrame call reads the header, checks the magic
 * and then the announced length against the cap, grows the reused buffer only after both pass, and
 * reads the payload into it.
 */
#include "audio/LinkFrameReader.h"

#include "audio/PluginLinkProtocol.h"

LinkFrameReader::LinkFrameReader (uint32_t maxPayloadBytes)
    : maxPayload (maxPayloadBytes)
{
}

LinkFrameReader::Result LinkFrameReader::readFrame (Source& source)
{
    // Cleared first, so any result other than message leaves payloadSize at 0.
    size = 0;

    uint8_t header[PluginLink::frameHeaderSize];
    const int got = source.read (header, (int) sizeof (header));
    if (got <= 0)
        return Result::endOfStream;
    if (got < (int) sizeof (header))
        return Result::truncated;

    const PluginLink::Payload fields (header, sizeof (header));
    if (fields.u32 (0) != PluginLink::frameMagic)
        return Result::badMagic;

    const uint32_t length = fields.u32 (4);
    if (length > maxPayload)
        return Result::oversized;

    if (length > capacity)
    {
        buffer.realloc (length);
        capacity = length;
    }

    if (length > 0 && source.read (buffer.get(), (int) length) != (int) length)
        return Result::truncated;

    size = length;
    return Result::message;
}
