/* The session under any caller, with a demo voice through session.h only:
 * every ring length it accepts sings every note whole, hostile calls are
 * refused (and leave a session that still sings), and a voice whose data
 * file is broken fails to load instead of singing silence. */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/pyref.h"
#include "voice_session.h"
#include "support/testpaths.h"

namespace test_session_limits_cpp
{

namespace {

/* Queues "la" notes of the given lengths at key 48, each followed by a
 * rest of 0.3 s, from 0.5 s on (two lead-ins before), with pitch points at
 * every note's ends; returns the notes' [start, end) times. */
std::vector<std::pair<double, double>> queue_notes(Session &v, const std::vector<double> &lengths)
{
    EngineSession *s = v.s;
    std::vector<std::pair<double, double>> sung;
    EXPECT_EQ(eng_set_score_time(s, 0.5), ENG_OK);
    for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
    StringList *la = v.phonemes("la");
    double t = 0.5;
    for (double d : lengths) {
        NoteRecord *n = note_new(la, d, 48, NOTE_LYRIC);
        EXPECT_EQ(eng_enqueue_note(s, n), ENG_OK);
        note_free(n);
        n = note_new(nullptr, 0.3, 48, NOTE_REST);
        EXPECT_EQ(eng_enqueue_note(s, n), ENG_OK);
        note_free(n);
        EXPECT_EQ(eng_add_pitch_point(s, (float)t, (float)key_hz(48)), ENG_OK);
        EXPECT_EQ(eng_add_pitch_point(s, (float)(t + d), (float)key_hz(48)), ENG_OK);
        sung.push_back({t, t + d});
        t += d + 0.3;
    }
    strlist_free(la);
    return sung;
}

/* Per note, the lowest RMS of the 50 ms windows (25 ms apart) that lie
 * inside it at least 0.1 s from both ends, relative to the note's median
 * window, in dB (numpy; 0 for notes too short to hold a window). Output
 * sample i is session time i / rate. */
std::vector<double> quietest_windows(const std::vector<float> &out, const std::vector<std::pair<double, double>> &notes)
{
    PyArray bounds;
    for (const auto &n : notes) {
        bounds.push_back(n.first);
        bounds.push_back(n.second);
    }
    std::vector<PyArray> r = pyref_run(R"(
x = inputs[0]
b = inputs[1].reshape(-1, 2)
rate = 44100
w = int(0.05 * rate)
res = []
for t0, t1 in b:
    starts = np.arange(t0 + 0.1, t1 - 0.1 - 0.05 + 1e-9, 0.025)
    if len(starts) == 0:
        res.append(0.0)
        continue
    idx = (starts * rate).astype(int)
    if idx[-1] + w > len(x):
        res.append(-999.0)
        continue
    e = np.array([np.sqrt(np.mean(x[i:i + w] ** 2)) for i in idx])
    res.append(20 * np.log10(max(e.min(), 1e-12) / np.median(e)))
outputs = [res]
)",
                                       {pyref_from_floats(out.data(), (int)out.size()), bounds});
    return r.empty() ? std::vector<double>() : r[0];
}

} // namespace

/* Ring lengths from the smallest accepted up to 20 s, notes of 0.1 to
 * 12 s: no 50 ms window inside a sung note falls silent, and every ring
 * sings what the largest one sings. */
