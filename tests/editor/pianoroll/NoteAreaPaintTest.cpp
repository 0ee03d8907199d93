// Pixel probes of the note area, its bars, the overlay and the underlay,
// painted by the software renderer into images with the editor's
// look-and-feel.

#include "PianoRollTestSupport.h"
#include "editor/SamePixels.h"

#include "ui/ExtendedLookAndFeel.h"

namespace NoteAreaPaintTest_cpp
{

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;
    using C = ExtendedColourScheme;

    // Counts the overlay's questions to the expression buffer.
    class CountingOverlay : public PianoRollOverlay
    {
    public:
        using PianoRollOverlay::PianoRollOverlay;
        mutable int frameQuestions = 0;

    protected:
        std::vector<TimedExpressionFrame> getFramesAt (const std::vector<double>& times) const override
        {
            ++frameQuestions;
            return PianoRollOverlay::getFramesAt (times);
        }
    };

    struct Painting : ::testing::Test
    {
        juce::ExtendedLookAndFeel look;
        Project project;
        EditHistory history;
        std::unique_ptr<NoteAreaHarness> harness;

        ~Painting() override
        {
            if (harness != nullptr)
                harness->setLookAndFeel (nullptr);
        }

        // A harness of the given size (with expression threads when asked)
        // showing track 0.
        void show (int w, int h, bool expression = false)
        {
            harness = std::make_unique<NoteAreaHarness> (project, history, expression);
            harness->setLookAndFeel (&look);
            harness->setSize (w, h);
            harness->setCurrentTrack (0);
        }

        Coordinator& coordinator() { return harness->area.getCoordinator(); }
        PianoRollNoteArea& area() { return harness->area; }

        void relayout()
        {
            harness->area.layoutNoteBars();
        }

        static juce::Image paint (juce::Component& c)
        {
            juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
            juce::Graphics g (image);
            c.paintEntireComponent (g, false);
            return image;
        }

        juce::Colour scheme (C::UIColour id) const { return look.colourScheme.getUIColour (id); }
        juce::Colour background() const { return scheme (C::pianoRollBackground); }
    };

    ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        auto d = [] (int a, int b) { return std::abs (a - b); };

        if (d (actual.getRed(), expected.getRed()) <= tolerance && d (actual.getGreen(), expected.getGreen()) <= tolerance
            && d (actual.getBlue(), expected.getBlue()) <= tolerance && d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
    }

    // Whether any pixel of the rectangle is not fully transparent.
    bool anyPainted (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    // Whether any pixel of the rectangle is near the colour.
    bool anyNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near (image.getPixelAt (x, y), colour, tolerance))
                    return true;

        return false;
    }
}

// Rows above the highest and below the lowest note pitch are greyed; rows
// 96 and 23 themselves are not. (White-key rows, away from beat lines.)
TEST_F (Painting, DisabledRowsBeyondTheNotePitchRange)
{
    show (400, 600);
    const juce::Colour disabled = background().overlaidWith (scheme (C::pianoRollDisabledKeyFill));

    struct Case { double top; int pitch; bool isDisabled; };

    for (const auto& c : { Case { 100.0, 98, true }, Case { 100.0, 96, false }, Case { 100.0, 100, true },
                           Case { 30.0, 23, false }, Case { 30.0, 21, true }, Case { 30.0, 24, false } })
    {
        SCOPED_TRACE (c.pitch);
        coordinator().topPitch = c.top;
        relayout();
        const juce::Image image = paint (area());
        const int y = (int) ((c.top - c.pitch) * 24.0) + 12;
        EXPECT_TRUE (near (image.getPixelAt (50, y), c.isDisabled ? disabled : background()));
    }
}

