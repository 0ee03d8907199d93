/* phonetable.cpp: the phoneme targets of the demo voices. */
#include "phonetable.h"

#include <cmath>
#include <initializer_list>
#include <map>

// One bandwidth per formant, indexed like Formants::f (F1 first). They do not depend on the
// phoneme, so every target in the tables below is used with the same four.
const float kFormantBandwidths[4] = {90.0f, 110.0f, 170.0f, 250.0f};

namespace {

// Marks a level that is absent (no voicing, or no noise). It is negative infinity rather than a
// very low number, so a user can test for it with isinf.
const float kNone = -INFINITY;

// Only three formants differ between most targets, so F4 defaults to 4300 Hz; fm(310, 2790, 3310)
// gives {310, 2790, 3310, 4300}.
Formants fm(float f1, float f2, float f3, float f4 = 4300.0f)
{
    return Formants{{f1, f2, f3, f4}};
}

// Gives every field a value, so each constructor below sets only what differs. Both levels start
// at kNone, so a phoneme that never sets voice_db or noise_db has no voicing or noise. The place
// stays Own until burst or placed changes it. The offglide is zeroed and stays unused while
// has_offglide is false.
PhoneSpec base(const char *name, PhoneKind kind)
{
    PhoneSpec p;
    p.name = name;
    p.kind = kind;
    p.voice_db = kNone;
    p.noise_fc = 0.0f;
    p.noise_oct = 1.0f;
    p.noise_db = kNone;
    p.closure = 0.0f;
    p.release = 0.0f;
    p.aspiration = 0.0f;
    p.body = 0.0f;
    p.nasal = false;
    p.coda = false;
    p.place = Place::Own;
    p.noise_top = 11000.0f;
    p.has_offglide = false;
    p.offglide = fm(0, 0, 0, 0);
    return p;
}

/* Vowels: steady; diphthongs: a glide through two or three targets. */
PhoneSpec V(const char *name, Formants a)
{
    // A vowel has full voicing (0 dB) and a 0.48 s body. D and D3 build on this, so diphthongs
    // keep the same level and body and only gain targets.
    PhoneSpec p = base(name, PhoneKind::Vowel);
    p.targets = {a};
    p.voice_db = 0.0f;
    p.body = 0.48f;
    return p;
}
PhoneSpec D(const char *name, Formants a, Formants b)
{
    // Targets are kept in glide order, so the first argument is where the diphthong starts.
    PhoneSpec p = V(name, a);
    p.targets.push_back(b);
    return p;
}
PhoneSpec D3(const char *name, Formants a, Formants b, Formants c)
{
    PhoneSpec p = D(name, a, b);
    p.targets.push_back(c);
    return p;
}
/* A vowel-like coda (the i-glide, the r-colouring): shorter and weaker. */
PhoneSpec Coda(const char *name, Formants a)
{
    // Reuses V and then weakens it: 3 dB quieter and a 0.10 s body. Its kind becomes Sonorant, so
    // checks for PhoneKind::Vowel no longer treat it as a vowel.
    PhoneSpec p = V(name, a);
    p.kind = PhoneKind::Sonorant;
    p.voice_db = -3.0f;
    p.body = 0.10f;
    p.coda = true;
    return p;
}

/* Sonorant consonants. */
PhoneSpec Nasal(const char *name, Formants a, float body = 0.07f)
{
    // Nasals are 5 dB below a vowel and count as codas by default. NasalGlide and codas_only may
    // clear that flag. The body can be longer, as for the Japanese moraic N at 0.20 s.
    PhoneSpec p = base(name, PhoneKind::Sonorant);
    p.targets = {a};
    p.voice_db = -5.0f;
    p.nasal = true;
    p.coda = true;
    p.body = body;
    return p;
}
PhoneSpec Liquid(const char *name, Formants a, float db = -1.0f, float body = 0.07f)
{
    PhoneSpec p = base(name, PhoneKind::Sonorant);
    p.targets = {a};
    p.voice_db = db;
    p.body = body;
    p.coda = true;
    return p;
}
PhoneSpec Glide(const char *name, Formants a)
{
    // A glide is a full-level liquid with a 0.06 s body that never closes a syllable.
    PhoneSpec p = Liquid(name, a, 0.0f, 0.06f);
    p.coda = false;
    return p;
}
/* Liquid or glide moving into a second target (Japanese ry). */
PhoneSpec Liquid2(const char *name, Formants a, Formants b)
{
    // Two targets make it glide like a diphthong; the coda flag is cleared because it opens
    // syllables.
    PhoneSpec p = Liquid(name, a, -1.0f, 0.08f);
    p.targets.push_back(b);
    p.coda = false;
    return p;
}

/* Fricatives: noise peak fc over oct octaves at noise_db; voiced ones
 * carry a weak murmur with low formants. */
PhoneSpec Fric(const char *name, float fc, float oct, float db, bool voiced, float len = 0.10f)
{
    // Voiced fricatives get noise 6 dB weaker and 80% of the length. For example, z with db 0 and
    // len 0.10 gets noise -6 dB and release 0.08 s. They also get a -14 dB murmur on one low
    // target; unvoiced ones keep no targets at all.
    PhoneSpec p = base(name, PhoneKind::Fricative);
    p.noise_fc = fc;
    p.noise_oct = oct;
    p.noise_db = voiced ? db - 6.0f : db;
    p.release = voiced ? len * 0.8f : len;
    if (voiced) {
        p.voice_db = -14.0f;
        p.targets = {fm(300, 1400, 2600)};
    }
    return p;
}

/* Burst spectra by place of articulation. */
const Place Labial = Place::Labial, Alveolar = Place::Alveolar, Velar = Place::Velar, Palatal = Place::Palatal;
// Sets both the place and the burst spectrum. The default branch covers Alveolar and any other
// place passed in. A labial burst is broad and weak (1200 Hz over 3 octaves at -10 dB); the other
// places are peaked at -2 dB.
void burst(PhoneSpec &p, Place place)
{
    p.place = place;
    switch (place) {
    case Place::Labial: p.noise_fc = 1200.0f; p.noise_oct = 3.0f; p.noise_db = -10.0f; break;
    case Place::Velar: p.noise_fc = 2200.0f; p.noise_oct = 1.0f; p.noise_db = -2.0f; break;
    case Place::Palatal: p.noise_fc = 3300.0f; p.noise_oct = 1.2f; p.noise_db = -2.0f; break;
    default: p.noise_fc = 4500.0f; p.noise_oct = 1.6f; p.noise_db = -2.0f; break;
    }
}

/* Stops: closure, burst of 12 ms, aspiration; voiced ones with a voice bar
 * during the closure. */
PhoneSpec Stop(const char *name, Place place, bool voiced, float asp)
{
    // burst must run first, because the voiced branch lowers the noise level that burst has just
    // set. A voiced alveolar goes from -2 to -8 dB; a voiced labial goes from -10 to -16 dB.
    // Voiced closures are 10 ms shorter than voiceless ones.
    PhoneSpec p = base(name, PhoneKind::Stop);
    burst(p, place);
    p.closure = voiced ? 0.045f : 0.055f;
    p.release = 0.012f;
    p.aspiration = asp;
    if (voiced) {
        p.voice_db = -22.0f;
        p.targets = {fm(250, 1000, 2500)};
        p.noise_db -= 6.0f;
    }
    return p;
}
PhoneSpec StopGlide(const char *name, Place place, bool voiced, float asp, Formants glide)
{
    // Resets the place to Own after Stop has set it. The burst spectrum of the given place stays,
    // but the header takes the locus of an Own stop from its own formant targets.
    PhoneSpec p = Stop(name, place, voiced, asp);
    p.place = Place::Own;
    p.has_offglide = true;
    p.offglide = glide;
    return p;
}
/* Nasal onset with a glide after it (Japanese my, ny). */
PhoneSpec NasalGlide(const char *name, Formants a, Formants glide)
{
    // Shorter than a plain nasal (0.06 s) and not a coda, because it opens a syllable and moves
    // into the glide.
    PhoneSpec p = Nasal(name, a, 0.06f);
    p.coda = false;
    p.has_offglide = true;
    p.offglide = glide;
    return p;
}

/* Affricates: a closure, then frication at the fricative's spectrum. */
PhoneSpec Affr(const char *name, float fc, float oct, float db, bool voiced, float fric, float asp = 0.0f)
{
    // Voiced affricates lose 5 dB of noise, one less than voiced fricatives. The closure is always
    // 45 ms, whether voiced or not.
    PhoneSpec p = base(name, PhoneKind::Affricate);
    p.noise_fc = fc;
    p.noise_oct = oct;
    p.noise_db = voiced ? db - 5.0f : db;
    p.closure = 0.045f;
    p.release = fric;
    p.aspiration = asp;
    if (voiced) {
        p.voice_db = -18.0f;
        p.targets = {fm(280, 1600, 2600)};
    }
    return p;
}

PhoneSpec Asp(const char *name, float db = -2.0f, float len = 0.08f)
{
    // noise_fc stays 0, so the header's rule applies and the noise takes its shape from the
    // formants. The default target equals AX, a neutral tract.
    PhoneSpec p = base(name, PhoneKind::Aspirate);
    p.noise_db = db;
    p.release = len;
    p.targets = {fm(550, 1650, 2750)};
    return p;
}
/* A breathy fricative shaped like the palatal glide (Japanese hy, Mandarin x). */
PhoneSpec AspShaped(const char *name, Formants a, float db, float len)
{
    // Keeps the level and length of Asp but replaces the neutral target, so the breath is shaped
    // like the given formants.
    PhoneSpec p = Asp(name, db, len);
    p.targets = {a};
    return p;
}

PhoneSpec Flap(const char *name, Formants a)
{
    // A flap is 10 dB weaker than a vowel and lasts 30 ms.
    PhoneSpec p = base(name, PhoneKind::Flap);
    p.targets = {a};
    p.voice_db = -10.0f;
    p.body = 0.03f;
    return p;
}
PhoneSpec Clos(const char *name, float len)
{
    // Only a closure length is set; without voicing or noise, it is timed silence.
    PhoneSpec p = base(name, PhoneKind::Closure);
    p.closure = len;
    return p;
}
PhoneSpec Sil(const char *name)
{
    // Both pause names get a 0.20 s body of silence.
    PhoneSpec p = base(name, PhoneKind::Silence);
    p.body = 0.20f;
    return p;
}

/* Formant targets shared by the sets (adult female averages). */
const Formants IY = fm(310, 2790, 3310), IH = fm(430, 2480, 3070), EH = fm(610, 2330, 2990),
               AE = fm(860, 2050, 2850), AH = fm(760, 1400, 2780), AA = fm(850, 1220, 2810),
               AO = fm(590, 920, 2710), UH = fm(470, 1160, 2680), UW = fm(370, 950, 2670),
               ER = fm(500, 1640, 1960), AX = fm(550, 1650, 2750), OW = fm(540, 980, 2700),
               EY = fm(480, 2450, 3050);
// Shared by the glides and by the offglides of stops and nasals, so y, ky and ny aim at the same
// formants.
const Formants GLIDE_Y = fm(300, 2600, 3200), GLIDE_W = fm(330, 720, 2450);
// The nasal murmurs share a low F1 of 280 Hz and differ in F2 and F3 by place.
const Formants NAS_M = fm(280, 1150, 2350), NAS_N = fm(280, 1650, 2650), NAS_NG = fm(280, 2050, 2700);

/* Places and noise ceilings of the consonants that their constructors
 * leave open. */
struct PlaceOf {
    const char *name;
    Place place;
    float noise_top; /* 0: as made */
};
// The vector is taken by value and returned changed. Each phoneme is matched by name against every
// entry; a name absent from places keeps what its constructor set, an entry naming no phoneme does
// nothing, and of duplicates the last wins.
std::vector<PhoneSpec> placed(std::vector<PhoneSpec> v, std::initializer_list<PlaceOf> places)
{
    for (PhoneSpec &p : v)
        for (const PlaceOf &q : places)
            if (p.name == q.name) {
                // This overrides the place burst gave. For example, English dx is a flap with
                // place Own until it is set to Alveolar here.
                p.place = q.place;
                // A noise_top of 0 leaves the constructor's 11000 Hz in place. For example, s
                // rises to 12500 Hz, while f and th fall to 9000 Hz.
                if (q.noise_top > 0.0f) p.noise_top = q.noise_top;
            }
    return v;
}

/* Every consonant closes English syllables but h, the glides, the glottal
 * stop and the onset clusters. */
std::vector<PhoneSpec> english_codas(std::vector<PhoneSpec> v)
{
    for (PhoneSpec &p : v) {
        // Closure phonemes such as q are left out along with vowels and silences. Sonorants built
        // as codas keep true; what this adds are the obstruents and the flap.
        const bool consonant = p.kind != PhoneKind::Vowel && p.kind != PhoneKind::Silence && p.kind != PhoneKind::Closure;
        if (consonant && p.name != "hh" && p.name != "w" && p.name != "y" && p.name != "dr" && p.name != "tr")
            p.coda = true;
    }
    return v;
}

const Place Dental = Place::Dental, Labiodental = Place::Labiodental, Postalveolar = Place::Postalveolar,
            Retroflex = Place::Retroflex, Glottal = Place::Glottal;

std::vector<PhoneSpec> english()
{
    // placed runs first and english_codas second; they touch different fields, so the order does
    // not change the result.
    return english_codas(placed({
        V("aa", AA), V("ae", AE), V("ah", AH), V("ao", AO),
        D("aw", AA, UH), V("ax", AX), D("ay", AA, IH),
        Stop("b", Labial, true, 0.005f), Affr("ch", 3300, 1.2f, -1.0f, false, 0.07f),
        Stop("d", Alveolar, true, 0.005f), Flap("dx", fm(450, 1650, 2700)),
        Affr("dr", 2800, 1.2f, -4.0f, true, 0.05f), Fric("dh", 4500, 3.0f, -22.0f, true, 0.06f),
        V("eh", EH), V("er", ER), D("ey", EH, IY), Fric("f", 4000, 3.5f, -20.0f, false),
        Stop("g", Velar, true, 0.005f), Asp("hh"), V("ih", IH), V("iy", IY),
        Affr("jh", 3300, 1.2f, -1.0f, true, 0.06f), Stop("k", Velar, false, 0.05f),
        Liquid("l", fm(380, 1250, 2900)), Nasal("m", NAS_M), Nasal("n", NAS_N), Nasal("ng", NAS_NG),
        D("ow", OW, fm(420, 900, 2650)), D("oy", AO, IY), Stop("p", Labial, false, 0.05f),
        Clos("q", 0.04f), Liquid("r", fm(360, 1250, 1650)), Fric("s", 7000, 1.2f, 0.0f, false),
        Fric("sh", 3300, 1.2f, -1.0f, false), Stop("t", Alveolar, false, 0.05f),
        Affr("tr", 2800, 1.2f, -3.0f, false, 0.06f), Fric("th", 5000, 3.5f, -22.0f, false),
        V("uh", UH), V("uw", UW), Fric("v", 4000, 3.5f, -20.0f, true, 0.07f), Glide("w", GLIDE_W),
        Glide("y", GLIDE_Y), Fric("z", 7000, 1.2f, 0.0f, true), Fric("zh", 3300, 1.2f, -1.0f, true),
        Sil("pau"), Sil("sil"),
    }, {{"ch", Postalveolar, 0}, {"dr", Retroflex, 0}, {"dh", Dental, 9000}, {"f", Labiodental, 9000},
        {"hh", Glottal, 0}, {"jh", Postalveolar, 0}, {"s", Alveolar, 12500}, {"z", Alveolar, 12500},
        {"sh", Postalveolar, 10000}, {"zh", Postalveolar, 10000}, {"tr", Retroflex, 0}, {"th", Dental, 9000},
        {"v", Labiodental, 9000}, {"dx", Alveolar, 0}}));
}

/* Japanese vowels: female averages; /u/ is unrounded and fronted. */
const Formants JA = fm(850, 1400, 2800), JI = fm(340, 2780, 3300), JU = fm(400, 1550, 2700),
               JE = fm(540, 2320, 2950), JO = fm(520, 950, 2750);

/* Only the named consonants close syllables. */
std::vector<PhoneSpec> codas_only(std::vector<PhoneSpec> v, std::initializer_list<const char *> codas)
{
    // Every flag is reset first, which clears the defaults from Nasal, Liquid and Coda. For
    // example, Japanese n and m were built as codas but end up false; only listed names become
    // true.
    for (PhoneSpec &p : v) {
        p.coda = false;
        for (const char *c : codas)
            if (p.name == c) p.coda = true;
    }
    return v;
}

std::vector<PhoneSpec> japanese()
{
    // Only the moraic nasal N closes a Japanese syllable.
    return codas_only(placed({
        V("a", JA), V("i", JI), V("u", JU), V("e", JE), V("o", JO),
        Nasal("N", NAS_NG, 0.20f), Clos("cl", 0.08f),
        Stop("t", Alveolar, false, 0.02f), Stop("d", Alveolar, true, 0.005f),
        Fric("s", 7000, 1.2f, 0.0f, false), Fric("sh", 4300, 1.2f, -1.0f, false),
        Affr("j", 4300, 1.2f, -2.0f, true, 0.05f), Affr("z", 6500, 1.2f, -2.0f, true, 0.05f),
        Affr("ts", 6500, 1.2f, -1.0f, false, 0.07f),
        Stop("k", Velar, false, 0.03f), StopGlide("kw", Velar, false, 0.02f, GLIDE_W),
        Stop("g", Velar, true, 0.005f), StopGlide("gw", Velar, true, 0.005f, GLIDE_W),
        Asp("h", 0.0f), Stop("b", Labial, true, 0.005f), Stop("p", Labial, false, 0.03f),
        Fric("f", 1800, 3.0f, -18.0f, false), Affr("ch", 4300, 1.2f, -1.0f, false, 0.07f),
        Liquid2("ry", fm(400, 1500, 2500), GLIDE_Y),
        StopGlide("ky", Palatal, false, 0.03f, GLIDE_Y), StopGlide("py", Labial, false, 0.03f, GLIDE_Y),
        StopGlide("dy", Alveolar, true, 0.005f, GLIDE_Y), StopGlide("ty", Alveolar, false, 0.02f, GLIDE_Y),
        NasalGlide("ny", NAS_N, GLIDE_Y), AspShaped("hy", GLIDE_Y, 2.0f, 0.08f),
        NasalGlide("my", NAS_M, GLIDE_Y), StopGlide("gy", Palatal, true, 0.005f, GLIDE_Y),
        StopGlide("by", Labial, true, 0.005f, GLIDE_Y),
        Nasal("n", NAS_N), Nasal("m", NAS_M), Flap("r", fm(400, 1500, 2500)),
        Glide("w", fm(350, 900, 2500)), Fric("v", 4000, 3.5f, -20.0f, true, 0.06f), Glide("y", GLIDE_Y),
        Sil("pau"), Sil("sil"),
    }, {{"s", Alveolar, 12500}, {"sh", Postalveolar, 10000}, {"j", Postalveolar, 0}, {"z", Alveolar, 0},
        {"ts", Alveolar, 0}, {"h", Glottal, 0}, {"f", Labial, 9000}, {"ch", Postalveolar, 0},
        {"v", Labiodental, 9000}, {"r", Alveolar, 0}}), {"N"});
}

/* Mandarin (X-SAMPA): monophthongs from female averages; the apical
 * vowels after sibilants have a central F2, the retroflex one a low F3. */
const Formants MA = fm(900, 1450, 2850), MAB = fm(850, 1180, 2800), MO = fm(560, 900, 2750),
               MSCHWA = fm(560, 1550, 2800), ME = fm(520, 2300, 2950), MEE = fm(650, 2150, 2900),
               M7 = fm(560, 1300, 2800), MU_ = fm(460, 1000, 2700), MU = fm(380, 800, 2700),
               MI = fm(320, 2820, 3350), MIAP = fm(400, 1500, 2900), MIRET = fm(420, 1700, 2350),
               MY = fm(320, 2050, 2600), MAE = fm(860, 2000, 2850);

std::vector<PhoneSpec> mandarin()
{
    // Four finals close syllables: the two nasals, the i-coda and the r-colouring.
    return codas_only(placed({
        V("a", MA), V("A", MAB), V("o", MO), V("@", MSCHWA), V("e", ME), V("7", M7), V("U", MU_),
        V("u", MU), V("i", MI), V("i\\", MIAP), V("i`", MIRET), V("y", MY),
        D("AU", MAB, MU_), D("@U", MSCHWA, MU_), D("ia", MI, MA), D("iA", MI, MAB), D3("iAU", MI, MAB, MU_),
        D("ie", MI, MEE), D("iE", MI, MEE), D("iU", MI, MU_), D3("i@U", MI, MSCHWA, MU_), D("y{", MY, MAE),
        D("yE", MY, MEE), D("ua", MU, MA), D("uA", MU, MAB), D("u@", MU, MSCHWA), D("ue", MU, MEE),
        D("uo", MU, MO),
        Coda(":\\i", fm(400, 2300, 3000)), Coda("r\\`", fm(500, 1450, 1800)),
        Nasal(":n", NAS_N, 0.10f), Nasal("N", NAS_NG, 0.10f),
        Stop("p", Labial, false, 0.01f), Stop("ph", Labial, false, 0.08f),
        Stop("t", Alveolar, false, 0.01f), Stop("th", Alveolar, false, 0.08f),
        Stop("k", Velar, false, 0.012f), Stop("kh", Velar, false, 0.08f),
        Affr("ts\\", 4500, 1.2f, -1.0f, false, 0.05f), Affr("ts", 6500, 1.2f, -1.0f, false, 0.05f),
        Affr("tsh", 6500, 1.2f, -1.0f, false, 0.09f, 0.03f), Affr("ts`", 3000, 1.2f, -1.0f, false, 0.05f),
        Affr("ts`h", 3000, 1.2f, -1.0f, false, 0.09f, 0.03f),
        AspShaped("x", fm(500, 1300, 2600), 4.0f, 0.10f), Fric("f", 4000, 3.5f, -18.0f, false),
        Fric("s", 7000, 1.2f, 0.0f, false), Fric("s`", 3000, 1.2f, -1.0f, false),
        Affr("ts\\h", 4500, 1.2f, -1.0f, false, 0.09f, 0.03f), Fric("s\\", 4500, 1.2f, 0.0f, false),
        Nasal("m", NAS_M), Nasal("n", NAS_N), Liquid("l", fm(380, 1250, 2900)),
        Liquid("z`", fm(420, 1500, 1900), -3.0f), Glide("w", GLIDE_W), Glide("j", GLIDE_Y),
        Sil("pau"), Sil("sil"),
    }, {{"ts\\", Palatal, 0}, {"ts\\h", Palatal, 0}, {"s\\", Palatal, 0}, {"ts", Alveolar, 0},
        {"tsh", Alveolar, 0}, {"s", Alveolar, 12500}, {"ts`", Retroflex, 0}, {"ts`h", Retroflex, 0},
        {"s`", Retroflex, 10000}, {"f", Labiodental, 9000}, {"x", Velar, 0}}), {":n", "N", ":\\i", "r\\`"});
}

} // namespace

