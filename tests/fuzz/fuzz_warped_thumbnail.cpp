// Fuzz target: the stored form of the time-warped thumbnail (what the
// thumbnail cache hands back). Any bytes must either be refused, leaving an
// empty thumbnail, or load as a thumbnail that draws along any time vector
// without reading outside its level data, and writes back to the same bytes
// it then loads again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tracks/WarpedAudioThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::AudioFormatManager formats;
    static juce::AudioThumbnailCache cache (1);

    juce::WarpedAudioThumbnail thumb (16, formats, cache);
    juce::MemoryInputStream in (data, size, false);

    if (! thumb.loadFrom (in))
    {
        if (thumb.getNumChannels() != 0)
            abort();
        return 0;
    }

    juce::MemoryOutputStream first;
    thumb.saveTo (first);

    juce::WarpedAudioThumbnail again (16, formats, cache);
    juce::MemoryInputStream in2 (first.getData(), first.getDataSize(), false);

    if (! again.loadFrom (in2))
        abort();

    juce::MemoryOutputStream second;
    again.saveTo (second);

    if (first.getDataSize() != second.getDataSize()
        || std::memcmp (first.getData(), second.getData(), first.getDataSize()) != 0)
        abort();

    // Draw along a time vector taken from the input's last bytes (any
    // floats, NaN and infinities included) and along a linear one.
    juce::Image image (juce::Image::RGB, 32, 16, true);
    juce::Graphics g (image);
    juce::Array<float> times;

    for (size_t i = 0; i + 4 <= size && times.size() < 33; i += 4)
    {
        float t;
        std::memcpy (&t, data + size - 4 - i, 4);
        times.add (t);
    }

    thumb.drawChannels (g, image.getBounds(), times, 1.0f);
    thumb.drawChannels (g, image.getBounds(), -1.0, thumb.getTotalLength() + 1.0, 1.0f);
    float mn, mx;
    thumb.getApproximateMinMax (0.0, thumb.getTotalLength(), 0, mn, mx);
    thumb.getApproximatePeak();
    return 0;
}
