/*
 * voicebuilder: writes the demo voice databases.
 *
 *   voicebuilder <database folder>
 *
 * makes one folder per demo voice under the given folder, each holding
 * "settings.xml", "profile.png", the voice data file (one entry per unit),
 * the text voice index "master-index" and "phoneme-targets.txt" (the
 * formant targets the voice was made from, for tests and for people who
 * tune the voice).
 *
 * The frames are synthetic source-filter frames: a voiced frame carries F0,
 * Rd, the vocal-tract levels at every third of F0 (a cascade of formant
 * resonances) and the LF pulse's phases as source phases; every frame
 * carries a noise model whose spectrum is shaped for fricatives, bursts and
 * aspiration, and lies below the synthesiser's floor in silence. Voiced
 * units are made at several pitches so that the engine's pitch shift moves
 * them only a little; unvoiced units once. Nothing is random: the same
 * builder writes the same bytes.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "l7dwriter.h"
#include "dsp/warpaxis.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "phonetable.h"
#include "session/sessint.h"
#include "speech/lfmodel.h"

namespace {

/* Level of a vowel's vocal tract at 0 Hz, and of a full-strength sibilant's
 * noise PSD, in the model's dB; chosen so that a sung vowel peaks near
 * -10 dBFS and a sibilant lies about 15 dB below its vowel. */
const float kVoiceLevel = -5.0f;
const float kNoiseLevel = -20.0f;
/* Breath noise of voiced frames, relative to kNoiseLevel: a
 * harmonics-to-noise ratio of about 25 dB on a sustained vowel. */
const float kBreathDb = -46.5f;
/* PSD value of silence: below the synthesiser's -100 dB floor. */
const float kSilencePsd = -120.0f;
const float kRd = 0.8f;
/* Length of a unit's entry part (the crossfade with what precedes): short
 * for vowels, which mostly follow a transition unit that has already
 * brought the formants to them. */
const int kLeadFrames = 14, kVowelLeadFrames = 8;
/* Pitches (MIDI keys) at which voiced consonants and vowels are made. */
const int kPitches[] = {48, 53, 58, 63, 68, 73};
const int kVowelPitches[] = {48, 56, 64, 72};
const int kUnvoicedPitch = 60;
/* Transition units (formants gliding from one phoneme into the next) are
 * made at fewer pitches: they are short, and the engine moves their
 * formants little. */
const int kTransitionPitches[] = {53, 65};
/* Voiced frames store harmonics up to kTopHz; the levels taper off from
 * kTaperHz on, and the engine extends the last (very low) level above. */
const float kTaperHz = 10000.0f, kTopHz = 11500.0f;
/* The voice's brightness: levels rise by kBrightDbPerOctave above
 * kBrightFromHz, by kBrightMaxDb at most (the source's tilt is the LF
 * pulse's; this is what a singer's open throat and forward placement add). */
const float kBrightFromHz = 800.0f, kBrightDbPerOctave = 5.0f, kBrightMaxDb = 12.0f;
/* Transition units: frames held before and after the glide, and the glide. */
const int kTransPre = 4, kTransGlide = 12, kTransPost = 8, kTransCodaPost = 6;
/* Small variation of every voiced frame: the standard deviations of its F0
 * (a fraction of F0) and of its level (dB). The engine adds the F0 detail
 * to the sung pitch, so each glottal cycle comes out a little different. */
const float kJitter = 0.01f, kShimmerDb = 0.35f;

struct VoiceDef {
    const char *folder;
    const char *name;
    const char *language;
    const char *phoneset;
    const char *voice; /* voice data file name without ".l7d" */
    bool vowel_pairs;  /* transition units between vowels too (vowel sequences are common) */
    unsigned char colour[3];
};

const VoiceDef kVoices[] = {
    {"Lirenta Demo English", "Lirenta Demo English", "english", "arpabet", "demo-english", false, {40, 90, 160}},
    {"Lirenta Demo Japanese", "Lirenta Demo Japanese", "japanese", "romaji", "demo-japanese", true, {170, 50, 70}},
    {"Lirenta Demo Mandarin", "Lirenta Demo Mandarin", "mandarin", "xsampa", "demo-mandarin", false, {40, 140, 80}},
};

/* ---- Frame states ---------------------------------------------------- */

/* What one frame of a unit sounds like, before it is made at a pitch. */
struct FrameState {
    float voice_db = -INFINITY; /* voicing level; -inf: unvoiced */
    Formants fm{{500, 1500, 2500, 3500}};
    float nasal = 0.0f;         /* 0 oral .. 1 nasal murmur */
    float noise_db = -INFINITY; /* noise level; -inf: breath (voiced) or silence */
    float noise_fc = 0.0f;      /* 0: shaped by noise_fm */
    float noise_oct = 1.0f;
    float noise_top = 11000.0f; /* the noise falls steeply above this */
    Formants noise_fm{{550, 1650, 2750, 4300}};
};

float lerp(float a, float b, float x) { return a + (b - a) * x; }

