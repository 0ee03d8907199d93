/*
 * ifdetect.h: instantaneous frequency of one sinusoidal component at the
 * middle of a frame.
 *
 * The frame is correlated with a complex kernel (a four-term Nuttall
 * window times e^(i w m)) and with the kernel's derivative; the phase rate
 * Im(conj(X) X') / |X|^2 is the frequency. The kernel spans four periods
 * of the base frequency.
 */
#ifndef LIRENTA_DSP_IFDETECT_H
#define LIRENTA_DSP_IFDETECT_H

typedef struct {
    float frequency;   /* carrier of the kernels, cycles per sample */
    int kernel_length; /* N = trunc(4 / base) */
    float* kernel_re;  /* W(m) cos(w m), point k at m = k - trunc(N/2) */
    float* kernel_im;  /* W(m) sin(w m) */
    float* deriv_re;   /* d/dm of the kernel, real part */
    float* deriv_im;   /* d/dm of the kernel, imaginary part */
} IfDetector;

/* A detector for a component near `frequency` with kernels four periods of
 * `base` long (both in cycles per sample). NULL when base is not positive
 * (or so small that the kernel length overflows) and when memory runs
 * out. A base above 4 gives a kernel of no points, whose estimates are
 * NaN. */
IfDetector* dsp_ifdetector_new(float frequency, float base);

/* The frequency, in cycles per sample, at signal index trunc(n/2): exactly
 * 0 when n < kernel_length; NaN when the correlation is zero (silence) or
 * the kernel has no points. */
float dsp_ifdetector_estimate(const IfDetector* det, const float* signal, int n);

/* Releases the detector; NULL is ignored. */
void dsp_ifdetector_free(IfDetector* det);

#endif
