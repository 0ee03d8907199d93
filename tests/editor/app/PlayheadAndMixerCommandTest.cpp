// The running editor's playhead follows every seek: the plug-in host's
// (carried out on the message thread, with the page turned to it even when
// the user turned page turning off) and the editor's own (the view stays).
// And "Open Mixer Panel" shows the one mixer again, refreshed, never ticked.

#include "RunningEditor.h"

#include "audio/PluginInterface.h"
#include "audio/PluginLinkProtocol.h"
#include "tracks/MixerComponent.h"

namespace PlayheadAndMixerCommandTest_cpp
{

using namespace lirenta::test;

namespace
{
struct RunningEditorFixture : ::testing::Test
{
    RunningEditor editor;

    MainComponent& main() { return editor.main(); }
    PianoRollComponent& roll() { return main().getPianoRoll(); }

    // The note area's view in quarters once the scroll bar has reported
    // its move (asynchronously).
    juce::Range<double> view()
    {
        runMessageLoop (100);
        return roll().getVisibleQuarters();
    }
};

struct HostSeeks : RunningEditorFixture
{
    void SetUp() override
    {
        // A link before the editor starts: its main component listens to it.
        setPluginInterface (std::make_unique<PluginInterface>());
        editor.writeSettings ({ { "autoPlaybackPageTurn", "0" } });
        ASSERT_TRUE (editor.start());
    }

    void TearDown() override
    {
        editor.stop();
        deletePluginInterface();
    }

    // A seek request as it arrives from the host: on the link's thread.
    void hostSeeks (double seconds)
    {
        const auto m = PluginLink::encodeSeekTo (seconds);
        std::thread ([&] { getPluginInterface()->dispatchMessage (m.data(), m.size); }).join();
    }
};
}

TEST_F (HostSeeks, ThePlayheadFollowsEverySeekAndTheHostsTurnThePage)
{
    auto& project = main().getProject();
    ASSERT_EQ (roll().getPlayheadPosition(), 0);
    ASSERT_EQ (view().getStart(), 0.0);
    const double width = view().getLength();
    ASSERT_GT (width, 1.0);
    const auto endOfScroll = roll().getHorizontalScrollBar().getMaximumRangeLimit();
    // A time beyond the first page and inside the scrollable length.
    const double inside = project.ticksToSeconds (quartersToTicks (juce::jmin (width * 1.5, endOfScroll - 1.0)));

    struct Case
    {
        const char* name;
        bool fromHost;
        double seconds;
        bool pageTurned;   // the view now shows the playhead
    };

    for (const auto& c : { Case { "host, ahead", true, inside, true },
                           Case { "host, back to 0", true, 0.0, true },
                           Case { "editor, ahead", false, inside, false } })
    {
        SCOPED_TRACE (c.name);
        const auto before = view();

        if (c.fromHost)
        {
            hostSeeks (c.seconds);
            // Carried out by the message thread, not on the link's thread.
            EXPECT_NE (main().getPlaybackPosition(), c.seconds);
            ASSERT_TRUE (runMessageLoopUntil ([&] { return main().getPlaybackPosition() == c.seconds; }, 60000));
        }
        else
        {
            main().seek (c.seconds, false);
        }

        const auto ticks = project.secondsToTicks (c.seconds);
        EXPECT_EQ (roll().getPlayheadPosition(), ticks);
        const auto shown = view();

        if (c.pageTurned)
        {
            EXPECT_TRUE (shown.contains (ticksToQuarters (ticks))) << shown.getStart() << " .. " << shown.getEnd();
            // The line is drawn where the playhead is, inside the note area.
            const auto x = roll().getCursor().getX() - roll().getNoteArea().getX();
            EXPECT_GE (x, 0);
            EXPECT_LT (x, roll().getNoteArea().getWidth());

            if (c.seconds > 0.0)
                saveScreenshot (editor.window(), "host-seek-turns-the-page");
        }
        else
        {
            EXPECT_EQ (shown, before);
        }
    }

    // A host far beyond the song: the view stops at the scrollable end and
    // the line lies to the right of it (not wrapped round to the left).
    hostSeeks (1.0e12);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main().getPlaybackPosition() == 1.0e12; }, 60000));
    EXPECT_EQ (roll().getPlayheadPosition(), project.secondsToTicks (1.0e12));
    EXPECT_GT (view().getStart(), 0.0);
    EXPECT_GT (roll().getCursor().getX(), roll().getNoteArea().getRight());
}

// "Open Mixer Panel" (Alt+M, the toolbar's headphones) opens the panel; while
// it is open it opens it again: the one call-out, refreshed from the mix.
// The command carries no ticked state, so it is not a switch.
TEST_F (RunningEditorFixture, OpenMixerPanelShowsTheOnePanelAgainRefreshed)
{
    ASSERT_TRUE (editor.start());
    auto& commands = ApplicationServices::getInstance()->getCommandManager();
    const auto alt = juce::KeyPress ('m', juce::ModifierKeys::altModifier, 0);
    ASSERT_EQ (commands.getKeyMappings()->findCommandForKeyPress (alt), 82);

    auto callOuts = [&]
    {
        int n = 0;
        for (auto* c : roll().getChildren())
            n += dynamic_cast<juce::CallOutBox*> (c) != nullptr ? 1 : 0;
        return n;
    };

    auto& mix = main().getProject().mixer;
    auto* mixer = roll().getMixerComponent();
    ASSERT_NE (mixer, nullptr);

    for (const double gain : { -3.0, 4.5 })
    {
        SCOPED_TRACE (gain);
        mix.gainVocalMasterDecibel = gain;
        ASSERT_TRUE (commands.invokeDirectly (82, false));
        runMessageLoop (50);
        EXPECT_EQ (callOuts(), 1);
        ASSERT_NE (roll().getMixerCallOut(), nullptr);
        EXPECT_TRUE (roll().getMixerCallOut()->isParentOf (mixer));
        EXPECT_EQ (mixer->getVocalGainSlider().getValue(), gain);
        juce::ApplicationCommandInfo info (82);
        ASSERT_NE (commands.getFirstCommandTarget (82), nullptr);
        commands.getFirstCommandTarget (82)->getCommandInfo (82, info);
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isTicked, 0);
    }
}

} // namespace PlayheadAndMixerCommandTest_cpp
