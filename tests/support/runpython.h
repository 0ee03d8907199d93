/*
 * runpython.h: runs a Python program with the system's interpreter (for
 * reference checks with the standard library: xml.etree, json, mido, ...).
 */
#ifndef LIRENTA_TESTS_RUNPYTHON_H
#define LIRENTA_TESTS_RUNPYTHON_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

/* Runs code and returns what it printed (standard output and error); the
 * test fails when the program fails. */
inline std::string runPython (const std::string& code)
{
    char path[] = "/tmp/lirenta-py-XXXXXX.py";
    const int fd = mkstemps (path, 3);
    std::string out;

    if (fd < 0)
    {
        ADD_FAILURE() << "cannot make a temporary script";
        return out;
    }

    const bool written = write (fd, code.data(), code.size()) == (ssize_t) code.size();
    close (fd);

    if (! written)
    {
        ADD_FAILURE() << "cannot write a temporary script";
        unlink (path);
        return out;
    }

    const std::string cmd = std::string ("/usr/bin/python3 '") + path + "' 2>&1";
    FILE* p = popen (cmd.c_str(), "r");

    if (p == nullptr)
    {
        ADD_FAILURE() << "cannot run python3";
        unlink (path);
        return out;
    }

    char buf[4096];
    size_t n;

    while ((n = fread (buf, 1, sizeof (buf), p)) > 0)
        out.append (buf, n);

    const int rc = pclose (p);
    unlink (path);
    EXPECT_EQ (rc, 0) << out;
    return out;
}

#endif
