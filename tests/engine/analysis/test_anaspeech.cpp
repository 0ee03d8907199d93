/*
 * Builds a real test signal end to end. An embedded Python script has espeak-ng speak a sentence
 * and Praat track its pitch, then resamples that track onto a 5 ms grid. ana_analyze runs over the
 * result. Every frame's F0, harmonic and noise values, and every sample of the harmonic and
 * residual outputs, must be finite.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/anadriver.h"
#include "dsp/rng.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "support/pyref.h"

namespace test_anaspeech_cpp
{

/* Real speech: espeak-ng says a sentence, Praat tracks its F0 every 5 ms,
 * and the analysis must run through every frame with finite values. */
TEST(AnaAnalyze, SpeechFromSpeechSynthesizerWithPraatPitch)
{
    // Samples are divided by 32768 to become floats. Each grid time takes the first Praat frame at
    // or after it, and gets 0 (unvoiced) when that frame is 5 ms or more away or Praat gave no
    // value. The outputs list is ordered rate, waveform, F0 track.
    const char* code = R"(
import os, subprocess, tempfile
import numpy as np
from scipy.io import wavfile
tmp = tempfile.mkdtemp()
wav = os.path.join(tmp, 'say.wav')
subprocess.run(['espeak-ng', '-w', wav, 'the quick brown fox sings over the lazy dog'], check=True)
script = os.path.join(tmp, 'f0.praat')
out = os.path.join(tmp, 'f0.txt')
open(script, 'w').write('''form F0
  sentence wav
  sentence out
endform
s = Read from file: wav$
p = To Pitch: 0.005, 75, 600
n = Get number of frames
for i to n
  t = Get time from frame number: i
  f = Get value in frame: i, "Hertz"
  appendFileLine: out$, fixed$(t, 6), " ", fixed$(f, 3)
endfor
''')
subprocess.run(['praat', '--run', script, wav, out], check=True)
rate, x = wavfile.read(wav)
x = x.astype(np.float64) / 32768.0
ts, fs = [], []
for line in open(out):
    t, f = line.split()
    ts.append(float(t))
    fs.append(0.0 if 'undefined' in f else float(f))
ts, fs = np.array(ts), np.array(fs)
nfrm = int(len(x) / rate / 0.005)
grid = np.arange(nfrm) * 0.005
idx = np.clip(np.searchsorted(ts, grid), 0, len(ts) - 1)
f0 = np.where(np.abs(ts[idx] - grid) < 0.005, fs[idx], 0.0)
outputs = [[rate], x, f0]
)";
    std::vector<PyArray> r = pyref_run(code, {});
    ASSERT_EQ(r.size(), 3u);
    // The rate arrives as a one-element array.
    const float rate = (float)r[0][0];
    std::vector<float> x(r[1].begin(), r[1].end());
    std::vector<float> f0(r[2].begin(), r[2].end());
    const int nfrm = (int)f0.size();
    ASSERT_GT(nfrm, 100);
    int voiced = 0;
    for (float f : f0) voiced += f > 0.0f;
    // Without enough voiced frames, the harmonic path would barely be exercised and the test would
    // pass vacuously.
    ASSERT_GT(voiced, nfrm / 4) << "Praat found too little voicing";

    ModelParams* p = mparams_new_default();
    // The hop matches the 5 ms grid, so frame i lines up with f0[i].
    p->thop = 0.005f;
    float* harm = nullptr;
    float* res = nullptr;
    // A fixed seed makes the run, and any failure, repeat exactly.
    rng_srand(3);
    FrameSequence* s = ana_analyze(p, x.data(), (int)x.size(), rate, f0.data(), nfrm, &harm, &res);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(fseq_nframes(s), nfrm);
    for (int i = 0; i < nfrm; i++) {
        ASSERT_NE(s->frames[i], nullptr) << i;
        float* fb = (float*)slots_get(s->frames[i], FRM_F0);
        ASSERT_NE(fb, nullptr) << i;
        ASSERT_TRUE(std::isfinite(*fb)) << i;
        HarmonicRecord* h = (HarmonicRecord*)slots_get(s->frames[i], FRM_HM);
        // Harmonic and noise records are checked only where the frame has one.
        if (h)
            for (int k = 0; k < h->nhar; k++) {
                ASSERT_TRUE(std::isfinite(h->ampl[k])) << i << " " << k;
                ASSERT_TRUE(std::isfinite(h->phase[k])) << i << " " << k;
            }
        NoiseRecord* nr = (NoiseRecord*)slots_get(s->frames[i], FRM_NM);
        if (nr)
            for (int k = 0; k < nr->npsd; k++) ASSERT_TRUE(std::isfinite(nr->psd[k])) << i << " " << k;
    }
    for (size_t t = 0; t < x.size(); t++) {
        ASSERT_TRUE(std::isfinite(harm[t])) << t;
        ASSERT_TRUE(std::isfinite(res[t])) << t;
    }
    // The waveform outputs are released with free, and the sequence and parameters with their own
    // free calls.
    free(harm);
    free(res);
    fseq_free(s);
    mparams_free(p);
}

} // namespace test_anaspeech_cpp
