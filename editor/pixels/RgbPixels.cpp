#include "pixels/RgbPixels.h"

#include <algorithm>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexA == 3
                   && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
               "the byte orders of both pixel kinds match");

void RgbPixels::blendRow (juce::uint8* d, const juce::uint8* s, int n) noexcept
{
   #if defined (__SSE2__)
    auto load = [] (const juce::uint8* p) { juce::uint32 v; std::memcpy (&v, p, 4); return v; };

    // Four pixels at a time in 16-bit lanes: the products (at most
    // 255 * 256) fit, and packing saturates the sums at 255.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16 (256), rgb = _mm_set1_epi32 (0x00ffffff);

    auto half = [&] (__m128i dh, __m128i sh)
    {
        const __m128i alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (sh, 0xff), 0xff);
        return _mm_add_epi16 (sh, _mm_srli_epi16 (_mm_mullo_epi16 (dh, _mm_sub_epi16 (full, alpha)), 8));
    };

    // Four RGB pixels (with the byte after each) and four ARGB pixels.
    auto blendFour = [&] (__m128i dv, __m128i sv)
    {
        const __m128i out = _mm_packus_epi16 (half (_mm_unpacklo_epi8 (dv, zero), _mm_unpacklo_epi8 (sv, zero)),
                                              half (_mm_unpackhi_epi8 (dv, zero), _mm_unpackhi_epi8 (sv, zero)));
        return _mm_or_si128 (_mm_and_si128 (out, rgb), _mm_andnot_si128 (rgb, dv));
    };

    auto loadFour = [&] (const juce::uint8* p)
    {
        return _mm_set_epi32 ((int) load (p + 9), (int) load (p + 6), (int) load (p + 3), (int) load (p));
    };

    // In ascending order, so that each pixel's fourth byte is written
    // over by the next pixel.
    auto storeFour = [] (juce::uint8* p, __m128i v, int from)
    {
        juce::uint32 o[4];
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (o), v);

        for (int k = from; k < 4; ++k)
            std::memcpy (p + 3 * k, &o[k], 4);
    };

    auto storeAllFour = [] (juce::uint8* p, __m128i v)
    {
        juce::uint32 o[4];
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (o), v);
        std::memcpy (p, &o[0], 4);
        std::memcpy (p + 3, &o[1], 4);
        std::memcpy (p + 6, &o[2], 4);
        std::memcpy (p + 9, &o[3], 4);
    };

    if (n >= 4)
    {
        // A last, partial group is the last four pixels, worked out
        // from the pixels as they are before the others are written
        // (those it shares come out the same).
        const int whole = n & ~3;
        __m128i last = zero;

        if (whole < n)
            last = blendFour (loadFour (d + 3 * (n - 4)), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + 4 * (n - 4))));

        // Each group's pixels are read before the group before it is
        // written (its last store ends on the first byte of the next group,
        // and a read overlapping a store in flight waits for it).
        __m128i dv = loadFour (d);

        for (int i = 0; i < whole; i += 4)
        {
            const __m128i next = i + 4 < whole ? loadFour (d + 3 * (i + 4)) : zero;
            storeAllFour (d + 3 * i, blendFour (dv, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + 4 * i))));
            dv = next;
        }

        if (whole < n)
            storeFour (d + 3 * (n - 4), last, 4 - (n - whole));

        return;
    }
   #endif

    for (int i = 0; i < n; ++i, d += 3, s += 4)
    {
        const unsigned inverse = 256u - s[3];

        for (int c = 0; c < 3; ++c)
            d[c] = (juce::uint8) std::min (255u, s[c] + ((d[c] * inverse) >> 8));
    }
}

namespace
{
    // The rows of the rectangle within the image: a pointer to the first
    // pixel of each, and the width.
    template <typename Fn>
    void forEachRow (const juce::Image::BitmapData& pixels, juce::Rectangle<int> area, Fn&& fn)
    {
        jassert (pixels.pixelFormat == juce::Image::RGB && pixels.pixelStride == 3);
        area = area.getIntersection ({ pixels.width, pixels.height });

        if (area.isEmpty())
            return;

        auto* line = pixels.getPixelPointer (area.getX(), area.getY());

        for (int y = area.getHeight(); --y >= 0; line += pixels.lineStride)
            fn (line, area.getWidth());
    }
}

void RgbPixels::fill (const juce::Image::BitmapData& pixels, juce::Rectangle<int> area, juce::PixelARGB colour) noexcept
{
    const juce::uint8 b = colour.getBlue(), g = colour.getGreen(), r = colour.getRed();

    forEachRow (pixels, area, [&] (juce::uint8* d, int n)
    {
        for (; --n >= 0; d += 3)
        {
            d[0] = b;
            d[1] = g;
            d[2] = r;
        }
    });
}

void RgbPixels::blendImage (const juce::Image::BitmapData& dest, const juce::Image& image, juce::Point<int> position, juce::Rectangle<int> clip)
{
    const auto area = clip.getIntersection (juce::Rectangle<int> (position.x, position.y, image.getWidth(), image.getHeight()))
                          .getIntersection ({ dest.width, dest.height });

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    jassert (src.pixelFormat == juce::Image::ARGB && src.pixelStride == 4 && dest.pixelFormat == juce::Image::RGB && dest.pixelStride == 3);

    auto* d = dest.getPixelPointer (area.getX(), area.getY());
    const auto* s = src.getPixelPointer (area.getX() - position.x, area.getY() - position.y);

    for (int y = area.getHeight(); --y >= 0; d += dest.lineStride, s += src.lineStride)
        blendRow (d, s, area.getWidth());
}
