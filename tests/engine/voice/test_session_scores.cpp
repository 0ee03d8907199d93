/* The demo voices through the public session interface only: a score that
 * ends on a sung note fades out instead of cutting the vowel, and seeded
 * random scores (garbage lyrics, extreme lengths and pitches, rests,
 * continuations, lead-ins, unknown sub-libraries, syllable times) always
 * render to the end, cleanly. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "voice_session.h"

namespace test_session_scores_cpp
{

/* "la la" with no rest after it: the session's final fetch drops the end
 * note, so the vowel would stop with the last segment, a click at full
 * level. The script fades the last note out into silence within it. A
 * closing rest shorter than the synthesiser's 40 ms latency must do the
 * same (the output ends before the rest begins). */
TEST(SessionScores, ScoreEndingOnASungNoteFadesOut)
{
    const struct {
        int key;
        double rest; /* closing rest, seconds; 0: none */
    } cases[] = {{60, 0.0}, {72, 0.0}, {64, 0.02}};
    for (const auto &c : cases) {
        const int key = c.key;
        SCOPED_TRACE("key " + std::to_string(key) + ", rest " + std::to_string(c.rest));
        Session v(kEnglish);
        ASSERT_NE(v.s, nullptr);
        EngineSession *s = v.s;
        eng_set_batch_notes(s, 4);
        const double t0 = 0.5;
        eng_set_score_time(s, t0);
        for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
        double t = t0;
        for (int k : {key, key + 2}) {
            StringList *ph = v.phonemes("la");
            ASSERT_NE(ph, nullptr);
            NoteRecord *n = note_new(ph, 0.6, k, NOTE_LYRIC);
            strlist_free(ph);
            ASSERT_EQ(eng_enqueue_note(s, n), ENG_OK);
            note_free(n);
            ASSERT_EQ(eng_add_pitch_point(s, (float)t, (float)key_hz(k)), ENG_OK);
            ASSERT_EQ(eng_add_pitch_point(s, (float)(t + 0.6), (float)key_hz(k)), ENG_OK);
            t += 0.6;
        }
        if (c.rest > 0) {
            NoteRecord *n = note_new(nullptr, c.rest, key, NOTE_REST);
            ASSERT_EQ(eng_enqueue_note(s, n), ENG_OK);
            note_free(n);
            t += c.rest;
        }
        Render r = render(s, 1000000);
        ASSERT_EQ(r.result, 2);
        ASSERT_EQ(r.status, ENG_OK);
        for (float x : r.out) ASSERT_TRUE(std::isfinite(x));
        /* the length is that of any score: up to its end less the
         * synthesiser's delay */
        ASSERT_NEAR((double)r.out.size(), t * kRate - r.preroll, 160.0);

        /* The vowel is sung up to near the end: the second note's middle
         * is loud, and so are the 20 ms that end 50 ms before the output's
         * end (the synthesiser holds back the score's last 40 ms). */
        const long N = (long)r.out.size();
        const long ms = kRate / 1000;
        double middle = rms(r.out, (long)((t - c.rest - 0.3) * kRate), (long)((t - c.rest - 0.2) * kRate));
        double before = rms(r.out, N - 70 * ms, N - 50 * ms);
        ASSERT_GT(middle, 0.01);
        EXPECT_GT(before, 0.3 * middle);
        /* The last 20 ms fade: the last 5 ms have dropped far below the
         * level 50 ms earlier, and the very last samples are near 0. */
        double last = rms(r.out, N - 5 * ms, N);
        EXPECT_LT(last, 0.05 * before) << "last " << last << " vs " << before;
        float tail = 0.0f;
        for (long i = N - 2 * ms; i < N; i++) tail = std::max(tail, std::fabs(r.out[(size_t)i]));
        EXPECT_LT(tail, 0.05f * (float)middle * 1.4142f); /* a sine of that rms peaks at 1.41 x */
    }
}

