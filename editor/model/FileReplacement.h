#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The one way the editor writes a user's file: projects and their
    autosaved copies, MIDI and UST exports, glottal presets, rendered audio,
    converted instrumentals, voice-database descriptors, and the property
    files (the settings store, colour schemes and user dictionaries, through
    SafePropertiesFile).

    The content goes to a hidden temporary file beside the target, and
    commit() moves that over the target only when all of it is on the disk:
    every write and flush went through whole (a disk that takes part of a
    write fails it, with the system's reason), and after syncing, the file is
    as long as the furthest byte written. The replaced file's permissions are
    kept. On any failure the target stays byte-identical, the temporary file
    is removed, and the result's message names the file and says why. A
    target that is a folder, or a file marked read-only (no write permission
    for anyone, whoever asks), is refused before anything is written.

    Killed writers: the temporary file ("." + the target's name +
    "-lirenta-" + 8 hexadecimal digits + ".tmp") carries a lock (flock) of
    its writer for as long as the writer has it open. The kernel drops the
    lock of a process that dies, so the lock, not the file's age, tells a
    file still being written from one left by a killed writer. Every commit
    removes the unlocked temporary files of its folder, whichever file they
    were for, and removeAbandonedTemporaryFiles does the same for a folder
    on request.

    One thread at a time; the stream may be written on another thread than
    the one that made the object, one after the other, and hasFailed may be
    asked by any thread while it is written. */
class FileReplacement
{
public:
    explicit FileReplacement (const juce::File& target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();

    // The stream into the temporary file; null when no temporary file could
    // be made (commit then says why).
    juce::OutputStream* getStream() noexcept;

    // A stream that hands everything on to getStream(), for writers that own
    // and delete their stream (the audio format writers); null when
    // getStream() is.
    std::unique_ptr<juce::OutputStream> createForwardingStream();

    // Checks the written file and moves it over the target (or over another
    // file, e.g. one marked incomplete), then removes the abandoned
    // temporary files of the folder. Once only.
    juce::Result commit();
    juce::Result commitAs (const juce::File& otherTarget);

    // Gives up: the temporary file is removed and the target stays. The
    // result says why (the stream's error when it met one, else reason).
    juce::Result abandon (const juce::String& reason);

    const juce::File& getTarget() const noexcept { return target; }

    // Whether the file can no longer be written whole: it was refused, or a
    // write to the disk failed (a full disk). A writer that produces its
    // content slowly asks this to stop early; commit then says why.
    bool hasFailed() const noexcept;

    // Whether a file name is one that a FileReplacement gives its temporary
    // file.
    static bool isTemporaryFileName (const juce::String& name);
    // Removes the temporary files in folder that no writer holds (those of
    // killed writers); the ones being written stay.
    static void removeAbandonedTemporaryFiles (const juce::File& folder);

    // Why a target is refused before writing (a folder in the way, a file
    // marked read-only, no name); ok when it may be written.
    static juce::Result checkTarget (const juce::File& target);

private:
    class Stream;

    void closeAndRemove();
    static void removeAbandoned (const juce::File& folder, const juce::File* written);

    const juce::File target;
    juce::File temporary;
    int fd = -1;
    juce::Result refusal = juce::Result::ok();
    std::unique_ptr<Stream> stream;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileReplacement)
};

/** Writes target in one go through a FileReplacement: write fills the stream
    and returns false when it could not make the content. */
juce::Result replaceFileWith (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);
