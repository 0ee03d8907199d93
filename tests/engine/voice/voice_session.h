/*
 * voice_session.h: a demo voice behind the public session interface, for
 * the tests that sing through it: the session, the phonemes of a word and
 * a render loop that drains the output.
 */
#ifndef LIRENTA_TESTS_VOICE_SESSION_H
#define LIRENTA_TESTS_VOICE_SESSION_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "session/session.h"
#include "singer.h"
#include "support/testpaths.h"

namespace {

/* A session of one demo voice. */
struct Session {
    EngineSession *s = nullptr;
    explicit Session(const Voice &v)
    {
        s = eng_create(v.language, v.phoneset, LIRENTA_LANG_DATA_DIR, 1);
        if (!s) return;
        EXPECT_EQ(s->status, ENG_OK);
        std::string folder = std::string(LIRENTA_DATABASE_DIR) + "/" + v.folder;
        EXPECT_EQ(eng_load_voice_db(s, folder.c_str()), ENG_OK) << folder;
        eng_set_sample_rate(s, kRate);
        eng_set_use_lock(s, 0);
    }
    ~Session() { eng_destroy(s); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    /* The phonemes of a word as one note's list (NULL when it has none, or
     * when the session refuses a word it cannot sing: no syllables from
     * text, or more than a note can sing). */
    StringList *phonemes(const std::string &word)
    {
        StringList *syl = eng_word_syllables(s, word.c_str());
        EXPECT_TRUE(s->status == ENG_OK || s->status == ENG_ERR_NO_SYLLABLES || s->status == ENG_ERR_TOO_MANY_PHONEMES)
            << "word of " << word.size() << " bytes: status " << s->status;
        EXPECT_EQ(syl == nullptr, s->status != ENG_OK) << "word of " << word.size() << " bytes";
        StringList *ph = syl ? strlist_list_flatten(syl) : nullptr;
        strlist_list_free(syl);
        return ph;
    }
};

/* What a render gave. */
struct Render {
    std::vector<float> out;
    int result = -1;     /* the last eng_render_step result */
    int status = -1;
    long steps = 0;
    int preroll = 0;
};

/* Queues the end note after the notes and control points the caller has
 * queued and renders until the step answers something other than 1, or
 * until a bound on steps. */
inline Render render(EngineSession *s, long max_steps)
{
    Render r;
    eng_enqueue_end(s);
    r.preroll = s->preroll_samples;
    std::vector<float> block(4096);
    auto drain = [&] {
        int got;
        while ((got = eng_read_samples(s, block.data(), (int)block.size())) > 0)
            r.out.insert(r.out.end(), block.begin(), block.begin() + got);
    };
    while ((r.result = eng_render_step(s)) == 1 && r.steps++ < max_steps) drain();
    drain();
    r.status = s->status;
    return r;
}

inline double rms(const std::vector<float> &x, long a, long b)
{
    a = std::max(a, 0L);
    b = std::min(b, (long)x.size());
    double e = 0.0;
    for (long i = a; i < b; i++) e += (double)x[(size_t)i] * x[(size_t)i];
    return b > a ? std::sqrt(e / (double)(b - a)) : 0.0;
}

} // namespace

#endif
