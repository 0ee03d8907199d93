/* Segments of the built-in chunk against the test voice index
 * (tests/data/frontend/voice-index.txt): the timing rules of a hand-made
 * score, unit selection, and properties every score must keep (checked
 * over a table of generated scores): counts that add up, contiguous
 * segments whose part 1 overlaps the end of the one before, marks of real
 * units, finite times, and the same segments for a note whichever window
 * it is fetched in. */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "voice_util.h"

namespace test_segments_cpp
{

namespace {

enum { LYR = NOTE_LYRIC, REST = NOTE_REST, CON = NOTE_CONTINUATION, LEAD = NOTE_LEAD_IN };

/* The test index without its silence unit. */
std::string index_without_sil()
{
    std::string t = test_index_text();
    size_t p = t.find("unit main 11 ");
    return t.substr(0, p) + t.substr(t.find('\n', p) + 1);
}

/* An interpreter with an index loaded (text form). */
struct VoiceState : EnglishState {
    explicit VoiceState(const std::string& index = test_index_text())
    {
        EXPECT_EQ(luab_load_db_index_text(L, "/db", index.c_str()), 0);
    }
};

std::vector<double> note_starts(const std::vector<TestNote>& notes)
{
    std::vector<double> t;
    double sum = 0;
    for (const TestNote& n : notes) {
        t.push_back(sum);
        sum += n.dur;
    }
    t.push_back(sum);
    return t;
}

/* The properties every answer of _f8 keeps. */
void check_segments(const std::string& what, const std::vector<TestNote>& notes, const Segments& r,
                    const std::map<std::string, UnitMarks>& units)
{
    ASSERT_EQ(r.status, 0) << what;
    ASSERT_EQ(r.counts.size(), notes.size()) << what;
    size_t sum = 0;
    for (int c : r.counts) {
        EXPECT_GE(c, 0) << what;
        sum += (size_t)c;
    }
    ASSERT_EQ(sum, r.segs.size()) << what;
    std::vector<double> T = note_starts(notes);
    size_t k = 0;
    for (size_t i = 0; i < notes.size(); i++)
        for (int c = 0; c < r.counts[i]; c++, k++) {
            const Seg& g = r.segs[k];
            std::string at = what + ", segment " + std::to_string(k) + " of note " + std::to_string(i);
            for (float v : {g.m[0], g.m[1], g.m[2], g.len[0], g.len[1], g.start, g.jl})
                ASSERT_TRUE(std::isfinite(v)) << at;
            EXPECT_GE(g.len[0], 0.0f) << at;
            EXPECT_GE(g.len[1], 0.0f) << at;
            EXPECT_GE(g.jl, 0.0f) << at;
            EXPECT_GE(g.join, 0) << at;
            EXPECT_LE(g.join, 4) << at;
            EXPECT_EQ(g.skip[0], g.skip[1]) << at;
            /* the marks are those of a unit of the index */
            auto u = units.find(g.file + "/" + g.entry);
            ASSERT_NE(u, units.end()) << at << ": " << g.file << "/" << g.entry;
            EXPECT_FLOAT_EQ(g.m[0], u->second.s) << at;
            EXPECT_FLOAT_EQ(g.m[1], u->second.j) << at;
            EXPECT_FLOAT_EQ(g.m[2], u->second.e) << at;
            /* a segment of note i turns into its part 2 around the note:
             * onsets reach into the note before, nothing reaches the next
             * counting note (a rest's silence covers its continuations) */
            double before = i > 0 ? notes[i - 1].dur : 1.0;
            size_t next = i + 1;
            while (next < notes.size() && notes[next].type == CON) next++;
            EXPECT_GE(g.junction(), T[i] - before - 1e-5) << at;
            EXPECT_LE(g.junction(), T[next] + 1e-5) << at;
            if (k > 0) {
                const Seg& p = r.segs[k - 1];
                EXPECT_GE(g.start, p.start - 1e-6f) << at << ": starts go back";
                EXPECT_NEAR(p.end(), g.junction(), 1e-5) << at << ": not contiguous";
                EXPECT_GE(g.start, p.junction() - 1e-5f) << at << ": part 1 reaches the previous part 1";
            }
        }
    if (!r.segs.empty()) EXPECT_NEAR(r.segs.back().end(), T.back(), 1e-5) << what;
}

/* The segment of note i whose unit is the given entry of "main". */
const Seg* find_seg(const Segments& r, int note, const std::string& entry, const std::string& file = "main")
{
    size_t k = 0;
    for (int i = 0; i < note; i++) k += (size_t)r.counts[i];
    for (int c = 0; c < r.counts[note]; c++, k++)
        if (r.segs[k].entry == entry && r.segs[k].file == file) return &r.segs[k];
    return nullptr;
}

/* Where a segment's phoneme is heard to begin: the middle of its part 1. */
float heard(const Seg* s) { return s->start + 0.5f * s->len[0]; }

/* The notes of a window before its right context: all but the last two
 * counting notes and their continuations. */
size_t before_right_context(const std::vector<TestNote>& notes)
{
    size_t keep = notes.size();
    for (int counting = 0; keep > 0 && counting < 2; keep--)
        if (notes[keep - 1].type != CON) counting++;
    return keep;
}

/* Window w is the start of a longer score: the session keeps w's segments
 * of the notes before its right context, so they must be those of the
 * longer score. */
void expect_window_start(const std::string& what, const std::vector<TestNote>& w, const Segments& rw,
                         const Segments& longer)
{
    for (size_t i = 0, k = 0, keep = before_right_context(w); i < keep; i++) {
        ASSERT_EQ(longer.counts[i], rw.counts[i]) << what << ", note " << i;
        for (int c = 0; c < rw.counts[i]; c++, k++) {
            const Seg &x = longer.segs[k], &y = rw.segs[k];
            std::string at = what + ", note " + std::to_string(i) + " segment " + std::to_string(c);
            EXPECT_EQ(x.entry, y.entry) << at;
            EXPECT_NEAR(x.start, y.start, 1e-5) << at;
            EXPECT_NEAR(x.len[0], y.len[0], 1e-5) << at;
            EXPECT_NEAR(x.len[1], y.len[1], 1e-5) << at;
            EXPECT_EQ(x.join, y.join) << at;
            EXPECT_EQ(x.skip[0], y.skip[0]) << at;
        }
    }
}

} // namespace

TEST(FrontSegments, TimingOfAScore)
{
    /* lead-in, "s t aa", "l iy n" held over a continuation, a rest, "k aa" */
    const std::vector<TestNote> notes = {
        {LEAD, 0.5, 60, {}},         {LEAD, 0.5, 60, {}},         {LYR, 0.6, 60, {"s", "t", "aa"}},
        {LYR, 0.5, 62, {"l", "iy", "n"}}, {CON, 0.4, 72, {}},     {REST, 0.5, 60, {"aa"}},
        {LYR, 0.5, 48, {"k", "aa"}},
    };
    const std::string index = test_index_text();
    VoiceState s(index);
    Segments r = score_segments(s.L, notes);
    check_segments("score", notes, r, index_units(index));
    /* the last note ends the window with a fade-out into silence */
    EXPECT_EQ(r.counts, (std::vector<int>{1, 1, 3, 2, 2, 1, 4}));
    /* every part 1 is long enough to be mixed (the session mixes a segment
     * only when its part 1 spans two frames, 7.3 ms at the built-in hop) */
    for (const Seg& g : r.segs) EXPECT_GE(g.len[0], 0.02f) << g.entry;

    /* onsets end at the note start, at their natural lengths (s 0.13 s,
     * t 0.08 s: the bodies of their units) */
    const Seg* s_ = find_seg(r, 2, "7");
    const Seg* t_ = find_seg(r, 2, "6");
    const Seg* aa = find_seg(r, 2, "1");
    ASSERT_TRUE(s_ && t_ && aa);
    EXPECT_NEAR(heard(s_), 1.0 - 0.21, 1e-5);
    EXPECT_NEAR(heard(t_), 1.0 - 0.08, 1e-5);
    EXPECT_NEAR(heard(aa), 1.0, 1e-5);
    /* after the lead-in's silence unit the onset fades in; a stop before
     * the vowel keeps its burst (right join); the vowel may be warped */
    EXPECT_EQ(s_->join, 1);
    EXPECT_EQ(aa->join, 2);
    EXPECT_EQ(aa->warp[1], 1);
    EXPECT_EQ(s_->warp[1], 0);
    EXPECT_EQ(t_->join, 4);

    /* the continuation holds iy on its own segment; the coda n (0.08 s) is
     * sung at the end of the continuation */
    const Seg* iy = find_seg(r, 3, "3");
    const Seg* held = find_seg(r, 4, "3");
    const Seg* n = find_seg(r, 4, "/units/n");
    ASSERT_TRUE(iy && held && n);
    EXPECT_NEAR(heard(iy), 1.6, 1e-5);
    EXPECT_NEAR(heard(held), 2.1, 1e-5);
    EXPECT_NEAR(heard(n), 2.5 - 0.08, 1e-5);
    EXPECT_EQ(find_seg(r, 3, "/units/n"), nullptr);

    /* the rest fades the voice out into the silence unit */
    const Seg* sil = find_seg(r, 5, "11");
    ASSERT_TRUE(sil);
    EXPECT_NEAR(heard(sil), 2.5, 1e-5);
    EXPECT_EQ(sil->skip[0], 0);
    EXPECT_EQ(sil->join, 0);
    EXPECT_GE(sil->len[0], 0.02f);

    /* "k aa": the transition unit's junction is the note start; the vowel
     * is the unit nearest to key 48 */
    const Seg* k = find_seg(r, 6, "5");
    const Seg* ka = find_seg(r, 6, "10");
    const Seg* aa48 = find_seg(r, 6, "0");
    ASSERT_TRUE(k && ka && aa48);
    EXPECT_LT(k->start, ka->start);
    EXPECT_LT(ka->start, aa48->start);
    EXPECT_NEAR(ka->junction(), 3.0, 1e-5);
    EXPECT_NEAR(heard(k), 3.0 - 0.09, 1e-5);
    EXPECT_EQ(k->join, 1);

    /* without a silence unit the rest and the lead-ins are skipped */
    const std::string bare = index_without_sil();
    VoiceState b(bare);
    Segments rb = score_segments(b.L, notes);
    check_segments("score without silence", notes, rb, index_units(bare));
    EXPECT_EQ(rb.counts, r.counts);
    for (int i : {0, 1, 5, 7}) {
        size_t at = 0;
        for (int j = 0; j < i; j++) at += (size_t)rb.counts[j];
        if (i == 7) at--; /* the fade-out, last of the last note */
        EXPECT_EQ(rb.segs[at].skip[0], 1) << i;
        EXPECT_EQ(rb.segs[at].skip[1], 1) << i;
    }
    /* the voice stops at the rest */
    size_t rest = 0;
    for (int j = 0; j < 5; j++) rest += (size_t)rb.counts[j];
    EXPECT_NEAR(rb.segs[rest - 1].end(), 2.5, 1e-5);
}

TEST(FrontSegments, SyllableTimesAndShortNotes)
{
    const std::string index = test_index_text();
    VoiceState s(index);
    auto units = index_units(index);

    /* t_sylonset and t_sylcoda place the consonants */
    TestNote timed{LYR, 0.8, 60, {"s", "t", "aa", "n", "t"}};
    timed.onset = 0.3f;
    timed.coda = 0.2f;
    std::vector<TestNote> notes = {{REST, 1.0, 60, {}}, timed, {REST, 0.5, 60, {}}};
    Segments r = score_segments(s.L, notes);
    check_segments("timed syllable", notes, r, units);
    ASSERT_EQ(r.counts[1], 5);
    EXPECT_NEAR(heard(find_seg(r, 1, "7")), 1.0 - 0.3, 1e-5);
    EXPECT_NEAR(heard(find_seg(r, 1, "/units/n")), 1.8 - 0.2, 1e-5);

    /* a short note between consonants keeps 30% of its time for the vowel */
    notes = {{LYR, 0.5, 60, {"aa"}}, {LYR, 0.1, 60, {"s", "aa", "s", "t"}}, {LYR, 0.5, 60, {"s", "t", "aa"}}};
    r = score_segments(s.L, notes);
    check_segments("short note", notes, r, units);
    const Seg* vowel = find_seg(r, 1, "1");
    ASSERT_TRUE(vowel);
    size_t first_coda = (size_t)(r.counts[0] + 2);
    EXPECT_GE(heard(&r.segs[first_coda]) - heard(vowel), 0.3 * 0.1 - 1e-5);
    EXPECT_NEAR(heard(vowel), 0.5, 1e-5);
    /* the short note's consonants were compressed: coda and the next onset
     * share 70% of it */
    EXPECT_NEAR(heard(find_seg(r, 2, "1")) - heard(&r.segs[first_coda]), 0.07, 1e-5);

    /* a long vowel is sung in segments of at most 2 s of the same unit (the
     * session cuts parts longer than half its frame buffer, less 0.5 s) */
    notes = {{LYR, 5.0, 60, {"aa"}}, {REST, 0.5, 60, {}}};
    r = score_segments(s.L, notes);
    check_segments("long note", notes, r, units);
    ASSERT_EQ(r.counts[0], 3);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(r.segs[(size_t)k].entry, "1");
        EXPECT_LE(r.segs[(size_t)k].len[1], 2.0f);
        EXPECT_GE(r.segs[(size_t)k].len[0], 0.02f);
    }

