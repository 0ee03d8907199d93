/*
 * phonetable.h: the acoustic targets of every phoneme of the demo voices.
 *
 * Each phoneme of the three phone sets (English ARPAbet, Japanese romaji,
 * Mandarin X-SAMPA) is described by what a source-filter model needs to
 * make it: formant targets (one set for a steady sound, two or three for a
 * glide), the level of voicing, the spectrum and level of its noise, and
 * for stops and affricates the closure, burst, frication and aspiration
 * times. The vowel targets are averages of adult female speakers from
 * published formant measurements; consonant noise spectra follow the usual
 * place-of-articulation descriptions (alveolar sibilants high, postalveolar
 * lower, labial and dental flat and weak, velar bursts compact and mid).
 */
#ifndef LIRENTA_TOOLS_VOICEBUILDER_PHONETABLE_H
#define LIRENTA_TOOLS_VOICEBUILDER_PHONETABLE_H

#include <string>
#include <vector>

/* How a phoneme is made. */
enum class PhoneKind {
    Vowel,     /* steady voiced sound, stretchable (vowels, diphthongs) */
    Sonorant,  /* nasal, liquid or glide: voiced, steady, short body */
    Fricative, /* noise, possibly with voicing */
    Stop,      /* closure, burst, aspiration; possibly a glide after */
    Affricate, /* closure then frication */
    Aspirate,  /* breath noise shaped by a neutral vocal tract */
    Flap,      /* a short voiced dip */
    Closure,   /* silence of natural length (glottal stop, geminate) */
    Silence    /* sil and pau */
};

/* Where a consonant is made: its formant locus (where the formants of a
 * neighbouring vowel start from or head to). Own: the consonant's own
 * formant targets are the locus (sonorants; stops with a glide after). */
enum class Place { Own, Labial, Labiodental, Dental, Alveolar, Postalveolar, Retroflex, Palatal, Velar, Glottal };

/* Four formant frequencies in Hz (F1..F4). */
struct Formants {
    float f[4];
};

struct PhoneSpec {
    std::string name;
    PhoneKind kind;
    /* Formant targets: one for a steady sound, two or three along a glide
     * (vowels, sonorants, the voice bar of voiced stops). */
    std::vector<Formants> targets;
    float voice_db;     /* voicing level relative to a vowel (dB); -inf: none */
    float noise_fc;     /* noise spectrum peak (Hz); 0: shaped by the formants */
    float noise_oct;    /* width of the noise peak in octaves */
    float noise_db;     /* noise level relative to a sibilant at full strength (dB) */
    float noise_top;    /* noise falls steeply above this (Hz) */
    float closure;      /* stop/affricate closure (s) */
    float release;      /* burst (stops) or frication (affricates, fricatives) length (s) */
    float aspiration;   /* aspiration after the release (s) */
    float body;         /* body length of sonorants and vowels (s) */
    bool nasal;         /* wider bandwidths and a weaker murmur */
    bool coda;          /* a consonant that closes syllables */
    Place place;        /* locus of the formant transitions to and from vowels */
    /* Optional glide after a stop release (palatalised or labialised stops). */
    bool has_offglide;
    Formants offglide;
};

/* The phonemes of a phone set ("arpabet", "romaji", "xsampa"); an empty
 * list for any other name. */
const std::vector<PhoneSpec> &phone_table(const std::string &phoneset);

/* Whether syllables of the phone set start with the consonant onset
 * followed by the vowel (or final) v: always in English and Japanese; in
 * Mandarin by the initials' pairing rules. */
bool pair_occurs(const std::string &phoneset, const std::string &onset, const std::string &v);

/* Bandwidths (Hz) used with the formant targets. */
extern const float kFormantBandwidths[4];

#endif
