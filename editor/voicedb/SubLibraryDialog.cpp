/*
 * Collects a voice's sub-library names in descriptor order and hands them to the name-list
 * overload of the sub-library chooser.
 */
#include "voicedb/SubLibraryDialog.h"

#include "ui/ModalDialogs.h"

juce::StringArray getSubLibraryNames (const VoiceDatabaseInfo& voice)
{
    juce::StringArray names;

    for (const auto& sub : voice.subLibraries)
        names.add (sub.name);

    return names;
}

juce::String showSubLibraryDialog (const juce::String& currentName, const VoiceDatabaseInfo& voice)
{
    return showSubLibraryDialog (currentName, getSubLibraryNames (voice));
}
