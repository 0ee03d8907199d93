// The note preview on Debian's TimGM6mb sound font, rendered into buffers as
// the audio device would pull it: the pitch (Praat and a numpy spectrum),
// the one-second release, one note at a time, the volume, and which sound
// font file is loaded.
#include "editor/GuiTestEnvironment.h"
#include "editor/audio/AudioMeasure.h"

#include "audio/PreviewSource.h"
#include "support/pyref.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace PreviewSourceTest_cpp
{

namespace
{
    constexpr int block = 512;

    juce::File generalMidiFont() { return PreviewSource::defaultSoundFont(); }

    // The index of the first preset whose name holds text (-1: none).
    int subsoundNamed (const juce::String& text)
    {
        const auto presets = SoundFontSampler::listPresets (generalMidiFont());

        for (int i = 0; i < presets.size(); ++i)
            if (presets[i].name.containsIgnoreCase (text))
                return i;

        return -1;
    }

    // Pulls seconds of mono audio in blocks; at is called before each block
    // with the time it starts at.
    std::vector<float> pull (PreviewSource& source, double rate, double seconds,
                             const std::function<void (double)>& at = {})
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, block);
        const int total = (int) std::lround (seconds * rate);

        for (int done = 0; done < total; done += block)
        {
            if (at != nullptr)
                at (done / rate);

            buffer.clear();
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        return out;
    }

    // RMS of [t0, t1) seconds.
    double rms (const std::vector<float>& x, double rate, double t0, double t1)
    {
        double sum = 0.0;
        const auto a = (size_t) (t0 * rate), b = std::min (x.size(), (size_t) (t1 * rate));

        for (size_t i = a; i < b; ++i)
            sum += (double) x[i] * x[i];

        return b > a ? std::sqrt (sum / (double) (b - a)) : 0.0;
    }

    // Praat's median pitch over [t0, t1) of mono audio at the rate.
    double praatPitch (const std::vector<float>& x, double rate, double t0, double t1, const juce::File& folder)
    {
        const auto wav = folder.getChildFile ("preview.wav");
        wav.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (wav.createOutputStream());
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 24, {}, 0));

        if (writer == nullptr)
        {
            ADD_FAILURE() << "cannot write " << wav.getFullPathName();
            return 0.0;
        }

        stream.release();
        const float* channels[] = { x.data() };
        writer->writeFromFloatArrays (channels, 1, (int) x.size());
        writer.reset();
        const auto m = audiomeasure::measure (wav, { { t0, t1 } });
        return m.intervals.empty() ? 0.0 : m.intervals[0].f0;
    }

    // numpy: the frequency of the strongest partial between lo and hi Hz
    // over [t0, t1) (Hann window, parabolic interpolation).
    double spectralPeak (const std::vector<float>& x, double rate, double t0, double t1, double lo, double hi)
    {
        const auto a = (size_t) (t0 * rate), b = (size_t) (t1 * rate);
        const auto out = pyref_run (
            "x, p = inputs\n"
            "rate, lo, hi = p\n"
            "w = x * np.hanning(len(x))\n"
            "n = 1 << 18\n"
            "s = np.abs(np.fft.rfft(w, n))\n"
            "f = np.fft.rfftfreq(n, 1.0 / rate)\n"
            "band = np.where((f >= lo) & (f <= hi))[0]\n"
            "k = band[np.argmax(s[band])]\n"
            "y0, y1, y2 = np.log(s[k - 1:k + 2] + 1e-30)\n"
            "d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2)\n"
            "outputs = [[(k + d) * rate / n]]",
            { PyArray (x.begin() + (long) a, x.begin() + (long) b), PyArray { rate, lo, hi } });
        return out.empty() ? 0.0 : out[0][0];
    }

    double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }

    class PreviewTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! generalMidiFont().existsAsFile())
                GTEST_SKIP() << "timgm6mb-soundfont is not installed (tools/setup.sh)";

            // The General MIDI reed organ: its lowest partial is its pitch
            // (the drawbar and church organs add a 16-foot octave below).
            organ = subsoundNamed ("Reed Organ");
            ASSERT_GE (organ, 0);
        }

        lirenta::test::ScopedApplicationFolder appFolder;
        int organ = -1;
    };
}

