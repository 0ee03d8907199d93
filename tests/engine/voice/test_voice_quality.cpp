/* The demo voices sound alive and are understood: sustained vowels carry
 * small cycle-to-cycle variation and breath (Praat's jitter, shimmer and
 * harmonics-to-noise ratio), consonant-vowel joins glide (Praat's formant
 * track), and English lines sung one syllable per note are recognised by
 * pocketsphinx about as well as a speaking synthesiser's reading of them. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/rng.h"
#include "singer.h"

namespace test_voice_quality_cpp
{

namespace {

/* The measurements below judge sound, which the optimised build renders the
 * same; under the sanitizers (unoptimised, many times slower) they are
 * left to it, while the singing tests drive the same code there. */
bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

/* The engine draws its noise and pulse variation from the calling thread's
 * generator, which runs on from whatever that thread rendered before. Each
 * measurement starts from the generator's first state, as the first render
 * of a fresh thread does, so that its figures do not depend on the tests
 * that ran before it in the same process. */
class DemoVoiceQuality : public ::testing::Test {
protected:
    void SetUp() override { rng_srand(1u); }
};

/* ---- Sustained vowels ----------------------------------------------- */

struct Sustained {
    const Voice *voice;
    const char *phoneme;
    int key;
};

struct Report {
    double f0, jitter, shimmer, hnr;
};

/* Praat's voice report of the middle of each note of a sung score. */
std::vector<Report> voice_report(const std::string &wav, const std::vector<std::pair<double, double>> &q)
{
    std::vector<Report> out;
    for (const std::string &line : praat("voicereport.praat", wav, q)) {
        double t0, t1;
        Report r;
        if (sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf", &t0, &t1, &r.f0, &r.jitter, &r.shimmer, &r.hnr) == 6)
            out.push_back(r);
        else
            ADD_FAILURE() << "praat: " << line;
    }
    return out;
}

TEST_F(DemoVoiceQuality, SustainedVowelsVaryFromCycleToCycle)
{
    if (sanitized()) GTEST_SKIP() << "sound is measured in the optimised build";
    /* Long notes: the engine stretches the vowel's unit to them, and the
     * variation must survive that. */
    const Sustained cases[] = {
        {&kEnglish, "aa", 57}, {&kEnglish, "iy", 64}, {&kEnglish, "uw", 52}, {&kEnglish, "eh", 69},
        {&kJapanese, "a", 60}, {&kJapanese, "o", 55}, {&kMandarin, "a", 62}, {&kMandarin, "i", 58},
    };
    const double dur = 2.0;
    std::string table = "voice phoneme key f0 jitter% shimmer% hnr_dB\n";
    for (const Sustained &c : cases) {
        SCOPED_TRACE(std::string(c.voice->folder) + " " + c.phoneme);
        std::vector<Note> notes = {phones(c.phoneme, c.key, dur), rest(0.5, c.key)};
        std::vector<float> x = sing(*c.voice, notes);
        ASSERT_FALSE(x.empty());
        const std::string wav = output_dir() + "/sustained-" + c.voice->language + "-" + c.phoneme + ".wav";
        ASSERT_TRUE(write_wav(wav, x));
        const double t = note_start(notes, 0);
        std::vector<Report> r = voice_report(wav, {{t + 0.3, t + dur - 0.3}});
        ASSERT_EQ(r.size(), 1u);
        char line[200];
        snprintf(line, sizeof line, "%s %s %d %.1f %.2f %.2f %.1f\n", c.voice->language, c.phoneme, c.key, r[0].f0,
                 r[0].jitter, r[0].shimmer, r[0].hnr);
        table += line;
        EXPECT_NEAR(r[0].f0, key_hz(c.key), key_hz(c.key) * 0.015);
        EXPECT_TRUE(r[0].jitter >= 0.4 && r[0].jitter <= 1.2) << "jitter " << r[0].jitter << " %";
        EXPECT_TRUE(r[0].shimmer >= 1.8 && r[0].shimmer <= 4.5) << "shimmer " << r[0].shimmer << " %";
        EXPECT_TRUE(r[0].hnr >= 17.0 && r[0].hnr <= 32.0) << "HNR " << r[0].hnr << " dB";
    }
    std::ofstream(output_dir() + "/sustained.txt") << table;
    RecordProperty("sustained", table);
}

/* A lyric of punctuation alone sings the voice's default vowel: the note
 * is heard, voiced, as loud as a sung word. */
TEST_F(DemoVoiceQuality, PunctuationLyricStaysAudible)
{
    std::vector<Note> notes = {word("la", 60, 0.6), rest(0.3), word("?!", 60, 0.6), rest(0.5)};
    std::vector<float> x = sing(kEnglish, notes);
    ASSERT_FALSE(x.empty());
    auto rms = [&](double a, double b) {
        double e = 0.0;
        size_t i0 = (size_t)(a * kRate), i1 = std::min(x.size(), (size_t)(b * kRate));
        for (size_t i = i0; i < i1; i++) e += (double)x[i] * x[i];
        return i1 > i0 ? std::sqrt(e / (double)(i1 - i0)) : 0.0;
    };
    const double la = note_start(notes, 0), mark = note_start(notes, 2);
    const double sung = rms(la + 0.2, la + 0.4), vowel = rms(mark + 0.2, mark + 0.4);
    EXPECT_GT(vowel, 0.3 * sung) << "the punctuation note is not heard";
    const std::string wav = output_dir() + "/punctuation.wav";
    ASSERT_TRUE(write_wav(wav, x));
    std::vector<Report> r = voice_report(wav, {{mark + 0.15, mark + 0.45}});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].f0, key_hz(60), 5.0);
}

