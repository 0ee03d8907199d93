/*
 * bench_lang.cpp: the language part of creating a session (open the
 * front-end interpreter, load the language's resources from the generated
 * language data, make the environment), and word look-ups. A session is
 * created per track, so the resource load is paid once per track.
 *
 * The language data folder is <build>/lang-data (LIRENTA_LANG_DATA_DIR);
 * without it the benchmarks report an error and skip.
 */
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "frontend/langres.h"
#include "frontend/luabridge.h"

namespace {

lua_State* open_language(const char* language, const char* phoneset, bool* ok)
{
    int32_t status = 0;
    lua_State* L = luab_open(&status);
    *ok = status == 0 && luab_set_resource_path(L, LIRENTA_LANG_DATA_DIR) == 1 &&
          luab_load_language_resources(L, language, 1) == 1 && luab_init(L, language, phoneset) == 0;
    return L;
}

const char* const kLanguages[][2] = {{"english", "arpabet"}, {"japanese", "romaji"},
                                     {"mandarin", "pinyin_c"}};

void BM_LanguageLoad(benchmark::State& state)
{
    const char* const* l = kLanguages[state.range(0)];
    state.SetLabel(l[0]);
    for (auto _ : state) {
        bool ok = false;
        lua_State* L = open_language(l[0], l[1], &ok);
        lua_close(L);
        if (!ok) {
            state.SkipWithError("no language data (build the lang-data target)");
            break;
        }
    }
}
BENCHMARK(BM_LanguageLoad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

/* The first word with kanji indexes the Japanese word list. */
void BM_JapaneseFirstKanjiWord(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        bool ok = false;
        lua_State* L = open_language("japanese", "romaji", &ok);
        state.ResumeTiming();
        int st = 0;
        strlist_list_free(luab_word_syllables(L, "桜", &st));
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("no language data (build the lang-data target)");
            break;
        }
    }
}
BENCHMARK(BM_JapaneseFirstKanjiWord)->Unit(benchmark::kMillisecond);

void BM_WordSyllables(benchmark::State& state)
{
    static const char* const words[][6] = {
        {"hello", "singing", "strength", "wonderful", "blorptastic", "la"},
        {"さくら", "ラーメン", "桜", "花火", "日本語", "sakura"},
        {"中国", "你好", "zhong1guo2", "nihao", "女", "xian"},
    };
    const int li = (int)state.range(0);
    state.SetLabel(kLanguages[li][0]);
    bool ok = false;
    lua_State* L = open_language(kLanguages[li][0], kLanguages[li][1], &ok);
    if (!ok) {
        state.SkipWithError("no language data (build the lang-data target)");
        lua_close(L);
        return;
    }
    /* the first kanji word indexes the Japanese word list: not timed */
    int warm = 0;
    strlist_list_free(luab_word_syllables(L, words[li][2], &warm));
    for (auto _ : state) {
        for (const char* w : words[li]) {
            int st = 0;
            StringList* list = luab_word_syllables(L, w, &st);
            benchmark::DoNotOptimize(list);
            strlist_list_free(list);
        }
    }
    state.SetItemsProcessed(state.iterations() * 6);
    lua_close(L);
}
BENCHMARK(BM_WordSyllables)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