namespace {

/* Words of each language, garbage included: symbols, invalid and
 * truncated UTF-8, empty, very long, unknown words, other scripts,
 * explicit phonemes with unknown symbols. */
std::vector<std::string> words_of(const Voice &v)
{
    std::vector<std::string> w = {
        "",  " ",  "!!!", "@#$%^&*", "\xff\xfe\xfd", "\xc3", "\xe3\x81", "\xed\xa0\x80", "\x01\x02",
        std::string(5000, 'a'), std::string(300, '\xe3'), "[", "]", "[]", "[ ]", "[zz qq !]", "[\xff]",
        "[" + std::string(2000, 'x') + "]", "a-b-c", "123", "la\nla", "\t", "ΑΒΓ", "привет", "😀",
    };
    std::vector<std::string> own;
    if (v.language == std::string("english"))
        own = {"la", "hello", "sing", "strengths", "rhythm", "xyzzyqk", "qwrtpsdfg", "I", "a", "[l aa]",
               "[aa zz l]", "[s t r]", "日本", "さくら"};
    else if (v.language == std::string("japanese"))
        own = {"う", "み", "さくら", "カタカナ", "ッ", "ー", "ゃ", "ん", "日本語", "ヴァイオリン",
               "hello", "[k a]", "[xx a]", "[N]", "我"};
    else
        own = {"我", "爱", "你好", "唱歌", "zhong1", "nv3", "xyz", "[a]", "[zz a]", "[t_h a]", "abc",
               "さくら"};
    w.insert(w.end(), own.begin(), own.end());
    return w;
}

/* Phoneme names put straight into a note, unknown ones included. */
const char *const kRawPhonemes[] = {"aa", "l", "a", "k", "i", "sil", "pau", "zz", "", "-", "\xff", "!con",
                                    "!sil", "[", "N", "cl", "@", "a:"};

struct Scorer {
    std::mt19937 g;
    explicit Scorer(unsigned seed) : g(seed) {}
    int pick(int n) { return (int)(g() % (unsigned)n); }
    double uniform(double a, double b) { return a + (b - a) * (double)(g() % 1000001u) / 1000000.0; }
    /* 1 ms to 1 s, evenly on a log scale; now and then up to 4 s (one
     * score has a note of 20 s). */
    double duration()
    {
        if (pick(30) == 0) return uniform(1.0, 4.0);
        return std::exp(uniform(std::log(0.001), std::log(1.0)));
    }
    float syllable_time()
    {
        switch (pick(8)) {
        case 0: return 0.001f;
        case 1: return (float)uniform(0.01, 0.3);
        case 2: return (float)uniform(0.3, 5.0);
        case 3: return -0.2f;
        case 4: return NAN;
        default: return 0.0f; /* not given */
        }
    }
};

} // namespace

/* Seeded random scores through the session in each language: every render
 * ends (the step answers 2), the status stays 0, the output is finite and
 * as long as the score. */
