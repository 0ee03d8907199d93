/*
 * Wraps one engine session and turns a score of notes into engine calls. loadStep creates the
 * session and then loads the voice database. The feed methods hold notes back, so that each note's
 * offset can move its boundary with the note before it. They then split lyrics into syllables,
 * keep a word's first note pending until the following "-" and "+" notes show how its syllables
 * fall, and enqueue engine notes. finishScore drains whatever is held and ends the score.
 * Rendering, reading and control points pass through to the session; frontEndLock keeps renderStep
 * and syllable lookups apart, and tryAcquire gives the instance to one caller until release.
 */
#include "EngineInstance.h"

#include "EngineLoader.h"
#include "UserDictionary.h"
#include "ui/ApplicationServices.h"

#include <cmath>
#include <cstdlib>

namespace
{
    bool isContinuation (const juce::String& lyric) { return lyric == "-"; }
    bool isNextSyllable (const juce::String& lyric) { return lyric == "+"; }

    float finiteOr (double value, float fallback) noexcept
    {
        return std::isfinite (value) ? (float) value : fallback;
    }

    // Values the engine accepts, and the defaults for non-finite ones.
    ControlValues acceptable (const ControlValues& v) noexcept
    {
        // The highest float below 2000 Hz: the engine takes f0 only below it.
        static const float highestF0 = std::nextafter (2000.0f, 0.0f);

        ControlValues out;
        // For example, an f0 of 2500 becomes just under 2000, a tension of 1.5 becomes 1, a
        // negative gain becomes 0 and a NaN formant scale becomes 1.
        out.f0 = std::isfinite (v.f0) ? juce::jmin (v.f0, highestF0) : 0.0f;
        out.tension = std::isfinite (v.tension) ? juce::jlimit (-1.0f, 1.0f, v.tension) : 0.0f;
        out.harmonicGain = std::isfinite (v.harmonicGain) ? juce::jmax (0.0f, v.harmonicGain) : 1.0f;
        out.noiseGain = std::isfinite (v.noiseGain) ? juce::jmax (0.0f, v.noiseGain) : 1.0f;
        out.formantScale = std::isfinite (v.formantScale) ? juce::jmax (0.0f, v.formantScale) : 1.0f;
        return out;
    }

    // The phonemes of all syllables joined by single spaces.
    juce::String joinSyllables (const StringList* list)
    {
        juce::StringArray phonemes;

        // Each item of the outer list is itself the phoneme list of one syllable. Null syllables
        // and null phonemes are skipped, so ["a", "b"] and ["c"] join as "a b c".
        for (int i = 0; list != nullptr && i < list->count; ++i)
            if (const auto* syllable = reinterpret_cast<const StringList*> (list->items[i]))
                for (int k = 0; k < syllable->count; ++k)
                    if (syllable->items[k] != nullptr)
                        phonemes.add (juce::String::fromUTF8 (syllable->items[k]));

        return phonemes.joinIntoString (" ");
    }
}

// The language data folder is fixed at construction, under the application folder, and the
// instance owns a loader of its own.
EngineInstance::EngineInstance()
    : langDataPath (getApplicationFolder().getChildFile ("lang-data").getFullPathName()),
      loader (std::make_unique<EngineLoader> (*this))
{
}

EngineInstance::~EngineInstance()
{
    // The loader may be inside a load step on this instance: wait for it
    // before anything it uses goes.
    loader.reset();
    syllables.clear();
    heldNote.reset();
    previousNote.reset();
    pendingNote.reset();
    databaseLoaded = false;
    // The session goes last, after the loader and every held note and syllable.
    session.reset();
}

void EngineInstance::setVoiceDatabase (const VoiceDatabaseInfo& info)
{
    voice.assign (info);
}

void EngineInstance::setLanguage (const juce::String& language, const juce::String& phonemeSet)
{
    voice.language = language;
    voice.phoneset = phonemeSet;
}

bool EngineInstance::loadStep (int step)
{
    if (step == 0)
    {
        databaseLoaded = false;
        // The old session is released before the new one is made. If creation fails, session stays
        // null: the false result stops loading, and every later call takes its no-session path.
        session.reset();
        session.reset (eng_create (voice.language.toRawUTF8(), voice.phoneset.toRawUTF8(),
                                   langDataPath.toRawUTF8(), 1));
        return session != nullptr;
    }

    if (step == 1)
    {
        const auto folder = voice.folder.getFullPathName();

        // An empty folder means there is no database to load, so the step succeeds with
        // databaseLoaded still false.
        if (folder.isEmpty())
            return true;

        if (session == nullptr || eng_load_voice_db (session.get(), folder.toRawUTF8()) != ENG_OK)
            return false;

        databaseLoaded = true;
        return true;
    }

    // Steps past 1 have nothing to do and succeed.
    return true;
}