const std::vector<PhoneSpec> &phone_table(const std::string &phoneset)
{
    // Function-local statics are built once, on the first call (thread-safe since C++11). The
    // returned references therefore stay valid for the rest of the program.
    static const std::map<std::string, std::vector<PhoneSpec>> tables = {
        {"arpabet", english()}, {"romaji", japanese()}, {"xsampa", mandarin()}};
    static const std::vector<PhoneSpec> none;
    auto it = tables.find(phoneset);
    // An unknown name gets a reference to an empty vector, so callers can loop over the result
    // without a check.
    return it == tables.end() ? none : it->second;
}

bool pair_occurs(const std::string &phoneset, const std::string &onset, const std::string &v)
{
    // Only the Mandarin set restricts pairs; every other set allows any onset before any vowel.
    if (phoneset != "xsampa") return true;
    auto in = [](const std::string &x, std::initializer_list<const char *> set) {
        for (const char *s : set)
            if (x == s) return true;
        return false;
    };
    // The glide j and w onsets are handled by name below, not by these groups.
    const bool dental = in(onset, {"ts", "tsh", "s"}), retroflex = in(onset, {"ts`", "ts`h", "s`", "z`"});
    const bool palatal = in(onset, {"ts\\", "ts\\h", "s\\"});
    // The apical vowels are tested before the initial-letter tests, because "i\\" and "i`" also
    // start with 'i'. For example, s before "i\\" gives true, and ts` before "i\\" gives false.
    if (v == "i\\") return dental;
    if (v == "i`") return retroflex;
    // Finals are grouped by their first letter. Uppercase "U" and "@U" are not u-finals, so w
    // cannot precede them.
    const bool i_final = v[0] == 'i', y_final = v[0] == 'y', u_final = v[0] == 'u';
    if (palatal) return i_final || y_final;
    if (onset == "j") return i_final || y_final;
    if (onset == "w") return u_final;
    // Here the onset is neither palatal nor j. A y-final follows only n or l, so k before "y{"
    // gives false.
    if (y_final) return in(onset, {"n", "l"});
    // An i-final follows only the listed labials and alveolars, so k before "i" gives false, while
    // m before "ie" gives true.
    if (i_final) return in(onset, {"p", "ph", "m", "t", "th", "n", "l"});
    return true;
}
