// MainComponent: the instrumental file, its two commands and its undo
// records, and its name in the project.

#include "app/FileChoice.h"
#include "app/MainComponent.h"
#include "model/EditingRecord.h"
#include "ui/ModalShow.h"
#include "ui/WavConversion.h"

namespace
{
// The project's name of the instrumental file: relative to the folder of the
// project file when the project has one, else the full path.
juce::String instrumentalName (const juce::File& file, const juce::String& projectPath)
{
    // The folder is named outright: getRelativePathFrom takes a project
    // file that does not exist (yet) for a folder.
    if (juce::File::isAbsolutePath (projectPath))
        return file.getRelativePathFrom (juce::File (projectPath).getParentDirectory());

    return file.getFullPathName();
}

// The file of a record's path (an empty path: none).
juce::File fileOfPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

//==============================================================================
bool MainComponent::loadInstrumental()
{
    return loadInstrumental (false);
}

bool MainComponent::loadInstrumental (bool keepUnreadable)
{
    // The audio thread reads the reader while playing: playback stops, also
    // when the host drives it, and the transport lets go of the reader.
    stopPlayback (false);

    if (playing)
        stopPlayback (true, false);

    instrumentalTransport.setSource (nullptr);

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (instrumentalFile != juce::File() && formatManager != nullptr)
        reader.reset (formatManager->createReaderFor (instrumentalFile));

    const bool unreadable = instrumentalFile != juce::File() && reader == nullptr;

    if (unreadable)
    {
        auto message = TRANS ("Failed to load the audio file.");

        if (keepUnreadable)
            message << "\n" << instrumentalFile.getFullPathName();

        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Invalid Input"), message, this);

        // Opening a project: the name stays, so that saving keeps it (and
        // Save As re-bases it); playback goes on without the instrumental.
        if (keepUnreadable)
        {
            setInstrumentalSource ({});
            instrumentalReader.reset();
            project.instrumental.filename = instrumentalName (instrumentalFile, project.filePath);
            return false;
        }

        instrumentalFile = juce::File();
    }

    if (instrumentalFile == juce::File())
    {
        setInstrumentalSource ({});
        project.instrumental.filename = {};
        instrumentalReader.reset();
        return ! unreadable;
    }

    instrumentalSampleRate = reader->sampleRate;
    instrumentalReader = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    setInstrumentalSource (instrumentalFile);
    project.instrumental.filename = instrumentalName (instrumentalFile, project.filePath);
    return true;
}

void MainComponent::setInstrumentalSource (const juce::File& file)
{
    // The thumbnail owns the source; its hash leaves out the file's time.
    pianoRoll.setInstrumentalSource (file != juce::File() ? new juce::FileInputSource (file, false) : nullptr);
}

void MainComponent::takeInstrumentalOf (const juce::File& readFile)
{
    const auto& name = project.instrumental.filename;
    // A relative name counts from the read file's folder; an absolute one
    // is used whole.
    instrumentalFile = name.isEmpty() || readFile == juce::File() ? juce::File() : readFile.getSiblingFile (name);
    loadInstrumental (true);
}

void MainComponent::nameInstrumentalFor (const juce::File& target)
{
    if (instrumentalFile != juce::File())
        project.instrumental.filename = instrumentalName (instrumentalFile, target.getFullPathName());
}

//==============================================================================
void MainComponent::importInstrumental()
{
    juce::File file;

    {
        WorkingDirectoryKeeper keeper;
        file = chooseFile (TRANS ("Import Instrumental"),
                           formatManager != nullptr ? formatManager->getWildcardForAllFormats() : juce::String ("*"),
                           {}, false);

        if (file == juce::File())
            return;

        // MP3 cannot be sought to the sample: the user may convert it; the
        // MP3 itself is used otherwise.
        if (file.hasFileExtension ("mp3") && formatManager != nullptr)
            if (auto wav = askConvertMp3ToWav (file, *formatManager); wav != juce::File())
                file = wav;
    }

    std::unique_ptr<InstrumentalEditingRecord> record (new InstrumentalEditingRecord (this));
    record->filenameBefore = instrumentalFile.getFullPathName();
    record->filenameAfter = file.getFullPathName();

    instrumentalFile = file;

    if (loadInstrumental())
    {
        editHistory.add (record.release());
        return;
    }

    // Its message was shown: the previous instrumental comes back.
    instrumentalFile = fileOfPath (record->filenameBefore);
    loadInstrumental (true);
}

void MainComponent::unloadInstrumental()
{
    auto* record = new InstrumentalEditingRecord (this);
    record->filenameBefore = instrumentalFile.getFullPathName();
    instrumentalFile = juce::File();
    loadInstrumental();
    editHistory.add (record);
}

bool MainComponent::applyInstrumentalRecord (const EditingRecord& record, bool redo)
{
    auto* r = dynamic_cast<const InstrumentalEditingRecord*> (&record);

    if (r == nullptr || r->kind != InstrumentalEditingRecord::file)
        return r != nullptr;

    // Undo and redo put back the instrumental there was, by name also when
    // its file cannot be read now.
    instrumentalFile = fileOfPath (redo ? r->filenameAfter : r->filenameBefore);
    loadInstrumental (true);
    return true;
}
