#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce
{
/** An audio thumbnail drawn along a time vector: instead of a start and an
    end time, the drawing takes the audio-file time of every pixel column, so
    a waveform can follow a musical time axis whose tempo changes.

    Level data: for each channel one (minimum, maximum) pair of signed 8-bit
    values per samplesPerThumbSample audio samples, read from the source on
    the thumbnail cache's time-slice thread or taken from the cache, and kept
    under the thumbnail's lock. The stored form is the framework thumbnail's
    ("jatm"), so the cache keeps these thumbnails like its own. */
class WarpedAudioThumbnail : public AudioThumbnailBase
{
public:
    WarpedAudioThumbnail (int samplesPerThumbSample, AudioFormatManager& formatManager,
                          AudioThumbnailCache& cache);
    ~WarpedAudioThumbnail() override;

    // One level pair: the lowest and highest sample of a stretch, x 127.
    struct MinMax
    {
        int8 minValue = 0;
        int8 maxValue = 0;
    };

    //==============================================================================
    void clear() override;
    bool setSource (InputSource* newSource) override;
    void setReader (AudioFormatReader* newReader, int64 hashCode) override;
    // Reads the stored form; false, with the thumbnail cleared, for data that
    // is not a whole, consistent thumbnail.
    bool loadFrom (InputStream& input) override;
    void saveTo (OutputStream& output) const override;

    int getNumChannels() const noexcept override;
    double getTotalLength() const noexcept override;
    bool isFullyLoaded() const noexcept override;
    int64 getNumSamplesFinished() const noexcept override;
    // Samples finished / total samples, within 0..1.
    double getProportionComplete() const noexcept;
    float getApproximatePeak() const override;
    void getApproximateMinMax (double startTime, double endTime, int channelIndex,
                               float& minValue, float& maxValue) const noexcept override;
    int64 getHashCode() const override;

    // The number of level pairs of a channel (0 outside the channels).
    int getNumLevelPairs (int channel) const;
    MinMax getLevelPair (int channel, int index) const;

    //==============================================================================
    /** Draws each channel in its own horizontal strip of the area: times[i]
        is the audio-file time in seconds at the strip's column i (the left
        edge of column i, so times needs width + 1 values). A column shows the
        peak range of all level pairs from its own time to the next column's;
        columns before the file's start or past its end stay empty. */
    void drawChannels (Graphics& g, const Rectangle<int>& area, const Array<float>& times,
                       float verticalZoomFactor);
    void drawChannel (Graphics& g, const Rectangle<int>& area, const Array<float>& times,
                      int channelNum, float verticalZoomFactor);

    // The framework's form: a linear time vector from start to end.
    void drawChannel (Graphics& g, const Rectangle<int>& area, double startTimeSeconds,
                      double endTimeSeconds, int channelNum, float verticalZoomFactor) override;
    void drawChannels (Graphics& g, const Rectangle<int>& area, double startTimeSeconds,
                       double endTimeSeconds, float verticalZoomFactor) override;

    //==============================================================================
    void reset (int numChannels, double sampleRate, int64 totalSamplesInSource) override;
    void addBlock (int64 sampleNumberInSource, const AudioBuffer<float>& newData,
                   int startOffsetInBuffer, int numSamples) override;

    class LevelDataSource;

private:
    void clearLevelData();
    bool startLoading (std::unique_ptr<LevelDataSource> newSource);
    void drawStrip (Graphics& g, const Rectangle<int>& area, const Array<float>& times, int channel,
                    float verticalZoomFactor) const;
    // Writes the level pairs of numSamples samples starting at sampleNumber
    // (under the lock).
    void addLevels (int64 sampleNumber, const AudioBuffer<float>& data, int offset, int numSamples);
    static Array<float> linearTimes (int width, double start, double end);

    AudioFormatManager& formatManager;
    AudioThumbnailCache& cache;
    std::unique_ptr<LevelDataSource> source;
    std::vector<std::vector<MinMax>> channels;
    const int requestedSamplesPerThumbSample;
    int samplesPerThumbSample;
    std::atomic<int64> totalSamples { 0 };
    std::atomic<int64> numSamplesFinished { 0 };
    std::atomic<int> numChannels { 0 };
    std::atomic<double> sampleRate { 0.0 };
    CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarpedAudioThumbnail)
};
}
