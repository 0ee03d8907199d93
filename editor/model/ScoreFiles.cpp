/*
 * Picks a score reader from the file's extension and runs the import into a project. Project files
 * and MIDI files return their reader's result directly and leave no message. The other readers
 * report a reason, which becomes failureMessage when the import fails.
 */
#include "ScoreFiles.h"

#include "CcsImporter.h"
#include "MidiFormat.h"
#include "SkImporter.h"
#include "UstFormat.h"
#include "VprImporter.h"
#include "VsqxImporter.h"

// JUCE's extension includes the dot; it is lowercased, so ".MID" and ".mid" match alike.
ScoreReader scoreReaderFor (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();

    if (ext == ".json" || ext == ".l7p")  return ScoreReader::projectFile;
    if (ext == ".ccs")                    return ScoreReader::ccs;
    if (ext == ".mid" || ext == ".midi")  return ScoreReader::midi;
    if (ext == ".sk")                     return ScoreReader::sk;
    if (ext == ".ust")                    return ScoreReader::ust;
    if (ext == ".vpr")                    return ScoreReader::vpr;
    if (ext == ".vsqx")                   return ScoreReader::vsqx;
    // An unknown extension, or none at all.
    return ScoreReader::none;
}

int importScoreFile (Project& project, const juce::File& file, ScoreImportChooser& chooser, juce::String& failureMessage)
{
    // Cleared first, so a successful or cancelled import leaves it empty.
    failureMessage = {};
    int result = importFailed;
    const char* format = nullptr;
    juce::String reason;

    switch (scoreReaderFor (file))
    {
        // Returned directly, without a failureMessage.
        case ScoreReader::projectFile: return project.loadFromFile (file, "la");
        case ScoreReader::midi:        return importMidiFile (project, file, "la", chooser);
        case ScoreReader::ccs:         result = importCcsFile (project, file, &reason);            format = "CCS";  break;
        case ScoreReader::sk:          result = importSkFile (project, file, &reason);             format = "SK";   break;
        case ScoreReader::vpr:         result = importVprFile (project, file, chooser, &reason);   format = "VPR";  break;
        case ScoreReader::vsqx:        result = importVsqxFile (project, file, chooser, &reason);  format = "VSQX"; break;
        case ScoreReader::ust:         result = project.importUst (file, &reason);                 format = "UST";  break;

        case ScoreReader::none:
        default:
            // An unreadable extension is reported like a cancellation, with no message.
            return importCancelled;
    }

    // Any result but success is a failure of the UST reader; the others
    // also return importCancelled when the user cancelled their options.
    if (result == importFailed || (result != importSucceeded && scoreReaderFor (file) == ScoreReader::ust))
        failureMessage = scoreFailureMessage (format, reason);

    // The reader's own code: importSucceeded, importFailed or importCancelled.
    return result;
}
