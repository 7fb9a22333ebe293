#!/usr/bin/env python3
"""Writes crafted pictures and small seeds into the image_decode corpus.

Each input starts with the byte that picks the path the fuzz target gives the
image (ImageDecodeTarget.cpp, kPaths), then the picture's bytes. The crafted
pictures are ones the decoders once mishandled (wild writes, endless loops,
reservations far beyond the decoding limit); the seeds are small valid
pictures of the formats read that the corpus lacked, written by FreeImage's
own writers (loaded through ctypes) where it writes the format.

    python3 tests/fuzz/make-picture-inputs.py
"""

import ctypes
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus", "image_decode")
# The differential target's corpus (ImageClaimsTarget.cpp): inputs of the
# same layout, a seed of every format read and the crafted pictures of the
# formats whose checks disagreed with their decoders.
CLAIMS_CORPUS = os.path.join(HERE, "corpus", "image_claims")

# Indices into the fuzz target's path list.
PATH = {"": 0, "png": 1, "jpg": 2, "bmp": 3, "gif": 4, "tif": 5, "tga": 6, "psd": 7,
        "pbm": 9, "pgm": 10, "ppm": 11, "exr": 14, "pcx": 17, "ras": 18, "sgi": 19,
        "iff": 20, "dds": 21, "xbm": 25, "jng": 26,
        "mng": 27, "j2k": 30, "jp2": 31}


def write(name, path, data, corpus=CORPUS):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(bytes([PATH[path]]) + data)


# The image_decode inputs the differential target starts from: a seed of
# every format read, and pictures its checks refuse at their claims.
CLAIMS_SEEDS = ["bmp-8", "bmp-24", "dds-32", "exr-128", "exr-one-row-8-wide", "gif-8", "hdr-96",
                "ico-32", "j2k-24", "jp2-24", "jpg-24", "jpg-exif-thumbnail-24", "pbm-1",
                "pbm-ascii-1", "pgm-8", "pgm-ascii-8", "png-8", "png-32", "ppm-24",
                "ppm-ascii-24", "sgi-24", "tga-32", "tif-32", "tif-big-endian-24",
                "tif-sub-directory-8", "wbmp-1", "picture-above-decoding-limit",
                "tif-width-named-twice", "exr-one-row-million-wide-blocks-of-16",
                "jpg-exif-thumbnail-beyond-limit", "wbmp-claims-more-than-file"]


def write_claims_corpus(crafted):
    os.makedirs(CLAIMS_CORPUS, exist_ok=True)
    for name in CLAIMS_SEEDS:
        with open(os.path.join(CORPUS, name), "rb") as f:
            data = f.read()
        with open(os.path.join(CLAIMS_CORPUS, name), "wb") as f:
            f.write(data)
    for name, path, data in crafted:
        write(name, path, data, CLAIMS_CORPUS)


def be16(v):
    return struct.pack(">H", v)


def be32(v):
    return struct.pack(">I", v)


def le16(v):
    return struct.pack("<H", v)


def le32(v):
    return struct.pack("<I", v)


# --- Photoshop: a height of 2^32 - 1, which the reader's header answer
# takes as its absolute value, 1.
def photoshop_height_beyond_int():
    header = b"8BPS" + be16(1) + bytes(6) + be16(1) + be32(0xFFFFFFFF) + be32(1)
    header += be16(8) + be16(1)
    return header + be32(0) + be32(0) + be32(0) + be16(0) + b"\x80\x80"


# --- Sun raster of 24 bits a pixel: a width past 16 bits, and a height
# past an int.
def sun_raster(width, height):
    header = be32(0x59A66A95) + be32(width) + be32(height) + be32(24) + be32(0)
    header += be32(1) + be32(0) + be32(0)
    return header + bytes(range(64))


