"""Reads cmd_drev's outputs: the binary blocks of its documents, and the
pattern images and scattered waves as numpy arrays.

    import sys
    sys.path.insert(0, "/path/to/the/tree/scripts")
    import drev_outputs

    images = drev_outputs.read_images("azmap.xml_img")      # {channel: array}
    image = images[0]                   # float32, shape (RowSize, ColSize)
    waves = drev_outputs.read_scattered_wave("scatteredwave.xml_sf")

The "base64" elements of these documents are not RFC 4648 base64: the text
starts with the byte count as eight hexadecimal digits, and each group of
four characters holds three bytes, the first byte lowest and the lowest six
bits first (the "binary" form, read but never written, does the same with
the alphabet 0-9 a-z A-Z . -). Python's base64.b64decode accepts such a text
all the same and returns other bytes; decode them with decode_block.

The decoding itself needs the Python 3 standard library only; read_images
and read_scattered_wave need numpy (Debian's python3-numpy).
"""

import base64
import xml.etree.ElementTree as ET

STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
CUSTOM = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-"
# The binary block elements and the alphabets of their header form; "base64b"
# is RFC 4648 base64.
HEADER_FORM_TAGS = {"base64": STANDARD, "binary": CUSTOM}
BINARY_TAGS = ("base64", "binary", "base64b")


def decode_header_form(text, alphabet=STANDARD):
    """The header form: 8 hex digits of the byte count, then groups of four
    characters, each holding three bytes with the first byte lowest and the
    lowest six bits in the first character. Returns exactly the counted
    bytes; a text whose groups do not hold the count raises ValueError."""
    text = text.strip()
    if len(text) < 8 or len(text) % 4:
        raise ValueError("a binary block of %d characters is not in the header form" % len(text))
    count = int(text[:8], 16)
    if (len(text) - 8) // 4 != max(count - 1, 0) // 3 + 1:
        raise ValueError("a binary block declares %d bytes but holds %d groups"
                         % (count, (len(text) - 8) // 4))
    table = {c: i for i, c in enumerate(alphabet)}
    out = bytearray()
    for g in range(8, len(text), 4):
        v = (table[text[g]] | table[text[g + 1]] << 6 | table[text[g + 2]] << 12
             | table[text[g + 3]] << 18)
        out += bytes((v & 0xFF, (v >> 8) & 0xFF, v >> 16))
    return bytes(out[:count])


def decode_block(tag, text):
    """The bytes of a binary block element ("base64", "binary" or "base64b")."""
    if tag == "base64b":
        return base64.b64decode(text.strip())
    return decode_header_form(text, HEADER_FORM_TAGS[tag])


def block_of(element):
    """The decoded bytes of the binary block element inside `element`, or None
    when it holds none."""
    for tag in BINARY_TAGS:
        child = element.find(tag)
        if child is not None:
            return decode_block(tag, child.text or "")
    return None


def _number(element, name, default=0.0):
    child = element.find(name)
    return float(child.text) if child is not None and child.text else default


def _float_matrix(rack):
    """An "LwFloatMatrixBinary" rack as a float32 array of shape
    (RowSize, ColSize): array[row, column], the column index fastest."""
    import numpy as np

    columns, rows = int(_number(rack, "ColSize")), int(_number(rack, "RowSize"))
    data = block_of(rack)
    if data is None:
        raise ValueError("the image holds no binary block")
    if len(data) < 4 * columns * rows:
        raise ValueError("the image declares %d x %d pixels but its block holds %d bytes"
                         % (columns, rows, len(data)))
    return np.frombuffer(data, dtype="<f4", count=columns * rows).reshape(rows, columns).copy()


def read_images(path):
    """The images of a processed-image document (".xml_img") by channel:
    {channel: float32 array of shape (RowSize, ColSize)}, so that pixel
    (column i, row j) is array[j, i]. cmd_drev writes one image, channel 0."""
    root = ET.parse(path).getroot()
    images = {}
    for item in root.findall("ImageSet/i"):
        rack = item.find("Image/LwFloatMatrixBinary")
        if rack is None:
            raise ValueError("%s: an image is not in the binary form" % path)
        channel = _number(item, "Channel")
        images[int(channel) if channel.is_integer() else channel] = _float_matrix(rack)
    return images


def _wave_list(rack):
    import numpy as np

    sources = rack.findall("atom_list/i")
    coefficients = []
    for source in sources:
        c = source.find("c")
        data = block_of(c) if c is not None else None
        coefficients.append(np.frombuffer(data or b"", dtype="<c16").copy())
    return {
        "Ek_eV": _number(rack, "Ek_eV"),
        "names": [(s.findtext("a") or "") for s in sources],
        "atomic_numbers": np.array([int(_number(s, "an")) for s in sources], dtype=int),
        "positions_m": np.array([[_number(s, k) for k in ("x", "y", "z")] for s in sources],
                                dtype=float).reshape(len(sources), 3),
        "uiso_m2": np.array([_number(s, "Uiso") for s in sources], dtype=float),
        "coefficients": coefficients,
    }


def read_scattered_wave(path):
    """The records of a scattered-wave document (".xml_sf"), one per structure
    and emitted wave, as dicts with "StIndex", "EWIndex", "Ratio" and the two
    wave lists "ListScatterer" and "NextListScatterer" (the one the pattern
    step reads). A wave list holds "Ek_eV" and, per source in source order
    (source 0 the emitter): "names", "atomic_numbers", "positions_m" (n x 3),
    "uiso_m2" and "coefficients", a complex array per source with c_lm at
    position l(l + 1) + m."""
    root = ET.parse(path).getroot()
    records = []
    for item in root.findall("data/ListScatteringData/i"):
        record = {
            "StIndex": int(_number(item, "StIndex")),
            "EWIndex": int(_number(item, "EWIndex")),
            "Ratio": _number(item, "Ratio"),
        }
        for name in ("ListScatterer", "NextListScatterer"):
            rack = item.find(name)
            if rack is not None:
                record[name] = _wave_list(rack)
        records.append(record)
    return records
