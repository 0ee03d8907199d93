/*
 * modelobj.cpp: conversions between typed-object model trees and the
 * model containers.
 */
#include "model/modelobj.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "model/binio.h"

/* ---- Checked access to items ----------------------------------------- */

static int get_scalar(const TypedObject *o, float *out)
{
    if (!o || o->type != TOBJ_SCALAR) return 0;
    *out = o->scalar;
    return 1;
}

/* An integer setting: a finite scalar whose truncation lies in min..2^31-1. */
static int get_count(const TypedObject *o, int32_t min, int32_t *out)
{
    float f;
    // Example: 3.7 truncates to 3 and -0.5 to 0, both accepted with min 0; NaN and infinities fail
    // isfinite, and 2^31 or more fails the upper bound before the cast.
    if (!get_scalar(o, &f) || !isfinite(f)) return 0;
    double t = trunc((double)f);
    if (t < (double)min || t > (double)INT32_MAX) return 0;
    *out = (int32_t)t;
    return 1;
}

/* A matrix whose first rows floats can be taken (column count ignored). */
static int matrix_rows(const TypedObject *o, int32_t *rows)
{
    if (!o || o->type != TOBJ_MATRIX || o->rows < 0 || o->cols < 0) return 0;
    // A matrix with 0 rows passes without data and yields an empty array; a non-empty one needs at
    // least one column and a data pointer.
    if (o->rows > 0 && (o->cols < 1 || !o->data)) return 0;
    *rows = o->rows;
    return 1;
}

/* New CountedArray of the matrix's first rows values. */
static float *carr_from_matrix(const TypedObject *o)
{
    int32_t rows;
    if (!matrix_rows(o, &rows)) return NULL;
    float *a = carr_new(rows);
    if (a && rows > 0) memcpy(a, o->data, (size_t)rows * sizeof(float));
    return a;
}

/* The "BDAT" blob of a record item: its bytes and length. */
static const unsigned char *get_blob(const TypedObject *item, int64_t *len)
{
    const TypedObject *b = tobj_find(item, "BDAT");
    if (!b || b->type != TOBJ_BLOB || b->rows < 0 || b->cols < 0) return NULL;
    *len = (int64_t)b->rows * b->cols;
    if (*len > 0 && !b->bytes) return NULL;
    return b->bytes ? b->bytes : (const unsigned char *)"";
}

static void get_floats(float *dst, const unsigned char *src, int64_t n)
{
    // The caller has already checked that 4 * n bytes are available from src.
    for (int64_t i = 0; i < n; i++) dst[i] = bin_get_f32(src + 4 * i);
}

/* ---- Reading ---------------------------------------------------------- */

HarmonicRecord *tobj_to_harm(const TypedObject *hm)
{
    int64_t len;
    const unsigned char *b = get_blob(hm, &len);
    if (!b || len < 4) return NULL;
    // Layout: a 32-bit count, nhar amplitudes, then nhar phases, 4 bytes each, so nhar = 3 needs
    // 28 bytes; a longer blob is accepted and its tail ignored. A count of 2^31 or more turns
    // negative in the cast and is rejected.
    int32_t nhar = (int32_t)bin_get_u32(b);
    if (nhar < 0 || 4 + 8 * (int64_t)nhar > len) return NULL;
    HarmonicRecord *h = harm_new(nhar);
    if (!h) return NULL;
    get_floats(h->ampl, b + 4, nhar);
    get_floats(h->phase, b + 4 + 4 * (int64_t)nhar, nhar);
    return h;
}

WaveRecord *tobj_to_wave(const TypedObject *trs)
{
    int64_t len;
    const unsigned char *b = get_blob(trs, &len);
    if (!b || len < 12) return NULL;
    // Layout: a 32-bit sample count, the rate, the time offset, then n samples as 4-byte floats,
    // 12 + 4n bytes in all.
    int32_t n = (int32_t)bin_get_u32(b);
    if (n < 0 || 12 + 4 * (int64_t)n > len) return NULL;
    WaveRecord *w = wave_new(NULL, n, bin_get_f32(b + 4));
    if (!w) return NULL;
    get_floats(w->samples, b + 12, n);
    // The stored offset replaces the one wave_new derived; gain and lead are not in the blob and
    // take the new-record values.
    w->t_offset = bin_get_f32(b + 8);
    w->gain = 1.0f;
    w->lead = 0;
    return w;
}

