#pragma once
// The encoding of a text file a user gives to a program: UTF-8 or ASCII.
//
// Editors save text in UTF-16 (Windows Notepad's "Unicode") or UTF-32 as
// well; every other byte of such text is a NUL, so the readers, which take a
// NUL for the end of the text or read it as a character, would read
// nothing, half a file or nonsense.

#include <string>

// Refuses text that begins with a UTF-16 or UTF-32 byte-order mark, LwError
// "The file is UTF-16 text (it begins with a UTF-16 byte-order mark), not
// UTF-8 or ASCII text" (or UTF-32), and text holding a NUL byte, LwError
// "The file is not UTF-8 or ASCII text: line <n> holds a NUL byte, as
// UTF-16 text does", the first such line counted from 1 (lines end at LF,
// at CRs before an LF, or at a lone CR). A UTF-8 byte-order mark is no
// fault. The texts do not name the file, which the caller does.
void CheckUtf8Text(const std::string& text);
