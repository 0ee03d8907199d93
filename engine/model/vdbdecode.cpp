/*
 * vdbdecode.cpp: decoding frame records of voice data files and loading
 * entries, from .l7d files or from model files.
 */
#include "model/vdbdecode.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "frameops/f0delta.h"
#include "frameops/synthframe.h"
#include "model/binio.h"
#include "model/frame.h"
#include "model/modelobj.h"
#include "model/tobj.h"

static const double kPi = 3.14159265358979323846;

// Each value after the first adds a signed byte scaled by step / 128 plus the bias to the previous
// value, so rounding accumulates along the block; with bias 0, step 1, first 100 and byte 64,
// out[1] = 64 * 0.0078125 + 0 + 100 = 100.5. Nothing is written for n <= 0.
void vdb_decode_deltas(float *out, int32_t n, float bias, float step, float first, const signed char *bytes)
{
    if (n <= 0) return;
    out[0] = first;
    for (int32_t k = 1; k < n; k++) out[k] = ((float)bytes[k - 1] * (step * 0.0078125f) + bias) + out[k - 1];
}

/* Reads a delta block of n values (12 + n - 1 bytes) in one read. */
static int read_delta_block(FILE *fp, float *out, int32_t n)
{
    // Three f32 header fields (12 bytes) plus n - 1 delta bytes make n + 11 bytes in all.
    size_t len = (size_t)n + 11;
    unsigned char *buf = (unsigned char *)malloc(len);
    if (!buf) return 0;
    int ok = bin_read_bytes(fp, buf, len);
    if (ok)
        vdb_decode_deltas(out, n, bin_get_f32(buf), bin_get_f32(buf + 4), bin_get_f32(buf + 8),
                          (const signed char *)buf + 12);
    free(buf);
    return ok;
}

/* Grows an envelope to hold size entries: its arrays are replaced by
 * zeroed ones when it holds fewer (arrays never shrink). */
static int envelope_resize(HarmonicRecord *h, int32_t size)
{
    // Only growth reallocates; a smaller size just lowers nhar and keeps the larger arrays, whose
    // first size entries the caller then overwrites.
    if (size > h->nhar) {
        float *a = (float *)calloc((size_t)size, sizeof(float));
        float *p = (float *)calloc((size_t)size, sizeof(float));
        // Both new arrays exist before either old one is released, so on failure the envelope
        // keeps its previous arrays and count.
        if (!a || !p) {
            free(a);
            free(p);
            return 0;
        }
        free(h->ampl);
        free(h->phase);
        h->ampl = a;
        h->phase = p;
    }
    h->nhar = size;
    return 1;
}

int vdb_read_noise(SlotContainer *frame, FILE *fp)
{
    NoiseRecord *nm = (NoiseRecord *)slots_get(frame, FRM_NM);
    uint8_t skip;
    if (!nm || !bin_read_u8(fp, &skip)) return 0;
    // A nonzero skip byte leaves the noise record as it was and reads nothing more of the noise
    // part.
    if (skip != 0) return 1;
    int32_t nch = nm->nchannel;
    // Channel sizes are single bytes, so an envelope never needs more than 255 entries; counts
    // above 1024 are refused so neither this table nor buf below can overflow.
    unsigned char sizes[1024];
    if (nch < 0 || nch > 1024 || !bin_read_bytes(fp, sizes, (size_t)nch)) return 0;
    for (int32_t c = 0; c < nch; c++)
        if (!nm->chan_env[c] || !envelope_resize(nm->chan_env[c], sizes[c])) return 0;
    float escale;
    if (!bin_read_f32(fp, &escale) || !read_delta_block(fp, nm->psd, nm->npsd)) return 0;

    /* Energies (2 bytes each), then per channel 2 + 1 bytes per entry. */
    unsigned char buf[1024 * 2 > 255 * 2 ? 1024 * 2 : 255 * 2];
    // buf holds either the nchannel energies (at most 2048 bytes) or one channel's amplitudes (at
    // most 510 bytes).
    if (!bin_read_bytes(fp, buf, (size_t)nch * 2)) return 0;
    for (int32_t c = 0; c < nch; c++)
        nm->chan_energy[c] = (float)((double)bin_get_u16(buf + 2 * c) / 65535.0 * (double)escale);
    for (int32_t c = 0; c < nch; c++) {
        HarmonicRecord *h = nm->chan_env[c];
        int32_t s = sizes[c];
        if (!bin_read_bytes(fp, buf, (size_t)s * 2)) return 0;
        for (int32_t k = 0; k < s; k++)
            h->ampl[k] = (float)((double)bin_get_u16(buf + 2 * k) / 65535.0 * (double)escale);
        if (!bin_read_bytes(fp, buf, (size_t)s)) return 0;
        // Signed bytes map so that 127 gives pi and -127 gives -pi.
        for (int32_t k = 0; k < s; k++) h->phase[k] = (float)((double)(signed char)buf[k] / 127.0 * kPi);
    }
    return 1;
}

/* Decodes one frame record at the stream's position into frame (made by
 * fseq_frame_new for zero harmonics). */
