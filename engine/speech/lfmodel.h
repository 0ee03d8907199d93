/*
 * lfmodel.h: the Liljencrants-Fant (LF) glottal pulse model.
 *
 * The voice source is the derivative of the glottal flow over one period:
 *   E(t) = E0 e^(alpha t) sin(wg t)                              0 <= t <= Te
 *   E(t) = -(Ee/(eps Ta)) (e^(-eps (t - Te)) - e^(-eps (Tc - Te)))  Te < t <= Tc
 * with eps Ta = 1 - e^(-eps (Tc - Te)), alpha chosen for zero net flow over
 * the period and E0 for E(Te) = -Ee.
 *
 * LfParams holds one pulse in one of two forms:
 *   timing form  {T0, te, tp, ta, Ee}: period in seconds, the three instants
 *                as fractions of T0, the excitation amplitude;
 *   shape form   {return_rate, skew, open_rate, period, Ee}:
 *                1/(ta T0), (te - tp)/tp, 0.5/tp, T0, Ee.
 * The per-pulse variation works on the shape form; the spectrum and the
 * waveform take the timing form. Everything is pure and thread-safe.
 */
#ifndef LIRENTA_SPEECH_LFMODEL_H
#define LIRENTA_SPEECH_LFMODEL_H

typedef struct LfParams {
    union { float T0; float return_rate; };
    union { float te; float skew; };
    union { float tp; float open_rate; };
    union { float ta; float period; };  /* period: T0 in the shape form */
    float Ee;
} LfParams;

/* The solved constants of one pulse in absolute time (seconds). */
typedef struct LfPulseConstants {
    float Tc;           /* end of the pulse = T0 */
    float Te;           /* main excitation instant */
    float Tp;           /* instant of maximum flow */
    float Ta;           /* return-phase time constant */
    float wg;           /* pi / Tp */
    float sin_wgte;     /* sin(wg Te) */
    float cos_wgte;     /* cos(wg Te) */
    float epsilon;      /* decay constant of the return phase */
    float return_area;  /* area of the return phase per unit of -Ee */
    float alpha;        /* growth constant of the open phase */
    float E0;           /* amplitude of the open phase's sinusoid */
} LfPulseConstants;

/* Range of Rd inside which the regressions give a well-formed pulse
 * (0 < tp < te < 1, finite constants). lfm_params_from_rd clamps to it;
 * a NaN Rd is taken as LFM_RD_MIN. */
#define LFM_RD_MIN 0.01f
#define LFM_RD_MAX 10.0f

/* Timing form from the voice-quality parameter Rd; T0 and Ee are copied. */
LfParams lfm_params_from_rd(float rd, float T0, float Ee);

/* Conversions between the two forms. */
LfParams lfm_timing_to_shape(LfParams timing);
LfParams lfm_shape_to_timing(LfParams shape);

/* Solves the pulse constants of a timing form. */
LfPulseConstants lfm_solve_constants(LfParams timing);

/* Residual of the return-phase equation: 1 - e^(eps (Te - Tc)) - Ta eps. */
float lfm_epsilon_residual(float eps, const LfPulseConstants* k);

/* Magnitudes of the pulse's spectrum at n frequencies in Hz (a new array of
 * n floats, caller frees); phase, when not NULL, receives the phases.
 * A magnitude that is not a number becomes 0 with phase 0 (as at 0 Hz).
 * n <= 0 evaluates nothing and returns a zero-length allocation. */
float* lfm_pulse_spectrum(LfParams timing, const float* freq, int n, float* phase);

/* The glottal term at the n harmonics freq of f0 (freq[k] the (k + 1)-th):
 * the magnitudes of the pulse of Rd rd and period 1 / f0 relative to the
 * fundamental's, harmonic k + 1 also divided by k + 1; the first is 1.
 * A new array of n floats (caller frees), NULL when allocation fails. */
float* lfm_relative_harmonics(float rd, float f0, const float* freq, int n);

/* n samples of the flow derivative at rate samples per second from t = 0
 * (a new array, caller frees); samples past the pulse's end are 0.
 * n <= 0 returns a zero-length allocation. */
float* lfm_pulse_waveform(LfParams timing, int rate, int n);

#endif
