// The glottal-source editor: note names, the frame list and its property
// panel, presets, the plots' curves and the plot swap, on a real window.
#include "tracks/GlottalPresetRegistry.h"
#include "tracks/GlottalSourceEditor.h"
#include "ui/ModalShow.h"

#include "editor/GuiTestEnvironment.h"
#include "support/demoservices.h"

namespace GlottalSourceEditorTest_cpp
{

using namespace lirenta::test;

namespace
{
GSEvent eventWithFrames (std::initializer_list<int> indexes)
{
    GSEvent e;
    e.frames.clear();
    for (int i : indexes)
    {
        GSEventFrame f;
        f.index = i;
        f.gain = 1.0 + i * 0.1;
        e.frames.add (f);
    }
    return e;
}

juce::StringArray indexesOf (const GSEvent& e)
{
    juce::StringArray s;
    for (auto& f : e.frames)
        s.add (juce::String (f.index));
    return s;
}

struct EditorFixture : ::testing::Test
{
    DemoServices services { "lirenta-gse-" };
    GlottalSourceEditor editor;

    juce::ComboBox& frames() { return *find<juce::ComboBox> ("combo box current frame"); }
    juce::Button& button (const juce::String& name) { return *find<juce::Button> (name); }

    template <class C>
    C* find (const juce::String& name)
    {
        for (auto* c : editor.getChildren())
            if (c->getName() == name)
                return dynamic_cast<C*> (c);
        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }

    juce::StringArray comboTexts()
    {
        juce::StringArray s;
        for (int i = 0; i < frames().getNumItems(); ++i)
            s.add (frames().getItemText (i));
        return s;
    }

    // Types into the frame index field.
    void setFrameIndexText (const juce::String& text)
    {
        auto* field = editor.getPropertyPanel().getFrameIndexField();
        field->setText (text);
        field->textWasEdited();
    }

    // Ends a modal loop that a test let open by mistake.
    ModalLoopWatchdog watchdog { 20000, 0 };
};
}

TEST (GlottalSourceEditorNotes, ParseNoteName)
{
    const std::pair<const char*, int> cases[] = {
        { "C4", 60 }, { "A4", 69 }, { "C#2", 37 }, { "C9", 96 }, { "C-5", 36 }, { "c4", 59 }, { "H4", 59 },
        { "48", 84 }, { " A 4", 69 }, { "B", 71 }, { "", 59 },
        // A bare number stays within the names' range.
        { "999", 107 }, { "-999", 35 }, { "-5", 35 },
    };

    for (auto& [text, number] : cases)
        EXPECT_EQ (GlottalSourceEditor::parseNoteName (text), number) << "\"" << text << "\"";
}

TEST_F (EditorFixture, FrameListAddChangeIndexAndRemove)
{
    editor.setEvent (eventWithFrames ({ 0, 7 }), true);
    EXPECT_EQ (comboTexts(), juce::StringArray ({ "Frame 0", "Frame 7" }));
    EXPECT_EQ (editor.getSelectedFramePosition(), 0);

    // Add appends a copy of the selected frame, one past the last index.
    button ("add button").triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (comboTexts(), juce::StringArray ({ "Frame 0", "Frame 7", "Frame 8" }));
    EXPECT_EQ (editor.getSelectedFramePosition(), 2);
    EXPECT_EQ (editor.getEvent().frames.getFrame (2).gain, 1.0);

    // Frame 0 becomes 9: it moves behind 7 and stays selected; 7 is taken.
    editor.selectFrame (0);
    setFrameIndexText ("9");
    EXPECT_EQ (indexesOf (editor.getEvent()), juce::StringArray ({ "7", "8", "9" }));
    EXPECT_EQ (editor.getSelectedFramePosition(), 2);
    setFrameIndexText ("7");
    EXPECT_EQ (editor.getPropertyPanel().getFrameIndexField()->getText(), "9");
    setFrameIndexText ("-1");
    EXPECT_EQ (indexesOf (editor.getEvent()), juce::StringArray ({ "7", "8", "9" }));

    // A slider edit goes into the selected frame; event-wide ones into the event.
    editor.getPropertyPanel().sliderPropertyChanged ("sliderGain", 0.25, true);
    editor.getPropertyPanel().sliderPropertyChanged ("sliderFadeIn", 0.5, true);
    EXPECT_EQ (editor.getEvent().frames.getFrame (2).gain, 0.25);
    EXPECT_EQ (editor.getEvent().fadeIn, ticksPerQuarterNote / 2);

    // Removing the last of three selects the new last; one frame: disabled.
    EXPECT_TRUE (button ("remove button").isEnabled());
    button ("remove button").triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (indexesOf (editor.getEvent()), juce::StringArray ({ "7", "8" }));
    EXPECT_EQ (editor.getSelectedFramePosition(), 1);
    button ("remove button").triggerClick();
    runMessageLoop (20);
    EXPECT_FALSE (button ("remove button").isEnabled());

    // After a frame at the last pulse an index counts (as a file may give
    // it), Add adds nothing.
    editor.setEvent (eventWithFrames ({ 0, std::numeric_limits<int>::max() }), true);
    button ("add button").triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (indexesOf (editor.getEvent()), juce::StringArray ({ "0", "2147483647" }));
}

TEST_F (EditorFixture, PresetKeepsOnsetAndDurationAndSelectsTheFirstFrame)
{
    ScopedApplicationFolder app;
    GSEvent breathy = eventWithFrames ({ 2, 5 });
    breathy.onset = 123;
    breathy.filterCutoff = 800.0;
    ASSERT_TRUE (GlottalPresetRegistry::saveAsPreset (breathy, "Breathy"));
    GlottalPresetRegistry::rescan();

    GSEvent e;
    e.onset = 7 * ticksPerQuarterNote;
    e.duration = 3 * ticksPerQuarterNote;
    editor.setEvent (e, true);

    juce::StringArray shown;
    {
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            shown = ModalShow::getMenuItemTexts (*r.menu);
            return 1;
        });
        button ("presets button").triggerClick();
        runMessageLoop (20);
    }

    EXPECT_EQ (shown, juce::StringArray ({ "Breathy" }));
    auto now = editor.getEvent();
    EXPECT_EQ (now.onset, 7 * ticksPerQuarterNote);
    EXPECT_EQ (now.duration, 3 * ticksPerQuarterNote);
    EXPECT_EQ (now.filterCutoff, 800.0);
    EXPECT_EQ (indexesOf (now), juce::StringArray ({ "2", "5" }));
    EXPECT_EQ (editor.getSelectedFramePosition(), 0);

    // Without presets the menu says so, and nothing changes.
    GlottalPresetRegistry::clear();
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        shown = ModalShow::getMenuItemTexts (*r.menu);
        return 0;
    });
    button ("presets button").triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (shown, juce::StringArray ({ "(no preset found)" }));
}