NoiseRecord *tobj_to_noise(const TypedObject *nm)
{
    int64_t len;
    const unsigned char *b = get_blob(nm, &len);
    if (!b || len < 8) return NULL;
    // Layout: nchannel and npsd, one 32-bit envelope size per channel, npsd PSD values, nchannel
    // energies, then each channel's amplitudes and phases. Example: 2 channels, 10 PSD points and
    // sizes 3 and 0 need 8 + 8 + 40 + 8 + 24 = 88 bytes.
    int32_t nchannel = (int32_t)bin_get_u32(b);
    int32_t npsd = (int32_t)bin_get_u32(b + 4);
    if (nchannel < 0 || npsd < 0) return NULL;
    /* Sizes first, then the whole length, all in 64 bits. */
    int64_t need = 8 + 4 * (int64_t)nchannel;
    if (need > len) return NULL;
    int64_t total = 0;
    for (int32_t c = 0; c < nchannel; c++) {
        int32_t s = (int32_t)bin_get_u32(b + 8 + 4 * (int64_t)c);
        if (s < 0) return NULL;
        total += s;
    }
    need += 4 * (int64_t)npsd + 4 * (int64_t)nchannel + 8 * total;
    if (need > len) return NULL;

    // Every size is checked before anything is allocated. The zero-harmonic envelopes noise_new
    // creates are replaced one by one below, with sizes read again from the table.
    NoiseRecord *r = noise_new(nchannel, 0, npsd);
    if (!r) return NULL;
    const unsigned char *p = b + 8 + 4 * (int64_t)nchannel;
    get_floats(r->psd, p, npsd);
    p += 4 * (int64_t)npsd;
    get_floats(r->chan_energy, p, nchannel);
    p += 4 * (int64_t)nchannel;
    for (int32_t c = 0; c < nchannel; c++) {
        int32_t s = (int32_t)bin_get_u32(b + 8 + 4 * (int64_t)c);
        HarmonicRecord *h = harm_new(s);
        if (!h) {
            // On failure, earlier channels hold their replacements and later ones their zero-size
            // envelopes, all of which noise_free releases.
            noise_free(r);
            return NULL;
        }
        harm_free(r->chan_env[c]);
        r->chan_env[c] = h;
        get_floats(h->ampl, p, s);
        p += 4 * (int64_t)s;
        get_floats(h->phase, p, s);
        p += 4 * (int64_t)s;
    }
    for (int32_t i = 0; i < npsd; i++) {
        // PSD values above 1000 or below -120 dB are reset to the -120 floor that noise_new also
        // uses.
        if (r->psd[i] > 1000.0f || r->psd[i] < -120.0f) r->psd[i] = -120.0f;
    }
    return r;
}

/* Attaches a boxed float holding the scalar's bits; absent items are
 * skipped, items of another type fail. */
static int attach_scalar(SlotContainer *f, int slot, const TypedObject *item)
{
    float v;
    // An absent item counts as success, so optional fields can go straight from tobj_find into the
    // ok chains of tobj_to_frame.
    if (!item) return 1;
    if (!get_scalar(item, &v)) return 0;
    return slots_set_float(f, slot, v) == 0;
}

static int attach_carr(SlotContainer *f, int slot, const TypedObject *item, int clamp)
{
    if (!item) return 1;
    float *a = carr_from_matrix(item);
    if (!a) return 0;
    // With clamp, NaN and values below -120 become -120 and larger values are kept; only
    // FRM_VTHARMAGN is read this way.
    if (clamp) {
        int32_t n = carr_length(a);
        for (int32_t i = 0; i < n; i++)
            if (isnan(a[i]) || a[i] < -120.0f) a[i] = -120.0f;
    }
    if (slots_attach(f, slot, a, carr_free, carr_copy) != 0) {
        carr_free(a);
        return 0;
    }
    return 1;
}

static int attach_record(SlotContainer *f, int slot, void *rec, SlotFreeFn fr, SlotCopyFn cp)
{
    // A NULL rec means its conversion failed. A rec that cannot be attached is released with its
    // own free function, so callers never free rec themselves.
    if (!rec) return 0;
    if (slots_attach(f, slot, rec, fr, cp) != 0) {
        fr(rec);
        return 0;
    }
    return 1;
}

