#pragma once

// Shared by the gesture, clipboard and lyric-command tests: the editor's
// services on a temporary application folder, a command target with the
// commands the note area's menus use, a three-track project shown by the
// note-area harness in a real window, and synthetic mouse events.

#include "PianoRollTestSupport.h"

#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

#include <functional>
#include <map>

namespace gesture
{
constexpr juce::int64 Q = ticksPerQuarterNote;

// Stands in for the piano roll's command table: the ids and texts of the
// commands the note area's menus name, performed on the area.
class NoteAreaCommands : public juce::ApplicationCommandTarget
{
public:
    NoteAreaCommands (PianoRollNoteArea& a, Project& p) : area (a), project (p) {}

    static const std::map<int, juce::String>& names()
    {
        static const std::map<int, juce::String> table {
            { 15, "Copy" }, { 16, "Cut" }, { 17, "Paste" }, { 18, "Paste" }, { 19, "Delete" },
            { 20, "Snap Selection to Grid" }, { 21, "Transpose..." }, { 24, "Convert to Phonemes" },
            { 25, "Swap Lyrics with Comments" }, { 26, "Input Lyrics..." }, { 27, "Edit Sub-library..." },
            { 28, "Edit Note Properties..." }, { 29, "Reset Pitch Properties" }, { 30, "Reset Timing Properties" }
        };
        return table;
    }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (const auto& [id, name] : names())
            ids.add (id);

        for (int d = 0; d < 16; ++d)
        {
            ids.add (10000 + d);
            ids.add (20000 + d);
        }
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        if (id >= 10000)
            info.setInfo ("Track " + juce::String (id % 10000), {}, "Tracks", 0);
        else
            info.setInfo (names().at (id), {}, "Edit", 0);
    }

    bool perform (const InvocationInfo& info) override
    {
        performed.push_back (info.commandID);
        const int id = info.commandID;

        if (id >= 20000)
            area.transferSelectionToTrack (id - 20000, true);
        else if (id >= 10000)
            area.transferSelectionToTrack (id - 10000, false);
        else if (id == 15)
            area.copySelection();
        else if (id == 16)
        {
            area.copySelection();
            area.deleteSelection();
        }
        else if (id == 17)
            area.pasteNotes (info.invocationMethod == InvocationInfo::fromKeyPress);
        else if (id == 18)
            area.pasteNotes (true);
        else if (id == 19)
            area.deleteSelection();
        else if (id == 20)
            area.snapSelectionToGrid();
        else if (id == 24)
            area.convertLyricsToPhonemes();
        else if (id == 25)
            area.swapLyricsWithComments();
        else if (id == 29)
            area.resetNoteProperties (true, false);
        else if (id == 30)
            area.resetNoteProperties (false, true);

        return true;
    }

    PianoRollNoteArea& area;
    Project& project;
    std::vector<int> performed;
};

// Three tracks (display orders 0, 1, 2), loudness samples and two glottal
// events under neighbouring notes of track 0, shown in a real window.
class Fixture : public ::testing::Test
{
protected:
    Fixture()
    {
        services = std::make_unique<ApplicationServices>();
        services->openSettings();

        // The new project's track and two more: display orders 0, 1, 2.
        project.addTrack (new Track());
        project.addTrack (new Track());

        for (int i = 0; i < 3; ++i)
            project.getTrack (i)->setName ("Track " + juce::String (i + 1));

        harness = std::make_unique<NoteAreaHarness> (project, history, false);
        // At the screen's top-left corner, with the pointer of the X server
        // moved out of its way first: its moves (or an entry when the window
        // maps under it) would change the area's last mouse position.
        juce::Desktop::setMousePosition ({ 1279, 799 });
        pumpMessages (20);
        harness->setBounds (0, 0, 1200, 600);
        harness->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        harness->setVisible (true);
        // The events of the window's mapping (an entry at the pointer's old
        // place) are delivered now, not in the middle of a test.
        pumpMessages (100);

        commands = std::make_unique<NoteAreaCommands> (harness->area, project);
        auto& manager = services->getCommandManager();
        manager.registerAllCommandsForTarget (commands.get());
        manager.setFirstCommandTarget (commands.get());
        juce::ModifierKeys::currentModifiers = {};
    }

    ~Fixture() override
    {
        juce::ModifierKeys::currentModifiers = {};
        services->getCommandManager().setFirstCommandTarget (nullptr);
        services->getCommandManager().clearCommands();
        commands.reset();
        harness.reset();
    }

