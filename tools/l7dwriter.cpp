/*
 * l7dwriter.cpp: encoding speech models as voice data files.
 */
#include "l7dwriter.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "model/frame.h"

namespace {

const double kPi = 3.14159265358979323846;

void put_u8(L7dBytes &out, unsigned v)
{
    out.push_back((unsigned char)v);
}

// Little-endian, low byte first: 0x1234 is written as 0x34 then 0x12. Only the low 16 bits of v
// are written.
void put_u16(L7dBytes &out, unsigned v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

void put_u32(L7dBytes &out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((unsigned char)(v >> (8 * i)));
}

// Writes the float's IEEE bit pattern as a little-endian u32. memcpy reads the bits without
// type-punning the pointer.
void put_f32(L7dBytes &out, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    put_u32(out, u);
}

// Overwrites four bytes that are already in out, in the same byte order as put_u32. It fills
// offset slots that were reserved before the data they point to was appended, so at + 3 must lie
// inside out.
void set_u32(L7dBytes &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) out[at + i] = (unsigned char)(v >> (8 * i));
}

// Stores msg only when the caller passed an error string, and always returns false, so encoders
// can end with return fail(...).
bool fail(std::string *error, const char *msg)
{
    if (error) *error = msg;
    return false;
}

/* Phase wrapped into [-pi, pi] (double). */
double wrap(double p)
{
    // Subtracts the nearest whole turn. For example, p = 4.0 gives round(0.637) = 1, so the result
    // is 4.0 - 6.283 = -2.283. Because round goes half away from zero, p = pi maps to -pi.
    return p - 2.0 * kPi * round(p / (2.0 * kPi));
}

// Rounds to the nearest integer and clamps to [lo, hi]. For example, quantise(-130.4, -127, 127)
// gives -127 and quantise(63.5, -127, 127) gives 64.
long quantise(double v, long lo, long hi)
{
    double q = round(v);
    if (q < (double)lo) return lo;
    if (q > (double)hi) return hi;
    return (long)q;
}

// Clears *ok only on failure, so several reads can share one flag that is checked once afterwards.
// A missing slot yields 0.
int32_t conf_int(const SlotContainer *conf, int slot, bool *ok)
{
    int32_t v = 0;
    if (!slots_get_int(conf, slot, &v)) *ok = false;
    return v;
}

float conf_float(const SlotContainer *conf, int slot, bool *ok)
{
    float v = 0.0f;
    if (!slots_get_float(conf, slot, &v)) *ok = false;
    return v;
}

// An absent record is the single byte 1. Otherwise the record is: byte 0, one length byte per
// channel, escale, the PSD delta block, nchannel u16 energies, then per channel its s u16
// amplitudes followed by its s i8 phases. Every check except the PSD's runs before the first byte
// is appended.
bool encode_noise(const NoiseRecord *nm, int32_t nchannel, int32_t npsd, L7dBytes &out, std::string *error)
{
    if (!nm) {
        put_u8(out, 1);
        return true;
    }
    if (nm->nchannel != nchannel || nm->npsd != npsd) return fail(error, "noise record does not match the conf");
    // One shared scale for all channel energies and all envelope amplitudes. It is their maximum,
    // so the largest of them encodes as 65535.
    double escale = 0.0;
    for (int32_t c = 0; c < nchannel; c++) {
        const HarmonicRecord *h = nm->chan_env[c];
        int32_t s = h ? h->nhar : 0;
        // The envelope length is stored in one byte.
        if (s < 0 || s > 255) return fail(error, "noise channel envelope over 255 entries");
        if (!isfinite(nm->chan_energy[c]) || nm->chan_energy[c] < 0.0f)
            return fail(error, "channel energy not finite or negative");
        escale = fmax(escale, nm->chan_energy[c]);
        for (int32_t k = 0; k < s; k++) {
            if (!isfinite(h->ampl[k]) || h->ampl[k] < 0.0f || !isfinite(h->phase[k]))
                return fail(error, "channel amplitude or phase not finite, or negative amplitude");
            escale = fmax(escale, h->ampl[k]);
        }
    }
    // When everything is zero, the scale 1.0 avoids dividing by zero and every value still encodes
    // as 0.
    float escale_f = escale > 0.0 ? (float)escale : 1.0f;
    put_u8(out, 0);
    for (int32_t c = 0; c < nchannel; c++) put_u8(out, nm->chan_env[c] ? (unsigned)nm->chan_env[c]->nhar : 0);
    put_f32(out, escale_f);
    if (!l7d_encode_deltas(nm->psd, npsd, out, NULL)) return fail(error, "PSD not finite");
    for (int32_t c = 0; c < nchannel; c++)
        put_u16(out, (unsigned)quantise((double)nm->chan_energy[c] / escale_f * 65535.0, 0, 65535));
    for (int32_t c = 0; c < nchannel; c++) {
        const HarmonicRecord *h = nm->chan_env[c];
        int32_t s = h ? h->nhar : 0;
        for (int32_t k = 0; k < s; k++)
            put_u16(out, (unsigned)quantise((double)h->ampl[k] / escale_f * 65535.0, 0, 65535));
        // The phase is wrapped, then scaled so that pi maps to 127. Routing through signed char
        // stores negatives in two's complement: -5 becomes the byte 251.
        for (int32_t k = 0; k < s; k++)
            put_u8(out, (unsigned)(signed char)quantise(wrap(h->phase[k]) / kPi * 127.0, -127, 127));
    }
    return true;
}

} // namespace

