// The note area's background: the key rows, the measure and beat lines, the
// snapping grid and the dashes of the note-creation mode, painted through
// JUCE or straight into the pixels of the note bars' painter.

#include "pianoroll/PianoRollNoteArea.h"

#include "panels/PianoRollLook.h"
#include "pixels/Pixels.h"
#include "pixels/RgbPixels.h"
#include "pixels/SoftwareFills.h"

#include <algorithm>
#include <cmath>

namespace
{
    using NoteAreaTime::ticksPerQuarter;
}

//==============================================================================
bool PianoRollNoteArea::isBlackKey (int pitch) noexcept
{
    const int pitchClass = ((pitch - (pitch / 12) * 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

//==============================================================================
void PianoRollNoteArea::paint (juce::Graphics& g)
{
    paintBackground (g);
}

bool PianoRollNoteArea::hasOpaqueBackground()
{
    return PianoRollLook (*this).colour (ExtendedColourScheme::pianoRollBackground).isOpaque();
}

void PianoRollNoteArea::paintBackground (juce::Graphics& g, const juce::Image::BitmapData* pixels)
{
    const PianoRollLook look (*this);
    const int W = getWidth(), H = getHeight();
    const double kh = coordinator.keyHeight;
    const double ppq = coordinator.pixelsPerQuarter;

    const juce::Colour background = look.colour (ExtendedColourScheme::pianoRollBackground);

    // A zero (or unusable) scale has no rows or beats to walk: only the
    // background then.
    if (W <= 0 || H <= 0 || ! (kh > 0.0) || ! (ppq > 0.0) || ! std::isfinite (kh) || ! std::isfinite (ppq)
        || ! std::isfinite (coordinator.topPitch) || ! std::isfinite (coordinator.leftQuarter))
    {
        g.fillAll (background);
        return;
    }

    const juce::int64 q0 = truncateToTicks (coordinator.xToQuarters (0.0));
    const juce::int64 q1 = (juce::int64) std::ceil (coordinator.xToQuarters ((double) W));
    const juce::int64 p0 = truncateToTicks (coordinator.yToPitch ((double) H, false));
    const juce::int64 p1 = (juce::int64) std::ceil (coordinator.yToPitch (0.0, false));

    // The colour the renderer gives a pixel of an opaque colour when the
    // fills are blended onto it, one after another.
    auto blendedOnto = [] (juce::Colour base, std::initializer_list<juce::Colour> fills)
    {
        juce::Image pixel (juce::Image::ARGB, 1, 1, false, juce::SoftwareImageType());
        {
            juce::Graphics pg (pixel);
            pg.fillAll (base);

            for (auto fill : fills)
            {
                pg.setColour (fill);
                pg.fillRect (0, 0, 1, 1);
            }
        }
        return pixel.getPixelAt (0, 0);
    };

    // Where every pixel of a row of the area is known to have one colour
    // after the key rows and their lines (then opaque), that colour for
    // each y: the snapping grid's dashes are filled with what blending them
    // there gives.
    std::vector<juce::uint32> under;

    // Key rows.
    constexpr juce::int64 mostRows = 1 << 16;

    if (p1 - p0 >= mostRows)
    {
        g.fillAll (background);
    }
    else
    {
        juce::RectangleList<int> dark, disabled, darkDisabled, lines;
        const int rowHeight = truncateToPixels (kh);
        bool rowsOverlap = false;
        int previousY = 0;

        for (juce::int64 p = p0; p <= p1; ++p)
        {
            const int pitch = (int) p;
            const int y = truncateToPixels ((coordinator.topPitch - (double) pitch) * kh);
            const juce::Rectangle<int> row (0, y, W, rowHeight);

            // Upwards, each row above the one before.
            if (p > p0 && y + rowHeight > previousY)
                rowsOverlap = true;

            previousY = y;

            const bool isDisabled = pitch > coordinator.highestNotePitch || pitch < coordinator.lowestNotePitch;

            if (isDisabled && rowHeight > 0)
                disabled.addWithoutMerging (row);

            if (isBlackKey (pitch) && rowHeight >= 1)
                (isDisabled ? darkDisabled : dark).addWithoutMerging (row);

            lines.addWithoutMerging ({ 0, y, W, 1 });
        }

        juce::Colour darkFill = look.colour (ExtendedColourScheme::pianoRollDarkKeyFill);
        juce::Colour disabledFill = look.colour (ExtendedColourScheme::pianoRollDisabledKeyFill);
        juce::Colour darkDisabledFill = look.colour (ExtendedColourScheme::pianoRollDisabledDarkKeyFill);
        const juce::Colour lineColour = look.colour (ExtendedColourScheme::pianoRollHorizontalGrid);

        // Over an opaque background, rows that do not overlap are filled with
        // the colour their translucent fills give there, as the renderer
        // blends them on one pixel: the same pixels, replaced rather than
        // blended one by one, and each pixel filled once: the background
        // only between the rows. (Not when the context scales: edges falling
        // inside device pixels blend with their coverage.)
        if (background.isOpaque() && ! rowsOverlap && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
        {
            darkFill = blendedOnto (background, { darkFill });
            darkDisabledFill = blendedOnto (background, { disabledFill, darkDisabledFill });
            disabledFill = blendedOnto (background, { disabledFill });

            // Each y's fill, the later lists' rows over the earlier ones'.
            under.assign ((size_t) H, background.getARGB());

            for (const auto& [colour, rows] : { std::pair { darkFill, &dark }, std::pair { disabledFill, &disabled },
                                                std::pair { darkDisabledFill, &darkDisabled } })
                for (const auto& row : *rows)
                    for (int y = juce::jmax (0, row.getY()); y < juce::jmin (H, row.getBottom()); ++y)
                        under[(size_t) y] = colour.getARGB();

            for (int y = 0; y < H;)
            {
                int end = y + 1;

                while (end < H && under[(size_t) end] == under[(size_t) y])
                    ++end;

                g.setColour (juce::Colour (under[(size_t) y]));
                g.fillRect (0, y, W, end - y);
                y = end;
            }

            if (! lineColour.isTransparent())
            {
                g.setColour (lineColour);
                g.fillRectList (lines);

                for (const auto& line : lines)
                    if (line.getY() >= 0 && line.getY() < H)
                        under[(size_t) line.getY()] = blendedOnto (juce::Colour (under[(size_t) line.getY()]), { lineColour }).getARGB();
            }
        }
        else
        {
            g.fillAll (background);

            // A fill with no opacity leaves every pixel as it is.
            for (const auto& [colour, rows] : { std::pair { darkFill, &dark }, std::pair { disabledFill, &disabled },
                                                std::pair { darkDisabledFill, &darkDisabled }, std::pair { lineColour, &lines } })
            {
                if (colour.isTransparent())
                    continue;

                g.setColour (colour);
                g.fillRectList (*rows);
            }
        }
    }

    // Beat lines: every sixteenth of a quarter is tested against the beats of
    // the time signature in force there.
    constexpr juce::int64 mostQuarters = 1 << 16;

    if (q1 - q0 > mostQuarters)
        return;

    constexpr juce::int64 sixteenth = ticksPerQuarterNote / 16;
    std::vector<juce::int64> beats;
    juce::RectangleList<int> beatLines;

    for (juce::int64 t = q0 * ticksPerQuarterNote; t <= q1 * ticksPerQuarterNote; t += sixteenth)
    {
        juce::int64 signatureStart = 0;
        juce::int64 beatLength = ticksPerQuarterNote;

        if (project != nullptr)
        {
            if (const TimeSignature* signature = project->findMeasureAt (t, nullptr, nullptr))
            {
                signatureStart = project->measureToTicks (signature->measure);
                beatLength = ticksPerWholeNote / juce::jmax (1, signature->beatGranularity);
            }
        }

        if ((t - signatureStart) % beatLength == 0)
        {
            beatLines.addWithoutMerging ({ truncateToPixels (coordinator.ticksToX (t)), 0, 1, H });

            if (beats.empty() || beats.back() != t)
                beats.push_back (t);
        }
    }

    // Rectangles of one colour, each blended (or filled, when opaque) in
    // turn: written into the pixels when given, as the renderer would.
    const auto clip = g.getClipBounds();

    auto fillEach = [&] (juce::Colour colour, const juce::RectangleList<int>& list)
    {
        if (pixels == nullptr)
        {
            g.setColour (colour);
            g.fillRectList (list);
            return;
        }

        const auto argb = colour.getPixelARGB();

        for (const auto& r : list)
        {
            if (colour.isOpaque())
                RgbPixels::fill (*pixels, r.getIntersection (clip), argb);
            else
                blendColour (*pixels, r.getIntersection (clip), argb);
        }
    };

    fillEach (look.colour (ExtendedColourScheme::pianoRollVerticalGrid), beatLines);

    if (! coordinator.showSnappingGrid)
        return;

    // The snapping grid: dashes at every grid position that is not a beat,
    // the step coarsened until the dashes lie at least 5 pixels apart.
    constexpr juce::int64 thirtySecond = ticksPerQuarterNote / 32;
    constexpr juce::int64 eighth = ticksPerQuarterNote / 8;
    juce::int64 step = coordinator.snapTicks <= 1 ? thirtySecond : coordinator.snapTicks;

    if (step < eighth && (ticksPerQuarterNote / step) % 3 == 0)
        step = ticksPerQuarterNote / 12;

    if (step < thirtySecond)
        step = thirtySecond;

    auto spacing = [ppq] (juce::int64 s) { return truncateToTicks ((double) s * ppq) / ticksPerQuarterNote; };

    while (step < ticksPerQuarterNote && spacing (step) < 5)
        step = (ticksPerQuarterNote / step == 3) ? ticksPerQuarterNote / 2 : 2 * step;

    if (step >= ticksPerQuarterNote)
        return;

    const int y0 = truncateToPixels ((coordinator.topPitch - std::ceil (coordinator.topPitch)) * kh + (kh - 10.0) * 0.5);
    const double rows = H / kh;
    const juce::Colour dashColour = look.colour (ExtendedColourScheme::pianoRollSnappingGrid);

    // The dashes' rows, the same in every column.
    std::vector<int> dashTops;

    for (int k = 0; k < rows; ++k)
        dashTops.push_back (truncateToPixels (k * kh + y0));

    // Where the rows below are known, a dash that meets no beat line or
    // other dash is filled with the opaque colours blending it there gives
    // (cheaper than blending), one run for each stretch of equal colour
    // below; the others are blended.
    bool fillDashes = ! under.empty() && ! dashColour.isTransparent();

    for (size_t k = 1; k < dashTops.size() && fillDashes; ++k)
        fillDashes = dashTops[k] >= dashTops[k - 1] + 10;

    std::vector<int> beatColumns;

    for (const auto& line : beatLines)
        beatColumns.push_back (line.getX());

    std::sort (beatColumns.begin(), beatColumns.end());

    std::vector<std::pair<juce::uint32, juce::uint32>> dashOver; // colour below, colour the dash gives there
    std::vector<std::pair<juce::uint32, juce::RectangleList<int>>> filledDashes;
    juce::RectangleList<int> dashes;

    auto addFilledDash = [&] (int x, int top, int bottom)
    {
        for (int y = juce::jmax (0, top); y < juce::jmin (H, bottom);)
        {
            const juce::uint32 below = under[(size_t) y];
            int end = y + 1;

            while (end < juce::jmin (H, bottom) && under[(size_t) end] == below)
                ++end;

            auto over = std::find_if (dashOver.begin(), dashOver.end(), [below] (const auto& o) { return o.first == below; });

            if (over == dashOver.end())
                over = dashOver.insert (dashOver.end(), { below, blendedOnto (juce::Colour (below), { dashColour }).getARGB() });

            auto list = std::find_if (filledDashes.begin(), filledDashes.end(), [&over] (const auto& f) { return f.first == over->second; });

            if (list == filledDashes.end())
                list = filledDashes.insert (filledDashes.end(), { over->second, {} });

            list->second.addWithoutMerging ({ x, y, 1, end - y });
            y = end;
        }
    };

    for (juce::int64 t = roundToGrid (q0 * ticksPerQuarterNote, step); t <= roundToGrid (q1 * ticksPerQuarterNote, step); t += step)
    {
        if (std::binary_search (beats.begin(), beats.end(), t))
            continue;

        const int x = truncateToPixels (coordinator.ticksToX (t));
        const bool filled = fillDashes && x >= 0 && x < W && ! std::binary_search (beatColumns.begin(), beatColumns.end(), x);

        for (const int top : dashTops)
        {
            if (filled)
                addFilledDash (x, top, top + 10);
            else
                dashes.addWithoutMerging ({ x, top, 1, 10 });
        }
    }

    for (const auto& [argb, list] : filledDashes)
        fillEach (juce::Colour (argb), list);

    fillEach (dashColour, dashes);
}
