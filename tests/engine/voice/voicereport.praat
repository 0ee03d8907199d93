# Voice quality of sustained sounds, for the singing tests.
#   praat --run voicereport.praat <wav> <queries>
# Each line of the queries file is "t0 t1" (seconds). For each interval one
# line is printed: "t0 t1 f0 jitter shimmer hnr": the median F0 (Hz), the
# local jitter and local shimmer (percent) of the periods found by
# cross-correlation, and the mean harmonics-to-noise ratio (dB), each with
# Praat's usual voice-report settings; undefined values print as -1.
form Voice report
  sentence wav
  sentence queries
endform
sound = Read from file: wav$
pitch = To Pitch (cc): 0, 75, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 900
selectObject: sound
harm = To Harmonicity (cc): 0.01, 75, 0.1, 1
selectObject: sound, pitch
points = To PointProcess (cc)
q = Read Strings from raw text file: queries$
n = Get number of strings
for i to n
  selectObject: q
  line$ = Get string: i
  sp = index(line$, " ")
  t0 = number(left$(line$, sp - 1))
  t1 = number(mid$(line$, sp + 1, length(line$) - sp))
  selectObject: pitch
  f0 = Get quantile: t0, t1, 0.5, "Hertz"
  selectObject: points
  jitter = Get jitter (local): t0, t1, 0.0001, 0.02, 1.3
  selectObject: sound, points
  shimmer = Get shimmer (local): t0, t1, 0.0001, 0.02, 1.3, 1.6
  selectObject: harm
  hnr = Get mean: t0, t1
  if f0 = undefined
    f0 = -1
  endif
  if jitter = undefined
    jitter = -0.01
  endif
  if shimmer = undefined
    shimmer = -0.01
  endif
  if hnr = undefined
    hnr = -1
  endif
  appendInfoLine: fixed$(t0, 4), " ", fixed$(t1, 4), " ", fixed$(f0, 3), " ", fixed$(jitter * 100, 4), " ", fixed$(shimmer * 100, 4), " ", fixed$(hnr, 3)
endfor
