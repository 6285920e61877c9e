#!/usr/bin/env python3
"""scripts/drev_outputs.py: the binary blocks against the reference table of
the three forms, and the outputs of a real cmd_drev run against what they
must hold: the I0 image of a p_x wave against its analytic intensity, the
emitter's coefficients against the emitted-wave document the test wrote, the
scattered waves against the cluster's mirror symmetry. RFC 4648 decoding of
the same blocks takes the text and gives other bytes.

    drev_outputs_test.py CMD_DREV_PROGRAM
"""

import base64
import math
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(TOP, "scripts"))

import drev_outputs  # noqa: E402
import numpy as np  # noqa: E402

CMD_DREV = None
COPPER = os.path.join(TOP, "examples", "copper")
TABLE = os.path.join(TOP, "tests", "core", "data", "binary_text_forms.txt")

# A p wave along +x: c_1,-1 = 1/sqrt(2), c_1,1 = -1/sqrt(2) (Condon-Shortley
# phase), whose far-field intensity is 3/(4 pi) sin^2(theta) cos^2(phi).
PX = {(1, -1): 1 / math.sqrt(2), (1, 1): -1 / math.sqrt(2)}


def emitted_wave_document(coefficients, size_l=2, energy_ev=500):
    ls = []
    for l in range(size_l):
        ms = "".join("<m><r>%r</r>\n<i>0</i>\n</m>\n" % coefficients.get((l, m), 0.0)
                     for m in range(-l, l + 1))
        ls.append("<l>%s</l>\n" % ms)
    return ("<emitted_wave_data><data><list_emitter><i><Ek>%d</Ek>\n<Ratio>1</Ratio>\n"
            "<coeff><Size_l>%d</Size_l>\n<Value>%s</Value>\n</coeff>\n"
            "<IsPlaneWave>false</IsPlaneWave>\n</i>\n</list_emitter>\n</data>\n</emitted_wave_data>\n"
            % (energy_ev, size_l, "".join(ls)))


def cluster_positions_m(path):
    """The atoms' positions of the cluster document's text, in metres."""
    root = ET.parse(path).getroot()
    return [tuple(float(atom.findtext(k)) * 1e-10 for k in ("x", "y", "z"))
            for atom in root.iter("i") if atom.find("x") is not None]


def first_block_text(path, rack):
    """The text of the first "base64" element under the first `rack`."""
    return next(ET.parse(path).getroot().iter(rack)).find("base64").text


class HeaderForm(unittest.TestCase):
    def test_reference_table(self):
        """Every row of the table that the reference generator wrote without
        the C++ code decodes to its bytes, in each of the three forms."""
        rows = 0
        with open(TABLE) as f:
            for line in f:
                if line.startswith("#"):
                    continue
                form, kind, payload, text = line.rstrip("\n").split("\t")
                if kind != "hex" or text == "-":
                    continue
                with self.subTest(form=form, payload=payload[:16]):
                    expected = bytes.fromhex(payload) if payload != "-" else b""
                    self.assertEqual(drev_outputs.decode_block(form, text), expected)
                rows += 1
        self.assertGreater(rows, 50)

    def test_malformed_blocks_are_refused(self):
        cases = [
            ("count above the groups", "00000004hJ2Y"),
            ("count below the groups", "00000002hJ2YhJ2Y"),
            ("length not a multiple of four", "00000003hJ2Y0"),
            ("shorter than the count", "0000"),
        ]
        for what, text in cases:
            with self.subTest(what), self.assertRaises(ValueError):
                drev_outputs.decode_header_form(text)


