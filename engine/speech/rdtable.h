/*
 * rdtable.h: estimating the LF shape parameter Rd from the harmonic
 * amplitudes of voiced frames, and smoothing a track of estimates.
 *
 * An RdSpectrumTable holds, for a grid of Rd candidates, the harmonic
 * powers of the LF pulse (period 0.005 s, Ee 1) at the harmonics of
 * 200 Hz, each divided by the square of its harmonic number (the flow's
 * spectrum rather than its derivative's). The fit scales every row to the
 * frame's fundamental, measures the mismatch of the harmonics with the
 * Itakura-Saito divergence and refines the best candidate between its
 * neighbours.
 */
#ifndef LIRENTA_SPEECH_RDTABLE_H
#define LIRENTA_SPEECH_RDTABLE_H

typedef struct RdSpectrumTable {
    float** power;  /* nrd rows of nhar harmonic powers */
    float* rd;      /* the candidates, in the order given */
    int nhar;       /* harmonics per row */
    int nrd;        /* rows */
} RdSpectrumTable;

/* New table for the nrd candidates rd (the order is kept; the fit
 * interpolates between neighbouring rows, so an ascending grid is
 * expected) and nhar harmonics per row. NULL for negative counts or when
 * memory runs out. */
RdSpectrumTable* rdtab_new(const float* rd, int nrd, int nhar);
/* Frees a table and everything it owns; NULL is ignored. */
void rdtab_free(RdSpectrumTable* table);

/* The Rd estimate for n linear harmonic amplitudes (amp[0] the
 * fundamental; only the first min(n, nhar) are used). An estimate at the
 * first or last candidate is returned as it is; one inside is refined by
 * the parabola through the three errors around it. 0 (no estimate) when
 * there is no amplitude to compare or the table has no row. */
float rdtab_fit(const float* amp, int n, const RdSpectrumTable* table);

/* The track x of n values smoothed with a window of w samples: each
 * window's mean moved toward the window's median by (above - below) / w
 * times the mean positive deviation; the first and last w/2 outputs are
 * the plain means of the first and last w values. A series shorter than
 * the window, and any window below 2 samples, is copied. A new array of n
 * floats (caller frees; an empty allocation for n <= 0), NULL when memory
 * runs out. */
float* smod_smooth_track(const float* x, int n, int w);

#endif
