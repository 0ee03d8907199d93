/*
 * glottal.h: per-pulse variation of the glottal source and the editor's
 * glottal curves.
 *
 * A GlottalEnvelope gives, at key pulse indices, a mean and a randomness for
 * five quantities of each LF pulse: the return phase, the skew, the
 * opening, the gain and the time offset. The synthesiser calls the frame's
 * generator (glot_pulse_callback) once per glottal pulse with the pulse in
 * shape form; the callback blends the two key points around the session's
 * pulse counter with a raised-cosine weight and applies the blend.
 */
#ifndef LIRENTA_SPEECH_GLOTTAL_H
#define LIRENTA_SPEECH_GLOTTAL_H

#include "model/slots.h"
#include "session/genv.h"
#include "speech/lfmodel.h"

/* Applies one key point to a pulse in shape form (return_rate, skew,
 * open_rate and Ee change; period stays). Each of the five values is
 * mean + randomness * a Gaussian draw (ten rng_rand() calls, always), then
 * clamped to [-1, 1] (the gain to [-1, 4]). Returns the clamped offset, a
 * fraction of the period. kp.pulse_index is not read. */
float glot_apply_key_values(LfParams* shape, GlottalKeyPoint kp);

/* Non-zero when env can drive the pulse variation: at least one key point
 * and strictly ascending pulse indices. Other envelopes are ignored by
 * glot_pulse_callback (the pulse is left as it is). */
int glot_envelope_usable(const GlottalEnvelope* env);

/* Generator function of a frame's GlottalGenRecord (GlottalGenFn):
 * shape is the pulse's LfParams in shape form, changed in place;
 * *time_offset receives the pulse's shift in seconds; state is the
 * session's int pulse counter; frame is the frame being synthesised.
 * Without a usable envelope in FRM_GENV nothing is touched. */
void glot_pulse_callback(void* shape, float* time_offset, void* state, SlotContainer* frame);

/* The characteristic instants of the pulse that kp's means (no randomness)
 * make of an Rd pulse at f0: te and tp in seconds, ta as a fraction of the
 * period. */
void glot_pulse_shape(GlottalKeyPoint kp, float rd, float f0,
                      float* te_out, float* tp_out, float* ta_out);

/* The glottal flow of that pulse over n samples at rate samples per second
 * (a new array, caller frees): one period from the opening, delayed by
 * kp.offset_mean periods (cyclically), with zero mean. When spectrum_db is
 * not NULL it receives the flow's magnitude spectrum in dB at bins
 * 0 .. n/2. n must be a power of two; other counts (n <= 0 included) give
 * an empty allocation and write no spectrum. */
float* glot_flow_curves(GlottalKeyPoint kp, float rd, float f0, float rate, int n,
                        float* spectrum_db);

#endif
