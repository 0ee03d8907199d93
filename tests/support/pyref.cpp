/*
 * Computes reference values in Python by exchanging files through a fresh temporary folder: the
 * caller's code, the number of inputs and each input's doubles go in, a driver script runs the
 * code, and the outputs come back from files the driver writes. A failure is reported to the
 * running test and yields an empty list.
 */
#include "support/pyref.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

// The driver reads "count", loads each inN.bin as float64, runs code.py with np, inputs and
// outputs in its namespace, writes each output flattened to outN.bin and finally the number of
// outputs to "outcount".
static const char* pyref_driver =
    "import sys, os, numpy as np\n"
    "def _run(_dir):\n"
    "    n = int(open(os.path.join(_dir, 'count')).read())\n"
    "    ns = {'np': np, 'outputs': [],\n"
    "          'inputs': [np.fromfile(os.path.join(_dir, 'in%d.bin' % i), dtype='<f8') for i in range(n)]}\n"
    "    exec(open(os.path.join(_dir, 'code.py')).read(), ns)\n"
    "    for i, o in enumerate(ns['outputs']):\n"
    "        np.asarray(o, dtype='<f8').ravel().tofile(os.path.join(_dir, 'out%d.bin' % i))\n"
    "    open(os.path.join(_dir, 'outcount'), 'w').write(str(len(ns['outputs'])))\n"
    "_run(sys.argv[1])\n";

static void pyref_write(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::vector<PyArray> pyref_run(const std::string& code, const std::vector<PyArray>& inputs)
{
    std::vector<PyArray> result;
    char dir[] = "/tmp/lirenta-pyref-XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "pyref: cannot make a temporary folder";
        return result;
    }
    std::string d = dir;
    pyref_write(d + "/driver.py", pyref_driver);
    pyref_write(d + "/code.py", code);
    pyref_write(d + "/count", std::to_string(inputs.size()));
    for (size_t i = 0; i < inputs.size(); i++) {
        std::ofstream f(d + "/in" + std::to_string(i) + ".bin", std::ios::binary);
        // Raw doubles with no header, so the size gives the count: three values make 24 bytes.
        f.write(reinterpret_cast<const char*>(inputs[i].data()), (std::streamsize)(inputs[i].size() * sizeof(double)));
    }
    // Python's error output goes to a file so it can be shown in the failure message.
    std::string cmd = "/usr/bin/python3 " + d + "/driver.py " + d + " 2>" + d + "/stderr";
    int rc = std::system(cmd.c_str());
    std::ifstream cf(d + "/outcount");
    int nout = -1;
    // "outcount" is written only after every output, so a script that stopped partway is caught
    // even if the exit code were zero.
    if (rc != 0 || !(cf >> nout)) {
        std::ifstream ef(d + "/stderr");
        std::stringstream ss;
        ss << ef.rdbuf();
        ADD_FAILURE() << "pyref: Python failed:\n" << ss.str();
    } else {
        for (int i = 0; i < nout; i++) {
            std::ifstream f(d + "/out" + std::to_string(i) + ".bin", std::ios::binary | std::ios::ate);
            // Opened at its end, so tellg gives the size: 40 bytes make 5 doubles.
            std::streamsize bytes = f.tellg();
            f.seekg(0);
            PyArray a((size_t)bytes / sizeof(double));
            f.read(reinterpret_cast<char*>(a.data()), (std::streamsize)(a.size() * sizeof(double)));
            result.push_back(a);
        }
    }
    // The folder is removed whether Python succeeded or not.
    std::system(("rm -rf " + d).c_str());
    return result;
}

PyArray pyref_from_floats(const float* x, int n)
{
    // Widens each of the n floats to a double.
    return PyArray(x, x + n);
}
