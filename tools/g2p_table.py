#!/usr/bin/env python3
"""Derives the English letter-to-sound table from a pronouncing lexicon.

Input: a lexicon in the Scheme-like form of Debian's festlex-cmu, one entry a
line:
    ("word" pos (((ph ph) stress) ((ph ph) stress) ...))
The first entry of a word is its pronunciation (later ones are homographs).
Words with characters other than the letters a-z (after lower-casing) are
left out.

1. Alignment. Every letter emits nothing, one phone or two phones, out of a
   hand-written list of what each letter may emit (ALLOWED). Hard EM: each
   word is aligned with the best path under the current output probabilities
   of its letters, the probabilities are counted again from the alignments,
   and so on. Words that no path explains (abbreviations spelt out and the
   like) stay out of the training.
2. Contexts. For each letter the outputs are counted in windows of growing
   size around it (BACKOFF: letters to the left, letters to the right; '.'
   pads the word). A window is kept when it changes the best output of the
   longest kept window it would back off to and gains training letters doing
   so: one at least for windows of up to SHORT letters, --min-gain for the
   larger ones; the one-letter windows are always kept.
3. Table. One sub-table per kept window, named by the window's letters with
   the middle letter in upper case ("caT." is a 't' after 'ca', at the end of
   the word); its entries are the outputs with their probabilities
   (probabilities under --min-prob are dropped): a phone, "_" for nothing, or
   two phones joined by "+" ("k+s").

Also writes, on request, the held-out words (--held-out: every word whose
CRC-32 is 0 modulo 50 is kept out of the training and written as
"word ph ph ...") and the alignments (--alignments: "word out out ...").
With --phones (a phone set text: "symbol category" lines), words with a phone
outside the set are left out, with a warning. The lexicon's phones are those
of the engine's English set as they stand: no phone is renamed.

Tables are written packed (the engine's built-in form, see pack_table.py) or,
for a file name ending in ".txt", in the text form that pack_table.py packs.
The output depends only on the input and the options.

Usage: g2p_table.py LEXICON TABLE [--phones FILE] [--held-out FILE]
                    [--alignments FILE] [--min-gain G] [--min-prob P]
"""
import argparse
import math
import os
import re
import sys
import zlib
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_table import pack  # noqa: E402

VOWELS = "aa ae ah ao aw ax ay eh er ey ih iy ow oy uh uw"

# What each letter may emit: phones, "_" (nothing) and pairs "p+q".
ALLOWED = {
    "a": VOWELS + " _ y+ax w+aa y+aa w+ax",
    "b": "b p _",
    "c": "k s sh ch z _ k+s k+sh t+s",
    "d": "d t jh dh _",
    "e": VOWELS + " _ y y+uw y+ax ih+y",
    "f": "f v _",
    "g": "g jh zh k f _ g+z",
    "h": "hh f th _",
    "i": VOWELS + " _ y y+ax ay+ax y+uw",
    "j": "jh y hh zh ch _",
    "k": "k _",
    "l": "l _ ax+l y",
    "m": "m n _ ax+m",
    "n": "n ng _ ax+n y",
    "o": VOWELS + " _ w w+ah w+aa ax+w",
    "p": "p f _",
    "q": "k _ k+w",
    "r": "r er _ ax+r",
    "s": "s z sh zh _ z+ax",
    "t": "t th dh ch sh zh d _ t+s",
    "u": VOWELS + " _ w ax+w uw+w y+uw y+ax y+uh y+er y+ah w+ih w+eh w+ax w+aa w+ey w+iy w+ay",
    "v": "v f _",
    "w": VOWELS + " w v f _",
    "x": "k+s g+z k+sh g+zh z s k sh _",
    "y": VOWELS + " y _ w+ay",
    "z": "z s zh t+s _",
}

# Windows (letters left, letters right) from the smallest to the largest; the
# decoder tries them from the largest down.
BACKOFF = [(0, 0), (0, 1), (1, 1), (1, 2), (2, 2), (2, 3), (3, 3), (3, 4), (4, 4)]
PAD = max(max(w) for w in BACKOFF)
# Beyond the ends of a word ("#" would start a comment line in the text form).
EDGE = "."

LINE = re.compile(r'^\("([^"]*)" \S+ (.*)\)\s*$')
EM_ROUNDS = 4
SHORT = 5


