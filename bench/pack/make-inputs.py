#!/usr/bin/env python3
"""Writes the benchmark's input project: `mixed` (about 200 MB of mixed files) or `small`
(100,000 small files, or BENCH_SMALL_FILES of them), as a project folder for tessaly pack with its
files below data/c/."""
import os
import random
import sys

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)

def text(rng, size):
    words = [b"install", b"package", b"folder", b"version", b"registry", b"setup", b"file",
             b"component", b"feature", b"Tessaly", b"the", b"a", b"of", b"with"]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choice(words) for _ in range(12)) + b"\r\n"
    return bytes(out[:size])

def binary(rng, size):
    # Program-like bytes: runs of structure between stretches of noise.
    out = bytearray()
    while len(out) < size:
        out += rng.randbytes(rng.randint(64, 2048))
        out += bytes(rng.randint(0, 4096))
        out += (b"\x8b\x45\x08\x50\xe8" + rng.randbytes(4)) * rng.randint(10, 200)
    return bytes(out[:size])

def main():
    kind, root = sys.argv[1], sys.argv[2]
    rng = random.Random(12345)
    write(os.path.join(root, "main.xml"),
          b'<xo2project><components><component id="c"/></components></xo2project>')
    data = os.path.join(root, "data", "c")
    if kind == "mixed":
        total, index = 0, 0
        while total < 200 * 1024 * 1024:
            choice = index % 4
            size = rng.randint(1024, 8 * 1024 * 1024)
            if choice == 0:
                content = rng.randbytes(size)               # already compressed media
            elif choice == 1:
                content = text(rng, size)                   # documents
            else:
                content = binary(rng, size)                 # programs and libraries
            write(os.path.join(data, "d%d" % (index % 10), "f%05d.bin" % index), content)
            total += size
            index += 1
    else:
        for index in range(int(os.environ.get("BENCH_SMALL_FILES", "100000"))):
            size = rng.randint(0, 4096)
            content = text(rng, size) if index % 2 else binary(rng, size)
            write(os.path.join(data, "d%02d" % (index % 100), "f%06d" % index), content)

main()
