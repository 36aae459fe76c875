#!/usr/bin/env python3
"""Writes tests/cpp/data/mt19937_init_by_array.csv: the first 1000 outputs of
MT19937 seeded with init_by_array({0x123, 0x234, 0x345, 0x456}), the seeding
of Matsumoto and Nishimura's reference output file mt19937ar.out.

The reference is CPython's own MT19937: random.seed(n) for an integer n runs
init_by_array on the 32-bit words of n (least significant first), and
getrandbits(32) returns the generator's words unchanged.
Run from the repository root: python3 tools/make-mt19937-reference.py
"""
import random

KEY = [0x123, 0x234, 0x345, 0x456]

generator = random.Random(sum(word << (32 * i) for i, word in enumerate(KEY)))
with open("tests/cpp/data/mt19937_init_by_array.csv", "w") as out:
    out.write("index,word\n")
    for index in range(1, 1001):
        out.write(f"{index},{generator.getrandbits(32)}\n")
