#!/usr/bin/env python3
"""tessaly-host with its standard input and standard error on a terminal, as a
user at a terminal runs it (a pseudo-terminal here; standard output stays a
pipe, for the result lines): a message box waits for Enter unless --yes says
otherwise, and Ctrl-D answers it too; a form's answers are typed, so the
terminal echoes them and the program does not write them again; Ctrl-D
cancels the form at hand, and the next dialog asks again.

Usage: tessaly_host_terminal_test.py PATH/TO/tessaly-host
"""
import os
import select
import subprocess
import sys
import tempfile
import time

LINK_1001 = "https://www.tessaly.com/en-us/download/details.aspx?id=1001"
FILE_1001 = "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0\n"
FILE_1001_FRENCH = "https://download.tessaly.com/download/7/3/A/73A1001E-FRA/setup%20file.exe|0\n"
UNSUPPORTED_LINK = "https://www.tessaly.com/en-us/about.aspx"
# What the terminal shows: the line discipline turns each LF into CR LF.
BOX = "== Plugin tessaly v 1.6 ==\r\nThis link is not supported by plugin!\r\n"
ENTER_PROMPT = "[Enter: OK] "
LANGUAGE_PROMPT = "lngname (1-3) [1]: "
ENTER = b"\r"  # what the Enter key sends; the terminal makes it a line end
CTRL_D = b"\x04"
# Longer than any step takes: a step that never comes is a failure, not a hang.
STEP_SECONDS = 20


class Session:
    """One run of the program on a fresh pseudo-terminal."""

    def __init__(self, program, arguments, config_dir):
        self.master, slave = os.openpty()
        env = dict(os.environ, XDG_CONFIG_HOME=config_dir)
        self.process = subprocess.Popen([program, *arguments], stdin=slave, stderr=slave,
                                        stdout=subprocess.PIPE, env=env, cwd=config_dir)
        os.close(slave)
        self.screen = ""
        self.seen = 0  # how much of the screen the steps so far have read

    def _read(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # the program has gone and the terminal is closed
            data = b""
        if not data:
            return None
        self.screen += data.decode(errors="replace")
        return True

    def wait_for(self, text):
        """True once the screen shows `text` after what the last step read."""
        deadline = time.monotonic() + STEP_SECONDS
        while text not in self.screen[self.seen:]:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or self._read(remaining) is None:
                return False
        self.seen = self.screen.index(text, self.seen) + len(text)
        return True

    def still_waiting(self, seconds=0.5):
        """True when the program has written nothing more and not ended."""
        shown = len(self.screen)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self._read(deadline - time.monotonic()) is None:
                break
        return self.process.poll() is None and len(self.screen) == shown

    def type(self, data):
        os.write(self.master, data)

    def finish(self):
        """The exit status and standard output, once the program has ended."""
        out = self.process.stdout.read().decode(errors="replace")
        status = self.process.wait(timeout=STEP_SECONDS)
        while self._read(0.1):
            pass
        os.close(self.master)
        return status, out


def main():
    program = sys.argv[1]
    failures = []

    def expect(what, ok, session):
        if not ok:
            failures.append(f"{what}; the terminal showed:\n{session.screen!r}")

    with tempfile.TemporaryDirectory(prefix="tessaly-host-terminal-") as config_dir:
        # A message box waits for Enter, or for Ctrl-D.
        for key, name in ((ENTER, "Enter"), (CTRL_D, "Ctrl-D")):
            session = Session(program, ["resolve", UNSUPPORTED_LINK], config_dir)
            expect(f"the box and its prompt before {name}",
                   session.wait_for(BOX + ENTER_PROMPT), session)
            expect(f"the box waits for {name}", session.still_waiting(), session)
            session.type(key)
            status, out = session.finish()
            expect(f"the exit status after {name} (got {status})", status == 1, session)
            expect(f"nothing on standard output after {name} (got {out!r})", out == "", session)
            expect(f"the note after {name}",
                   "tessaly-host: no file link for " + UNSUPPORTED_LINK in session.screen, session)
            # The prompt's line ends once: by the key's echo, or by the tool
            # when Ctrl-D echoes nothing.
            expect(f"the note on the line after the prompt, after {name}",
                   BOX + ENTER_PROMPT + "\r\ntessaly-host: no file link for " in session.screen,
                   session)

        # --yes: the box is shown and answered at once.
        session = Session(program, ["resolve", "--yes", UNSUPPORTED_LINK], config_dir)
        status, out = session.finish()
        expect("--yes ends without a key", status == 1, session)
        expect("--yes shows the box", BOX in session.screen, session)
        expect("--yes asks for no Enter", ENTER_PROMPT not in session.screen, session)

        # The language dialog, answered by typing.
        options = os.path.join(config_dir, "tessaly-host", "options.ini")
        os.makedirs(os.path.dirname(options))
        with open(options, "w") as ini:
            ini.write("[tessaly_com]\nPromptForLanguage=1\n")
        session = Session(program, ["resolve", LINK_1001], config_dir)
        expect("the language prompt", session.wait_for(LANGUAGE_PROMPT), session)
        expect("the prompt waits for an answer", session.still_waiting(), session)
        session.type(b"3" + ENTER)
        status, out = session.finish()
        expect(f"the typed answer's file (got {out!r})", status == 0 and out == FILE_1001_FRENCH,
               session)
        # The terminal's echo alone: the answer is not written a second time.
        expect("the typed answer shown once",
               session.screen.endswith(LANGUAGE_PROMPT + "3\r\n"), session)

        # Ctrl-D cancels the first link's dialog; the second link's asks again.
        session = Session(program, ["resolve", LINK_1001, LINK_1001], config_dir)
        expect("the first prompt", session.wait_for(LANGUAGE_PROMPT), session)
        session.type(CTRL_D)
        expect("the first dialog cancelled", session.wait_for("\r\n(cancelled)\r\n"), session)
        expect("the second prompt", session.wait_for(LANGUAGE_PROMPT), session)
        expect("the second prompt waits", session.still_waiting(), session)
        session.type(ENTER)
        status, out = session.finish()
        expect(f"the second link's file (got {out!r})", out == FILE_1001, session)
        expect(f"the exit status of a link without a file (got {status})", status == 1, session)

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
