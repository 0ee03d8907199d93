#pragma once

#include "model/EditingRecord.h"
#include "panels/CoordinatorBase.h"
#include "panels/DetachablePanelChild.h"
#include "tracks/WarpedAudioThumbnail.h"

#include <juce_audio_utils/juce_audio_utils.h>

class EditHistory;

// The dockable panel "Instrumental": the waveform of the project's
// instrumental file on the piano roll's time axis. Dragging it moves the
// instrumental in time (its offset in seconds); a finished drag is one
// InstrumentalEditingRecord. Message thread only; the thumbnail reads the
// file on the thumbnail cache's thread.
class WaveTrackPanel : public DetachablePanelChild,
                       private juce::Timer,
                       public EditingRecord::Listener,
                       public CoordinatorBase
{
public:
    class Listener
    {
    public:
        // The instrumental's offset changed (running playback restarts).
        virtual void instrumentalEdited (double newOffsetSeconds) = 0;

    protected:
        ~Listener() = default;
    };

    // history may be null: drags are then not recorded.
    WaveTrackPanel (Coordinator* coordinator, Project* project, EditHistory* history);
    ~WaveTrackPanel() override;

    void setListener (Listener* l) noexcept { listener = l; }
    // The file whose waveform is shown, or none; the level data is computed
    // in the background unless the cache has it.
    void setInstrumentalSource (juce::InputSource* source);
    bool isWaveformReady() const;
    void setOffset (double seconds);
    // Where the instrumental ends on the project's time line, in seconds.
    double getInstrumentalEndSeconds() const;

    // The audio-file time in seconds at each pixel column x = 0 .. width
    // (width + 1 values): the project time under the column minus the
    // instrumental's offset; negative before the file's start.
    juce::Array<float> getTimeVector (int width) const;
    // The text drawn over the waveform while its peaks are computed.
    juce::String getProgressText() const;
    juce::WarpedAudioThumbnail& getThumbnail() noexcept { return thumbnail; }

    juce::String getTitle() override { return TRANS ("Instrumental"); }
    int getDefaultHeight() override { return 120; }

    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void undoEditingRecord (const EditingRecord&) override;
    void redoEditingRecord (const EditingRecord&) override;

private:
    void timerCallback() override;
    double secondsAtX (double x) const;
    void restore (const EditingRecord& r, bool redo);

    Listener* listener = nullptr;
    juce::WarpedAudioThumbnail thumbnail;
    Project* project;
    EditHistory* editHistory;
    bool waveformReady = false;
    double offsetAtMouseDown = 0.0;
    double secondsAtMouseDown = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveTrackPanel)
};
