#!/usr/bin/env python3
"""The mutation tool's own test: which changes it makes of a piece of C++,
and which text it leaves alone (comments, strings, includes, template
brackets, references, operator declarations)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else
                                os.path.join(os.path.dirname(__file__), "..", ".."), "scripts"))
import mutate  # noqa: E402

SOURCE = r'''#include <vector>
#include "a/b.h"
#define LIMIT(x) ((x) < 3 && !(x))
// a < b && c == d, true
/* x != y || !z */
const char* text = "a < b && !c == d + 1";
const char* raw = R"(if (a == b) continue;)";
char quote = '<';
template <typename T>
bool operator<(const T& a, const T& b);
std::vector<std::pair<int, int>> pairs;
auto cast = static_cast<int>(n);
void take(Thing&& thing, auto&& other);
int f(int a, int b, bool c) {
    if (a < b && !c) return a + 1;
    while (a >= b || c == false) { --a; continue; }
    return a <= b ? b - 1 : a > b;
}
'''


def changes(source):
    return [(m.line, m.old, m.new) for m in mutate.mutants_of("x.cpp", source)]


class Mutants(unittest.TestCase):
    def test_the_code_and_nothing_else(self):
        self.assertEqual(changes(SOURCE), [
            (15, "<", "<="), (15, "&&", "||"), (15, "!", ""), (15, "+", "-"),
            (16, ">=", ">"), (16, "||", "&&"), (16, "==", "!="), (16, "false", "true"),
            (16, "continue;", "{}"),
            (17, "<=", "<"), (17, "-", "+"), (17, ">", ">="),
        ])

    def test_repeated_lines_are_named_by_their_place(self):
        mutants = mutate.mutants_of("x.cpp", "bool a = x == y;\nbool a = x == y;\n")
        self.assertEqual([m.line_text for m in mutants], ["bool a = x == y; @1", "bool a = x == y; @2"])
        twice = mutate.mutants_of("x.cpp", "bool a = x == y || x == z;\n")
        self.assertEqual([m.change for m in twice],
                         ["'==' -> '!='", "'||' -> '&&'", "'==' -> '!=' #2"])

    def test_equivalents_are_read_by_their_key(self):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"equivalents-{os.getpid()}.txt")
        with open(path, "w") as f:
            f.write("# a comment\n"
                    "x.cpp | '||' -> '&&' | return a ||   b; | either way\n"
                    "x.cpp | '|' -> '&' | x = a | b; | a line text with a bar\n")
        try:
            entries = mutate.read_equivalents(path)
        finally:
            os.unlink(path)
        self.assertEqual(entries[("x.cpp", "'||' -> '&&'", "return a || b;")], "either way")
        self.assertEqual(entries[("x.cpp", "'|' -> '&'", "x = a | b;")], "a line text with a bar")


if __name__ == "__main__":
    unittest.main()