/* Levels mix in dB; an absent level fades from 30 dB below the other. */
float lerp_db(float a, float b, float x)
{
    if (std::isinf(a) && std::isinf(b)) return -INFINITY;
    if (std::isinf(a)) a = b - 30.0f;
    if (std::isinf(b)) b = a - 30.0f;
    float v = lerp(a, b, x);
    return v;
}

FrameState mix(const FrameState &a, const FrameState &b, float x)
{
    FrameState s = x < 0.5f ? a : b;
    s.nasal = lerp(a.nasal, b.nasal, x);
    for (int k = 0; k < 4; k++) {
        s.fm.f[k] = lerp(a.fm.f[k], b.fm.f[k], x);
        s.noise_fm.f[k] = lerp(a.noise_fm.f[k], b.noise_fm.f[k], x);
    }
    s.voice_db = lerp_db(a.voice_db, b.voice_db, x);
    if (std::isinf(a.voice_db) && x < 0.5f) s.voice_db = -INFINITY;
    if (std::isinf(b.voice_db) && x >= 0.5f) s.voice_db = -INFINITY;
    s.noise_db = lerp_db(a.noise_db, b.noise_db, x);
    if (std::isinf(a.noise_db) && x < 0.02f) s.noise_db = -INFINITY;
    if (std::isinf(b.noise_db) && x > 0.98f) s.noise_db = -INFINITY;
    return s;
}

/* A unit's plan: stretches of frames, each from one state to another. */
struct Stretch {
    float seconds;
    FrameState from, to;
    bool smooth; /* raised-cosine movement instead of a straight line */
};

FrameState voiced_state(const PhoneSpec &p, const Formants &f, float db)
{
    FrameState s;
    s.voice_db = db;
    s.fm = f;
    s.nasal = p.nasal ? 1.0f : 0.0f;
    return s;
}

FrameState noise_state(const PhoneSpec &p, float db)
{
    FrameState s;
    s.noise_db = db;
    s.noise_fc = p.noise_fc;
    s.noise_oct = p.noise_oct;
    s.noise_top = p.noise_top;
    if (!p.targets.empty()) s.noise_fm = p.targets[0];
    return s;
}

const FrameState kSilence;

/* Aspiration after a release: neutral tract, breathy noise, fading. */
FrameState aspiration_state(float db)
{
    FrameState s;
    s.noise_db = db;
    s.noise_fc = 0.0f;
    return s;
}

/* The lead-in state and the body stretches of a phoneme. */
void plan_unit(const PhoneSpec &p, FrameState &lead, std::vector<Stretch> &body)
{
    body.clear();
    switch (p.kind) {
    case PhoneKind::Vowel:
    case PhoneKind::Sonorant: {
        const size_t n = p.targets.size();
        std::vector<FrameState> st;
        for (const Formants &f : p.targets) st.push_back(voiced_state(p, f, p.voice_db));
        lead = st[0];
        if (n == 1) {
            body.push_back({p.body, st[0], st[0], false});
        } else {
            /* Hold, glide through the targets, hold. */
            float hold = p.body * 0.2f, glide = p.body * 0.6f / (float)(n - 1);
            body.push_back({hold, st[0], st[0], false});
            for (size_t i = 1; i < n; i++) body.push_back({glide, st[i - 1], st[i], true});
            body.push_back({hold, st[n - 1], st[n - 1], false});
        }
        if (p.has_offglide) {
            FrameState g = voiced_state(p, p.offglide, -4.0f);
            g.nasal = 0.0f;
            body.push_back({0.04f, st[n - 1], g, true});
        }
        break;
    }
    case PhoneKind::Fricative: {
        FrameState s = noise_state(p, p.noise_db);
        if (!std::isinf(p.voice_db)) {
            s.voice_db = p.voice_db;
            s.fm = p.targets[0];
        }
        lead = s;
        body.push_back({p.release, s, s, false});
        break;
    }
    case PhoneKind::Stop:
    case PhoneKind::Affricate: {
        FrameState closure = kSilence;
        if (!std::isinf(p.voice_db)) closure = voiced_state(p, p.targets[0], p.voice_db);
        lead = closure;
        body.push_back({p.closure, closure, closure, false});
        FrameState rel = noise_state(p, p.noise_db);
        if (!std::isinf(p.voice_db)) {
            rel.voice_db = p.voice_db + 6.0f;
            rel.fm = p.targets[0];
        }
        if (p.kind == PhoneKind::Stop) {
            FrameState rel_end = rel;
            rel_end.noise_db = p.noise_db - 8.0f;
            body.push_back({p.release, rel, rel_end, false});
            if (p.aspiration > 0.0f) {
                FrameState a0 = aspiration_state(-4.0f), a1 = aspiration_state(-12.0f);
                if (!std::isinf(p.voice_db)) {
                    a0 = rel_end;
                    a1 = voiced_state(p, Formants{{400, 1500, 2600, 4300}}, -8.0f);
                }
                body.push_back({p.aspiration, a0, a1, false});
            }
        } else {
            body.push_back({p.release, rel, rel, false});
            if (p.aspiration > 0.0f)
                body.push_back({p.aspiration, aspiration_state(-4.0f), aspiration_state(-12.0f), false});
        }
        if (p.has_offglide) {
            FrameState from = body.back().to;
            FrameState g = voiced_state(p, p.offglide, -6.0f);
            g.nasal = 0.0f;
            body.push_back({0.04f, from, g, true});
        }
        break;
    }
    case PhoneKind::Aspirate: {
        FrameState s = noise_state(p, p.noise_db);
        s.noise_fc = 0.0f;
        s.noise_fm = p.targets[0];
        lead = s;
        body.push_back({p.release, s, s, false});
        break;
    }
    case PhoneKind::Flap: {
        FrameState s = voiced_state(p, p.targets[0], p.voice_db);
        lead = voiced_state(p, p.targets[0], -3.0f);
        body.push_back({p.body * 0.5f, lead, s, true});
        body.push_back({p.body * 0.5f, s, lead, true});
        break;
    }
    case PhoneKind::Closure:
        lead = kSilence;
        body.push_back({p.closure, kSilence, kSilence, false});
        break;
    case PhoneKind::Silence:
        lead = kSilence;
        body.push_back({p.body, kSilence, kSilence, false});
        break;
    }
}