SlotContainer *tobj_to_frame(const TypedObject *frame)
{
    float f0;
    const TypedObject *nm = tobj_find(frame, "nm");
    // f0 must be a scalar and nm must exist; every other field is optional, but one that is
    // present and cannot be converted fails the whole frame.
    if (!get_scalar(tobj_find(frame, "f0"), &f0) || !nm) return NULL;
    SlotContainer *f = slots_new(1);
    if (!f) return NULL;
    // ok short-circuits, so nothing is converted after the first failure, and slots_free releases
    // whatever was already attached.
    int ok = slots_set_float(f, FRM_F0, f0) == 0;
    ok = ok && attach_record(f, FRM_NM, tobj_to_noise(nm), noise_free, noise_copy);
    const TypedObject *hm = tobj_find(frame, "hm");
    if (ok && hm) ok = attach_record(f, FRM_HM, tobj_to_harm(hm), harm_free, harm_copy);
    const TypedObject *trs = tobj_find(frame, "trs");
    if (ok && trs) ok = attach_record(f, FRM_TRS, tobj_to_wave(trs), wave_free, wave_copy);
    ok = ok && attach_scalar(f, FRM_RD, tobj_find(frame, "rd"));
    ok = ok && attach_scalar(f, FRM_F0DELTA, tobj_find(frame, "f0delta"));
    ok = ok && attach_scalar(f, FRM_FHAREXT, tobj_find(frame, "fharext"));
    ok = ok && attach_carr(f, FRM_VTMAGN, tobj_find(frame, "vtmagn"), 0);
    ok = ok && attach_carr(f, FRM_VSPHSE, tobj_find(frame, "vsphse"), 0);
    ok = ok && attach_carr(f, FRM_VTHARMAGN, tobj_find(frame, "vtharmagn"), 1);
    if (!ok) {
        slots_free(f);
        return NULL;
    }
    return f;
}

SlotContainer *conf_from_tobj(const TypedObject *conf)
{
    if (!tobj_has_all(conf, "nfrm", "thop", "maxnhar", "maxnhare", "npsd", "noswarp", "fnyq", "nchannel",
                      "chanfreq", "nspec", "lipradius", (const char *)NULL))
        return NULL;
    int32_t nfrm, maxnhar, maxnhare, npsd, nchannel, nspec, nbound;
    float thop, noswarp, fnyq, lipradius;
    if (!get_count(tobj_find(conf, "nfrm"), 0, &nfrm) || !get_count(tobj_find(conf, "maxnhar"), 0, &maxnhar) ||
        !get_count(tobj_find(conf, "maxnhare"), 0, &maxnhare) || !get_count(tobj_find(conf, "npsd"), 0, &npsd) ||
        !get_count(tobj_find(conf, "nchannel"), 1, &nchannel) || !get_count(tobj_find(conf, "nspec"), 0, &nspec) ||
        !get_scalar(tobj_find(conf, "thop"), &thop) || !get_scalar(tobj_find(conf, "noswarp"), &noswarp) ||
        !get_scalar(tobj_find(conf, "fnyq"), &fnyq) || !get_scalar(tobj_find(conf, "lipradius"), &lipradius))
        return NULL;
    const TypedObject *chanfreq = tobj_find(conf, "chanfreq");
    // chanfreq needs nchannel - 1 rows: nchannel = 4 needs 3, and nchannel = 1 an empty matrix.
    // get_count already forced nchannel to be at least 1.
    if (!matrix_rows(chanfreq, &nbound) || nbound != nchannel - 1) return NULL;

    ModelParams *p = mparams_new_default();
    if (!p) return NULL;
    p->thop = thop;
    p->maxnhar = maxnhar;
    p->maxnhare = maxnhare;
    p->npsd = npsd;
    p->noswarp = noswarp;
    p->nchannel = nchannel;
    p->lipradius = lipradius;
    free(p->chanfreq);
    // One float is allocated when nbound is 0, so a NULL chanfreq only means failure.
    p->chanfreq = (float *)malloc((size_t)(nbound > 0 ? nbound : 1) * sizeof(float));
    SlotContainer *c = NULL;
    float *bounds = NULL;
    if (p->chanfreq) {
        if (nbound > 0) memcpy(p->chanfreq, chanfreq->data, (size_t)nbound * sizeof(float));
        // The boundaries go into the params for conf_new_from_params, and again as a separate
        // CountedArray into CONF_CHANFREQ below; p is released on every path after this.
        c = conf_new_from_params(p, fnyq);
        bounds = carr_from_matrix(chanfreq);
    }
    mparams_free(p);
    if (!c || !bounds || slots_attach(c, CONF_CHANFREQ, bounds, carr_free, carr_copy) != 0) {
        carr_free(bounds);
        slots_free(c);
        return NULL;
    }
    // nfrm and nspec are not passed through ModelParams, so they are set on the finished container
    // as integer slots.
    if (slots_set_int(c, CONF_NFRM, nfrm) != 0 || slots_set_int(c, CONF_NSPEC, nspec) != 0) {
        slots_free(c);
        return NULL;
    }
    return c;
}