TEST(SessionRings, EveryAcceptedRingSingsEveryNoteWhole)
{
    Session v(kEnglish);
    ASSERT_NE(v.s, nullptr);
    EngineSession *s = v.s;
    /* below the smallest: refused, the ring kept */
    const float before = eng_set_buffer_seconds(s, 10.0f);
    EXPECT_EQ(eng_set_buffer_seconds(s, ENG_BUFFER_SECONDS_MIN - 0.01f), before);
    EXPECT_EQ(s->status, ENG_ERR_RANGE);

    const std::vector<double> lengths = {0.1, 0.5, 1.0, 2.0, 3.0, 6.0, 12.0};
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    /* unoptimised and instrumented, every ring costs minutes: the largest
     * and the smallest show the pieces' memory use */
    const float rings[] = {20.0f, ENG_BUFFER_SECONDS_MIN};
#else
    const float rings[] = {20.0f, ENG_BUFFER_SECONDS_MIN, 2.0f, 3.0f, 4.0f};
#endif
    std::vector<float> largest;
    for (float ring : rings) {
        SCOPED_TRACE("ring " + std::to_string(ring) + " s");
        eng_reset(s);
        const float got = eng_set_buffer_seconds(s, ring);
        EXPECT_NEAR(got, ring, s->frame_period);
        const auto notes = queue_notes(v, lengths);
        Render r = render(s, 100000000);
        ASSERT_EQ(r.result, 2);
        ASSERT_EQ(r.status, ENG_OK);
        EXPECT_EQ(s->nonfinite_samples, 0);
        const std::vector<double> q = quietest_windows(r.out, notes);
        ASSERT_EQ(q.size(), lengths.size());
        for (size_t i = 0; i < q.size(); i++) EXPECT_GT(q[i], -20.0) << "note of " << lengths[i] << " s";
        if (largest.empty()) {
            largest = r.out;
            continue;
        }
        /* the same song, whatever the ring (a few rounding steps apart) */
        ASSERT_EQ(r.out.size(), largest.size());
        float diff = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < largest.size(); i++) {
            diff = std::max(diff, std::fabs(r.out[i] - largest[i]));
            peak = std::max(peak, std::fabs(largest[i]));
        }
        EXPECT_LT(diff, 1e-3f * peak);
        RecordProperty("diff_ring_" + std::to_string((int)(ring * 10)), std::to_string(diff / peak));
    }
}

namespace {

/* An envelope of two key points with the given values everywhere. */
GlottalEnvelope *envelope(float value, float cutoff, float slope, float lf_gain)
{
    GlottalEnvelope *e = genv_new(2);
    e->points[1].pulse_index = 5;
    e->filter_cutoff = cutoff;
    e->filter_slope = slope;
    e->low_freq_gain = lf_gain;
    for (int i = 0; i < 2; i++) {
        GlottalKeyPoint &p = e->points[i];
        p.return_mean = p.return_random = p.open_mean = p.open_random = p.skew_mean = value;
        p.skew_random = p.amplitude_mean = p.amplitude_random = p.offset_mean = p.offset_random = value;
    }
    return e;
}

int control_point(EngineSession *s, float time, float f0, float hg, float ng, float fs, GlottalEnvelope *e = nullptr,
                  float tension = 0.0f)
{
    ControlPoint cp;
    eng_control_point_init(&cp, f0);
    cp.tension = tension;
    cp.harmonic_gain = hg;
    cp.noise_gain = ng;
    cp.formant_scale = fs;
    cp.glottal = e;
    int r = eng_add_control_point(s, time, &cp);
    genv_free(e);
    return r;
}

int note(EngineSession *s, double duration, float detail_gain = 1.0f, float curvature = 0.0f)
{
    NoteRecord *n = note_new(nullptr, duration, 60, NOTE_REST);
    n->f0_detail_gain = detail_gain;
    n->warp_curvature = curvature;
    int r = eng_enqueue_note(s, n);
    note_free(n);
    return r;
}

/* The peak of a render, -1 when a sample is not finite. */
float peak_of(const Render &r)
{
    float peak = 0.0f;
    for (float x : r.out) {
        if (!std::isfinite(x)) return -1.0f;
        peak = std::max(peak, std::fabs(x));
    }
    return peak;
}

} // namespace

/* Every hostile call of the table is answered with its code and changes
 * nothing: the ring, the synthesiser and the settings stay, nothing
 * enters the queues. The queueing calls are made between the notes and
 * points of a valid score, which then sings, loud and finite. */