int lead_frames(const PhoneSpec &p) { return p.kind == PhoneKind::Vowel ? kVowelLeadFrames : kLeadFrames; }

/* Frame states of a whole unit, one per model frame. */
std::vector<FrameState> unit_states(const PhoneSpec &p, float thop)
{
    FrameState lead;
    std::vector<Stretch> body;
    plan_unit(p, lead, body);
    std::vector<FrameState> out(lead_frames(p), lead);
    float t0 = 0.0f;
    float total = 0.0f;
    for (const Stretch &s : body) total += s.seconds;
    const int n = (int)std::lround(total / thop) + 1;
    size_t si = 0;
    for (int i = 0; i < n; i++) {
        float t = (float)i * thop;
        while (si + 1 < body.size() && t >= t0 + body[si].seconds) t0 += body[si++].seconds;
        const Stretch &s = body[si];
        float x = s.seconds > 0.0f ? std::min(1.0f, std::max(0.0f, (t - t0) / s.seconds)) : 1.0f;
        if (s.smooth) x = 0.5f - 0.5f * std::cos((float)M_PI * x);
        out.push_back(mix(s.from, s.to, x));
    }
    return out;
}

bool has_voicing(const std::vector<FrameState> &states)
{
    for (const FrameState &s : states)
        if (!std::isinf(s.voice_db)) return true;
    return false;
}

/* ---- Spectra --------------------------------------------------------- */

/* The resonances of the tract above F4, in dB at f: those of a uniform
 * tube of a neutral F1 of 550 Hz (odd multiples), widening with
 * frequency. Without them a cascade of four formants falls far faster
 * above F4 than a voice. Depends on f only, so callers keep it. */
float high_poles_db(float f)
{
    double db = 0.0;
    for (int k = 5; k <= 40; k++) {
        double F = (2 * k - 1) * 550.0, B = 250.0 + 0.06 * F;
        double b2 = 0.25 * B * B;
        db += 20.0 * std::log10((F * F + b2) / std::sqrt(((f - F) * (f - F) + b2) * ((f + F) * (f + F) + b2)));
    }
    return (float)db;
}

/* Magnitude in dB of a cascade of resonances (normalised to 0 dB at 0 Hz)
 * at frequency f: the four formants of fm with their bandwidths (wider
 * for a nasal murmur) plus the higher poles hp = high_poles_db(f). */
float tract_db(const Formants &fm, float nasal, float f, float hp)
{
    double db = hp;
    for (int k = 0; k < 4; k++) {
        double F = fm.f[k], B = kFormantBandwidths[k];
        B = k == 0 ? B + (100.0 - B) * nasal : B * (1.0 + 2.0 * nasal);
        double b2 = 0.25 * B * B;
        db += 20.0 * std::log10((F * F + b2) / std::sqrt(((f - F) * (f - F) + b2) * ((f + F) * (f + F) + b2)));
    }
    return (float)db;
}

/* The voice's brightness in dB at f (see kBrightDbPerOctave). */
float bright_db(float f)
{
    if (f <= kBrightFromHz) return 0.0f;
    return std::min(kBrightMaxDb, kBrightDbPerOctave * std::log2(f / kBrightFromHz));
}

/* Level in dB of a voiced state's vocal tract at f, brightness included. */
float voiced_db(const FrameState &s, float f, float hp) { return tract_db(s.fm, s.nasal, f, hp) + bright_db(f); }

/* Noise spectrum shape in dB at f. */
float noise_shape_db(const FrameState &s, float f, float hp)
{
    float fl = std::max(f, 20.0f);
    float db;
    if (s.noise_fc > 0.0f) {
        float x = std::log2(fl / s.noise_fc) / (0.5f * s.noise_oct);
        db = std::max(-60.0f, -12.0f * x * x);
    } else {
        /* Breath through the tract: a source as bright as the voice's,
         * formant resonances. */
        db = tract_db(s.noise_fm, 0.0f, fl, hp) + bright_db(fl) - 20.0f;
    }
    /* No noise energy at the lowest frequencies, little at the highest. */
    if (fl < 400.0f) db -= 24.0f * std::log2(400.0f / fl);
    if (fl > s.noise_top) db -= 30.0f * std::log2(fl / s.noise_top);
    return db;
}