FrameSequence *tobj_to_fseq(const TypedObject *model)
{
    const TypedObject *frames = tobj_find(model, "frames");
    if (!frames || frames->type != TOBJ_CELL || frames->rows < 0 || !frames->children) return NULL;
    if (frames->rows > 0 && frames->cols < 1) return NULL;
    SlotContainer *conf = conf_from_tobj(tobj_find(model, "conf"));
    if (!conf) return NULL;
    int32_t nfrm = box_int(slots_get(conf, CONF_NFRM));
    // The frame list must have exactly CONF_NFRM rows, which conf_from_tobj has checked to be 0 or
    // more.
    if (nfrm != frames->rows) {
        slots_free(conf);
        return NULL;
    }
    FrameSequence *s = fseq_new(conf, 0);
    slots_free(conf);
    // The loop below writes nfrm entries, so the sequence must have been created with exactly that
    // many.
    if (!s || s->frames_len != nfrm) {
        fseq_free(s);
        return NULL;
    }
    for (int32_t i = 0; i < nfrm; i++) {
        s->frames[i] = tobj_to_frame(frames->children[i]);
        // One unreadable frame fails the whole sequence, which goes to fseq_free together with the
        // frames converted so far.
        if (!s->frames[i]) {
            fseq_free(s);
            return NULL;
        }
    }
    return s;
}

/* ---- Writing ---------------------------------------------------------- */

static void put_floats(unsigned char *p, const float *src, int64_t n)
{
    for (int64_t i = 0; i < n; i++) bin_put_f32(p + 4 * i, src[i]);
}

/* A 1 x 1 struct whose field "BDAT" is a new blob of len bytes; the blob
 * is returned in *blob for filling. */
static TypedObject *bdat_item(int64_t len, TypedObject **blob)
{
    // tobj_new takes an int row count, so longer lengths are refused; the blob is len rows by 1
    // column, the rows * cols length that get_blob reads back.
    if (len > INT32_MAX) return NULL;
    TypedObject *item = tobj_new(TOBJ_STRUCT, 1, 1);
    TypedObject *b = tobj_new(TOBJ_BLOB, (int)len, 1);
    if (!item || !b || tobj_set_field(item, b, "BDAT", 0) != 0) {
        tobj_free(item);
        tobj_free(b);
        return NULL;
    }
    *blob = b;
    return item;
}

TypedObject *harm_to_tobj(const HarmonicRecord *rec)
{
    if (!rec || rec->nhar < 0) return NULL;
    TypedObject *b;
    TypedObject *item = bdat_item(4 + 8 * (int64_t)rec->nhar, &b);
    if (!item) return NULL;
    // Writes the layout tobj_to_harm reads: the count, nhar amplitudes, then nhar phases.
    bin_put_u32(b->bytes, (uint32_t)rec->nhar);
    put_floats(b->bytes + 4, rec->ampl, rec->nhar);
    put_floats(b->bytes + 4 + 4 * (int64_t)rec->nhar, rec->phase, rec->nhar);
    return item;
}

TypedObject *wave_to_tobj(const WaveRecord *rec)
{
    if (!rec || rec->n < 0) return NULL;
    TypedObject *b;
    TypedObject *item = bdat_item(12 + 4 * (int64_t)rec->n, &b);
    if (!item) return NULL;
    bin_put_u32(b->bytes, (uint32_t)rec->n);
    bin_put_f32(b->bytes + 4, rec->rate);
    bin_put_f32(b->bytes + 8, rec->t_offset);
    // gain and lead are not written, so a round trip through tobj_to_wave returns them as 1.0 and
    // 0.
    put_floats(b->bytes + 12, rec->samples, rec->n);
    return item;
}