// The key rows, blended fill by fill or filled with the colour the fills
// give (scale 1), show the same pixels: the area painted at twice the
// scale, where every edge falls between device pixels and the rows and
// the grid are blended, is sampled back and compared with it, background,
// rows, disabled and dark disabled rows, beat lines and grid dashes (at
// scale 1 filled with the colours they give over the rows, lines
// included). Views with dashes across row lines, fractional row heights,
// and dashes that overlap (blended then).
TEST_F (Painting, KeyRowsShowTheirBlendedFills)
{
    // Row lines that show (the default scheme's are transparent).
    look.colourScheme.setUIColour (C::pianoRollHorizontalGrid, juce::Colour (0x60ff2020));
    show (400, 300);
    coordinator().showSnappingGrid = true;

    struct Case { double top, keyHeight, ppq; };

    for (const auto& c : { Case { 101.5, 10.0, 40.0 }, Case { 101.3, 12.7, 33.0 }, Case { 99.8, 6.0, 40.0 }, Case { 100.0, 24.0, 100.0 } })
    {
        SCOPED_TRACE (c.keyHeight);
        coordinator().topPitch = c.top;
        coordinator().keyHeight = c.keyHeight;
        coordinator().pixelsPerQuarter = c.ppq;
        relayout();

        const juce::Image once = paint (area());

        juce::Image twice (juce::Image::ARGB, 800, 600, true);
        {
            juce::Graphics g (twice);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            area().paintEntireComponent (g, false);
        }

        int differing = 0;
        juce::Point<int> first;

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                if (once.getPixelAt (x, y) != twice.getPixelAt (2 * x + 1, 2 * y + 1) && differing++ == 0)
                    first = { x, y };

        EXPECT_EQ (differing, 0) << "first at " << first.toString();
    }

    // The four kinds of row are there (in the first view): 98 disabled
    // (y 35..44), 97 dark and disabled, 96 white, 94 dark (y 75..84).
    coordinator().topPitch = 101.5;
    coordinator().keyHeight = 10.0;
    coordinator().pixelsPerQuarter = 40.0;
    relayout();
    const juce::Image once = paint (area());
    const juce::Colour kinds[] = { once.getPixelAt (25, 40), once.getPixelAt (25, 50), once.getPixelAt (25, 60), once.getPixelAt (25, 80) };

    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE (kinds[i], kinds[j]) << i << " " << j;
}

// Beat lines follow the time signature in force: quarters in 3/4, eighths
// in 6/8 from the bar where it starts.
TEST_F (Painting, BeatLinesFollowTheTimeSignatures)
{
    project.setMeter (project.getTimeSignature (0), 3, 4);
    project.addTimeSignature (new TimeSignature (2, 6, 8));   // from 6 quarters on
    show (1200, 200);
    coordinator().topPitch = 60.0;   // row 60 (a white key) at the top
    relayout();

    const juce::Image image = paint (area());
    const juce::Colour line = background().overlaidWith (scheme (C::pianoRollVerticalGrid));

    struct Case { int x; bool isLine; };

    for (const auto& c : { Case { 0, true }, Case { 100, true }, Case { 300, true }, Case { 500, true }, Case { 50, false },
                           Case { 250, false }, Case { 600, true }, Case { 650, true }, Case { 700, true }, Case { 750, true },
                           Case { 675, false }, Case { 725, false } })
    {
        SCOPED_TRACE (c.x);
        EXPECT_TRUE (near (image.getPixelAt (c.x, 12), c.isLine ? line : background()));
    }
}