/* ---- Consonant-vowel joins ------------------------------------------ */

struct Join {
    const char *consonant, *vowel;
    double min_f2_move; /* Hz over the vowel's first 60 ms; 0: reported only */
};

/* Median F2 (Hz) over each interval, from Praat's formant track. */
std::vector<double> f2_medians(const std::string &wav, const std::vector<std::pair<double, double>> &q)
{
    std::vector<double> out;
    for (const std::string &line : praat("measure.praat", wav, q, "5500")) {
        double t0, t1, f0, f1, f2;
        int v, n;
        if (sscanf(line.c_str(), "%lf %lf %lf %d %d %lf %lf", &t0, &t1, &f0, &v, &n, &f1, &f2) == 7)
            out.push_back(f2);
    }
    return out;
}

TEST_F(DemoVoiceQuality, ConsonantVowelJoinsGlide)
{
    if (sanitized()) GTEST_SKIP() << "sound is measured in the optimised build";
    /* Each syllable alone on a note between rests: the vowel starts on the
     * note, the consonant before it. F2 over the first 60 ms of the vowel
     * moves from the consonant's place towards the vowel. */
    const Join joins[] = {
        {"d", "iy", 200}, {"b", "aa", 200}, {"g", "aa", 0}, {"t", "iy", 0},   {"k", "uw", 0},  {"p", "iy", 0},
        {"m", "aa", 0},   {"n", "iy", 0},   {"w", "iy", 0}, {"y", "aa", 0},  {"l", "iy", 0},  {"s", "aa", 0},
        {"sh", "iy", 0},  {"f", "aa", 0},   {"v", "iy", 0}, {"dh", "ah", 0}, {"hh", "aa", 0}, {"ch", "iy", 0},
    };
    std::vector<Note> notes = {rest(0.3)};
    for (const Join &j : joins) {
        notes.push_back(phones(std::string(j.consonant) + " " + j.vowel, 57, 0.5));
        notes.push_back(rest(0.4));
    }
    std::vector<float> x = sing(kEnglish, notes);
    ASSERT_FALSE(x.empty());
    const std::string wav = output_dir() + "/joins-english.wav";
    ASSERT_TRUE(write_wav(wav, x));
    std::vector<std::pair<double, double>> q;
    for (size_t i = 0; i < std::size(joins); i++) {
        const double t = note_start(notes, 1 + 2 * i);
        q.push_back({t, t + 0.012});
        q.push_back({t + 0.048, t + 0.06});
    }
    std::vector<double> f2 = f2_medians(wav, q);
    ASSERT_EQ(f2.size(), q.size());
    std::string table = "join F2_start F2_60ms move\n";
    for (size_t i = 0; i < std::size(joins); i++) {
        const Join &j = joins[i];
        const double move = std::fabs(f2[2 * i + 1] - f2[2 * i]);
        char line[120];
        snprintf(line, sizeof line, "%s+%s %.0f %.0f %.0f\n", j.consonant, j.vowel, f2[2 * i], f2[2 * i + 1], move);
        table += line;
        if (j.min_f2_move > 0) EXPECT_GE(move, j.min_f2_move) << j.consonant << " + " << j.vowel;
    }
    std::ofstream(output_dir() + "/joins.txt") << table;
    RecordProperty("joins", table);
}