// The block is: f32 bias, f32 step, f32 first value, then one signed byte per later value. The
// reader rebuilds each value as prev + bias + q * step / 128.
bool l7d_encode_deltas(const float *v, int32_t n, L7dBytes &out, float *step_out)
{
    if (n < 1) return false;
    // dmin and dmax span the consecutive differences. With n == 1 they stay 0 and the block is
    // just the 12-byte header.
    double dmin = 0.0, dmax = 0.0, maxabs = fabs((double)v[0]);
    if (!isfinite(v[0])) return false;
    for (int32_t k = 1; k < n; k++) {
        if (!isfinite(v[k])) return false;
        double d = (double)v[k] - (double)v[k - 1];
        if (k == 1 || d < dmin) dmin = d;
        if (k == 1 || d > dmax) dmax = d;
        maxabs = fmax(maxabs, fabs((double)v[k]));
    }
    // The bias is the midpoint of the differences, so the bytes centre on zero. Example: values 0,
    // 1, 3 have differences 1 and 2, so bias = 1.5 and unit = max(0.5 / 120, 3e-5) = 0.004167. The
    // difference 1 then encodes as (1 - 1.5) / 0.004167 = -120.
    float bias = (float)(0.5 * (dmin + dmax));
    /* Unit of a byte: the differences must stay within 127 units of the
     * bias also after the previous value's rounding error is added; the
     * floor keeps the unit above the rounding of the values themselves. */
    double unit = fmax(0.5 * (dmax - dmin) / 120.0, 1e-5 * fmax(maxabs, fmax(fabs(dmin), fabs(dmax))));
    // Only when every value is zero is unit 0; 1e-30 keeps step nonzero so the division below
    // stays defined.
    if (unit == 0.0) unit = 1e-30;
    float step = (float)(unit * 128.0);
    if (!isfinite(step) || !isfinite(bias)) return false;
    // The unit as the reader derives it from the stored float step (0.0078125 is 1/128), rather
    // than the double unit. This way the encoder divides by exactly what the decoder multiplies
    // by.
    float unit_f = step * 0.0078125f;

    put_f32(out, bias);
    put_f32(out, step);
    put_f32(out, v[0]);
    float prev = v[0];
    for (int32_t k = 1; k < n; k++) {
        // Measured from prev, the value the reader will have rebuilt, not from v[k-1]. Each byte
        // therefore corrects the rounding left by the bytes before it.
        double target = ((double)v[k] - (double)prev - (double)bias) / (double)unit_f;
        signed char q = (signed char)quantise(target, -128, 127);
        /* The reader's own evaluation, in single precision. */
        prev = ((float)q * (step * 0.0078125f) + bias) + prev;
        put_u8(out, (unsigned char)q);
    }
    if (step_out) *step_out = step;
    return true;
}

