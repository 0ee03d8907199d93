/*
 * Works out, on the message thread, one file per ticked track, named after the output file and the
 * track, with duplicate names numbered.
 */
#include "audio/RenderToFileSettings.h"

juce::Array<RenderTarget> planRenderTargets (const Project& project, const RenderToFileSettings& settings)
{
    const auto output = settings.outputFile;
    const auto baseName = output.getFileNameWithoutExtension();
    const auto extension = output.getFileExtension();
    const auto rows = project.getTracksInDisplayOrder();
    juce::StringArray usedNames;
    juce::Array<RenderTarget> targets;

    // The loop stops at the shorter of the rows and the flags, so rows with no flag are not
    // rendered.
    for (int p = 0; p < rows.size() && p < settings.tracks.size(); ++p)
    {
        if (! settings.tracks[p])
            continue;

        auto* track = rows[p];
        const auto name = track->getName().replaceCharacter ('/', '_').replaceCharacter ('\\', '_');
        auto unique = name;

        // Two tracks named "Lead" give "Lead" and "Lead 2".
        for (int n = 2; usedNames.contains (unique); ++n)
            unique = name + " " + juce::String (n);

        usedNames.add (unique);
        RenderTarget target;
        target.trackIndex = project.indexOfTrack (track);
        target.trackName = track->getName();
        // An output of "mix.wav" and a track named "Lead" give "mix - Lead.wav" next to the
        // output.
        target.file = output.getSiblingFile (juce::File::createLegalFileName (baseName + " - " + unique) + extension);
        targets.add (target);
    }

    return targets;
}