class RealOutputs(unittest.TestCase):
    """One cmd_drev run on the copper cluster with a p_x emitted wave."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        d = cls.folder.name
        cls.emitter = os.path.join(d, "px.xml_emt")
        with open(cls.emitter, "w") as f:
            f.write(emitted_wave_document(PX))
        cls.wave = os.path.join(d, "scatteredwave.xml_sf")
        cls.pattern = os.path.join(d, "azmap.xml_img")
        cls.i0 = os.path.join(d, "azmap_i0.xml_img")
        run = subprocess.run(
            [CMD_DREV, "-C", os.path.join(COPPER, "cluster.xml_cl"), "-F", cls.emitter,
             "-P", os.path.join(COPPER, "phaseshift.xml_ph"), "-W", cls.wave,
             "-T", os.path.join(COPPER, "fluctuation.xml_flu"), "-I", cls.pattern, "-I0", cls.i0,
             "-R", "1"], cwd=d, capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("cmd_drev failed:\n" + run.stdout[-2000:] + run.stderr[-2000:])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_i0_image_is_the_intensity_of_the_emitted_wave(self):
        images = drev_outputs.read_images(self.i0)
        self.assertEqual(list(images), [0])
        image = images[0]
        self.assertEqual(image.dtype, np.float32)
        self.assertEqual(image.shape, (181, 181))
        # Pixel (column i, row j) is image[j, i]: columns run along +x.
        c = 90
        j, i = np.mgrid[0:181, 0:181]
        rho = np.hypot(i - c, j - c)
        theta = np.radians(rho * 180 / (2 * c))
        phi = np.arctan2(j - c, i - c)
        expected = 3 / (4 * math.pi) * np.sin(theta) ** 2 * np.cos(phi) ** 2
        inside = rho <= c
        np.testing.assert_allclose(image[inside], expected[inside], rtol=0, atol=1e-6)
        self.assertTrue(np.all(image[~inside] == 0))
        # The lobes lie left and right (+-x), not above and below.
        self.assertAlmostEqual(float(image[c, 0]), 3 / (4 * math.pi), places=6)
        self.assertAlmostEqual(float(image[0, c]), 0.0, places=6)

    def test_pattern_image_is_read_whole(self):
        image = drev_outputs.read_images(self.pattern)[0]
        self.assertEqual(image.shape, (181, 181))
        self.assertTrue(np.all(np.isfinite(image)))
        # The cluster and the p_x wave are both even in y: mirror rows.
        np.testing.assert_allclose(image, image[::-1, :], rtol=0, atol=1e-6 * float(image.max()))
        self.assertGreater(float(image.max()), 0)

    def test_scattered_wave(self):
        records = drev_outputs.read_scattered_wave(self.wave)
        self.assertEqual(len(records), 1)
        record = records[0]
        incident, scattered = record["ListScatterer"], record["NextListScatterer"]
        self.assertEqual(incident["Ek_eV"], 500)

        # Source 0 is the emitter at the origin with the wave the test wrote.
        expected = np.zeros(4, dtype=complex)
        for (l, m), value in PX.items():
            expected[l * (l + 1) + m] = value
        np.testing.assert_array_equal(incident["positions_m"][0], [0, 0, 0])
        np.testing.assert_allclose(incident["coefficients"][0], expected, rtol=0, atol=1e-15)

        # The sources are the cluster's atoms.
        positions = scattered["positions_m"]
        cluster = cluster_positions_m(os.path.join(COPPER, "cluster.xml_cl"))
        self.assertEqual(len(positions), len(cluster))
        np.testing.assert_allclose(sorted(map(tuple, positions)), sorted(cluster), rtol=0, atol=1e-16)
        self.assertEqual(set(scattered["names"]), {"Cu"})
        self.assertTrue(np.all(scattered["atomic_numbers"] == 29))

        # Every scatterer carries its 12 x 12 coefficients, and the mirror
        # y -> -y, a symmetry of cluster and wave, maps the waves of mirror
        # atoms onto each other: c'_lm = (-1)^m c_l,-m.
        coefficients = scattered["coefficients"]
        lm = [(l, m) for l in range(12) for m in range(-l, l + 1)]
        mirror_index = [l * (l + 1) - m for l, m in lm]
        sign = np.array([(-1) ** m for _, m in lm])
        largest = max(float(np.abs(c).max()) for c in coefficients[1:])
        pairs = 0
        for a in range(1, len(positions)):
            self.assertEqual(len(coefficients[a]), 144)
            x, y, z = positions[a]
            if y == 0:
                continue
            b = [k for k in range(len(positions)) if np.allclose(positions[k], (x, -y, z), rtol=0, atol=1e-16)]
            self.assertEqual(len(b), 1)
            np.testing.assert_allclose(coefficients[b[0]], sign * coefficients[a][mirror_index],
                                       rtol=0, atol=1e-12 * largest)
            pairs += 1
        self.assertGreater(pairs, 20)
        self.assertGreater(largest, 0)

    def test_the_manuals_way_reads_the_outputs(self):
        """The code the manual gives, run as it stands on this run's outputs."""
        with open(os.path.join(TOP, "docs", "cmd_drev.md")) as f:
            manual = f.read()
        start = manual.index("    import sys\n    sys.path.insert(0, \"/path/to/the/tree/scripts\")")
        end = manual.index("\n\n", manual.index("import drev_outputs\n\n", start) + 21)
        code = "\n".join(line[4:] for line in manual[start:end].split("\n"))
        code = code.replace("/path/to/the/tree/scripts", os.path.join(TOP, "scripts"))
        names = {}
        cwd = os.getcwd()
        os.chdir(self.folder.name)
        try:
            exec(compile(code, "docs/cmd_drev.md", "exec"), names)
        finally:
            os.chdir(cwd)
        np.testing.assert_array_equal(names["image"], drev_outputs.read_images(self.pattern)[0])
        self.assertEqual(len(names["records"]), 1)
        self.assertEqual(names["emitter"], "Cu")

    def test_the_emitter_is_the_atom_at_the_origin_wherever_listed(self):
        """The manual's check of which atom emitted: the first source."""
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "last.xyz"), "w") as f:
                f.write("3\nemitter listed last\nCu 0 0 2.55\nCu 1.8075 0 1.8075\nCu 0 0 0\n")
            run = subprocess.run([CMD_DREV, "-C", "last.xyz", "-F", self.emitter,
                                  "-P", os.path.join(COPPER, "phaseshift.xml_ph"), "-W", "last.xml_sf"],
                                 cwd=d, capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout[-2000:])
            sources = drev_outputs.read_scattered_wave(os.path.join(d, "last.xml_sf"))[0]["ListScatterer"]
        np.testing.assert_allclose(sources["positions_m"],
                                   [[0, 0, 0], [0, 0, 2.55e-10], [1.8075e-10, 0, 1.8075e-10]],
                                   rtol=1e-6, atol=0)
        np.testing.assert_allclose(sources["coefficients"][0][1:4], [PX[(1, -1)], 0, PX[(1, 1)]])

    def test_rfc_4648_decoding_gives_other_numbers(self):
        """The pitfall: b64decode takes the block without complaint."""
        text = first_block_text(self.i0, "LwFloatMatrixBinary").strip()
        right = np.frombuffer(drev_outputs.decode_block("base64", text), dtype="<f4")
        wrong = base64.b64decode(text, validate=True)
        self.assertEqual(len(right), 181 * 181)
        self.assertEqual(len(wrong), 131052)  # three bytes per four characters, the count included
        self.assertNotEqual(len(wrong), 4 * 181 * 181)
        misread = np.frombuffer(wrong[: 4 * 181 * 181], dtype="<f4")
        lit = right != 0
        self.assertFalse(np.array_equal(misread[lit], right[lit]))
        with np.errstate(invalid="ignore", over="ignore"):
            self.assertFalse(np.allclose(misread[lit], right[lit], rtol=1e-3, atol=0))

        # The same for a coefficient block of the scattered wave.
        block = first_block_text(self.wave, "c").strip()
        self.assertNotEqual(base64.b64decode(block, validate=True)[:64],
                            drev_outputs.decode_block("base64", block))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: drev_outputs_test.py CMD_DREV_PROGRAM [unittest arguments]")
    CMD_DREV = os.path.abspath(sys.argv.pop(1))
    unittest.main()
