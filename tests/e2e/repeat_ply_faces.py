#!/usr/bin/env python3
"""Writes a binary PLY whose face list is the face list of IN.ply (a binary PLY of vertices and
then faces, as korvex-convert writes it) COPIES times over, the same vertices: a large model, made
at test time from a small one and never committed, that takes seconds to load.
    tests/e2e/repeat_ply_faces.py IN.ply COPIES OUT.ply"""
import re
import sys


def main():
    source, copies, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    data = open(source, 'rb').read()
    end = data.index(b'end_header\n') + len(b'end_header\n')
    header = data[:end].decode('ascii')
    vertices = int(re.search(r'element vertex (\d+)', header).group(1))
    strides = {'float': 4, 'double': 8, 'int': 4, 'uint': 4, 'uchar': 1, 'char': 1, 'short': 2, 'ushort': 2}
    vertex_part = header[header.index('element vertex'):header.index('element face')]
    stride = sum(strides[t] for t in re.findall(r'property (\w+) \w+\n', vertex_part))
    faces_at = end + vertices * stride
    faces = int(re.search(r'element face (\d+)', header).group(1))
    header = header.replace('element face %d' % faces, 'element face %d' % (faces * copies))
    with open(target, 'wb') as out:
        out.write(header.encode('ascii'))
        out.write(data[end:faces_at])
        for _ in range(copies):
            out.write(data[faces_at:])


if __name__ == '__main__':
    main()
