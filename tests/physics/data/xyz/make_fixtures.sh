#!/usr/bin/env bash
# Writes the XYZ clusters in this folder as the tools physicists use write
# them; the files are committed, and the tests read them without the tools.
# Made once with Debian 12's python3-ase 3.22.1, openbabel 3.1.1, gfortran
# 12.2 and iconv (glibc 2.36) (apt-get install -y python3-ase openbabel
# gfortran), by running this script here:
#   bash make_fixtures.sh
# Where a file shows how the reader takes a number, a title key or an
# encoding, ase.io.read checks that ASE takes the cell or cluster as the
# tests expect the reader to.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import numpy as np
import ase.io
from ase import Atoms
from ase.build import bulk, fcc100
from ase.calculators.singlepoint import SinglePointCalculator

# An fcc Cu hemisphere: the emitter at the origin and the sites of the cube
# of edge 3.615 within 2.6 Angstrom at z >= 0.
a = 3.615
sites = [(i, j, k) for i in range(-2, 3) for j in range(-2, 3) for k in range(0, 3) if (i + j + k) % 2 == 0]
sites = [s for s in sites if np.linalg.norm(np.array(s) * a / 2) <= 2.6]
sites.sort(key=lambda s: (np.dot(s, s), s))
cu = Atoms("Cu%d" % len(sites), positions=[np.array(s) * a / 2 for s in sites])

# ASE's plain writer: an empty title line.
ase.io.write("ase_plain.xyz", cu, format="xyz")
# Extended XYZ: Properties=species:S:1:pos:R:3 pbc="F F F".
ase.io.write("ase_extxyz.xyz", cu, format="extxyz")
# With a Uiso column (written as Uiso:R:1), the emitter's U apart.
withU = cu.copy()
withU.new_array("Uiso", np.array([0.0123] + [0.0085] * (len(cu) - 1)))
ase.io.write("ase_extxyz_uiso.xyz", withU, format="extxyz")
# The same written with CR LF line ends.
with open("ase_extxyz_uiso.xyz", "rb") as f:
    text = f.read()
with open("ase_extxyz_uiso_crlf.xyz", "wb") as f:
    f.write(text.replace(b"\n", b"\r\n"))

# CO on Cu(001), the layers tagged as ASE's surface builders tag them: a
# tags:I:1 column before the positions' U would be.
co = Atoms("COCu5Cu",
           positions=[(0, 0, 0), (0, 0, 1.15), (0, 0, -1.85), (2.556, 0, -1.85), (0, 2.556, -1.85),
                      (-2.556, 0, -1.85), (0, -2.556, -1.85), (1.278, 1.278, -3.6575)],
           tags=[0, 0, 1, 1, 1, 1, 1, 2])
ase.io.write("ase_tags.xyz", co, format="extxyz")
tagsU = co.copy()
tagsU.new_array("Uiso", np.array([0.012, 0.015, 0.009, 0.009, 0.009, 0.009, 0.009, 0.0075]))
ase.io.write("ase_tags_uiso.xyz", tagsU, format="extxyz")

# Forces of a calculation: energy= in the title, forces:R:3 after Uiso.
forces = withU.copy()
forces.calc = SinglePointCalculator(forces, energy=-12.5,
                                    forces=np.arange(3 * len(cu), dtype=float).reshape(-1, 3) / 10)
ase.io.write("ase_forces_uiso.xyz", forces, format="extxyz")

# Periodic cells: bcc Fe (pbc="T T T") and a Cu(001) slab (pbc="T T F").
ase.io.write("ase_periodic_bcc_fe.xyz", bulk("Fe", "bcc", cubic=True), format="extxyz")
ase.io.write("ase_periodic_slab.xyz", fcc100("Cu", size=(1, 1, 2), vacuum=5.0), format="extxyz")

# Three frames: the hemisphere shifted so that another atom is the emitter
# at the origin, one frame with Uiso.
frames = [cu.copy(), cu.copy(), withU.copy()]
frames[1].positions -= cu.positions[1]
frames[2].positions -= cu.positions[2]
ase.io.write("ase_three_frames.xyz", frames, format="extxyz")