static int decode_record(SlotContainer *frame, FILE *fp)
{
    uint8_t wave_flag, delta_flag;
    uint16_t nhar;
    float f0, rd;
    if (!bin_read_u8(fp, &wave_flag) || !bin_read_u8(fp, &delta_flag) || !bin_read_f32(fp, &f0) ||
        !bin_read_f32(fp, &rd) || !bin_read_u16(fp, &nhar))
        return 0;
    // FHAREXT is derived from f0: 330 Hz gives 110 Hz.
    if (slots_set_float(frame, FRM_F0, f0) != 0 || slots_set_float(frame, FRM_FHAREXT, f0 / 3.0f) != 0 ||
        slots_set_float(frame, FRM_RD, rd) != 0)
        return 0;

    if (nhar > 0) {
        // Three levels per harmonic come from one delta block; nhar is 16-bit, so 3 * nhar stays
        // below 196608 and fits int32_t.
        float *levels = carr_new(3 * (int32_t)nhar);
        if (!levels) return 0;
        if (!read_delta_block(fp, levels, 3 * (int32_t)nhar) ||
            slots_attach(frame, FRM_VTHARMAGN, levels, carr_free, carr_copy) != 0) {
            carr_free(levels);
            return 0;
        }
        float *phases = carr_new(nhar);
        unsigned char *raw = (unsigned char *)malloc((size_t)nhar * 2);
        int ok = phases && raw && bin_read_bytes(fp, raw, (size_t)nhar * 2);
        for (int32_t k = 0; ok && k < nhar; k++)
            phases[k] = (float)((double)(int16_t)bin_get_u16(raw + 2 * k) / 32767.0 * kPi);
        free(raw);
        if (!ok || slots_attach(frame, FRM_VSPHSE, phases, carr_free, carr_copy) != 0) {
            carr_free(phases);
            return 0;
        }
    }

    // The noise part follows whether or not harmonics were present.
    if (!vdb_read_noise(frame, fp)) return 0;

    if (wave_flag != 0) {
        uint32_t m;
        float rate, t_offset, scale;
        if (!bin_read_u32(fp, &m) || !bin_read_f32(fp, &rate) || !bin_read_f32(fp, &t_offset) ||
            !bin_read_f32(fp, &scale))
            return 0;
        /* The sample count must fit in the rest of the file. */
        int64_t left = bin_bytes_left(fp);
        // Each sample takes 2 bytes, so when the remaining size is known a larger count is refused
        // before allocating: 1000 bytes left allow at most 500 samples.
        if (m > INT32_MAX || (left >= 0 && (int64_t)m * 2 > left)) return 0;
        // One byte is allocated for m = 0 so a zero-sample waveform is not mistaken for an
        // allocation failure.
        unsigned char *raw = (unsigned char *)malloc(m > 0 ? (size_t)m * 2 : 1);
        WaveRecord *w = raw ? wave_new(NULL, (int32_t)m, rate) : NULL;
        int ok = w && bin_read_bytes(fp, raw, (size_t)m * 2);
        for (uint32_t k = 0; ok && k < m; k++)
            w->samples[k] = (float)((double)(int16_t)bin_get_u16(raw + 2 * k) / 32767.0 * (double)scale);
        free(raw);
        if (ok) w->t_offset = t_offset;
        if (!ok || slots_attach(frame, FRM_TRS, w, wave_free, wave_copy) != 0) {
            wave_free(w);
            return 0;
        }
    }

    if (delta_flag != 0) {
        float d;
        // The F0 delta is the last field of a record, after the optional waveform.
        if (!bin_read_f32(fp, &d) || slots_set_float(frame, FRM_F0DELTA, d) != 0) return 0;
    }
    return 1;
}

FrameSequence *vdb_read_frames(const VoiceDataEntry *entry, FILE *fp, const SlotContainer *conf,
                               float t_begin, float t_end)
{
    float thop;
    if (!entry || !fp || !slots_get_float(conf, CONF_THOP, &thop)) return NULL;
    /* The frame range divides by the hop. */
    if (!(thop > 0.0f) || !isfinite(thop)) return NULL;
    int32_t nframe = entry->nframe;

    // The copy carries the entry's frame count in NFRM so the sequence gets one slot per frame,
    // while the caller's conf stays unchanged.
    SlotContainer *copy = slots_copy(conf);
    if (!copy || slots_set_int(copy, CONF_NFRM, nframe) != 0) {
        slots_free(copy);
        return NULL;
    }
    FrameSequence *s = fseq_new_empty(copy, 0);
    if (!s) {
        slots_free(copy);
        return NULL;
    }

    int32_t i0 = 0, i1 = 0; /* non-finite times: empty range */
    if (isfinite(t_begin) && isfinite(t_end)) {
        float b = t_begin / thop;
        float e = t_end / thop;
        // The range is widened by 1.5 hops on each side and clamped to 0..nframe: with t_begin /
        // thop = 20 and t_end / thop = 40, lo = 18.5 and hi = ceil(41.5) = 42, so frames 18 to 41
        // are decoded when nframe is at least 42.
        double lo = fmax(0.0, (double)b - 1.5);
        double hi = fmin((double)nframe, ceil((double)e + 1.5));
        /* Clamped to 0..nframe before truncation (quotients can be huge). */
        i0 = lo >= (double)nframe ? nframe : (int32_t)lo;
        i1 = hi <= 0.0 ? 0 : (int32_t)hi;
    }

    int ok = 1;
    // Only the first frame's offset is used: records follow one another in frame order, so the
    // rest are read sequentially from there.
    if (i0 < i1) ok = fseek(fp, (long)entry->frame_offsets[i0], SEEK_SET) == 0;
    for (int32_t j = i0; ok && j < i1; j++) {
        SlotContainer *frame = fseq_frame_new(copy, 0);
        if (!frame) {
            ok = 0;
            break;
        }
        // The frame is stored before decoding so that fseq_free releases it if decoding fails.
        s->frames[j] = frame;
        ok = decode_record(frame, fp);
    }
    slots_free(copy);
    if (!ok) {
        fseq_free(s);
        return NULL;
    }
    return s;
}

