/*
 * Builds per-channel (minimum, maximum) level pairs from audio and draws them one pixel column at
 * a time from a vector of file times. setSource and setReader wrap the audio in a LevelDataSource
 * and pass it to startLoading. startLoading clears the thumbnail and tries the cache first.
 * Otherwise it opens the reader, sizes the channel arrays and registers the source on the cache's
 * time-slice thread, whose slices feed addLevels under the lock until the finished data is stored
 * back in the cache. reset and addBlock let a caller push audio directly, and loadFrom and saveTo
 * convert to and from the "jatm" stored form.
 */
#include "tracks/WarpedAudioThumbnail.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// Bounds of what a stored thumbnail may claim.
constexpr int maxStoredChannels = 256;
constexpr int maxSamplesPerThumbSample = 1 << 20;
constexpr int maxSampleRate = 10'000'000;
// Used instead of the byte check when the stream cannot tell how many bytes remain; it caps the
// claimed pair count.
constexpr int64 maxThumbnailSamplesOfUnknownStream = 1 << 26;

// Scales a sample to a level and clamps it, e.g. 0.5 → 63.5 → 64, and 1.5 → 190.5 → 191 → 127;
// -1.2 → -152 → -128.
int8 toLevel (float v) noexcept
{
    return (int8) jlimit (-128, 127, roundToInt (v * 127.0f));
}
}

//==============================================================================
/** Reads the source's audio in slices on the cache's time-slice thread and
    turns it into level pairs. */
class WarpedAudioThumbnail::LevelDataSource : public TimeSliceClient
{
public:
    // Takes ownership of the reader; the hash is the caller's and becomes the cache key.
    LevelDataSource (WarpedAudioThumbnail& o, AudioFormatReader* r, int64 hash)
        : hashCode (hash), owner (o), reader (r)
    {
    }

    // Takes ownership of the source; a null source gives hash 0.
    LevelDataSource (WarpedAudioThumbnail& o, InputSource* s)
        : hashCode (s != nullptr ? s->hashCode() : 0), owner (o), inputSource (s)
    {
    }

    // Opens the reader when there is none yet (a source); false when the
    // audio cannot be read.
    bool open()
    {
        // Only a source-built instance lacks a reader; if the format manager cannot create one,
        // the reader stays null and open fails.
        if (reader == nullptr && inputSource != nullptr)
            if (auto* stream = inputSource->createInputStream())
                reader.reset (owner.formatManager.createReaderFor (std::unique_ptr<InputStream> (stream)));

        // A reader with no channels or no sample rate counts as unreadable too.
        return reader != nullptr && reader->numChannels > 0 && reader->sampleRate > 0;
    }

    AudioFormatReader* getReader() const noexcept { return reader.get(); }

    // Returning -1 puts this client to sleep on the thread until woken; returning 0 asks to be
    // called again as soon as possible.
    int useTimeSlice() override
    {
        if (reader == nullptr)
            return -1;

        // Progress lives in the owner's atomics, so each slice resumes where the previous one
        // ended.
        const int64 total = owner.totalSamples.load();
        const int64 start = owner.numSamplesFinished.load();

        if (start >= total)
        {
            finish();
            return -1;
        }

        // Reads at most 65536 samples per slice, e.g. total 100000 with 65536 done gives n =
        // 34464, after which loading finishes.
        const int n = (int) jmin ((int64) 65536, total - start);
        // Reallocation is avoided, so the buffer's memory is reused from slice to slice.
        buffer.setSize ((int) reader->numChannels, n, false, false, true);
        reader->read (&buffer, 0, n, start, true, true);

        {
            // The lock is held only while levels are written, not during the disk read above.
            const ScopedLock sl (owner.lock);
            owner.addLevels (start, buffer, 0, n);
        }

        // Progress advances only after the levels are in place, so a reader of numSamplesFinished
        // never sees samples whose pairs are not yet written.
        owner.numSamplesFinished = start + n;
        owner.sendChangeMessage();

        if (start + n >= total)
        {
            finish();
            return -1;
        }

        return 0;
    }

