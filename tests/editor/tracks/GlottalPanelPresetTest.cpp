// The glottal effects panel's preset menu: it lists the registry's presets,
// and a new event takes the chosen preset's content at the press.
#include "tracks/GlottalPresetRegistry.h"
#include "tracks/GlottalSourcePanel.h"
#include "ui/ModalShow.h"

#include "editor/GuiTestEnvironment.h"
#include "editor/panels/PanelTestSupport.h"

#include "model/EditHistory.h"
#include "panels/Coordinator.h"

namespace GlottalPanelPresetTest_cpp
{

using namespace lirenta::test;

// The loop's cases run in order and share one panel, so each case starts from the preset the case
// before it left chosen.
TEST (GlottalPanelPresets, MenuListsPresetsAndNewEventsTakeTheChosenOne)
{
    ScopedApplicationFolder app;
    GSEvent airy;
    airy.onset = 999;               // a preset's own position is not used
    airy.duration = 5;
    airy.filterCutoff = 700.0;
    airy.frames.clear();
    GSEventFrame f;
    f.index = 3;
    f.gain = 0.5;
    airy.frames.add (f);
    // Two presets are saved and rescanned before the panel is made, so its menu lists them after
    // "Default".
    ASSERT_TRUE (GlottalPresetRegistry::saveAsPreset (airy, "airy"));
    ASSERT_TRUE (GlottalPresetRegistry::saveAsPreset (GSEvent(), "Breathy"));
    GlottalPresetRegistry::rescan();

    Project project;
    EditHistory history;
    Coordinator coordinator;
    coordinator.pixelsPerQuarter = 100.0;
    // At 100 pixels a quarter, the stroke below from x 200 to 300 gives an onset of 200 / 100 = 2
    // quarters and a length of 100 / 100 = 1 quarter.
    coordinator.snapTicks = ticksPerQuarterNote / 4;
    GlottalSourcePanel panel (&coordinator, &history);
    panel.setSize (800, 50);
    panel.setTrack (project.getTrack (0));
    EXPECT_EQ (panel.getOptionLabels(), juce::StringArray ({ "Default" }));

    struct Case { int answer; juce::String preset; };
    // Menu answers count from 1 in listed order: 2 picks "airy", 0 (dismissed) keeps "airy", 1
    // picks "Default", which leaves the name empty, and 3 picks "Breathy".
    for (auto c : { Case { 2, "airy" }, Case { 0, "airy" }, Case { 1, "" }, Case { 3, "Breathy" } })
    {
        juce::StringArray shown;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            shown = ModalShow::getMenuItemTexts (*r.menu);
            return c.answer;
        });
        panel.showOptionMenu (0, 10, 10);
        EXPECT_EQ (shown, juce::StringArray ({ "Default", "airy", "Breathy" }));
        EXPECT_EQ (panel.getCurrentPresetName(), c.preset);
    }

    panel.setCurrentPresetName ("airy");
    EXPECT_EQ (panel.getOptionLabels(), juce::StringArray ({ "airy" }));
    stroke (panel, { { 200.0f, 10.0f }, { 250.0f, 10.0f }, { 300.0f, 10.0f } });
    ASSERT_EQ (project.getTrack (0)->gsEvents.size(), 1);
    const auto* made = project.getTrack (0)->gsEvents[0];
    // The onset comes from where the stroke was pressed, not from the preset's 999, while the
    // cutoff and frames come from "airy".
    EXPECT_EQ (made->onset, 2 * ticksPerQuarterNote);
    EXPECT_EQ (made->duration, ticksPerQuarterNote);
    EXPECT_EQ (made->filterCutoff, 700.0);
    ASSERT_EQ (made->frames.size(), 1);
    EXPECT_EQ (made->frames.getFrame (0).index, 3);
    // Empties the registry so its presets do not reach later tests.
    GlottalPresetRegistry::clear();
}

} // namespace GlottalPanelPresetTest_cpp
