/*
 * Presents a ListBox that serves as its own model and builds one ToggleButton per visible row,
 * reusing buttons the list hands back. Each button is named with its row number and reports clicks
 * to this list, which reads that name back to record the tick. createTrackCheckBoxList turns a
 * project's tracks into the names and the two flag arrays that the constructor takes.
 */
#include "ui/CheckBoxListComponent.h"

#include "model/ScoreImport.h"

CheckBoxListComponent::CheckBoxListComponent (const juce::StringArray& names, const juce::Array<bool>& tickFlags,
                                              const juce::Array<bool>& enabledFlags)
    : itemNames (names)
{
    setModel (this);

    // A mismatched array is ignored and replaced by a fresh one of the right length, so tickStates
    // and enabledStates start with one entry per name.
    if (tickFlags.size() == names.size())
        tickStates = tickFlags;
    else
        tickStates.insertMultiple (0, false, names.size());

    if (enabledFlags.size() == names.size())
        enabledStates = enabledFlags;
    else
        enabledStates.insertMultiple (0, true, names.size());

    // Clicks go to the toggles and never select a row, so the list keeps no selection.
    setClickingTogglesRowSelection (false);
}

int CheckBoxListComponent::getNumRows()
{
    return itemNames.size();
}

void CheckBoxListComponent::paintListBoxItem (int, juce::Graphics& g, int, int, bool)
{
    // Only the background is painted here; each row's text and box come from its toggle button.
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

juce::Component* CheckBoxListComponent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*> (existing);

    if (toggle == nullptr)
    {
        // A component of another kind is the list's to delete.
        delete existing;

        // An out-of-range row gets no component; a button passed in for such a row is reused and
        // blanked below.
        if (row < 0 || row >= itemNames.size())
            return nullptr;

        toggle = new juce::ToggleButton();
        toggle->setClickingTogglesState (true);
        // A click leaves the keyboard focus where it was, so that Return
        // after a click still answers the dialog around the list (a focused
        // box would take it and toggle again).
        toggle->setMouseClickGrabsKeyboardFocus (false);
        toggle->addListener (this);
    }

    // A recycled button can be handed back for a row outside the table, and it is then shown
    // blank, disabled and unticked.
    const bool inRange = row >= 0 && row < itemNames.size();
    toggle->setButtonText (inRange ? itemNames[row] : juce::String());
    // buttonClicked reads this decimal row number back to find which flag to store.
    toggle->setName (juce::String (row));
    toggle->setEnabled (inRange && enabledStates[row]);
    // dontSendNotification keeps a refresh from reaching the listeners; buttonClicked fires only
    // on a real click.
    toggle->setToggleState (inRange && tickStates[row], juce::dontSendNotification);
    return toggle;
}

void CheckBoxListComponent::buttonClicked (juce::Button* button)
{
    // The row is the button's name (its decimal row number).
    const int row = parseDecimalInt (button->getName());

    if (row < 0)
        return;

    // A row at or past the end of tickStates appends one flag instead of writing at that row's
    // index.
    if (row < tickStates.size())
        tickStates.set (row, button->getToggleState());
    else
        tickStates.add (button->getToggleState());
}

//==============================================================================
std::unique_ptr<CheckBoxListComponent> createTrackCheckBoxList (const juce::Array<bool>& initialFlags,
                                                                const Project& project)
{
    juce::StringArray names;
    juce::Array<bool> ticks, enabled;

    // Rows follow display order, while initialFlags are looked up by each track's index in the
    // project.
    for (const auto* track : project.getTracksInDisplayOrder())
    {
        auto text = track->getName();
        const auto dbName = track->getDbName();

        if (dbName.isNotEmpty())
            text << " (" << dbName << ")";

        const int index = project.indexOfTrack (track);
        // Example: with flags {true, false}, the track at index 0 is enabled, and those at index 1
        // and at index 2 (past the end) are disabled.
        const bool initial = initialFlags.isEmpty() || (index < initialFlags.size() && initialFlags[index]);
        const auto mixer = track->getMixer();

        names.add (text);
        enabled.add (initial);
        // A row starts ticked only if it is enabled, its mixer is not muted and its engine is on.
        ticks.add (initial && ! mixer.muted && mixer.engineOn);
    }

    return std::make_unique<CheckBoxListComponent> (names, ticks, enabled);
}
