/* Median selection networks: straight-line compare-exchange sequences. */
#include "dsp/median.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

/* Swap when p[i] > p[j] (equal values, and a NaN on either side, stay in
 * place). On SSE the two selects are the scalar min and max instructions,
 * whose operand order gives exactly this rule without a branch. */
static inline void cx(float* p, int i, int j)
{
#if defined(__SSE__)
    __m128 a = _mm_set_ss(p[i]), b = _mm_set_ss(p[j]);
    p[i] = _mm_cvtss_f32(_mm_min_ss(b, a)); /* b < a ? b : a */
    p[j] = _mm_cvtss_f32(_mm_max_ss(a, b)); /* a > b ? a : b */
#else
    float a = p[i], b = p[j];
    p[i] = b < a ? b : a;
    p[j] = a > b ? a : b;
#endif
}

float dsp_median3(float* p)
{
    cx(p, 0, 1); cx(p, 1, 2); cx(p, 0, 1);
    return p[1];
}

float dsp_median5(float* p)
{
    cx(p, 0, 1); cx(p, 3, 4); cx(p, 0, 3); cx(p, 1, 4);
    cx(p, 1, 2); cx(p, 2, 3); cx(p, 1, 2);
    return p[2];
}

float dsp_median7(float* p)
{
    cx(p, 0, 5); cx(p, 0, 3); cx(p, 1, 6); cx(p, 2, 4); cx(p, 0, 1);
    cx(p, 3, 5); cx(p, 2, 6); cx(p, 2, 3); cx(p, 3, 6); cx(p, 4, 5);
    cx(p, 1, 4); cx(p, 1, 3); cx(p, 3, 4);
    return p[3];
}

float dsp_median9(float* p)
{
    cx(p, 1, 2); cx(p, 4, 5); cx(p, 7, 8); cx(p, 0, 1); cx(p, 3, 4);
    cx(p, 6, 7); cx(p, 1, 2); cx(p, 4, 5); cx(p, 7, 8); cx(p, 0, 3);
    cx(p, 5, 8); cx(p, 4, 7); cx(p, 3, 6); cx(p, 1, 4); cx(p, 2, 5);
    cx(p, 4, 7); cx(p, 4, 2); cx(p, 6, 4); cx(p, 4, 2);
    return p[4];
}

/* Four stages: steps 1-23 sort the groups {0,1}, {2,3,4}, ..., {23,24};
 * 24-46 merge within the blocks 0-7, 8-16 and 17-24; 47-69 merge across
 * the blocks; 70-99 narrow the candidates down to slot 12. */
float dsp_median25(float* p)
{
    cx(p, 0, 1); cx(p, 3, 4); cx(p, 2, 4); cx(p, 2, 3); cx(p, 6, 7);
    cx(p, 5, 7); cx(p, 5, 6); cx(p, 9, 10); cx(p, 8, 10); cx(p, 8, 9);
    cx(p, 12, 13); cx(p, 11, 13); cx(p, 11, 12); cx(p, 15, 16); cx(p, 14, 16);
    cx(p, 14, 15); cx(p, 18, 19); cx(p, 17, 19); cx(p, 17, 18); cx(p, 21, 22);
    cx(p, 20, 22); cx(p, 20, 21); cx(p, 23, 24); cx(p, 2, 5); cx(p, 3, 6);
    cx(p, 0, 6); cx(p, 0, 3); cx(p, 4, 7); cx(p, 1, 7); cx(p, 1, 4);
    cx(p, 11, 14); cx(p, 8, 14); cx(p, 8, 11); cx(p, 12, 15); cx(p, 9, 15);
    cx(p, 9, 12); cx(p, 13, 16); cx(p, 10, 16); cx(p, 10, 13); cx(p, 20, 23);
    cx(p, 17, 23); cx(p, 17, 20); cx(p, 21, 24); cx(p, 18, 24); cx(p, 18, 21);
    cx(p, 19, 22); cx(p, 8, 17); cx(p, 9, 18); cx(p, 0, 18); cx(p, 0, 9);
    cx(p, 10, 19); cx(p, 1, 19); cx(p, 1, 10); cx(p, 11, 20); cx(p, 2, 20);
    cx(p, 2, 11); cx(p, 12, 21); cx(p, 3, 21); cx(p, 3, 12); cx(p, 13, 22);
    cx(p, 4, 22); cx(p, 4, 13); cx(p, 14, 23); cx(p, 5, 23); cx(p, 5, 14);
    cx(p, 15, 24); cx(p, 6, 24); cx(p, 6, 15); cx(p, 7, 16); cx(p, 7, 19);
    cx(p, 13, 21); cx(p, 15, 23); cx(p, 7, 13); cx(p, 7, 15); cx(p, 1, 9);
    cx(p, 3, 11); cx(p, 5, 17); cx(p, 11, 17); cx(p, 9, 17); cx(p, 4, 10);
    cx(p, 6, 12); cx(p, 7, 14); cx(p, 4, 6); cx(p, 4, 7); cx(p, 12, 14);
    cx(p, 10, 14); cx(p, 6, 7); cx(p, 10, 12); cx(p, 6, 10); cx(p, 6, 17);
    cx(p, 12, 17); cx(p, 7, 17); cx(p, 7, 10); cx(p, 12, 18); cx(p, 7, 12);
    cx(p, 10, 18); cx(p, 12, 20); cx(p, 10, 20); cx(p, 10, 12);
    return p[12];
}
