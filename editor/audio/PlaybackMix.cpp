/*
 * Mixes one audio-thread block from the enabled tracks, the instrumental and two ramped master
 * gains. process first checks that every unfinished track can cover the block, then hands
 * prepared-size chunks to mixChunk, marks the status channel and decides whether playback has
 * ended. The master factors cross threads through relaxed atomics, which process turns into ramp
 * targets.
 */
#include "audio/PlaybackMix.h"

#include <cmath>

float PlaybackMix::masterFactor (double decibels, bool muted) noexcept
{
    // The negated comparison also sends NaN to silence. For example, -6 dB gives 10^(-0.3), about
    // 0.501, and 0 dB gives 1.
    if (muted || ! (decibels > -100.0))
        return 0.0f;

    return (float) std::pow (10.0, decibels * 0.05);
}

void PlaybackMix::setMasterGains (const ProjectMixer& mixer) noexcept
{
    vocalFactor.store (masterFactor (mixer.gainVocalMasterDecibel, mixer.vocalMasterMuted), std::memory_order_relaxed);
    instrumentalFactor.store (masterFactor (mixer.gainInstrumentalDecibel, mixer.instrumentalMuted), std::memory_order_relaxed);
}

void PlaybackMix::prepare (int samplesPerBlockExpected, double sampleRate)
{
    capacity = juce::jmax (1, samplesPerBlockExpected);
    trackBlock.setSize (2, capacity);
    instrumentalBlock.setSize (2, capacity);
    vocalGains.assign ((size_t) capacity, 0.0f);
    instrumentalGains.assign ((size_t) capacity, 0.0f);

    for (auto* ramp : { &vocalRamp, &instrumentalRamp })
    {
        ramp->reset (sampleRate, rampSeconds);
        ramp->setCurrentAndTargetValue (0.0f);
    }

    playbackEnded.store (false);
}

PlaybackMix::Result PlaybackMix::process (const juce::AudioSourceChannelInfo& output,
                                          const juce::Array<PlaybackTrack*>& tracks,
                                          juce::AudioSource* instrumental,
                                          bool instrumentalStillPlaying)
{
    const int n = output.numSamples;
    Result result;

    // Retargeted every block, so a change of master gain glides over rampSeconds instead of
    // jumping.
    vocalRamp.setTargetValue (getVocalFactor());
    instrumentalRamp.setTargetValue (getInstrumentalFactor());

    // Readiness: a track is short when it is resetting or has less than the
    // block rendered. A finished track with a remainder is not short of
    // anything: its remainder is played padded with silence.
    for (auto* track : tracks)
    {
        if (track == nullptr || ! track->isEngineOn())
            continue;

        const bool short_ = track->isResetting() || track->getSamplesAvailable() < n;

        if (short_ && ! track->isFinished())
        {
            result.underRun = true;
            break;
        }
    }

    // A capacity of 0 means prepare has not run, and it is reported as an under-run too. Skipping
    // n keeps the ramps on schedule as if the silent block had played.
    if (result.underRun || capacity == 0)
    {
        // The block keeps the caller's silence; the ramps go on.
        vocalRamp.skip (n);
        instrumentalRamp.skip (n);
        result.underRun = true;
        return result;
    }

    // Blocks larger than prepared are mixed in pieces of the prepared size.
    for (int offset = 0; offset < n; offset += capacity)
        mixChunk (output, offset, juce::jmin (capacity, n - offset), tracks, instrumental);

    // Reached after the chunk loop; for example, 1200 samples at a capacity of 512 are mixed as
    // 512, 512 and 176.
    const int numChannels = output.buffer->getNumChannels();

    // Written after mixChunk, whose vocal gain skips this channel, so the 1.0 stays unscaled; with
    // 33 channels it lands on channel 32.
    if (numChannels > 2 && (numChannels & 1) != 0 && n > 0)
        output.buffer->setSample (numChannels - 1, output.startSample, 1.0f);

    // Ended: every enabled track finished with nothing left to play.
    result.allFinished = true;

    for (auto* track : tracks)
    {
        // A track still counts as playing unless it is finished and has nothing left, either
        // because it is resetting or because no samples are available. With no enabled track, the
        // flag stays true.
        if (track != nullptr && track->isEngineOn()
            && ! (track->isFinished() && (track->isResetting() || track->getSamplesAvailable() <= 0)))
        {
            result.allFinished = false;
            break;
        }
    }

    if (result.allFinished && (instrumental == nullptr || ! instrumentalStillPlaying))
        playbackEnded.store (true);

    return result;
}

void PlaybackMix::mixChunk (const juce::AudioSourceChannelInfo& output, int offset, int length,
                            const juce::Array<PlaybackTrack*>& tracks, juce::AudioSource* instrumental)
{
    auto& out = *output.buffer;
    const int numChannels = out.getNumChannels();
    const int start = output.startSample + offset;
    const int mainChannels = juce::jmin (2, numChannels);

    // The index k is the stem number. With 33 output channels, tracks 0 to 14 get stems on
    // channels 2 to 31, and later tracks reach only the main pair.
    for (int k = 0; k < tracks.size(); ++k)
    {
        auto* track = tracks.getUnchecked (k);

        if (track == nullptr || ! track->isEngineOn())
            continue;

        trackBlock.clear();
        track->fillBlock (juce::AudioSourceChannelInfo (&trackBlock, 0, length));

        for (int ch = 0; ch < mainChannels; ++ch)
            out.addFrom (ch, start, trackBlock, ch, 0, length);

        if (numChannels >= 2 * k + 4)
            for (int ch = 0; ch < 2; ++ch)
                out.addFrom (2 * k + 2 + ch, start, trackBlock, ch, 0, length);
    }

    // The vocal master gain, on every channel but the status channel.
    for (int i = 0; i < length; ++i)
        vocalGains[(size_t) i] = vocalRamp.getNextValue();

    const int statusChannel = numChannels > 2 && (numChannels & 1) != 0 ? numChannels - 1 : -1;

    // Scales the main pair and every stem, so stems carry the vocal master gain, while the
    // instrumental, added afterwards, does not.
    for (int ch = 0; ch < numChannels; ++ch)
        if (ch != statusChannel)
            juce::FloatVectorOperations::multiply (out.getWritePointer (ch, start), vocalGains.data(), length);

    // The ramps advance one value per sample across chunks, so a block split into pieces still
    // gets one continuous fade.
    for (int i = 0; i < length; ++i)
        instrumentalGains[(size_t) i] = instrumentalRamp.getNextValue();

    if (instrumental != nullptr)
    {
        instrumentalBlock.clear();
        instrumental->getNextAudioBlock (juce::AudioSourceChannelInfo (&instrumentalBlock, 0, length));

        for (int ch = 0; ch < mainChannels; ++ch)
        {
            auto* src = instrumentalBlock.getWritePointer (ch);
            // Scaled in the work block before it is added, so the instrumental reaches only the
            // main pair, at its own gain.
            juce::FloatVectorOperations::multiply (src, instrumentalGains.data(), length);
            out.addFrom (ch, start, src, length);
        }
    }
}