    /* notes of 1 ms and of no length still give valid segments */
    notes = {{LYR, 0.001, 60, {"s", "aa", "t"}}, {LYR, 0.0, 60, {"k", "aa"}}, {CON, 0.0, 60, {}},
             {LYR, 0.3, 60, {"l", "aa"}}};
    check_segments("tiny notes", notes, score_segments(s.L, notes), units);
}

/* The session's final fetch drops the end note, so nothing follows the
 * last note of a song, and the script cannot tell that window from one
 * whose last notes the session discards. Every window that ends on a sung
 * note ends with a fade-out into silence that belongs to that note, within
 * its length: the silence unit's part 1 crossfades over the end of the
 * last sound, and its part 2 (silence) reaches over the synthesiser's
 * 40 ms latency to the window's end. */
TEST(FrontSegments, WindowEndingOnASungNoteFadesOut)
{
    const std::string index = test_index_text(), bare = index_without_sil();
    auto units = index_units(index);
    TestNote timed{LYR, 0.6, 60, {"aa", "s", "t"}};
    timed.coda = 0.2f;
    struct Case {
        const char* what;
        std::vector<TestNote> notes; /* the window, without a rest after it */
    } cases[] = {
        {"a vowel", {{LEAD, 0.5, 60, {}}, {LYR, 0.6, 60, {"l", "aa"}}}},
        {"a coda ends before the fade", {{LYR, 0.5, 60, {"aa"}}, {LYR, 0.6, 62, {"k", "aa", "s", "t"}}}},
        {"t_sylcoda", {{LYR, 0.5, 60, {"aa"}}, timed}},
        {"a continuation", {{LYR, 0.5, 60, {"aa"}}, {LYR, 0.4, 60, {"iy", "n"}}, {CON, 0.3, 65, {}}}},
        {"a transition", {{REST, 0.5, 60, {}}, {LYR, 0.5, 60, {"k", "aa"}}}},
        {"a long vowel", {{LYR, 5.0, 60, {"aa"}}}},
        {"a short note", {{LYR, 0.5, 60, {"aa"}}, {LYR, 0.06, 60, {"aa", "t"}}}},
        {"a note of 1 ms", {{LYR, 0.5, 60, {"aa"}}, {LYR, 0.001, 60, {"aa"}}}},
    };
    VoiceState s(index), b(bare);
    for (const Case& c : cases) {
        std::vector<TestNote> notes = c.notes;
        const double end = note_starts(notes).back();
        Segments r = score_segments(s.L, notes);
        check_segments(c.what, notes, r, units);
        ASSERT_FALSE(r.segs.empty()) << c.what;
        const Seg& fade = r.segs.back();
        const Seg& sung = r.segs[r.segs.size() - 2];
        EXPECT_GE(r.counts.back(), 2) << c.what << ": the fade belongs to the last note";
        EXPECT_EQ(fade.entry, "11") << c.what;
        EXPECT_EQ(fade.skip[0], 0) << c.what;
        EXPECT_EQ(fade.join, 0) << c.what << ": a linear crossfade over part 1";
        EXPECT_FLOAT_EQ(fade.jl, fade.len[0]) << c.what;
        EXPECT_NEAR(fade.end(), end, 1e-5) << c.what << ": the length stays";
        EXPECT_GE(sung.len[1], 0.0f) << c.what;
        if (notes.back().dur >= 0.3) {
            /* a fade of tens of ms, its silence over the last 40 ms */
            EXPECT_GE(fade.len[0], 0.02f) << c.what;
            EXPECT_LE(fade.len[0], 0.08f) << c.what;
            EXPECT_GE(fade.len[1], 0.04f) << c.what;
            EXPECT_LE(fade.end() - fade.start, 0.12f) << c.what;
        }
        /* the notes before the last sing the same as with a rest after the
         * window; the last note's sounds end before the fade */
        std::vector<TestNote> rested = notes;
        rested.push_back({REST, 0.5, 60, {}});
        Segments rr = score_segments(s.L, rested);
        size_t before = 0;
        for (size_t i = 0; i + 1 < notes.size(); i++) before += (size_t)r.counts[i];
        for (size_t k = 0; k < before; k++) {
            EXPECT_EQ(r.segs[k].entry, rr.segs[k].entry) << c.what << " " << k;
            EXPECT_FLOAT_EQ(r.segs[k].start, rr.segs[k].start) << c.what << " " << k;
            /* (the segment just before the last note ends where that
             * note's first part 1 ends, which a very short note shortens) */
            if (k + 1 < before) EXPECT_FLOAT_EQ(r.segs[k].len[1], rr.segs[k].len[1]) << c.what << " " << k;
        }
        for (size_t k = before; k + 1 < r.segs.size(); k++)
            EXPECT_LE(r.segs[k].junction(), fade.start + 1e-5f) << c.what;
        std::vector<TestNote> longer = notes;
        longer.push_back({LYR, 0.5, 62, {"l", "aa"}});
        expect_window_start(c.what, notes, r, score_segments(s.L, longer));

        /* without a silence unit: a skipped segment of no length at the end */
        Segments rb = score_segments(b.L, notes);
        check_segments(std::string(c.what) + " without silence", notes, rb, index_units(bare));
        EXPECT_EQ(rb.counts, r.counts) << c.what;
        ASSERT_FALSE(rb.segs.empty());
        EXPECT_EQ(rb.segs.back().skip[0], 1) << c.what;
        EXPECT_EQ(rb.segs.back().skip[1], 1) << c.what;
        EXPECT_FLOAT_EQ(rb.segs.back().len[0] + rb.segs.back().len[1], 0.0f) << c.what;
    }
    /* A window that ends on a rest has no fade of its own; a closing rest
     * shorter than the fade begins earlier, in the note before it, so that
     * the silence covers the window's last 40 ms too. */
    struct RestCase {
        std::vector<TestNote> notes;
        double silence_from; /* where the rest's silence is heard to begin */
    } rests[] = {
        {{{LYR, 0.5, 60, {"aa"}}, {REST, 0.5, 60, {}}}, 0.5},
        {{{LYR, 0.5, 60, {"aa"}}, {REST, 0.05, 60, {}}, {CON, 0.2, 60, {}}}, 0.5},
        {{{LYR, 0.5, 60, {"aa"}}, {REST, 0.03, 60, {}}}, 0.53 - 0.075},
        {{{LYR, 0.5, 60, {"aa", "s"}}, {REST, 0.005, 60, {}}, {CON, 0.005, 60, {}}}, 0.51 - 0.075},
        /* but not when that would shorten the part 1 of the note's first
         * sound: the note may be the first right-context note of a window,
         * whose first segment ends the batch's last one */
        {{{LYR, 0.5, 60, {"aa"}}, {LYR, 0.04, 60, {"aa"}}, {REST, 0.03, 60, {}}}, 0.54},
    };
    for (const RestCase& c : rests) {
        const std::vector<double> T = note_starts(c.notes);
        int rest = 0;
        while (c.notes[(size_t)rest].type != REST) rest++;
        const std::string what = "closing rest of " + std::to_string(T.back() - T[(size_t)rest]) + " s after " +
                                 std::to_string(T[(size_t)rest]) + " s";
        Segments r = score_segments(s.L, c.notes);
        check_segments(what, c.notes, r, units);
        EXPECT_EQ(r.counts[0], (int)c.notes[0].ph.size()) << what;
        const Seg* sil = find_seg(r, rest, "11");
        ASSERT_TRUE(sil) << what;
        EXPECT_NEAR(heard(sil), c.silence_from, 1e-5) << what;
        if (c.silence_from < T[(size_t)rest]) EXPECT_LE(sil->junction(), T.back() - 0.04) << what;
        if (c.notes[0].ph.size() == 2)
            EXPECT_LE(find_seg(r, 0, "7")->junction(), sil->start + 1e-5f) << what << ": the coda comes first";
        std::vector<TestNote> longer = c.notes;
        longer.push_back({LYR, 0.5, 60, {"aa"}});
        expect_window_start(what, c.notes, r, score_segments(s.L, longer));
        /* without a silence unit nothing moves */
        Segments rb = score_segments(b.L, c.notes);
        check_segments(what + " without silence", c.notes, rb, index_units(bare));
        size_t at = 0;
        for (int i = 0; i < rest; i++) at += (size_t)rb.counts[(size_t)i];
        EXPECT_NEAR(rb.segs[at].start, T[(size_t)rest], 1e-5) << what;
    }
}

