#!/usr/bin/python3
"""Builds the language-data folder ("lang-data") that the front-end script reads.

Sources:
  festlex-cmu   /usr/share/festival/dicts/cmu/cmudict-0.4.out  -> cmudict-07b.txt
  edict         /usr/share/edict/edict (EUC-JP)               -> edict.txt
  unicode-data  /usr/share/unicode/Unihan_Readings.txt.bz2    -> cedict.txt
  tools/langdata/japanese-*.txt (hand-written, checked, copied as they are)
  tools/langdata/<language>-<phoneme set>.txt (the phoneme viewer's tables,
                  hand-written, checked against the phone sets, copied)
  rules below                                                  -> mandarin-pinyin-c-dict.txt,
                                                                  mandarin-xsampa-dict.txt
The phone sets and the pinyin_c -> X-SAMPA mapping come from embedded/resources.

Every file is written through a temporary file and a rename, and only when its
content changed, so a second run leaves the folder untouched. The output is
fixed by the inputs (source order, no time stamps). See docs/language-data.md.

Standard library only; run with /usr/bin/python3.
"""

import argparse
import bz2
import os
import re
import sys
import tempfile
import unicodedata

PROG = "build_lang_data"
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

DEFAULT_CMUDICT = "/usr/share/festival/dicts/cmu/cmudict-0.4.out"
DEFAULT_EDICT = "/usr/share/edict/edict"
DEFAULT_UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"

JAPANESE_TABLES = (
    "japanese-hira2romaji-dict.txt",
    "japanese-kata2romaji-dict.txt",
    "japanese-sute2romaji-dict.txt",
    "japanese-romaji-dict.txt",
)

# The phoneme tables of the editor's phoneme viewer (hand-written, one per
# language and phoneme set of a shipped voice) and the phone set each lists.
PHONEME_TABLES = {
    "english-arpabet.txt": "english_arpabet_phones.txt",
    "japanese-romaji.txt": "japanese_romaji_phones.txt",
    "mandarin-xsampa.txt": "mandarin_xsampa_phones.txt",
}


class BuildError(Exception):
    """A failure reported as one line on stderr."""


# ---------------------------------------------------------------------------
# Small helpers


def read_phone_set(path):
    """Phone set text: "symbol category" per line -> {symbol: category}."""
    phones = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2:
                phones[fields[0]] = fields[1]
    if not phones:
        raise BuildError("%s: no phone symbols" % path)
    return phones


def read_mapping(path):
    """Mapping text: "left symbols,right symbols" per line, in block order."""
    rules = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            left, sep, right = line.partition(",")
            if not sep:
                raise BuildError("%s: line without comma: %r" % (path, line))
            rules.append((tuple(left.split()), right.split()))
    return rules


def render(header, entries):
    """The text of a dictionary file: comment header, then "key value..." lines."""
    out = ["# " + h + "\n" for h in header]
    out.extend(key + " " + " ".join(values) + "\n" for key, values in entries)
    return "".join(out).encode("utf-8")