// The subsound index counts presets in (bank, program) order.
TEST_F (PreviewTest, SubsoundIndexFollowsBankAndProgram)
{
    const auto presets = SoundFontSampler::listPresets (generalMidiFont());
    ASSERT_GT (presets.size(), 128);

    for (int i = 1; i < presets.size(); ++i)
    {
        const auto& a = presets.getReference (i - 1);
        const auto& b = presets.getReference (i);
        EXPECT_TRUE (a.bank < b.bank || (a.bank == b.bank && a.program < b.program)) << i;
    }

    // General MIDI: bank 0, program 20 is the reed organ.
    EXPECT_EQ (presets[organ].bank, 0);
    EXPECT_EQ (presets[organ].program, 20);
    EXPECT_TRUE (SoundFontSampler::listPresets (appFolder.getChildFile ("none.sf2")).isEmpty());
}

// An organ A4 held for two seconds at the device's rate: 440 Hz within 20
// cents, steady until one second, then released.
TEST_F (PreviewTest, HeldOrganNoteSingsA4AndReleasesAfterOneSecond)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        PreviewSource preview;
        preview.loadSoundFont (generalMidiFont(), organ);
        preview.prepareToPlay (block, rate);
        preview.noteOn (69, 0.5f);
        const auto audio = pull (preview, rate, 2.0);

        EXPECT_NEAR (cents (praatPitch (audio, rate, 0.2, 0.9, appFolder.folder), 440.0), 0.0, 20.0);
        EXPECT_NEAR (cents (spectralPeak (audio, rate, 0.2, 0.9, 400.0, 480.0), 440.0), 0.0, 20.0);

        const double steady = rms (audio, rate, 0.2, 0.3);
        EXPECT_GT (steady, 0.01);

        for (double t = 0.3; t < 0.95; t += 0.1)
            EXPECT_NEAR (rms (audio, rate, t, t + 0.05) / steady, 1.0, 0.3) << "at " << t;

        // Released just after 1 s: falling, and gone well before 2 s.
        const double released = rms (audio, rate, 1.1, 1.2);
        EXPECT_LT (released, 0.7 * steady);
        EXPECT_LT (rms (audio, rate, 1.9, 2.0), released);
        EXPECT_LT (rms (audio, rate, 1.9, 2.0), 0.05 * steady);
        EXPECT_EQ (preview.getCurrentNote(), 69);   // remembered after its release
    }
}

// A second pitch releases the first at once; the same pitch again does not
// restart the note (the output is sample for sample the single note's).
TEST_F (PreviewTest, OneNoteAtATime)
{
    constexpr double rate = 44100.0;
    auto play = [&] (const std::function<void (PreviewSource&, double)>& at)
    {
        PreviewSource preview;
        preview.loadSoundFont (generalMidiFont(), organ);
        preview.prepareToPlay (block, rate);
        preview.noteOn (69, 0.5f);
        return pull (preview, rate, 1.5, [&] (double t) { at (preview, t); });
    };

    const auto single = play ([] (PreviewSource&, double) {});
    const auto again = play ([] (PreviewSource& p, double t)
    {
        if (std::abs (t - 0.5) < 0.006)
            p.noteOn (69, 0.5f);
    });
    EXPECT_EQ (single, again);

    const auto second = play ([] (PreviewSource& p, double t)
    {
        if (std::abs (t - 0.3) < 0.006)
            p.noteOn (76, 0.5f);   // E5
    });

    // A4 is gone from the spectrum once E5 sounds: its band is weak next
    // to the single note's, and the strongest partial near 660 Hz is E5.
    const double a4Before = rms (single, rate, 0.6, 0.9);
    EXPECT_GT (a4Before, 0.01);
    EXPECT_NEAR (cents (spectralPeak (second, rate, 0.6, 0.9, 600.0, 720.0), 659.255), 0.0, 20.0);
    const auto bands = pyref_run (
        "a, b = inputs\n"
        "def level(x):\n"
        "    s = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
        "    f = np.fft.rfftfreq(len(x), 1 / 44100.0)\n"
        "    return np.max(s[(f > 430) & (f < 450)])\n"
        "outputs = [[level(a) / level(b)]]",
        { PyArray (second.begin() + 26460, second.begin() + 39690), PyArray (single.begin() + 26460, single.begin() + 39690) });
    ASSERT_FALSE (bands.empty());
    EXPECT_LT (bands[0][0], 0.1) << "A4 still sounds after E5 started";
}

