# Measures a rendered song for the singing test.
#   praat --run measure.praat <wav> <queries> <formant ceiling Hz>
# Each line of the queries file is "t0 t1" (seconds). For each interval
# one line is printed: "t0 t1 f0 voiced total f1 f2": the median F0 (Hz;
# 0 when nothing is voiced), the numbers of voiced and of all pitch
# frames inside, and the median first and second formants (Hz; 0 when
# undefined). Then one line "T t f0" per pitch frame (f0 0: unvoiced).
form Measure
  sentence wav
  sentence queries
  real ceiling 5500
endform
sound = Read from file: wav$
pitch = To Pitch: 0.005, 75, 900
selectObject: sound
formant = To Formant (burg): 0.005, 5, ceiling, 0.025, 50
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
  if f0 = undefined
    f0 = 0
  endif
  nf = Get number of frames
  voiced = 0
  total = 0
  for k to nf
    t = Get time from frame number: k
    if t >= t0 and t <= t1
      total = total + 1
      v = Get value in frame: k, "Hertz"
      if v <> undefined
        voiced = voiced + 1
      endif
    endif
  endfor
  selectObject: formant
  f1 = Get quantile: 1, t0, t1, "hertz", 0.5
  f2 = Get quantile: 2, t0, t1, "hertz", 0.5
  if f1 = undefined
    f1 = 0
  endif
  if f2 = undefined
    f2 = 0
  endif
  appendInfoLine: fixed$(t0, 4), " ", fixed$(t1, 4), " ", fixed$(f0, 3), " ", voiced, " ", total, " ", fixed$(f1, 1), " ", fixed$(f2, 1)
endfor
selectObject: pitch
nf = Get number of frames
for k to nf
  t = Get time from frame number: k
  v = Get value in frame: k, "Hertz"
  if v = undefined
    v = 0
  endif
  appendInfoLine: "T ", fixed$(t, 4), " ", fixed$(v, 3)
endfor
