// Starting inputs of fuzz_voice_descriptor: a settings.xml with every field
// and a legacy settings.ini.
#include <cstdio>
#include <string>

// Writes two voice-descriptor seeds into the folder given as the first argument: an XML settings
// file with two sublibraries, a pitch range and defaults, and a legacy INI file. put writes the
// text byte for byte to folder/name in binary mode, so the CRLF line ends reach the fuzzer
// unchanged, and skips a file it cannot open.
static void put (const std::string& folder, const char* name, const std::string& text)
{
    if (FILE* f = std::fopen ((folder + "/" + name).c_str(), "wb"))
    {
        std::fwrite (text.data(), 1, text.size(), f);
        std::fclose (f);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    put (argv[1], "settings.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
         "<Database name=\"Voice\" language=\"english\" phoneset=\"arpabet\" version=\"001\">\r\n"
         "  <SubLibrary>\r\n    <VALUE name=\"name\" val=\"soft\"/>\r\n    <VALUE name=\"isDefault\" val=\"1\"/>\r\n"
         "  </SubLibrary>\r\n  <SubLibrary>\r\n    <VALUE name=\"name\" val=\"high\"/>\r\n"
         "    <VALUE name=\"isDefault\" val=\"0\"/>\r\n    <VALUE name=\"pitchRangeLow\" val=\"60\"/>\r\n"
         "    <VALUE name=\"pitchRangeHigh\" val=\"84\"/>\r\n  </SubLibrary>\r\n  <Defaults>\r\n"
         "    <VALUE name=\"lyric\" val=\"la\"/>\r\n    <VALUE name=\"tension\" val=\"0.25\"/>\r\n"
         "    <VALUE name=\"dF0Jitter\" val=\"1.0\"/>\r\n  </Defaults>\r\n</Database>\r\n");
    // The Low entry gives its range from high to low, 84-60, the reverse of High's 60-84.
    put (argv[1], "settings.ini",
         "[master]\r\nname=Old Voice\r\nlanguage=japanese\r\nphoneset=romaji\r\n"
         "[sublibraries]\r\nSoft=default\r\nHigh=60-84\r\nLow=84-60\r\n");
    return 0;
}