bool EngineInstance::tryAcquire() noexcept
{
    bool expected = false;
    // Only the caller that changes false to true gets true; every other caller gets false until
    // release.
    return inUse.compare_exchange_strong (expected, true);
}

void EngineInstance::release() noexcept
{
    inUse = false;
}

//==============================================================================
int EngineInstance::setSampleRate (double rate)
{
    // The rate is truncated to whole hertz, so 44100.0 becomes 44100. Without a session each of
    // these setters returns 0 or does nothing.
    return session != nullptr ? eng_set_sample_rate (session.get(), (int) rate) : 0;
}

float EngineInstance::setBufferSeconds (float seconds)
{
    return session != nullptr ? eng_set_buffer_seconds (session.get(), seconds) : 0.0f;
}

void EngineInstance::setBatchNotes (int notes)
{
    if (session != nullptr)
        eng_set_batch_notes (session.get(), notes);
}

void EngineInstance::setUseLock (bool useLock)
{
    if (session != nullptr)
        eng_set_use_lock (session.get(), useLock ? 1 : 0);
}

void EngineInstance::setScoreTime (double seconds)
{
    if (session != nullptr)
        eng_set_score_time (session.get(), seconds);
}

void EngineInstance::enqueueLeadIn()
{
    if (session != nullptr)
        eng_enqueue_lead_in (session.get());
}

int EngineInstance::getLookbackNotes()
{
    return session != nullptr ? eng_get_lookback_notes (session.get()) : 0;
}

int EngineInstance::enqueueNote (const NoteRecord& note)
{
    return session != nullptr ? eng_enqueue_note (session.get(), &note) : 0;
}

int EngineInstance::samplesAvailable() const
{
    return session != nullptr ? eng_samples_available (session.get()) : 0;
}

int EngineInstance::getOutputCapacity() const noexcept
{
    return session != nullptr ? session->output_ring_size : 0;
}

int EngineInstance::readSamples (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Nothing is read unless the whole request is ready: asking for 600 samples when 500 are
    // available returns 0.
    if (session == nullptr || numSamples <= 0 || samplesAvailable() < numSamples)
        return 0;

    // The engine's output is mono: it goes to every channel. Read through a
    // small array on the stack, making numSamples attempts in all (the
    // session counts the pre-roll it drops among them).
    float chunk[256];
    int delivered = 0;

    for (int attempted = 0; attempted < numSamples;)
    {
        // For numSamples = 600 the chunks are 256, 256 and 88. Each chunk is copied at the running
        // delivered position, so short reads leave no gap, but the total can come out below
        // numSamples.
        const int n = juce::jmin ((int) juce::numElementsInArray (chunk), numSamples - attempted);
        // Clamping to 0..n keeps a negative or oversized engine count from copying outside the
        // chunk.
        const int got = juce::jlimit (0, n, eng_read_samples (session.get(), chunk, n));

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, startSample + delivered, chunk, got);

        delivered += got;
        attempted += n;
    }

    return delivered;
}

int EngineInstance::readBlock (float* out)
{
    // A block is read only when a whole one is ready, and the engine's count is clamped to
    // 0..blockSamples.
    if (session == nullptr || samplesAvailable() < blockSamples)
        return 0;

    return juce::jlimit (0, (int) blockSamples, eng_read_samples (session.get(), out, blockSamples));
}

int EngineInstance::renderStep()
{
    if (session == nullptr)
        return 1;

    int result;

    {
        // Syllable lookups take the same lock, so a render step never overlaps one.
        const juce::ScopedLock sl (frontEndLock);
        result = eng_render_step (session.get());
    }

    // An engine result of 1 gives 0, 2 gives 2, and anything else gives 1; a missing session also
    // gives 1.
    switch (result)
    {
        case 1:  return 0;
        case 2:  return 2;
        default: return 1;
    }
}

//==============================================================================
void EngineInstance::feedRest (double duration)
{
    Note rest;
    // Pitch -1 marks a rest, which feedSyllables turns into an engine rest note.
    rest.pitch = -1;
    feedNote (duration, rest);
}