int vdb_file_records_readable(VoiceDataFile *file)
{
    if (!vdb_file_has_model(file) || !file->fp) return 0;
    for (int32_t i = 0; i < file->nentry; i++) {
        const VoiceDataEntry *e = file->entries[i];
        if (!e) return 0;
        // Entries without frames have no record to check.
        if (e->nframe < 1) continue;
        SlotContainer *frame = fseq_frame_new(file->conf, 0);
        // Only the last record of each entry is decoded, since records are stored in order and a
        // file cut short or overwritten at its end fails there first.
        int ok = frame && fseek(file->fp, (long)e->frame_offsets[e->nframe - 1], SEEK_SET) == 0 &&
                 decode_record(frame, file->fp);
        float f0 = 0.0f, rd = 0.0f;
        if (ok) ok = slots_get_float(frame, FRM_F0, &f0) && slots_get_float(frame, FRM_RD, &rd) &&
                     isfinite(f0) && isfinite(rd);
        slots_free(frame);
        if (!ok) return 0;
    }
    return 1;
}

/* "<folder>/<rel>" for a relative path that stays inside the folder, else
 * NULL: absolute paths, drive letters and ".." components are refused. */
static char *resolve_in_folder(const char *folder, const char *rel)
{
    // "a/b.mdl" gives "<folder>/a/b.mdl"; "/x", "C:x" and "a/../b" give NULL, while "..x" passes
    // because only a component that is exactly ".." is refused.
    if (!rel || !rel[0] || rel[0] == '/' || rel[0] == '\\') return NULL;
    if (((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')) && rel[1] == ':') return NULL;
    const char *p = rel;
    while (*p) {
        // Components split on both slash kinds, so "a\..\b" is refused as well.
        size_t len = strcspn(p, "/\\");
        if (len == 2 && p[0] == '.' && p[1] == '.') return NULL;
        p += len;
        if (*p) p++;
    }
    // One byte for the separator and one for the terminator.
    size_t n = strlen(folder) + strlen(rel) + 2;
    char *path = (char *)malloc(n);
    if (path) snprintf(path, n, "%s/%s", folder, rel);
    return path;
}

static FrameSequence *load_model_file(const VoiceDatabase *db, const char *entry)
{
    char *path = resolve_in_folder(db->folder ? db->folder : ".", entry);
    FILE *fp = bin_open_read(path);
    free(path);
    if (!fp) return NULL;
    TypedObject *root = tobj_read_file(fp);
    fclose(fp);
    if (!root) return NULL;
    // The wrapper struct holds the file's single object under its own name, so this looks for an
    // object named "data"; tobj_find yields NULL when there is none.
    FrameSequence *s = tobj_to_fseq(tobj_find(root, "data"));
    tobj_free(root);
    if (!s) return NULL;
    fseq_f0_delta(s);
    return s;
}

FrameSequence *vdb_load_entry(VoiceDatabase *db, const char *entry, const char *voice, float t_begin,
                              float t_end)
{
    if (!db || db->nfile < 1 || !entry) return NULL;
    VoiceDataFile *file = db->files[0];
    // A NULL voice or a name that matches no file keeps the first file.
    for (int32_t i = 0; voice && i < db->nfile; i++) {
        if (strcmp(db->names[i], voice) == 0) {
            file = db->files[i];
            break;
        }
    }
    // A file without usable model makes entry a model-file path instead of an index.
    if (!vdb_file_has_model(file)) return load_model_file(db, entry);

    /* atoi's reading (white space, sign, digits, 0 without digits), with
     * values beyond the int range out of range rather than undefined. */
    errno = 0;
    long index = strtol(entry, NULL, 10);
    // strtol gives 0 for text without digits, so "abc" loads entry 0; "-3" and any index at or
    // beyond nentry give NULL.
    if (errno == ERANGE || index < 0 || index >= file->nentry) return NULL;
    return vdb_read_frames(file->entries[index], file->fp, file->conf, t_begin, t_end);
}
