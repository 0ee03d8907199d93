/*
 * rtsynth.h: the real-time frame synthesiser, its rings and its output ring.
 *
 * An RtSynth turns a stream of speech-model frames (one SlotContainer per
 * frame, given to rtsyn_process_frame in framedrv.h) into a stream of
 * samples in an output ring that a second thread drains with
 * rtsyn_pop_sample. Every internal ring is addressed by offsets relative to
 * its own write position (negative offsets lie in the past); the current
 * frame's instant lies one hop before the write position. All internal
 * rings advance by the same hop in every frame, so the distances between
 * their write positions stay as creation or reset left them.
 *
 * Threads: one producer (creates, resets, frees, sets the latency, runs
 * frames) and one consumer (rtsyn_pop_sample, rtsyn_available). While
 * use_lock is 1 the mutex guards the output ring and out_count only; with
 * use_lock 0 a single thread both renders and reads.
 */
#ifndef LIRENTA_RTSYNTH_RTSYNTH_H
#define LIRENTA_RTSYNTH_RTSYNTH_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "model/frame.h"
#include "model/slots.h"

/* Five-word option record. A plain malloc block: the owner frees it with
 * ggen_free (or free) once rtsyn_new has copied it. */
typedef struct RtSynthOptions {
    float rate;          /* output sample rate in Hz */
    int32_t cost_switch; /* nonzero: harmonic sums choose oscillator bank or chirp-z by cost */
    int32_t glottal;     /* periodic part: 0 harmonic grains, nonzero glottal pulses */
    float cost_slope;    /* slope constant of the cost rule (0.275) */
    float cost_offset;   /* offset constant of the cost rule (2.26) */
} RtSynthOptions;

/* Ring of samples; write_pos is one past the newest sample. */
typedef struct SampleRing {
    float *data;
    int32_t size;
    int32_t write_pos;
} SampleRing;

/* Two parallel planes: data holds the positions at or after the write
 * position, prev those already passed (a claim moves each sample from data
 * to prev and clears it in data). */
typedef struct DualSampleRing {
    float *data;
    float *prev;
    int32_t size;
    int32_t write_pos;
} DualSampleRing;

typedef struct RtSynth {
    std::atomic<int32_t> out_count; /* samples in out_ring not yet taken */
    int32_t nchannel;               /* noise channels */
    int32_t table_len;              /* length of each noise table: (int)rate */
    int32_t ring_len;               /* length of every internal ring: (int)(rate * 0.2) */
    int32_t out_delay;              /* extra delay of the two output reads */
    SlotContainer *conf;            /* own copy of the configuration */
    RtSynthOptions opts;            /* copy of the options */
    float rate;
    float thop;                     /* frame period in seconds */
    float t_frac;                   /* frame's exact time minus its hop-grid instant, s */
    float pulse_pos;                /* next glottal pulse, samples after the frame instant */
    int32_t hop;                    /* current hop */
    int32_t next_hop;               /* hop of the next hop step = samples a frame appends */
    int32_t noise_phase;            /* common read offset into the noise tables */
    int32_t periodic_offset;        /* read offset of periodic_ring: -2 hop0 - fft_size/2 */
    float *window;                  /* symmetric Hann window of 2 hop (buffer of ring_len) */
    int32_t window_len;             /* 2 hop of the window's current values */
    int32_t fft_size;               /* transform length of the spectral stage */
    int32_t pulse_off;              /* first pulse_ring sample still to move (offset) */
    int32_t pulse_on;               /* 1 while the glottal pulse way is active */
    NoiseRecord *prev_noise;        /* previous frame's FRM_NM copy, or NULL */
    WaveRecord *prev_wave;          /* previous frame's FRM_TRS copy, or NULL */
    SlotContainer *waves;           /* active waveform segments */
    SampleRing *out_ring;
    float **noise_tables;           /* nchannel looped tables of table_len */
    SampleRing **level_rings;       /* nchannel rings: per-sample noise power */
    SampleRing *noise_ring;         /* raw channel noise */
    SampleRing *shaped_ring;        /* shaped noise and waveform segments */
    SampleRing *periodic_ring;      /* voiced signal */
    DualSampleRing *pulse_ring;     /* glottal pulse accumulation */
    float *spec_power;              /* fft_size/2 + 1 */
    float *fft_work;                /* 4 fft_size */
    float *hop_buf;                 /* ring_len scratch */
    float *level_buf;               /* ring_len scratch */
    float *harm_phase;              /* fft_size */
    float *harm_ampl;               /* fft_size */
    float *psd_axis;                /* npsd warped frequencies of the PSD points */
    std::mutex mutex;               /* guards out_ring and out_count while use_lock */
    std::atomic<int32_t> use_lock;
} RtSynth;

