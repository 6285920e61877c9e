"""A generated file written whole or not at all, for the table generators.

The text goes to "<path>.part" beside the file and replaces it only once the
generator has written all of it: a generator stopped half way (an error, a
Ctrl-C) leaves the committed file as it was, and the part file is removed.

    with written_whole(path, newline="\\n") as f:
        f.write(...)
"""
import contextlib
import os


@contextlib.contextmanager
def written_whole(path, newline=None):
    part = path + ".part"
    try:
        with open(part, "w", newline=newline) as f:
            yield f
        os.replace(part, path)
    finally:
        if os.path.exists(part):
            os.remove(part)