    PianoRollNoteArea& area() { return harness->area; }
    Track& track (int i) { return *project.getTrack (i); }

    // Notes put into a track without records; the track is then shown.
    void fill (int trackIndex, std::initializer_list<std::tuple<double, double, int, const char*>> notes)
    {
        for (const auto& [onsetQ, lengthQ, pitch, lyric] : notes)
            track (trackIndex).addNote (makeNote ((juce::int64) (onsetQ * Q), (juce::int64) (lengthQ * Q), pitch, lyric));

        harness->setCurrentTrack (trackIndex);
    }

    // Loudness samples under the first two notes of track 0 and one event
    // under each of them.
    void addCurvesAndEvents()
    {
        std::vector<std::pair<int, float>> points;
        const juce::int64 interval = track (0).parameters.getInterval();

        for (int i = 0; i < track (0).notes.size(); ++i)
        {
            const Note& n = *track (0).notes[i];

            for (juce::int64 j = n.onset / interval; j < (n.onset + n.duration) / interval; j += 8)
                points.emplace_back ((int) j, 0.25f + 0.01f * (float) i);
        }

        track (0).setParameterPoints (loudness, points);

        for (int i = 0; i < 2 && i < track (0).notes.size(); ++i)
        {
            auto* e = new GSEvent();
            e->onset = track (0).notes[i]->onset + Q / 8;
            e->duration = Q / 2;
            e->filterCutoff = 1000.0 * (i + 1);
            track (0).addGSEvent (e);
        }
    }

    void select (std::initializer_list<int> indices)
    {
        area().deselectAll();

        for (int i : indices)
            area().selectNoteBar (area().getNoteBar (i));
    }

    std::vector<int> selectedIndices()
    {
        std::vector<int> result;

        for (int i = 0; i < area().getNumNoteBars(); ++i)
            if (area().getNoteBar (i)->isSelected())
                result.push_back (i);

        return result;
    }

    //==============================================================================
    // Synthetic mouse events on the area or a bar, in its coordinates.
    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                   juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downAt, now, clicks, at != downAt);
    }

    static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    // Press, moves through the points, release; on the area or a bar.
    void gesture (juce::Component& c, std::vector<juce::Point<float>> points, juce::ModifierKeys button, int clicks = 1)
    {
        const auto down = points.front();
        c.mouseDown (event (c, down, down, button, clicks));

        for (size_t i = 1; i < points.size(); ++i)
            c.mouseDrag (event (c, points[i], down, button, clicks));

        c.mouseUp (event (c, points.back(), down, button, clicks));
    }

    // A gesture in area coordinates on whatever the point hits: a bar or
    // the area itself.
    void gestureAt (std::vector<juce::Point<float>> points, juce::ModifierKeys button = left())
    {
        juce::Component* target = area().getComponentAt (points.front().roundToInt());

        if (target == nullptr || (dynamic_cast<NoteBar*> (target) == nullptr && target != &area()))
            target = &area();

        const auto offset = target == &area() ? juce::Point<float>() : target->getPosition().toFloat();

        for (auto& p : points)
            p -= offset;

        gesture (*target, points, button);
    }

    // x and y of a time and pitch at the default view.
    juce::Point<float> at (double quarters, double pitch)
    {
        const auto& c = area().getCoordinator();
        return { (float) ((quarters - c.leftQuarter) * c.pixelsPerQuarter), (float) ((c.topPitch - pitch) * c.keyHeight) };
    }

    lirenta::test::ScopedApplicationFolder folder;
    std::unique_ptr<ApplicationServices> services;
    Project project;
    EditHistory history;
    std::unique_ptr<NoteAreaHarness> harness;
    std::unique_ptr<NoteAreaCommands> commands;
};

// Answers every menu with the item whose text is given ("" dismisses it)
// and keeps the texts of the menus shown.
struct MenuAnswer
{
    explicit MenuAnswer (juce::String choice)
        : handler ([this, choice] (ModalShow::Request& r)
          {
              if (r.kind != ModalShow::Kind::menu)
                  return 0;

              shown.push_back (ModalShow::getMenuItemTexts (*r.menu));

              if (choice.isEmpty())
                  return 0;

              auto* item = ModalShow::findMenuItem (*r.menu, choice);
              return item != nullptr ? item->itemID : 0;
          })
    {
    }

    std::vector<juce::StringArray> shown;
    ModalShow::ScopedHandler handler;
};
}
