#!/usr/bin/python3
"""The user guide as the editor's "Go to Online Manual" opens it: the page
docs/user-guide.md as HTML with its pictures (docs/user-guide/*.png) beside.

  make_user_guide.py SOURCE.md OUTDIR   writes OUTDIR/user-guide.html and
                                        OUTDIR/user-guide/*.png
"""
import glob
import os
import shutil
import sys

import markdown


def main(source, out):
    with open(source, encoding="utf-8") as f:
        body = markdown.markdown(f.read(), extensions=["tables", "toc"])
    os.makedirs(os.path.join(out, "user-guide"), exist_ok=True)
    for picture in glob.glob(os.path.join(os.path.dirname(source), "user-guide", "*.png")):
        shutil.copy2(picture, os.path.join(out, "user-guide"))
    with open(os.path.join(out, "user-guide.html"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Lirenta User Guide</title>\n'
                '<style>body{font-family:sans-serif;max-width:52em;margin:2em auto;padding:0 1em;line-height:1.5}'
                'img{max-width:100%;border:1px solid #888}code,pre{background:#eee}'
                'table{border-collapse:collapse}td,th{border:1px solid #aaa;padding:2px 6px}</style>\n'
                '</head><body>\n' + body + '\n</body></html>\n')


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
