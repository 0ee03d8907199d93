/* sessiondouble.cpp: the session functions of the test double. */
#include "sessiondouble.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace sessiondouble {

namespace {

// One script shared by every session; eng_create copies it and reset replaces it, both under
// scriptLock.
Script &globalScript()
{
    static Script s;
    return s;
}

std::mutex &scriptLock()
{
    static std::mutex m;
    return m;
}

// Null becomes the empty string, so logging a null argument never dereferences it.
std::string str(const char *s) { return s ? std::string(s) : std::string(); }

// hasPhonemes and hasSublib keep a null list or sublib apart from an empty one, which the copied
// strings alone cannot show.
RecordedNote recordNote(const NoteRecord *n)
{
    RecordedNote r;
    r.hasPhonemes = n->phonemes != nullptr;
    for (int i = 0; n->phonemes && i < n->phonemes->count; i++) r.phonemes.push_back(str(n->phonemes->items[i]));
    r.duration = n->duration;
    r.key = n->key;
    r.type = n->type;
    r.hasSublib = n->sublib != nullptr;
    r.sublib = str(n->sublib);
    r.tSylOnset = n->t_sylonset;
    r.tSylCoda = n->t_sylcoda;
    r.f0DetailGain = n->f0_detail_gain;
    r.warpCurvature = n->warp_curvature;
    return r;
}

// The note that eng_enqueue_end and eng_enqueue_lead_in record: key 60, detail gain 1, no
// phonemes, every other field zero.
RecordedNote plainNote(int type, double duration)
{
    RecordedNote r;
    r.type = type;
    r.duration = duration;
    r.key = 60;
    r.f0DetailGain = 1.0f;
    return r;
}

StringList *toList(const std::vector<std::string> &v)
{
    StringList *l = strlist_new((int32_t)v.size());
    for (size_t i = 0; i < v.size(); i++) l->items[i] = strdup(v[i].c_str());
    return l;
}

// Callers hold d->lock, except eng_create, whose session no other thread can see yet.
void logCall(Session *d, const std::string &name, const std::string &text = {}, double number = 0.0, int result = 0)
{
    Call c;
    c.name = name;
    c.text = text;
    c.number = number;
    c.result = result;
    d->log.push_back(c);
}

/* Samples the queued notes let the session render (session time 0 on). */
long renderableSamples(const Session *d)
{
    // Example at 44100 Hz, score time 0, lookback 2: lead-in (0.5 s), A, B, C (0.5 s each) without
    // an end; lead-in and A are context, B and C add 1.0 s, the last 0.5 s is taken off, giving
    // 22050 samples; with an end queued it is 1.0 - 0.04 = 0.96 s, 42336 samples. Continuations
    // met while filling the context are skipped without counting toward it.
    int context = 0;
    double length = d->base->score_time;
    bool end = false;
    double last = 0.0;
    for (const RecordedNote &n : d->notes) {
        if (n.type == NOTE_END) {
            end = true;
            continue;
        }
        if (context < d->base->lookback_notes) {
            if (n.type != NOTE_CONTINUATION) context++;
            continue;
        }
        length += n.duration;
        last = n.duration;
    }
    length -= end ? d->script.tailLossSeconds : last;
    return length > 0.0 ? (long)(length * d->base->sample_rate) : 0;
}

bool endQueued(const Session *d)
{
    for (const RecordedNote &n : d->notes)
        if (n.type == NOTE_END) return true;
    return false;
}

/* The f0 of the latest accepted point at or before session time t (the
 * first point before all of them); 0 without points. */
float f0At(Session *d, double t)
{
    // The cursor only moves forward, which works because accepted points are in time order and
    // rendering times only grow until eng_reset puts the cursor back to 0.
    if (d->accepted.empty()) return 0.0f;
    while (d->pointCursor + 1 < d->accepted.size() && d->accepted[d->pointCursor + 1].time <= t) d->pointCursor++;
    return d->accepted[d->pointCursor].f0;
}

// Sample i of the hop is rendered at session time (produced + i) / rate; the phase carries over
// from hop to hop, so consecutive hops join without a jump.
void renderHop(Session *d, long count)
{
    const double rate = d->base->sample_rate;
    for (long i = 0; i < count; i++) {
        const float f0 = f0At(d, (double)(d->produced + i) / rate);
        float x = 0.0f;
        // Where f0 is 0 or below the sample is silence and the phase stays where it was.
        if (f0 > 0.0f) {
            d->phase += 2.0 * M_PI * f0 / rate;
            // A single subtraction keeps the phase in range as long as f0 stays below the sample
            // rate.
            if (d->phase > 2.0 * M_PI) d->phase -= 2.0 * M_PI;
            x = 0.5f * (float)std::sin(d->phase);
        }
        // output is drained by eng_read_samples, while produced_history keeps every sample until
        // eng_reset.
        d->output.push_back(x);
        d->produced_history.push_back(x);
    }
    d->produced += count;
}

} // namespace