/* ---- Rings --------------------------------------------------------------
 * Offsets are reduced into [0, size) whatever their sign and size. */

/* Index of the sample at offset off from the write position. */
static inline int32_t ring_index(int32_t write_pos, int32_t off, int32_t size)
{
    int32_t i = (int32_t)(((int64_t)write_pos + off) % size);
    return i < 0 ? i + size : i;
}

/* Appends m samples (they end at the new write position). */
void ring_append(SampleRing *r, const float *x, int32_t m);
/* Advances by m and zeroes the m samples ending at the new write position. */
void ring_claim(SampleRing *r, int32_t m);
/* Adds x[0 .. m-1] to the samples starting at offset off. */
void ring_add(SampleRing *r, int32_t off, const float *x, int32_t m);
/* Overwrites the m samples starting at offset off with x. */
void ring_write(SampleRing *r, int32_t off, const float *x, int32_t m);
/* Copies the m samples starting at offset off into out. */
void ring_read(const SampleRing *r, int32_t off, float *out, int32_t m);
/* Claim on a dual ring: one index at a time, prev = data, data = 0. */
void dual_ring_claim(DualSampleRing *r, int32_t m);
/* Adds / reads at offsets on a dual ring: prev below 0, data from 0 on. */
void dual_ring_add(DualSampleRing *r, int32_t off, const float *x, int32_t m);
void dual_ring_read(const DualSampleRing *r, int32_t off, float *out, int32_t m);

/* ---- The object ---------------------------------------------------------- */

/* {rate, 1, 0, 0.275, 2.26}; NULL when memory runs out. */
RtSynthOptions *rtsyn_options_new(float rate);

/*
 * New synthesiser for the configuration (slots CONF_THOP, CONF_NCHANNEL,
 * CONF_CHANFREQ, CONF_NPSD, CONF_NOSWARP, CONF_FNYQ) and an output ring of
 * out_ring_size samples. options and conf stay the caller's. NULL when a
 * slot is missing, when the configuration cannot be run (rate below 32 Hz
 * or not finite, hop below 2 samples, fewer channel boundaries than
 * channels - 1, rings of 0.2 s too short for two hops, the transform and
 * the delayed reads, an output ring smaller than two hops) or when memory
 * runs out. The noise tables draw from the calling thread's rng.
 */
RtSynth *rtsyn_new(const RtSynthOptions *options, const SlotContainer *conf, int32_t out_ring_size);

/* Releases everything; NULL does nothing. The reader must not be inside
 * rtsyn_pop_sample. */
void rtsyn_free(RtSynth *rt);

/* Empties the output, noise, shaped, periodic and pulse rings and the
 * active segments and restores the hop state; level rings, noise tables,
 * out_delay, prev_noise, prev_wave and use_lock carry over. Nothing is
 * changed when memory runs out. */
void rtsyn_reset(RtSynth *rt);

/*
 * Sets out_delay and returns the latency in force: the larger of the
 * request and the minimum 2 hop0 + fft_size/2 - hop, and never more than
 * the rings can delay (the delayed reads stay within ring_len).
 */
int32_t rtsyn_set_latency(RtSynth *rt, int32_t requested);

/* out_count, read without the mutex (may be stale). */
int32_t rtsyn_available(RtSynth *rt);

/* Takes the oldest unread sample: 1, or 0 with *out untouched when empty. */
int32_t rtsyn_pop_sample(RtSynth *rt, float *out);
/* Takes up to n of the oldest unread samples, oldest first, under one hold
 * of the mutex: the same samples as n rtsyn_pop_sample calls in a row
 * that the producer does not interrupt. Returns how many were taken (into
 * out[0..], or dropped when out is NULL); out[taken..n-1] is untouched. */
int32_t rtsyn_pop_samples(RtSynth *rt, float *out, int32_t n);

void rtsyn_set_use_lock(RtSynth *rt, int32_t flag);

/* The hop step run at the start of every frame: time accumulator, new hop
 * (floor(rate x thop) or one more, so that each frame instant lies within
 * a sample before its frame's exact time), pulse clock, window, ring
 * claims of the level, periodic, shaped and pulse rings. */
void rtsyn_set_hop(RtSynth *rt);

/* Appends one hop of channel noise (tables scaled by the square roots of
 * the levels of the older half of the frame's level grain). */
void rtsyn_noise_block(RtSynth *rt);

#endif