TEST(FrontSegments, UnitSelection)
{
    const std::string index = test_index_text();
    VoiceState s(index);
    struct Case {
        const char* what;
        TestNote note;
        const char* file;
        const char* entry; /* of the note's vowel segment; "" any vowel */
        int count;
    } cases[] = {
        {"nearest pitch above", {LYR, 0.5, 70, {"aa"}}, "main", "2", 1},
        {"nearest pitch below", {LYR, 0.5, 55, {"aa"}}, "main", "1", 1},
        {"a tie takes the lower", {LYR, 0.5, 54, {"aa"}}, "main", "0", 1},
        {"the note's sub-library", {LYR, 0.5, 60, {"aa"}, "breathy"}, "soft", "0", 1},
        {"a sub-library without units", {LYR, 0.5, 60, {"aa"}, "whisper"}, "main", "1", 1},
        {"fractional unit pitch", {LYR, 0.5, 61, {"iy"}}, "main", "3", 1},
        {"a consonant without unit is left out", {LYR, 0.5, 60, {"z", "aa"}}, "main", "1", 1},
        {"a vowel without unit: another vowel", {LYR, 0.5, 60, {"uw"}}, "main", "", 1},
        {"no nucleus: the default vowel", {LYR, 0.5, 60, {"s"}}, "main", "", 2},
        {"no phoneme at all", {LYR, 0.5, 60, {}}, "main", "", 1},
        {"transition unit preferred", {LYR, 0.5, 60, {"k", "aa"}}, "main", "1", 3},
    };
    const std::set<std::string> vowels = {"0", "1", "2", "3", "4"};
    auto units = index_units(index);
    for (const Case& c : cases) {
        std::vector<TestNote> notes = {{LEAD, 0.5, 60, {}}, c.note, {REST, 0.5, 60, {}}};
        Segments r = score_segments(s.L, notes);
        check_segments(c.what, notes, r, units);
        ASSERT_EQ(r.counts[1], c.count) << c.what;
        const Seg& v = r.segs[(size_t)(r.counts[0] + c.count - 1)];
        EXPECT_EQ(v.file, c.file) << c.what;
        if (*c.entry)
            EXPECT_EQ(v.entry, c.entry) << c.what;
        else
            EXPECT_EQ(vowels.count(v.entry), 1u) << c.what << ": " << v.entry;
        EXPECT_EQ(v.skip[0], 0) << c.what;
    }
}