void EngineInstance::feedNote (double duration, const Note& note)
{
    // An unset offset counts as 0. Both offsets are clamped to half the shorter of this note and
    // the held one.
    const float off = isUnset (note.properties.tNoteOffset) ? 0.0f : note.properties.tNoteOffset;
    const double h = 0.5 * (heldNote != nullptr ? juce::jmin (duration, heldDuration) : duration);
    const double newOffset = juce::jlimit (-h, h, (double) off);

    // Take A (1 s), then B (0.5 s, offset 0.1), then C (1 s). Feeding B clamps its offset to ±0.25
    // and keeps B held. Feeding C applies B's 0.1: A goes to the engine with 1.1 s, and B stays as
    // previous with 0.4 s.
    double shift = 0.0;

    if (heldNote != nullptr)
    {
        const float heldOffset = heldNote->properties.tNoteOffset;
        shift = isUnset (heldOffset) ? 0.0 : juce::jlimit (-h, h, (double) heldOffset);
    }

    if (previousNote != nullptr)
    {
        // A positive offset starts the held note later: the time goes to the
        // note before it, which now goes on to the engine.
        previousDuration += shift;
        heldDuration -= shift;
        feedSyllables (previousDuration, *previousNote);
        previousNote.reset();
    }

    // The held note becomes previous. It is fed only on the next call, or by finishScore, once its
    // length is settled.
    if (heldNote != nullptr)
    {
        previousNote = std::move (heldNote);
        previousDuration = heldDuration;
    }

    // The new note's offset is stored already clamped; it takes effect when the following note
    // arrives.
    heldNote = std::make_unique<Note> (note);
    heldNote->properties.tNoteOffset = (float) newOffset;
    heldDuration = duration;
}

void EngineInstance::finishScore()
{
    if (session == nullptr)
        return;

    // Held notes go out with their current durations. The last note's offset is never applied, and
    // neither is the first note's, since neither has a note on the other side to move into.
    if (previousNote != nullptr)
        feedSyllables (previousDuration, *previousNote);

    if (heldNote != nullptr)
        feedSyllables (heldDuration, *heldNote);

    previousNote.reset();
    heldNote.reset();
    previousDuration = heldDuration = 0.0;

    // A word on the last note is still pending: sing it before the end.
    flushPendingWord();
    eng_enqueue_end (session.get());
}

StringList* EngineInstance::syllablesOf (const juce::String& lyric)
{
    auto text = lyric;

    // A word the active dictionary holds is passed as "." followed by its phonemes joined by
    // spaces, the same form phonemesForLyric returns, instead of as the lyric text.
    if (auto* dictionary = UserDictionary::activeFor (voice.language, voice.phoneset))
    {
        const auto phonemes = dictionary->lookup (lyric);

        if (! phonemes.isEmpty())
            text = "." + phonemes.joinIntoString (" ");
    }

    const juce::ScopedLock sl (frontEndLock);
    return eng_word_syllables (session.get(), text.toRawUTF8());
}

void EngineInstance::enqueueAndFree (NoteRecord* record)
{
    // The record is freed whatever happens, including when it is null.
    if (record != nullptr)
        eng_enqueue_note (session.get(), record);

    note_free (record);
}

void EngineInstance::emitFirstSyllable()
{
    // The pending word's first syllable is sung for the pending note's duration and properties.
    // pendingDuration then becomes 0, so flushPendingWord will not sing the word again.
    if (! syllables.isEmpty() && pendingNote != nullptr)
        enqueueAndFree (syllables.getFirst()->toEngineNote (pendingDuration, *pendingNote));

    syllables.remove (0);
    pendingDuration = 0.0;
}

void EngineInstance::flushPendingWord()
{
    if (pendingDuration > 0.0 && pendingNote != nullptr)
    {
        // Only a word whose first syllable is still unsung gets here. It is enqueued as one note
        // merging every syllable left, so a three-syllable word followed directly by a new word is
        // sung whole on its one note.
        const auto merged = EngineSyllable::merge (syllables);
        enqueueAndFree (merged->toEngineNote (pendingDuration, *pendingNote));
    }

    pendingDuration = 0.0;
    syllables.clear();
    pendingNote.reset();
}

void EngineInstance::flushAsRest (double duration)
{
    flushPendingWord();
    // The rest carries no phonemes and pitch 0.
    enqueueAndFree (note_new (nullptr, duration, 0, NOTE_REST));
}

