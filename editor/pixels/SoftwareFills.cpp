#include "pixels/SoftwareFills.h"

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleListRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;
using EdgeTableRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::EdgeTableRegion;

// The software renderer keeps its target, clip, offset and fill in a
// protected stack of states, which a class derived from it may name.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState* of (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        return renderer != nullptr ? (renderer->*(&RendererState::stack)).operator->() : nullptr;
    }
};

// A row of pixels taken as bytes, each byte d blended with the matching
// component s of a premultiplied colour of alpha a as PixelARGB::blend and
// PixelRGB::blend blend it: min (255, s + ((d * (256 - a)) >> 8)). The
// colour's bytes repeat every 48 bytes (12 ARGB or 16 RGB pixels).
void blendRow (juce::uint8* d, int count, const juce::uint8 (&pattern)[48], juce::uint32 inverseAlpha)
{
    int i = 0;

#if defined(__SSE2__)
    // Each byte widened to 16 bits as d * 256, whose product with (256 - a)
    // taken >> 16 is (d * (256 - a)) >> 8; 48 bytes a round, the colour's
    // bytes in three registers.
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16 ((short) inverseAlpha);
    const __m128i s[3] = { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern)),
                           _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + 16)),
                           _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pattern + 32)) };

    auto blend16 = [&] (juce::uint8* p, __m128i colour)
    {
        const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        const __m128i lo = _mm_mulhi_epu16 (_mm_unpacklo_epi8 (zero, v), factor);
        const __m128i hi = _mm_mulhi_epu16 (_mm_unpackhi_epi8 (zero, v), factor);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_adds_epu8 (_mm_packus_epi16 (lo, hi), colour));
    };

    for (; i + 48 <= count; i += 48)
    {
        blend16 (d + i, s[0]);
        blend16 (d + i + 16, s[1]);
        blend16 (d + i + 32, s[2]);
    }

    for (; i + 16 <= count; i += 16)
        blend16 (d + i, s[(i % 48) / 16]);
#endif

    for (; i < count; ++i)
        d[i] = (juce::uint8) juce::jmin (255u, pattern[i % 48] + ((d[i] * inverseAlpha) >> 8));
}
}

bool paintsWithSoftwareRenderer (juce::Graphics& g) noexcept
{
    return dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) != nullptr;
}

void fillRectBlended (juce::Graphics& g, juce::Rectangle<int> area)
{
    auto* software = RendererState::of (g);

    if (software == nullptr)
    {
        g.fillRect (area);
        return;
    }

    auto& state = *software;

    // No clip: nothing is drawn.
    if (state.clip == nullptr)
        return;

    const auto* clip = dynamic_cast<const RectangleListRegion*> (state.clip.get());
    const juce::PixelARGB colour = state.fillType.colour.getPixelARGB();

    // The renderer replaces pixels with an opaque colour, which is cheap.
    if (clip == nullptr || ! state.transform.isOnlyTranslated || ! state.fillType.isColour()
        || colour.getAlpha() == 0 || colour.getAlpha() == 255)
    {
        g.fillRect (area);
        return;
    }

    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);

    if (! canBlendColour (data))
    {
        g.fillRect (area);
        return;
    }

    const auto target = state.transform.translated (area);

    for (const auto& part : clip->clip)
        blendColour (data, part.getIntersection (target), colour);
}

bool canBlendColour (const juce::Image::BitmapData& data) noexcept
{
    return (data.pixelFormat == juce::Image::ARGB && data.pixelStride == (int) sizeof (juce::PixelARGB))
        || (data.pixelFormat == juce::Image::RGB && data.pixelStride == 3);
}

void blendColour (const juce::Image::BitmapData& data, juce::Rectangle<int> area, juce::PixelARGB colour) noexcept
{
    jassert (canBlendColour (data));
    juce::uint8 pattern[48];

    if (data.pixelFormat == juce::Image::ARGB)
    {
        for (int k = 0; k < 48; k += 4)
            std::memcpy (pattern + k, &colour, 4);
    }
    else
    {
        juce::PixelRGB pixel;
        pixel.set (colour);

        for (int k = 0; k < 48; k += 3)
            std::memcpy (pattern + k, &pixel, 3);
    }

    const auto r = area.getIntersection ({ data.width, data.height });
    const juce::uint32 inverseAlpha = 256u - colour.getAlpha();

    for (int y = r.getY(); y < r.getBottom(); ++y)
        blendRow (data.getPixelPointer (r.getX(), y), r.getWidth() * data.pixelStride, pattern, inverseAlpha);
}

//==============================================================================
KeptPathFill::KeptPathFill() = default;
KeptPathFill::~KeptPathFill() = default;

void KeptPathFill::fill (juce::Graphics& g, const juce::Path& newPath)
{
    auto* state = RendererState::of (g);

    if (state == nullptr)
    {
        g.fillPath (newPath);
        return;
    }

    // What Graphics::fillPath and the renderer's fillPath check, in order.
    if (state->clip == nullptr || newPath.isEmpty())
        return;

    const auto newTransform = state->transform.getTransformWith ({});
    const auto newClipBounds = state->clip->getClipBounds();

    if (! newPath.getBoundsTransformed (newTransform).getSmallestIntegerContainer().intersects (newClipBounds))
        return;

    // The edge table the renderer would make for this path, transform and clip bounds.
    if (table == nullptr || newClipBounds != clipBounds || newTransform != transform || newPath != path)
    {
        table = std::make_unique<juce::EdgeTable> (newClipBounds, newPath, newTransform);
        path = newPath;
        clipBounds = newClipBounds;
        transform = newTransform;
    }

    state->fillShape (*new EdgeTableRegion (*table), false);
}
