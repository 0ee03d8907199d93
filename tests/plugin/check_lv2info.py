#!/usr/bin/env python3
"""Checks the built LV2 bundle with lv2info (Debian's lilv-utils): one
plug-in, 32 audio outputs in 16 stereo port groups named after the plug-in's
buses ("Main Output", "Output 1" .. "Output 15"), left then right, and no
audio input. JUCE names the ports themselves "Audio Out n" and carries the
bus names on their groups, which lv2info lists by URI; the groups' names are
read from the bundle's description.

    check_lv2info.py <bundle folder> <plug-in URI>
"""
import os
import re
import subprocess
import sys

bundle, uri = sys.argv[1], sys.argv[2]
env = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
out = subprocess.run(["lv2info", uri], env=env, capture_output=True, text=True, check=True).stdout

ports = []
for block in re.split(r"\n\s*Port \d+:\n", out)[1:]:
    types = set(re.findall(r"lv2core#(\w+Port)", block))
    group = re.search(r"Group:\s+\S+:(\S+)", block)
    side = re.search(r"Designation:\s+\S+#(left|right)", block)
    ports.append((types, group.group(1) if group else None, side.group(1) if side else None))

# Group symbol -> name, as the bundle declares them.
ttl = open(os.path.join(bundle, "dsp.ttl")).read()
names = dict(re.findall(r'plug:(\w+)\s+a pg:OutputGroup ;\s+lv2:name "([^"]*)"', ttl))

outputs = [(names.get(g), s) for t, g, s in ports if {"AudioPort", "OutputPort"} <= t]
inputs = [p for p in ports if {"AudioPort", "InputPort"} <= p[0]]

errors = []
if len(outputs) != 32:
    errors.append("%d audio outputs, not 32" % len(outputs))
if inputs:
    errors.append("%d audio inputs" % len(inputs))
buses = ["Main Output"] + ["Output %d" % k for k in range(1, 16)]
for i, (bus, side) in enumerate(outputs):
    want = (buses[i // 2] if i // 2 < len(buses) else "?", "left" if i % 2 == 0 else "right")
    if (bus, side) != want:
        errors.append("output %d is %s of %r, not %s of %r" % (i, side, bus, want[1], want[0]))

print(out)
if errors:
    print("\n".join(errors))
    sys.exit(1)
print("lv2info: 32 audio outputs, left and right of the buses %s, no audio input" % ", ".join(buses))