// Non-lyric types are named; anything else joins its phonemes with single spaces, so a note
// without phonemes gives an empty string.
std::string RecordedNote::what() const
{
    switch (type) {
    case NOTE_REST: return "rest";
    case NOTE_CONTINUATION: return "cont";
    case NOTE_LEAD_IN: return "lead-in";
    case NOTE_END: return "end";
    default: break;
    }
    std::string s;
    for (const std::string &p : phonemes) s += (s.empty() ? "" : " ") + p;
    return s;
}

Script &script() { return globalScript(); }

// Done under the lock, so an eng_create on another thread copies either the old script or the new
// one whole.
void reset()
{
    std::lock_guard<std::mutex> g(scriptLock());
    globalScript() = Script();
}

namespace {
/* What eng_create hands out: the engine's record with the double behind it. */
struct Handle {
    // base must stay the first member: of() and eng_destroy cast the EngineSession pointer handed
    // out straight back to the Handle.
    EngineSession base;
    Session *session;
};
} // namespace

Session *of(EngineSession *s) { return reinterpret_cast<Handle *>(s)->session; }

std::vector<Call> Session::calls() const
{
    std::lock_guard<std::mutex> g(lock);
    return log;
}

// The lock is taken once inside calls(); the filtering works on that copy without it.
std::vector<Call> Session::callsNamed(const std::string &name) const
{
    std::vector<Call> out;
    for (const Call &c : calls())
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<RecordedNote> Session::queue() const
{
    std::lock_guard<std::mutex> g(lock);
    return std::vector<RecordedNote>(notes.begin(), notes.end());
}

std::vector<RecordedPoint> Session::points() const
{
    std::lock_guard<std::mutex> g(lock);
    return accepted;
}

int Session::renderSteps() const
{
    std::lock_guard<std::mutex> g(lock);
    return steps;
}

int Session::completedSteps() const
{
    std::lock_guard<std::mutex> g(lock);
    return completed;
}

std::vector<float> Session::history() const
{
    std::lock_guard<std::mutex> g(lock);
    return produced_history;
}

double Session::scoreTime() const
{
    std::lock_guard<std::mutex> g(lock);
    return base->score_time;
}

long Session::rendered() const
{
    std::lock_guard<std::mutex> g(lock);
    return produced;
}

// Appends, so several calls queue up; each render step takes one result from the front.
void Session::forceResults(const std::vector<int> &results)
{
    std::lock_guard<std::mutex> g(lock);
    forced.insert(forced.end(), results.begin(), results.end());
}

void Session::setStepDelay(std::chrono::microseconds delay)
{
    std::lock_guard<std::mutex> g(lock);
    stepDelay = delay;
}

void Session::setHold(bool h)
{
    std::lock_guard<std::mutex> g(lock);
    hold = h;
}

} // namespace sessiondouble

using sessiondouble::Session;