// The record is: u8 wave flag, u8 f0-delta flag, f0, rd, u16 nhar, then when nhar > 0 the levels
// block and nhar i16 phases, then the noise section, the optional waveform, and the optional f0
// delta last. The flags come first so a reader knows which trailing parts follow.
bool l7d_encode_frame(const SlotContainer *frame, const SlotContainer *conf, L7dBytes &out, std::string *error)
{
    if (!frame) return fail(error, "missing frame");
    bool ok = true;
    int32_t nchannel = conf_int(conf, CONF_NCHANNEL, &ok);
    int32_t npsd = conf_int(conf, CONF_NPSD, &ok);
    if (!ok) return fail(error, "conf lacks nchannel or npsd");

    const float *levels = (const float *)slots_get(frame, FRM_VTHARMAGN);
    const float *phases = (const float *)slots_get(frame, FRM_VSPHSE);
    const WaveRecord *wave = (const WaveRecord *)slots_get(frame, FRM_TRS);
    int32_t nlev = levels ? carr_length(levels) : 0;
    if (nlev % 3 != 0) return fail(error, "FRM_VTHARMAGN length is not a multiple of 3");
    // Three levels per harmonic: 9 levels give nhar = 3.
    int32_t nhar = nlev / 3;
    if (nhar > 65535) return fail(error, "more than 65535 harmonics");

    // Absent slots leave these defaults. Only FRM_F0DELTA's presence is recorded.
    float f0 = 0.0f, rd = 1.0f, f0delta = 0.0f;
    slots_get_float(frame, FRM_F0, &f0);
    slots_get_float(frame, FRM_RD, &rd);
    bool has_delta = slots_get_float(frame, FRM_F0DELTA, &f0delta) != 0;

    put_u8(out, wave ? 1 : 0);
    put_u8(out, has_delta ? 1 : 0);
    put_f32(out, f0);
    put_f32(out, rd);
    put_u16(out, (unsigned)nhar);
    if (nhar > 0) {
        // One delta block over all 3 * nhar levels, not one block per harmonic.
        if (!l7d_encode_deltas(levels, nlev, out, NULL)) return fail(error, "harmonic levels not finite");
        int32_t nph = phases ? carr_length(phases) : 0;
        for (int32_t k = 0; k < nhar; k++) {
            double p = k < nph ? (double)phases[k] : 0.0;
            if (!isfinite(p)) return fail(error, "harmonic phase not finite");
            // The phase scales so that pi maps to 32767: pi / 4 gives 8191.75, which rounds to
            // 8192. The int16 then uint16 casts store negatives in two's complement, so -1 becomes
            // 0xFFFF.
            put_u16(out, (unsigned)(uint16_t)(int16_t)quantise(wrap(p) / kPi * 32767.0, -32767, 32767));
        }
    }
    if (!encode_noise((const NoiseRecord *)slots_get(frame, FRM_NM), nchannel, npsd, out, error)) return false;
    if (wave) {
        if (wave->n < 0) return fail(error, "negative waveform length");
        double scale = 0.0;
        for (int32_t k = 0; k < wave->n; k++) {
            if (!isfinite(wave->samples[k])) return fail(error, "waveform sample not finite");
            scale = fmax(scale, fabs((double)wave->samples[k]));
        }
        // scale is the largest sample magnitude, so that sample encodes as plus or minus 32767. An
        // all-zero or empty waveform uses 1.0.
        float scale_f = scale > 0.0 ? (float)scale : 1.0f;
        put_u32(out, (uint32_t)wave->n);
        put_f32(out, wave->rate);
        put_f32(out, wave->t_offset);
        put_f32(out, scale_f);
        for (int32_t k = 0; k < wave->n; k++)
            put_u16(out, (unsigned)(uint16_t)(int16_t)quantise((double)wave->samples[k] / scale_f * 32767.0,
                                                              -32767, 32767));
    }
    if (has_delta) put_f32(out, f0delta);
    return true;
}

// The transform is three u32 counts (rd, noise, vt), then that many (x, y) float pairs for each
// part in the same order, then formant_scale.
bool l7d_encode_vxf(const VoiceTransform *vt, L7dBytes &out, std::string *error)
{
    if (!vt || vt->n_rd < 0 || vt->n_noise < 0 || vt->n_vt < 0) return fail(error, "missing voice transform");
    put_u32(out, (uint32_t)vt->n_rd);
    put_u32(out, (uint32_t)vt->n_noise);
    put_u32(out, (uint32_t)vt->n_vt);
    const float *xs[3] = {vt->rd_x, vt->noise_x, vt->vt_x};
    const float *ys[3] = {vt->rd_y, vt->noise_y, vt->vt_y};
    const int32_t ns[3] = {vt->n_rd, vt->n_noise, vt->n_vt};
    for (int part = 0; part < 3; part++) {
        for (int32_t k = 0; k < ns[part]; k++) {
            put_f32(out, xs[part][k]);
            put_f32(out, ys[part][k]);
        }
    }
    put_f32(out, vt->formant_scale);
    return true;
}

// The table is: a u8 flag and the global transform when present, u32 n, then for each source f0
// its value, a u32 target count, and per target its f0 followed by its transform.
bool l7d_encode_vxf_table(const VoiceTransformTable *t, L7dBytes &out, std::string *error)
{
    if (!t || t->n < 0) return fail(error, "missing voice-transform table");
    put_u8(out, t->global ? 1 : 0);
    if (t->global && !l7d_encode_vxf(t->global, out, error)) return false;
    put_u32(out, (uint32_t)t->n);
    for (int32_t i = 0; i < t->n; i++) {
        const VoiceTransformTargets *tg = t->targets[i];
        if (!tg || tg->n < 0) return fail(error, "missing target list");
        put_f32(out, t->source_f0[i]);
        put_u32(out, (uint32_t)tg->n);
        for (int32_t j = 0; j < tg->n; j++) {
            put_f32(out, tg->target_f0[j]);
            if (!l7d_encode_vxf(tg->transforms[j], out, error)) return false;
        }
    }
    return true;
}

