#!/usr/bin/env python3
"""Writes a binary little-endian PLY point cloud for the point-cloud benchmark: N points spread
evenly over a unit sphere (a Fibonacci spiral), each with its outward normal and a colour from its
position. Usage: make_point_cloud.py N OUT.ply"""
import math
import struct
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    count = int(sys.argv[1])
    header = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
              "property float x\nproperty float y\nproperty float z\n"
              "property float nx\nproperty float ny\nproperty float nz\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n" % count)
    golden = math.pi * (3.0 - math.sqrt(5.0))
    record = struct.Struct("<6f3B")
    with open(sys.argv[2], "wb") as out:
        out.write(header.encode())
        block = bytearray()
        for i in range(count):
            y = 1.0 - 2.0 * (i + 0.5) / count
            r = math.sqrt(max(0.0, 1.0 - y * y))
            x, z = r * math.cos(golden * i), r * math.sin(golden * i)
            block += record.pack(x, y, z, x, y, z, int(127.5 + 127.5 * x), int(127.5 + 127.5 * y), int(127.5 + 127.5 * z))
            if len(block) > 1 << 20:
                out.write(block)
                block.clear()
        out.write(block)


if __name__ == "__main__":
    main()
