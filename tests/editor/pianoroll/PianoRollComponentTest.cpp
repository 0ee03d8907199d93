// The piano roll component: its document and per-track state, the
// expression stretches that edits invalidate, its view (scroll bars, wheel,
// zoom, magnified view, playhead) and its panel stacks with their stored
// arrangement, on a real window.

#include "PianoRollTestSupport.h"
#include "editor/SamePixels.h"
#include "editor/panels/PanelTestSupport.h"

#include "pianoroll/PianoRollComponent.h"
#include "tracks/GlottalPresetRegistry.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"
#include "voicedb/VoiceDatabaseInfo.h"

#include <random>

namespace PianoRollComponentTest_cpp
{

namespace
{
constexpr juce::int64 Q = ticksPerQuarterNote;

// A record whose undo and redo change nothing.
struct InertListener : public EditingRecord::Listener {};

// The application services on a temporary folder (the settings the piano
// roll reads: wheel modifiers, "workspace"), and a piano roll in a window.
class PianoRollFixture : public ::testing::Test
{
protected:
    PianoRollFixture()
    {
        services = std::make_unique<ApplicationServices>();
        services->openSettings();
    }

    ~PianoRollFixture() override
    {
        roll.reset();
        services.reset();
    }

    // Builds the piano roll (after the settings it reads are in place) and
    // shows it at the screen's top-left corner.
    PianoRollComponent& show (int width = 1000, int height = 700)
    {
        juce::Desktop::setMousePosition ({ 1279, 799 });
        roll = std::make_unique<PianoRollComponent>();
        roll->createToolComponents();
        roll->setBounds (0, 0, width, height);
        roll->addToDesktop (0);
        roll->setVisible (true);
        settle();
        return *roll;
    }

    // Lets the scroll bars report their asynchronous changes.
    static void settle() { pumpMessages (60); }

    lirenta::test::ScopedApplicationFolder folder;
    std::unique_ptr<ApplicationServices> services;
    std::unique_ptr<PianoRollComponent> roll;
    InertListener inert;
};

::testing::AssertionResult stateInStep (PianoRollComponent& roll)
{
    auto& project = roll.getProject();
    const int n = project.getNumTracks();

    if (roll.getNumExpressionBuffers() != n || roll.getNumFramesReadyFlags() != n || roll.getNumTrackDatabaseInfos() != n)
        return ::testing::AssertionFailure() << n << " tracks, " << roll.getNumExpressionBuffers() << " buffers, "
                                             << roll.getNumFramesReadyFlags() << " flags, " << roll.getNumTrackDatabaseInfos() << " descriptors";

    for (int i = 0; i < n; ++i)
    {
        auto* buffer = roll.getExpressionBuffer (i);

        if (buffer->getTrack() != project.getTrack (i))
            return ::testing::AssertionFailure() << "buffer " << i << " computes another track";

        if (! buffer->isThreadRunning())
            return ::testing::AssertionFailure() << "buffer " << i << " is not running";
    }

    if (project.indexOfTrack (roll.getCurrentTrack()) < 0)
        return ::testing::AssertionFailure() << "the current track is not in the project";

    return ::testing::AssertionSuccess();
}

//==============================================================================
TEST_F (PianoRollFixture, ANewPianoRollHasOneTrackWithItsStateAndIsUnmodified)
{
    PianoRollComponent roll;
    EXPECT_EQ (roll.getProject().getNumTracks(), 1);
    EXPECT_TRUE (stateInStep (roll));
    EXPECT_EQ (roll.getTrackDatabaseInfo (0), nullptr);
    EXPECT_FALSE (roll.getFramesReadyFlag (0)->load());
    EXPECT_FALSE (roll.isModified());
}

// Random inserts, removals and rebuilds keep the buffers, flags and
// descriptors in step with the tracks; each removed buffer's thread is
// stopped before the buffer goes (the sanitizer pass with threads checks it).
TEST_F (PianoRollFixture, TrackStressKeepsThePerTrackArraysInStep)
{
    PianoRollComponent roll;
    std::mt19937 random (36);
    Track source;
    source.addNote (makeNote (0, Q, 60, "la"));

    for (int step = 0; step < 60; ++step)
    {
        auto& project = roll.getProject();
        const int n = project.getNumTracks();
        const int op = (int) (random() % 10);

        if (op < 5)
        {
            const int index = (int) (random() % (unsigned) (n + 3)) - 1;   // -1 .. n + 1
            const int at = roll.insertTrack (index, &source);
            ASSERT_TRUE (juce::isPositiveAndBelow (at, project.getNumTracks()));
            roll.setTrackDatabaseInfo (new VoiceDatabaseInfo(), at);
        }
        else if (op < 9 && n > 1)
        {
            const int index = (int) (random() % (unsigned) n);
            Track* removed = project.getTrack (index);
            roll.removeTrack (index);
            EXPECT_EQ (project.indexOfTrack (removed), -1);
        }
        else
        {
            roll.rebuildExpressionBuffers (op % 2 == 0);
        }

        ASSERT_TRUE (stateInStep (roll)) << "after step " << step;
    }
}

TEST_F (PianoRollFixture, TheSavePointFollowsTheHistoryNotTheCursor)
{
    PianoRollComponent roll;
    auto& history = roll.getEditHistory();

    for (int i = 0; i < 5; ++i)
        history.add (new EditingRecord (EditingRecord::dataRecord, &inert));

    roll.markSaved();
    EXPECT_FALSE (roll.isModified());
    roll.undo();
    EXPECT_TRUE (roll.isModified());      // below the save point
    history.add (new EditingRecord (EditingRecord::dataRecord, &inert));
    EXPECT_TRUE (roll.isModified());      // back at 5, but another fifth edit

    roll.rebuildExpressionBuffers (true);
    EXPECT_EQ (history.size(), 0);
    EXPECT_TRUE (roll.isModified());
    roll.markSaved();
    EXPECT_FALSE (roll.isModified());
    roll.rebuildExpressionBuffers (false);
    EXPECT_FALSE (roll.isModified());
}

TEST_F (PianoRollFixture, ADescriptorForNoTrackIsDropped)
{
    PianoRollComponent roll;
    roll.setTrackDatabaseInfo (new VoiceDatabaseInfo(), 1);
    roll.setTrackDatabaseInfo (new VoiceDatabaseInfo(), -1);
    EXPECT_TRUE (stateInStep (roll));
    EXPECT_EQ (roll.getTrackDatabaseInfo (0), nullptr);

    auto* info = new VoiceDatabaseInfo();
    info->name = "Alto";
    roll.setTrackDatabaseInfo (info, 0);
    EXPECT_EQ (roll.getTrackDatabaseInfo (0), info);
    EXPECT_EQ (roll.getNoteArea().getVoiceDatabaseInfo(), info);
    roll.setTrackDatabaseInfo (info, 0);    // the same object again is kept
    EXPECT_EQ (roll.getTrackDatabaseInfo (0), info);
}

//==============================================================================
// Every invalidation of the tracks' buffers, in seconds.
struct Invalidations
{
    explicit Invalidations (PianoRollComponent& roll)
    {
        for (int i = 0; i < roll.getNumExpressionBuffers(); ++i)
            roll.getExpressionBuffer (i)->invalidationObserver = [this, i] (double s, double e) { seen.push_back ({ i, s, e }); };
    }

