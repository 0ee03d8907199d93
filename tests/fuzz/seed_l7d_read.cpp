/* Seeds for fuzz_l7d_read: voice data files written with the .l7d writer
 * (with and without a voice-transform table, waveforms, skipped noise).
 * Usage: seed_l7d_read <corpus folder> */
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "l7dwriter.h"
#include "model/conf.h"
#include "model/frame.h"

// Builds one frame with nhar harmonics: three levels and one phase per harmonic, and F0 set to 100
// plus seed, or to 0 when nhar is 0.
static SlotContainer *frame(const SlotContainer *conf, int seed, int nhar, bool wave, bool noise)
{
    SlotContainer *f = slots_new(1);
    slots_set_float(f, FRM_F0, nhar ? 100.0f + (float)seed : 0.0f);
    slots_set_float(f, FRM_RD, 1.0f);
    // Odd seeds add an F0 delta, so frames with and without that slot both reach the writer.
    if (seed % 2) slots_set_float(f, FRM_F0DELTA, 0.5f);
    float *lv = carr_new(3 * nhar), *ph = carr_new(nhar);
    for (int k = 0; k < 3 * nhar; k++) lv[k] = -10.0f - (float)k;
    for (int k = 0; k < nhar; k++) ph[k] = 0.3f * (float)k - 1.0f;
    slots_attach(f, FRM_VTHARMAGN, lv, carr_free, carr_copy);
    slots_attach(f, FRM_VSPHSE, ph, carr_free, carr_copy);
    if (noise) {
        // The noise record is sized from the CONF_NCHANNEL and CONF_NPSD slots of conf, and its
        // psd array is filled over nm->npsd.
        NoiseRecord *nm = noise_new(box_int(slots_get(conf, CONF_NCHANNEL)), 2, box_int(slots_get(conf, CONF_NPSD)));
        for (int i = 0; i < nm->npsd; i++) nm->psd[i] = -30.0f - (float)i;
        slots_attach(f, FRM_NM, nm, noise_free, noise_copy);
    }
    if (wave) {
        float s[5] = {0.1f, -0.2f, 0.3f, 0.0f, 0.05f};
        slots_attach(f, FRM_TRS, wave_new(s, 5, 8000.0f), wave_free, wave_copy);
    }
    return f;
}

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    // Variant 0 writes seed0.l7d with no voice-transform table; variant 1 attaches one with a
    // single source F0 of 120, two targets at 100 and 200, and a global transform.
    for (int variant = 0; variant < 2; variant++) {
        ModelParams *p = mparams_new_default();
        p->npsd = 6;
        p->nchannel = 2;
        SlotContainer *conf = conf_new_from_params(p, 22050.0f);
        mparams_free(p);
        if (variant == 1) {
            VoiceTransformTable *t = vxf_table_new(1);
            t->source_f0[0] = 120.0f;
            t->targets[0] = vxf_targets_new(2);
            for (int j = 0; j < 2; j++) {
                t->targets[0]->target_f0[j] = 100.0f * (float)(j + 1);
                t->targets[0]->transforms[j] = vxf_new(1, 1, 2);
            }
            t->global = vxf_new(1, 1, 1);
            slots_attach(conf, CONF_VXF, t, vxf_table_free, vxf_table_copy);
        }
        std::vector<FrameSequence *> seqs;
        for (int e = 0; e < 2; e++) {
            SlotContainer *c = slots_copy(conf);
            slots_set_int(c, CONF_NFRM, 4 + e);
            FrameSequence *s = fseq_new(c, 0);
            slots_free(c);
            // Frame i gets 3 harmonics unless i is a multiple of 3, a waveform only at i 2, and
            // noise except at i 1; in the 5-frame sequence, frames 0 and 3 have no harmonics.
            for (int i = 0; i < 4 + e; i++) s->frames[i] = frame(conf, i, i % 3 ? 3 : 0, i == 2, i != 1);
            seqs.push_back(s);
        }
        std::vector<const FrameSequence *> entries(seqs.begin(), seqs.end());
        L7dBytes bytes;
        // Nothing is written for a variant the encoder refuses, and a file that cannot be opened
        // is skipped without an error.
        if (l7d_encode_file(conf, entries.data(), 2, 1, bytes, NULL)) {
            std::string path = std::string(argv[1]) + "/seed" + std::to_string(variant) + ".l7d";
            FILE *fp = fopen(path.c_str(), "wb");
            if (fp) {
                fwrite(bytes.data(), 1, bytes.size(), fp);
                fclose(fp);
            }
        }
        // The sequences and conf are freed for each variant, whether or not it was written.
        for (FrameSequence *s : seqs) fseq_free(s);
        slots_free(conf);
    }
    return 0;
}
