/*
 * Applies one control row to one frame. A frame with harmonics gets its F0 floored at 30 Hz in the
 * row itself, then the envelope edit. Afterwards, voiced or not, a noise gain other than 1 is
 * turned into dB once and applied to the noise PSD and to the FRM_TRS waveform.
 */
#include "frameops/controls.h"

#include <math.h>

#include "dsp/fastmath.h"
#include "frameops/envedit.h"
#include "model/conf.h"
#include "model/frame.h"

int spmod_frame_harmonic_count(const SlotContainer* frame)
{
    float f0;
    if (!slots_get_float(frame, FRM_F0, &f0) || f0 == 0.0f) return 0;
    const float* ph = (const float*)slots_get(frame, FRM_VSPHSE);
    // Phases take precedence over FRM_HM: an empty phase array gives 0 even when FRM_HM holds
    // harmonics.
    if (ph) return carr_length(ph);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(frame, FRM_HM);
    return hm ? hm->nhar : 0;
}

void spmod_apply_controls(SlotContainer* frame, float* row, const VoiceTransformState* state)
{
    if (!frame || !row || !state) return;
    if (spmod_frame_harmonic_count(frame) > 0) {
        row[0] = fmaxf(30.0f, row[0]);
        spmod_envelope_edit(frame, row, state);
    }

    float g = row[3];
    if (g == 1.0f) return;
    float d = fast_amp_to_db(g);
    NoiseRecord* nm = (NoiseRecord*)slots_get(frame, FRM_NM);
    if (nm) {
        int npsd = state->npsd < nm->npsd ? state->npsd : nm->npsd;
        for (int i = 0; i < npsd; i++) {
            float f = state->psd_grid[i];
            // The weight rises linearly to 1 at 3000 Hz: at 1500 Hz a gain of 2 (about 6 dB) adds
            // about 3 dB.
            float w = f > 3000.0f ? 1.0f : (float)((double)f / 3000.0);
            nm->psd[i] = nm->psd[i] + w * d;
        }
    }
    WaveRecord* tr = (WaveRecord*)slots_get(frame, FRM_TRS);
    if (tr && tr->n > 0 && tr->samples) {
        for (int i = 0; i < tr->n; i++) tr->samples[i] = tr->samples[i] * g;
    }
}