extern "C" {

// The script is copied under its lock, so later changes to it leave this session alone. The memset
// starts score time, status and buffer seconds at zero; the frame period is 160 samples at 44100
// Hz.
EngineSession *eng_create(const char *language, const char *phoneset, const char *resource_dir, int use_files)
{
    sessiondouble::Script s;
    {
        std::lock_guard<std::mutex> g(sessiondouble::scriptLock());
        s = sessiondouble::globalScript();
    }
    // Nothing is allocated or logged for a refused creation.
    if (s.createFails) return nullptr;
    auto *h = new sessiondouble::Handle();
    std::memset(&h->base, 0, sizeof h->base);
    Session *d = new Session();
    h->session = d;
    d->base = &h->base;
    d->script = s;
    d->preroll = s.prerollSamples;
    d->base->sample_rate = 44100;
    d->base->output_ring_size = s.outputCapacity;
    d->base->lookback_notes = 2;
    d->base->lookahead_notes = 2;
    d->base->batch_notes = 1;
    d->base->frame_period = 160.0 / 44100.0;
    sessiondouble::logCall(d, "eng_create", sessiondouble::str(language) + "/" + sessiondouble::str(phoneset) + "|" +
                                                sessiondouble::str(resource_dir),
                           use_files);
    return &h->base;
}

void eng_destroy(EngineSession *s)
{
    // The session is deleted before the Handle that points to it.
    if (!s) return;
    delete sessiondouble::of(s);
    delete reinterpret_cast<sessiondouble::Handle *>(s);
}

void eng_set_use_lock(EngineSession *s, int flag)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::logCall(d, "eng_set_use_lock", {}, flag);
}

int eng_set_sample_rate(EngineSession *s, int rate)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    // Example: with refuseRatesAbove 48000, asking for 96000 keeps 44100, and both the log and the
    // answer show 44100.
    if (!(d->script.refuseRatesAbove > 0 && rate > d->script.refuseRatesAbove)) s->sample_rate = rate;
    sessiondouble::logCall(d, "eng_set_sample_rate", {}, rate, s->sample_rate);
    return s->sample_rate;
}

float eng_set_buffer_seconds(EngineSession *s, float seconds)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    s->buffer_seconds = seconds;
    sessiondouble::logCall(d, "eng_set_buffer_seconds", {}, seconds);
    return seconds;
}

void eng_set_batch_notes(EngineSession *s, int n)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    // The log still records n as asked, even when it was clamped to 1.
    s->batch_notes = n < 1 ? 1 : n;
    sessiondouble::logCall(d, "eng_set_batch_notes", {}, n);
}

int eng_set_score_time(EngineSession *s, double seconds)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::logCall(d, "eng_set_score_time", {}, seconds);
    // Logged before the check, so refused times appear too; the negated comparison also refuses
    // NaN.
    if (!(std::fabs(seconds) <= ENG_TIME_MAX)) return ENG_ERR_TIME;
    s->score_time = seconds;
    return ENG_OK;
}

StringList *eng_word_syllables(EngineSession *s, const char *word)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    const std::string w = sessiondouble::str(word);
    StringList *out = nullptr;
    // Cleared first, so only a refusal leaves an error; an unknown word answers null with status
    // OK.
    s->status = ENG_OK; /* as the engine stores it */
    // Example: ".hh ax" gives one syllable holding "hh" and "ax". Each item is a StringList cast
    // to char*. Phoneme input is checked before refusedWords, so such text is never refused.
    if (!w.empty() && w[0] == '.') {
        std::istringstream ss(w.substr(1));
        std::vector<std::string> phonemes;
        std::string p;
        while (ss >> p) phonemes.push_back(p);
        out = strlist_new(1);
        out->items[0] = (char *)sessiondouble::toList(phonemes);
    } else if (d->script.refusedWords.count(w) > 0) {
        s->status = d->script.refusedWords.at(w);
    } else {
        auto it = d->script.syllables.find(w);
        if (it != d->script.syllables.end()) {
            out = strlist_new((int32_t)it->second.size());
            for (size_t i = 0; i < it->second.size(); i++)
                out->items[i] = (char *)sessiondouble::toList(it->second[i]);
        }
    }
    sessiondouble::logCall(d, "eng_word_syllables", w, 0.0, out ? out->count : -1);
    return out;
}

