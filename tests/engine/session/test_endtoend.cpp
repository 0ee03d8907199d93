/* A whole session through the built-in front-end chunk and a voice
 * database written with the .l7d writer. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace test_endtoend_cpp
{

/* The text voice index of one voice data file with one unit: the vowel aa
 * recorded at key 57, entry 0, 1.5 s. */
static std::string text_index(const char *file)
{
    return std::string("lirenta-voice-index 1\nvoice ") + file + "\nunit " + file + " 0 0 0.04 1.5 57 - aa\n";
}

/* The same in the binary form. */
static std::string binary_index(const char *file)
{
    // The counts, lengths and floats are copied straight from memory, so the file is in host byte
    // order. The floats at 39 hold the text form's numbers 0, 0.04, 1.5 and 57, in the same order.
    std::string s = "L7LI";
    auto u32 = [&](uint32_t v) { s.append((const char *)&v, 4); };
    auto str = [&](const char *t) {
        // The length is a 16-bit prefix ahead of the unpadded characters, and the cast truncates
        // it for names over 65535 bytes.
        uint16_t n = (uint16_t)strlen(t);
        s.append((const char *)&n, 2);
        s.append(t, n);
    };
    u32(1);
    u32(1);
    str(file);
    u32(1);
    u32(0);
    str("0");
    for (float v : {0.0f, 0.04f, 1.5f, 57.0f}) s.append((const char *)&v, 4);
    // The empty string sits where the text unit line has "-". It is followed by one byte of 1 and
    // the phoneme aa.
    str("");
    s.push_back(1);
    str("aa");
    return s;
}

static double rms(const std::vector<float> &x, double t0, double t1, int rate)
{
    // Both times are truncated to sample indices, so at 44100 Hz the range 0.05 to 0.45 s covers
    // samples 2205 to 19844. The end is clamped to the output length.
    size_t a = (size_t)(t0 * rate), b = (size_t)(t1 * rate);
    if (b > x.size()) b = x.size();
    double e = 0;
    for (size_t i = a; i < b; i++) e += (double)x[i] * x[i];
    // An empty or reversed window gives 0 rather than dividing by zero.
    return b > a ? std::sqrt(e / (double)(b - a)) : 0.0;
}

TEST(SessionEndToEnd, ShortScoreSingsNotesAndRestsSilently)
{
    TempFolder dir;
    dir.write("master.l7l", binary_index("voice"));
    /* The unit file: entry 0, 1.5 s of voiced frames. */
    {
        SlotContainer *conf = eng_builtin_conf();
        SlotContainer *c = slots_copy(conf);
        // At about 160 samples per frame at 44100 Hz, 420 frames last about 1.52 s, a little
        // longer than the 1.5 s the index gives the unit.
        slots_set_int(c, CONF_NFRM, 420);
        FrameSequence *seq = fseq_new(c, 0);
        slots_free(c);
        for (int i = 0; i < 420; i++) seq->frames[i] = voiced_frame(conf, 200.0f, 40, 0.0f);
        std::string err;
        const FrameSequence *entries[1] = {seq};
        ASSERT_TRUE(l7d_write_file(dir.file("voice.l7d").c_str(), conf, entries, 1, &err)) << err;
        fseq_free(seq);
        slots_free(conf);
    }

    // The path does not exist, yet the session is still created with status ENG_OK.
    EngineSession *s = eng_create("english", "arpabet", "/nonexistent", 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->status, ENG_OK);
    ASSERT_EQ(eng_load_voice_db(s, dir.path.c_str()), ENG_OK);
    ASSERT_NE(s->synth, nullptr);
    ASSERT_EQ(s->voice_db->nfile, 1);
    EXPECT_TRUE(vdb_file_has_model(s->voice_db->files[0]));
    EXPECT_EQ(eng_set_sample_rate(s, 44100), 44100);
    eng_set_batch_notes(s, 24);
    eng_set_use_lock(s, 0);

    /* Syllables from the front end; the notes sing the voice's one
     * phoneme. */
    StringList *syl = eng_word_syllables(s, "aa");
    ASSERT_NE(syl, nullptr);
    EXPECT_EQ(s->status, ENG_OK);
    // The syllable result is a list of lists, so it needs strlist_list_free. Only the call's
    // success is checked.
    strlist_list_free(syl);
    StringList *ph = strlist_new(1);
    ph->items[0] = strdup("aa");

    /* Score: aa (0 - 0.5 s), rest (0.5 - 1.0 s), aa (1.0 - 1.5 s). */
    eng_set_score_time(s, 0.0);
    // One lead-in note per lookback note fills the left context before the first real note.
    for (int i = 0; i < eng_get_lookback_notes(s); i++) eng_enqueue_lead_in(s);
    const int types[3] = {NOTE_LYRIC, NOTE_REST, NOTE_LYRIC};
    for (int type : types) {
        // Rests carry no phonemes. Every note lasts 0.5 s on key 57, the key of the voice's only
        // unit.
        NoteRecord *n = note_new(type == NOTE_LYRIC ? ph : nullptr, 0.5, 57, type);
        EXPECT_EQ(eng_enqueue_note(s, n), ENG_OK);
        // The note is freed right after it is queued, and the phoneme list at 103 likewise, so the
        // queue must hold its own copies.
        note_free(n);
    }
    strlist_free(ph);
    // The loop adds 301 points, 10 ms apart from 0 to 3.0 s, which reaches well past the 1.5 s
    // score.
    for (int i = 0; i <= 300; i++) EXPECT_EQ(eng_add_pitch_point(s, 0.01f * (float)i, 220.0f), ENG_OK);
    eng_enqueue_end(s);

    std::vector<float> out;
    std::vector<float> block(1024);
    int r = 1, steps = 0;
    // eng_render_step returns 1 while there is more to do and 2 when it is finished. The step cap
    // stops a loop that never finishes.
    while ((r = eng_render_step(s)) == 1 && steps < 100000) {
        steps++;
        // Inside the loop only whole 1024-sample blocks are read; the shorter tail is drained
        // after the loop ends.
        while (eng_samples_available(s) > 1023) {
            int got = eng_read_samples(s, block.data(), 1024);
            out.insert(out.end(), block.begin(), block.begin() + got);
        }
    }
    ASSERT_EQ(r, 2) << "status " << s->status;
    EXPECT_EQ(s->status, ENG_OK);
    int got;
    while ((got = eng_read_samples(s, block.data(), 1024)) > 0) out.insert(out.end(), block.begin(), block.begin() + got);

    /* Frames up to the end of the last segment (1.5 s), less the pre-roll. */
    double P = s->frame_period;
    int frames = 0;
    while ((frames + 1) * P < 1.5) frames++;
    EXPECT_EQ(frames, 413);
    // 413 frames × 160 samples = 66080. Less the 1764-sample pre-roll (0.04 s at 44100 Hz) that
    // leaves 64316, within 2 samples.
    EXPECT_NEAR((double)out.size(), frames * 160.0 - 1764.0, 2.0);

    // Each window keeps at least 50 ms away from the note and rest boundaries at 0.5 and 1.0 s.
    double note1 = rms(out, 0.05, 0.45, 44100);
    double rest = rms(out, 0.6, 0.9, 44100);
    double note2 = rms(out, 1.05, 1.4, 44100);
    EXPECT_GT(note1, 1e-3);
    EXPECT_GT(note2, 1e-3);
    // An RMS ratio of 1e-2 means the rest must be at least 40 dB quieter than either note.
    EXPECT_LT(rest, note1 * 1e-2);
    EXPECT_LT(rest, note2 * 1e-2);
    RecordProperty("note1_rms", std::to_string(note1));
    RecordProperty("rest_rms", std::to_string(rest));
    for (float v : out) ASSERT_TRUE(std::isfinite(v));

    /* A reset makes the session ready for a new start. */
    eng_reset(s);
    // With nothing left in the queue, the first step after the reset already reports the end.
    EXPECT_EQ(eng_render_step(s), 2);
    eng_destroy(s);
}

