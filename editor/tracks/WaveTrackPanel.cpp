/*
 * Shows the instrumental's waveform on the piano roll's time axis and lets the user drag it to
 * change the project's instrumental offset. The audio format manager and thumbnail cache come from
 * the application services when they exist, and otherwise from a local pair built on first use.
 * The thumbnail loads in the background, and a 250 ms timer polls it and sets waveformReady. That
 * flag gates the progress text and dragging. A drag stores its anchor in mouseDown, moves the
 * offset live in mouseDrag, and in mouseUp adds one undoable record and tells the listener; undo
 * and redo set the stored offset and tell the listener again.
 */
#include "tracks/WaveTrackPanel.h"

#include "model/EditHistory.h"
#include "panels/DetachablePanelComponent.h"
#include "panels/PianoRollLook.h"

namespace
{
    // Audio samples per thumbnail sample.
    constexpr int samplesPerThumbnailSample = 16;

    // Without application services (tests, tools) the panel keeps a format
    // manager and cache of its own.
    struct StandaloneAudio
    {
        // Registering the basic formats lets the local manager open common audio files without the
        // services.
        StandaloneAudio() { formats.registerBasicFormats(); }
        juce::AudioFormatManager formats;
        // The cache keeps level data for at most 5 thumbnails.
        juce::AudioThumbnailCache cache { 5 };
    };

    // The function-local static is built on first call and shared by every panel created without
    // services.
    StandaloneAudio& standaloneAudio()
    {
        static StandaloneAudio standalone;
        return standalone;
    }

    // The services' manager is used whenever an instance is registered, so all panels share one
    // set of formats.
    juce::AudioFormatManager& formatManager()
    {
        if (auto* services = ApplicationServices::getInstance())
            return services->getFormatManager();

        return standaloneAudio().formats;
    }

    // The same choice as formatManager: the services' cache when registered, the local one
    // otherwise.
    juce::AudioThumbnailCache& thumbnailCache()
    {
        if (auto* services = ApplicationServices::getInstance())
            return services->getThumbnailCache();

        return standaloneAudio().cache;
    }
}

// The manager and cache are chosen once, here, so the panel keeps them for its whole life even if
// services appear later.
WaveTrackPanel::WaveTrackPanel (Coordinator* c, Project* p, EditHistory* history)
    : CoordinatorBase (c),
      thumbnail (samplesPerThumbnailSample, formatManager(), thumbnailCache()),
      project (p), editHistory (history)
{
    // Polling every 250 ms is how the panel learns the background load finished; nothing else sets
    // waveformReady.
    startTimer (250);
}

WaveTrackPanel::~WaveTrackPanel()
{
    // The timer stops before the source is released so no callback polls a thumbnail whose source
    // is being torn down.
    stopTimer();
    thumbnail.setSource (nullptr);
}

void WaveTrackPanel::setInstrumentalSource (juce::InputSource* source)
{
    thumbnail.setSource (source);
    // Clearing the flag restarts polling, so a new file shows progress until its peaks are
    // complete.
    waveformReady = false;
    repaint();
}

bool WaveTrackPanel::isWaveformReady() const
{
    // Channels above zero mean the source was read; the flag adds that its peaks are fully
    // computed.
    return thumbnail.getNumChannels() > 0 && waveformReady;
}

void WaveTrackPanel::setOffset (double seconds)
{
    if (project != nullptr)
        project->instrumental.offset = seconds;

    repaint();
}

double WaveTrackPanel::getInstrumentalEndSeconds() const
{
    // End is file length plus offset; for example a 180 s file at offset 2.5 ends at 182.5 s, and
    // with no project the offset counts as 0.
    return thumbnail.getTotalLength() + (project != nullptr ? project->instrumental.offset : 0.0);
}

double WaveTrackPanel::secondsAtX (double x) const
{
    // Pixels become quarters from the view's left edge, then whole ticks by truncation; for
    // example x = 200 at 100 pixels per quarter with leftQuarter 4 gives 6 quarters.
    const auto ticks = (juce::int64) ((x / coordinator->pixelsPerQuarter + coordinator->leftQuarter) * (double) ticksPerQuarterNote);
    return project != nullptr ? project->ticksToSeconds (ticks) : 0.0;
}