# Writer options that change the text. plain=True and comment= put the text
# given (or nothing) in place of the key/value pairs.
info = cu.copy()
info.info["name"] = "Cu hemisphere, a = 3.615"
ase.io.write("ase_option_plain.xyz", info, format="extxyz", plain=True)
ase.io.write("ase_option_comment.xyz", info, format="extxyz", comment='Cu "fcc" a=3.615')
# Info keys with blanks and "=" in quoted values, an extra numbers column.
ase.io.write("ase_option_info_columns.xyz", info, format="extxyz", columns=["symbols", "positions", "numbers"])
# A calculator's per-atom and per-frame results after every array ASE keeps.
results = cu.copy()
results.set_initial_magnetic_moments(np.linspace(0, 1, len(cu)))
results.set_momenta(np.full((len(cu), 3), 0.1))
results.set_tags(np.arange(len(cu)) % 3)
results.calc = SinglePointCalculator(results, energy=-1.0, free_energy=-1.1, stress=np.arange(6.0),
                                     forces=np.zeros((len(cu), 3)), magmoms=np.zeros(len(cu)))
ase.io.write("ase_option_results.xyz", results, format="extxyz")
# vec_cell: the cell vectors of a periodic slab as VEC lines after the atoms.
ase.io.write("ase_option_vec_cell.xyz", fcc100("Cu", size=(1, 1, 2), vacuum=5.0), format="extxyz",
             vec_cell=True)

# ASE writes nan for a position it does not know.
undefined = cu.copy()
undefined.positions[3] = np.nan
ase.io.write("ase_nan_position.xyz", undefined, format="extxyz")

# An info value that holds "pbc=": an fcc cell (pbc="T T T") and a cluster
# (pbc="F F F") whose notes say otherwise.
cell = bulk("Cu", "fcc", a=a, cubic=True)
cell.info["note"] = "cut as a cluster, pbc=F F F"
ase.io.write("ase_cell_note_pbc.xyz", cell, format="extxyz")
cluster = cu.copy()
cluster.info["comment"] = "cut from a slab of pbc=T T F"
ase.io.write("ase_cluster_note_pbc.xyz", cluster, format="extxyz")
assert ase.io.read("ase_cell_note_pbc.xyz").pbc.all()
assert not ase.io.read("ase_cluster_note_pbc.xyz").pbc.any()
cell.info.clear()
ase.io.write("/tmp/ase_cell.xyz", cell, format="extxyz")
PY
# Open Babel for a molecule without a title (CO on a Cu atom, read from
# standard input, which gives it none): an empty title line.
printf '3\n\nC 0 0 0\nO 0 0 1.15\nCu 0 0 -1.85\n' | obabel -ixyz -oxyz -O obabel_notitle.xyz
# Open Babel with a title of blanks, "=" and quotes.
obabel ase_plain.xyz -oxyz -O obabel_title.xyz --title 'Cu hemisphere a = 3.615 "fcc"'
# pbc flags in the other spellings ASE reads: the fcc cell's title with
# pbc="t t t" and pbc="1 1 0".
sed '2s/pbc="T T T"/pbc="t t t"/' /tmp/ase_cell.xyz > ase_cell_pbc_lowercase.xyz
sed '2s/pbc="T T T"/pbc="1 1 0"/' /tmp/ase_cell.xyz > ase_cell_pbc_digits.xyz
rm /tmp/ase_cell.xyz
/usr/bin/python3 -c '
import ase.io
assert list(ase.io.read("ase_cell_pbc_lowercase.xyz").pbc) == [True, True, True]
assert list(ase.io.read("ase_cell_pbc_digits.xyz").pbc) == [True, True, False]'
# A Fortran program's doubles: 1P,D22.13.
gfortran -o /tmp/gfortran_dformat gfortran_dformat.f90
/tmp/gfortran_dformat > gfortran_dformat.xyz
rm /tmp/gfortran_dformat
# Windows editors: Notepad's UTF-8 with a byte-order mark, and "Unicode"
# (UTF-16 little-endian with its byte-order mark).
printf '\xef\xbb\xbf' | cat - ase_cluster_note_pbc.xyz > notepad_utf8_bom.xyz
iconv -f UTF-8 -t UTF-16 ase_cluster_note_pbc.xyz > notepad_utf16.xyz