int eng_get_lookback_notes(EngineSession *s) { return s->lookback_notes; }

int eng_load_voice_db(EngineSession *s, const char *folder)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    // Render steps answer 0 with ENG_ERR_NO_SYNTH until a load has returned ENG_OK.
    s->status = d->script.loadStatus;
    d->loaded = s->status == ENG_OK;
    sessiondouble::logCall(d, "eng_load_voice_db", sessiondouble::str(folder), 0.0, s->status);
    return s->status;
}

int eng_enqueue_note(EngineSession *s, const NoteRecord *note)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    int result = ENG_OK;
    // Duration is checked first, so a note bad in both ways gets ENG_ERR_TIME; the negated test
    // refuses NaN, and the unsigned cast makes negative types fail the range check.
    if (!(note->duration > 0.0))
        result = ENG_ERR_TIME;
    else if ((uint32_t)note->type > 4u)
        result = ENG_ERR_RANGE;
    sessiondouble::Call c;
    c.name = "eng_enqueue_note";
    c.result = result;
    c.note = sessiondouble::recordNote(note);
    d->log.push_back(c);
    if (result == ENG_OK) {
        sessiondouble::RecordedNote queued = c.note;
        // Only the queued copy becomes a rest; the logged call keeps the type as sent.
        if (queued.type == NOTE_LYRIC && queued.phonemes.empty()) queued.type = NOTE_REST;
        d->notes.push_back(queued);
    }
    return result;
}

int eng_enqueue_end(EngineSession *s)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::Call c;
    c.name = "eng_enqueue_end";
    c.note = sessiondouble::plainNote(NOTE_END, 1.0);
    d->log.push_back(c);
    d->notes.push_back(c.note);
    return ENG_OK;
}

int eng_enqueue_lead_in(EngineSession *s)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::Call c;
    c.name = "eng_enqueue_lead_in";
    c.note = sessiondouble::plainNote(NOTE_LEAD_IN, 0.5);
    d->log.push_back(c);
    // Each lead-in goes to the very front, ahead of notes queued earlier, so several lead-ins end
    // up in reverse order of their calls.
    d->notes.push_front(c.note);
    return ENG_OK;
}

int eng_add_pitch_point(EngineSession *s, float time, float f0)
{
    ControlPoint p;
    eng_control_point_init(&p, f0);
    // Refused here without reaching eng_add_control_point, so such a point is neither logged nor
    // kept; eng_add_control_point itself lets f0 of 0 or below through, and those points render
    // silence.
    if (!(f0 > 0.0f && f0 < 2000.0f)) return ENG_ERR_RANGE;
    return eng_add_control_point(s, time, &p);
}

int eng_add_control_point(EngineSession *s, float time, const ControlPoint *p)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::Call c;
    c.name = "eng_add_control_point";
    c.number = time;
    sessiondouble::RecordedPoint &r = c.point;
    r.time = time;
    r.f0 = p->f0;
    r.tension = p->tension;
    r.harmonicGain = p->harmonic_gain;
    r.noiseGain = p->noise_gain;
    r.formantScale = p->formant_scale;
    r.hasEnvelope = p->glottal != nullptr;
    if (p->glottal) {
        r.envelope.cycle = p->glottal->cycle;
        r.envelope.filterCutoff = p->glottal->filter_cutoff;
        r.envelope.filterSlope = p->glottal->filter_slope;
        r.envelope.lowFreqGain = p->glottal->low_freq_gain;
        // The envelope points are copied, so the recorded point does not depend on the caller's
        // envelope after the call.
        r.envelope.points.assign(p->glottal->points, p->glottal->points + p->glottal->point_count);
    }
    /* The engine's checks, in its order. */
    if (!(time >= 0.0f))
        c.result = ENG_ERR_TIME;
    else if (!(p->f0 < 2000.0f) || !(p->tension >= -1.0f && p->tension <= 1.0f) || !(p->harmonic_gain >= 0.0f) ||
             !(p->noise_gain >= 0.0f) || !(p->formant_scale >= 0.0f))
        c.result = ENG_ERR_RANGE;
    else if (!d->accepted.empty() && d->accepted.back().time > time)
        c.result = ENG_ERR_TIME;
    // Every call is logged whatever its result; only accepted points join the pitch track. A point
    // at the same time as the last one is accepted.
    d->log.push_back(c);
    if (c.result == ENG_OK) d->accepted.push_back(r);
    return c.result;
}

