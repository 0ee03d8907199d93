/*
 * pyref.h: independent reference values from numpy/scipy.
 *
 * pyref_run runs a short Python program with the system's Python 3 (where
 * Debian's numpy and scipy live), in a namespace of its own with `np`
 * imported. It sees `inputs`, a list of float64 numpy arrays, and must set `outputs` to a list of array-likes;
 * those come back flattened as doubles.
 */
#ifndef LIRENTA_TESTS_PYREF_H
#define LIRENTA_TESTS_PYREF_H

#include <string>
#include <vector>

typedef std::vector<double> PyArray;

/* Runs code on inputs; fails the current test (and returns an empty list)
 * when Python reports an error. */
std::vector<PyArray> pyref_run(const std::string& code, const std::vector<PyArray>& inputs);

/* Converts a float array to the double form the helper takes. */
PyArray pyref_from_floats(const float* x, int n);

#endif
