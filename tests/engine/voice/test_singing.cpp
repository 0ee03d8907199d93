/* The demo voices sing: a short score in each language through the public
 * session interface, written as WAV files and measured with Praat (pitch,
 * voicing, formants) and numpy (clicks at the joins). */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "singer.h"
#include "support/pyref.h"
#include "support/testpaths.h"

namespace test_singing_cpp
{

namespace {

struct SongNote {
    const char *lyric;  /* NULL: a rest */
    int key;            /* MIDI key */
    double dur;         /* seconds */
    const char *vowel;  /* vowel whose formants are measured here, or NULL */
    bool vowel_onset;   /* sung from a rest with no consonant: voicing starts on time */
};

struct Song {
    const char *name; /* WAV file name */
    const char *language, *phoneset, *folder;
    std::vector<SongNote> notes;
};

std::vector<Song> songs()
{
    return {
        {"english", "english", "arpabet", "Lirenta Demo English",
         {{"la", 60, 0.5, "aa", false}, {"la", 62, 0.5, nullptr, false}, {"la", 64, 0.5, "aa", false},
          {nullptr, 60, 0.6, nullptr, false}, {"la", 60, 0.8, "aa", false}, {nullptr, 60, 0.5, nullptr, false}}},
        /* "The sea is wide": u-mi-wa hi-ro-i-na, low in the range: the
         * formant tracker reads F1 of /i/ and /u/ reliably only while the
         * second harmonic stays well above it. */
        {"japanese", "japanese", "romaji", "Lirenta Demo Japanese",
         {{"う", 53, 0.6, "u", true}, {"み", 55, 0.4, nullptr, false}, {"は", 57, 0.4, nullptr, false},
          {nullptr, 57, 0.4, nullptr, false}, {"ひ", 55, 0.4, nullptr, false}, {"ろ", 53, 0.4, nullptr, false},
          {"い", 52, 0.6, "i", false}, {"な", 50, 0.6, "a", false}, {nullptr, 50, 0.5, nullptr, false}}},
        /* "I love to sing; hello" */
        {"mandarin", "mandarin", "xsampa", "Lirenta Demo Mandarin",
         {{"我", 60, 0.5, nullptr, false}, {"爱", 62, 0.5, nullptr, false}, {"唱", 64, 0.5, nullptr, false},
          {"歌", 62, 0.7, nullptr, false}, {nullptr, 62, 0.5, nullptr, false}, {"你", 53, 0.5, "i", false},
          {"好", 60, 0.8, nullptr, false}, {nullptr, 60, 0.5, nullptr, false}}},
    };
}

/* Formant targets as the builder wrote them beside the voice. */
std::map<std::string, std::vector<double>> read_targets(const std::string &folder)
{
    std::map<std::string, std::vector<double>> t;
    std::ifstream in(folder + "/phoneme-targets.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string ph, kind;
        ss >> ph >> kind;
        double v;
        while (ss >> v) t[ph].push_back(v);
    }
    return t;
}

struct Interval {
    double t0, t1, f0;
    int voiced, total;
    double f1, f2;
};

struct PraatResult {
    std::vector<Interval> intervals;
    std::vector<std::pair<double, double>> track; /* time, F0 (0 unvoiced) */
};

PraatResult run_praat(const std::string &wav, const std::vector<std::pair<double, double>> &queries)
{
    PraatResult r;
    for (const std::string &line : praat("measure.praat", wav, queries, "5500")) {
        Interval iv;
        double t, f;
        if (sscanf(line.c_str(), "T %lf %lf", &t, &f) == 2) {
            r.track.push_back({t, f});
        } else if (sscanf(line.c_str(), "%lf %lf %lf %d %d %lf %lf", &iv.t0, &iv.t1, &iv.f0, &iv.voiced, &iv.total,
                          &iv.f1, &iv.f2) == 7) {
            r.intervals.push_back(iv);
        } else {
            ADD_FAILURE() << "praat: " << line;
        }
    }
    return r;
}

/* Renders a song through the session interface. */
std::vector<float> sing(const Song &song, int *preroll)
{
    std::vector<Note> notes;
    for (const SongNote &n : song.notes) notes.push_back(n.lyric ? word(n.lyric, n.key, n.dur) : rest(n.dur, n.key));
    return sing(Voice{song.language, song.phoneset, song.folder}, notes, preroll);
}

double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

} // namespace

TEST(DemoVoice, DatabaseFoldersAreComplete)
{
    for (const Song &song : songs()) {
        std::string folder = std::string(LIRENTA_DATABASE_DIR) + "/" + song.folder;
        std::ifstream xml(folder + "/settings.xml", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());
        /* The descriptor as the editor's XML writer lays it out: the
         * attributes wrap once a line passes 60 characters. */
        std::string head = std::string("<Database name=\"") + song.folder + "\" language=\"" + song.language +
                           "\" phoneset=\"" + song.phoneset + "\"";
        std::string expect = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n") + head +
                             "\r\n          version=\"001\">\r\n"
                             "  <SubLibrary>\r\n"
                             "    <VALUE name=\"name\" val=\"default\"/>\r\n"
                             "    <VALUE name=\"isDefault\" val=\"1\"/>\r\n"
                             "  </SubLibrary>\r\n"
                             "  <Defaults/>\r\n"
                             "</Database>\r\n";
        EXPECT_EQ(text, expect);

        /* profile.png: libpng's own checker reads every chunk. */
        EXPECT_EQ(system(("pngfix -q '" + folder + "/profile.png' >/dev/null 2>&1").c_str()), 0);

        /* Every phoneme of the set has a unit, sil and pau included, and
         * the whole folder stays small. */
        std::ifstream idx(folder + "/master-index");
        std::map<std::string, int> units;
        std::string line;
        std::getline(idx, line);
        EXPECT_EQ(line, "lirenta-voice-index 1");
        while (std::getline(idx, line)) {
            std::istringstream ss(line);
            std::string kw, voice, entry, sub, ph;
            double s0, j, e, pitch;
            ss >> kw;
            if (kw != "unit") continue;
            ASSERT_TRUE(ss >> voice >> entry >> s0 >> j >> e >> pitch >> sub >> ph) << line;
            EXPECT_TRUE(0.0 <= s0 && s0 <= j && j < e) << line;
            units[ph]++;
        }
        std::ifstream phones(std::string(LIRENTA_SOURCE_DIR) + "/embedded/resources/" + song.language + "_" +
                             song.phoneset + "_phones.txt");
        int nphone = 0;
        while (std::getline(phones, line)) {
            std::istringstream ss(line);
            std::string ph;
            if (!(ss >> ph)) continue;
            nphone++;
            EXPECT_GT(units[ph], 0) << song.folder << ": no unit for " << ph;
        }
        EXPECT_GT(nphone, 30);
        EXPECT_GT(units.count("sil") + units.count("pau"), 1u);
    }
    std::string cmd = "du -sk '" + std::string(LIRENTA_DATABASE_DIR) + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    long kb = 0;
    EXPECT_EQ(fscanf(p, "%ld", &kb), 1);
    pclose(p);
    EXPECT_LT(kb, 50 * 1024) << "the demo voices take " << kb << " kB";
}

TEST(DemoVoice, BuilderWritesTheSameBytesAgain)
{
    char tmpl[] = "/tmp/lirenta-voice-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(system(("'" + std::string(LIRENTA_VOICEBUILDER) + "' '" + dir + "/database'").c_str()), 0);
    for (const Song &song : songs()) {
        for (const std::string name :
             {std::string("demo-") + song.name + ".l7d", std::string("master-index"), std::string("settings.xml"),
              std::string("profile.png"), std::string("phoneme-targets.txt")}) {
            std::string a = dir + "/database/" + song.folder + "/" + name;
            std::string b = std::string(LIRENTA_DATABASE_DIR) + "/" + song.folder + "/" + name;
            EXPECT_EQ(system(("cmp -s '" + a + "' '" + b + "'").c_str()), 0) << name << " differs";
        }
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(DemoVoice, SingsEachLanguageInTuneOnTimeAndClean)
{
    const std::string outdir = output_dir();
    for (const Song &song : songs()) {
        SCOPED_TRACE(song.name);
        int preroll = 0;
        std::vector<float> x = sing(song, &preroll);
        ASSERT_FALSE(x.empty());
        const std::string wav = outdir + "/" + song.name + ".wav";
        ASSERT_TRUE(write_wav(wav, x));

        /* No NaN, no clipping. */
        float peak = 0.0f;
        for (float v : x) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::fmax(peak, std::fabs(v));
        }
        EXPECT_LT(20.0 * std::log10(peak), -0.1) << "peak " << peak;
        EXPECT_GT(peak, 0.05f) << "too quiet";

        /* Length: the score up to its end, less the synthesiser's delay
         * (the pre-roll discarded at the start; the closing rest's last
         * frames stay in the synthesiser), within one frame. */
        double end = kScoreStart;
        for (const SongNote &n : song.notes) end += n.dur;
        EXPECT_NEAR((double)x.size(), end * kRate - preroll, 160.0);

        /* Praat: each note's middle half, each rest without its edges. */
        std::vector<std::pair<double, double>> q;
        double t = kScoreStart;
        for (const SongNote &n : song.notes) {
            if (n.lyric)
                q.push_back({t + n.dur * 0.25, t + n.dur * 0.75});
            else
                q.push_back({t + 0.06, t + n.dur - 0.2});
            t += n.dur;
        }
        PraatResult pr = run_praat(wav, q);
        ASSERT_EQ(pr.intervals.size(), q.size());
        std::map<std::string, std::vector<double>> targets =
            read_targets(std::string(LIRENTA_DATABASE_DIR) + "/" + song.folder);
        t = kScoreStart;
        for (size_t i = 0; i < song.notes.size(); i++) {
            const SongNote &n = song.notes[i];
            const Interval &iv = pr.intervals[i];
            SCOPED_TRACE(std::string("note ") + std::to_string(i) + " " + (n.lyric ? n.lyric : "rest"));
            RecordProperty(std::string(song.name) + "_note" + std::to_string(i),
                           std::to_string(iv.f0) + " Hz, F1 " + std::to_string(iv.f1) + ", F2 " + std::to_string(iv.f2) +
                               ", voiced " + std::to_string(iv.voiced) + "/" + std::to_string(iv.total));
            if (n.lyric) {
                ASSERT_GT(iv.f0, 0.0);
                EXPECT_LT(std::fabs(cents(iv.f0, key_hz(n.key))), 25.0) << iv.f0 << " Hz for key " << n.key;
                EXPECT_GE(iv.voiced, iv.total * 9 / 10);
                if (n.vowel) {
                    const std::vector<double> &f = targets[n.vowel];
                    ASSERT_GE(f.size(), 2u) << n.vowel;
                    EXPECT_NEAR(iv.f1, f[0], 0.15 * f[0]) << "F1 of " << n.vowel;
                    EXPECT_NEAR(iv.f2, f[1], 0.15 * f[1]) << "F2 of " << n.vowel;
                }
            } else {
                EXPECT_EQ(iv.voiced, 0) << "voicing in the rest";
            }
            t += n.dur;
        }

        /* Onsets: where two notes differ in pitch and the voice goes on
         * through the boundary, the track crosses the middle of the step
         * within 20 ms of it (an unvoiced consonant leading into the note
         * leaves a gap there: nothing to measure); a vowel sung out of a
         * rest reaches half its level within 20 ms of its note. */
        auto voiced_near = [&](double at, double w) {
            for (const auto &p : pr.track)
                if (std::fabs(p.first - at) <= w && p.second <= 0) return false;
            return true;
        };
        auto rms = [&](double a, double b) {
            size_t i0 = (size_t)std::max(0.0, a * kRate), i1 = std::min(x.size(), (size_t)(b * kRate));
            double e = 0.0;
            for (size_t i = i0; i < i1; i++) e += (double)x[i] * x[i];
            return i1 > i0 ? std::sqrt(e / (double)(i1 - i0)) : 0.0;
        };
        t = kScoreStart;
        for (size_t i = 0; i < song.notes.size(); i++) {
            const SongNote &n = song.notes[i];
            if (i > 0 && n.lyric && song.notes[i - 1].lyric && song.notes[i - 1].key != n.key &&
                voiced_near(t, 0.05)) {
                double a = key_hz(song.notes[i - 1].key), b = key_hz(n.key), mid = std::sqrt(a * b);
                double cross = -1.0;
                for (size_t k = 1; k < pr.track.size(); k++) {
                    const auto &p0 = pr.track[k - 1], &p1 = pr.track[k];
                    if (p0.first < t - 0.1 || p1.first > t + 0.1) continue;
                    if ((p0.second - mid) * (p1.second - mid) <= 0 && p0.second != p1.second) {
                        cross = p0.first + (mid - p0.second) / (p1.second - p0.second) * (p1.first - p0.first);
                        break;
                    }
                }
                EXPECT_NEAR(cross, t, 0.020) << "pitch step into note " << i;
            }
            if (n.vowel_onset) {
                double level = rms(t + n.dur * 0.25, t + n.dur * 0.75), on = -1.0;
                for (double u = t - 0.2; u < t + 0.2; u += 0.001)
                    if (rms(u - 0.0025, u + 0.0025) >= 0.5 * level) {
                        on = u;
                        break;
                    }
                EXPECT_NEAR(on, t, 0.020) << "onset of note " << i;
            }
            t += n.dur;
        }

        /* Clicks: in each 2 ms block, the peak of the second difference
         * may not stand far above its level in the 40 ms around it. */
        std::vector<PyArray> res = pyref_run(R"(
x = inputs[0]
d = np.diff(x, 2)
B = 88
nb = len(d) // B
blocks = d[:nb * B].reshape(nb, B)
peak = np.abs(blocks).max(axis=1)
rms = np.sqrt((blocks ** 2).mean(axis=1))
worst, at = 0.0, 0.0
for b in range(10, nb - 10):
    around = np.concatenate([rms[b - 10:b - 1], rms[b + 2:b + 11]])
    level = np.sqrt((around ** 2).mean())
    r = peak[b] / (level + 1e-4)
    if r > worst:
        worst, at = r, b * B / 44100.0
outputs = [[worst, at]]
)",
                                             {pyref_from_floats(x.data(), (int)x.size())});
        ASSERT_EQ(res.size(), 1u);
        RecordProperty(std::string(song.name) + "_click_ratio", std::to_string(res[0][0]));
        EXPECT_LT(res[0][0], 8.0) << "a click at " << res[0][1] << " s";
    }
}

} // namespace test_singing_cpp