TEST(SessionEndToEnd, VoiceIndexThroughTheFrontEnd)
{
    TempFolder both, text_only, bad_text;
    both.write("master.l7l", binary_index("from_binary"));
    // This folder holds both index forms, and the expected name shows that the binary index is the
    // one used.
    both.write("master-index", text_index("from_text"));
    text_only.write("master-index", text_index("from_text"));
    // The keyword "voices" is not "voice", so loading stops with ENG_ERR_INDEX_CODE2.
    bad_text.write("master-index", "lirenta-voice-index 1\nvoices x\n");
    struct Case {
        const TempFolder *dir;
        int status;
        const char *name; /* first voice data file, NULL: nothing loaded */
    } cases[] = {
        {&both, ENG_OK, "from_binary"},
        {&text_only, ENG_OK, "from_text"},
        {&bad_text, ENG_ERR_INDEX_CODE2, nullptr},
    };
    for (const Case &c : cases) {
        EngineSession *s = eng_create("english", "arpabet", "/nonexistent", 0);
        ASSERT_EQ(s->status, ENG_OK);
        EXPECT_EQ(eng_load_voice_db(s, c.dir->path.c_str()), c.status);
        EXPECT_EQ(s->status, c.status);
        if (c.name) {
            ASSERT_NE(s->voice_db, nullptr);
            ASSERT_EQ(s->voice_db->nfile, 1);
            EXPECT_STREQ(s->voice_db->names[0], c.name);
            /* No such .l7d: the built-in configuration. */
            EXPECT_EQ(s->ring_frames, 2756);
            EXPECT_EQ(s->preroll_samples, 1764);
        } else {
            EXPECT_EQ(s->voice_db, nullptr);
            EXPECT_EQ(s->synth, nullptr);
            // Without a synthesiser, a render step fails at once with 0 and sets ENG_ERR_NO_SYNTH.
            EXPECT_EQ(eng_render_step(s), 0);
            EXPECT_EQ(s->status, ENG_ERR_NO_SYNTH);
        }
        eng_destroy(s);
    }

    /* Score timing of the queued notes. */
    EngineSession *s = eng_create("english", "arpabet", "/nonexistent", 0);
    eng_enqueue_lead_in(s);
    NoteRecord *n = note_new(nullptr, 0.75, 60, NOTE_REST);
    eng_enqueue_note(s, n);
    note_free(n);
    // There is one timing row per queued note. The lead-in starts at 0 and lasts 0.5 s, so the
    // rest starts at 0.5, and aux_value is the score end, 0.5 + 0.75 = 1.25.
    ControlTracks *t = eng_score_timing(s);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s->status, ENG_OK);
    ASSERT_EQ(t->frames, 2);
    EXPECT_EQ(t->value_count, 1);
    EXPECT_EQ(t->rows[0][0], 0.0f);
    EXPECT_EQ(t->rows[1][0], 0.5f);
    EXPECT_EQ(t->aux_value, 1.25f);
    eng_tracks_free(t);
    eng_destroy(s);
}

} // namespace test_endtoend_cpp