# --- PCX: three planes of 64 pixels whose lines are one byte long.
def pcx_short_lines():
    header = bytes([10, 5, 1, 8]) + le16(0) + le16(0) + le16(63) + le16(1)
    header += le16(72) + le16(72) + bytes(48) + bytes([0, 3]) + le16(1) + le16(1)
    header += le16(0) + le16(0) + bytes(54)
    # Runs of 63 bytes (0xC0 | 63, value) for every plane of both rows.
    return header + bytes([0xFF, 0x55]) * 12


# --- JNG and MNG: a file that ends before its end chunk, and one whose last
# chunk header stops after its length.
JNG = b"\x8bJNG\r\n\x1a\n"
MNG = b"\x8aMNG\r\n\x1a\n"


def chunk(kind, data):
    return be32(len(data)) + kind + data + be32(zlib.crc32(kind + data))


# --- TIFF: classic little-endian files of directories of (tag, type, count,
# value) entries, values of four bytes or less held in the entry.
def tiff(directories, tail=b""):
    """directories: lists of entries; a value of ('dir', k) is the place of
    directory k, ('tail', n) the place of byte n of the tail."""
    places = []
    at = 8
    for entries in directories:
        places.append(at)
        at += 2 + 12 * len(entries) + 4
    tail_at = at

    def value(v):
        if isinstance(v, tuple):
            return places[v[1]] if v[0] == "dir" else tail_at + v[1]
        return v

    out = b"II" + le16(42) + le32(places[0])
    for entries in directories:
        out += le16(len(entries))
        for tag, kind, count, v in entries:
            out += le16(tag) + le16(kind) + le32(count) + le32(value(v))
        out += le32(0)
    return out + tail


def grey(width, length, extra=()):
    entries = [(256, 4, 1, width), (257, 4, 1, length), (258, 3, 1, 8), (259, 3, 1, 1),
               (262, 3, 1, 1), (273, 4, 1, ("tail", 0)), (277, 3, 1, 1), (278, 4, 1, length),
               (279, 4, 1, 1)]
    return sorted(entries + list(extra), key=lambda e: e[0])


def tiff_width_named_twice():
    # The page is 1 x 1; its sub-directory, decoded as a thumbnail, names its
    # width twice: 30000 first (what the decoder reads), 1 after.
    page = grey(1, 1, [(330, 4, 1, ("dir", 1))])
    thumbnail = [(256, 4, 1, 30000)] + grey(1, 30000)
    return tiff([page, thumbnail], b"\x80" * 4)


