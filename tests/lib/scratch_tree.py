"""A temporary directory tree that a test fills with files and looks at afterwards.

Paths are given relative to the tree's root, with "/" between directories.
"""

import os
import shutil
import stat


class ScratchTree:
    def __init__(self, root):
        self.root = root

    def remove(self):
        """Removes the tree, giving its directories back the permissions a test took."""
        for dirpath, dirnames, _ in os.walk(self.root):
            for name in dirnames:
                try:
                    os.chmod(os.path.join(dirpath, name), 0o777)
                except OSError:
                    pass
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, relative=""):
        return os.path.join(self.root, relative) if relative else self.root

    def mkdir(self, relative, mode=None):
        full = self.path(relative)
        os.makedirs(full, exist_ok=True)
        if mode is not None:
            os.chmod(full, mode)
        return full

    def write(self, relative, data, mode=None):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(full, "wb") as handle:
            handle.write(data)
        if mode is not None:
            os.chmod(full, mode)
        return full

    def read(self, relative):
        with open(self.path(relative), "rb") as handle:
            return handle.read()

    def exists(self, relative):
        return os.path.lexists(self.path(relative))

    def symlink(self, relative, target):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        os.symlink(target, full)

    def make_read_only(self, relative):
        full = self.path(relative)
        os.chmod(full, stat.S_IMODE(os.stat(full).st_mode) & ~0o222)

    def listing(self):
        """Every file below the root by relative path ("/" between parts), with its bytes;
        a symbolic link as "-> " and its target."""
        files = {}
        for directory, _, names in os.walk(self.root):
            for name in names:
                full = os.path.join(directory, name)
                if os.path.islink(full):
                    files[os.path.relpath(full, self.root).replace(os.sep, "/")] = b"-> " + os.fsencode(os.readlink(full))
                elif os.path.isfile(full):
                    with open(full, "rb") as handle:
                        files[os.path.relpath(full, self.root).replace(os.sep, "/")] = handle.read()
        return files
