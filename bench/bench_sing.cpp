/* Singing with the English demo voice through the session interface, on one
 * thread, as the editor drives it: a score of syllables on a scale with a
 * control point every 5 ms (one per expression frame).
 *
 * Timing is the render thread's CPU time (set-up excluded), so a busy
 * machine changes it little. Counters:
 *   rtf          CPU seconds per second of produced audio, whole score;
 *   rtf_first / rtf_last
 *                the same for the first and the last whole minute of output
 *                (scores of two minutes or more);
 *   rtf_first5 / rtf_last5
 *                the same for the first and the last five whole minutes
 *                (scores of ten minutes or more), less swayed by a busy
 *                machine;
 *   song_s       seconds of audio produced;
 *   peak_rss_mb  the largest resident size seen while rendering (sampled
 *                every 256 steps). It is a figure of the whole process: run
 *                one benchmark per process (--benchmark_filter) to compare
 *                scores.
 *
 * Scores: 60 s and 600 s queued whole before rendering; one hour as a
 * stream, notes and control points queued while rendering, about ten
 * seconds ahead of the output. */
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

const int kRate = 44100;
const double kNote = 0.5;     /* seconds per note */
const double kControl = 0.005; /* seconds between control points */
const double kStart = 0.5;    /* output time of the first note */

double thread_cpu_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

/* Resident size in MB from /proc/self/statm. */
double resident_mb()
{
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    long pages = 0, resident = 0;
    int n = fscanf(f, "%ld %ld", &pages, &resident);
    fclose(f);
    return n == 2 ? (double)resident * 4096.0 / 1048576.0 : 0.0;
}

/* The song, note by note: syllables of 0.5 s on a rising and falling
 * scale, a rest every eighth note, a slow vibrato in the control points. */
struct Song {
    EngineSession *s;
    int notes;     /* notes in the score */
    int queued = 0;
    double t = kStart; /* output time of the next note */
    bool ended = false;

    Song(EngineSession *session, double seconds) : s(session), notes((int)(seconds / kNote))
    {
        eng_set_score_time(s, kStart);
        for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
    }

    static StringList *phonemes(const char *a, const char *b)
    {
        StringList *l = strlist_new(2);
        l->items[0] = strdup(a);
        l->items[1] = strdup(b);
        return l;
    }

    void queue_next()
    {
        static const char *const syl[][2] = {{"l", "aa"}, {"m", "iy"}, {"s", "ow"}, {"t", "uw"},
                                             {"n", "ae"}, {"hh", "eh"}, {"k", "ay"}, {"r", "ah"}};
        static const int scale[] = {60, 62, 64, 65, 67, 65, 64, 62};
        const int i = queued++;
        const int key = scale[i % 8];
        NoteRecord *note;
        if (i % 8 == 7) {
            note = note_new(nullptr, kNote, key, NOTE_REST);
        } else {
            StringList *ph = phonemes(syl[i % 8][0], syl[i % 8][1]);
            note = note_new(ph, kNote, key, NOTE_LYRIC);
            strlist_free(ph);
        }
        eng_enqueue_note(s, note);
        note_free(note);
        const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const int points = (int)std::lround(kNote / kControl);
        for (int k = 0; k < points; k++) {
            const double u = t + kControl * k;
            ControlPoint cp;
            eng_control_point_init(&cp, (float)(hz * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.5 * u))));
            eng_add_control_point(s, (float)u, &cp);
        }
        t += kNote;
        if (queued == notes) {
            ControlPoint cp;
            eng_control_point_init(&cp, 262.0f);
            eng_add_control_point(s, (float)(t + 2.0), &cp);
            eng_enqueue_end(s);
            ended = true;
        }
    }
};

/* Renders a song of the given length; stream: notes are queued while
 * rendering, about ten seconds ahead of the output. */
