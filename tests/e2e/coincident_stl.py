#!/usr/bin/env python3
"""Writes a binary STL of COUNT copies of one large triangle: every copy covers the same part of
the view, so the software frame paints each one in full and one frame of a few hundred thousand
takes seconds. Used by tests/e2e/responsive.sh; made at test time, never committed.
    tests/e2e/coincident_stl.py COUNT OUT.stl"""
import struct
import sys


def main():
    count = int(sys.argv[1])
    facet = struct.pack('<12fH', 0.0, -1.0, 0.0, -1.0, 0.0, -1.0, 1.0, 0.0, -1.0, -1.0, 0.0, 1.0, 0)
    with open(sys.argv[2], 'wb') as out:
        out.write(b'coincident triangles'.ljust(80, b' '))
        out.write(struct.pack('<I', count))
        out.write(facet * count)


if __name__ == '__main__':
    main()