/* ---- Frames ---------------------------------------------------------- */

struct ModelInfo {
    SlotContainer *conf;
    float thop, fnyq;
    int nchannel, nhare, npsd;
    float *psd_axis;
    std::vector<float> psd_hp; /* high_poles_db at the PSD points */
    const struct PitchInfo *ref; /* the reference pitch of the levels */
};

/* What a pitch needs: the LF pulse's phases and its magnitudes relative
 * to the fundamental (divided by the harmonic number, as the synthesiser
 * applies them), and the higher poles at the level frequencies. */
struct PitchInfo {
    float f0;
    int nhar;
    std::vector<float> phases, glottal, hp;
};

PitchInfo pitch_info(float f0, float fnyq)
{
    PitchInfo pi;
    pi.f0 = f0;
    pi.nhar = std::min((int)std::floor(fnyq / f0), (int)std::ceil(kTopHz / f0));
    const int n = pi.nhar;
    std::vector<float> freq(n);
    pi.phases.resize(n);
    pi.glottal.resize(n);
    for (int k = 0; k < n; k++) freq[k] = (float)((k + 1) * (double)f0);
    LfParams lf = lfm_params_from_rd(kRd, 1.0f / f0, 1.0f);
    float *mag = lfm_pulse_spectrum(lf, freq.data(), n, pi.phases.data());
    for (int k = 0; k < n; k++) pi.glottal[k] = mag ? mag[k] / ((float)(k + 1) * mag[0]) : 1.0f;
    free(mag);
    /* Relative to the fundamental: the pulse's shape, not its position. */
    for (int k = n - 1; k >= 0; k--) pi.phases[k] -= (float)(k + 1) * pi.phases[0];
    pi.hp.resize(3 * (size_t)n);
    for (int j = 0; j < 3 * n; j++) pi.hp[j] = high_poles_db((float)(j + 1) * f0 / 3.0f);
    return pi;
}

/* Power in dB of the harmonics a state gives at a pitch: tract, glottal
 * term and a lip radiation rising with frequency. */
double sung_power_db(const FrameState &s, const PitchInfo &pi)
{
    double sum = 0.0;
    for (int k = 0; k < pi.nhar; k++) {
        double f = (k + 1) * (double)pi.f0;
        double a = std::pow(10.0, voiced_db(s, (float)f, pi.hp[3 * k + 2]) / 20.0) * pi.glottal[k] * f;
        sum += a * a;
    }
    return 10.0 * std::log10(sum + 1e-30);
}

/* Level correction of a unit at a pitch: a harmonic near a formant makes
 * a sound much louder at one pitch than at the next. Each unit is brought
 * to the power its loudest state has at the reference pitch, so that a
 * phoneme keeps one loudness over the whole range. */
float unit_gain_db(const std::vector<FrameState> &states, const PitchInfo &pi, const PitchInfo &ref)
{
    const FrameState *loud = nullptr;
    for (const FrameState &s : states)
        if (!std::isinf(s.voice_db) && (!loud || s.voice_db > loud->voice_db)) loud = &s;
    if (!loud) return 0.0f;
    return (float)(sung_power_db(*loud, ref) - sung_power_db(*loud, pi));
}

/* Breath noise level (dB) that keeps one harmonics-to-noise ratio
 * whatever the vowel: the voice's power at the reference pitch less the
 * power of the breath's spectrum shape. The last state's value is kept
 * (units hold states for many frames). */
float breath_level(const ModelInfo &m, const FrameState &s, const FrameState &breath)
{
    static Formants last_fm{{0, 0, 0, 0}};
    static float last_nasal = -1.0f, last_level = 0.0f;
    if (s.nasal == last_nasal && std::memcmp(&s.fm, &last_fm, sizeof last_fm) == 0) return last_level;
    double noise = 0.0;
    for (int i = 1; i < m.npsd; i++) {
        const float df = m.psd_axis[i] - m.psd_axis[i - 1];
        noise += std::pow(10.0, noise_shape_db(breath, m.psd_axis[i], m.psd_hp[i]) / 10.0) * df;
    }
    last_fm = s.fm;
    last_nasal = s.nasal;
    last_level = (float)(sung_power_db(s, *m.ref) - 10.0 * std::log10(noise + 1e-30));
    return last_level;
}

/* The small variation of one voiced frame (see kJitter). */
struct Wobble {
    float f0; /* F0 detail, Hz */
    float db; /* level offset, dB */
};

/* Deterministic variation: the same unit gets the same numbers on every
 * build and every machine (the generator's outputs are fixed by the
 * standard; the normal draws are made here, not by a library
 * distribution). */
class WobbleSource {
  public:
    explicit WobbleSource(unsigned seed) : rng_(seed) {}
    Wobble next(float f0)
    {
        return Wobble{kJitter * f0 * normal(), kShimmerDb * normal()};
    }

  private:
    float normal()
    {
        double u1 = ((double)rng_() + 1.0) / 4294967297.0, u2 = (double)rng_() / 4294967296.0;
        return (float)(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2));
    }
    std::mt19937 rng_;
};