void WaveTrackPanel::timerCallback()
{
    if (! waveformReady)
    {
        // Each tick repaints while loading so the percentage updates; once fully loaded the flag
        // stays set and polling stops repainting.
        waveformReady = thumbnail.isFullyLoaded();
        repaint();
    }
}

void WaveTrackPanel::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    const juce::Font font = look.interfaceFont();

    // No channels means no readable source, so only the placeholder text is drawn.
    if (thumbnail.getNumChannels() == 0)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (TRANS ("(No instrumental loaded.)"), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    g.setColour (look.colour (ExtendedColourScheme::waveTrackPanelWaveform));
    // Each column's file time comes from getTimeVector, so the waveform follows the piano roll's
    // zoom and the offset.
    thumbnail.drawChannels (g, { 0, 0, getWidth(), getHeight() }, getTimeVector (getWidth()), 1.0f);

    // The waveform drawn so far stays visible under the progress text until loading completes.
    if (! waveformReady)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (getProgressText(), getLocalBounds(), juce::Justification::centred, true);
    }
}

juce::Array<float> WaveTrackPanel::getTimeVector (int width) const
{
    juce::Array<float> times;

    // Without a project there is no tempo map, so the array stays empty.
    if (project == nullptr)
        return times;

    times.ensureStorageAllocated (width + 1);
    const double offset = project->instrumental.offset;

    for (int x = 0; x <= width; ++x)
        times.add ((float) (project->ticksToSeconds (coordinator->xToTicks ((double) x, false)) - offset));

    return times;
}

juce::String WaveTrackPanel::getProgressText() const
{
    // Rounded half away from zero: 41.7 percent shows as 42.
    const auto percent = (int) std::round (thumbnail.getProportionComplete() * 100.0);
    return "(" + TRANS ("Computing waveform peaks") + " " + juce::String (percent) + "%...)";
}

void WaveTrackPanel::mouseMove (const juce::MouseEvent& e)
{
    // Mouse movement is passed to the hosting container when the panel is docked in one.
    if (container != nullptr)
        container->notifyPanelMouseMoved (e);
}

void WaveTrackPanel::mouseDown (const juce::MouseEvent& e)
{
    // The drag's anchor: the project time under the press and the offset at that moment.
    secondsAtMouseDown = secondsAtX (e.position.x);
    offsetAtMouseDown = project != nullptr ? project->instrumental.offset : 0.0;
}

void WaveTrackPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Dragging does nothing until the waveform is ready, so the offset cannot move while peaks are
    // loading.
    if (project == nullptr || ! isWaveformReady())
        return;

    // Offset is the anchor offset plus the time moved; pressing at 10.0 s with offset 1.0 and
    // dragging to 12.5 s gives 3.5.
    project->instrumental.offset = secondsAtX (e.position.x) - secondsAtMouseDown + offsetAtMouseDown;
    repaint();
}

void WaveTrackPanel::mouseUp (const juce::MouseEvent&)
{
    if (project == nullptr)
        return;

    const double offset = project->instrumental.offset;

    // A click that did not move the offset adds no record and does not notify the listener.
    if (offset == offsetAtMouseDown)
        return;

    if (editHistory != nullptr)
    {
        // The record carries both offsets so undo and redo can each restore one of them.
        auto* record = new InstrumentalEditingRecord (this);
        record->kind = InstrumentalEditingRecord::offset;
        record->offsetBefore = offsetAtMouseDown;
        record->offsetAfter = offset;
        editHistory->add (record);
    }

    // The listener hears the final offset once per finished drag, not on each mouse move.
    if (listener != nullptr)
        listener->instrumentalEdited (offset);
}

void WaveTrackPanel::undoEditingRecord (const EditingRecord& r) { restore (r, false); }
void WaveTrackPanel::redoEditingRecord (const EditingRecord& r) { restore (r, true); }

void WaveTrackPanel::restore (const EditingRecord& r, bool redo)
{
    auto* record = dynamic_cast<const InstrumentalEditingRecord*> (&r);

    // Records of another type or kind, or a panel without a project, are ignored.
    if (record == nullptr || record->kind != InstrumentalEditingRecord::offset || project == nullptr)
        return;

    // Redo takes the offset after the drag, undo the one before it.
    const double offset = redo ? record->offsetAfter : record->offsetBefore;
    project->instrumental.offset = offset;
    repaint();

    if (listener != nullptr)
        listener->instrumentalEdited (offset);
}
