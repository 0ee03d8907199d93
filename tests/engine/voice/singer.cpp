/* singer.cpp: scores sung by the demo voices through the session interface. */
#include "singer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "session/session.h"
#include "support/testpaths.h"

// Each voice names its language, its phoneme set and the folder under LIRENTA_DATABASE_DIR that
// open_session loads it from.
const Voice kEnglish = {"english", "arpabet", "Lirenta Demo English"};
const Voice kJapanese = {"japanese", "romaji", "Lirenta Demo Japanese"};
const Voice kMandarin = {"mandarin", "xsampa", "Lirenta Demo Mandarin"};

// A lyric note: the phoneme list stays empty and sing looks up the word's syllables itself.
Note word(const std::string &w, int key, double dur) { return Note{w, {}, key, dur}; }

// Phonemes are split on whitespace, so repeated spaces add no empty entries; an empty string gives
// a note with neither lyric nor phonemes, which sing enqueues as a rest.
Note phones(const std::string &p, int key, double dur)
{
    Note n{"", {}, key, dur};
    std::istringstream ss(p);
    std::string ph;
    while (ss >> ph) n.phonemes.push_back(ph);
    return n;
}

// The key of a rest is not sung, but if the score starts with a rest it sets the pitch held until
// the first sung note.
Note rest(double dur, int key) { return Note{"", {}, key, dur}; }

double key_hz(double key) { return 440.0 * std::pow(2.0, (key - 69.0) / 12.0); }

// Start time of note i is kScoreStart plus the durations before it; an index past the end gives
// the end of the whole score.
double note_start(const std::vector<Note> &notes, size_t i)
{
    double t = kScoreStart;
    for (size_t k = 0; k < i && k < notes.size(); k++) t += notes[k].dur;
    return t;
}

std::string output_dir()
{
    // The results of both mkdir calls are ignored, so a directory that already exists is not an
    // error.
    std::string dir = std::string(LIRENTA_DATABASE_DIR) + "/../tests/voice-output";
    mkdir((std::string(LIRENTA_DATABASE_DIR) + "/../tests").c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Writes a 44-byte RIFF header for mono 16-bit PCM at kRate (byte rate kRate * 2, block align 2),
// then the samples clipped to [-1, 1] and scaled by 32767: 0.5 becomes lround(16383.5) = 16384.
bool write_wav(const std::string &path, const std::vector<float> &x)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
    uint32_t bytes = (uint32_t)x.size() * 2;
    fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    fwrite("data", 1, 4, f);
    u32(bytes);
    for (float v : x) {
        float c = std::fmax(-1.0f, std::fmin(1.0f, v));
        int16_t s = (int16_t)std::lround(c * 32767.0f);
        fwrite(&s, 2, 1, f);
    }
    return fclose(f) == 0;
}

// Writes each query as a pair of numbers on its own line to wav + ".queries", then runs the named
// script from tests/engine/voice with the wav path, the query path and extra; stderr is merged,
// and each output line is returned with its newline.
std::vector<std::string> praat(const std::string &script, const std::string &wav,
                               const std::vector<std::pair<double, double>> &queries, const std::string &extra)
{
    std::vector<std::string> lines;
    const std::string qpath = wav + ".queries";
    FILE *q = fopen(qpath.c_str(), "w");
    if (!q) {
        ADD_FAILURE() << "cannot write " << qpath;
        return lines;
    }
    for (const auto &x : queries) fprintf(q, "%.6f %.6f\n", x.first, x.second);
    fclose(q);
    std::string cmd = "praat --run '" + std::string(LIRENTA_SOURCE_DIR) + "/tests/engine/voice/" + script + "' '" +
                      wav + "' '" + qpath + "' " + extra + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run praat";
        return lines;
    }
    char buf[512];
    while (fgets(buf, sizeof buf, p)) lines.push_back(buf);
    pclose(p);
    return lines;
}

namespace {

/* A session of the voice, or NULL (the test has failed then). */
EngineSession *open_session(const Voice &v)
{
    EngineSession *s = eng_create(v.language, v.phoneset, LIRENTA_LANG_DATA_DIR, 1);
    if (!s) {
        ADD_FAILURE() << "no session";
        return nullptr;
    }
    // The session is destroyed if the voice fails to load, so callers get either a loaded session
    // or null.
    EXPECT_EQ(s->status, ENG_OK);
    std::string folder = std::string(LIRENTA_DATABASE_DIR) + "/" + v.folder;
    int st = eng_load_voice_db(s, folder.c_str());
    EXPECT_EQ(st, ENG_OK) << folder;
    if (st != ENG_OK) {
        eng_destroy(s);
        return nullptr;
    }
    return s;
}

StringList *to_list(const std::vector<std::string> &v)
{
    // Each item is a strdup copy; sing releases the list with strlist_free after building the
    // note.
    StringList *l = strlist_new((int32_t)v.size());
    for (size_t i = 0; i < v.size(); i++) l->items[i] = strdup(v[i].c_str());
    return l;
}

} // namespace