/* The seed of a unit's variation: its voice and its entry number. */
unsigned seed_of(const VoiceDef &v, size_t entry)
{
    uint32_t h = 2166136261u;
    for (const char *c = v.voice; *c; c++) h = (h ^ (unsigned char)*c) * 16777619u;
    return (unsigned)(h ^ (uint32_t)(entry * 2654435761u));
}

/* A frame of state s at the pitch pi, its voicing raised by gain dB and
 * varied by w. */
SlotContainer *make_frame(const ModelInfo &m, const FrameState &s, const PitchInfo &pi, float gain, Wobble w)
{
    SlotContainer *f = slots_new(1);
    if (!f) return nullptr;
    const float f0 = pi.f0;
    const bool voiced = !std::isinf(s.voice_db);
    slots_set_float(f, FRM_F0, voiced ? f0 : 0.0f);
    slots_set_float(f, FRM_RD, kRd);
    slots_set_float(f, FRM_F0DELTA, voiced ? w.f0 : 0.0f);
    if (voiced) {
        const int nhar = pi.nhar;
        float *lv = carr_new(3 * nhar);
        for (int j = 0; j < 3 * nhar; j++) {
            const float fj = (float)(j + 1) * f0 / 3.0f;
            float taper = 0.0f;
            if (fj > kTaperHz) {
                float x = std::min(1.0f, (fj - kTaperHz) / (kTopHz - kTaperHz));
                taper = -60.0f * (0.5f - 0.5f * std::cos((float)M_PI * x));
            }
            lv[j] = kVoiceLevel + gain + w.db + s.voice_db + taper + voiced_db(s, fj, pi.hp[j]);
        }
        slots_attach(f, FRM_VTHARMAGN, lv, carr_free, carr_copy);
        float *ph = carr_new(nhar);
        for (int k = 0; k < nhar; k++) ph[k] = pi.phases[k];
        slots_attach(f, FRM_VSPHSE, ph, carr_free, carr_copy);
        slots_set_float(f, FRM_FHAREXT, f0 / 3.0f);
    }
    /* Steady noise: no per-pulse modulation of the channels. */
    FrameState breath;
    breath.noise_fm = s.fm;
    const float breath_norm = voiced && std::isinf(s.noise_db) ? breath_level(m, s, breath) : 0.0f;
    NoiseRecord *nm = noise_new(m.nchannel, 0, m.npsd);
    for (int c = 0; c < m.nchannel; c++) nm->chan_energy[c] = 0.001f;
    for (int i = 0; i < m.npsd; i++) {
        float fq = m.psd_axis[i];
        float v = kSilencePsd;
        if (!std::isinf(s.noise_db)) {
            v = kNoiseLevel + s.noise_db + noise_shape_db(s, fq, m.psd_hp[i]);
        } else if (voiced) {
            v = kNoiseLevel + kBreathDb + s.voice_db + breath_norm + noise_shape_db(breath, fq, m.psd_hp[i]);
        }
        nm->psd[i] = std::max(v, kSilencePsd);
    }
    slots_attach(f, FRM_NM, nm, noise_free, noise_copy);
    return f;
}

/* ---- Transitions ----------------------------------------------------- */

/* Where the formants of a vowel with targets v start when the consonant
 * c releases into it (or head to when c closes it): the consonant's locus
 * by place, part of the way towards the vowel (how far: coarticulation),
 * F1 low at a constriction. Sonorants and glottal sounds keep their own
 * or the vowel's formants. */
Formants locus_formants(const PhoneSpec &c, const Formants &v)
{
    struct Locus {
        float f2, f3, k;
    };
    Locus l;
    switch (c.place) {
    case Place::Labial: l = {800, 2300, 0.35f}; break;
    case Place::Labiodental: l = {1000, 2400, 0.4f}; break;
    case Place::Dental: l = {1500, 2700, 0.45f}; break;
    case Place::Alveolar: l = {1900, 2850, 0.3f}; break;
    case Place::Postalveolar: l = {2150, 2650, 0.3f}; break;
    case Place::Retroflex: l = {1800, 2150, 0.3f}; break;
    case Place::Palatal: l = {2500, 3200, 0.3f}; break;
    case Place::Velar:
        /* Front vowels: F2 starts above the vowel's, close under F3 (the
         * velar pinch); back vowels: from a mid locus. */
        if (v.f[1] > 1700.0f) {
            Formants f = v;
            f.f[0] = 300.0f + 0.25f * (v.f[0] - 300.0f);
            f.f[1] = std::min(v.f[1] + 250.0f, v.f[2] - 150.0f);
            return f;
        }
        l = {1500, 2300, 0.35f};
        break;
    default: return v;
    }
    Formants f = v;
    f.f[0] = 300.0f + 0.25f * (v.f[0] - 300.0f);
    f.f[1] = l.f2 + l.k * (v.f[1] - l.f2);
    f.f[2] = std::max(l.f3 + l.k * (v.f[2] - l.f3), f.f[1] + 250.0f);
    f.f[3] = std::max(v.f[3], f.f[2] + 400.0f);
    return f;
}

