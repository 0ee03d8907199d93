/*
 * filterbank.h: filterbanks that reduce spectra of nbin bins to nband
 * band values, with Bark-scale and mel-scale constructors.
 *
 * Band j is the weighted sum of bins start[j] .. end[j]-1 (empty when
 * start[j] >= end[j]); weights[j] always has nbin entries indexed by
 * absolute bin. Band values are put on a power-law scale (s^0.33) or a
 * natural-log scale (fast log of s + 1e-15). The record, its three arrays
 * and every row are separate heap blocks released by spec_fbank_free.
 */
#ifndef LIRENTA_DSP_FILTERBANK_H
#define LIRENTA_DSP_FILTERBANK_H

typedef struct {
    int nband;
    int nbin;
    float freq_span; /* Hz at bin index nbin; used by the constructors only */
    float** weights; /* nband rows of nbin weights */
    int* start;      /* first bin of each band */
    int* end;        /* one past the last bin of each band */
} Filterbank;

/* nband bands of zero weights, each spanning all nbin bins. NULL when a
 * count is negative or memory runs out. */
Filterbank* spec_fbank_new(int nbin, float freq_span, int nband);

/* Releases the filterbank; NULL is ignored. */
void spec_fbank_free(Filterbank* fb);

/* Band values of nframe spectra (each with at least nbin values): a new
 * array of nframe rows of nband floats, result[i][j] for band j of frame
 * i; the caller frees every row, then the array. compress non-zero
 * selects the power law, zero the logarithm. reserved_a and reserved_b
 * are not read. NULL when nframe is negative or memory runs out. */
float** spec_fbank_apply(const Filterbank* fb, float* const* spectra, int nframe, int reserved_a,
                         int reserved_b, int compress);

/* Band values of one spectrum: a new array of nband floats. NULL when
 * memory runs out. */
float* spec_fbank_apply_frame(const Filterbank* fb, const float* spectrum, int reserved_a, int reserved_b,
                              int compress);

/* Critical bands centred at 0, 1, ..., nband-1 Bark (z = 6 asinh(f/600)),
 * each the asymmetric critical-band curve (flat 1 Bark wide, falling
 * 25 dB per Bark above the centre to 1.3 Bark and 10 dB per Bark below it
 * to 2.5 Bark) times an equal-loudness factor at the centre frequency.
 * Every band spans all bins. NULL as for spec_fbank_new. */
Filterbank* spec_fbank_bark_new(int nbin, float freq_span, int nband);

/* Triangular bands centred on nband + 1 points equally spaced in mel
 * from freq_lo to freq_hi (the last point is only the upper neighbour of
 * the last band), each reaching from its lower to its upper neighbour
 * point, widened to at least min_halfwidth Hz on either side (not below
 * 0 Hz). Bin positions are (f * nbin / freq_span) * bin_scale. Band 0
 * starts at bin 0; no band starts before bin 0 or ends after bin nbin.
 * NULL as for spec_fbank_new. */
Filterbank* spec_fbank_mel_new(int nbin, float freq_span, int nband, float freq_lo, float freq_hi,
                               float bin_scale, float min_halfwidth);

#endif
