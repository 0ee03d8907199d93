#!/usr/bin/env python3
"""Validates the built LV2 bundle against the LV2 specifications that Debian
installs (lv2-dev) with sord_validate (sordi): no error. Also checks what
lv2info shows of the author and the preset: no homepage or mailbox that
points back into the bundle, and a preset with a label.

    check_lv2_specs.py <bundle folder> <plug-in URI>
"""
import os
import re
import subprocess
import sys

bundle, uri = sys.argv[1], sys.argv[2]
specs = [line for line in subprocess.run(["dpkg", "-L", "lv2-dev"], capture_output=True, text=True,
                                         check=True).stdout.splitlines() if line.endswith(".ttl")]
if not specs:
    sys.exit("no LV2 specifications (lv2-dev) installed")
ttl = sorted(os.path.join(bundle, f) for f in os.listdir(bundle) if f.endswith(".ttl"))
result = subprocess.run(["sord_validate"] + specs + ttl, capture_output=True, text=True)
report = result.stdout + result.stderr
found = re.search(r"Found (\d+) errors", report)
if found is None or int(found.group(1)) != 0:
    sys.exit("sord_validate:\n" + report)

env = dict(os.environ, LV2_PATH=os.path.dirname(os.path.abspath(bundle)))
info = subprocess.run(["lv2info", uri], env=env, capture_output=True, text=True, check=True).stdout
for line in info.splitlines():
    if re.match(r"\s*Author (Email|Homepage):", line) and "file://" in line:
        sys.exit("lv2info shows an author address inside the bundle: " + line.strip())
labels = [line.strip() for line in info.split("Presets:", 1)[-1].split("\n\n", 1)[0].splitlines()]
if "Presets:" not in info or not any(labels):
    sys.exit("lv2info shows no preset, or one without a label:\n" + info)
print("sord_validate: 0 errors over %d specification and %d bundle files; lv2info's presets: %s" %
      (len(specs), len(ttl), ", ".join(l for l in labels if l)))