// Unlike the other encoders, this one clears out first. The file is a 72-byte preamble (magic,
// version, zero words, entry count, table flag), then the model header, the optional
// voice-transform table, the entry offset table and the entries.
bool l7d_encode_file(const SlotContainer *conf, const FrameSequence *const *entries, int32_t nentry,
                     uint32_t version, L7dBytes &out, std::string *error)
{
    bool ok = true;
    float thop = conf_float(conf, CONF_THOP, &ok);
    int32_t maxnhar = conf_int(conf, CONF_MAXNHAR, &ok);
    int32_t maxnhare = conf_int(conf, CONF_MAXNHARE, &ok);
    int32_t npsd = conf_int(conf, CONF_NPSD, &ok);
    float noswarp = conf_float(conf, CONF_NOSWARP, &ok);
    float fnyq = conf_float(conf, CONF_FNYQ, &ok);
    int32_t nchannel = conf_int(conf, CONF_NCHANNEL, &ok);
    float lipradius = conf_float(conf, CONF_LIPRADIUS, &ok);
    const float *bounds = (const float *)slots_get(conf, CONF_CHANFREQ);
    if (!ok || !bounds) return fail(error, "conf lacks a model-header slot");
    // nchannel channels are separated by nchannel - 1 boundary frequencies, which are written
    // below.
    if (nchannel < 1 || nchannel > 1024 || carr_length(bounds) < nchannel - 1)
        return fail(error, "nchannel outside 1..1024 or too few channel boundaries");
    if (npsd < 1 || maxnhar < 0 || maxnhare < 0 || !(thop > 0.0f)) return fail(error, "unusable model header");
    if (nentry < 0 || (nentry > 0 && !entries)) return fail(error, "bad entry list");

    out.clear();
    for (char ch : {'l', '7', 'd', ' '}) put_u8(out, (unsigned char)ch);
    put_u32(out, version);
    for (int i = 0; i < 6; i++) put_u32(out, 0);
    put_u32(out, (uint32_t)nentry);
    const VoiceTransformTable *table = (const VoiceTransformTable *)slots_get(conf, CONF_VXF);
    put_u8(out, table ? 1 : 0);
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, 0);
    for (int i = 0; i < 8; i++) put_u32(out, 0);

    put_f32(out, thop);
    put_u32(out, (uint32_t)maxnhar);
    put_u32(out, (uint32_t)maxnhare);
    put_u32(out, (uint32_t)npsd);
    put_f32(out, noswarp);
    put_f32(out, fnyq);
    put_u32(out, (uint32_t)nchannel);
    for (int32_t c = 0; c < nchannel - 1; c++) put_f32(out, bounds[c]);
    put_f32(out, lipradius);
    if (table && !l7d_encode_vxf_table(table, out, error)) return false;

    // Offsets in the table at P are relative to P. Each entry holds a u32 frame count and a u32
    // offset per frame, relative to the entry's start, then its frame records. Example: with two
    // entries the table is 8 bytes long, so the first entry's offset is 8.
    size_t P = out.size();
    out.resize(P + 4 * (size_t)nentry);
    for (int32_t i = 0; i < nentry; i++) {
        const FrameSequence *s = entries[i];
        if (!s) return fail(error, "missing entry");
        int32_t nframe = fseq_nframes(s);
        size_t base = out.size();
        set_u32(out, P + 4 * (size_t)i, (uint32_t)(base - P));
        put_u32(out, (uint32_t)nframe);
        // Reserves the frame offset slots. Each slot is filled just before its frame record is
        // appended.
        out.resize(base + 4 + 4 * (size_t)nframe);
        for (int32_t j = 0; j < nframe; j++) {
            set_u32(out, base + 4 + 4 * (size_t)j, (uint32_t)(out.size() - base));
            if (!l7d_encode_frame(s->frames[j], conf, out, error)) return false;
        }
        // Checked once per entry, so the limit can be passed by a whole entry before it is
        // reported.
        if (out.size() > (size_t)INT32_MAX) return fail(error, "file over 2 GiB");
    }
    return true;
}

// Always writes version 1. On a short write or a failed close it removes the partial file.
bool l7d_write_file(const char *path, const SlotContainer *conf, const FrameSequence *const *entries,
                    int32_t nentry, std::string *error)
{
    L7dBytes bytes;
    if (!l7d_encode_file(conf, entries, nentry, 1, bytes, error)) return false;
    FILE *fp = fopen(path, "wb");
    if (!fp) return fail(error, "cannot create the file");
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    ok = (fclose(fp) == 0) && ok;
    if (!ok) {
        remove(path);
        return fail(error, "write failed");
    }
    return true;
}