bool is_obstruent(const PhoneSpec &p)
{
    return p.kind == PhoneKind::Stop || p.kind == PhoneKind::Affricate || p.kind == PhoneKind::Fricative ||
           p.kind == PhoneKind::Aspirate;
}

/* A consonant that can open a syllable. */
bool is_onset(const PhoneSpec &p)
{
    if (p.kind == PhoneKind::Vowel || p.kind == PhoneKind::Closure || p.kind == PhoneKind::Silence) return false;
    /* Nasal and vowel-like codas that never start a syllable. */
    return !(p.coda && p.kind == PhoneKind::Sonorant && (p.name == "ng" || p.name == "N" || p.name[0] == ':' ||
                                                          p.name == "r\\`"));
}

/* A transition unit's frames: the states, how far each is from the first
 * phoneme's level to the second's (0 .. 1), and the junction frame. */
struct Transition {
    std::vector<FrameState> st;
    std::vector<float> xs;
    int junction = 0;
    std::vector<FrameState> sa, sb; /* the two phonemes' own units */

    void add(const FrameState &s, float x)
    {
        st.push_back(s);
        xs.push_back(x);
    }
    /* A release into the second phoneme: pre held, the junction at on,
     * the glide from on to to, to held. */
    void release(const FrameState &pre, const FrameState &on, const FrameState &to)
    {
        for (int i = 0; i < kTransPre; i++) add(pre, 0.0f);
        junction = (int)st.size();
        add(on, 0.0f);
        glide(on, to, kTransGlide, 0.0f, 1.0f);
        for (int i = 0; i < kTransPost; i++) add(to, 1.0f);
    }
    /* n frames gliding from a to b (a itself not repeated), raised-cosine. */
    void glide(const FrameState &a, const FrameState &b, int n, float x0, float x1)
    {
        for (int i = 1; i <= n; i++) {
            float x = 0.5f - 0.5f * std::cos((float)M_PI * (float)i / (float)n);
            add(mix(a, b, x), lerp(x0, x1, x));
        }
    }
};

/* Consonant c released into vowel v: c's last sound held (its voicing
 * and aspiration already shaped by the locus), the junction at the
 * release into the vowel, the formants gliding from the locus to the
 * vowel's first targets, the vowel held. */
Transition consonant_vowel(const PhoneSpec &c, const PhoneSpec &v, float thop)
{
    Transition t;
    t.sa = unit_states(c, thop);
    t.sb = unit_states(v, thop);
    const FrameState vs = t.sb[lead_frames(v)];
    FrameState pre = t.sa.back(), on;
    if (is_obstruent(c)) {
        const Formants f = locus_formants(c, vs.fm);
        if (!std::isinf(pre.voice_db)) pre.fm = f;
        if (pre.noise_fc <= 0.0f) pre.noise_fm = f;
        on = voiced_state(v, f, -8.0f);
        if (std::isinf(c.voice_db)) {
            /* Voicing starts weak under the last of the aspiration. */
            on.voice_db = -12.0f;
            on.noise_db = -6.0f;
            on.noise_fc = 0.0f;
            on.noise_fm = f;
        }
    } else {
        /* Sonorants (their own formants) and flaps: from their sound. */
        on = pre;
    }
    t.release(pre, on, vs);
    return t;
}

/* Vowel v closed by consonant c: the vowel's last targets, the formants
 * gliding towards c's locus while the voice weakens into the closure
 * (or into the nasal or liquid), the junction at c's start, c's first
 * sound held. */
Transition vowel_consonant(const PhoneSpec &v, const PhoneSpec &c, float thop)
{
    Transition t;
    t.sa = unit_states(v, thop);
    t.sb = unit_states(c, thop);
    const FrameState ve = t.sa.back(), post = t.sb.front();
    FrameState off;
    if (is_obstruent(c)) {
        off = voiced_state(v, locus_formants(c, ve.fm), std::isinf(c.voice_db) ? -16.0f : -9.0f);
    } else {
        off = post;
        if (std::isinf(off.voice_db)) off = voiced_state(v, ve.fm, -20.0f);
    }
    for (int i = 0; i < 3; i++) t.add(ve, 0.0f);
    t.glide(ve, off, kTransGlide, 0.0f, 0.0f);
    t.junction = (int)t.st.size();
    for (int i = 0; i < kTransCodaPost; i++) t.add(post, 1.0f);
    return t;
}

/* Vowel into vowel: the first's end held, a glide, the second held; the
 * junction at the start of the glide. */
Transition vowel_vowel(const PhoneSpec &a, const PhoneSpec &b, float thop)
{
    Transition t;
    t.sa = unit_states(a, thop);
    t.sb = unit_states(b, thop);
    t.release(t.sa.back(), t.sa.back(), t.sb[lead_frames(b)]);
    return t;
}

/* ---- Files ----------------------------------------------------------- */

bool make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    fprintf(stderr, "voicebuilder: cannot create %s: %s\n", path.c_str(), strerror(errno));
    return false;
}