// The snapping grid: a dash centred in every row at each grid position that
// is not a beat, the step coarsened until dashes lie 5 pixels apart.
TEST_F (Painting, SnappingGridDashes)
{
    show (800, 200);
    coordinator().showSnappingGrid = true;
    const juce::Colour dash = background().overlaidWith (scheme (C::pianoRollSnappingGrid));
    const juce::Colour line = background().overlaidWith (scheme (C::pianoRollVerticalGrid));

    // Row 69 (a white key) is y 24..47; its dash y 31..40.
    struct Case { const char* name; double ppq; juce::int64 snap; std::vector<int> dashes, none; };

    const std::vector<Case> cases = {
        { "1/4 beat at 100 pixels per quarter", 100.0, Q / 4, { 25, 50, 75, 125 }, { 24, 26, 37, 100 } },
        { "1/4 beat at 10: half a quarter, 5 pixels", 10.0, Q / 4, { 5, 15, 25 }, { 2, 7, 10 } },
        { "whole beats: none", 100.0, Q, {}, { 25, 50, 75 } },
        { "no snapping: 1/32, coarsened to 1/16 at 100", 100.0, 1, { 6, 12, 18, 25, 31 }, { 3, 9, 100 } },
        { "1/3 beat at 120: 40 pixels", 120.0, Q / 3, { 40, 80 }, { 20, 10 } },
        { "1/24 beat becomes 1/12", 120.0, Q / 24, { 10, 20, 30 }, { 5, 15 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        coordinator().pixelsPerQuarter = c.ppq;
        coordinator().snapTicks = c.snap;
        relayout();
        const juce::Image image = paint (area());

        for (int x : c.dashes)
        {
            EXPECT_TRUE (near (image.getPixelAt (x, 36), dash)) << "x " << x;
            EXPECT_TRUE (near (image.getPixelAt (x, 29), background())) << "above the dash, x " << x;
        }

        for (int x : c.none)
            EXPECT_FALSE (near (image.getPixelAt (x, 36), dash)) << "x " << x;

        EXPECT_TRUE (near (image.getPixelAt ((int) c.ppq, 36), line));
    }
}

// A zero scale (a note area of zero size) paints only the background.
TEST_F (Painting, ZeroScalePaintsOnlyTheBackground)
{
    show (300, 200);
    coordinator().showSnappingGrid = true;
    coordinator().snapTicks = 1;

    for (auto set : { +[] (Coordinator& c) { c.pixelsPerQuarter = 0.0; }, +[] (Coordinator& c) { c.keyHeight = 0.0; },
                      +[] (Coordinator& c) { c.keyHeight = -3.0; } })
    {
        Coordinator saved = coordinator();
        set (coordinator());
        const juce::Image image = paint (area());
        EXPECT_TRUE (near (image.getPixelAt (0, 0), background()));
        EXPECT_TRUE (near (image.getPixelAt (150, 100), background()));
        coordinator() = saved;
    }

    area().setSize (0, 0);
    paint (area());
}

// Half opacity for a note that overlaps another or lies outside the note
// pitch range; a selected bar keeps its highlight colour at half opacity.
TEST_F (Painting, HalfOpacityForOverlapsAndOutOfRange)
{
    auto& t = *project.getTrack (0);

    for (auto* n : { makeNote (0, Q, 95), makeNote (Q / 2, Q, 93), makeNote (3 * Q, Q, 98), makeNote (5 * Q, Q, 91) })
        t.addNote (n);

    show (800, 300);
    coordinator().topPitch = 100.0;
    relayout();
    area().selectNoteBar (area().getNoteBar (1));

    const juce::Colour disabled = background().overlaidWith (scheme (C::pianoRollDisabledKeyFill));

    struct Case { int index; float alpha; juce::Colour under; C::UIColour fill; };

    // Wide bars are filled directly, narrow ones copied from a drawn body.
    for (double ppq : { 100.0, 30.0 })
    {
        SCOPED_TRACE (ppq);
        coordinator().pixelsPerQuarter = ppq;
        relayout();
        const juce::Image image = paint (area());

        for (const auto& c : { Case { 0, 0.5f, background(), C::noteBarFill }, Case { 1, 0.5f, background(), C::noteBarHighlightedFill },
                               Case { 2, 0.5f, disabled, C::noteBarFill }, Case { 3, 1.0f, background(), C::noteBarFill } })
        {
            SCOPED_TRACE (c.index);
            NoteBar* bar = area().getNoteBar (c.index);
            EXPECT_EQ (bar->getBarAlpha(), c.alpha);

            const juce::Point<int> probe = bar->getPosition() + juce::Point<int> (3, 12);
            EXPECT_TRUE (near (image.getPixelAt (probe.x, probe.y), c.under.overlaidWith (scheme (c.fill).withMultipliedAlpha (c.alpha))));
        }
    }

    // At twice the scale the bar is drawn directly, not copied from a cached
    // body: the same colours.
    {
        NoteBar* bar = area().getNoteBar (1);
        juce::Image image (juce::Image::ARGB, bar->getWidth() * 2, bar->getHeight() * 2, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        bar->paintEntireComponent (g, false);
        EXPECT_TRUE (near (image.getPixelAt (6, 24), scheme (C::noteBarHighlightedFill).withMultipliedAlpha (0.5f)));
    }

    // Removing the overlap restores full opacity.
    area().deselectAll();
    area().selectNoteBar (area().getNoteBar (0));
    area().deleteSelection();
    EXPECT_EQ (area().getNoteBar (0)->getBarAlpha(), 1.0f);
}

// The overlay asks for frames and draws curves only from 35 pixels per
// quarter on; an A4 note without vibrato draws its baseline through the
// middle of row 69, and the curve leaves the open lyric editor free.
TEST_F (Painting, PitchCurves)
{
    Note* note = makeNote (0, 4 * Q, 69, "la");
    note->properties.dF0Vbr = 0.0f;
    project.getTrack (0)->addNote (note);
    show (800, 300, true);
    coordinator().topPitch = 70.0;   // row 69 is y 24..47

    // The harness's overlay, replaced by one that counts.
    CountingOverlay overlay (&coordinator());
    harness->removeChildComponent (&harness->overlay);
    harness->addAndMakeVisible (overlay);
    overlay.setBounds (harness->getLocalBounds());
    overlay.setTrack (project.getTrack (0), harness->getBuffer (0));
    harness->requestAllFrames();
    harness->waitForAllFrames();

    const juce::Colour curve = scheme (C::overlayFinalPitchCurve);

    coordinator().pixelsPerQuarter = 34.9;
    relayout();
    juce::Image image = paint (*harness);
    EXPECT_EQ (overlay.frameQuestions, 0);
    EXPECT_FALSE (anyNear (image, { 0, 0, 800, 300 }, curve, 4));

    coordinator().pixelsPerQuarter = 35.0;
    relayout();
    image = paint (*harness);
    EXPECT_EQ (overlay.frameQuestions, 1);
    EXPECT_TRUE (near (image.getPixelAt (70, 35), curve));

    coordinator().pixelsPerQuarter = 100.0;
    relayout();
    image = paint (*harness);

    for (int x : { 150, 200, 300 })
    {
        EXPECT_TRUE (near (image.getPixelAt (x, 35), curve)) << x;
        EXPECT_TRUE (near (image.getPixelAt (x, 36), curve)) << x;
        EXPECT_FALSE (anyNear (image, { x, 24, 1, 10 }, curve, 40)) << x;
        EXPECT_FALSE (anyNear (image, { x, 38, 1, 10 }, curve, 40)) << x;
    }

    // The lyric editor on the bar: x 4..103, y 26..45 of the area.
    area().selectNoteBar (area().getNoteBar (0));
    area().getNoteBar (0)->startLyricEditing();
    ASSERT_EQ (area().getLyricEditorBounds(), juce::Rectangle<int> (4, 26, 100, 20));
    EXPECT_EQ (harness->overlay.getLyricEditorArea(), area().getLyricEditorBounds());
    overlay.setLyricEditorArea (area().getLyricEditorBounds());
    image = paint (*harness);
    EXPECT_FALSE (anyNear (image, { 10, 26, 90, 20 }, curve, 40));
    EXPECT_TRUE (near (image.getPixelAt (200, 36), curve));
    EXPECT_TRUE (near (image.getPixelAt (130, 36), curve));

    overlay.setPitchCurvesShown (false);
    image = paint (*harness);
    EXPECT_FALSE (anyNear (image, { 150, 30, 200, 10 }, curve, 4));
    area().getNoteBar (0)->finishLyricEditing (false);
    harness->removeChildComponent (&overlay);
}

// Lyrics and hints: a note of lyric "-" shows its lyric but no hints; the
// other note's comment, sub-library and jitter lines are drawn below it.
TEST_F (Painting, LyricsAndHints)
{
    auto& t = *project.getTrack (0);

    for (const char* lyric : { "la", "-" })
    {
        Note* n = makeNote (t.notes.size() * 2 * Q, Q, 69, lyric);
        n->comment = "soft";
        n->properties.sublib = "breathy";
        n->properties.dF0Jitter = 0.5f;
        n->properties.tSylOnset = 1.5f;
        t.addNote (n);
    }

    show (600, 300, true);
    harness->overlay.setPitchCurvesShown (false);
    coordinator().topPitch = 70.0;
    relayout();

    juce::Image overlay = paint (harness->overlay);

    // Lyrics inside both bars (x 6.. of each), hints in the three rows below
    // row 69 (bottom 48, lines from 50) and the onset mark above it.
    EXPECT_TRUE (anyPainted (overlay, { 6, 28, 20, 16 }));
    EXPECT_TRUE (anyPainted (overlay, { 206, 28, 20, 16 }));
    EXPECT_TRUE (anyPainted (overlay, { 2, 50, 90, 40 }));
    EXPECT_TRUE (near (overlay.getPixelAt (6, 19), scheme (C::overlayFinalPitchCurve)));
    EXPECT_FALSE (anyPainted (overlay, { 202, 50, 90, 40 }));
    EXPECT_FALSE (anyPainted (overlay, { 200, 14, 12, 8 }));
}

// The underlay draws the other shown tracks' notes, not the current track's
// nor those of a track whose display flag is off.
TEST_F (Painting, UnderlayShowsOtherShownTracks)
{
    project.addTrack (new Track());
    project.addTrack (new Track());
    project.getTrack (0)->addNote (makeNote (0, Q, 60));
    project.getTrack (1)->addNote (makeNote (0, Q, 64));
    project.getTrack (2)->addNote (makeNote (0, Q, 67));
    project.getTrack (1)->setColour (0xffff0000u);
    TrackMixer hidden;
    hidden.display = false;
    project.getTrack (2)->setMixer (hidden);

    show (400, 400);
    coordinator().topPitch = 70.0;
    relayout();

    const juce::Image underlay = paint (area().getUnderlay());
    auto rowMiddle = [] (int pitch) { return (70 - pitch) * 24 + 12; };

    EXPECT_TRUE (anyPainted (underlay, { 10, rowMiddle (64) - 1, 80, 2 }));
    EXPECT_TRUE (near (underlay.getPixelAt (50, rowMiddle (64)), juce::Colour (0xffff2a2au).withAlpha ((juce::uint8) 127), 3));
    EXPECT_FALSE (anyPainted (underlay, { 0, rowMiddle (60) - 6, 200, 12 }));
    EXPECT_FALSE (anyPainted (underlay, { 0, rowMiddle (67) - 6, 200, 12 }));
}

// Laying out and painting a three-track project, whose notes carry
// property values and whose expression threads run, creates no pending-edit
// copy (the expression threads read them).
TEST_F (Painting, PaintingCreatesNoPendingCopies)
{
    project.addTrack (new Track());
    project.addTrack (new Track());

    for (int t = 0; t < 3; ++t)
    {
        for (int i = 0; i < 12; ++i)
        {
            Note* n = makeNote (i * Q / 2, Q / 2 + (i % 3) * Q / 4, 60 + t * 3 + i % 5, i % 4 == 0 ? "-" : "la");
            n->properties.tNoteOffset = 0.02f * (i % 3);
            n->comment = i % 2 == 0 ? "c" : "";
            project.getTrack (t)->addNote (n);
        }
    }

    show (900, 500, true);
    harness->requestAllFrames();
    harness->waitForAllFrames();

    for (int t = 0; t < 3; ++t)
    {
        harness->setCurrentTrack (t);
        relayout();
        area().selectAll();
        paint (*harness);
        area().getSelectionBounds();
        area().getSelectionEditRange (true);
        area().getSelectedBarsByOnset();
        area().getNoteBar (3)->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 1.0f, 1.0f },
                                                            {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, area().getNoteBar (3),
                                                            area().getNoteBar (3), juce::Time(), { 1.0f, 1.0f }, juce::Time(), 0, false));
    }

    EXPECT_EQ (countPendingCopies (project), 0);
}

// The note bar layer paints all bars in one pass, row by row; JUCE, asked
// to paint each bar as a component of its own (the layer made opaque to
// painting again and its painter hidden), must give the very same pixels:
// narrow bodies copied from images and wide ones filled, overlaps at half
// opacity, a selected bar, bars brought to the front over their neighbours,
// a hovered handle, an open lyric editor, at two zooms, a partial repaint,
// a scaled context, and a bar moved half a row down onto a later one (rows
// that meet keep the layer's order).
TEST_F (Painting, OnePassPaintsWhatEachBarPaints)
{
    auto& t = *project.getTrack (0);

    for (auto* n : { makeNote (0, Q, 72, "la"), makeNote (Q / 2, Q, 72, ".a i"), makeNote (Q, Q / 4, 70, "-"),
                     makeNote (2 * Q, 2 * Q, 71, "twinkle"), makeNote (2 * Q, Q / 8, 73, "x"), makeNote (5 * Q, 3 * Q / 4, 75, "solo"),
                     makeNote (6 * Q, Q, 98, "hi"),
                     makeNote (7 * Q, 2 * Q, 69, "long lyric"), makeNote (7 * Q + Q / 3, Q / 2, 69, "o"),
                     // A wide bar at half opacity before narrow ones, a row of
                     // narrow bars apart, one of them meeting a wider one.
                     makeNote (12 * Q, 3 * Q, 80, "wide"), makeNote (13 * Q, Q / 2, 80, "n"), makeNote (14 * Q, Q / 2, 78, "m"),
                     makeNote (16 * Q, Q / 2, 76, "a"), makeNote (17 * Q, Q / 2, 76, "b"), makeNote (18 * Q, Q / 3, 76, "c"),
                     makeNote (18 * Q + Q / 4, Q, 76, "d"), makeNote (20 * Q, Q / 2, 76, "e") })
        t.addNote (n);

    show (900, 300);
    coordinator().topPitch = 100.0;
    coordinator().keyHeight = 9.0;
    relayout();

    area().selectNoteBar (area().getNoteBar (5));
    area().getNoteBar (0)->toFront (false);
    area().getNoteBar (8)->toFront (false);

    NoteBarLayer& layer = area().getNoteBarLayer();

    struct Case { const char* name; double ppq; juce::Rectangle<int> clip; float scale; bool shifted; };

    for (const auto& c : { Case { "narrow bars", 20.0, {}, 1.0f, false }, Case { "wide bars", 100.0, {}, 1.0f, false },
                           Case { "a partial repaint", 100.0, { 120, 220, 500, 70 }, 1.0f, false },
                           Case { "narrow bars beside wide ones", 30.0, {}, 1.0f, false },
                           Case { "a partial repaint through narrow bars", 30.0, { 140, 0, 350, 300 }, 1.0f, false },
                           Case { "twice the scale", 60.0, {}, 2.0f, false }, Case { "rows that meet", 100.0, {}, 1.0f, true } })
    {
        SCOPED_TRACE (c.name);
        coordinator().pixelsPerQuarter = c.ppq;
        relayout();

        if (c.shifted)
        {
            NoteBar* bar = area().getNoteBar (3);
            bar->setTopLeftPosition (area().getNoteBar (5)->getPosition() + juce::Point<int> (3, 4));
        }

        // The handle of the last bar hovered; a lyric editor open on another.
        NoteBar* hovered = area().getNoteBar (8);
        const juce::Point<float> inHandle ((float) hovered->getWidth() - 1.0f, 4.0f);
        hovered->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), inHandle, {}, 0.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, hovered, hovered, juce::Time(), inHandle, juce::Time(), 0, false));
        ASSERT_TRUE (hovered->isHandleHovered());
        area().getNoteBar (7)->startLyricEditing();

        auto render = [&]
        {
            const int s = (int) c.scale;
            juce::Image image (juce::Image::ARGB, area().getWidth() * s, area().getHeight() * s, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));

            if (! c.clip.isEmpty())
                g.reduceClipRegion (c.clip);

            area().paintEntireComponent (g, false);
            return image;
        };

        const juce::Image onePass = render();

        layer.getPainter().setVisible (false);
        layer.setAlpha (1.0f);
        const juce::Image eachBar = render();
        layer.setAlpha (0.0f);
        layer.getPainter().setVisible (true);

        EXPECT_TRUE (samePixels (onePass, eachBar));

        // The bars are there: the selected one in the highlight colour.
        const auto selected = area().getNoteBar (5)->getBounds().getIntersection (c.clip.isEmpty() ? area().getLocalBounds() : c.clip);
        EXPECT_TRUE (anyNear (eachBar, (selected.toFloat() * c.scale).toNearestInt(), scheme (C::noteBarHighlightedFill), 2));

        area().getNoteBar (7)->finishLyricEditing (false);
    }
}