// Volume: 0 gives zeros; a preview request with a volume setting of 0 does
// nothing at all (the sounding note goes on).
TEST_F (PreviewTest, Volume)
{
    PreviewSource preview;
    preview.loadSoundFont (generalMidiFont(), organ);
    preview.prepareToPlay (block, 44100.0);

    preview.previewNote (true, 69, 0.0);
    EXPECT_EQ (preview.getCurrentNote(), -1);
    preview.previewNote (true, 69, 0.8);
    EXPECT_EQ (preview.getCurrentNote(), 69);
    EXPECT_FLOAT_EQ (preview.getVolume(), 0.8f);
    preview.previewNote (true, 72, -1.0);
    EXPECT_EQ (preview.getCurrentNote(), 69);

    const auto loud = pull (preview, 44100.0, 0.3);
    EXPECT_GT (rms (loud, 44100.0, 0.1, 0.3), 0.01);
    preview.setVolume (0.0f);
    const auto silent = pull (preview, 44100.0, 0.3);
    EXPECT_EQ (rms (silent, 44100.0, 0.0, 0.3), 0.0);

    preview.previewNote (false, 0, 0.8);
    EXPECT_EQ (preview.getCurrentNote(), -1);
}

// Which file the "previewSoundFont" setting loads: a preview-sound.sf2 in
// the application folder wins over the system's font; the default name
// without one gives the system's; a file the user named that is missing or
// not a sound font leaves the preview silent, with no crash.
TEST_F (PreviewTest, SoundFontFile)
{
    const auto folder = appFolder.folder;
    const auto system = generalMidiFont();
    EXPECT_EQ (PreviewSource::resolveSoundFont ("preview-sound.sf2", folder), system);
    EXPECT_EQ (PreviewSource::resolveSoundFont ("mine.sf2", folder), folder.getChildFile ("mine.sf2"));
    EXPECT_EQ (PreviewSource::resolveSoundFont ("", folder), juce::File());

    ASSERT_TRUE (system.copyFileTo (folder.getChildFile ("preview-sound.sf2")));
    EXPECT_EQ (PreviewSource::resolveSoundFont ("preview-sound.sf2", folder), folder.getChildFile ("preview-sound.sf2"));

    folder.getChildFile ("text.sf2").replaceWithText ("not a sound font");
    const juce::File files[] = { PreviewSource::resolveSoundFont ("preview-sound.sf2", folder),
                                 PreviewSource::resolveSoundFont ("missing.sf2", folder),
                                 PreviewSource::resolveSoundFont ("text.sf2", folder),
                                 PreviewSource::resolveSoundFont ("", folder), folder };
    const bool sounds[] = { true, false, false, false, false };

    for (int i = 0; i < (int) std::size (files); ++i)
    {
        SCOPED_TRACE (files[i].getFullPathName());
        PreviewSource preview;
        preview.loadSoundFont (files[i], PreviewSource::parseSubsound (""));
        preview.prepareToPlay (block, 44100.0);
        preview.noteOn (60, 0.5f);
        const auto audio = pull (preview, 44100.0, 0.3);

        if (sounds[i])
            EXPECT_GT (rms (audio, 44100.0, 0.05, 0.3), 0.01);
        else
            EXPECT_EQ (rms (audio, 44100.0, 0.0, 0.3), 0.0);
    }

    EXPECT_EQ (PreviewSource::parseSubsound ("17"), 17);
    EXPECT_EQ (PreviewSource::parseSubsound ("x"), 0);
}

// Notes on and off, volume changes and a new sound font on the message
// thread while an audio thread pulls blocks (for ThreadSanitizer): sound
// comes out and nothing is torn.
TEST_F (PreviewTest, PreviewThreadSafety)
{
    PreviewSource preview;
    preview.loadSoundFont (generalMidiFont(), organ);
    preview.prepareToPlay (block, 44100.0);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> sounded { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);

        while (running.load())
        {
            buffer.clear();
            preview.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));

            if (buffer.getMagnitude (0, block) > 0.0f)
                sounded = true;

            ++blocks;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        preview.previewNote (true, 60 + i % 12, 0.5 + (i % 3) * 0.25);

        if (i % 7 == 0)
            preview.previewNote (false, 0, 0.8);

        if (i == 100)
            preview.loadSoundFont (generalMidiFont(), organ + 1);

        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (sounded.load());
}

} // namespace PreviewSourceTest_cpp
