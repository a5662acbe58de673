#!/usr/bin/env python3
"""Writes the hostile model and picture files the readers' memory bounds are measured against
into a folder (default build/hostile), for `/usr/bin/time -v build/native/tools/korvex-render
--info FILE`. Nothing here is committed as data: the files are tens of MB."""
import base64
import json
import os
import struct
import sys
import zlib


TRIANGLE = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)


def glb(document, binary):
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def triangle_document(extra, embedded=True):
    buffer = {"byteLength": 36}
    if embedded:
        buffer["uri"] = "data:application/octet-stream;base64," + base64.b64encode(TRIANGLE).decode()
    document = {
        "asset": {"version": "2.0"},
        "buffers": [buffer],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "nodes": [{"mesh": 0}],
        "scenes": [{"nodes": [0]}],
    }
    document.update(extra)
    return document


def image_view_glb(offset, length):
    document = triangle_document({}, embedded=False)
    document["bufferViews"].append({"buffer": 0, "byteOffset": offset, "byteLength": length})
    document["images"] = [{"bufferView": 1, "mimeType": "image/png"}]
    return glb(document, TRIANGLE)


def repeated_array(key, element, count):
    head = json.dumps(triangle_document({}))[:-1]
    return (head + ', "%s": [' % key + ",".join([element] * count) + "]}").encode()


def png(width, height, depth):
    channels = 3
    row = b"\0" + b"\0" * (width * channels * depth // 8)
    raw = zlib.compress(row * height, 9)
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, depth, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def tga_rle(width, height):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0)
    pixels = width * height
    packet = b"\xff\x80\x80\x80"  # 128 pixels of one colour
    return header + packet * (pixels // 128)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/hostile"
    os.makedirs(folder, exist_ok=True)
    files = {
        "image_offset_2p40.glb": image_view_glb(1 << 40, 4),
        "image_length_2p31.glb": image_view_glb(0, (1 << 31) - 1),
        "image_length_2p28.glb": image_view_glb(0, 1 << 28),
        "glb_version_1.glb": b"glTF" + struct.pack("<I", 1) + image_view_glb(0, 4)[8:],
        "million_materials.gltf": repeated_array("materials", "{}", 1000000),
        "million_textures.gltf": repeated_array("textures", "{}", 1000000),
        "million_samplers.gltf": repeated_array("samplers", "{}", 1000000),
        "million_scenes.gltf": repeated_array("scenes", "{}", 1000000),
        "million_nodes.gltf": repeated_array("nodes", "{}", 1000000),
        "large_extras.gltf": (json.dumps(triangle_document({}))[:-1] + ', "extras": [' + ",".join(["[]"] * 1000000) + "]}").encode(),
        "large_extras_objects.gltf": (json.dumps(triangle_document({}))[:-1] + ', "extras": [' + ",".join(['{"a":{}}'] * 400000) + "]}").encode(),
        "two_million_children.gltf": json.dumps(triangle_document({
            "nodes": [{"children": [1] * 2000000}, {"mesh": 0}]})).replace(" ", "").encode(),
        "two_parents.gltf": json.dumps(triangle_document({
            "nodes": [{"children": [2]}, {"children": [2]}, {"mesh": 0}], "scenes": [{"nodes": [0, 1]}]})).encode(),
        "stl_big_facet.stl": b"solid x\nfacet normal 0 0 1\nouter loop\n" + b"vertex 0 0 0\n" * 10000000
                             + b"endloop\nendfacet\nendsolid x\n",
        "obj_big_face.obj": b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf" + b" 1" * 10000000 + b"\n",
        "obj_big_face_material.obj": b"usemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf" + b" 1" * 10000000 + b"\n",
        "off_big_face.off": b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n10000000" + b" 1" * 10000000 + b"\n",
        "off_huge_counts.off": b"OFF\n1000000000000 1000000000000 0\n0 0 0\n",
        "off_face_colours.off": b"OFF\n3 1000000 0\n0 0 0\n1 0 0\n0 1 0\n"
                                + b"".join(b"3 0 1 2 %d %d %d\n" % (i & 255, (i >> 8) & 255, i >> 16) for i in range(1000000)),
        "png_8192.png": png(8192, 8192, 8),
        "png16_8192.png": png(8192, 8192, 16),
        "tga_8192.tga": tga_rle(8192, 8192),
        "tga_header_only.tga": struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 64, 64, 24, 0),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(name, len(data))


main()
