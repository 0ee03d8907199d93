#include "tracks/WaveTrackPanel.h"

#include "model/EditHistory.h"
#include "pianoroll/DetachablePanelComponent.h"
#include "pianoroll/PianoRollLook.h"

namespace
{
    // Audio samples per thumbnail sample.
    constexpr int samplesPerThumbnailSample = 16;

    // Without application services (tests, tools) the panel keeps a format
    // manager and cache of its own.
    struct StandaloneAudio
    {
        StandaloneAudio() { formats.registerBasicFormats(); }
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache { 5 };
    };

    StandaloneAudio& standaloneAudio()
    {
        static StandaloneAudio standalone;
        return standalone;
    }

    juce::AudioFormatManager& formatManager()
    {
        if (auto* services = ApplicationServices::getInstance())
            return services->getFormatManager();

        return standaloneAudio().formats;
    }

    juce::AudioThumbnailCache& thumbnailCache()
    {
        if (auto* services = ApplicationServices::getInstance())
            return services->getThumbnailCache();

        return standaloneAudio().cache;
    }
}

WaveTrackPanel::WaveTrackPanel (Coordinator* c, Project* p, EditHistory* history)
    : CoordinatorBase (c),
      thumbnail (samplesPerThumbnailSample, formatManager(), thumbnailCache()),
      project (p), editHistory (history)
{
    startTimer (250);
}

WaveTrackPanel::~WaveTrackPanel()
{
    stopTimer();
    thumbnail.setSource (nullptr);
}

void WaveTrackPanel::setInstrumentalSource (juce::InputSource* source)
{
    thumbnail.setSource (source);
    waveformReady = false;
    repaint();
}

bool WaveTrackPanel::isWaveformReady() const
{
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
    return thumbnail.getTotalLength() + (project != nullptr ? project->instrumental.offset : 0.0);
}

double WaveTrackPanel::secondsAtX (double x) const
{
    const auto ticks = (juce::int64) ((x / coordinator->pixelsPerQuarter + coordinator->leftQuarter) * (double) ticksPerQuarterNote);
    return project != nullptr ? project->ticksToSeconds (ticks) : 0.0;
}

void WaveTrackPanel::timerCallback()
{
    if (! waveformReady)
    {
        waveformReady = thumbnail.isFullyLoaded();
        repaint();
    }
}

void WaveTrackPanel::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    const juce::Font font = look.interfaceFont();

    if (thumbnail.getNumChannels() == 0)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawFittedText (TRANS ("(No instrumental loaded.)"), getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    g.setColour (look.colour (ExtendedColourScheme::waveTrackPanelWaveform));
    const double offset = project != nullptr ? project->instrumental.offset : 0.0;
    const double start = secondsAtX (0.0) - offset;
    const double end = secondsAtX ((double) getWidth()) - offset;
    thumbnail.drawChannels (g, getLocalBounds(), start, end, 1.0f);

    if (! waveformReady)
    {
        const double proportion = juce::jlimit (0.0, 1.0, thumbnail.getProportionComplete());
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawFittedText ("(" + TRANS ("Computing waveform peaks") + " " + juce::String (juce::roundToInt (proportion * 100.0)) + "%...)",
                          getLocalBounds(), juce::Justification::centred, 1);
    }
}

void WaveTrackPanel::mouseMove (const juce::MouseEvent& e)
{
    if (container != nullptr)
        container->notifyPanelMouseMoved (e);
}

void WaveTrackPanel::mouseDown (const juce::MouseEvent& e)
{
    secondsAtMouseDown = secondsAtX (e.position.x);
    offsetAtMouseDown = project != nullptr ? project->instrumental.offset : 0.0;
}

void WaveTrackPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (project == nullptr || ! isWaveformReady())
        return;

    project->instrumental.offset = secondsAtX (e.position.x) - secondsAtMouseDown + offsetAtMouseDown;
    repaint();
}

void WaveTrackPanel::mouseUp (const juce::MouseEvent&)
{
    if (project == nullptr)
        return;

    const double offset = project->instrumental.offset;

    if (offset == offsetAtMouseDown)
        return;

    if (editHistory != nullptr)
    {
        auto* record = new InstrumentalEditingRecord (this);
        record->kind = InstrumentalEditingRecord::offset;
        record->offsetBefore = offsetAtMouseDown;
        record->offsetAfter = offset;
        editHistory->add (record);
    }

    if (listener != nullptr)
        listener->instrumentalEdited (offset);
}

void WaveTrackPanel::undoEditingRecord (const EditingRecord& r) { restore (r, false); }
void WaveTrackPanel::redoEditingRecord (const EditingRecord& r) { restore (r, true); }

void WaveTrackPanel::restore (const EditingRecord& r, bool redo)
{
    auto* record = dynamic_cast<const InstrumentalEditingRecord*> (&r);

    if (record == nullptr || record->kind != InstrumentalEditingRecord::offset || project == nullptr)
        return;

    const double offset = redo ? record->offsetAfter : record->offsetBefore;
    project->instrumental.offset = offset;
    repaint();

    if (listener != nullptr)
        listener->instrumentalEdited (offset);
}