    const int64 hashCode;

private:
    // Releases the reader and hands the whole thumbnail to the cache under the hash, so a later
    // load of the same hash can come from the cache.
    void finish()
    {
        reader.reset();
        owner.cache.storeThumb (owner, hashCode);
        owner.sendChangeMessage();
    }

    WarpedAudioThumbnail& owner;
    std::unique_ptr<InputSource> inputSource;
    std::unique_ptr<AudioFormatReader> reader;
    AudioBuffer<float> buffer;
};

//==============================================================================
WarpedAudioThumbnail::WarpedAudioThumbnail (int samplesPerThumb, AudioFormatManager& formats,
                                            AudioThumbnailCache& thumbnailCache)
    : formatManager (formats), cache (thumbnailCache), requestedSamplesPerThumbSample (jmax (1, samplesPerThumb)),
      samplesPerThumbSample (requestedSamplesPerThumbSample)
{
}

// clear() unregisters the source from the time-slice thread before the members are destroyed.
WarpedAudioThumbnail::~WarpedAudioThumbnail()
{
    clear();
}

// Leaves the source and samplesPerThumbSample untouched; only the level data and counters are
// reset.
void WarpedAudioThumbnail::clearLevelData()
{
    const ScopedLock sl (lock);
    channels.clear();
    numChannels = 0;
    totalSamples = 0;
    numSamplesFinished = 0;
    sampleRate = 0.0;
}

void WarpedAudioThumbnail::clear()
{
    // The reading slice in progress, if any, ends before the source goes.
    if (source != nullptr)
        cache.getTimeSliceThread().removeTimeSliceClient (source.get());

    // The source is destroyed only after it has been removed from the thread.
    source.reset();
    clearLevelData();
    sendChangeMessage();
}

bool WarpedAudioThumbnail::startLoading (std::unique_ptr<LevelDataSource> newSource)
{
    clear();

    if (newSource == nullptr)
        return false;

    // Cached data is used only when complete; the source is kept but never registered on the
    // thread, so getHashCode still reports its hash.
    if (cache.loadThumb (*this, newSource->hashCode) && isFullyLoaded())
    {
        source = std::move (newSource);
        sendChangeMessage();
        return true;
    }

    // A partial or failed cache load is discarded, and reading restarts from sample 0.
    clearLevelData();

    // The reader is opened here, so the thumbnail knows its channels, rate
    // and length before the first slice is read.
    if (! newSource->open())
        return false;

    {
        auto& r = *newSource->getReader();
        const ScopedLock sl (lock);
        // Restored from the requested value, because loadFrom may have set a different stored
        // value.
        samplesPerThumbSample = requestedSamplesPerThumbSample;
        numChannels = (int) r.numChannels;
        sampleRate = r.sampleRate;
        totalSamples = jmax ((int64) 0, r.lengthInSamples);
        numSamplesFinished = 0;
        // Ceiling division, e.g. 1000 samples at 256 per pair → (1000 + 255) / 256 = 4 pairs.
        const auto pairs = (size_t) ((totalSamples.load() + samplesPerThumbSample - 1) / samplesPerThumbSample);
        channels.assign ((size_t) numChannels.load(), std::vector<MinMax> (pairs));
    }

    source = std::move (newSource);
    // Registered only after the arrays are sized and the source is owned, so the first slice finds
    // everything ready.
    cache.getTimeSliceThread().addTimeSliceClient (source.get());
    sendChangeMessage();
    return true;
}

bool WarpedAudioThumbnail::setSource (InputSource* newSource)
{
    // With a null source, startLoading just clears and returns false.
    return startLoading (newSource != nullptr ? std::make_unique<LevelDataSource> (*this, newSource) : nullptr);
}

void WarpedAudioThumbnail::setReader (AudioFormatReader* newReader, int64 hashCode)
{
    // The result of startLoading is dropped; on failure the thumbnail stays cleared.
    startLoading (newReader != nullptr ? std::make_unique<LevelDataSource> (*this, newReader, hashCode) : nullptr);
}