TEST(SessionHostile, RefusedCallsLeaveASessionThatSings)
{
    Session v(kEnglish);
    ASSERT_NE(v.s, nullptr);
    EngineSession *s = v.s;
    const void *synth = s->synth, *ring = s->frame_ring;
    const int ring_frames = s->ring_frames;
    const double score_time = 0.5;
    ASSERT_EQ(eng_set_score_time(s, score_time), ENG_OK);
    for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);

    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char *what;
        std::function<int()> call;
        int want;
    };
    auto stored = [s](std::function<void()> f) {
        return [s, f]() {
            s->status = ENG_OK;
            f();
            return s->status;
        };
    };
    const std::vector<Case> cases = {
        /* setters: refused, stored, the settings and objects kept */
        {"ring NaN s", stored([s, nan] { eng_set_buffer_seconds(s, nan); }), ENG_ERR_RANGE},
        {"ring inf s", stored([s, inf] { eng_set_buffer_seconds(s, inf); }), ENG_ERR_RANGE},
        {"ring 0 s", stored([s] { eng_set_buffer_seconds(s, 0.0f); }), ENG_ERR_RANGE},
        {"ring -3 s", stored([s] { eng_set_buffer_seconds(s, -3.0f); }), ENG_ERR_RANGE},
        {"ring 1 s", stored([s] { eng_set_buffer_seconds(s, 1.0f); }), ENG_ERR_RANGE},
        {"ring 1e6 s", stored([s] { eng_set_buffer_seconds(s, 1e6f); }), ENG_ERR_RANGE},
        {"ring 10000 s", stored([s] { eng_set_buffer_seconds(s, 10000.0f); }), ENG_ERR_RANGE},
        {"rate 0", stored([s] { eng_set_sample_rate(s, 0); }), ENG_ERR_RANGE},
        {"rate -44100", stored([s] { eng_set_sample_rate(s, -44100); }), ENG_ERR_RANGE},
        {"rate 1", stored([s] { eng_set_sample_rate(s, 1); }), ENG_ERR_RANGE},
        {"rate INT_MAX", stored([s] { eng_set_sample_rate(s, INT_MAX); }), ENG_ERR_RANGE},
        {"batch INT_MAX", stored([s] { eng_set_batch_notes(s, INT_MAX); }), ENG_ERR_RANGE},
        /* score time */
        {"score time NaN", [s, nan] { return eng_set_score_time(s, nan); }, ENG_ERR_TIME},
        {"score time inf", [s, inf] { return eng_set_score_time(s, inf); }, ENG_ERR_TIME},
        {"score time -inf", [s, inf] { return eng_set_score_time(s, -inf); }, ENG_ERR_TIME},
        {"score time 1e300", [s] { return eng_set_score_time(s, 1e300); }, ENG_ERR_TIME},
        /* notes */
        {"note NULL", [s] { return eng_enqueue_note(s, nullptr); }, ENG_ERR_RANGE},
        {"note of NaN s", [s, nan] { return note(s, nan); }, ENG_ERR_TIME},
        {"note of inf s", [s, inf] { return note(s, inf); }, ENG_ERR_TIME},
        {"note of 1e6 s", [s] { return note(s, 1e6); }, ENG_ERR_TIME},
        {"note of 1e7 s", [s] { return note(s, 1e7); }, ENG_ERR_TIME},
        {"F0 detail gain NaN", [s, nan] { return note(s, 0.5, nan); }, ENG_ERR_RANGE},
        {"F0 detail gain 1e30", [s] { return note(s, 0.5, 1e30f); }, ENG_ERR_RANGE},
        {"curvature inf", [s, inf] { return note(s, 0.5, 1.0f, inf); }, ENG_ERR_RANGE},
        /* control points */
        {"point NULL", [s] { return eng_add_control_point(s, 1.0f, nullptr); }, ENG_ERR_RANGE},
        {"point at inf s", [s, inf] { return control_point(s, inf, 200, 1, 1, 1); }, ENG_ERR_TIME},
        {"pitch point at inf s", [s, inf] { return eng_add_pitch_point(s, inf, 200.0f); }, ENG_ERR_TIME},
        {"F0 -inf", [s, inf] { return control_point(s, 1.0f, -inf, 1, 1, 1); }, ENG_ERR_RANGE},
        {"harmonic gain inf", [s, inf] { return control_point(s, 1.0f, 200, inf, 1, 1); }, ENG_ERR_RANGE},
        {"harmonic gain 1e30", [s] { return control_point(s, 1.0f, 200, 1e30f, 1, 1); }, ENG_ERR_RANGE},
        {"noise gain inf", [s, inf] { return control_point(s, 1.0f, 200, 1, inf, 1); }, ENG_ERR_RANGE},
        {"noise gain 1e30", [s] { return control_point(s, 1.0f, 200, 1, 1e30f, 1); }, ENG_ERR_RANGE},
        {"formant scale 1e30", [s] { return control_point(s, 1.0f, 200, 1, 1, 1e30f); }, ENG_ERR_RANGE},
        {"envelope NaN", [s, nan] { return control_point(s, 1.0f, 200, 1, 1, 1, envelope(nan, 0, 24, 1)); },
         ENG_ERR_RANGE},
        {"envelope inf", [s, inf] { return control_point(s, 1.0f, 200, 1, 1, 1, envelope(inf, 0, 24, 1)); },
         ENG_ERR_RANGE},
        {"cut-off 1e9, gain 1e30",
         [s] { return control_point(s, 1.0f, 200, 1, 1, 1, envelope(0, 1e9f, 24, 1e30f)); }, ENG_ERR_RANGE},
        {"cut-off NaN", [s, nan] { return control_point(s, 1.0f, 200, 1, 1, 1, envelope(0, nan, 24, 1)); },
         ENG_ERR_RANGE},
        {"slope -inf", [s, inf] { return control_point(s, 1.0f, 200, 1, 1, 1, envelope(0, 300, -inf, 1)); },
         ENG_ERR_RANGE},
        {"key point count -1",
         [s] {
             GlottalEnvelope *e = envelope(0, 0, 24, 1);
             e->point_count = -1;
             return control_point(s, 1.0f, 200, 1, 1, 1, e);
         },
         ENG_ERR_RANGE},
    };

    /* The valid score, with the hostile calls between its notes. */
    StringList *la = v.phonemes("la");
    const int keys[4] = {57, 60, 64, 62};
    double t = score_time;
    size_t next = 0;
    for (int k = 0; k < 4; k++) {
        NoteRecord *n = note_new(la, 0.6, keys[k], NOTE_LYRIC);
        ASSERT_EQ(eng_enqueue_note(s, n), ENG_OK);
        note_free(n);
        for (double u = 0.0; u < 0.6; u += 0.005)
            ASSERT_EQ(control_point(s, (float)(t + u), (float)key_hz(keys[k]), 1, 1, 1), ENG_OK);
        t += 0.6;
        for (size_t i = 0; i < 10 && next < cases.size(); i++, next++) {
            const Case &c = cases[next];
            const int queued = s->note_queue->count, points = s->control_list->count;
            EXPECT_EQ(c.call(), c.want) << c.what;
            EXPECT_EQ(s->note_queue->count, queued) << c.what;
            EXPECT_EQ(s->control_list->count, points) << c.what;
        }
    }
    EXPECT_EQ(next, cases.size());
    strlist_free(la);
    EXPECT_EQ(s->synth, synth);
    EXPECT_EQ(s->frame_ring, ring);
    EXPECT_EQ(s->ring_frames, ring_frames);
    EXPECT_EQ(s->sample_rate, kRate);
    EXPECT_EQ(s->batch_notes, 8);
    EXPECT_EQ(s->score_time, score_time);

    Render r = render(s, 10000000);
    ASSERT_EQ(r.result, 2);
    ASSERT_EQ(r.status, ENG_OK);
    const float peak = peak_of(r);
    EXPECT_GT(peak, 0.05f);
    EXPECT_EQ(s->nonfinite_samples, 0);
    /* every note is heard */
    for (int k = 0; k < 4; k++) {
        double a = score_time + 0.6 * k + 0.15, b = a + 0.3;
        EXPECT_GT(rms(r.out, (long)(a * kRate), (long)(b * kRate)), 0.01) << "note " << k;
    }
}