TEST_F (EditorFixture, PlotCurvesFollowPitchAndCutoff)
{
    editor.setEvent (eventWithFrames ({ 0 }), true);
    auto* pitch = find<juce::TextEditor> ("pitch text box");
    pitch->setText ("A4", true);
    runMessageLoop (50);
    EXPECT_NEAR (editor.getPreviewFrequency(), 440.0, 1e-9);

    // One period at 440 Hz: samples k = 0 .. 100 of 44100 per second.
    const GSEventFrame frame = editor.getEvent().frames.getFrame (0);
    EXPECT_EQ (editor.getFlowPoints (frame, 200.0f, 100.0f).size(), 101);

    // Cut-off 0: no bin lies below it, so no dashed curve.
    auto curves = editor.getSpectrumCurves (frame, 200.0f, 100.0f);
    EXPECT_GT (curves.spectrum.size(), 100);
    EXPECT_TRUE (curves.attenuated.isEmpty());
    EXPECT_TRUE (curves.lowFrequency.isEmpty());

    // 1000 Hz: the dashed curves run one bin past it, starting at x = 0.
    editor.getPropertyPanel().sliderPropertyChanged ("sliderCutoff", 1000.0, true);
    curves = editor.getSpectrumCurves (frame, 200.0f, 100.0f);
    ASSERT_FALSE (curves.attenuated.isEmpty());
    EXPECT_EQ (curves.attenuated.getFirst().x, 0.0f);
    EXPECT_NEAR (curves.attenuated.getLast().x, 1033.59375f / 8000.0f * 200.0f, 1e-3);
    // Below the cut-off the attenuated curve lies under the spectrum.
    EXPECT_GT (curves.attenuated[5].y, curves.spectrum[5].y);
}

TEST_F (EditorFixture, PressInThePlotSwapsThePlots)
{
    auto e = eventWithFrames ({ 0, 4 });
    e.filterCutoff = 1500.0;
    auto f = e.frames.getFrame (1);
    e.frames.remove (1);
    f.shapeOpen = 0.6;
    f.offset = 0.2;
    e.frames.add (f);
    editor.setEvent (e, true);
    editor.selectFrame (1);

    juce::DocumentWindow window ("Glottal Effect Editor", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&editor, true);
    window.setVisible (true);
    runMessageLoop (200);
    saveScreenshot (editor, "glottal-editor-flow");

    const auto press = [&] (int x, int y)
    {
        editor.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                            { (float) x, (float) y }, juce::ModifierKeys(), 0, 0, 0, 0, 0,
                                            &editor, &editor, juce::Time::getCurrentTime(), { (float) x, (float) y },
                                            juce::Time::getCurrentTime(), 1, false));
    };

    press (100, 200);       // outside the plot area
    EXPECT_FALSE (editor.arePlotsSwapped());
    press (400, 200);
    EXPECT_TRUE (editor.arePlotsSwapped());
    runMessageLoop (100);
    saveScreenshot (editor, "glottal-editor-spectrum");
    press (editor.getWidth() - 8, 200);     // the right margin
    EXPECT_TRUE (editor.arePlotsSwapped());
    window.clearContentComponent();
}

} // namespace GlottalSourceEditorTest_cpp