//==============================================================================
bool WarpedAudioThumbnail::loadFrom (InputStream& rawInput)
{
    // The buffer may read up to 4096 bytes ahead of the raw stream, which is why the size check
    // below allows that much slack.
    BufferedInputStream input (rawInput, 4096);
    char magic[4] = {};

    if (input.read (magic, 4) != 4 || memcmp (magic, "jatm", 4) != 0)
        return false;

    // Header order: samples per pair, total, finished, pair count, channels, rate, then 16
    // reserved bytes, matching what saveTo writes.
    const int spts = input.readInt();
    const int64 total = input.readInt64();
    const int64 finished = input.readInt64();
    const int storedPairs = input.readInt();
    const int nch = input.readInt();
    // Without channels there is no level data, whatever the count says.
    const int pairs = nch == 0 ? 0 : storedPairs;
    const int rate = input.readInt();
    input.skipNextBytes (16);

    auto invalid = [this]
    {
        clearLevelData();
        return false;
    };

    // Every count is checked before anything is allocated for it.
    if (spts < 1 || spts > maxSamplesPerThumbSample || nch < 0 || nch > maxStoredChannels
        || rate < 1 || rate > maxSampleRate || pairs < 0 || total < 0 || finished < 0 || finished > total)
        return invalid();
    // Finished may run past the samples the pairs cover by at most one pair, e.g. 4 pairs of 256
    // allow finished up to 1280.
    if (finished > (int64) pairs * spts + spts)
        return invalid();

    // Two bytes (minimum, maximum) per pair per channel.
    const int64 bytes = (int64) pairs * nch * 2;
    const int64 remaining = rawInput.getNumBytesRemaining();

    if (remaining >= 0 ? bytes > remaining + 4096 : pairs > maxThumbnailSamplesOfUnknownStream)
        return invalid();

    // Data is built in a local and moved in under the lock only once every byte has been read.
    std::vector<std::vector<MinMax>> data ((size_t) nch, std::vector<MinMax> ((size_t) pairs));

    // Pairs are interleaved: pair i of every channel, then pair i + 1, in the same order saveTo
    // writes them.
    for (int i = 0; i < pairs; ++i)
    {
        for (int c = 0; c < nch; ++c)
        {
            int8 v[2];

            if (input.read (v, 2) != 2)
                return invalid();

            data[(size_t) c][(size_t) i] = { v[0], v[1] };
        }
    }

    const ScopedLock sl (lock);
    channels = std::move (data);
    samplesPerThumbSample = spts;
    totalSamples = total;
    numSamplesFinished = finished;
    numChannels = nch;
    sampleRate = (double) rate;
    return true;
}

void WarpedAudioThumbnail::saveTo (OutputStream& output) const
{
    const ScopedLock sl (lock);
    // Every writer here keeps all channels the same length, so the first channel's size is the
    // pair count.
    const int pairs = channels.empty() ? 0 : (int) channels.front().size();
    const int nch = (int) channels.size();

    output.write ("jatm", 4);
    output.writeInt (samplesPerThumbSample);
    output.writeInt64 (totalSamples.load());
    output.writeInt64 (numSamplesFinished.load());
    output.writeInt (pairs);
    output.writeInt (nch);
    // The rate is stored as an integer, e.g. 44100.5 is written as 44100.
    output.writeInt ((int) sampleRate.load());
    // Sixteen reserved zero bytes, which loadFrom skips.
    output.writeInt64 (0);
    output.writeInt64 (0);

    for (int i = 0; i < pairs; ++i)
        for (int c = 0; c < nch; ++c)
        {
            const auto& p = channels[(size_t) c][(size_t) i];
            const int8 v[2] = { p.minValue, p.maxValue };
            output.write (v, 2);
        }
}

//==============================================================================
int WarpedAudioThumbnail::getNumChannels() const noexcept
{
    return numChannels.load();
}

