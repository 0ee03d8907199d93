/*
 * osynth.h: offline synthesis of a whole frame sequence into one waveform.
 *
 * Frame i stands at time i * thop; the output covers nfrm + 1 hops. The
 * waveform is the periodic part (harmonic overlap-add, or in the option
 * record's glottal mode crossfaded with a train of LF pulses) plus the noise
 * part (band noise per channel, shaped to each frame's noise PSD, with the
 * frames' waveform segments mixed in).
 *
 * The sequence is CHANGED by a synthesis: voiced frames without FRM_HM get
 * the harmonic model smod_frame_harmonics builds for them, and in glottal
 * mode each frame's glottal generator (FRM_GGEN) is called once per pulse,
 * which advances its state. Nobody else may use the sequence during a call,
 * and a second synthesis of the same sequence does not repeat the first.
 *
 * The noise comes from the engine's generator (dsp/rng.h) through the band
 * noise tables, which are not seeded here. When the engine is built without
 * the band noise tables (smod_noise_table) the excitation is silent and the
 * noise part holds only the waveform segments.
 */
#ifndef LIRENTA_OFFLINE_OSYNTH_H
#define LIRENTA_OFFLINE_OSYNTH_H

#include <stdint.h>

#include "model/conf.h"
#include "rtsynth/rtsynth.h"

typedef struct OfflineSynthResult {
    int32_t nsample;
    float rate;
    float *signal;    /* periodic + noise, sample by sample */
    float *periodic;
    float *noise;
} OfflineSynthResult;

/* The waveform of the sequence at options->rate. NULL when the conf lacks
 * CONF_NFRM, CONF_THOP, CONF_NPSD, CONF_NOSWARP, CONF_FNYQ, CONF_NCHANNEL
 * or CONF_CHANFREQ, a frame is missing or passes neither frame_has_hnm nor
 * frame_has_sfm (nothing is changed then), the hop or rate give a window
 * of fewer than two samples, CONF_NPSD is below 2, or memory runs out. The
 * caller frees the record and its three arrays with free. */
OfflineSynthResult *osyn_synthesize(const RtSynthOptions *options, FrameSequence *seq);
void osyn_result_free(OfflineSynthResult *r);

/* The stages, each returning a new array of nsample floats (NULL only when
 * memory runs out). f0s holds each frame's F0 (0 = unvoiced).
 *
 * osyn_periodic: the periodic part. With options->glottal 0 the plain
 * harmonic overlap-add (see osyn_plain_periodic); otherwise the mixed
 * mode: harmonic blocks at trunc(i * hop) with the frames' own phases,
 * crossfaded by a per-sample gain with LF pulse trains of the frames that
 * have FRM_RD, FRM_VTMAGN and FRM_VSPHSE (generator flag FRM_GGEN_FLAG;
 * the switch to pulses waits for three pulses under the flag, the switch
 * back until as many were made without it; the ramps take min(spacing,
 * hop) samples; after the last voiced frame position the gain is 0, so
 * the tail carries the harmonic sum alone). The conf must hold CONF_FNYQ
 * and CONF_LIPRADIUS in mixed mode (without them no pulse is made). */
float *osyn_periodic(const RtSynthOptions *options, FrameSequence *seq, const float *f0s, int32_t nfrm, float thop,
                     float rate, int32_t nsample);
/* Plain periodic synthesis, shared with analysis: every voiced frame's
 * FRM_HM (built by smod_frame_harmonics when missing), at most 2048
 * harmonics, rendered as a block of n = 2 round(hop) samples, Hann
 * windowed, with its phases moved from the exact frame time i * hop to
 * the sample round(i * hop), and overlap-added there. options may be NULL
 * (oscillator bank only). */
float *osyn_plain_periodic(const RtSynthOptions *options, FrameSequence *seq, const float *f0s, int32_t nfrm,
                           float thop, float rate, int32_t nsample);
/* The noise excitation: per noise channel below rate / 2, band noise times
 * the square root of the channel's energy contour (windowed frame energies
 * plus, in voiced frames, the channel's pitch-synchronous envelope, floored
 * at 1e-8). */
float *osyn_noise_excitation(const RtSynthOptions *options, const FrameSequence *seq, const float *f0s,
                             int32_t nfrm, float thop, float rate, int32_t nsample);
/* The excitation filtered frame by frame (two-hop Hann windows, one gain
 * per noise PSD point from the measured band power) so that its spectrum
 * follows each frame's noise PSD, read as dB levels for a 44100 Hz rate.
 * Frames whose PSD stays below -100 dB are skipped. The excitation is only
 * read. A window below two samples or CONF_NPSD below 2 gives zeros. */
float *osyn_shape_noise(const FrameSequence *seq, int32_t nfrm, float thop, float rate, const float *excitation,
                        int32_t nsample);

#endif
