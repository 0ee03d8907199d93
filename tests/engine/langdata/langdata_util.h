/*
 * langdata_util.h: reading the files of the language-data folder the way the
 * front-end script does (UTF-8, LF line ends, "#" comments, blank lines
 * ignored, fields separated by spaces or tabs, the first field is the key),
 * and the small file and process helpers the language-data tests share.
 */
#ifndef LIRENTA_TESTS_LANGDATA_UTIL_H
#define LIRENTA_TESTS_LANGDATA_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "support/testpaths.h"

struct DictLine {
    int line_no;
    std::vector<std::string> fields;
};

struct DictFile {
    bool ok = false;      /* the file could be read */
    std::string problem;  /* the first format problem found, empty when none */
    std::vector<DictLine> lines;
    std::map<std::string, std::vector<std::string>> by_key; /* key -> the other fields */
};

static inline std::string ld_read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

static inline bool ld_write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return bool(f);
}

/* Decodes UTF-8 into code points; false on a malformed, overlong or
 * surrogate sequence. */
static inline bool ld_utf8_decode(const std::string& s, std::vector<char32_t>* out)
{
    out->clear();
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        int len;
        char32_t cp;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + (size_t)len > s.size())
            return false;
        for (int k = 1; k < len; k++) {
            unsigned char cc = (unsigned char)s[i + (size_t)k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out->push_back(cp);
        i += (size_t)len;
    }
    return true;
}

/* Reads a dictionary file of the folder; records the first format problem
 * (a CR, invalid UTF-8, a key given twice). */
static inline DictFile ld_read_dict(const std::string& path)
{
    DictFile d;
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        return d;
    d.ok = true;
    std::string text = ld_read_file(path);
    std::vector<char32_t> cps;
    if (!ld_utf8_decode(text, &cps)) {
        d.problem = "not UTF-8";
        return d;
    }
    if (text.find('\r') != std::string::npos) {
        d.problem = "CR line end";
        return d;
    }
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        n++;
        if (line.empty() || line[0] == '#')
            continue;
        DictLine dl;
        dl.line_no = n;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                i++;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t')
                j++;
            if (j > i)
                dl.fields.push_back(line.substr(i, j - i));
            i = j;
        }
        if (dl.fields.empty())
            continue;
        if (d.by_key.count(dl.fields[0])) {
            if (d.problem.empty())
                d.problem = "line " + std::to_string(n) + ": key " + dl.fields[0] + " appears twice";
            continue;
        }
        d.by_key[dl.fields[0]] = std::vector<std::string>(dl.fields.begin() + 1, dl.fields.end());
        d.lines.push_back(dl);
    }
    return d;
}

/* A phone set of embedded/resources: symbol -> category. */
static inline std::map<std::string, std::string> ld_read_phone_set(const std::string& name)
{
    std::map<std::string, std::string> phones;
    std::istringstream in(ld_read_file(std::string(LIRENTA_SOURCE_DIR) + "/embedded/resources/" + name));
    std::string sym, cat;
    while (in >> sym >> cat)
        phones[sym] = cat;
    return phones;
}

/* The lines of a file that are not comments: what a test compares. */
static inline std::vector<std::string> ld_data_lines(const std::string& path)
{
    std::vector<std::string> out;
    std::istringstream in(ld_read_file(path));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

#endif