/* ---- Intelligibility ------------------------------------------------ */

const char *const kSentences[] = {
    "the dog ran to the big red barn",      "we will go back to the park today", "please give me a cup of water",
    "you can take the boat down the river", "my brother bought a new blue car",  "the rain will stop in the morning",
    "she put the book on the table",        "we need to find a good place to eat",
};

/* Lower-case words of a text, punctuation dropped. */
std::vector<std::string> words_of(const std::string &text)
{
    std::vector<std::string> out;
    std::string w;
    for (char c : text + " ") {
        if (std::isalpha((unsigned char)c) || c == '\'') {
            w += (char)std::tolower((unsigned char)c);
        } else if (!w.empty()) {
            out.push_back(w);
            w.clear();
        }
    }
    return out;
}

/* Word accuracy (N - substitutions - deletions - insertions) / N of a
 * hypothesis against the reference, by the least-cost alignment. */
double word_accuracy(const std::vector<std::string> &ref, const std::vector<std::string> &hyp)
{
    const size_t n = ref.size(), m = hyp.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; i++) d[i][0] = i;
    for (size_t j = 0; j <= m; j++) d[0][j] = j;
    for (size_t i = 1; i <= n; i++)
        for (size_t j = 1; j <= m; j++)
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
    return n ? ((double)n - (double)d[n][m]) / (double)n : 0.0;
}

/* One line sung one syllable per note: at speech rhythm on a speaking
 * pitch that falls through the line, or on a melody. */
std::vector<Note> sentence_score(const std::vector<std::vector<std::string>> &syl, bool melodic)
{
    static const int kTune[] = {57, 59, 60, 62, 64, 62, 60, 59, 60, 57, 59, 55};
    std::vector<Note> notes = {rest(0.3, 57)};
    const size_t n = syl.size();
    for (size_t i = 0; i < n; i++) {
        std::string ph;
        for (const std::string &p : syl[i]) ph += p + " ";
        const bool last = i + 1 == n;
        int key;
        double dur;
        if (melodic) {
            key = kTune[i % std::size(kTune)];
            dur = last ? 1.0 : 0.4;
        } else {
            key = 58 - (int)std::lround(4.0 * (double)i / (double)n) - (last ? 2 : 0);
            dur = 0.1 + 0.04 * (double)syl[i].size() + (last ? 0.15 : 0.0);
        }
        notes.push_back(phones(ph, key, dur));
    }
    notes.push_back(rest(0.5, notes.back().key));
    return notes;
}