TEST(SessionScores, StressRandomScoresInEachLanguage)
{
    unsigned seed = 20261214;
    for (const Voice &voice : {kEnglish, kJapanese, kMandarin}) {
        SCOPED_TRACE(voice.language);
        Session v(voice);
        ASSERT_NE(v.s, nullptr);
        ASSERT_EQ(v.s->status, ENG_OK);
        EngineSession *s = v.s;
        const std::vector<std::string> words = words_of(voice);
        Scorer sc(seed++);
        for (int n = 0; n < 8; n++) {
            SCOPED_TRACE("score " + std::to_string(n));
            eng_reset(s);
            eng_set_batch_notes(s, 1 + sc.pick(6));
            const double t0 = sc.pick(3) == 0 ? 0.0 : sc.uniform(0.0, 1.0);
            eng_set_score_time(s, t0);
            /* one score sings a twenty-second note (after full context) */
            const bool twenty = n == 0 && voice.language == kMandarin.language;
            int leads = twenty ? 2 : sc.pick(4);
            for (int i = 0; i < leads; i++) ASSERT_EQ(eng_enqueue_lead_in(s), ENG_OK);
            /* The session renders from the first note after its left
             * context (the first lookback_notes counting notes of the
             * queue and the continuations after them), at t0: with fewer
             * lead-ins than that, the first notes of the score serve as
             * context and are not sung. */
            int context = eng_get_lookback_notes(s) - leads;
            double t = t0 + 0.5 * std::max(0, -context), longest = 0.0;
            std::vector<std::pair<float, float>> pitch;
            bool sung_any = false;
            /* the second score of a language: a hundred notes of 1 to 10 ms,
             * many windows of tiny notes */
            for (int i = 0, count = n == 1 ? 100 : 1 + sc.pick(12); i < count; i++) {
                double dur = (twenty && i == 0) ? 20.0 : n == 1 ? sc.uniform(0.001, 0.01) : sc.duration();
                longest = std::max(longest, dur);
                int key = 20 + sc.pick(91);
                int kind = sc.pick(20);
                NoteRecord *rec;
                if (kind < 3) {
                    rec = note_new(nullptr, dur, key, NOTE_REST);
                } else if (kind < 7) {
                    rec = note_new(nullptr, dur, key, NOTE_CONTINUATION);
                } else {
                    StringList *ph;
                    if (kind < 9) {
                        ph = strlist_new(1 + sc.pick(5));
                        ASSERT_NE(ph, nullptr);
                        const int kinds = (int)(sizeof kRawPhonemes / sizeof *kRawPhonemes);
                        for (int k = 0; k < ph->count; k++) ph->items[k] = strdup(kRawPhonemes[sc.pick(kinds)]);
                    } else {
                        ph = v.phonemes(words[(size_t)sc.pick((int)words.size())]);
                    }
                    rec = note_new(ph, dur, key, NOTE_LYRIC);
                    strlist_free(ph);
                    rec->t_sylonset = sc.syllable_time();
                    rec->t_sylcoda = sc.syllable_time();
                }
                ASSERT_NE(rec, nullptr);
                if (sc.pick(4) == 0) {
                    const char *libs[] = {"nope", "", "default", "\xff\xfe", "breathy"};
                    rec->sublib = strdup(libs[sc.pick(5)]);
                }
                ASSERT_EQ(eng_enqueue_note(s, rec), ENG_OK);
                bool in_context = context > 0 || (context == 0 && rec->type == NOTE_CONTINUATION &&
                                                  !sung_any);
                if (context > 0 && rec->type != NOTE_CONTINUATION) context--;
                note_free(rec);
                if (in_context) continue;
                sung_any = true;
                /* the pitch of MIDI 20 to 110; control points end below 2 kHz */
                pitch.push_back({(float)t, (float)std::min(key_hz(key), 1999.0)});
                t += dur;
            }
            if (pitch.empty()) pitch.push_back({0.0f, 220.0f});
            for (const auto &p : pitch) ASSERT_EQ(eng_add_pitch_point(s, p.first, p.second), ENG_OK);
            /* frames, segments and short waits: far fewer than this */
            long bound = 20 * (long)((t + 2.0) * kRate / 160.0) + 100000;
            Render r = render(s, bound);
            ASSERT_EQ(r.result, 2) << "status " << r.status << " after " << r.steps << " steps";
            ASSERT_EQ(r.status, ENG_OK);
            for (size_t i = 0; i < r.out.size(); i++) ASSERT_TRUE(std::isfinite(r.out[i])) << "sample " << i;
            /* the score up to its end less the synthesiser's delay, within
             * two frames */
            EXPECT_NEAR((double)r.out.size(), std::max(0.0, t * kRate - r.preroll), 320.0)
                << "score of " << t << " s, " << leads << " lead-ins";
            /* no blow-up (the demo voices sing well below full scale) */
            float peak = 0.0f;
            for (float x : r.out) peak = std::max(peak, std::fabs(x));
            EXPECT_LE(peak, 4.0f) << "longest note " << longest;
        }
    }
}

} // namespace test_session_scores_cpp