static int32_t env_size(const NoiseRecord *rec, int32_t c)
{
    const HarmonicRecord *h = rec->chan_env ? rec->chan_env[c] : NULL;
    // A missing envelope array, a NULL envelope or a non-positive count all give size 0, so the
    // size table, the total and the data written agree.
    return h && h->nhar > 0 ? h->nhar : 0;
}

TypedObject *noise_to_tobj(const NoiseRecord *rec)
{
    if (!rec || rec->nchannel < 0 || rec->npsd < 0) return NULL;
    int64_t total = 0;
    for (int32_t c = 0; c < rec->nchannel; c++) total += env_size(rec, c);
    TypedObject *b;
    TypedObject *item =
        bdat_item(8 + 8 * (int64_t)rec->nchannel + 4 * (int64_t)rec->npsd + 8 * total, &b);
    if (!item) return NULL;
    unsigned char *p = b->bytes;
    bin_put_u32(p, (uint32_t)rec->nchannel);
    bin_put_u32(p + 4, (uint32_t)rec->npsd);
    p += 8;
    for (int32_t c = 0; c < rec->nchannel; c++, p += 4) bin_put_u32(p, (uint32_t)env_size(rec, c));
    put_floats(p, rec->psd, rec->npsd);
    p += 4 * (int64_t)rec->npsd;
    put_floats(p, rec->chan_energy, rec->nchannel);
    p += 4 * (int64_t)rec->nchannel;
    for (int32_t c = 0; c < rec->nchannel; c++) {
        int32_t s = env_size(rec, c);
        if (s == 0) continue;
        put_floats(p, rec->chan_env[c]->ampl, s);
        p += 4 * (int64_t)s;
        put_floats(p, rec->chan_env[c]->phase, s);
        p += 4 * (int64_t)s;
    }
    return item;
}

static TypedObject *scalar_node(float v)
{
    TypedObject *o = tobj_new(TOBJ_SCALAR, 0, 0);
    if (o) o->scalar = v;
    return o;
}

static TypedObject *matrix_from_carr(const float *a, int32_t n)
{
    TypedObject *o = tobj_new(TOBJ_MATRIX, n, 1);
    if (o && n > 0) memcpy(o->data, a, (size_t)n * sizeof(float));
    return o;
}

/* Adds field (name, child) at *index; a NULL child fails and nothing is
 * stored. */
static int add_field(TypedObject *s, int *index, const char *name, TypedObject *child)
{
    // *index only advances on success, so fields stay packed from index 0 upward; a child that
    // cannot be stored is freed here, so callers never free it.
    if (!child) return 0;
    if (tobj_set_field(s, child, name, *index) != 0) {
        tobj_free(child);
        return 0;
    }
    (*index)++;
    return 1;
}

TypedObject *conf_to_tobj(const SlotContainer *conf)
{
    // Every slot numbered from CONF_NFRM to CONF_CHANFREQ must be present, plus CONF_NSPEC and
    // CONF_LIPRADIUS.
    for (int slot = CONF_NFRM; slot <= CONF_CHANFREQ; slot++)
        if (!slots_get(conf, slot)) return NULL;
    if (!slots_get(conf, CONF_NSPEC) || !slots_get(conf, CONF_LIPRADIUS)) return NULL;
    int32_t nchannel = box_int(slots_get(conf, CONF_NCHANNEL));
    const float *bounds = (const float *)slots_get(conf, CONF_CHANFREQ);
    // Only the first nchannel - 1 boundaries are written, the count conf_from_tobj requires on
    // reading; any longer array is cut.
    if (nchannel < 1 || carr_length(bounds) < nchannel - 1) return NULL;

    static const struct {
        const char *name;
        int slot;
        int is_int;
    } kFields[] = {{"nfrm", CONF_NFRM, 1},       {"thop", CONF_THOP, 0},         {"maxnhar", CONF_MAXNHAR, 1},
                   {"maxnhare", CONF_MAXNHARE, 1}, {"npsd", CONF_NPSD, 1},         {"noswarp", CONF_NOSWARP, 0},
                   {"fnyq", CONF_FNYQ, 0},       {"nspec", CONF_NSPEC, 1},       {"lipradius", CONF_LIPRADIUS, 0},
                   {"nchannel", CONF_NCHANNEL, 1}};
    // 11 fields: the ten scalars of kFields, then chanfreq.
    TypedObject *s = tobj_new(TOBJ_STRUCT, 11, 1);
    if (!s) return NULL;
    int index = 0;
    for (const auto &f : kFields) {
        const void *cell = slots_get(conf, f.slot);
        // Integer slots are written as float scalars, which get_count truncates back on reading.
        float v = f.is_int ? (float)box_int(cell) : box_float(cell);
        if (!add_field(s, &index, f.name, scalar_node(v))) {
            tobj_free(s);
            return NULL;
        }
    }
    if (!add_field(s, &index, "chanfreq", matrix_from_carr(bounds, nchannel - 1))) {
        tobj_free(s);
        return NULL;
    }
    return s;
}

