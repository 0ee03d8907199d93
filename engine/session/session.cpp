/*
 * session.cpp: session creation, settings, voice database loading and
 * synthesiser set-up.
 */
#include <ctype.h>
#include "session/session.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/slots.h"
#include "model/vdbdecode.h"
#include "model/voicedata.h"
#include "rtsynth/rtsynth.h"
#include "session/sessint.h"

#include "frontend/langres.h"
#include "frontend/luabridge.h"

/* 160 samples at 44100 Hz, as a float. */
static const float BUILTIN_THOP = 0.0036281180f;

int eng_session_init(EngineSession *s)
{
    s->note_queue = noteq_new();
    s->control_list = ctrlist_new();
    s->segments = seglist_new();
    if (!s->note_queue || !s->control_list || !s->segments) return -1;
    s->sample_rate = 44100;
    s->output_ring_size = 88200;
    s->buffer_seconds = (double)10.0f;
    s->lookahead_notes = 2;
    s->lookback_notes = 2;
    s->batch_notes = 8;
    s->score_time = 0.0;
    s->final_frames_time = 0.0;
    s->frame_clock = 0.0;
    s->first_batch = 1;
    s->phase = 0.0f;
    return 0;
}

EngineSession *eng_session_new_bare(void)
{
    EngineSession *s = (EngineSession *)calloc(1, sizeof(EngineSession));
    if (!s) return NULL;
    if (eng_session_init(s) != 0) {
        eng_destroy(s);
        return NULL;
    }
    return s;
}

EngineSession *eng_create(const char *language, const char *phoneset, const char *resource_dir,
                          int use_files)
{
    EngineSession *s = (EngineSession *)calloc(1, sizeof(EngineSession));
    if (!s) return NULL;
    s->status = ENG_OK;
    /* The containers and defaults come first, so that a session whose
     * front end failed is still safe to call (every call then reports
     * through its result or status). */
    if (eng_session_init(s) != 0) {
        eng_destroy(s);
        return NULL;
    }
    s->lua = luab_open(&s->status);
    if (s->status != ENG_OK) return s;
    luab_set_resource_path(s->lua, resource_dir ? resource_dir : "");
    if (luab_load_language_resources(s->lua, language ? language : "", use_files) != 1) {
        s->status = ENG_ERR_LANGUAGE;
        return s;
    }
    s->status = luab_init(s->lua, language ? language : "", phoneset ? phoneset : "");
    return s;
}

void eng_destroy(EngineSession *s)
{
    if (!s) return;
    if (s->lua) lua_close(s->lua);
    noteq_free(s->note_queue);
    ctrlist_free(s->control_list);
    seglist_free(s->segments);
    fseq_free(s->frame_ring);
    rtsyn_free(s->synth);
    vdb_free(s->voice_db);
    free(s);
}

void eng_set_use_lock(EngineSession *s, int flag)
{
    if (s && s->synth) rtsyn_set_use_lock(s->synth, flag);
}

/* A refused setting: reported through status, nothing else changes. */
static void refuse(EngineSession *s)
{
    s->status = ENG_ERR_RANGE;
}

int eng_set_sample_rate(EngineSession *s, int rate)
{
    if (!s) return 0;
    if (rate == s->sample_rate) return s->sample_rate;
    if (rate < ENG_SAMPLE_RATE_MIN || rate > ENG_SAMPLE_RATE_MAX) {
        refuse(s);
        return s->sample_rate;
    }
    if (s->synth) {
        /* The new synthesiser is built before the old one goes, so that a
         * rate it cannot run keeps the session as it was. */
        int32_t preroll = 0;
        RtSynth *rt = eng_new_synth(s, rate, &preroll);
        if (!rt) {
            refuse(s);
            return s->sample_rate;
        }
        rtsyn_free(s->synth);
        s->synth = rt;
        s->preroll_samples = preroll;
    }
    s->sample_rate = rate;
    return s->sample_rate;
}

float eng_set_buffer_seconds(EngineSession *s, float seconds)
{
    if (!s) return 0.0f;
    /* Written so that a NaN fails. */
    if (!(seconds >= ENG_BUFFER_SECONDS_MIN && seconds <= ENG_BUFFER_SECONDS_MAX)) {
        refuse(s);
        return s->frame_ring ? (float)(s->ring_frames * s->frame_period) : (float)s->buffer_seconds;
    }
    if (!s->frame_ring) {
        s->buffer_seconds = (double)seconds;
        return seconds;
    }
    int32_t frames = 0;
    FrameSequence *ring = eng_new_ring(s, (double)seconds, &frames);
    if (!ring) {
        refuse(s);
        return (float)(s->ring_frames * s->frame_period);
    }
    fseq_free(s->frame_ring);
    s->frame_ring = ring;
    s->ring_frames = frames;
    s->buffer_seconds = (double)seconds;
    return (float)(s->ring_frames * s->frame_period);
}

