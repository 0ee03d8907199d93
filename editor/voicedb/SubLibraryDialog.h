#pragma once

#include "voicedb/VoiceDatabaseInfo.h"

// The sub-library chooser over a voice database's sub-libraries, in
// descriptor order: the chosen name, "" for the default one, the current
// name when cancelled (ui/ModalDialogs.h). Message thread.
juce::String showSubLibraryDialog (const juce::String& currentName, const VoiceDatabaseInfo& voice);

// The names of the voice's sub-libraries in descriptor order.
juce::StringArray getSubLibraryNames (const VoiceDatabaseInfo& voice);