    struct Seen { int track; double start, end; };
    std::vector<Seen> seen;
};

TEST_F (PianoRollFixture, EditsInvalidateTheirNeighbourhood)
{
    auto& roll = show();
    auto& project = roll.getProject();
    roll.insertTrack (-1, project.getTrack (0));
    Track& track = *project.getTrack (0);

    // Six notes of a quarter (0.5 s) with gaps: quarters 0, 2, 4, 8, 10, 12.
    for (int i : { 0, 2, 4, 8, 10, 12 })
        track.addNote (makeNote (i * Q, Q, 60));

    Invalidations invalidations (roll);

    // From the overlap group of the note two before the first edited one to
    // that of the note after the track's last note at the range's end (the
    // track's look-up finds the note that begins after it), clamped.
    struct Case { const char* what; TimeRange edited; double start, end; };
    const Case cases[] = {
        { "fourth note", { 8 * Q, 9 * Q }, 1.0, 6.5 },
        { "first note: nothing before", { 1, Q - 1 }, 0.0, 2.5 },
        { "last note: nothing after", { 12 * Q + 1, 13 * Q - 1 }, 4.0, 6.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        invalidations.seen.clear();
        roll.notesChanged (c.edited, 0, true);
        ASSERT_EQ (invalidations.seen.size(), 1u);
        EXPECT_EQ (invalidations.seen[0].track, 0);
        EXPECT_DOUBLE_EQ (invalidations.seen[0].start, c.start);
        EXPECT_DOUBLE_EQ (invalidations.seen[0].end, c.end);
    }

    invalidations.seen.clear();
    roll.notesChanged ({ 3 * Q, 3 * Q }, 0, true);
    EXPECT_TRUE (invalidations.seen.empty());    // an empty range: nothing

    // A parameter edit: two sample intervals on each side.
    const juce::int64 interval = track.parameters.getInterval();
    roll.parameterRangeChanged ({ 2 * Q, 3 * Q });
    ASSERT_EQ (invalidations.seen.size(), 1u);
    EXPECT_DOUBLE_EQ (invalidations.seen[0].start, project.ticksToSeconds (2 * Q - 2 * interval));
    EXPECT_DOUBLE_EQ (invalidations.seen[0].end, project.ticksToSeconds (3 * Q + 2 * interval));

    // A tempo edit at quarter 9: every track from the note before the
    // edited position to the end of the project.
    invalidations.seen.clear();
    roll.tempoChanged (9 * Q);
    ASSERT_EQ (invalidations.seen.size(), 2u);
    EXPECT_EQ (invalidations.seen[0].track, 0);
    EXPECT_DOUBLE_EQ (invalidations.seen[0].start, 2.0);    // the note at quarter 4
    EXPECT_DOUBLE_EQ (invalidations.seen[0].end, 6.5);
    EXPECT_EQ (invalidations.seen[1].track, 1);             // no notes: the start carried over
    EXPECT_DOUBLE_EQ (invalidations.seen[1].start, 2.0);
    EXPECT_DOUBLE_EQ (invalidations.seen[1].end, 6.5);
}

//==============================================================================
// What a window shows after an edit is the picture it showed before with
// every region invalidated since painted anew: the recorder collects those
// regions from the whole component tree (each repaint passes up through the
// top component's cached image), and the simulated screen is painted in
// them only. A full paint must then give the same picture, or some change
// was never repainted.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, true); }
    bool invalidateAll() override { region.add (component.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { region.add (area); return true; }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> region;
};

juce::Image paintWhole (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The message loop runs until two paints in a row look the same (the
// expression thread's curves and every posted repaint have come).
void settleDrawing (juce::Component& c)
{
    juce::Image last;
    ASSERT_TRUE (lirenta::test::runMessageLoopUntil ([&]
    {
        auto now = paintWhole (c);
        const bool same = last.isValid() && samePixels (last, now);
        last = now;
        return same;
    }, 60000));
}

juce::String lyricsAndComments (const Track& track)
{
    juce::StringArray s;

    for (int i = 0; i < track.notes.size(); ++i)
        s.add (track.notes[i]->lyric + "/" + track.notes[i]->comment);

    return s.joinIntoString (" ");
}

juce::TextEditor* findTextEditor (juce::Component& c)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
        return editor;

    for (auto* child : c.getChildren())
        if (auto* editor = findTextEditor (*child))
            return editor;

    return nullptr;
}

// Every lyric edit, whatever command makes it, repaints every note it
// changed, also where no selection marks the notes (an undo after the
// selection is gone) and where no expression is recomputed (Input Lyrics).
TEST_F (PianoRollFixture, EveryLyricEditRepaintsTheNotesItChanged)
{
    auto& roll = show();
    Track& track = *roll.getProject().getTrack (0);

    // Eight notes of a quarter across the view, each wide enough for its lyric.
    for (int i = 0; i < 8; ++i)
        track.addNote (makeNote (i * Q, Q, 58 + (i % 3) * 2, "la"));

    roll.setCurrentTrack (0);
    auto& area = roll.getNoteArea();

    // The Input Lyrics dialog is answered with new words for every note.
    ModalShow::ScopedHandler typing ([] (ModalShow::Request& r)
    {
        if (r.kind != ModalShow::Kind::alert)
            return 0;

        if (auto* editor = findTextEditor (*r.alert))
            editor->setText ("do re mi fa so ti do re");

        return ModalShow::getButtonResult (*r.alert, "OK");
    });

    auto typeLyric = [&] (int index, const char* lyric)
    {
        auto* bar = area.getNoteBar (index);
        bar->startLyricEditing();
        ASSERT_NE (bar->getLyricEditor(), nullptr);
        bar->getLyricEditor()->setText (lyric);
        bar->finishLyricEditing (true);
    };

    auto selectAll = [&] { area.selectAll(); };
    auto selectNone = [&] { area.deselectAll(); };
    auto selectSixth = [&] { area.deselectAll(); area.selectNoteBar (area.getNoteBar (5)); };

    // Each edit comes after the selection it needs is drawn, as a user
    // makes it: the edit alone must repaint what it changes.
    struct Case { const char* what; std::function<void()> select, edit; };
    const Case cases[] = {
        { "Input Lyrics over every note", selectAll, [&] { roll.performPianoRollCommand (PianoRollComponent::inputLyrics, false); } },
        { "undo once the selection is gone", selectNone, [&] { roll.undo(); } },
        { "redo", selectNone, [&] { roll.redo(); } },
        { "Convert to Phonemes", selectAll, [&] { roll.performPianoRollCommand (PianoRollComponent::convertToPhonemes, false); } },
        { "Swap Lyrics with Comments", selectAll, [&] { roll.performPianoRollCommand (PianoRollComponent::swapLyricsWithComments, false); } },
        { "undo of the swap", selectNone, [&] { roll.undo(); } },
        { "a lyric typed into one note", selectSixth, [&] { typeLyric (5, "zu"); } },
    };

    auto* recorder = new RepaintRecorder (roll);
    roll.setCachedComponentImage (recorder);   // owned by the roll

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.select();
        settleDrawing (roll);
        auto screen = paintWhole (roll).createCopy();
        recorder->region.clear();
        const auto before = lyricsAndComments (track);

        c.edit();
        settleDrawing (roll);
        ASSERT_NE (lyricsAndComments (track), before);

        {
            juce::Graphics g (screen);
            g.reduceClipRegion (recorder->region);
            roll.paintEntireComponent (g, true);
        }

        EXPECT_TRUE (samePixels (screen, paintWhole (roll)));
    }

    roll.setCachedComponentImage (nullptr);
}

//==============================================================================
struct WheelCase
{
    const char* what;
    juce::ModifierKeys mods;
    float deltaY;
    const char* reversal;        // "horizontalNavigationReversal"
    double leftQuarterAfter;     // NaN: unchanged
    double pixelsPerQuarterAfter;
    double topPitchAfter;
};

TEST_F (PianoRollFixture, NavigationFollowsTheScrollBarsWheelZoomAndPlayhead)
{
    auto& roll = show();
    auto& c = roll.getCoordinator();
    const int W = 1000 - 12 - 96;
    auto& hbar = roll.getHorizontalScrollBar();

    // An empty project scrolls over 32 quarters.
    EXPECT_EQ (hbar.getRangeLimit(), juce::Range<double> (0.0, 32.0));

    // Zoom stops at 1000; zooming out stops where the scrollable length
    // fills the view, from its start.
    for (int i = 0; i < 20; ++i)
        roll.zoom (true, true);

    EXPECT_DOUBLE_EQ (c.pixelsPerQuarter, 1000.0);

    for (int i = 0; i < 30; ++i)
        roll.zoom (false, true);

    EXPECT_DOUBLE_EQ (c.leftQuarter, 0.0);
    EXPECT_DOUBLE_EQ (c.pixelsPerQuarter, W / 32.0);

    // A long project: zoom out stops at 10.
    roll.getProject().getTrack (0)->addNote (makeNote (400 * Q, Q, 60));
    roll.updateScrollBars();
    settle();

    for (int i = 0; i < 30; ++i)
        roll.zoom (false, true);

    EXPECT_DOUBLE_EQ (c.pixelsPerQuarter, 10.0);

    // Zooming around the centre keeps the centre quarter at its pixel.
    roll.setVisibleArea (20.0f, 40.0f, (float) W / 100.0f, 20.0f);
    settle();
    const double centre = c.leftQuarter + W / c.pixelsPerQuarter * 0.5;
    roll.zoom (true, true);
    settle();
    EXPECT_NEAR (c.leftQuarter + W / c.pixelsPerQuarter * 0.5, centre, 1e-9);

    // The wheel: one table of modifiers and reversal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double width = W / 100.0;
    const WheelCase cases[] = {
        { "shift forward: 6 % earlier", juce::ModifierKeys::shiftModifier, 1.0f, "0", 20.0 - 0.06 * width, nan, nan },
        { "shift backward: 6 % later", juce::ModifierKeys::shiftModifier, -1.0f, "0", 20.0 + 0.06 * width, nan, nan },
        { "shift forward reversed", juce::ModifierKeys::shiftModifier, 1.0f, "1", 20.0 + 0.06 * width, nan, nan },
        { "plain forward: one semitone up", 0, 1.0f, "0", nan, nan, 61.0 },
        { "alt forward: as plain", juce::ModifierKeys::altModifier, 1.0f, "0", nan, nan, 61.0 },
        { "ctrl forward: zoom in", juce::ModifierKeys::ctrlModifier, 1.0f, "0", nan, 100.0 * 1.2115277, nan },
        { "ctrl+shift: zoom, not scroll", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, -1.0f, "0",
          nan, 100.0 / 1.2115277, nan },
    };

    for (const auto& wc : cases)
    {
        SCOPED_TRACE (wc.what);
        roll.setVisibleArea (20.0f, 40.0f, (float) width, 20.0f);
        roll.getNoteArea().setLastMousePosition ({ 0, 0 });
        settle();
        services->setSetting ("horizontalNavigationReversal", wc.reversal);
        juce::MouseWheelDetails wheel { 0.0f, wc.deltaY, false, false, false };
        roll.mouseWheelMove (mouseAt (roll.getNoteArea(), { 10.0f, 10.0f }, { 10.0f, 10.0f }, wc.mods), wheel);
        settle();
        EXPECT_NEAR (c.leftQuarter, std::isnan (wc.leftQuarterAfter) ? 20.0 : wc.leftQuarterAfter, 1e-6);
        EXPECT_NEAR (c.pixelsPerQuarter, std::isnan (wc.pixelsPerQuarterAfter) ? 100.0 : wc.pixelsPerQuarterAfter, 1e-6);
        EXPECT_NEAR (c.topPitch, std::isnan (wc.topPitchAfter) ? 60.0 : wc.topPitchAfter, 1e-6);
    }

    services->setSetting ("horizontalNavigationReversal", "0");

    // The magnified view restores the view exactly, and carries a scroll.
    roll.setVisibleArea (20.0f, 40.0f, 8.0f, 20.0f);
    settle();
    const auto before = roll.getVisibleArea();
    roll.setMagnifiedView (true, false);
    settle();
    EXPECT_TRUE (roll.isMagnifiedView());
    EXPECT_FLOAT_EQ (roll.getVisibleArea().w, 4.0f);
    roll.setMagnifiedView (false, false);
    settle();
    EXPECT_FLOAT_EQ (roll.getVisibleArea().x, before.x);
    EXPECT_FLOAT_EQ (roll.getVisibleArea().y, before.y);
    EXPECT_FLOAT_EQ (roll.getVisibleArea().w, before.w);
    EXPECT_FLOAT_EQ (roll.getVisibleArea().h, before.h);

    roll.setMagnifiedView (true, false);
    settle();
    roll.scrollView (Q, 0.0);
    settle();
    roll.setMagnifiedView (false, false);
    settle();
    EXPECT_NEAR (roll.getVisibleArea().x, before.x + 1.0f, 1e-4);

    // Page turns: the view [20, 28) quarters.
    struct PageCase { const char* what; juce::int64 playhead; bool turn; double leftAfter; };
    const PageCase pages[] = {
        { "visible: no turn", 25 * Q, true, 20.0 },
        { "one tick past the right edge", 28 * Q + 1, true, 28.0 },
        { "at the right edge (p = R)", 28 * Q, true, 28.0 },
        { "three pages ahead", 47 * Q, true, 44.0 },
        { "before the view", 13 * Q, true, 12.0 },
        { "far before: stops at 0", 1 * Q, true, 0.0 },
        { "no page turning asked", 60 * Q, false, 20.0 },
    };

    for (const auto& p : pages)
    {
        SCOPED_TRACE (p.what);
        roll.setVisibleArea (20.0f, 40.0f, 8.0f, 20.0f);
        settle();
        roll.setPlayheadPosition (p.playhead, p.turn);
        settle();
        EXPECT_NEAR (c.leftQuarter, p.leftAfter, 1e-6);
        EXPECT_EQ (roll.getCursor().getX(), (int) (((double) p.playhead / Q - c.leftQuarter) * c.pixelsPerQuarter + 96));
    }

    roll.setPlayheadPosition (-5 * Q, false);
    EXPECT_EQ (roll.getPlayheadPosition(), 0);

    // The signature bar: dragging moves the cursor, the release seeks once.
    struct Seeks : public PianoRollComponent::Listener
    {
        void seekRequested (juce::int64 t) override { seeks.push_back (t); }
        std::vector<juce::int64> seeks;
    } seeks;
    roll.setListener (&seeks);
    roll.signatureBarClicked (21.0, true);
    roll.signatureBarClicked (22.5, true);
    EXPECT_EQ (roll.getPlayheadPosition(), (juce::int64) (22.5 * Q));
    EXPECT_TRUE (seeks.seeks.empty());
    roll.signatureBarClicked (23.0, false);
    EXPECT_EQ (seeks.seeks, std::vector<juce::int64> { 23 * Q });
    roll.setListener (nullptr);
}

//==============================================================================
TEST_F (PianoRollFixture, TheLayoutIsWrittenElementForElement)
{
    auto& roll = show();
    auto empty = roll.saveLayout();
    EXPECT_EQ (empty->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Layout visibility=\"0\"><TopStack/><BottomStack/></Layout>");

    roll.performPianoRollCommand (PianoRollComponent::addParameterPanel, false);
    EXPECT_EQ (roll.saveLayout()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Layout visibility=\"1\"><TopStack/><BottomStack><Panel type=\"parameter\" edit-param=\"0\" disp-param=\"1\" "
               "edit-mode=\"0\" visual-aids=\"0\" height=\"175\" orientation=\"0\"/></BottomStack></Layout>");

    // The destructor stores it under "workspace".
    roll.performPianoRollCommand (PianoRollComponent::addInstrumentalPanel, false);
    const auto expected = roll.saveLayout()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    this->roll.reset();
    auto stored = juce::parseXML (services->getSetting ("workspace"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), expected);
}

TEST_F (PianoRollFixture, StoredLayoutsAreRestoredAndBadPartsSkipped)
{
    services->setSetting ("workspace",
        "<Layout visibility=\"1\">"
          "<TopStack><Panel type=\"parameter\" edit-param=\"4\" disp-param=\"9\" edit-mode=\"7\" height=\"49\"/></TopStack>"
          "<Other>"
            "<Panel type=\"instrumental\" height=\"130\"/>"
            "<Panel type=\"glottal-effects\" orientation=\"2\" visual-aids=\"1\" height=\"80\"/>"
            "<Panel type=\"glottal-effects\"/>"
            "<Panel type=\"mixer\"/>"
            "<Panel type=\"parameter\" edit-mode=\"2\" height=\"120\" orientation=\"1\"/>"
          "</Other>"
        "</Layout>");
    auto& roll = show();
    auto& top = roll.getTopStack();
    auto& bottom = roll.getBottomStack();
    ASSERT_EQ (top.size(), 1);
    ASSERT_EQ (bottom.size(), 3);
    EXPECT_TRUE (roll.arePanelsVisible());

    auto* restored = dynamic_cast<ParameterPanel*> (top[0]->getContent());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getEditParameter(), 4);
    EXPECT_EQ (restored->getDisplayParameter(), 1);     // 9 is no parameter: the default stays
    EXPECT_EQ (restored->getEditMode(), 0);             // 7 is no mode
    EXPECT_EQ (top[0]->getHeight(), 175);               // 49 is too low: the default height
    EXPECT_EQ (top[0]->getDockState(), DetachablePanelComponent::DockedTop);

    // Any stack element but "TopStack" fills the bottom stack.
    EXPECT_EQ (bottom[0]->getContent(), &roll.getWaveTrackPanel());
    EXPECT_EQ (bottom[0]->getDockState(), DetachablePanelComponent::DockedBottom);
    EXPECT_EQ (bottom[0]->getHeight(), 130);
    EXPECT_EQ (bottom[1]->getContent(), &roll.getGlottalSourcePanel());
    EXPECT_EQ (bottom[1]->getDockState(), DetachablePanelComponent::Detached);
    EXPECT_TRUE (roll.getGlottalSourcePanel().getVisibility());
    EXPECT_EQ (bottom[2]->getDockState(), DetachablePanelComponent::DockedBottom);    // orientation 1 in the bottom stack
    EXPECT_TRUE (roll.hasGlottalEffectsPanel());   // detached counts
    EXPECT_TRUE (roll.hasInstrumentalPanel());

    // The last parameter panel restored is the active one.
    EXPECT_EQ (roll.getActivePanel(), bottom[2]);
}

TEST_F (PianoRollFixture, StacksLayOutWithinTheNoteArea)
{
    auto& roll = show (1000, 700);
    const int nh = 700 - 12;

    // Buttons under the signature bar while no panel shows.
    EXPECT_EQ (roll.getPlayButton().getY(), 41);
    EXPECT_EQ (roll.getPlayButton().getX(), 96 + 5);
    EXPECT_EQ (roll.getMixerButton().getRight(), 96 + 892 - 5);

    roll.performPianoRollCommand (PianoRollComponent::addInstrumentalPanel, false);
    auto* top = roll.getTopStack()[0];
    EXPECT_EQ (top->getBounds(), juce::Rectangle<int> (96, 36, 892, 120));
    EXPECT_EQ (roll.getPlayButton().getY(), 36 + 120 + 5);
    EXPECT_EQ (top->getMaximumHeight(), nh / 2);

    // A top frame cannot grow past half the note area.
    top->setBounds (top->getBounds().withHeight (600));
    top->checkComponentBounds (top);
    settle();
    EXPECT_LE (top->getHeight(), nh / 2);

    roll.performPianoRollCommand (PianoRollComponent::addParameterPanel, false);
    auto* bottom = roll.getBottomStack()[0];
    EXPECT_EQ (bottom->getBounds(), juce::Rectangle<int> (96, nh - 175, 892, 175));
    EXPECT_EQ (roll.getPitchCanvas().getBounds(), juce::Rectangle<int> (96, top->getBottom(), 892, bottom->getY() - top->getBottom()));

    // Docking the parameter frame on top of the instrumental one: the
    // second top frame crossing the note area's bottom is shortened to end
    // there, never below 50 pixels.
    roll.panelActivated (bottom);
    top->setBounds (top->getBounds().withHeight (nh / 2));
    settle();
    bottom->setBounds (bottom->getBounds().withHeight (600));
    roll.performPianoRollCommand (PianoRollComponent::dockPanelTop, false);
    settle();
    ASSERT_EQ (roll.getTopStack().size(), 2);
    EXPECT_EQ (bottom->getY(), top->getBottom());
    EXPECT_EQ (bottom->getBottom(), nh);

    // Moves at the ends change nothing; detaching centres the frame and the
    // frames after it close the gap.
    roll.panelMoveRequested (top, -1);
    roll.panelMoveRequested (bottom, 1);
    EXPECT_EQ (roll.getTopStack()[0], top);
    roll.panelActivated (top);
    roll.performPianoRollCommand (PianoRollComponent::detachPanel, false);
    settle();
    EXPECT_EQ (top->getDockState(), DetachablePanelComponent::Detached);
    EXPECT_EQ (top->getY(), 700 / 2 - top->getHeight() / 2);
    EXPECT_EQ (bottom->getY(), 36);

    // Hiding moves the buttons back under the signature bar.
    roll.performPianoRollCommand (PianoRollComponent::hidePanels, false);
    EXPECT_FALSE (roll.arePanelsVisible());
    EXPECT_EQ (roll.getPlayButton().getY(), 41);
    roll.performPianoRollCommand (PianoRollComponent::hidePanels, false);
    EXPECT_TRUE (roll.arePanelsVisible());

    // Closing the last frame of the top stack makes the last frame of the
    // other stack active: here there is none left after two closes.
    roll.performPianoRollCommand (PianoRollComponent::addGlottalEffectsPanel, false);
    auto* glottal = roll.getBottomStack().getLast();
    roll.panelActivated (bottom);
    roll.performPianoRollCommand (PianoRollComponent::closePanel, false);
    EXPECT_EQ (roll.getActivePanel(), top);
    roll.performPianoRollCommand (PianoRollComponent::closePanel, false);
    EXPECT_EQ (roll.getActivePanel(), glottal);
    EXPECT_TRUE (roll.getTopStack().isEmpty());
}

TEST_F (PianoRollFixture, ClosingTheOverlayPanelLeavesTheCanvasNoStaleListener)
{
    auto& roll = show();
    roll.performPianoRollCommand (PianoRollComponent::addParameterPanel, false);
    roll.performPianoRollCommand (PianoRollComponent::addParameterPanel, false);
    auto* second = roll.getBottomStack()[1];
    roll.performPianoRollCommand (PianoRollComponent::modeFreehandOverlay, false);
    EXPECT_TRUE (roll.getPitchCanvas().isVisible());
    EXPECT_EQ (roll.getEditParameter(), 0);

    // Overlay on the first panel takes it from the second.
    roll.panelActivated (roll.getBottomStack()[0]);
    roll.performPianoRollCommand (PianoRollComponent::modeFreehandOverlay, false);
    EXPECT_EQ (dynamic_cast<ParameterPanel*> (second->getContent())->getEditMode(), ParameterPanel::freehand);

    // Editing another parameter leaves the overlay mode.
    roll.performPianoRollCommand (PianoRollComponent::editPitchDeviation + 2, false);
    EXPECT_FALSE (roll.getPitchCanvas().isVisible());
    EXPECT_EQ (roll.getEditParameter(), 2);

    roll.performPianoRollCommand (PianoRollComponent::modeFreehandOverlay, false);
    roll.performPianoRollCommand (PianoRollComponent::closePanel, false);
    EXPECT_FALSE (roll.getPitchCanvas().isVisible());

    // A stroke on the canvas now reaches nobody (no deleted panel).
    stroke (roll.getPitchCanvas(), { { 100.0f, 100.0f }, { 150.0f, 120.0f } });
    EXPECT_EQ (roll.getEditHistory().size(), 0);
}

TEST_F (PianoRollFixture, CommandsActOnTheViewAndTheToolbarFollows)
{
    auto& roll = show();
    roll.performPianoRollCommand (PianoRollComponent::snapNone, false);
    EXPECT_EQ (roll.getCoordinator().snapTicks, 1);
    roll.performPianoRollCommand (PianoRollComponent::snapWholeBeat + 2, false);
    EXPECT_EQ (roll.getCoordinator().snapTicks, Q / 4);

    roll.performPianoRollCommand (PianoRollComponent::noteCreationMode, false);
    EXPECT_TRUE (roll.isNoteCreationMode());
    EXPECT_TRUE (roll.getNoteCreationButton().getToggleState());

    // Muting from the mixer panel strikes the toolbar's note, with a record.
    roll.performPianoRollCommand (PianoRollComponent::muteInstrumental, false);
    EXPECT_TRUE (roll.getProject().mixer.instrumentalMuted);
    EXPECT_TRUE (roll.getInstrumentalMuteButton().getToggleState());
    roll.undo();
    EXPECT_FALSE (roll.getProject().mixer.instrumentalMuted);
    EXPECT_FALSE (roll.getInstrumentalMuteButton().getToggleState());

    roll.performPianoRollCommand (PianoRollComponent::openMixerCommand, false);
    ASSERT_NE (roll.getMixerCallOut(), nullptr);
    // Below the button's top, pointing at the button.
    const auto button = roll.getMixerButton().getBounds();
    const auto mixer = roll.getMixerCallOut()->getBounds();
    EXPECT_TRUE (juce::Rectangle<int> (0, button.getY(), roll.getWidth(), roll.getHeight() - button.getY()).contains (mixer)) << mixer.toString();
    EXPECT_GT (mixer.getCentreY(), button.getBottom()) << mixer.toString();
    roll.mouseDown (mouseAt (roll.getNoteArea(), { 10.0f, 10.0f }, { 10.0f, 10.0f }));
    EXPECT_EQ (roll.getMixerCallOut(), nullptr);

    roll.performPianoRollCommand (PianoRollComponent::showPitchCurves, false);
    EXPECT_FALSE (roll.isShowingPitchCurves());
    roll.performPianoRollCommand (PianoRollComponent::zoomIn, false);
    EXPECT_NEAR (roll.getCoordinator().pixelsPerQuarter, 100.0 * 1.2115277, 1e-9);
}

TEST_F (PianoRollFixture, TheKeyboardLightsTheRowUnderThePointer)
{
    auto& roll = show();
    auto& c = roll.getCoordinator();
    c.topPitch = 70.0;
    c.keyHeight = 24.0;

    roll.mouseMove (mouseAt (roll.getNoteArea(), { 200.0f, 30.0f }, { 200.0f, 30.0f }));
    EXPECT_TRUE (roll.getKeyboard().isHighlighted());
    EXPECT_EQ (roll.getKeyboard().getHoverPitch(), 69);
    EXPECT_EQ (PianoRollKeyboard::getPitchName (69), "A4");
    EXPECT_EQ (PianoRollKeyboard::getPitchName (61), "C#4");
    EXPECT_EQ (PianoRollKeyboard::getPitchName (128), "");

    // Below the note area's bottom edge nothing changes.
    roll.mouseMove (mouseAt (roll.getNoteArea(), { 200.0f, 5000.0f }, { 200.0f, 5000.0f }));
    EXPECT_EQ (roll.getKeyboard().getHoverPitch(), 69);

    roll.mouseExit (mouseAt (roll.getNoteArea(), { 200.0f, 30.0f }, { 200.0f, 30.0f }));
    EXPECT_FALSE (roll.getKeyboard().isHighlighted());
}

// The children marked opaque cover every pixel of their bounds (what lies
// behind them is not painted); a colour scheme with a see-through note-area
// background takes the mark off the note area.
TEST_F (PianoRollFixture, OpaqueChildrenCoverTheirBounds)
{
    auto& roll = show();
    roll.getKeyboard().setHover (true, 30);

    for (juce::Component* c : { static_cast<juce::Component*> (&roll.getKeyboard()), static_cast<juce::Component*> (&roll.getNoteArea()) })
    {
        ASSERT_TRUE (c->isOpaque());
        juce::Image image (juce::Image::ARGB, c->getWidth(), c->getHeight(), true, juce::SoftwareImageType());

        {
            juce::Graphics g (image);
            c->paint (g);
        }

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int seeThrough = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                seeThrough += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;

        EXPECT_EQ (seeThrough, 0) << c->getName();
    }

    ApplicationServices::getExtendedLookAndFeel().colourScheme.setUIColour (ExtendedColourScheme::pianoRollBackground,
                                                                            juce::Colour (0x80303030));
    roll.sendLookAndFeelChange();
    EXPECT_FALSE (roll.getNoteArea().isOpaque());
}
}

TEST_F (PianoRollFixture, SaveAsPresetKeepsTheEditorsEventUnderTheGivenName)
{
    auto& roll = show();
    ASSERT_NE (roll.getGlottalSourceEditor(), nullptr);

    // Two frames, as Add Frame makes them (a new event has one at index 0).
    GSEvent event;
    GSEventFrame second;
    second.index = 1;
    event.frames.add (second);
    roll.getGlottalSourceEditor()->setEvent (event, true);
    ASSERT_EQ (roll.getGlottalSourceEditor()->getEvent().frames.size(), 2);

    // The name dialog answered with a name, then cancelled.
    for (const juce::String button : { "OK", "Cancel" })
    {
        const juce::String name = button == "OK" ? "airy" : "never";
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r) {
            if (r.kind != ModalShow::Kind::alert || r.alert->getName() != "Save as Preset")
                return 0;
            r.alert->getTextEditor ("name")->setText (name);
            return ModalShow::getButtonResult (*r.alert, button);
        });
        roll.performPianoRollCommand (PianoRollComponent::saveGlottalPreset, false);
        EXPECT_EQ (GlottalPresetRegistry::getPresetFile (name).existsAsFile(), button == "OK") << name;
    }

