/*
 * frame.h: the records held in frame slots and the basic frame container.
 *
 *   HarmonicRecord   harmonic amplitudes and phases (FRM_HM, and the
 *                    channel envelopes of a NoiseRecord)
 *   NoiseRecord      noise PSD, channel energies and envelopes (FRM_NM)
 *   WaveRecord       waveform samples attached to a frame (FRM_TRS)
 *   GlottalGenRecord glottal pulse generator of a frame (FRM_GGEN)
 *
 * Each record has _new, _copy and _free; the copy and free functions have
 * the slot function types (model/slots.h) and are what frame containers
 * store beside the records. Every _free accepts NULL. Constructors return
 * NULL for negative counts and when memory runs out.
 */
#ifndef LIRENTA_MODEL_FRAME_H
#define LIRENTA_MODEL_FRAME_H

#include <stdint.h>

#include "model/slots.h"

typedef struct HarmonicRecord {
    float *ampl;   /* linear amplitude of harmonic k (at (k + 1) * F0) */
    float *phase;  /* phase of harmonic k in radians */
    int32_t nhar;  /* number of valid harmonics; the arrays may be longer */
} HarmonicRecord;

typedef struct NoiseRecord {
    HarmonicRecord **chan_env; /* per channel, its owned envelope */
    float *chan_energy;        /* linear energy of each channel */
    float *psd;                /* noise PSD in dB on the warped PSD axis */
    int32_t npsd;
    int32_t nchannel;
} NoiseRecord;

typedef struct WaveRecord {
    float *samples;
    int32_t n;
    float rate;      /* sample rate in Hz */
    float t_offset;  /* time of sample 0 relative to the reference instant */
    float gain;      /* linear gain; 1.0 in a new record */
    int32_t lead;    /* kept by the real-time synthesiser; 0 in a new record */
} WaveRecord;

/* Called once per glottal pulse by the real-time synthesiser with the
 * pulse's shape parameters, the pulse's time offset to fill in (seconds),
 * the record's state and the frame being synthesised. */
typedef void (*GlottalGenFn)(void *shape, float *time_offset, void *state, SlotContainer *frame);

typedef struct GlottalGenRecord {
    GlottalGenFn gen;
    float filter_cutoff;  /* spectral-tilt cut-off in Hz; 0 in a new record */
    float filter_slope;   /* dB per octave; 24 in a new record */
    float low_freq_gain;  /* gain below the cut-off; 1.0 in a new record */
    void *state;          /* handed to gen; not owned */
} GlottalGenRecord;

/* Adds (k + 1) * x to phase[k] for k < n and wraps the result into
 * [-pi, pi]: the sum is formed in double from the float phase and float x
 * and rounded to float, then 2 * pi times the nearest integer of
 * sum / (2 * pi) (halves away from zero) is subtracted in double and the
 * result stored as float. Every phase the model layer writes goes
 * through here. */
void frame_wrap_phases(float *phase, int32_t n, float x);

HarmonicRecord *harm_new(int32_t n);
void *harm_copy(const void *rec);
/* Copies src's harmonics into dst, growing dst's arrays when src has more;
 * dst keeps longer arrays and only its nhar shrinks. -1 (dst unchanged)
 * when memory runs out. */
int harm_copy_into(HarmonicRecord *dst, const HarmonicRecord *src);
void harm_free(void *rec);
void harm_shift_phase(HarmonicRecord *rec, float x);
/* New array of nhar powers 0.5 * a * a (single precision), or in dB
 * (10 * log10 in double) when in_db is non-zero. */
float *harm_power(const HarmonicRecord *rec, int in_db);

NoiseRecord *noise_new(int32_t nchannel, int32_t nhar_e, int32_t npsd);
void *noise_copy(const void *rec);
/* Copies src into dst, growing dst's arrays as needed and releasing
 * surplus channel envelopes; -1 when memory runs out (dst stays a valid
 * record, possibly partly updated). */
int noise_copy_into(NoiseRecord *dst, const NoiseRecord *src);
void noise_free(void *rec);

/* n samples copied from samples when it is not NULL and n > 0, else 0;
 * t_offset = -(0.5 * n) / rate in single precision. */
WaveRecord *wave_new(const float *samples, int32_t n, float rate);
void *wave_copy(const void *rec);
void wave_free(void *rec);

GlottalGenRecord *ggen_new(GlottalGenFn gen, void *state);
/* A new record with the same five words; the state is shared. */
void *ggen_copy(const void *rec);
void ggen_free(void *rec);

/* New 3-slot frame: FRM_F0 = 0.0, FRM_HM = nhar zeroed harmonics,
 * FRM_NM = noise_new(nchannel, nhar_e, npsd). The caller frees it with
 * slots_free. */
SlotContainer *frame_new(int32_t nhar, int32_t nchannel, int32_t nhar_e, int32_t npsd);

#endif