TEST_F(DemoVoiceQuality, EnglishLinesAreRecognisedLikeSpeech)
{
    if (sanitized()) GTEST_SKIP() << "sound is measured in the optimised build";
    const std::string dir = output_dir() + "/intelligibility";
    mkdir(dir.c_str(), 0755);
    std::string ctl;
    std::vector<std::string> ids;
    const size_t ns = std::size(kSentences);
    for (size_t i = 0; i < ns; i++) {
        const std::string base = dir + "/s" + std::to_string(i + 1);
        std::vector<std::vector<std::string>> syl = syllables(kEnglish, kSentences[i]);
        ASSERT_FALSE(syl.empty());
        for (int melodic = 0; melodic < 2; melodic++) {
            std::vector<float> x = sing(kEnglish, sentence_score(syl, melodic));
            ASSERT_FALSE(x.empty());
            const std::string wav = base + (melodic ? "-melody" : "-speech") + ".wav";
            ASSERT_TRUE(write_wav(wav, x));
        }
        ASSERT_EQ(system(("espeak-ng -v en-us -w '" + base + "-espeak.wav' '" + kSentences[i] + "'").c_str()), 0);
        for (const char *kind : {"-speech", "-melody", "-espeak"}) {
            const std::string id = "s" + std::to_string(i + 1) + kind;
            /* The recogniser's rate, with a little silence around; the
             * dither repeatable, so that a sound is recognised the same on
             * every run. */
            ASSERT_EQ(system(("sox -R '" + dir + "/" + id + ".wav' -r 16000 -c 1 -b 16 '" + dir + "/" + id +
                              ".16k.wav' pad 0.3 0.3")
                                 .c_str()),
                      0);
            ids.push_back(id);
            ctl += id + "\n";
        }
    }
    std::ofstream(dir + "/ctl") << ctl;
    const std::string model = "/usr/share/pocketsphinx/model/en-us";
    const std::string cmd = "pocketsphinx_batch -hmm " + model + "/en-us -lm " + model + "/en-us.lm.bin -dict " +
                            model + "/cmudict-en-us.dict -adcin yes -adchdr 44 -cepdir '" + dir +
                            "' -cepext .16k.wav -ctl '" + dir + "/ctl' -hyp '" + dir + "/hyp' >'" + dir +
                            "/log' 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << "pocketsphinx_batch failed; see " << dir << "/log";

    /* hyp: "words (id score)" per utterance. */
    std::map<std::string, std::string> hyp;
    std::ifstream in(dir + "/hyp");
    std::string line;
    while (std::getline(in, line)) {
        size_t open = line.rfind('(');
        if (open == std::string::npos) continue;
        std::istringstream tail(line.substr(open + 1));
        std::string id;
        tail >> id;
        hyp[id] = line.substr(0, open);
    }
    double total[3] = {0, 0, 0};
    std::string table = "sentence | speech rhythm | melody | espeak-ng\n";
    for (size_t i = 0; i < ns; i++) {
        const std::vector<std::string> ref = words_of(kSentences[i]);
        table += kSentences[i];
        int k = 0;
        for (const char *kind : {"-speech", "-melody", "-espeak"}) {
            const std::string id = "s" + std::to_string(i + 1) + kind;
            EXPECT_EQ(hyp.count(id), 1u) << id;
            const double acc = word_accuracy(ref, words_of(hyp[id]));
            total[k++] += acc / (double)ns;
            char cell[160];
            snprintf(cell, sizeof cell, " | %.0f%% \"%s\"", 100.0 * acc, hyp[id].c_str());
            table += cell;
        }
        table += "\n";
    }
    char sum[120];
    snprintf(sum, sizeof sum, "mean | %.0f%% | %.0f%% | %.0f%%\n", 100 * total[0], 100 * total[1], 100 * total[2]);
    table += sum;
    std::ofstream(dir + "/accuracy.txt") << table;
    RecordProperty("accuracy", table);
    printf("%s", table.c_str());
    EXPECT_GE(total[0], total[2]) << "the speech-rhythm lines are understood less than the speaking synthesiser";
    EXPECT_GE(total[1], 0.5 * total[2]) << "the melodic lines are understood less than half as well as speech";
}

} // namespace

} // namespace test_voice_quality_cpp
