#pragma once
// Parameter cases that have a `name` print as that name in test output.
// Included inside a test file's `namespace kal { namespace {`, where gtest
// finds it next to the case types.
#include <ostream>

template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}
