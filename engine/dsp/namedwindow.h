/*
 * namedwindow.h: analysis windows by name, with an exact or a fast cosine.
 */
#ifndef LIRENTA_DSP_NAMEDWINDOW_H
#define LIRENTA_DSP_NAMEDWINDOW_H

/*
 * A new array of n window values (malloc; the caller frees it): "hanning"
 * and "hamming" symmetric (divisor n - 1), "blackman" and
 * "blackman_harris" periodic (divisor n), ones for any other name (names
 * compared exactly). accuracy >= 3 evaluates the cosines in double
 * precision (the toolkit's dsp_window); below 3 "hanning", "hamming" and
 * "blackman_harris" use the engine's fast cosine ("blackman" stays exact).
 * n <= 0 gives a block without values; a one-point "hanning" or "hamming"
 * window is the value 1. NULL when memory runs out.
 */
float* spec_window(const char* name, int n, int accuracy);

#endif