void EngineInstance::feedSyllables (double duration, const Note& note)
{
    if (session == nullptr)
        return;

    if (note.pitch == -1)
    {
        flushAsRest (duration);
        return;
    }

    if (isContinuation (note.lyric))
    {
        // A "-" first sings the pending word's first syllable, then holds the sound at the
        // continuation's pitch for its own duration.
        if (pendingDuration > 0.0)
            emitFirstSyllable();

        enqueueAndFree (note_new (nullptr, duration, note.pitch, NOTE_CONTINUATION));
        return;
    }

    if (isNextSyllable (note.lyric))
    {
        // Take a three-syllable word on the notes "word", "+", "+". The first call leaves it
        // pending. The first "+" sings syllable one on the word's note and syllable two on its
        // own. The second "+" finds pendingDuration at 0 and sings syllable three.
        if (pendingDuration > 0.0)
            emitFirstSyllable();

        // A "+" with no syllables left becomes a rest.
        if (syllables.isEmpty())
        {
            flushAsRest (duration);
            return;
        }

        enqueueAndFree (syllables.getFirst()->toEngineNote (duration, note));
        syllables.remove (0);
        return;
    }

    StringList* list = syllablesOf (note.lyric);

    if (list == nullptr || list->count <= 0)
    {
        // A lyric the engine refuses would otherwise pass as silence
        // without a word: the driver tells the user.
        const int status = session->status;

        if (status == ENG_ERR_NO_SYLLABLES || status == ENG_ERR_TOO_MANY_PHONEMES)
        {
            const juce::ScopedLock sl (refusedLock);
            // Long lyrics are cut to 40 characters plus "...". addIfNotAlreadyThere keeps one line
            // per distinct message until takeRefusedLyrics hands them over.
            const auto shown = note.lyric.length() > 40 ? note.lyric.substring (0, 40) + "..." : note.lyric;
            refusedLyrics.addIfNotAlreadyThere (shown.quoted() + " "
                                                + (status == ENG_ERR_NO_SYLLABLES ? "gives no syllables"
                                                                                  : "is too long to sing"));
        }

        strlist_list_free (list);
        flushAsRest (duration);
        return;
    }

    // A word still pending sings all it has left; what is left of an older
    // word is dropped.
    flushPendingWord();

    pendingDuration = duration;
    pendingNote = std::make_unique<Note> (note);

    // Without a given sub-library, a valid voice picks one for the note's pitch.
    if (pendingNote->properties.sublib.isEmpty() && voice.valid)
        pendingNote->properties.sublib = voice.subLibraryForPitch (note.pitch);

    // Each syllable takes over its phoneme list; the outer list goes.
    for (int i = 0; i < list->count; ++i)
    {
        syllables.add (new EngineSyllable (reinterpret_cast<StringList*> (list->items[i])));
        // The item is nulled once its EngineSyllable holds it, so the outer list no longer refers
        // to it.
        list->items[i] = nullptr;
    }

    strlist_list_free (list);
}

//==============================================================================
int EngineInstance::addControlPoint (double time, const ControlValues& values, std::unique_ptr<GSEvent> event)
{
    // Without a session the point is dropped and ENG_OK is returned.
    if (session == nullptr)
        return ENG_OK;

    const auto v = acceptable (values);
    ControlPoint point;
    eng_control_point_init (&point, v.f0);
    point.tension = v.tension;
    point.harmonic_gain = v.harmonicGain;
    point.noise_gain = v.noiseGain;
    point.formant_scale = v.formantScale;

    struct EnvelopeDeleter
    {
        void operator() (GlottalEnvelope* e) const noexcept { genv_free (e); }
    };

    // The envelope lives only until this function returns, after eng_add_control_point, and is
    // released through genv_free.
    std::unique_ptr<GlottalEnvelope, EnvelopeDeleter> envelope;

    if (event != nullptr)
    {
        // The envelope gets one key point per event frame. If it cannot be made, the point is
        // added without a glottal envelope.
        envelope.reset (genv_new (event->frames.size()));

        if (envelope != nullptr)
        {
            const GSEvent defaults;
            envelope->cycle = event->loop ? 1 : 0;
            // Non-finite settings fall back to the values of a default-constructed GSEvent, as
            // toKeyPoint does per frame.
            envelope->filter_cutoff = finiteOr (event->filterCutoff, (float) defaults.filterCutoff);
            envelope->filter_slope = finiteOr (event->filterSlope, (float) defaults.filterSlope);
            envelope->low_freq_gain = finiteOr (event->lowFreqAttenuation, (float) defaults.lowFreqAttenuation);

            for (int i = 0; i < envelope->point_count; ++i)
                envelope->points[i] = toKeyPoint (event->frames.getFrame (i));

            point.glottal = envelope.get();
        }
    }

    return eng_add_control_point (session.get(), (float) time, &point);
}

