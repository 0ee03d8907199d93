// The note property panel: slider rows with their units and "different
// values" state, the thresholds of intermediate and final changes, and the
// changes applied to a real note area's selection (recorded only when
// final), including a drag that ends where it began.

#include "PianoRollTestSupport.h"
#include "editor/panels/PanelTestSupport.h"

#include "pianoroll/NotePropertyPanel.h"
#include "ui/ExtendedColourScheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace NotePropertyPanelTest_cpp
{

namespace
{
constexpr juce::int64 Q = ticksPerQuarterNote;

struct Change
{
    NoteProperties properties;
    bool final;
    bool withdrawn;
};

// Lists every change and hands it to the note area, as the piano roll does.
struct Forwarder : public NotePropertyPanel::Listener
{
    void notePropertiesChanged (NoteProperties p, bool final) override
    {
        changes.push_back ({ p, final, false });

        if (area != nullptr)
            area->setSelectionProperties (p, final);
    }

    void notePropertyPreviewWithdrawn (NoteProperties p) override
    {
        changes.push_back ({ p, false, true });

        if (area != nullptr)
            area->withdrawSelectionPropertyPreview (p);
    }

    PianoRollNoteArea* area = nullptr;
    std::vector<Change> changes;
};

bool isSet (float v) { return ! std::isnan (v); }

// The names of the fields set in p.
juce::StringArray setFields (const NoteProperties& p)
{
    juce::StringArray names;

    for (const auto& row : NotePropertyPanel::rows)
        if (isSet (p.*(row.field)))
            names.add (row.sliderName);

    return names;
}

struct PanelFixture
{
    PanelFixture()
    {
        NoteProperties initial;
        initial.dF0Vbr = 0.05f;
        initial.tF0Left = 0.1f;
        panel = std::make_unique<NotePropertyPanel> (initial);
        panel->setSize (400, 700);
        panel->setListener (&forwarder);
    }

    NoteSliderPropertyComponent& row (const char* name) { return *panel->findRow (name); }

    // A drag on the row's slider from its middle through the given
    // horizontal offsets; released at the last one.
    void drag (const char* name, std::initializer_list<float> offsets)
    {
        auto& slider = row (name).getSlider();
        const juce::Point<float> down (slider.getWidth() / 2.0f, slider.getHeight() / 2.0f);
        slider.mouseDown (mouseAt (slider, down, down));
        juce::Point<float> last = down;

        for (float dx : offsets)
        {
            last = down + juce::Point<float> (dx, 0.0f);
            slider.mouseDrag (mouseAt (slider, last, down, leftButton(), 1, nullptr, true));
        }

        slider.mouseUp (mouseAt (slider, last, down, leftButton(), 1, nullptr, true));
    }

    Forwarder forwarder;
    std::unique_ptr<NotePropertyPanel> panel;
};

// Selected notes on a real note area, one per vibrato depth; load() hands
// the selection's properties to a panel that forwards to the area.
struct SelectionFixture
{
    explicit SelectionFixture (std::initializer_list<float> depths)
    {
        harness.setSize (1000, 600);
        int i = 0;

        for (float depth : depths)
        {
            Note* n = makeNote (i++ * Q, Q, 60, "la");
            n->properties.dF0Vbr = depth;
            project.getTrack (0)->addNote (n);
        }

        harness.setCurrentTrack (0);
        harness.area.selectAll();
    }

    void load (PanelFixture& f)
    {
        f.forwarder.area = &harness.area;
        f.panel->setProperties (harness.area.getSelectionProperties());
    }

    Project project;
    EditHistory history;
    NoteAreaHarness harness { project, history, false };
};
}

TEST (NotePropertyPanel, RowsUnitsAndSections)
{
    PanelFixture f;
    const std::pair<const char*, const char*> suffixes[] = {
        { "sliderTF0Offset", " sec" }, { "sliderDF0Left", " x" }, { "sliderPF0Vbr", " x 3.14" },
        { "sliderFF0Vbr", " Hz" }, { "sliderTSylOnset", " pow2" }, { "sliderWSylNucleus", " " },
    };

    for (const auto& [name, suffix] : suffixes)
        EXPECT_EQ (f.row (name).getSlider().getTextValueSuffix(), suffix) << name;

    EXPECT_EQ (f.panel->getSectionNames(), (juce::StringArray { "Pitch Transition", "Vibrato", "Note Timing" }));
    EXPECT_EQ (f.row ("sliderFF0Vbr").getSlider().getMinimum(), 3.0);
    EXPECT_EQ (f.row ("sliderFF0Vbr").getSlider().getMaximum(), 8.0);
    EXPECT_EQ (f.row ("sliderFF0Vbr").getSlider().getInterval(), 0.005);
    EXPECT_EQ (f.row ("sliderDF0Vbr").getSlider().getValue(), 0.05);
    EXPECT_TRUE (std::isnan (f.row ("sliderTF0Offset").getValue()));   // unset: different values
    EXPECT_FALSE (f.row ("sliderTF0Offset").getSlider().isEnabled());
}

TEST (NotePropertyPanel, ThresholdsOfIntermediateAndFinalChanges)
{
    PanelFixture f;
    auto& slider = f.row ("sliderDF0Vbr").getSlider();

    // A value within 0.001 of the stored one is no change; one step is.
    f.row ("sliderDF0Vbr").setValue (0.0502);
    slider.setValue (0.05, juce::sendNotificationSync);
    EXPECT_TRUE (f.forwarder.changes.empty());
    slider.setValue (0.055, juce::sendNotificationSync);
    ASSERT_EQ (f.forwarder.changes.size(), 1u);
    EXPECT_FALSE (f.forwarder.changes[0].final);
    EXPECT_FLOAT_EQ (f.forwarder.changes[0].properties.dF0Vbr, 0.055f);

    // A drag sends intermediate changes and one final one at the end.
    f.forwarder.changes.clear();
    f.row ("sliderDF0Vbr").setValue (0.05);
    f.drag ("sliderDF0Vbr", { 40.0f, 80.0f });
    ASSERT_GE (f.forwarder.changes.size(), 2u);

    for (size_t i = 0; i + 1 < f.forwarder.changes.size(); ++i)
        EXPECT_FALSE (f.forwarder.changes[i].final);

    EXPECT_TRUE (f.forwarder.changes.back().final);
    EXPECT_FLOAT_EQ (f.forwarder.changes.back().properties.dF0Vbr, (float) slider.getValue());
    EXPECT_GT (slider.getValue(), 0.05);
    EXPECT_EQ (f.row ("sliderDF0Vbr").getValue(), slider.getValue());

    // Two rows after a load: first one field, then both.
    NoteProperties loaded;
    loaded.dF0Vbr = 0.05f;
    loaded.tF0Left = 0.1f;
    f.panel->setProperties (loaded);
    f.forwarder.changes.clear();
    f.drag ("sliderTF0Left", { 60.0f });
    f.drag ("sliderDF0Vbr", { -60.0f });
    ASSERT_GE (f.forwarder.changes.size(), 2u);
    EXPECT_EQ (setFields (f.forwarder.changes.front().properties), juce::StringArray ("sliderTF0Left"));
    EXPECT_EQ (setFields (f.forwarder.changes.back().properties), juce::StringArray ("sliderTF0Left", "sliderDF0Vbr"));

    // A load discards the collected fields.
    f.panel->setProperties (NoteProperties());
    EXPECT_TRUE (setFields (f.panel->getPendingChanges()).isEmpty());
}

TEST (NotePropertyPanel, DifferentValuesAndTheDoubleClickOnTheNotes)
{
    SelectionFixture selection ({ 0.02f, 0.04f, 0.06f });
    Project& project = selection.project;
    EditHistory& history = selection.history;
    PanelFixture f;
    selection.load (f);

    auto& depth = f.row ("sliderDF0Vbr");
    EXPECT_TRUE (std::isnan (depth.getValue()));
    EXPECT_FALSE (depth.getSlider().isEnabled());

    // The masked slider shows "(different values)" over the mask colour.
    const auto image = paintToImage (depth);
    const auto mask = ExtendedColourScheme::getDefault().getUIColour (ExtendedColourScheme::propertySliderMask);
    const auto sliderBounds = depth.getSlider().getBounds();
    const auto masked = image.getPixelAt (sliderBounds.getX() + 4, sliderBounds.getY() + 4);
    EXPECT_LT (std::abs (masked.getRed() - mask.getRed()) + std::abs (masked.getGreen() - mask.getGreen())
                   + std::abs (masked.getBlue() - mask.getBlue()), 60) << masked.toDisplayString (true).toStdString();

    // A double click enables it and applies its value to every selected note at once.
    auto& slider = depth.getSlider();
    const juce::Point<float> p (10.0f, 5.0f);
    depth.mouseDoubleClick (mouseAt (slider, p, p, leftButton(), 2));
    EXPECT_TRUE (slider.isEnabled());
    ASSERT_EQ (f.forwarder.changes.size(), 1u);
    EXPECT_TRUE (f.forwarder.changes[0].final);
    EXPECT_EQ (setFields (f.forwarder.changes[0].properties), juce::StringArray ("sliderDF0Vbr"));

    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (project.getTrack (0)->notes[i]->properties.dF0Vbr, (float) slider.getValue());

    EXPECT_EQ (recordShape (history), "[444]");
    EXPECT_NE (paintToImage (depth).getPixelAt (sliderBounds.getX() + 4, sliderBounds.getY() + 4), masked);
    EXPECT_EQ (countPendingCopies (project), 0);

    // A double click on an enabled slider does nothing.
    depth.mouseDoubleClick (mouseAt (slider, p, p, leftButton(), 2));
    EXPECT_EQ (f.forwarder.changes.size(), 1u);
}

TEST (NotePropertyPanel, ADragEndingWhereItBeganWithdrawsItsPreview)
{
    SelectionFixture selection ({ 0.05f, 0.05f });
    Project& project = selection.project;
    EditHistory& history = selection.history;
    PanelFixture f;
    selection.load (f);
    const auto committed = noteTexts (*project.getTrack (0));

    // Out and back: intermediate changes, then the release at the start.
    f.drag ("sliderDF0Vbr", { 60.0f, 0.0f });
    ASSERT_GE (f.forwarder.changes.size(), 2u);
    EXPECT_FALSE (f.forwarder.changes.front().final);
    EXPECT_TRUE (f.forwarder.changes.back().withdrawn);
    EXPECT_TRUE (setFields (f.panel->getPendingChanges()).isEmpty());

    // The notes sound what the panel shows: their copies carry no preview.
    for (int i = 0; i < 2; ++i)
    {
        const Note& edited = project.getTrack (0)->notes[i]->getEditedState();
        EXPECT_FLOAT_EQ (edited.properties.dF0Vbr, 0.05f) << i;
    }

    // The next final change of another row records that row alone.
    f.drag ("sliderFF0Vbr", { 80.0f });
    ASSERT_TRUE (f.forwarder.changes.back().final);
    EXPECT_EQ (setFields (f.forwarder.changes.back().properties), juce::StringArray ("sliderFF0Vbr"));

    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ (project.getTrack (0)->notes[i]->properties.dF0Vbr, 0.05f) << i;

    EXPECT_EQ (recordShape (history), "[44]");
    history.undo();
    EXPECT_EQ (noteTexts (*project.getTrack (0)), committed);
}

} // namespace NotePropertyPanelTest_cpp