double WarpedAudioThumbnail::getTotalLength() const noexcept
{
    const double rate = sampleRate.load();
    return rate > 0 ? (double) totalSamples.load() / rate : 0.0;
}

bool WarpedAudioThumbnail::isFullyLoaded() const noexcept
{
    // Within 16 samples of the end counts as loaded, so a source of 16 or fewer samples is loaded
    // at once.
    return numSamplesFinished.load() >= totalSamples.load() - 16;
}

int64 WarpedAudioThumbnail::getNumSamplesFinished() const noexcept
{
    return numSamplesFinished.load();
}

double WarpedAudioThumbnail::getProportionComplete() const noexcept
{
    // The jmax guards against division by zero, so an empty thumbnail reports 0.
    return jlimit (0.0, 1.0, (double) numSamplesFinished.load() / (double) jmax ((int64) 1, totalSamples.load()));
}

float WarpedAudioThumbnail::getApproximatePeak() const
{
    const ScopedLock sl (lock);
    int peak = 0;

    for (auto& channel : channels)
        for (auto& p : channel)
            peak = jmax (peak, std::abs ((int) p.minValue), std::abs ((int) p.maxValue));

    // A level of 127 gives 1.0; a minimum of -128 gives 128/127, which is clamped to 1.
    return jlimit (0.0f, 1.0f, (float) peak / 127.0f);
}

void WarpedAudioThumbnail::getApproximateMinMax (double startTime, double endTime, int channelIndex,
                                                 float& minValue, float& maxValue) const noexcept
{
    const ScopedLock sl (lock);
    minValue = maxValue = 0.0f;

    if (! isPositiveAndBelow (channelIndex, (int) channels.size()))
        return;

    const auto& channel = channels[(size_t) channelIndex];
    // Pairs per second, e.g. 44100 / 256 ≈ 172.27.
    const double k = sampleRate.load() / samplesPerThumbSample;
    const auto size = (double) channel.size();
    // Pair positions held within the data before they become integers (the
    // times may be anything).
    auto toPosition = [size] (double p) { return p >= size ? (int64) size : p > 0 ? (int64) p : (int64) 0; };
    // Floor at the start and ceiling at the end include partial pairs, e.g. 0.01 s to 0.02 s at k
    // = 172.27 gives first 1 and last 4, so pairs 1 to 3.
    const auto first = toPosition (std::floor (startTime * k));
    const auto last = toPosition (std::ceil (endTime * k));
    int mn = 127, mx = -128;

    for (auto i = first; i < last; ++i)
    {
        mn = jmin (mn, (int) channel[(size_t) i].minValue);
        mx = jmax (mx, (int) channel[(size_t) i].maxValue);
    }

    // When the range holds no pairs (first >= last), the outputs stay 0.
    if (mx >= mn)
    {
        minValue = (float) mn / 127.0f;
        maxValue = (float) mx / 127.0f;
    }
}

int64 WarpedAudioThumbnail::getHashCode() const
{
    // Without a source the hash is 0, including after loading that failed.
    return source != nullptr ? source->hashCode : 0;
}

int WarpedAudioThumbnail::getNumLevelPairs (int channel) const
{
    const ScopedLock sl (lock);
    return isPositiveAndBelow (channel, (int) channels.size()) ? (int) channels[(size_t) channel].size() : 0;
}

WarpedAudioThumbnail::MinMax WarpedAudioThumbnail::getLevelPair (int channel, int index) const
{
    const ScopedLock sl (lock);

    if (isPositiveAndBelow (channel, (int) channels.size())
        && isPositiveAndBelow (index, (int) channels[(size_t) channel].size()))
        return channels[(size_t) channel][(size_t) index];

    // Outside the data, a zero pair is returned.
    return {};
}