    // The saved preset is listed at once; a file added behind the editor's
    // back appears with Rescan.
    EXPECT_EQ (GlottalPresetRegistry::getNames(), juce::StringArray ("airy"));
    GlottalPresetRegistry::getPresetFile ("breathy").replaceWithText (GlottalPresetRegistry::getPresetFile ("airy").loadFileAsString());
    roll.performPianoRollCommand (PianoRollComponent::rescanGlottalPresets, false);
    EXPECT_EQ (GlottalPresetRegistry::getNames(), juce::StringArray ("airy", "breathy"));
    EXPECT_EQ (GlottalPresetRegistry::getPreset ("breathy").frames.size(), roll.getGlottalSourceEditor()->getEvent().frames.size());
    GlottalPresetRegistry::clear();
}

// The note property call-out opens beside the selection, on the side with
// more room; under "notePropertyFollowMouse" on the side that has room for
// the panel, and where both have, on the pointer's side, following it.
TEST_F (PianoRollFixture, TheNotePropertyCallOutTakesTheSideTheSettingsChoose)
{
    enum Side { left, right };
    // One selected note a quarter long (100 pixels) at onsetQuarters; the
    // pointer at mouseX (piano-roll coordinates) before the command.
    struct Case { const char* what; const char* followMouse; double onsetQuarters; int mouseX; Side side; };
    const Case cases[] = {
        { "more room right",                         "",  0.5, 120, right },
        { "more room left",                          "0", 4.5, 900, left },
        { "nearly centred, right a little wider",    "0", 3.5, 300, right },
        { "following: no room left of it",           "1", 0.5, 120, right },
        { "following: no room right of it",          "1", 7.5, 980, left },
        { "following: room both sides, pointer left", "1", 3.5, 300, left },
        { "following: pointer at its left edge",     "1", 3.5, 446, left },
        { "following: pointer just right of it",     "1", 3.5, 447, right },
    };

    auto sideOf = [] (PianoRollComponent& roll, juce::Rectangle<int> box) -> ::testing::AssertionResult
    {
        auto* callOut = roll.getNotePropertyCallOut();

        if (callOut == nullptr)
            return ::testing::AssertionFailure() << "no call-out";

        const auto b = callOut->getBounds();

        if (b.getX() >= box.getX() && b.getCentreX() > box.getCentreX())
            return ::testing::AssertionSuccess() << "right";

        if (b.getRight() <= box.getRight() && b.getCentreX() < box.getCentreX())
            return ::testing::AssertionSuccess() << "left";

        return ::testing::AssertionFailure() << "call-out at " << b.toString() << " for a selection at " << box.toString();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        services->setSetting ("notePropertyFollowMouse", c.followMouse);
        auto& roll = show (1000, 700);
        roll.getCurrentTrack()->addNote (makeNote (quartersToTicks (c.onsetQuarters), Q, 60));
        roll.rebuildExpressionBuffers (false);
        roll.setVisibleArea (0.0f, 50.0f, (float) roll.getNoteArea().getWidth() / 100.0f, 20.0f);
        ASSERT_EQ (roll.getNoteArea().getNumNoteBars(), 1);
        roll.getNoteArea().selectNoteBar (roll.getNoteArea().getNoteBar (0));

        // The selection in piano-roll coordinates: 96 + 100 per quarter.
        const auto box = roll.getNoteArea().getSelectionBounds() + roll.getNoteArea().getPosition();
        ASSERT_EQ (box.getX(), PianoRollComponent::keyboardWidth + juce::roundToInt (c.onsetQuarters * 100.0));
        const int panelWidth = roll.getNotePropertyPanel()->getWidth();
        ASSERT_GT (panelWidth, 146);
        ASSERT_LT (panelWidth, 446);

        const float y = (float) roll.getNoteArea().getHeight() / 2.0f;
        const juce::Point<float> at ((float) (c.mouseX - roll.getNoteArea().getX()), y);
        roll.mouseMove (mouseAt (roll.getNoteArea(), at, at));
        ASSERT_EQ (roll.getLastMousePosition().x, c.mouseX);

        roll.performPianoRollCommand (PianoRollComponent::editNoteProperties, false);
        const auto side = sideOf (roll, box);
        ASSERT_TRUE (side);
        EXPECT_STREQ (side.message(), c.side == right ? "right" : "left");
        EXPECT_TRUE (roll.getLocalBounds().contains (roll.getNotePropertyCallOut()->getBounds()));

        // Following the pointer: moved to the other side of the selection's
        // left edge, the open call-out changes sides when both have room.
        if (juce::String (c.followMouse) == "1" && c.onsetQuarters == 3.5)
        {
            const juce::Point<float> across ((float) (c.side == left ? 700 : 300) - (float) roll.getNoteArea().getX(), y);
            roll.mouseMove (mouseAt (roll.getNoteArea(), across, across));
            const auto moved = sideOf (roll, box);
            ASSERT_TRUE (moved);
            EXPECT_STREQ (moved.message(), c.side == left ? "right" : "left");
        }
    }
}

} // namespace PianoRollComponentTest_cpp