def write_if_changed(path, data):
    """Writes data to path through a temporary file and a rename, unless the
    file already holds exactly data. Returns True when the file was written."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    return True


# ---------------------------------------------------------------------------
# English: the syllabified CMU lexicon of festlex-cmu

# Phones of the lexicon that are written differently in the ARPAbet set. The
# Debian lexicon uses the set's own spelling for every phone today; an entry
# here is the place for a future difference.
ENGLISH_PHONE_MAP = {}

CMU_LINE = re.compile(r'^\("((?:[^"\\]|\\.)*)"\s+\S+\s+(\(.*\))\)\s*$')
CMU_SYLLABLE = re.compile(r"\(\(([^()]*)\)\s*\d+\)")
CMU_WORD = re.compile(r"^[a-z0-9'.\-]+$")


def merge_vowelless(syllables, phones):
    """Joins each syllable without a vowel to the next one (the last one to
    the one before): the lexicon has a few, such as blouin = (b l) (w iy n),
    and a sung syllable needs a nucleus. Returns the number joined."""
    def has_vowel(syl):
        return any(phones[p] in ("vowel", "diphthong") for p in syl)
    joined = 0
    i = 0
    while len(syllables) > 1 and i < len(syllables):
        if has_vowel(syllables[i]):
            i += 1
        elif i + 1 < len(syllables):
            syllables[i + 1] = syllables[i] + syllables[i + 1]
            del syllables[i]
            joined += 1
        else:
            syllables[i - 1] = syllables[i - 1] + syllables[i]
            del syllables[i]
            joined += 1
    return joined


def build_english(path, phones, stats):
    entries = []
    seen = set()
    skipped_chars = unmapped = malformed = merged = 0
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = CMU_LINE.match(line)
            if not m:
                if line.startswith("("):
                    malformed += 1
                continue
            word = m.group(1).lower()
            if word in seen:
                continue  # the first entry of a word wins
            if not CMU_WORD.match(word) or word == "-":
                skipped_chars += 1
                continue
            seen.add(word)
            syllables = []
            ok = True
            for syl in CMU_SYLLABLE.findall(m.group(2)):
                syl_phones = []
                for p in syl.split():
                    p = p.rstrip("0123456789")
                    p = ENGLISH_PHONE_MAP.get(p, p)
                    if p not in phones or phones[p] == "silence":
                        ok = False
                        break
                    syl_phones.append(p)
                if not ok:
                    break
                if syl_phones:
                    syllables.append(syl_phones)
            if not ok or not syllables:
                unmapped += 1
                continue
            merged += merge_vowelless(syllables, phones)
            out = []
            for syl in syllables:
                if out:
                    out.append("-")
                out.extend(syl)
            entries.append((word, out))
    if not entries:
        raise BuildError("%s: no lexicon entries found" % path)
    stats.append("cmudict-07b.txt: %d words (skipped: %d with other characters, "
                 "%d with unmapped phones, %d malformed; %d vowelless syllables merged)"
                 % (len(entries), skipped_chars, unmapped, malformed, merged))
    return render(["English words and their ARPAbet phonemes, syllables separated by \"-\".",
                   "Generated by tools/langdata/build_lang_data.py from festlex-cmu."], entries)


# ---------------------------------------------------------------------------
# Japanese: edict (EUC-JP)

EDICT_LINE = re.compile(r"^(\S+) \[([^\]]+)\] (/.*)$")
EDICT_TAGS = re.compile(r"^/((?:\([^)]*\)\s*)*)")
KATAKANA_TO_HIRAGANA = {cp: cp - 0x60 for cp in range(0x30A1, 0x30F7)}

# Tags of a first sense that make a reading a poor default: usually written in
# kana, archaic or obsolete, gendered or dialect speech, or only an affix.
EDICT_MARKED = {"uk", "arch", "ok", "obs", "obsc", "rare", "fem", "male", "sl", "vulg", "derog"}
EDICT_AFFIXES = {"suf", "pref", "n-suf", "n-pref", "ctr"}


def edict_rank(gloss):
    """Sort key of one entry among those of its word: common words ("(P)")
    first, then readings whose first sense carries no marking tag; source
    order decides the rest."""
    common = "/(P)/" in gloss
    tags = set()
    m = EDICT_TAGS.match(gloss)
    for group in re.findall(r"\(([^)]*)\)", m.group(1) if m else ""):
        tags.update(t.strip() for t in group.split(","))
    tags.discard("")
    pos = {t for t in tags if not t.isdigit()}
    marked = bool(pos & EDICT_MARKED) or any(t.endswith("b:") for t in pos) \
        or (bool(pos) and pos <= EDICT_AFFIXES)
    return (0 if common else 1, 1 if marked else 0)


def is_reading_char(ch):
    return "\u3041" <= ch <= "\u3096" or ch == "\u30fc"


def build_edict(path, stats):
    with open(path, "rb") as f:
        raw = f.read()
    best = {}  # word -> (rank, line order, reading)
    order = []
    undecodable = other_chars = 0
    for n, bline in enumerate(raw.split(b"\n")):
        try:
            line = bline.decode("euc_jp")
        except UnicodeDecodeError:
            undecodable += 1
            continue
        m = EDICT_LINE.match(line)
        if not m:
            continue  # kana-only words carry no reading; the script reads kana directly
        reading = m.group(2).split(";")[0]
        reading = re.sub(r"\([^)]*\)", "", reading)
        reading = reading.translate(KATAKANA_TO_HIRAGANA).replace("\u30fb", "")
        if not reading or not all(is_reading_char(ch) for ch in reading):
            other_chars += 1
            continue
        rank = edict_rank(m.group(3))
        for word in m.group(1).split(";"):
            word = re.sub(r"\([^)]*\)", "", word)
            if not word or word.startswith("#"):
                continue  # a key starting with "#" would read as a comment
            if word not in best:
                order.append(word)
                best[word] = (rank, n, reading)
            elif rank < best[word][0]:
                best[word] = (rank, n, reading)
    if not order:
        raise BuildError("%s: no entries with a reading found" % path)
    entries = [(word, [best[word][2]]) for word in order]
    stats.append("edict.txt: %d words (skipped: %d undecodable lines, "
                 "%d readings with other characters)" % (len(entries), undecodable, other_chars))
    return render(["Japanese words and their readings in hiragana (common, untagged entries",
                   "first where a word has several).",
                   "Generated by tools/langdata/build_lang_data.py from edict."], entries)


# ---------------------------------------------------------------------------
# Japanese: the hand-written kana and romaji tables


def read_table(path, name):
    """Lines of a hand table as (line number, fields); duplicates are an error."""
    rows = []
    keys = set()
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0] in keys:
                raise BuildError("tools/langdata/%s: line %d: %s appears twice" % (name, n, fields[0]))
            keys.add(fields[0])
            rows.append((n, fields))
    if not rows:
        raise BuildError("tools/langdata/%s: empty table" % name)
    return rows


SMALL_KANA = set("ぁぃぅぇぉゃゅょゎゕゖァィゥェォャュョヮヵヶ")


def check_japanese_tables(tables, romaji_phones):
    """Checks the four hand tables against each other and the romaji phone set."""
    romaji = {}
    name = "japanese-romaji-dict.txt"
    for n, fields in read_table(tables[name], name):
        if len(fields) < 2:
            raise BuildError("tools/langdata/%s: line %d: no phonemes" % (name, n))
        for p in fields[1:]:
            if p not in romaji_phones or romaji_phones[p] == "silence":
                raise BuildError("tools/langdata/%s: line %d: %s is not a romaji phoneme" % (name, n, p))
        romaji[fields[0]] = fields[1:]
    ranges = {
        "japanese-hira2romaji-dict.txt": ("\u3041", "\u3096"),
        "japanese-kata2romaji-dict.txt": ("\u30a1", "\u30fa"),
        "japanese-sute2romaji-dict.txt": None,
    }
    for name, rng in ranges.items():
        for n, fields in read_table(tables[name], name):
            where = "tools/langdata/%s: line %d" % (name, n)
            if len(fields) != 2:
                raise BuildError("%s: want kana and romaji" % where)
            kana, value = fields
            if rng is None:
                if len(kana) != 1 or kana not in SMALL_KANA:
                    raise BuildError("%s: %s is not one small kana" % (where, kana))
            elif kana == "\u30fc":
                if value != "-":
                    raise BuildError("%s: the long-vowel mark maps to -" % where)
                continue
            else:
                if not all(rng[0] <= ch <= rng[1] for ch in kana) or not 1 <= len(kana) <= 2 \
                        or kana[0] in SMALL_KANA and kana not in ("っ", "ッ") \
                        or len(kana) == 2 and kana[1] not in SMALL_KANA:
                    raise BuildError("%s: %s is not one mora of this script" % (where, kana))
            if value not in romaji:
                raise BuildError("%s: %s is missing from japanese-romaji-dict.txt" % (where, value))


def check_phoneme_table(path, name, phones):
    """Checks a phoneme table against its phone set: "phoneme category
    examples...", each phoneme of the set once with the set's category, and
    examples whose sounding parts are closed between pairs of asterisks."""
    listed = set()
    for n, fields in read_table(path, name):
        where = "tools/langdata/%s: line %d" % (name, n)
        if len(fields) < 3:
            raise BuildError("%s: want a phoneme, its category and examples" % where)
        phoneme, category, examples = fields[0], fields[1], " ".join(fields[2:])
        if phoneme not in phones:
            raise BuildError("%s: %s is not in %s" % (where, phoneme, PHONEME_TABLES[name]))
        if category != phones[phoneme]:
            raise BuildError("%s: %s is a %s in %s" % (where, phoneme, phones[phoneme], PHONEME_TABLES[name]))
        if '"' in examples or examples.count("*") % 2:
            raise BuildError("%s: an example marks its sounding part with one asterisk "
                             "(or holds a double quote)" % where)
        if phones[phoneme] != "silence" and "*" not in examples:
            raise BuildError("%s: no example marks the sounding part of %s" % (where, phoneme))
        listed.add(phoneme)
    missing = [p for p in phones if p not in listed]
    if missing:
        raise BuildError("tools/langdata/%s: missing %s" % (name, " ".join(missing)))


# ---------------------------------------------------------------------------
# Mandarin: the syllable tables and Unihan kMandarin

# Every tone-less syllable, grouped by initial ("" = none). Besides the common
# syllables this holds the rare ones that Unihan uses as a first reading
# (biang, cei, den, din, fiao, kei, nou, nun, wong, ...).
SYLLABLES = {
    "": "a ai an ang ao e ei en eng er o ou",
    "y": "ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun",
    "w": "wa wai wan wang wei wen weng wo wong wu",
    "b": "ba bai ban bang bao bei ben beng bi bian biang biao bie bin bing bo bu",
    "p": "pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu",
    "m": "ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu",
    "f": "fa fan fang fei fen feng fiao fo fou fu",
    "d": "da dai dan dang dao de dei den deng di dia dian diao die din ding diu dong dou du "
         "duan dui dun duo",
    "t": "ta tai tan tang tao te tei teng ti tian tiao tie ting tong tou tu tuan tui tun tuo",
    "n": "na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nou nu "
         "nuan nun nuo nv nve",
    "l": "la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu "
         "luan lun luo lv lve",
    "g": "ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo",
    "k": "ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo",
    "h": "ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo",
    "j": "ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun",
    "q": "qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun",
    "x": "xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun",
    "zh": "zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan "
          "zhuang zhui zhun zhuo",
    "ch": "cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang "
          "chui chun chuo",
    "sh": "sha shai shan shang shao she shei shen sheng shi shou shu shua shuai shuan shuang "
          "shui shun shuo",
    "r": "ran rang rao re ren reng ri rong rou ru rua ruan rui run ruo",
    "z": "za zai zan zang zao ze zei zen zeng zi zong zou zu zuan zui zun zuo",
    "c": "ca cai can cang cao ce cei cen ceng ci cong cou cu cuan cui cun cuo",
    "s": "sa sai san sang sao se sen seng si song sou su suan sui sun suo",
}

INITIALS = ("zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g", "k", "h",
            "j", "q", "x", "r", "z", "c", "s", "y", "w")

# Spelled final -> pinyin_c final after an ordinary initial (or none).
FINALS = {
    "a": "a", "o": "o", "e": "e", "ai": "ai", "ei": "ei", "ao": "ao", "ou": "ou",
    "an": "an", "en": "en", "ang": "ang", "eng": "eng", "ong": "ong", "er": "er",
    "i": "i", "ia": "ia", "iao": "iao", "ie": "-e", "iu": "iou", "ian": "ian", "in": "in",
    "iang": "iang", "ing": "ing", "iong": "iong",
    "u": "u", "ua": "ua", "uo": "uo", "uai": "uai", "ui": "uei", "uan": "uan", "un": "uen",
    "uang": "uang",
    "v": "v", "ve": "ve",
}
# After j, q, x and y a written u is ü.
FINALS_U_UMLAUT = {"u": "v", "ue": "ve", "uan": "uan", "un": "uen"}
# After y the spelling drops the i of the final.
FINALS_Y = {"i": "i", "in": "in", "ing": "ing", "a": "a", "o": "o", "e": "-e", "ao": "ao",
            "ou": "ou", "an": "an", "ang": "ang", "ong": "ong"}
# After w the spelling drops the u of the final.
FINALS_W = {"u": "u", "a": "a", "o": "o", "ai": "ai", "ei": "ei", "an": "an", "en": "en",
            "ang": "ang", "eng": "eng", "ong": "ong"}
APICAL = ("zh", "ch", "sh", "r", "z", "c", "s")


def split_syllable(syllable):
    for ini in INITIALS:
        if syllable.startswith(ini) and len(syllable) > len(ini):
            return ini, syllable[len(ini):]
    return "", syllable


def pinyin_c(syllable):
    """Tone-less pinyin syllable -> its pinyin_c phonemes (initial, final)."""
    ini, fin = split_syllable(syllable)
    if ini in APICAL and fin == "i":
        final = "-i"
    elif ini in ("j", "q", "x", "y") and fin in FINALS_U_UMLAUT:
        final = FINALS_U_UMLAUT[fin]
    elif ini == "y":
        final = FINALS_Y.get(fin)
    elif ini == "w":
        final = FINALS_W.get(fin)
    else:
        final = FINALS.get(fin)
    if final is None:
        raise BuildError("no pinyin_c final for the syllable %s" % syllable)
    return ([ini] if ini else []) + [final]


def to_xsampa(phonemes, rules):
    """pinyin_c phonemes -> X-SAMPA by greedy longest match of the mapping's
    left sides (the first rule in block order wins among equal lengths).

    pinyin_c has no symbol of its own for the final "un" = ü + n after j, q
    and x: the dictionary writes it "uen" (as in yun = y uen), and the mapping
    spells it "un" in its rules for j, q and x; that spelling is used here."""
    seq = list(phonemes)
    if len(seq) == 2 and seq[0] in ("j", "q", "x") and seq[1] == "uen":
        seq[1] = "un"
    out = []
    i = 0
    while i < len(seq):
        best = None
        for left, right in rules:
            if tuple(seq[i:i + len(left)]) == left and (best is None or len(left) > len(best[0])):
                best = (left, right)
        if best is None:
            raise BuildError("the pinyin_c -> X-SAMPA mapping has no rule for %s" % seq[i])
        out.extend(best[1])
        i += len(best[0])
    return out


def build_mandarin_syllables(pinyin_phones, xsampa_phones, rules, stats):
    syllables = sorted({s for group in SYLLABLES.values() for s in group.split()})
    pc_entries = []
    xs_entries = []
    for s in syllables:
        pc = pinyin_c(s)
        xs = to_xsampa(pc, rules)
        for p in pc:
            if p not in pinyin_phones:
                raise BuildError("syllable %s: %s is not a pinyin_c phoneme" % (s, p))
        for p in xs:
            if p not in xsampa_phones:
                raise BuildError("syllable %s: %s is not an X-SAMPA phoneme" % (s, p))
        pc_entries.append((s, pc))
        xs_entries.append((s, xs))
    stats.append("mandarin-pinyin-c-dict.txt, mandarin-xsampa-dict.txt: %d syllables" % len(syllables))
    return (render(["Tone-less pinyin syllables and their pinyin_c phonemes (initial, final).",
                    "Generated by tools/langdata/build_lang_data.py."], pc_entries),
            render(["Tone-less pinyin syllables and their X-SAMPA phonemes.",
                    "Generated by tools/langdata/build_lang_data.py."], xs_entries),
            set(syllables))


TONE_MARKS = {"\u0304": "1", "\u0301": "2", "\u030c": "3", "\u0300": "4"}


def tone_numbered(reading):
    """"nǚ" -> "nv3", "zhōng" -> "zhong1", "le" -> "le5"; None when the
    reading holds anything else."""
    tone = "5"
    out = []
    for ch in unicodedata.normalize("NFD", reading.lower()):
        if ch in TONE_MARKS:
            tone = TONE_MARKS[ch]
        elif ch == "\u0308" and out and out[-1] == "u":
            out[-1] = "v"
        elif "a" <= ch <= "z":
            out.append(ch)
        else:
            return None
    return "".join(out), tone


def build_cedict(path, syllables, stats):
    if path.endswith(".bz2"):
        f = bz2.open(path, "rt", encoding="utf-8")
    else:
        f = open(path, encoding="utf-8")
    entries = []
    no_syllable = 0
    with f:
        for line in f:
            if "\tkMandarin\t" not in line:
                continue
            code, _, value = line.rstrip("\n").split("\t", 2)
            if not code.startswith("U+"):
                continue
            hanzi = chr(int(code[2:], 16))
            chosen = None
            for reading in value.split():
                r = tone_numbered(reading)
                if r and r[0] in syllables:
                    chosen = r[0] + r[1]
                    break
            if chosen is None:
                no_syllable += 1  # interjections such as m, n, hm, hng
                continue
            entries.append((hanzi, [chosen]))
    if not entries:
        raise BuildError("%s: no kMandarin readings found" % path)
    stats.append("cedict.txt: %d characters (skipped: %d without a syllable of the table)"
                 % (len(entries), no_syllable))
    return render(["Chinese characters and their most common reading, tone-numbered pinyin.",
                   "Generated by tools/langdata/build_lang_data.py from unicode-data (Unihan kMandarin)."],
                  entries)


# ---------------------------------------------------------------------------


def main(argv):
    ap = argparse.ArgumentParser(description="Builds the lang-data folder from Debian packages.")
    ap.add_argument("--out", required=True, help="the lang-data folder to write")
    ap.add_argument("--cmudict", default=DEFAULT_CMUDICT, help="festlex-cmu's syllabified lexicon")
    ap.add_argument("--edict", default=DEFAULT_EDICT, help="edict's EUC-JP dictionary")
    ap.add_argument("--unihan", default=DEFAULT_UNIHAN, help="unicode-data's Unihan_Readings.txt(.bz2)")
    ap.add_argument("--tables", default=HERE,
                    help="folder of the hand-written Japanese tables and phoneme tables")
    ap.add_argument("--resources", default=os.path.join(REPO, "embedded", "resources"),
                    help="folder of the phone sets and the pinyin_c -> X-SAMPA mapping")
    ap.add_argument("--quiet", action="store_true", help="print nothing on success")
    args = ap.parse_args(argv)

    for path, package in ((args.cmudict, "festlex-cmu"), (args.edict, "edict"),
                          (args.unihan, "unicode-data")):
        if not os.path.isfile(path):
            raise BuildError("missing %s: install the Debian package %s (bash tools/setup.sh)"
                             % (path, package))
    tables = {name: os.path.join(args.tables, name) for name in JAPANESE_TABLES + tuple(PHONEME_TABLES)}
    res = {name: os.path.join(args.resources, name) for name in (
        "english_arpabet_phones.txt", "japanese_romaji_phones.txt",
        "mandarin_pinyin_c_phones.txt", "mandarin_xsampa_phones.txt",
        "mandarin_pinyin_c_to_xsampa.txt")}
    for path in list(tables.values()) + list(res.values()):
        if not os.path.isfile(path):
            raise BuildError("missing %s (part of the repository)" % path)

    stats = []
    outputs = {}
    outputs["cmudict-07b.txt"] = build_english(
        args.cmudict, read_phone_set(res["english_arpabet_phones.txt"]), stats)
    outputs["edict.txt"] = build_edict(args.edict, stats)
    check_japanese_tables(tables, read_phone_set(res["japanese_romaji_phones.txt"]))
    for name in JAPANESE_TABLES:
        with open(tables[name], "rb") as f:
            outputs[name] = f.read()
    for name, phone_set in PHONEME_TABLES.items():
        check_phoneme_table(tables[name], name, read_phone_set(os.path.join(args.resources, phone_set)))
        with open(tables[name], "rb") as f:
            outputs[name] = f.read()
    pc, xs, syllables = build_mandarin_syllables(
        read_phone_set(res["mandarin_pinyin_c_phones.txt"]),
        read_phone_set(res["mandarin_xsampa_phones.txt"]),
        read_mapping(res["mandarin_pinyin_c_to_xsampa.txt"]), stats)
    outputs["mandarin-pinyin-c-dict.txt"] = pc
    outputs["mandarin-xsampa-dict.txt"] = xs
    outputs["cedict.txt"] = build_cedict(args.unihan, syllables, stats)

    os.makedirs(args.out, exist_ok=True)
    written = [name for name in sorted(outputs)
               if write_if_changed(os.path.join(args.out, name), outputs[name])]
    if not args.quiet:
        for line in stats:
            print("%s: %s" % (PROG, line))
        print("%s: %s: %s" % (PROG, args.out,
                              "wrote " + ", ".join(written) if written else "up to date"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except BuildError as e:
        print("%s: %s" % (PROG, e), file=sys.stderr)
        sys.exit(1)
    except OSError as e:
        print("%s: %s" % (PROG, e), file=sys.stderr)
        sys.exit(1)