ControlTracks *eng_score_timing(EngineSession *s)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::logCall(d, "eng_score_timing");
    return nullptr;
}

// The log, step counts, forced results, delay, hold and loaded state survive a reset.
void eng_reset(EngineSession *s)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    sessiondouble::logCall(d, "eng_reset");
    d->notes.clear();
    d->accepted.clear();
    d->output.clear();
    d->produced_history.clear();
    d->produced = 0;
    d->pointCursor = 0;
    d->phase = 0.0;
    d->preroll = d->script.prerollSamples;
    s->score_time = 0.0;
}

int eng_samples_available(EngineSession *s)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    // Example: 1000 samples queued with 300 still to discard gives 700.
    const int n = (int)d->output.size() - d->preroll;
    return n > 0 ? n : 0;
}

int eng_read_samples(EngineSession *s, float *out, int n)
{
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    // Discarded samples use up n: reading 500 with 300 to discard and 1000 queued drops 300 and
    // copies 200, returning 200. While any remain to discard, nothing is copied and the answer is
    // 0.
    while (n > 0 && d->preroll > 0 && !d->output.empty()) {
        d->output.pop_front();
        d->preroll--;
        n--;
    }
    if (d->preroll > 0) return 0;
    int k = 0;
    while (k < n && !d->output.empty()) {
        out[k++] = d->output.front();
        d->output.pop_front();
    }
    return k;
}

static int render_step(EngineSession *s);

// completed is counted only after render_step returns, under a second lock, so a step stopped in
// its sleep never counts.
int eng_render_step(EngineSession *s)
{
    const int r = render_step(s);
    Session *d = sessiondouble::of(s);
    std::lock_guard<std::mutex> g(d->lock);
    d->completed++;
    return r;
}

// Order matters: the step is counted, forced results skip the delay and all checks, the delay
// sleeps unlocked so other threads can read and query meanwhile, and only then come the load and
// failure checks.
static int render_step(EngineSession *s)
{
    Session *d = sessiondouble::of(s);
    std::unique_lock<std::mutex> g(d->lock);
    d->steps++;
    if (!d->forced.empty()) {
        int r = d->forced.front();
        d->forced.pop_front();
        return r;
    }
    if (d->stepDelay.count() > 0) {
        auto delay = d->stepDelay;
        g.unlock();
        std::this_thread::sleep_for(delay);
        g.lock();
    }
    if (!d->loaded) {
        s->status = ENG_ERR_NO_SYNTH;
        return 0;
    }
    if (d->script.failAfterSamples > 0 && d->produced >= d->script.failAfterSamples) {
        s->status = ENG_ERR_NO_CONTROLS;
        return 0;
    }
    const bool end = sessiondouble::endQueued(d);
    if (!d->hold) {
        const long limit = sessiondouble::renderableSamples(d);
        const long room = (long)d->script.outputCapacity - (long)d->output.size();
        // room must exceed the hop: with capacity 88200 and hop 441, rendering stops once the
        // output holds 87759 samples; the last hop is cut to what the notes still cover.
        if (d->produced < limit && room > d->script.hop) {
            sessiondouble::renderHop(d, std::min((long)d->script.hop, limit - d->produced));
            return 1;
        }
        // With nothing left to render or no room, an end note gives 2; without one, as while held,
        // the step sleeps and answers 1.
        if (end) return 2;
    }
    // Unlocked before sleeping, so reads and queries are not blocked for the millisecond.
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

} // extern "C"