def read_lexicon(path):
    """(word, phones) for the first entry of each a-z word, in file order."""
    seen = set()
    out = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            word = m.group(1).lower()
            if not word or not word.isascii() or not word.isalpha() or word in seen:
                continue
            seen.add(word)
            phones = re.findall(r"[a-z]+", m.group(2))
            if phones:
                out.append((word, phones))
    return out


def held_out(word):
    return zlib.crc32(word.encode()) % 50 == 0


def allowed_outputs():
    return {letter: sorted(set(outs.split())) for letter, outs in ALLOWED.items()}


def align_word(word, phones, logp):
    """Best split of phones over the letters (list of outputs) or None.

    logp[letter] maps an output to its log probability. Ties go to the path
    found first (fewer phones for earlier letters)."""
    n, m = len(word), len(phones)
    NEG = -1e300
    best = [[NEG] * (m + 1) for _ in range(n + 1)]
    back = [[None] * (m + 1) for _ in range(n + 1)]
    best[0][0] = 0.0
    for i, letter in enumerate(word):
        table = logp[letter]
        row, nxt, nback = best[i], best[i + 1], back[i + 1]
        eps = table.get("_")
        for j in range(m + 1):
            s = row[j]
            if s == NEG:
                continue
            if eps is not None and s + eps > nxt[j]:
                nxt[j] = s + eps
                nback[j] = (j, "_")
            if j < m:
                out = phones[j]
                v = table.get(out)
                if v is not None and s + v > nxt[j + 1]:
                    nxt[j + 1] = s + v
                    nback[j + 1] = (j, out)
                if j + 1 < m:
                    out = phones[j] + "+" + phones[j + 1]
                    v = table.get(out)
                    if v is not None and s + v > nxt[j + 2]:
                        nxt[j + 2] = s + v
                        nback[j + 2] = (j, out)
    if best[n][m] == NEG:
        return None
    outs = []
    j = m
    for i in range(n, 0, -1):
        j, out = back[i][j]
        outs.append(out)
    outs.reverse()
    return outs


def align(lexicon):
    """Hard EM over the allowed outputs; the alignments (None = unexplained)."""
    allowed = allowed_outputs()
    # Start: one phone is likelier than nothing, which is likelier than two.
    logp = {}
    for letter, outs in allowed.items():
        w = {o: (0.5 if o == "_" else 0.1 if "+" in o else 1.0) for o in outs}
        total = sum(w.values())
        logp[letter] = {o: math.log(v / total) for o, v in w.items()}
    # The early rounds only estimate about a thousand probabilities: a
    # eighth of the words is plenty; the last round aligns every word.
    sample = lexicon[::8]
    for _ in range(EM_ROUNDS - 1):
        logp = estimate(sample, [align_word(w, p, logp) for w, p in sample], allowed)
    return [align_word(w, p, logp) for w, p in lexicon]


def estimate(lexicon, alignments, allowed):
    """Log probabilities of the outputs of each letter (counts plus 0.1)."""
    counts = {letter: dict.fromkeys(outs, 0.1) for letter, outs in allowed.items()}
    for (word, _), outs in zip(lexicon, alignments):
        if outs is None:
            continue
        for letter, out in zip(word, outs):
            counts[letter][out] += 1
    logp = {}
    for letter, c in counts.items():
        total = sum(c.values())
        logp[letter] = {o: math.log(v / total) for o, v in c.items()}
    return logp


def count_windows(lexicon, alignments, min_gain):
    """counts[level][letters] = {output: count} for the windows seen at least
    as often as the gain they need (see select_windows): a rarer one cannot
    be kept, nor can any larger window inside it."""
    slices = []
    for (word, _), outs in zip(lexicon, alignments):
        if outs is None:
            continue
        padded = EDGE * PAD + word + EDGE * PAD
        slices += [padded[k - PAD:k + PAD + 1] + out for k, out in enumerate(outs, PAD)]
    width = 2 * PAD + 1
    counts = []
    for level, (left, right) in enumerate(BACKOFF):
        # Counted by the C loop of Counter: the windows, then the windows and
        # outputs of the letters in frequent windows. The larger windows
        # after this level only look at those letters.
        a, b = PAD - left, PAD + right + 1
        if needed_gain(level, min_gain) > 1:
            totals = Counter(s[a:b] for s in slices)
            frequent = {w for w, c in totals.items() if c >= needed_gain(level, min_gain)}
            slices = [s for s in slices if s[a:b] in frequent]
        level_counts = {}
        for key, c in Counter(s[a:b] + s[width:] for s in slices).items():
            level_counts.setdefault(key[:b - a], {})[key[b - a:]] = c
        counts.append(level_counts)
    return counts