TypedObject *frame_to_tobj(const SlotContainer *frame)
{
    if (!slots_get(frame, FRM_F0) || !slots_get(frame, FRM_NM)) return NULL;
    static const int kOptional[] = {FRM_HM, FRM_TRS, FRM_RD, FRM_VTMAGN, FRM_VSPHSE, FRM_F0DELTA, FRM_FHAREXT,
                                    FRM_VTHARMAGN};
    // The struct is sized to f0, nm and the optional slots present, and fields are added in
    // kOptional order after f0 and nm, so a full success fills every field.
    int n = 2;
    for (int slot : kOptional)
        if (slots_get(frame, slot)) n++;
    TypedObject *s = tobj_new(TOBJ_STRUCT, n, 1);
    if (!s) return NULL;
    int index = 0;
    int ok = add_field(s, &index, "f0", scalar_node(box_float(slots_get(frame, FRM_F0))));
    ok = ok && add_field(s, &index, "nm", noise_to_tobj((const NoiseRecord *)slots_get(frame, FRM_NM)));
    const void *m;
    if (ok && (m = slots_get(frame, FRM_HM))) ok = add_field(s, &index, "hm", harm_to_tobj((const HarmonicRecord *)m));
    if (ok && (m = slots_get(frame, FRM_TRS))) ok = add_field(s, &index, "trs", wave_to_tobj((const WaveRecord *)m));
    if (ok && (m = slots_get(frame, FRM_RD))) ok = add_field(s, &index, "rd", scalar_node(box_float(m)));
    if (ok && (m = slots_get(frame, FRM_VTMAGN)))
        ok = add_field(s, &index, "vtmagn", matrix_from_carr((const float *)m, carr_length((const float *)m)));
    if (ok && (m = slots_get(frame, FRM_VSPHSE)))
        ok = add_field(s, &index, "vsphse", matrix_from_carr((const float *)m, carr_length((const float *)m)));
    if (ok && (m = slots_get(frame, FRM_F0DELTA))) ok = add_field(s, &index, "f0delta", scalar_node(box_float(m)));
    if (ok && (m = slots_get(frame, FRM_FHAREXT))) ok = add_field(s, &index, "fharext", scalar_node(box_float(m)));
    if (ok && (m = slots_get(frame, FRM_VTHARMAGN)))
        ok = add_field(s, &index, "vtharmagn", matrix_from_carr((const float *)m, carr_length((const float *)m)));
    if (!ok) {
        tobj_free(s);
        return NULL;
    }
    return s;
}

TypedObject *fseq_to_tobj(const FrameSequence *s)
{
    if (!s) return NULL;
    int32_t nfrm = 0;
    if (!slots_get_int(s->conf, CONF_NFRM, &nfrm) || nfrm < 0) nfrm = 0;
    TypedObject *model = tobj_new(TOBJ_STRUCT, 2, 1);
    // The cell has CONF_NFRM rows; entries for absent frames or failed frame conversions stay
    // without a child.
    TypedObject *frames = tobj_new(TOBJ_CELL, nfrm, 1);
    if (!model || !frames) {
        tobj_free(model);
        tobj_free(frames);
        return NULL;
    }
    int32_t walk = fseq_nframes(s);
    for (int32_t i = 0; i < walk; i++)
        if (s->frames[i]) frames->children[i] = frame_to_tobj(s->frames[i]);
    TypedObject *conf = conf_to_tobj(s->conf);
    /* A failed conversion leaves its field without child but named. */
    model->names[0] = strdup("conf");
    model->children[0] = conf;
    model->names[1] = strdup("frames");
    model->children[1] = frames;
    // Only a failed name copy fails the conversion; missing children do not.
    if (!model->names[0] || !model->names[1]) {
        tobj_free(model);
        return NULL;
    }
    return model;
}