bool write_text(const std::string &path, const std::string &text)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) {
        fprintf(stderr, "voicebuilder: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
    ok = fclose(fp) == 0 && ok;
    return ok;
}

std::string xml_escape(const std::string &s)
{
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
        }
    }
    return o;
}

/* One element with attributes, written as the descriptor's XML writer
 * does: attributes wrapped onto a new line once a line passes 60
 * characters, children indented by two, CR LF line ends. */
struct Xml {
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Xml> children;

    void write(std::string &out, int indent) const
    {
        out.append((size_t)indent, ' ');
        out += "<" + tag;
        size_t att_indent = (size_t)indent + tag.size() + 1;
        int line = 0;
        for (const auto &a : attrs) {
            if (line > 60) {
                out += "\r\n";
                out.append(att_indent, ' ');
                line = 0;
            }
            std::string t = " " + a.first + "=\"" + xml_escape(a.second) + "\"";
            out += t;
            line += (int)t.size();
        }
        if (children.empty()) {
            out += "/>";
            return;
        }
        out += ">";
        for (const Xml &c : children) {
            out += "\r\n";
            c.write(out, indent + 2);
        }
        out += "\r\n";
        out.append((size_t)indent, ' ');
        out += "</" + tag + ">";
    }
};

std::string settings_xml(const VoiceDef &v)
{
    Xml root{"Database", {{"name", v.name}, {"language", v.language}, {"phoneset", v.phoneset}, {"version", "001"}}, {}};
    Xml sub{"SubLibrary", {}, {}};
    sub.children.push_back(Xml{"VALUE", {{"name", "name"}, {"val", "default"}}, {}});
    sub.children.push_back(Xml{"VALUE", {{"name", "isDefault"}, {"val", "1"}}, {}});
    root.children.push_back(sub);
    root.children.push_back(Xml{"Defaults", {}, {}});
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    root.write(out, 0);
    out += "\r\n";
    return out;
}

/* A small picture: the voice's colour behind a few periods of a sung
 * waveform. */
