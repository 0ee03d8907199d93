/*
 * hanastats.cpp: windowed mean and variance across frames.
 */
#include "analysis/hanastats.h"

void hana_mean_var(float* const* values, int maxnhar, int nfrm, const int* half_widths,
                   float** means, float** variances)
{
    if (maxnhar < 1 || nfrm < 1) return;
    // Columns form the outer loop and frames the inner one, and every window is summed afresh, so
    // the cost grows with the total of all window widths.
    for (int c = 0; c < maxnhar; c++) {
        for (int f = 0; f < nfrm; f++) {
            // Widened to long long so that f plus or minus a large half-width cannot overflow int;
            // clipping happens afterwards.
            long long lo = (long long)f - half_widths[f];
            long long hi = (long long)f + half_widths[f];
            if (lo < 0) lo = 0;
            if (hi > nfrm - 1) hi = nfrm - 1;
            float count = 0.0f, sum = 0.0f, sumsq = 0.0f;
            for (long long k = lo; k <= hi; k++) {
                float x = values[k][c];
                float sq = x * x;
                count = count + 1.0f;
                sum = sum + x;
                sumsq = sumsq + sq;
            }
            float mean = sum / count;
            means[f][c] = mean;
            float ms = sumsq / count;
            float mm = mean * mean;
            float d = ms - mm;
            float t = d * count;
            // The population variance is rescaled by count / (count - 1): values 1, 2, 3 give mean
            // 2, ms 14/3, d 2/3, t 2 and variance 1.
            variances[f][c] = t / (count - 1.0f);
        }
    }
}