// Over an opaque background the bars' painter covers the area: it paints the
// background, the underlay and the bars itself, into an image of its own
// where it blends the bar bodies with its own loop, and copies the
// repainted part out. Each view is compared pixel for pixel with the area
// painted as before (every component painting itself): small bars (blended
// by the painter's loop) over the grid, the underlay, wide bars (painted by
// the renderer into the image), a lyric editor open, a pressed bar moved
// onto another, a partial repaint, a target without alpha (as a window's),
// and a translucent background, where the painter stays transparent.
TEST_F (Painting, CoveringPainterPaintsWhatEachComponentPaints)
{
    project.addTrack (new Track());
    project.getTrack (1)->setColour (0xff20a0ffu);

    for (int i = 0; i < 300; ++i)
    {
        project.getTrack (0)->addNote (makeNote (i * Q / 3 + (i % 5) * Q / 16, Q / 4 + (i % 3) * Q / 2, 60 + i % 14, i % 4 == 0 ? ".a i" : "la"));
        project.getTrack (1)->addNote (makeNote (i * Q / 3 + Q / 8, Q / 3, 61 + i % 13));
    }

    show (700, 260);
    coordinator().topPitch = 80.0;
    coordinator().keyHeight = 12.0;
    coordinator().showSnappingGrid = true;
    NoteBarLayer& layer = area().getNoteBarLayer();

    struct Case
    {
        const char* name;
        double ppq;
        juce::Rectangle<int> clip;
        bool underlay, lyricEditor, pressed, rgbTarget, translucentBackground;
    };

    for (const auto& c : { Case { "small bars", 10.0, {}, false, false, false, false, false },
                           Case { "the underlay", 10.0, {}, true, false, false, false, false },
                           Case { "wide bars", 150.0, {}, true, false, false, false, false },
                           Case { "a lyric editor open", 60.0, {}, false, true, false, false, false },
                           Case { "a pressed bar on another", 40.0, {}, true, false, true, false, false },
                           Case { "a partial repaint", 40.0, { 133, 47, 301, 150 }, true, true, false, false, false },
                           Case { "a target without alpha", 20.0, {}, true, false, true, true, false },
                           Case { "a translucent background", 20.0, {}, true, false, false, false, true } })
    {
        SCOPED_TRACE (c.name);
        TrackMixer mixer;
        mixer.display = c.underlay;
        project.getTrack (1)->setMixer (mixer);

        const juce::Colour opaqueBackground = background();

        if (c.translucentBackground)
            look.colourScheme.setUIColour (C::pianoRollBackground, opaqueBackground.withAlpha ((juce::uint8) 0xc0));

        harness->sendLookAndFeelChange();
        coordinator().pixelsPerQuarter = c.ppq;
        relayout();

        if (c.pressed)
        {
            NoteBar* pressed = area().getNoteBar (4);
            pressed->setTopLeftPosition (area().getNoteBar (5)->getPosition() + juce::Point<int> (2, 5));
            pressed->toFront (false);
            area().selectNoteBar (pressed);
        }

        if (c.lyricEditor)
            area().getNoteBar (6)->startLyricEditing();

        auto render = [&]
        {
            juce::Image image (c.rgbTarget ? juce::Image::RGB : juce::Image::ARGB, area().getWidth(), area().getHeight(), true);
            juce::Graphics g (image);

            if (! c.clip.isEmpty())
                g.reduceClipRegion (c.clip);

            area().paintEntireComponent (g, false);
            return image;
        };

        layer.setCovering (NoteBarLayer::Covering::always);
        EXPECT_EQ (layer.getPainter().isOpaque(), ! c.translucentBackground);
        const juce::Image covered = render();
        layer.setCovering (NoteBarLayer::Covering::never);
        EXPECT_FALSE (layer.getPainter().isOpaque());
        const juce::Image eachComponent = render();
        layer.setCovering (NoteBarLayer::Covering::whenCheaper);

        EXPECT_TRUE (samePixels (covered, eachComponent));

        // Bars were there to paint.
        int barsInView = 0;

        for (int i = 0; i < area().getNumNoteBars(); ++i)
            barsInView += area().getNoteBar (i)->isVisible() && covered.getBounds().intersects (area().getNoteBar (i)->getBounds()) ? 1 : 0;

        EXPECT_GT (barsInView, 10);

        if (c.lyricEditor)
            area().getNoteBar (6)->finishLyricEditing (false);

        if (c.translucentBackground)
            look.colourScheme.setUIColour (C::pianoRollBackground, opaqueBackground);
    }

    // Opaque again with the background.
    harness->sendLookAndFeelChange();
    EXPECT_TRUE (layer.getPainter().isOpaque());
}

} // namespace NoteAreaPaintTest_cpp