GlottalKeyPoint EngineInstance::toKeyPoint (const GSEventFrame& f) noexcept
{
    const GSEventFrame d;
    GlottalKeyPoint kp {};
    kp.pulse_index = f.index;
    kp.return_mean = finiteOr (f.shapeReturn, (float) d.shapeReturn);
    kp.return_random = finiteOr (f.shapeRandomness, (float) d.shapeRandomness);
    kp.skew_mean = finiteOr (f.shapeSkewness, (float) d.shapeSkewness);
    // Skew and open randomness copy the return randomness, and the open mean is the negated shape
    // value.
    kp.skew_random = kp.return_random;
    kp.open_mean = -finiteOr (f.shapeOpen, (float) d.shapeOpen);
    kp.open_random = kp.return_random;
    kp.amplitude_mean = finiteOr (f.gain, (float) d.gain);
    kp.amplitude_random = finiteOr (f.gainRandomness, (float) d.gainRandomness);
    kp.offset_mean = finiteOr (f.offset, (float) d.offset);
    kp.offset_random = finiteOr (f.offsetRandomness, (float) d.offsetRandomness);
    return kp;
}

void EngineInstance::reset()
{
    if (session == nullptr)
        return;

    // After eng_reset every duration, held note, pending word and syllable is cleared, so the next
    // feedNote starts with nothing held. Without a session nothing is cleared.
    eng_reset (session.get());
    heldDuration = previousDuration = pendingDuration = 0.0;
    heldNote.reset();
    previousNote.reset();
    pendingNote.reset();
    syllables.clear();
}

juce::StringArray EngineInstance::takeRefusedLyrics()
{
    const juce::ScopedLock sl (refusedLock);
    juce::StringArray taken;
    // Swapping under the lock hands over every message at once and leaves the list empty for the
    // messages that follow.
    taken.swapWith (refusedLyrics);
    return taken;
}

juce::OwnedArray<Note> EngineInstance::phonemesForLyric (const Note& note)
{
    juce::OwnedArray<Note> result;

    if (session == nullptr)
        return result;

    // Rests, "-" and "+" come back as an unchanged copy, and a lyric without a syllable list gives
    // an empty result. Otherwise the copy's lyric becomes "." plus the joined phonemes, which is
    // just "." for an empty list.
    if (note.pitch == -1 || isContinuation (note.lyric) || isNextSyllable (note.lyric))
    {
        result.add (new Note (note));
        return result;
    }

    StringList* list = syllablesOf (note.lyric);

    if (list == nullptr)
        return result;

    auto* converted = result.add (new Note (note));
    converted->lyric = "." + joinSyllables (list);
    strlist_list_free (list);
    return result;
}

//==============================================================================
std::vector<std::pair<float, float>> EngineInstance::computeGlottalFlowSpectrum (const GSEventFrame& frame, float rd,
                                                                                 float f0, float rate)
{
    constexpr int points = 1024;
    // 1024 points give 513 spectrum bins. The result pairs the first 512 flow values, each minus
    // flow[513], with the matching bins. With no flow the vector stays empty, and the flow buffer
    // is released with std::free.
    float spectrum[points / 2 + 1] = {};
    float* flow = glot_flow_curves (toKeyPoint (frame), rd, f0, rate, points, spectrum);

    std::vector<std::pair<float, float>> pairs;

    if (flow != nullptr)
    {
        pairs.reserve (points / 2);

        for (int i = 0; i < points / 2; ++i)
            pairs.emplace_back (flow[i] - flow[points / 2 + 1], spectrum[i]);
    }

    std::free (flow);
    return pairs;
}

EngineInstance::PulseShape EngineInstance::computeGlottalPulseShape (const GSEventFrame& frame, float rd, float f0)
{
    float te = 0.0f, tp = 0.0f, ta = 0.0f;
    // The three times start at 0 and are returned in the order te, tp, ta.
    glot_pulse_shape (toKeyPoint (frame), rd, f0, &te, &tp, &ta);
    return { te, tp, ta };
}
