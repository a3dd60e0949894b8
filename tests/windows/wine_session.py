#!/usr/bin/env python3
"""Runs a command (the Windows tests) inside a fresh wine prefix of its own.

    wine_session.py [--skipped-file FILE] -- ctest --test-dir build-windows ...

The prefix is made with an empty HOME, so that its user folders do not lead into
the real home; its wineserver is started persistent before the command and killed
after it, since a server that lingers keeps ctest waiting on its pipe. The prefix
goes when the command ends. Where wine cannot run at all, the command is not run:
the reason is printed (and written to the --skipped-file, for the summary of make
test) and the status is 0, so the Windows leg is skipped, not failed.
"""

import os
import shutil
import subprocess
import sys
import tempfile

# Run as a script, before ctest sets the tests' own search path.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import wine_harness  # noqa: E402


def main(argv):
    if "--" not in argv:
        print("usage: wine_session.py -- command ...", file=sys.stderr)
        return 2
    command = argv[argv.index("--") + 1:]
    options = argv[:argv.index("--")]
    skipped_file = options[options.index("--skipped-file") + 1] if "--skipped-file" in options else None

    def skip(reason):
        print(f"Windows tests skipped: {reason}")
        if skipped_file:
            with open(skipped_file, "w") as handle:
                handle.write(reason + "\n")
        return 0

    reason = wine_harness.why_wine_cannot_run()
    if reason:
        return skip(reason)
    session = tempfile.mkdtemp(prefix="glypher-wine-")
    home = os.path.join(session, "home")
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, WINEPREFIX=os.path.join(session, "prefix"), WINEDEBUG="-all",
                       # No Mono or Gecko installer: the tests need neither.
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    try:
        booted = subprocess.run([wine_harness.WINE, "wineboot", "-i"], env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        subprocess.run([wine_harness.WINESERVER, "-w"], env=environment, timeout=300)
        if booted.returncode != 0:
            return skip("wineboot could not make a prefix: " + booted.stderr.decode(errors="replace").strip())
        subprocess.run([wine_harness.WINESERVER, "-p"], env=environment, check=True, timeout=60)
        # The first program of a server starts wine's services, which live on with the
        # standard channels they were given: they get none of a test's pipes this way.
        subprocess.run([wine_harness.WINE, "cmd", "/c", "exit"], env=environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        return subprocess.run(command, env=environment).returncode
    finally:
        subprocess.run([wine_harness.WINESERVER, "-k"], env=environment, stderr=subprocess.DEVNULL, timeout=60)
        for directory, subdirectories, _ in os.walk(session):
            for name in subdirectories:
                try:
                    os.chmod(os.path.join(directory, name), 0o755)
                except OSError:
                    pass
        shutil.rmtree(session, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
