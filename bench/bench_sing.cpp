/* Singing a 60-second score with the English demo voice through the
 * session interface, on one thread; the counter "rtf" is the real-time
 * factor (seconds of work per second of song). */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "session/session.h"

namespace {

const double kSongSeconds = 60.0;

StringList *phonemes(const char *a, const char *b)
{
    StringList *l = strlist_new(2);
    l->items[0] = strdup(a);
    l->items[1] = strdup(b);
    return l;
}

/* Queues the song: syllables of 0.5 s on a rising and falling scale, a
 * rest every eighth note, pitch points every 10 ms. */
void queue_song(EngineSession *s)
{
    static const char *const syl[][2] = {{"l", "aa"}, {"m", "iy"}, {"s", "ow"}, {"t", "uw"},
                                         {"n", "ae"}, {"hh", "eh"}, {"k", "ay"}, {"r", "ah"}};
    static const int scale[] = {60, 62, 64, 65, 67, 65, 64, 62};
    eng_set_score_time(s, 0.5);
    for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
    const int n = (int)(kSongSeconds / 0.5);
    double t = 0.5;
    for (int i = 0; i < n; i++) {
        const int key = scale[i % 8];
        NoteRecord *note;
        if (i % 8 == 7) {
            note = note_new(nullptr, 0.5, key, NOTE_REST);
        } else {
            StringList *ph = phonemes(syl[i % 8][0], syl[i % 8][1]);
            note = note_new(ph, 0.5, key, NOTE_LYRIC);
            strlist_free(ph);
        }
        eng_enqueue_note(s, note);
        note_free(note);
        for (int k = 0; k < 50; k++)
            eng_add_pitch_point(s, (float)(t + 0.01 * k), (float)(440.0 * std::pow(2.0, (key - 69) / 12.0)));
        t += 0.5;
    }
    eng_add_pitch_point(s, (float)(t + 2.0), 262.0f);
    eng_enqueue_end(s);
}

void BM_SingSixtySeconds(benchmark::State &state)
{
    const std::string folder = std::string(LIRENTA_DATABASE_DIR) + "/Lirenta Demo English";
    std::vector<float> block(4096);
    double produced = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        EngineSession *s = eng_create("english", "arpabet", LIRENTA_LANG_DATA_DIR, 1);
        if (!s || eng_load_voice_db(s, folder.c_str()) != ENG_OK) {
            eng_destroy(s);
            state.SkipWithError("the demo voice does not load");
            return;
        }
        eng_set_sample_rate(s, 44100);
        eng_set_batch_notes(s, 8);
        eng_set_use_lock(s, 0);
        queue_song(s);
        state.ResumeTiming();

        long samples = 0;
        int r;
        while ((r = eng_render_step(s)) == 1) {
            int got;
            while ((got = eng_read_samples(s, block.data(), (int)block.size())) > 0) samples += got;
        }
        int got;
        while ((got = eng_read_samples(s, block.data(), (int)block.size())) > 0) samples += got;
        if (r != 2) state.SkipWithError("rendering failed");
        produced = (double)samples / 44100.0;

        state.PauseTiming();
        eng_destroy(s);
        state.ResumeTiming();
    }
    state.counters["song_seconds"] = produced;
    state.counters["rtf"] = benchmark::Counter(kSongSeconds * (double)state.iterations(),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SingSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