void sing(benchmark::State &state, double seconds, bool stream)
{
    const std::string folder = std::string(LIRENTA_DATABASE_DIR) + "/Lirenta Demo English";
    std::vector<float> block(4096);
    double produced = 0.0, cpu_total = 0.0, first = 0.0, last = 0.0, first5 = 0.0, last5 = 0.0, peak = 0.0;
    for (auto _ : state) {
        EngineSession *s = eng_create("english", "arpabet", LIRENTA_LANG_DATA_DIR, 1);
        if (!s || eng_load_voice_db(s, folder.c_str()) != ENG_OK) {
            eng_destroy(s);
            state.SkipWithError("the demo voice does not load");
            return;
        }
        eng_set_sample_rate(s, kRate);
        eng_set_batch_notes(s, 8);
        eng_set_use_lock(s, 0);
        Song song(s, seconds);
        if (!stream)
            while (!song.ended) song.queue_next();

        /* CPU time at each whole minute of output. */
        std::vector<double> minutes;
        const double cpu0 = thread_cpu_seconds();
        minutes.push_back(cpu0);
        long samples = 0, steps = 0;
        auto drain = [&] {
            int got;
            while ((got = eng_read_samples(s, block.data(), (int)block.size())) > 0) {
                samples += got;
                if (samples >= (long)minutes.size() * 60L * kRate) minutes.push_back(thread_cpu_seconds());
            }
        };
        int r;
        for (;;) {
            if (stream)
                while (!song.ended && song.t < kStart + (double)samples / kRate + 10.0) song.queue_next();
            r = eng_render_step(s);
            if (r != 1) break;
            drain();
            if ((++steps & 255) == 0) peak = std::max(peak, resident_mb());
        }
        drain();
        const double cpu1 = thread_cpu_seconds();
        if (r != 2) state.SkipWithError("rendering failed");
        peak = std::max(peak, resident_mb());
        produced = (double)samples / kRate;
        cpu_total += cpu1 - cpu0;
        state.SetIterationTime(cpu1 - cpu0);
        const size_t m = minutes.size();
        if (m >= 3) {
            first = (minutes[1] - minutes[0]) / 60.0;
            last = (minutes[m - 1] - minutes[m - 2]) / 60.0;
        }
        if (m >= 11) {
            first5 = (minutes[5] - minutes[0]) / 300.0;
            last5 = (minutes[m - 1] - minutes[m - 6]) / 300.0;
        }
        eng_destroy(s);
    }
    state.counters["song_s"] = produced;
    state.counters["rtf"] = cpu_total / ((double)state.iterations() * produced);
    if (first > 0.0) {
        state.counters["rtf_first"] = first;
        state.counters["rtf_last"] = last;
    }
    if (first5 > 0.0) {
        state.counters["rtf_first5"] = first5;
        state.counters["rtf_last5"] = last5;
    }
    state.counters["peak_rss_mb"] = peak;
}

/* Twenty notes of 0.4 s, each of state.range(0) phonemes (consonant and
 * vowel pairs): what the front end's and the renderer's work per note
 * grows to with the phonemes of a note, up to the most a note may hold
 * (ENG_NOTE_PHONEMES_MAX). rtf: CPU seconds per second of audio. */
void BM_SingNoteOfPhonemes(benchmark::State &state)
{
    static const char *const pairs[][2] = {{"l", "aa"}, {"m", "iy"}, {"s", "ow"}, {"t", "uw"}};
    const int n = (int)state.range(0);
    const std::string folder = std::string(LIRENTA_DATABASE_DIR) + "/Lirenta Demo English";
    std::vector<float> block(4096);
    double produced = 0.0, cpu_total = 0.0;
    for (auto _ : state) {
        EngineSession *s = eng_create("english", "arpabet", LIRENTA_LANG_DATA_DIR, 1);
        if (!s || eng_load_voice_db(s, folder.c_str()) != ENG_OK) {
            eng_destroy(s);
            state.SkipWithError("the demo voice does not load");
            return;
        }
        eng_set_sample_rate(s, kRate);
        eng_set_batch_notes(s, 8);
        eng_set_use_lock(s, 0);
        eng_set_score_time(s, kStart);
        for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
        StringList *ph = strlist_new(n);
        for (int i = 0; i < n; i++) ph->items[i] = strdup(pairs[(i / 2) % 4][i % 2]);
        double t = kStart;
        for (int k = 0; k < 20; k++) {
            NoteRecord *note = note_new(ph, 0.4, 60 + k % 5, NOTE_LYRIC);
            if (eng_enqueue_note(s, note) != ENG_OK) state.SkipWithError("the note is refused");
            note_free(note);
            for (int c = 0; c < 80; c++) {
                ControlPoint cp;
                eng_control_point_init(&cp, 262.0f);
                eng_add_control_point(s, (float)(t + kControl * c), &cp);
            }
            t += 0.4;
        }
        strlist_free(ph);
        ControlPoint cp;
        eng_control_point_init(&cp, 262.0f);
        eng_add_control_point(s, (float)(t + 2.0), &cp);
        eng_enqueue_end(s);

        long samples = 0;
        const double cpu0 = thread_cpu_seconds();
        int r;
        while ((r = eng_render_step(s)) == 1)
            samples += eng_read_samples(s, block.data(), (int)block.size());
        samples += eng_read_samples(s, block.data(), (int)block.size());
        const double cpu1 = thread_cpu_seconds();
        if (r != 2) state.SkipWithError("rendering failed");
        produced = (double)samples / kRate;
        cpu_total += cpu1 - cpu0;
        state.SetIterationTime(cpu1 - cpu0);
        eng_destroy(s);
    }
    state.counters["song_s"] = produced;
    state.counters["rtf"] = cpu_total / ((double)state.iterations() * produced);
}

void BM_Sing60s(benchmark::State &state) { sing(state, 60.0, false); }
void BM_Sing600s(benchmark::State &state) { sing(state, 600.0, false); }
void BM_SingOneHourStream(benchmark::State &state) { sing(state, 3600.0, true); }

BENCHMARK(BM_SingNoteOfPhonemes)->Arg(2)->Arg(8)->Arg(16)->Arg(32)->Arg(ENG_NOTE_PHONEMES_MAX)
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Sing60s)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Sing600s)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SingOneHourStream)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