/* The largest values the session accepts, all at once: loud, but every
 * sample finite (and no undefined arithmetic under the sanitizers). */
TEST(SessionHostile, ExtremeAcceptedValuesStayFinite)
{
    Session v(kEnglish);
    ASSERT_NE(v.s, nullptr);
    EngineSession *s = v.s;
    ASSERT_EQ(eng_set_score_time(s, 0.5), ENG_OK);
    for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
    StringList *la = v.phonemes("la");
    const float G = ENG_GLOTTAL_VALUE_MAX;
    struct Extreme {
        float f0, tension, hg, ng, fs, value, cutoff, slope, lf, detail, curvature;
    } cases[] = {
        {1999.0f, 1.0f, ENG_GAIN_MAX, ENG_GAIN_MAX, ENG_FORMANT_SCALE_MAX, G, ENG_GLOTTAL_CUTOFF_MAX,
         ENG_GLOTTAL_SLOPE_MAX, G, ENG_NOTE_FACTOR_MAX, ENG_NOTE_FACTOR_MAX},
        {20.0f, -1.0f, 0.0f, ENG_GAIN_MAX, 0.0f, -G, 1.0f, ENG_GLOTTAL_SLOPE_MAX, -G, -ENG_NOTE_FACTOR_MAX,
         -ENG_NOTE_FACTOR_MAX},
        {900.0f, 0.5f, ENG_GAIN_MAX, 0.0f, 0.01f, G, ENG_GLOTTAL_CUTOFF_MAX, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    double t = 0.5;
    for (const Extreme &e : cases) {
        NoteRecord *n = note_new(la, 0.5, 60, NOTE_LYRIC);
        n->f0_detail_gain = e.detail;
        n->warp_curvature = e.curvature;
        ASSERT_EQ(eng_enqueue_note(s, n), ENG_OK);
        note_free(n);
        for (double u = 0.0; u < 0.5; u += 0.005)
            ASSERT_EQ(control_point(s, (float)(t + u), e.f0, e.hg, e.ng, e.fs,
                                    envelope(e.value, e.cutoff, e.slope, e.lf), e.tension),
                      ENG_OK);
        t += 0.5;
    }
    strlist_free(la);
    Render r = render(s, 10000000);
    ASSERT_EQ(r.result, 2);
    ASSERT_EQ(r.status, ENG_OK);
    EXPECT_GE(peak_of(r), 0.0f) << "a sample is not finite";
    EXPECT_EQ(s->nonfinite_samples, 0) << "the synthesiser made samples that are not finite";
}

/* A NULL session: every call answers, none crashes. */
TEST(SessionHostile, NullSessionIsAnsweredNotDereferenced)
{
    float out[4] = {1, 2, 3, 4};
    ControlPoint cp;
    eng_control_point_init(&cp, 200.0f);
    NoteRecord *n = note_new(nullptr, 0.5, 60, NOTE_REST);
    EXPECT_EQ(eng_set_sample_rate(nullptr, 48000), 0);
    EXPECT_EQ(eng_set_buffer_seconds(nullptr, 5.0f), 0.0f);
    eng_set_batch_notes(nullptr, 4);
    eng_set_use_lock(nullptr, 1);
    EXPECT_EQ(eng_set_score_time(nullptr, 1.0), ENG_ERR_RANGE);
    EXPECT_EQ(eng_word_syllables(nullptr, "la"), nullptr);
    EXPECT_EQ(eng_get_lookback_notes(nullptr), 0);
    EXPECT_EQ(eng_load_voice_db(nullptr, "/tmp"), ENG_ERR_RANGE);
    EXPECT_EQ(eng_enqueue_note(nullptr, n), ENG_ERR_RANGE);
    EXPECT_EQ(eng_enqueue_end(nullptr), ENG_ERR_RANGE);
    EXPECT_EQ(eng_enqueue_lead_in(nullptr), ENG_ERR_RANGE);
    EXPECT_EQ(eng_add_pitch_point(nullptr, 1.0f, 200.0f), ENG_ERR_RANGE);
    EXPECT_EQ(eng_add_control_point(nullptr, 1.0f, &cp), ENG_ERR_RANGE);
    EXPECT_EQ(eng_score_timing(nullptr), nullptr);
    eng_reset(nullptr);
    EXPECT_EQ(eng_samples_available(nullptr), 0);
    EXPECT_EQ(eng_read_samples(nullptr, out, 4), 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(eng_render_step(nullptr), 0);
    eng_destroy(nullptr);
    note_free(n);
}

namespace {

std::string read_file(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

/* A copy of the Japanese demo voice (the smaller one) in a fresh folder. */
struct VoiceCopy {
    std::string dir, data;
    std::string index = read_file(std::string(LIRENTA_DATABASE_DIR) + "/Lirenta Demo Japanese/master-index");
    std::string bytes = read_file(std::string(LIRENTA_DATABASE_DIR) + "/Lirenta Demo Japanese/demo-japanese.l7d");
    VoiceCopy()
    {
        char tmpl[] = "/tmp/lirenta-voice-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        data = dir + "/demo-japanese.l7d";
        write_file(dir + "/master-index", index);
    }
    ~VoiceCopy()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {}
    }
};

/* Loads the folder into the session: the status, and when it loaded,
 * whether a short score sings (loud and finite). */
int load_and_sing(EngineSession *s, const std::string &folder, bool *sings)
{
    int status = eng_load_voice_db(s, folder.c_str());
    *sings = false;
    if (status == ENG_OK) {
        eng_reset(s);
        eng_set_use_lock(s, 0);
        eng_set_score_time(s, 0.5);
        for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
        StringList *ph = strlist_new(2);
        ph->items[0] = strdup("m");
        ph->items[1] = strdup("a");
        NoteRecord *n = note_new(ph, 0.6, 57, NOTE_LYRIC);
        eng_enqueue_note(s, n);
        note_free(n);
        strlist_free(ph);
        eng_add_pitch_point(s, 0.5f, 220.0f);
        eng_add_pitch_point(s, 1.1f, 220.0f);
        const int64_t before = s->nonfinite_samples;
        Render r = render(s, 10000000);
        *sings = r.result == 2 && s->nonfinite_samples == before &&
                 rms(r.out, (long)(0.7 * kRate), (long)(1.0 * kRate)) > 0.005;
    }
    return status;
}

} // namespace

/* A voice data file cut short, overwritten in places, or not a file at
 * all: the voice fails to load with ENG_ERR_VOICE_DATA, or (bytes that
 * only change values) it loads and sings; it never loads to sing
 * silence. The voice index that is a folder is no index. */
TEST(SessionHostile, BrokenVoiceDataFailsToLoad)
{
    VoiceCopy v;
    ASSERT_FALSE(v.bytes.empty());
    /* one session loads every copy in turn: a failed load leaves it
     * without a voice, the next one loads afresh */
    EngineSession *s = eng_create("japanese", "romaji", LIRENTA_LANG_DATA_DIR, 1);
    ASSERT_NE(s, nullptr);
    const size_t n = v.bytes.size();
    bool sings = false;
    write_file(v.data, v.bytes);
    ASSERT_EQ(load_and_sing(s, v.dir, &sings), ENG_OK);
    EXPECT_TRUE(sings) << "the intact copy";

    /* Cut short: in the header, the index and the frames, and by a byte. */
    for (double at : {0.0, 10.0, 71.0, 0.002, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.999, -1.0}) {
        const size_t len = at < 0 ? n - 1 : (at >= 1.0 ? (size_t)at : (size_t)(at * (double)n));
        write_file(v.data, v.bytes.substr(0, len));
        EXPECT_EQ(load_and_sing(s, v.dir, &sings), ENG_ERR_VOICE_DATA) << "cut at " << len << " of " << n;
    }
    /* Four bytes overwritten: signature, version, entry count, hop, channel
     * count, in the index and among the frames. */
    int loaded = 0;
    for (double at : {0.0, 4.0, 32.0, 72.0, 96.0, 0.002, 0.01, 0.1, 0.5, 0.9, -5.0}) {
        const size_t pos = at < 0 ? n - 5 : (at >= 1.0 ? (size_t)at : (size_t)(at * (double)n));
        std::string b = v.bytes;
        for (size_t i = pos; i < pos + 4 && i < n; i++) b[i] = (char)0xff;
        write_file(v.data, b);
        const int status = load_and_sing(s, v.dir, &sings);
        EXPECT_TRUE(status == ENG_ERR_VOICE_DATA || (status == ENG_OK && sings))
            << "overwritten at " << pos << ": status " << status << ", sings " << sings;
        if (status == ENG_OK) loaded++;
    }
    RecordProperty("overwritten_and_still_loading", loaded);

    /* The voice data file is a folder. */
    unlink(v.data.c_str());
    ASSERT_EQ(mkdir(v.data.c_str(), 0700), 0);
    EXPECT_EQ(load_and_sing(s, v.dir, &sings), ENG_ERR_VOICE_DATA);
    rmdir(v.data.c_str());
    write_file(v.data, v.bytes);

    /* The index is a folder: no index. */
    unlink((v.dir + "/master-index").c_str());
    ASSERT_EQ(mkdir((v.dir + "/master-index").c_str(), 0700), 0);
    EXPECT_EQ(load_and_sing(s, v.dir, &sings), ENG_ERR_INDEX);
    eng_destroy(s);
}

} // namespace test_session_limits_cpp
