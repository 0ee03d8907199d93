// Writes the shipped phoneme tables (tools/langdata) into the corpus folder
// given as the argument, as starting inputs of fuzz_phoneme_table.
#include <fstream>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: seed_phoneme_table <corpus folder>\n";
        return 2;
    }

    const std::string here (__FILE__);
    const std::string tables = here.substr (0, here.rfind ("/tests/fuzz/")) + "/tools/langdata/";

    for (const char* name : { "english-arpabet.txt", "japanese-romaji.txt", "mandarin-xsampa.txt" })
    {
        std::ifstream in (tables + name, std::ios::binary);
        std::ofstream out (std::string (argv[1]) + "/seed-" + name, std::ios::binary);

        if (! in || ! out)
        {
            std::cerr << "seed_phoneme_table: cannot copy " << tables << name << "\n";
            return 1;
        }

        out << in.rdbuf();
    }

    return 0;
}