bool write_profile_png(const std::string &path, const VoiceDef &v)
{
    const int W = 96, H = 96;
    std::vector<unsigned char> px((size_t)W * H * 3);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            float shade = 0.55f + 0.45f * (float)(H - y) / (float)H;
            for (int c = 0; c < 3; c++) px[((size_t)y * W + x) * 3 + c] = (unsigned char)(v.colour[c] * shade);
        }
    }
    for (int x = 0; x < W; x++) {
        float t = (float)x / (float)W * 3.0f * 2.0f * (float)M_PI;
        float w = std::sin(t) + 0.5f * std::sin(2.0f * t + 0.6f) + 0.25f * std::sin(3.0f * t + 1.1f);
        int yc = H / 2 - (int)std::lround(w * H * 0.18f);
        for (int dy = -1; dy <= 1; dy++) {
            int y = yc + dy;
            if (y < 0 || y >= H) continue;
            for (int c = 0; c < 3; c++) px[((size_t)y * W + x) * 3 + c] = 250;
        }
    }
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < H; y++) png_write_row(png, &px[(size_t)y * W * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(fp) == 0;
}

const char *kind_name(PhoneKind k)
{
    switch (k) {
    case PhoneKind::Vowel: return "vowel";
    case PhoneKind::Sonorant: return "sonorant";
    case PhoneKind::Fricative: return "fricative";
    case PhoneKind::Stop: return "stop";
    case PhoneKind::Affricate: return "affricate";
    case PhoneKind::Aspirate: return "aspirate";
    case PhoneKind::Flap: return "flap";
    case PhoneKind::Closure: return "closure";
    case PhoneKind::Silence: return "silence";
    }
    return "?";
}

std::string fmt(const char *f, double v)
{
    char b[64];
    snprintf(b, sizeof b, f, v);
    return b;
}

bool build_voice(const std::string &root, const VoiceDef &v)
{
    const std::string dir = root + "/" + v.folder;
    if (!make_dir(dir)) return false;
    ModelInfo m{};
    m.conf = eng_builtin_conf();
    if (!m.conf) return false;
    slots_get_float(m.conf, CONF_THOP, &m.thop);
    slots_get_float(m.conf, CONF_FNYQ, &m.fnyq);
    m.nchannel = box_int(slots_get(m.conf, CONF_NCHANNEL));
    m.nhare = box_int(slots_get(m.conf, CONF_MAXNHARE));
    m.npsd = box_int(slots_get(m.conf, CONF_NPSD));
    float noswarp = 15000.0f;
    slots_get_float(m.conf, CONF_NOSWARP, &noswarp);
    m.psd_axis = dsp_warped_axis(0.0f, m.fnyq, m.npsd, noswarp);
    for (int i = 0; i < m.npsd; i++) m.psd_hp.push_back(high_poles_db(m.psd_axis[i]));

    std::vector<FrameSequence *> entries;
    std::string index = "lirenta-voice-index 1\n# " + std::string(v.name) +
                        ": generated by voicebuilder; one entry per unit\nvoice " + v.voice + "\n";
    std::string targets = "# phoneme kind F1 F2 F3 F4 [F1 F2 F3 F4 ...] (Hz), the voiced targets in order\n";
    const PitchInfo ref = pitch_info(261.6256f, m.fnyq);
    m.ref = &ref;
    for (const PhoneSpec &p : phone_table(v.phoneset)) {
        std::vector<FrameState> states = unit_states(p, m.thop);
        std::vector<int> pitches;
        if (p.kind == PhoneKind::Vowel)
            pitches.assign(std::begin(kVowelPitches), std::end(kVowelPitches));
        else if (has_voicing(states))
            pitches.assign(std::begin(kPitches), std::end(kPitches));
        else
            pitches.push_back(kUnvoicedPitch);
        for (int key : pitches) {
            float f0 = (float)(440.0 * std::pow(2.0, (key - 69) / 12.0));
            PitchInfo pi = pitch_info(f0, m.fnyq);
            float gain = unit_gain_db(states, pi, ref);
            SlotContainer *c = slots_copy(m.conf);
            slots_set_int(c, CONF_NFRM, (int)states.size());
            FrameSequence *seq = fseq_new(c, 0);
            slots_free(c);
            WobbleSource wob(seed_of(v, entries.size()));
            for (size_t i = 0; i < states.size(); i++)
                seq->frames[i] = make_frame(m, states[i], pi, gain, wob.next(f0));
            float end = (float)(states.size() - 1) * m.thop;
            index += "unit " + std::string(v.voice) + " " + std::to_string(entries.size()) + " 0 " +
                     fmt("%.6f", (float)lead_frames(p) * m.thop) + " " + fmt("%.6f", end) + " " + std::to_string(key) + " default " + p.name +
                     "\n";
            entries.push_back(seq);
        }
        targets += p.name + " " + kind_name(p.kind);
        for (const Formants &f : p.targets)
            for (int k = 0; k < 4; k++) targets += " " + fmt("%.0f", f.f[k]);
        targets += "\n";
    }

    /* Transition units "p1 p2": consonant into vowel (every onset the
     * language has before that vowel), vowel into every consonant that
     * closes its syllables and, where the language has vowel sequences,
     * vowel into vowel. */
    const std::vector<PhoneSpec> &table = phone_table(v.phoneset);
    std::vector<std::pair<int, PitchInfo>> tpitches;
    for (int key : kTransitionPitches)
        tpitches.push_back({key, pitch_info((float)(440.0 * std::pow(2.0, (key - 69) / 12.0)), m.fnyq)});
    for (const PhoneSpec &a : table) {
        for (const PhoneSpec &b : table) {
            Transition t;
            const bool a_vow = a.kind == PhoneKind::Vowel, b_vow = b.kind == PhoneKind::Vowel;
            if (&a == &b) continue;
            if (a_vow && b_vow) {
                if (!v.vowel_pairs) continue;
                t = vowel_vowel(a, b, m.thop);
            } else if (b_vow && is_onset(a) && pair_occurs(v.phoneset, a.name, b.name)) {
                t = consonant_vowel(a, b, m.thop);
            } else if (a_vow && b.coda) {
                t = vowel_consonant(a, b, m.thop);
            } else {
                continue;
            }
            for (const auto &kp : tpitches) {
                /* Each end keeps the level of its own unit at this pitch. */
                const float ga = unit_gain_db(t.sa, kp.second, ref), gb = unit_gain_db(t.sb, kp.second, ref);
                SlotContainer *c = slots_copy(m.conf);
                slots_set_int(c, CONF_NFRM, (int)t.st.size());
                FrameSequence *seq = fseq_new(c, 0);
                slots_free(c);
                WobbleSource wob(seed_of(v, entries.size()));
                for (size_t i = 0; i < t.st.size(); i++)
                    seq->frames[i] = make_frame(m, t.st[i], kp.second, lerp(ga, gb, t.xs[i]), wob.next(kp.second.f0));
                float end = (float)(t.st.size() - 1) * m.thop;
                index += "unit " + std::string(v.voice) + " " + std::to_string(entries.size()) + " 0 " +
                         fmt("%.6f", (float)t.junction * m.thop) + " " + fmt("%.6f", end) + " " +
                         std::to_string(kp.first) + " default " + a.name + " " + b.name + "\n";
                entries.push_back(seq);
            }
        }
    }

    std::string err;
    bool ok = l7d_write_file((dir + "/" + v.voice + ".l7d").c_str(), m.conf,
                             const_cast<const FrameSequence *const *>(entries.data()), (int)entries.size(), &err);
    if (!ok) fprintf(stderr, "voicebuilder: %s: %s\n", v.folder, err.c_str());
    for (FrameSequence *s : entries) fseq_free(s);
    free(m.psd_axis);
    slots_free(m.conf);
    ok = ok && write_text(dir + "/master-index", index);
    ok = ok && write_text(dir + "/settings.xml", settings_xml(v));
    ok = ok && write_text(dir + "/phoneme-targets.txt", targets);
    ok = ok && write_profile_png(dir + "/profile.png", v);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: voicebuilder <database folder>\n");
        return 2;
    }
    std::string root = argv[1];
    if (!make_dir(root)) return 1;
    for (const VoiceDef &v : kVoices) {
        if (!build_voice(root, v)) return 1;
    }
    return 0;
}