def needed_gain(level, min_gain):
    """Windows of up to SHORT letters are kept for a gain of one letter (they
    generalise); larger ones need min_gain."""
    left, right = BACKOFF[level]
    return 1 if left + right + 1 <= SHORT else min_gain


def window_name(letters, left):
    """The letters with the middle one in upper case."""
    return letters[:left] + letters[left].upper() + letters[left + 1:]


def best_output(dist):
    """The output with the largest count; ties to the smaller name."""
    return min(dist.items(), key=lambda kv: (-kv[1], kv[0]))[0]


def select_windows(counts, min_gain):
    """The kept windows: {name: distribution} (windows named by
    window_name).

    A window that is seen fewer than min_gain times cannot gain min_gain, nor
    can any larger window inside it, so count_windows may leave them out."""
    kept = {}
    best = {}
    # effective[level][letters]: the kept window the decoder would use.
    effective = [{} for _ in BACKOFF]
    for level, (left, right) in enumerate(BACKOFF):
        pl, pr = BACKOFF[level - 1] if level else (0, 0)
        for letters, dist in counts[level].items():
            mine = best_output(dist)
            if level == 0:
                fallback = None
            else:
                # the window one level down inside this one, and the kept
                # window the decoder would use in its place
                fallback = effective[level - 1][letters[left - pl:left + 1 + pr]]
                theirs = best[fallback]
            if fallback is None or (mine != theirs and dist[mine] - dist.get(theirs, 0)
                                    >= needed_gain(level, min_gain)):
                key = window_name(letters, left)
                kept[key] = dist
                best[key] = mine
                fallback = key
            effective[level][letters] = fallback
    return kept


def table_text(kept, min_prob):
    lines = []
    for name in sorted(kept, key=lambda n: (len(n), n)):
        dist = kept[name]
        total = sum(dist.values())
        items = sorted(dist.items(), key=lambda kv: (-kv[1], kv[0]))
        fields = [name]
        for out, c in items:
            p = c / total
            if p >= min_prob or out == items[0][0]:
                fields += [out, "%.4g" % p]
        lines.append(" ".join(fields))
    return "\n".join(lines) + "\n"


def write_table(path, text):
    if path.endswith(".txt"):
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    else:
        with open(path, "wb") as f:
            f.write(pack(text.encode("ascii")))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("lexicon")
    ap.add_argument("table")
    ap.add_argument("--phones")
    ap.add_argument("--held-out")
    ap.add_argument("--alignments")
    ap.add_argument("--min-gain", type=float, default=2)
    ap.add_argument("--min-prob", type=float, default=0.05)
    args = ap.parse_args()

    lexicon = read_lexicon(args.lexicon)
    if args.phones:
        with open(args.phones, encoding="ascii") as f:
            phone_set = {line.split()[0] for line in f if line.strip()}
        unknown = sorted({p for _, ph in lexicon for p in ph} - phone_set)
        if unknown:
            print("g2p_table: warning: words with phones outside the set left out: "
                  + " ".join(unknown), file=sys.stderr)
            lexicon = [(w, ph) for w, ph in lexicon if phone_set.issuperset(ph)]
    test = [(w, p) for w, p in lexicon if held_out(w)]
    train = [(w, p) for w, p in lexicon if not held_out(w)]
    alignments = align(train)
    kept = select_windows(count_windows(train, alignments, args.min_gain), args.min_gain)
    write_table(args.table, table_text(kept, args.min_prob))
    if args.held_out:
        with open(args.held_out, "w", encoding="ascii", newline="\n") as f:
            for w, p in test:
                f.write(w + " " + " ".join(p) + "\n")
    if args.alignments:
        with open(args.alignments, "w", encoding="ascii", newline="\n") as f:
            for (w, _), outs in zip(train, alignments):
                f.write(w + " " + (" ".join(outs) if outs else "-") + "\n")
    unaligned = sum(1 for a in alignments if a is None)
    print("g2p_table: %d words (%d held out, %d not aligned), %d windows"
          % (len(lexicon), len(test), unaligned, len(kept)), file=sys.stderr)


if __name__ == "__main__":
    main()
