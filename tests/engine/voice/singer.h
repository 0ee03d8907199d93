/*
 * singer.h: scores sung by the demo voices through the public session
 * interface, for the singing tests.
 *
 * A score is a list of notes laid end to end from kScoreStart on; each
 * note sings a word (its syllables flattened onto the note), an explicit
 * phoneme list, or nothing (a rest). The pitch is held on each note's key
 * and kept through rests. Output is mono at kRate, written as 16-bit WAV
 * into the build folder's tests/voice-output.
 */
#ifndef LIRENTA_TESTS_ENGINE_VOICE_SINGER_H
#define LIRENTA_TESTS_ENGINE_VOICE_SINGER_H

#include <string>
#include <utility>
#include <vector>

const int kRate = 44100;
/* Output time of the first note: the lead-in notes lie before it, and the
 * consonants of the first syllable need room there. */
const double kScoreStart = 0.5;

struct Voice {
    const char *language, *phoneset, *folder;
};
extern const Voice kEnglish, kJapanese, kMandarin;

struct Note {
    std::string lyric;                 /* a word; empty: see phonemes */
    std::vector<std::string> phonemes; /* used when lyric is empty; both empty: a rest */
    int key;                           /* MIDI key */
    double dur;                        /* seconds */
};

/* A note singing a word, singing phonemes (space-separated), or a rest. */
Note word(const std::string &w, int key, double dur);
Note phones(const std::string &p, int key, double dur);
Note rest(double dur, int key = 60);

/* Renders the score; *preroll receives the session's discarded delay in
 * samples. Fails the current test (and returns nothing) when the session
 * cannot be made or the voice loaded. */
std::vector<float> sing(const Voice &v, const std::vector<Note> &notes, int *preroll = nullptr);

/* The syllables of a line of words, one phoneme list per syllable, as the
 * voice's front end splits them; fails the current test for a word it
 * cannot split. */
std::vector<std::vector<std::string>> syllables(const Voice &v, const std::string &text);

/* Start time (s) of note i in the output. */
double note_start(const std::vector<Note> &notes, size_t i);

double key_hz(double key);

/* Runs the Praat script (a file of this folder) on a WAV file with a file
 * of query intervals "t0 t1" and the extra arguments; the lines it prints. */
std::vector<std::string> praat(const std::string &script, const std::string &wav,
                               const std::vector<std::pair<double, double>> &queries, const std::string &extra = "");

/* The folder the sung WAV files go to (made when missing). */
std::string output_dir();
/* 16-bit PCM mono WAV at kRate, clipped to [-1, 1]. */
bool write_wav(const std::string &path, const std::vector<float> &x);

#endif