namespace {

/* A score of random notes; rests, continuations, lead-ins, syllable times,
 * sub-libraries and phonemes the voice lacks ("z", "uw") included. */
std::vector<TestNote> random_score(std::mt19937& g)
{
    auto pick = [&](int n) { return (int)(g() % (unsigned)n); };
    const char* onsets[] = {"s", "t", "k", "l", "n", "z"};
    const char* vowels[] = {"aa", "iy", "ah", "uw"};
    const double durs[] = {0.01, 0.04, 0.1, 0.25, 0.5, 1.0, 2.5};
    std::vector<TestNote> notes;
    for (int i = 0, lead = pick(3); i < lead; i++) notes.push_back({LEAD, 0.5, 60, {}});
    for (int i = 0, n = 2 + pick(12); i < n; i++) {
        TestNote t{LYR, durs[pick(7)], 40 + pick(40), {}};
        int r = pick(20);
        if (r < 3) {
            t.type = REST;
        } else if (r < 7) {
            t.type = CON;
        } else {
            for (int k = pick(4); k > 0; k--) t.ph.push_back(onsets[pick(6)]);
            for (int k = pick(3); k > 0; k--) t.ph.push_back(vowels[pick(4)]);
            for (int k = pick(3); k > 0; k--) t.ph.push_back(onsets[pick(5)]);
            if (pick(4) == 0) t.onset = 0.02f + 0.05f * (float)pick(8);
            if (pick(4) == 0) t.coda = 0.02f + 0.05f * (float)pick(8);
            if (pick(5) == 0) t.sublib = pick(2) ? "breathy" : "whisper";
        }
        notes.push_back(t);
    }
    return notes;
}

} // namespace