void eng_set_batch_notes(EngineSession *s, int n)
{
    if (!s) return;
    if (n > ENG_BATCH_NOTES_MAX) {
        refuse(s);
        return;
    }
    s->batch_notes = n < 1 ? 1 : n;
}

int eng_set_score_time(EngineSession *s, double seconds)
{
    if (!s) return ENG_ERR_RANGE;
    if (!(fabs(seconds) <= ENG_TIME_MAX)) return ENG_ERR_TIME;
    s->score_time = seconds;
    return ENG_OK;
}

int eng_get_lookback_notes(EngineSession *s)
{
    return s ? s->lookback_notes : 0;
}

StringList *eng_word_syllables(EngineSession *s, const char *word)
{
    if (!s) return NULL;
    if (!s->lua) {
        s->status = ENG_ERR_NO_ENV;
        return NULL;
    }
    if (!word) word = "";
    if (strlen(word) > ENG_LYRIC_BYTES_MAX) {
        s->status = ENG_ERR_TOO_MANY_PHONEMES;
        return NULL;
    }
    int status = ENG_OK;
    StringList *r = luab_word_syllables(s->lua, word, &status);
    s->status = status;
    if (!r) return NULL;
    /* Refused rather than sung as silence. */
    int64_t phonemes = 0;
    for (int32_t i = 0; i < r->count; i++) {
        const StringList *syllable = (const StringList *)r->items[i];
        if (syllable) phonemes += syllable->count;
    }
    int blank = 1;
    for (const char *c = word; *c; c++)
        if (!isspace((unsigned char)*c)) blank = 0;
    if (phonemes > ENG_NOTE_PHONEMES_MAX || (phonemes == 0 && !blank)) {
        s->status = phonemes > 0 ? ENG_ERR_TOO_MANY_PHONEMES : ENG_ERR_NO_SYLLABLES;
        strlist_list_free(r);
        return NULL;
    }
    return r;
}

/* ---- Voice database -------------------------------------------------------- */

static char *join_path(const char *folder, const char *name)
{
    size_t n = strlen(folder) + strlen(name) + 2;
    char *p = (char *)malloc(n);
    if (p) snprintf(p, n, "%s/%s", folder, name);
    return p;
}

/* Largest voice index read: its length travels to the front end as an int. */
static const long MAX_INDEX_BYTES = 256L * 1024 * 1024;

/* Reads an open regular file whole into a zero-filled buffer one byte
 * longer than its size; *size receives the bytes read. Anything else (a
 * folder, a device, a pipe) or a file too large for an index gives NULL. */
static char *read_whole(FILE *fp, long *size)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return NULL;
    if (st.st_size < 0 || st.st_size > MAX_INDEX_BYTES) return NULL;
    size_t n = (size_t)st.st_size;
    char *buf = (char *)calloc(n + 1, 1);
    if (!buf) return NULL;
    *size = (long)fread(buf, 1, n, fp);
    return buf;
}

int eng_read_voice_index(const char *folder, char **bytes, long *size)
{
    *bytes = NULL;
    *size = 0;
    static const char *const names[2] = {"master.l7l", "master-index"};
    static const char *const modes[2] = {"rb", "r"};
    for (int k = 0; k < 2; k++) {
        char *path = join_path(folder, names[k]);
        if (!path) return ENG_INDEX_NONE;
        FILE *fp = fopen(path, modes[k]);
        free(path);
        if (!fp) continue;
        *bytes = read_whole(fp, size);
        fclose(fp);
        if (!*bytes) return ENG_INDEX_NONE;
        return k == 0 ? ENG_INDEX_BINARY : ENG_INDEX_TEXT;
    }
    return ENG_INDEX_NONE;
}

/* 1 when every voice data file that is there can be read: a file that is
 * missing is allowed (its units come from model files in the folder). */
static int voice_files_readable(VoiceDatabase *db)
{
    if (!db) return 0;
    for (int32_t i = 0; i < db->nfile; i++) {
        VoiceDataFile *f = db->files[i];
        if (f && f->fp && !vdb_file_records_readable(f)) return 0;
    }
    return 1;
}

/* Frees the voice database, the synthesiser and the frame ring. */
static void unload_voice(EngineSession *s)
{
    vdb_free(s->voice_db);
    s->voice_db = NULL;
    rtsyn_free(s->synth);
    s->synth = NULL;
    fseq_free(s->frame_ring);
    s->frame_ring = NULL;
}