// One entry per syllable of every whitespace-separated word, in order; each item of a word's list
// is itself a StringList of phonemes.
std::vector<std::vector<std::string>> syllables(const Voice &v, const std::string &text)
{
    std::vector<std::vector<std::string>> out;
    EngineSession *s = open_session(v);
    if (!s) return out;
    std::istringstream ss(text);
    std::string w;
    while (ss >> w) {
        StringList *syl = eng_word_syllables(s, w.c_str());
        EXPECT_TRUE(syl && syl->count > 0) << w;
        for (int i = 0; syl && i < syl->count; i++) {
            const StringList *one = (const StringList *)syl->items[i];
            std::vector<std::string> ph;
            for (int k = 0; one && k < one->count; k++) ph.push_back(one->items[k]);
            out.push_back(ph);
        }
        strlist_list_free(syl);
    }
    eng_destroy(s);
    return out;
}

std::vector<float> sing(const Voice &v, const std::vector<Note> &notes, int *preroll)
{
    std::vector<float> out;
    EngineSession *s = open_session(v);
    if (!s) return out;
    eng_set_sample_rate(s, kRate);
    if (preroll) *preroll = s->preroll_samples;
    eng_set_batch_notes(s, 4);
    eng_set_use_lock(s, 0);
    eng_set_score_time(s, kScoreStart);
    // One lead-in entry is enqueued for each look-back note the session reports, before any note
    // of the score.
    for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);

    /* Notes, and pitch points every 5 ms: each note's pitch from its start,
     * a rest keeping the pitch of the note before it. */
    double t = kScoreStart;
    std::vector<float> pitch_t, pitch_f;
    // Starts at the first note's key, or 60 for an empty score, so a leading rest still has a
    // pitch.
    double held = notes.empty() ? 60 : notes.front().key;
    for (const Note &n : notes) {
        NoteRecord *rec;
        StringList *ph = nullptr;
        if (!n.lyric.empty()) {
            StringList *syl = eng_word_syllables(s, n.lyric.c_str());
            EXPECT_NE(syl, nullptr) << n.lyric << " status " << s->status;
            ph = syl ? strlist_list_flatten(syl) : nullptr;
            strlist_list_free(syl);
            EXPECT_TRUE(ph && ph->count > 0) << n.lyric;
        } else if (!n.phonemes.empty()) {
            ph = to_list(n.phonemes);
        }
        const bool sung = ph != nullptr;
        // A note whose lyric or phonemes produced no list is enqueued as a rest.
        rec = sung ? note_new(ph, n.dur, n.key, NOTE_LYRIC) : note_new(nullptr, n.dur, n.key, NOTE_REST);
        strlist_free(ph);
        EXPECT_EQ(eng_enqueue_note(s, rec), ENG_OK);
        note_free(rec);
        if (sung) held = n.key;
        // round(dur / 0.005) points per note: a 0.5 s note gives 100 points at t, t + 0.005, and
        // so on.
        for (int k = 0; k < (int)std::lround(n.dur / 0.005); k++) {
            pitch_t.push_back((float)(t + 0.005 * k));
            pitch_f.push_back((float)key_hz(held));
        }
        t += n.dur;
    }
    eng_enqueue_end(s);
    // A point at time 0 repeats the first pitch, so the pitch is defined before kScoreStart.
    pitch_t.insert(pitch_t.begin(), 0.0f);
    pitch_f.insert(pitch_f.begin(), pitch_f.empty() ? (float)key_hz(held) : pitch_f.front());
    // 301 points hold the last pitch for 1.5 s past the end of the score.
    for (int k = 0; k <= 300; k++) {
        pitch_t.push_back((float)(t + 0.005 * k));
        pitch_f.push_back(pitch_f.back());
    }
    for (size_t k = 0; k < pitch_t.size(); k++) EXPECT_EQ(eng_add_pitch_point(s, pitch_t[k], pitch_f[k]), ENG_OK);

    std::vector<float> block(4096);
    int r, steps = 0;
    auto drain = [&] {
        int got;
        while ((got = eng_read_samples(s, block.data(), (int)block.size())) > 0)
            out.insert(out.end(), block.begin(), block.begin() + got);
    };
    while ((r = eng_render_step(s)) == 1 && steps++ < 10000000) drain();
    EXPECT_EQ(r, 2) << "status " << s->status;
    drain();
    eng_destroy(s);
    return out;
}