def tiff_tile_far_larger_than_picture():
    entries = [(256, 4, 1, 1), (257, 4, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (277, 3, 1, 1), (322, 4, 1, 16384), (323, 4, 1, 16384), (324, 4, 1, ("tail", 0)),
               (325, 4, 1, 1)]
    return tiff([entries], b"\x80" * 4)


# --- JPEG: a segment of length 0 right after the start of the picture,
# before the EXIF thumbnail of the checked-in reproducer.
def jpeg_length_0_before_thumbnail():
    with open(os.path.join(CORPUS, "jpg-exif-thumbnail-beyond-limit"), "rb") as f:
        picture = f.read()[1:]
    assert picture[:2] == b"\xff\xd8"
    return picture[:2] + b"\xff\xe3\x00\x00" + picture[2:]


# --- OpenEXR: one row of a million pixels of one half channel, coded in
# blocks of 256 rows (DWAB), 16 (ZIP) or one (none); without a compression
# attribute (None), which the decoder takes as ZIP.
def exr_one_row(width, compression):
    def attribute(name, kind, value):
        return name + b"\0" + kind + b"\0" + le32(len(value)) + value

    channels = b"R\0" + le32(1) + bytes(4) + le32(1) + le32(1) + b"\0"
    box = le32(0) + le32(0) + le32(width - 1) + le32(0)
    header = b"\x76\x2f\x31\x01" + le32(2)
    header += attribute(b"channels", b"chlist", channels)
    if compression is not None:
        header += attribute(b"compression", b"compression", bytes([compression]))
    header += attribute(b"dataWindow", b"box2i", box)
    header += attribute(b"displayWindow", b"box2i", box)
    header += attribute(b"lineOrder", b"lineOrder", b"\0")
    header += attribute(b"pixelAspectRatio", b"float", struct.pack("<f", 1.0))
    header += attribute(b"screenWindowCenter", b"v2f", bytes(8))
    header += attribute(b"screenWindowWidth", b"float", struct.pack("<f", 1.0))
    header += b"\0"
    data = bytes(2 * width) if compression == 0 else bytes(8)
    block = le32(0) + le32(len(data)) + data
    return header + struct.pack("<Q", len(header) + 8) + block


# --- Seeds of the formats FreeImage does not write, 8 x 6 pixels each.
def sgi_seed():
    header = be16(474) + bytes([0, 1]) + be16(3) + be16(8) + be16(6) + be16(3)
    header += be32(0) + be32(255) + bytes(4) + b"seed".ljust(80, b"\0") + be32(0)
    header = header.ljust(512, b"\0")
    return header + bytes((x * 37 + y * 23 + z * 80) & 0xFF
                          for z in range(3) for y in range(6) for x in range(8))


def dds_seed():
    pixel_format = le32(32) + le32(0x41) + le32(0) + le32(32)
    pixel_format += le32(0x00FF0000) + le32(0x0000FF00) + le32(0x000000FF) + le32(0xFF000000)
    header = le32(124) + le32(0x1007) + le32(6) + le32(8) + le32(32) + le32(0) + le32(0)
    header += bytes(44) + pixel_format + le32(0x1000) + bytes(12) + bytes(4)
    return b"DDS " + header + bytes((i * 29) & 0xFF for i in range(8 * 6 * 4))


def iff_seed():
    bmhd = be16(8) + be16(6) + be16(0) + be16(0) + bytes([24, 0, 0, 0]) + be16(0)
    bmhd += bytes([1, 1]) + be16(8) + be16(6)
    # Each row: 24 planes of 16 bits (the rows are padded to 16 pixels).
    body = bytes((i * 53) & 0xFF for i in range(6 * 24 * 2))
    form = b"ILBM" + b"BMHD" + be32(len(bmhd)) + bmhd + b"BODY" + be32(len(body)) + body
    return b"FORM" + be32(len(form)) + form


def xbm_seed():
    bits = ", ".join("0x%02x" % ((y * 37) & 0xFF) for y in range(6))
    return ("#define seed_width 8\n#define seed_height 6\n"
            "static unsigned char seed_bits[] = {\n  %s };\n" % bits).encode()


# --- IFF pictures FreeImage's reader mishandled (IFF is not read): the last
# of two bitmap headers decoded, a PBM body ending in the ByteRun1 code
# 0x80 (read again for ever), a run longer than its line (written past the
# picture), a form and a chunk far past the file (walked past its end).
def iff_bitmap_header(width, height, planes=8):
    return b"BMHD" + be32(20) + be16(width) + be16(height) + be16(0) + be16(0) + bytes(
        [planes, 0, 1, 0]) + be16(0) + bytes([1, 1]) + be16(width) + be16(height)


def iff_form(kind, chunks, size=None):
    return b"FORM" + be32(size if size is not None else 4 + len(chunks)) + kind + chunks


def iff_two_bitmap_headers():
    body = b"BODY" + be32(60) + b"\x81\x55" * 30
    return iff_form(b"ILBM", iff_bitmap_header(8, 8) + iff_bitmap_header(16384, 16384) + body)


def iff_pbm_body_ending_in_no_op():
    return iff_form(b"PBM ", iff_bitmap_header(1, 1) + b"BODY" + be32(1) + b"\x80")


def iff_pbm_run_longer_than_line():
    return iff_form(b"PBM ", iff_bitmap_header(2, 1) + b"BODY" + be32(2) + b"\x81\xaa")


def iff_chunk_past_the_file():
    return iff_form(b"ILBM", iff_bitmap_header(1, 1) + b"ANNO" + be32(0x7FFFFFF0), 0xFFFFFF00)


# --- X bitmaps FreeImage's reader mishandled (X bitmaps are not read):
# sizes in a comment before the definitions the reader takes, and a file
# cut in its values, which it never finished decoding.
def xbm_sizes_in_a_comment():
    return (b"/* a_width 8, a_height 8 */\n#define a_width 16\n#define a_height 16\n"
            b"static char a_bits[] = {\n" + b"0x55, " * 32 + b"};\n")


def xbm_cut_in_its_values():
    return b"#define a_width 16\n#define a_height 16\nstatic char a_bits[] = {\n0x00, 0x11,"


# --- JP2: header boxes nested levels deep, the outer one holding an image
# header of 32 x 32 before the next, then the code stream of the j2k-24 seed
# (the check walked the boxes by recursion, one level a box).
def nested_jp2(levels):
    with open(os.path.join(CORPUS, "j2k-24"), "rb") as f:
        codestream = f.read()[1:]
    out = be32(12) + b"jP  " + be32(0x0D0A870A)
    out += be32(20) + b"ftyp" + b"jp2 " + be32(0) + b"jp2 "
    ihdr = be32(22) + b"ihdr" + be32(32) + be32(32) + be16(3) + bytes([7, 7, 0, 0])
    out += be32(8 * levels + len(ihdr)) + b"jp2h" + ihdr
    for i in range(1, levels):
        out += be32(8 * (levels - i)) + b"jp2h"
    return out + be32(8 + len(codestream)) + b"jp2c" + codestream


# --- The ninth round's findings: pictures whose decoders read past the file,
# abort, or take far more than the picture the header claims.

# Targa: the 18-byte header (identifier's length, colour map type, picture
# type, colour map's first entry, length and entry size, origin, width,
# height, depth, descriptor).
def targa_header(id_length, map_type, kind, map_length, map_bits, width, height, depth):
    return bytes([id_length, map_type, kind]) + le16(0) + le16(map_length) + bytes(
        [map_bits]) + le16(0) + le16(0) + le16(width) + le16(height) + bytes([depth, 0])


# Run-length pictures of 18 bytes whose identifier (255 bytes) or colour map
# (256 entries of 24 bits) runs past the file.
def targa_rle_identifier_past_the_file():
    return targa_header(255, 0, 10, 0, 0, 1, 1, 24)


def targa_rle_colour_map_past_the_file():
    return targa_header(0, 1, 9, 256, 24, 1, 1, 8)


# A Targa 2.0 picture of 1 x 1 at 24 bits whose extension area names a
# postage stamp of size x size pixels with 4 bytes behind it.
def targa_postage_stamp(size):
    picture = targa_header(0, 0, 2, 0, 0, 1, 1, 24) + b"\x10\x20\x30"
    stamp_at = len(picture)
    stamp = bytes([size, size]) + b"\x40" * 4
    extension_at = stamp_at + len(stamp)
    extension = le16(495) + bytes(480) + le32(0) + le32(stamp_at) + le32(0) + b"\0"
    assert len(extension) == 495
    footer = le32(extension_at) + le32(0) + b"TRUEVISION-XFILE.\0"
    return picture + stamp + extension + footer


# TIFF pages of one pixel whose samples the TIFF reader asserts on: 1 bit x
# samples samples (grey), and CMYK samples of floats of bits bits (three
# samples of 16 bits, four of 32).
def tiff_page(bits, samples, photometric, sample_format=None):
    data_bytes = max(1, (bits * samples + 7) // 8)
    entries = [(256, 4, 1, 1), (257, 4, 1, 1), (258, 3, 1, bits), (259, 3, 1, 1),
               (262, 3, 1, photometric), (273, 4, 1, ("tail", 0)), (277, 3, 1, samples),
               (278, 4, 1, 1), (279, 4, 1, data_bytes)]
    if sample_format is not None:
        entries.append((339, 3, 1, sample_format))
    return tiff([entries], b"\x80" * data_bytes)


# A 1 x 1 grey page whose sub-directory, which the reader decodes as its
# thumbnail in header-only loads too, is a CMYK page of 32-bit floats.
def tiff_thumbnail_of_cmyk_floats():
    page = grey(1, 1, [(330, 4, 1, ("dir", 1))])
    thumbnail = [(256, 4, 1, 1), (257, 4, 1, 1), (258, 3, 1, 32), (259, 3, 1, 1), (262, 3, 1, 5),
                 (273, 4, 1, ("tail", 0)), (277, 3, 1, 4), (278, 4, 1, 1), (279, 4, 1, 16),
                 (339, 3, 1, 3)]
    return tiff([page, thumbnail], b"\x80" * 16)


# JPEG 2000 code streams: the size marker (grid, offset, tile size and
# offset, components of 8 bits sampled 1:1), a coding style of no
# decomposition, a quantization without it, then one tile part of the first
# tile holding a few bytes of data, and the end of the code stream.
def j2k_codestream(width, height, tile_width, tile_height, components):
    siz = be16(0) + be32(width) + be32(height) + be32(0) + be32(0)
    siz += be32(tile_width) + be32(tile_height) + be32(0) + be32(0) + be16(components)
    siz += bytes([7, 1, 1]) * components
    out = be16(0xFF4F) + be16(0xFF51) + be16(2 + len(siz)) + siz
    cod = bytes([0, 0]) + be16(1) + bytes([0, 0, 4, 4, 0, 1])
    out += be16(0xFF52) + be16(2 + len(cod)) + cod
    qcd = bytes([0x40, 0x40])
    out += be16(0xFF5C) + be16(2 + len(qcd)) + qcd
    data = bytes(8)
    out += be16(0xFF90) + be16(10) + be16(0) + be32(14 + len(data)) + bytes([0, 1])
    return out + be16(0xFF93) + data + be16(0xFFD9)


# A GIF of a 1 x 1 screen whose first frame (20000 x 20000) follows a
# comment longer than a MiB.
def gif_frame_past_first_mib():
    out = b"GIF89a" + le16(1) + le16(1) + bytes([0, 0, 0])
    out += b"\x21\xfe" + (b"\xff" + b"c" * 255) * 4200 + b"\0"
    out += b"\x2c" + le16(0) + le16(0) + le16(20000) + le16(20000) + b"\0"
    return out + b"\x08\x02\x4c\x01\0" + b"\x3b"


# A 1 x 1 grey PNG holding chunks zTXt chunks of text inflating to size
# bytes each.
def png_with_big_text(chunks, size):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", be32(1) + be32(1) + bytes([8, 0, 0, 0, 0]))
    text = b"Comment\0\0" + zlib.compress(b"a" * size, 9)
    for _ in range(chunks):
        out += chunk(b"zTXt", text)
    out += chunk(b"IDAT", zlib.compress(b"\0\x80"))
    return out + chunk(b"IEND", b"")


# A progressive JPEG of 4096 x 4096 grey pixels and scans DC scans without
# entropy-coded data.
def jpeg_empty_scans(scans):
    out = b"\xff\xd8"
    out += b"\xff\xdb" + be16(67) + b"\0" + bytes([1] * 64)
    out += b"\xff\xc2" + be16(11) + bytes([8]) + be16(4096) + be16(4096) + bytes([1, 1, 0x11, 0])
    out += b"\xff\xc4" + be16(20) + b"\0" + bytes([1] + [0] * 15) + b"\0"
    scan = b"\xff\xda" + be16(8) + bytes([1, 1, 0x00, 0, 0, 0])
    return out + scan * scans + b"\xff\xd9"


# An RLE SGI picture of 1 x 65535 pixels and 8192 channels (a row table of
# 2 x 65535 x 8192 entries); and an 8 x 6 picture of grey and alpha.
def sgi_header(storage, dimension, width, height, channels):
    header = be16(474) + bytes([storage, 1]) + be16(dimension) + be16(width) + be16(height)
    header += be16(channels) + be32(0) + be32(255) + bytes(4) + b"seed".ljust(80, b"\0") + be32(0)
    return header.ljust(512, b"\0")


def sgi_rle_many_channels():
    return sgi_header(1, 3, 1, 65535, 8192) + bytes(64)


def sgi_grey_and_alpha():
    return sgi_header(0, 3, 8, 6, 2) + bytes((x * 37 + y * 23 + z * 80) & 0xFF
                                             for z in range(2) for y in range(6) for x in range(8))


# The ninth round's pictures, each of which the decoders mishandled behind
# the header checks; each is replayed by both targets.
def ninth_round():
    return [
        ("tga-rle-identifier-past-the-file", "tga", targa_rle_identifier_past_the_file()),
        ("tga-rle-colour-map-past-the-file", "tga", targa_rle_colour_map_past_the_file()),
        ("tga-postage-stamp-255-past-its-block", "tga", targa_postage_stamp(255)),
        ("tga-postage-stamp-64-past-its-block", "tga", targa_postage_stamp(64)),
        ("tif-1-bit-8-samples", "tif", tiff_page(1, 8, 1)),
        ("tif-1-bit-16-samples", "tif", tiff_page(1, 16, 1)),
        ("tif-1-bit-24-samples", "tif", tiff_page(1, 24, 1)),
        ("tif-cmyk-16-bit-floats", "tif", tiff_page(16, 3, 5, 3)),
        ("tif-cmyk-32-bit-floats", "tif", tiff_page(32, 4, 5, 3)),
        ("tif-thumbnail-of-cmyk-32-bit-floats", "tif", tiff_thumbnail_of_cmyk_floats()),
        ("j2k-65535-tiles-16-components", "j2k", j2k_codestream(255, 257, 1, 1, 16)),
        ("j2k-128-square-1024-components", "j2k", j2k_codestream(128, 128, 128, 128, 1024)),
        ("j2k-128-square-16384-components", "j2k", j2k_codestream(128, 128, 128, 128, 16384)),
        ("gif-frame-past-the-first-mib", "gif", gif_frame_past_first_mib()),
        ("png-50-ztxt-chunks-of-7-mb", "png", png_with_big_text(50, 7000000)),
        ("jpg-progressive-3000-empty-scans", "jpg", jpeg_empty_scans(3000)),
        ("exr-no-compression-attribute-one-row-5m-wide", "exr", exr_one_row(5000000, None)),
        ("sgi-rle-8192-channels", "sgi", sgi_rle_many_channels()),
        ("sgi-grey-and-alpha", "sgi", sgi_grey_and_alpha()),
    ]


# --- Seeds written by FreeImage.
def freeimage_seeds():
    fi = ctypes.CDLL("libfreeimage.so.3")
    fi.FreeImage_Initialise(0)
    fi.FreeImage_Allocate.restype = ctypes.c_void_p
    fi.FreeImage_GetScanLine.restype = ctypes.POINTER(ctypes.c_ubyte)
    fi.FreeImage_GetScanLine.argtypes = [ctypes.c_void_p, ctypes.c_int]
    fi.FreeImage_Save.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    fi.FreeImage_Unload.argtypes = [ctypes.c_void_p]
    fi.FreeImage_GetPalette.restype = ctypes.c_void_p
    fi.FreeImage_GetPalette.argtypes = [ctypes.c_void_p]
    # (The JPEG 2000 writer takes nothing smaller than 32 x 32.)
    seeds = [("j2k-24", "j2k", 30, 24, 0, 32), ("jp2-24", "jp2", 31, 24, 0, 32),
             ("pbm-ascii-1", "pbm", 7, 1, 1, 8), ("pgm-ascii-8", "pgm", 11, 8, 1, 8),
             ("ppm-ascii-24", "ppm", 14, 24, 1, 8)]
    scratch = os.path.join(CORPUS, ".scratch")
    for name, path, fif, bits, flags, width in seeds:
        height = width if width >= 32 else 6
        dib = fi.FreeImage_Allocate(width, height, bits, 0, 0, 0)
        for y in range(height):
            line = fi.FreeImage_GetScanLine(dib, y)
            for x in range((width * bits + 7) // 8):
                line[x] = (x * 37 + y * 23) & 0xFF
        if bits == 8:
            palette = ctypes.cast(fi.FreeImage_GetPalette(dib),
                                  ctypes.POINTER(ctypes.c_ubyte))
            for i in range(256):
                palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = i
        assert fi.FreeImage_Save(fif, dib, scratch.encode(), flags), name
        fi.FreeImage_Unload(dib)
        with open(scratch, "rb") as f:
            write(name, path, f.read())
        os.remove(scratch)


def main():
    write("psd-height-beyond-int", "psd", photoshop_height_beyond_int())
    write("ras-width-beyond-16-bits", "ras", sun_raster(0x10001, 1))
    write("ras-height-beyond-int", "ras", sun_raster(4, 0x80000001))
    write("pcx-planes-lines-shorter-than-width", "pcx", pcx_short_lines())
    # (A check value of 0, not the chunk's.)
    write("mng-ends-before-end-chunk", "mng", MNG + be32(0) + b"MHDR" + be32(0))
    write("jng-ends-before-end-chunk", "jng", JNG + be32(0) + b"JDAT" + be32(0))
    write("jng-text-chunk-ends-file", "jng", JNG + be32(0) + b"tEXt" + be32(0))
    write("jng-chunk-header-cut-after-length", "jng", JNG + be32(0xFFFFFFF0) + b"J")
    write("tif-width-named-twice", "tif", tiff_width_named_twice())
    write("tif-tile-far-larger-than-picture", "tif", tiff_tile_far_larger_than_picture())
    write("jpg-length-0-before-exif-thumbnail", "jpg", jpeg_length_0_before_thumbnail())
    write("exr-one-row-million-wide-blocks-of-256", "exr", exr_one_row(1000000, 9))
    write("exr-one-row-million-wide-blocks-of-16", "exr", exr_one_row(1000000, 3))
    write("exr-one-row-8-wide", "exr", exr_one_row(8, 0))
    write("sgi-24", "sgi", sgi_seed())
    write("dds-32", "dds", dds_seed())
    write("iff-24", "iff", iff_seed())
    write("xbm-1", "xbm", xbm_seed())
    freeimage_seeds()
    crafted = [
        ("iff-two-bitmap-headers", "iff", iff_two_bitmap_headers()),
        ("iff-pbm-body-ending-in-no-op", "iff", iff_pbm_body_ending_in_no_op()),
        ("iff-pbm-run-longer-than-line", "iff", iff_pbm_run_longer_than_line()),
        ("iff-chunk-past-the-file", "", iff_chunk_past_the_file()),
        ("xbm-sizes-in-a-comment", "xbm", xbm_sizes_in_a_comment()),
        ("xbm-cut-in-its-values", "", xbm_cut_in_its_values()),
        ("xbm-named-zeros", "xbm", bytes(64)),
        ("jp2-header-boxes-nested-3-deep", "jp2", nested_jp2(3)),
        ("jp2-header-boxes-nested-6000-deep", "jp2", nested_jp2(6000)),
    ] + ninth_round()
    for name, path, data in crafted:
        write(name, path, data)
    write_claims_corpus(crafted)


if __name__ == "__main__":
    main()