TEST(FrontSegments, PropertiesOverManyScores)
{
    const std::string with_sil = test_index_text(), without = index_without_sil();
    for (const std::string* index : {&with_sil, &without}) {
        VoiceState s(*index);
        auto units = index_units(*index);
        std::mt19937 g(20261214);
        for (int n = 0; n < 150; n++) {
            std::vector<TestNote> notes = random_score(g);
            std::string what = "score " + std::to_string(n) + (index == &without ? " without sil" : "");
            Segments r = score_segments(s.L, notes);
            check_segments(what, notes, r, units);
            if (HasFatalFailure()) return;

            /* A window ends with its right context, two counting notes
             * and their continuations, whose segments the session
             * discards: what the script does at the window's end (the
             * fade-out) must not change the notes before them. Cut the
             * score after each note and compare. */
            for (size_t cut = 1; cut < notes.size(); cut++) {
                std::vector<TestNote> head(notes.begin(), notes.begin() + (long)cut);
                Segments rh = score_segments(s.L, head);
                check_segments(what + " (cut)", head, rh, units);
                expect_window_start(what + " cut at " + std::to_string(cut), head, rh, r);
                if (HasFatalFailure()) return;
            }

            /* The session fetches windows that overlap: a note's segments
             * must not depend on notes more than one counting note away.
             * Drop the notes before the first counting note after the
             * first, and compare the notes after it. */
            size_t a = 1;
            while (a < notes.size() && notes[a].type == CON) a++;
            if (a + 1 >= notes.size()) continue;
            std::vector<TestNote> tail(notes.begin() + (long)a, notes.end());
            Segments rt = score_segments(s.L, tail);
            check_segments(what + " (later window)", tail, rt, units);
            double shift = note_starts(notes)[a];
            size_t k = 0, kt = 0;
            for (size_t i = 0; i <= a; i++) k += (size_t)r.counts[i];
            kt += (size_t)rt.counts[0];
            for (size_t i = a + 1; i < notes.size(); i++) {
                ASSERT_EQ(r.counts[i], rt.counts[i - a]) << what << ", note " << i;
                for (int c = 0; c < r.counts[i]; c++, k++, kt++) {
                    const Seg &x = r.segs[k], &y = rt.segs[kt];
                    std::string at = what + ", note " + std::to_string(i) + " segment " + std::to_string(c);
                    EXPECT_EQ(x.entry, y.entry) << at;
                    EXPECT_EQ(x.file, y.file) << at;
                    EXPECT_NEAR(x.start, y.start + shift, 1e-4) << at;
                    EXPECT_NEAR(x.len[0], y.len[0], 1e-5) << at;
                    EXPECT_NEAR(x.len[1], y.len[1], 1e-4) << at;
                    EXPECT_EQ(x.join, y.join) << at;
                    EXPECT_NEAR(x.jl, y.jl, 1e-5) << at;
                    EXPECT_EQ(x.skip[0], y.skip[0]) << at;
                    EXPECT_EQ(x.warp[1], y.warp[1]) << at;
                }
            }
        }
    }
}

TEST(FrontSegments, ScoreTimingAndEmptyScore)
{
    VoiceState s;
    const std::vector<TestNote> notes = {{LEAD, 0.5, 60, {}}, {LYR, 0.25, 60, {"aa"}}, {CON, 0.125, 62, {}}};
    Segments r = score_segments(s.L, notes);
    ASSERT_EQ(r.status, 0);
    int count = 0;
    float total = 0;
    float* t = luab_score_timing(s.L, &count, &total);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.5f);
    EXPECT_EQ(t[2], 0.75f);
    EXPECT_EQ(total, 0.875f);
    free(t);

    r = score_segments(s.L, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.segs.empty());
    /* no index loaded: no segments, the bridge reports the failure */
    EnglishState e;
    EXPECT_EQ(score_segments(e.L, notes).status, 12);
    EXPECT_EQ(lua_gettop(s.L), 0);
}

} // namespace test_segments_cpp