int eng_load_voice_db(EngineSession *s, const char *folder)
{
    if (!s) return ENG_ERR_RANGE;
    if (!folder) folder = "";
    char *bytes = NULL;
    long size = 0;
    int kind = eng_read_voice_index(folder, &bytes, &size);
    if (kind == ENG_INDEX_NONE) {
        s->status = ENG_ERR_INDEX;
        return s->status;
    }
    if (!s->lua)
        s->status = ENG_ERR_NO_ENV;
    else if (kind == ENG_INDEX_BINARY)
        s->status = luab_load_db_index_binary(s->lua, bytes, (int)size);
    else
        s->status = luab_load_db_index_text(s->lua, folder, bytes);
    free(bytes);
    if (s->status != ENG_OK) return s->status;

    char **names = NULL;
    int count = 0;
    names = luab_db_file_names(s->lua, &count);
    if (!names) count = 0;
    VoiceDatabase *db = vdb_open(folder, (const char *const *)names, count);
    for (int i = 0; i < count; i++) free(names[i]);
    free(names);
    /* The front end holds the new index now: the database, synthesiser and
     * ring before it go, and the new ones are built from the new voice's
     * configuration. A voice that cannot be read or run leaves the session
     * without any (render steps report 51). */
    unload_voice(s);
    if (voice_files_readable(db)) {
        s->voice_db = db;
        eng_build_synth(s);
    } else {
        vdb_free(db);
    }
    if (!s->voice_db || !s->synth || !s->frame_ring) {
        unload_voice(s);
        s->status = ENG_ERR_VOICE_DATA;
    }
    return s->status;
}

SlotContainer *eng_builtin_conf(void)
{
    ModelParams *p = mparams_new_default();
    if (!p) return NULL;
    p->thop = BUILTIN_THOP;
    p->maxnhar = 200;
    p->maxnhare = 4;
    p->npsd = 128;
    SlotContainer *conf = NULL;
    if (p->nchannel == 4 && p->chanfreq) {
        p->chanfreq[0] = 3000.0f;
        p->chanfreq[1] = 6000.0f;
        p->chanfreq[2] = 12000.0f;
        conf = conf_new_from_params(p, 22050.0f);
    }
    mparams_free(p);
    if (!conf) return NULL;
    if (slots_set_int(conf, CONF_NSPEC, 1025) != 0 || slots_set_float(conf, CONF_LIPRADIUS, 1.5f) != 0) {
        slots_free(conf);
        return NULL;
    }
    return conf;
}

/* The configuration the synthesiser and the frame ring are built from: a
 * copy of the first voice data file's, or the built-in one. */
static SlotContainer *session_conf(const EngineSession *s, int *from_file)
{
    const VoiceDatabase *db = s->voice_db;
    if (db && db->nfile >= 1 && db->files[0] && vdb_file_has_model(db->files[0])) {
        *from_file = 1;
        return slots_copy(db->files[0]->conf);
    }
    *from_file = 0;
    return eng_builtin_conf();
}

RtSynth *eng_new_synth(EngineSession *s, int rate, int32_t *preroll)
{
    int from_file = 0;
    SlotContainer *conf = session_conf(s, &from_file);
    float thop = BUILTIN_THOP;
    if (from_file) slots_get_float(conf, CONF_THOP, &thop);
    RtSynthOptions *opt = rtsyn_options_new((float)rate);
    RtSynth *rt = NULL;
    if (opt && conf) {
        opt->glottal = 1;
        rt = rtsyn_new(opt, conf, s->output_ring_size);
        if (rt) *preroll = rtsyn_set_latency(rt, (int)(rate * 0.04));
    }
    free(opt);
    slots_free(conf);
    return rt;
}

FrameSequence *eng_new_ring(EngineSession *s, double seconds, int32_t *frames)
{
    /* A hop that cannot size a ring gives none. */
    double n = s->frame_period > 0.0 ? seconds / s->frame_period : -1.0;
    if (!(n >= 1.0 && n <= (double)ENG_RING_FRAMES_MAX)) return NULL;
    int from_file = 0;
    SlotContainer *conf = session_conf(s, &from_file);
    FrameSequence *ring = NULL;
    if (conf && slots_set_int(conf, CONF_NFRM, (int32_t)n) == 0) ring = fseq_new_empty(conf, 1);
    slots_free(conf);
    if (ring) *frames = (int32_t)n;
    return ring;
}

void eng_build_synth(EngineSession *s)
{
    if (!s->synth) {
        int from_file = 0;
        SlotContainer *conf = session_conf(s, &from_file);
        float thop = BUILTIN_THOP;
        if (from_file) slots_get_float(conf, CONF_THOP, &thop);
        slots_free(conf);
        s->frame_period = (double)thop;
        int32_t preroll = 0;
        s->synth = eng_new_synth(s, s->sample_rate, &preroll);
        if (s->synth) s->preroll_samples = preroll;
    }
    if (!s->frame_ring) {
        /* A hop that cannot size a ring leaves the session without one:
         * render steps then report 51. */
        int32_t frames = 0;
        s->frame_ring = eng_new_ring(s, s->buffer_seconds, &frames);
        if (s->frame_ring) s->ring_frames = frames;
    }
}
