#pragma once
// Reader of (extended) XYZ text: frames of a count line, a title line and one
// line per atom, each frame one structure of a cluster.
//
// A UTF-8 byte-order mark before the text is skipped; text that begins with
// a UTF-16 or UTF-32 mark, or holds a NUL byte, is refused as no UTF-8 text.
// Lines end at LF, CR LF (any CRs before an LF belong to the line end) or a
// lone CR. The line after a count line is the frame's title, empty or not;
// empty lines and lines of blanks and tabs elsewhere are skipped. Atom lines
// are split at runs of blanks, tabs and commas:
// - Without a Properties key in the title:
//     species x y z          (Angstrom; the species is both name and element)
//   and a fifth field is refused: only a Properties key declares a Uiso
//   column (kExtendedXyzUisoProperties), never the same text within another
//   key's value.
// - With a Properties key (quoted or not, as the extended XYZ format allows),
//   the columns it declares: "name:type:count" each, the type one of S, R, I,
//   L. species:S:1 and pos:R:3 are read where they stand, Uiso:R:1 where
//   declared; every other column is skipped by its width. A line missing only
//   a declared last Uiso column is an atom without U.
// A position or Uiso field is one whole finite number in the classic
// notation, whatever the global locale; Fortran's D or d before the exponent
// reads as e. Any other field ("2.55abc", "nan", "inf", a decimal comma) is
// refused with the structure, line, atom and field.
// The title is read as extended XYZ key=value pairs (a value in double
// quotes or braces, or one that begins with a single quote or a square
// bracket, is one value); only the keys Properties, pbc and Lattice
// themselves count, never text within another key's value, and Properties
// and Lattice only with a value of their own (the words of a prose title
// such as "Lattice constant 3.615 energy=1.0" declare nothing). pbc flags
// are T, F, True, False, 1 or 0 in any letter case.
// A frame whose pbc key declares a periodic direction, or whose title holds
// a Lattice key without a pbc key (periodic in every direction, as the
// extended XYZ format reads it), is refused: the program needs a finite
// cluster, not a cell. A negative count gives an empty
// structure. The reading ends with the text, or at a first count line of 0
// or no number (no frame: an empty cluster), or after a last frame of count 0;
// anything else after a frame, and a frame cut short, is refused.

#include "physics/LwClusterAtom.h"

#include <deque>
#include <string>

class LwFile;

// The title text that announces the Uiso column, double quotes included.
extern const char* const kExtendedXyzUisoProperties;

// Replaces `cluster` by the frames of the file's whole text. With `check` the
// cluster then goes through CheckCluster, as a cluster document does, so an
// emitter off the origin, overlapping atoms or an empty structure is reported
// before any calculation uses it. LwError texts: "File is not XYZ structure"
// (an atom line whose fields do not fit the title), "title should include :"
// and the Properties text (a five-field line in a frame without Properties),
// "Document is cut short (structure <n> declares <count> atoms and holds
// <atoms>)", a frame followed by text that is no further frame, a periodic
// cell, a Properties key that cannot be read, "Structure <n>, line <l>, atom
// <k> (<species>): "<field>" is not a number" (or "... not a finite
// number"), a Uiso that is negative or not a finite number, text that is no
// UTF-8, and those of CheckCluster. Texts name structures and lines
// from 1; they do not name the file, which the caller does. After a read
// error the cluster holds the complete frames before the failing one.
void LoadExtendedXyz(LwCluster& cluster, LwFile& file, bool check);
// The same on a text already read.
void LoadExtendedXyzText(LwCluster& cluster, const std::string& text, bool check);

// Every maximal run of bytes other than CR and LF, in order.
void SplitNonEmptyLines(std::deque<std::string>& lines, const std::string& text);
// Moves the first line into `line`; false when none is left.
bool PopFrontLine(std::string& line, std::deque<std::string>& lines);