//==============================================================================
void WarpedAudioThumbnail::reset (int newNumChannels, double newSampleRate, int64 totalSamplesInSource)
{
    // For callers that feed audio through addBlock themselves; no source is registered, so nothing
    // reads in the background.
    clear();
    const ScopedLock sl (lock);
    samplesPerThumbSample = requestedSamplesPerThumbSample;
    numChannels = jmax (0, newNumChannels);
    sampleRate = newSampleRate;
    totalSamples = jmax ((int64) 0, totalSamplesInSource);
    const auto pairs = (size_t) ((totalSamples.load() + samplesPerThumbSample - 1) / samplesPerThumbSample);
    channels.assign ((size_t) numChannels.load(), std::vector<MinMax> (pairs));
}

void WarpedAudioThumbnail::addBlock (int64 sampleNumberInSource, const AudioBuffer<float>& newData,
                                     int startOffsetInBuffer, int numSamples)
{
    {
        const ScopedLock sl (lock);
        addLevels (sampleNumberInSource, newData, startOffsetInBuffer, numSamples);
    }

    // jmax keeps progress from moving back when blocks arrive out of order.
    numSamplesFinished = jmax (numSamplesFinished.load(), sampleNumberInSource + numSamples);
    sendChangeMessage();
}

void WarpedAudioThumbnail::addLevels (int64 sampleNumber, const AudioBuffer<float>& data, int offset, int numSamples)
{
    // A block with a negative position, no samples or a range outside the buffer is ignored.
    if (sampleNumber < 0 || numSamples <= 0 || offset < 0 || offset + numSamples > data.getNumSamples())
        return;

    const int spts = samplesPerThumbSample;
    // Channels grow when a block reaches past their size, e.g. when the declared total was too
    // small.
    const auto neededPairs = (size_t) ((sampleNumber + numSamples + spts - 1) / spts);

    for (int c = 0; c < (int) channels.size(); ++c)
    {
        auto& channel = channels[(size_t) c];

        if (channel.size() < neededPairs)
            channel.resize (neededPairs);

        // A buffer with fewer channels feeds the remaining thumbnail channels from its last
        // channel, e.g. mono audio fills both stereo channels.
        const float* samples = data.getReadPointer (jmin (c, data.getNumChannels() - 1), offset);

        for (int i = 0; i < numSamples;)
        {
            const int64 s = sampleNumber + i;
            const auto pair = (size_t) (s / spts);
            // Each stretch stops at a pair boundary, e.g. with 256 samples per pair, s = 300 gives
            // at most 212 samples, ending pair 1 at sample 511.
            const int n = (int) jmin ((int64) (numSamples - i), (int64) spts - s % spts);
            auto range = FloatVectorOperations::findMinAndMax (samples + i, n);
            MinMax level { toLevel (range.getStart()), toLevel (range.getEnd()) };

            // A stretch that continues a pair begun by an earlier block joins it.
            if (s % spts != 0)
            {
                level.minValue = jmin (level.minValue, channel[pair].minValue);
                level.maxValue = jmax (level.maxValue, channel[pair].maxValue);
            }

            // A stretch starting on a boundary replaces whatever the pair held before.
            channel[pair] = level;
            i += n;
        }
    }
}

//==============================================================================
Array<float> WarpedAudioThumbnail::linearTimes (int width, double start, double end)
{
    // Returns width + 1 evenly spaced times, e.g. width 4 from 0 to 2 s gives 0, 0.5, 1, 1.5, 2;
    // width 0 gives just the start.
    Array<float> times;
    const int w = jmax (0, width);

    for (int i = 0; i <= w; ++i)
        times.add ((float) (w > 0 ? i * (end - start) / w + start : start));

    return times;
}

void WarpedAudioThumbnail::drawChannels (Graphics& g, const Rectangle<int>& area, const Array<float>& times,
                                         float verticalZoomFactor)
{
    const ScopedLock sl (lock);
    const int n = (int) channels.size();

    for (int i = 0; i < n; ++i)
    {
        // Integer division makes the strips tile the area exactly, e.g. height 101 with two
        // channels gives rows 0–50 and 50–101.
        const int y0 = area.getY() + area.getHeight() * i / n;
        const int y1 = area.getY() + area.getHeight() * (i + 1) / n;
        drawStrip (g, { area.getX(), y0, area.getWidth(), y1 - y0 }, times, i, verticalZoomFactor);
    }
}

void WarpedAudioThumbnail::drawChannel (Graphics& g, const Rectangle<int>& area, const Array<float>& times,
                                        int channelNum, float verticalZoomFactor)
{
    // drawStrip does not lock, so both drawing entry points take the lock before calling it.
    const ScopedLock sl (lock);
    drawStrip (g, area, times, channelNum, verticalZoomFactor);
}

void WarpedAudioThumbnail::drawChannel (Graphics& g, const Rectangle<int>& area, double startTimeSeconds,
                                        double endTimeSeconds, int channelNum, float verticalZoomFactor)
{
    drawChannel (g, area, linearTimes (area.getWidth(), startTimeSeconds, endTimeSeconds), channelNum,
                 verticalZoomFactor);
}

void WarpedAudioThumbnail::drawChannels (Graphics& g, const Rectangle<int>& area, double startTimeSeconds,
                                         double endTimeSeconds, float verticalZoomFactor)
{
    drawChannels (g, area, linearTimes (area.getWidth(), startTimeSeconds, endTimeSeconds), verticalZoomFactor);
}

void WarpedAudioThumbnail::drawStrip (Graphics& g, const Rectangle<int>& area, const Array<float>& times,
                                      int channel, float verticalZoomFactor) const
{
    if (! isPositiveAndBelow (channel, (int) channels.size()))
        return;

    // Only columns inside the clip region are computed.
    const auto visible = g.getClipBounds().getIntersection (area);

    if (visible.getWidth() <= 0 || visible.getHeight() <= 0)
        return;

    const auto& levels = channels[(size_t) channel];
    const int64 numPairs = (int64) levels.size();
    const auto topY = (float) area.getY();
    const auto bottomY = (float) area.getBottom();
    const float midY = (topY + bottomY) * 0.5f;
    // One level unit is 1/256 of the strip height times the zoom, e.g. height 100 at zoom 1 puts
    // level 127 about 49.6 px above the middle.
    const float vscale = (bottomY - topY) * verticalZoomFactor / 256.0f;
    const double k = sampleRate.load() / samplesPerThumbSample;
    RectangleList<float> rects;

    for (int c = visible.getX(); c < visible.getRight(); ++c)
    {
        const int i = c - area.getX();

        // A time vector shorter than width + 1 leaves the remaining columns empty.
        if (i + 1 >= times.size())
            break;

        // Each column's time is rounded to the nearest pair index.
        const double s0d = std::nearbyint ((double) times.getUnchecked (i) * k);
        const double s1d = std::nearbyint ((double) times.getUnchecked (i + 1) * k);

        // Negative times lie before the file; a column whose next time is
        // not later (or not a number) covers no level pair.
        if (! (s0d >= 0) || s0d >= (double) numPairs || ! (s1d >= s0d))
            continue;

        const auto s0 = (int64) s0d;
        // The end is clamped to the last pair, so a column running past the file's end still shows
        // its final pairs.
        const auto last = s1d >= (double) (numPairs - 1) ? numPairs - 1 : (int64) s1d;

        if (s0 > last)
            continue;

        int mn = 127, mx = -128;

        for (auto p = s0; p <= last; ++p)
        {
            mn = jmin (mn, (int) levels[(size_t) p].minValue);
            mx = jmax (mx, (int) levels[(size_t) p].maxValue);
        }

        // A column whose minimum and maximum are equal draws nothing.
        if (mx <= mn)
            continue;

        // The bar is widened by 0.3 px at each end, then clamped to the strip.
        const float top = jmax (midY - (float) mx * vscale - 0.3f, topY);
        const float bottom = jmin (midY - (float) mn * vscale + 0.3f, bottomY);

        if (bottom - top > 0)
            rects.addWithoutMerging ({ (float) c, top, 1.0f, bottom - top });
    }

    // All columns are filled in a single call.
    g.fillRectList (rects);
}
}

