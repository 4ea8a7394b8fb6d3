#!/usr/bin/env python3
"""The completions the build makes for tessaly-host, in the real shells, over
one table of command lines and what each must offer: bash with
bash-completion (its loader finds the script where it is installed, and the
script's function runs with COMP_WORDS and COMP_CWORD as bash sets them), zsh
with compinit (a zsh under zsh/zpty, where the Tab key completes and every
match added is printed), fish (complete -C). The names offered come from a
temporary folder, the current one of each shell.

Usage: tessaly_host_shells_test.py BUILD-DIR PATH/TO/tessaly-host
"""
import os
import re
import subprocess
import sys
import tempfile

SUBCOMMANDS = ["about", "check", "complete", "diagnose", "help", "options", "resolve"]
# In the folder each shell completes in.
FOLDER_ITEMS = {"d-file": "file", "d-folder": "folder", "with blank file": "file",
                "with blank folder": "folder"}
FILE_AND_FOLDER = ["d-file", "d-folder"]
# Every option whose value is a file's name, and those taking a folder's.
FILE_OPTIONS = ["--site", "--cookies", "--cookie-jar", "--options", "--answers", "-a",
                "--batch-file", "--cacert", "--plugin", "--complete"]
FOLDER_OPTIONS = ["--record", "--work-dir"]
ALL_SHELLS = ("bash", "zsh", "fish")

# The words typed (the last one is being completed) and what must be offered,
# sorted, each name as the shell would put it in, without quotes, escapes or a
# folder's "/". For "--option=VALUE", what is offered for VALUE.
CASES = [
    (["tessaly-host", ""], SUBCOMMANDS),
    (["tessaly-host", "--vers"], ["--version"]),
    (["tessaly-host", "help", ""], [s for s in SUBCOMMANDS if s != "help"]),
    (["tessaly-host", "help", "d"], ["diagnose"]),
    # Values that name no file: nothing offered, and no error shown.
    (["tessaly-host", "resolve", "--timeout", ""], []),
    (["tessaly-host", "resolve", "--connect-to", ""], []),
    (["tessaly-host", "resolve", "--user-agent", ""], []),
    # Options before the subcommand, with or without a value.
    (["tessaly-host", "-v", "re"], ["resolve"]),
    (["tessaly-host", "--host-version", "2049", "-q", "c"], ["check", "complete"]),
    (["tessaly-host", "-v", "resolve", "--cookies", "d-"], FILE_AND_FOLDER),
    (["tessaly-host", "-q", "resolve", "-a", "d-"], FILE_AND_FOLDER),
    (["tessaly-host", "--site", "d-"], FILE_AND_FOLDER),
    (["tessaly-host", "--record", "d-"], ["d-folder"]),
    # --option=value.
    (["tessaly-host", "resolve", "--cookies="], sorted(FOLDER_ITEMS)),
    (["tessaly-host", "resolve", "--cookies=d-"], FILE_AND_FOLDER),
    (["tessaly-host", "diagnose", "--work-dir=d-"], ["d-folder"]),
    (["tessaly-host", "check", "--against", "d-"], FILE_AND_FOLDER),
    # Names with blanks, whole, however the word was begun.
    (["tessaly-host", "resolve", "--answers", "with"], ["with blank file", "with blank folder"]),
    (["tessaly-host", "resolve", "--answers", "'with b"], ["with blank file", "with blank folder"]),
    (["tessaly-host", "resolve", "--answers", "with\\ blank\\ fo"], ["with blank folder"]),
    (["tessaly-host", "resolve", "--record", "with"], ["with blank folder"]),
    # complete's SAVED-FILE, wherever its options are.
    (["tessaly-host", "complete", "LINK", "KEY", "d-"], FILE_AND_FOLDER),
    (["tessaly-host", "complete", "-v", "LINK", "--options", "o.ini", "KEY", "d-"],
     FILE_AND_FOLDER),
] + [(["tessaly-host", "resolve", option, "d-"], FILE_AND_FOLDER) for option in FILE_OPTIONS] + [
    (["tessaly-host", "resolve", option, "d-"], ["d-folder"]) for option in FOLDER_OPTIONS]
# What one shell does otherwise, as its users expect: fish offers file names
# for each argument of a subcommand that takes one, where bash and zsh count
# the arguments.
CASES_OF = {("bash", "zsh"): [(["tessaly-host", "complete", "LINK", "d-"], [])]}

ZSH_INIT = r"""
PROMPT=
fpath=(%(site_functions)s $fpath)
autoload -U compinit && compinit -u -d %(home)s/zcompdump
bindkey '^I' complete-word
zstyle ':completion:*' list-grouped false
zstyle ':completion:*' insert-tab false
# Between these marks, every match the completion adds, one a line.
_marks() { print -r -- '<<<MARK>>>' }
compprefuncs=(_marks)
comppostfuncs=(_marks)
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return $?
  fi
  local -a __hits
  builtin compadd -A __hits "$@"
  local __hit
  for __hit in $__hits; do print -r -- "MATCH:$__hit"; done
  builtin compadd "$@"
}
print -r -- '<<<READY>>>'
"""

ZSH_DRIVER = r"""
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "source ${(q)1}"
local out= line
while zpty -r shell line; do
  [[ $line == *'<<<READY>>>'* && $line != *print* ]] && break
done
zpty -w -n shell "$2"$'\t'
local marks=0
while zpty -r shell line; do
  out+=$line
  [[ $line == *'<<<MARK>>>'* ]] && (( ++marks == 2 )) && break
done
print -r -- "$out"
zpty -d shell
"""


def bash_words(words):
    """COMP_WORDS as bash makes them of the line: the "=" of --option=value a
    word of its own, the value another when there is one."""
    split = []
    for word in words:
        name, equals, value = word.partition("=")
        if word.startswith("-") and equals:
            split += [name, equals] + ([value] if value else [])
        else:
            split.append(word)
    return split


def offered_by_bash(env, folder, words):
    comp_words = bash_words(words)
    array = " ".join("'" + w.replace("'", "'\\''") + "'" for w in comp_words)
    line = " ".join(words)
    script = (
        "source /usr/share/bash-completion/bash_completion\n"
        "_completion_loader tessaly-host\n"
        "function=$(complete -p tessaly-host | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p')\n"
        f"COMP_WORDS=({array}); COMP_CWORD={len(comp_words) - 1}\n"
        f"COMP_LINE='{line.replace(chr(39), chr(39) + chr(92) + chr(39) + chr(39))}'\n"
        "COMP_POINT=${#COMP_LINE}; COMPREPLY=()\n"
        "\"$function\" tessaly-host \"${COMP_WORDS[COMP_CWORD]}\" "
        "\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=folder, env=env,
                         capture_output=True, text=True, timeout=60)
    return [w for w in run.stdout.split("\n") if w], run.stderr


def offered_by_zsh(env, folder, words, init):
    run = subprocess.run(["zsh", "-f", "-c", ZSH_DRIVER, "driver", init, " ".join(words)],
                         cwd=folder, env=env, capture_output=True, text=True, timeout=60)
    screen = run.stdout.replace("\r", "")
    between = screen.split("<<<MARK>>>")
    if len(between) < 3:
        return None, "no completion ran: " + repr(screen[-400:]) + run.stderr
    shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", between[1])
    matches, other = [], []
    for line in shown.split("\n"):
        line = line.strip()
        if line.startswith("MATCH:"):
            matches.append(line[len("MATCH:"):])
        elif line:
            other.append(line)
    return matches, "\n".join(other) + run.stderr


def offered_by_fish(env, folder, words):
    line = " ".join(words)
    run = subprocess.run(["fish", "--no-config", "-c",
                          "set -p fish_complete_path $argv[1]; complete -C $argv[2]",
                          env["TESSALY_FISH_COMPLETIONS"], line],
                         cwd=folder, env=env, capture_output=True, text=True, timeout=60)
    return [w.split("\t")[0] for w in run.stdout.split("\n") if w], run.stderr


def normalised(words, offered):
    """`offered` sorted, as the table writes it."""
    current = words[-1]
    value_prefix = current[:current.index("=") + 1] if current.startswith("-") and "=" in current \
        else ""
    names = set()
    for name in offered:
        if value_prefix and name.startswith(value_prefix):
            name = name[len(value_prefix):]
        name = name.replace("\\", "")
        if len(name) > 1 and name[0] == name[-1] == "'":
            name = name[1:-1]
        elif name.startswith("'"):
            name = name[1:]
        names.add(name.rstrip("/").rstrip("="))
    return sorted(names)


def options_of(program, subcommand):
    """-h, --help and the options `help SUBCOMMAND` lists."""
    shown = subprocess.run([program, "help", subcommand], capture_output=True, text=True).stdout
    names = ["-h", "--help"]
    for line in shown.split("\n"):
        if line.startswith("  -") and not line.startswith("  -h,--help"):
            names.extend(line.split()[0].split(","))
    return sorted(set(names))


def main():
    build, program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    share = os.path.join(build, "share")
    failures = []
    with tempfile.TemporaryDirectory() as temp:
        home = os.path.join(temp, "home")
        folder = os.path.join(temp, "work")
        os.makedirs(home)
        os.makedirs(folder)
        for name, kind in FOLDER_ITEMS.items():
            path = os.path.join(folder, name)
            if kind == "folder":
                os.makedirs(path)
            else:
                open(path, "w").close()
        env = {
            "PATH": os.path.dirname(os.path.abspath(program)) + ":/usr/bin:/bin",
            "HOME": home, "TERM": "dumb", "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "BASH_COMPLETION_USER_DIR": os.path.join(share, "bash-completion"),
            "TESSALY_FISH_COMPLETIONS": os.path.join(share, "fish", "vendor_completions.d"),
        }
        init = os.path.join(temp, "zsh-init")
        with open(init, "w") as init_file:
            init_file.write(ZSH_INIT % {"site_functions": os.path.join(share, "zsh",
                                                                        "site-functions"),
                                        "home": home})
        cases = [(shell, words, offered) for words, offered in CASES for shell in ALL_SHELLS]
        for shells, shell_cases in CASES_OF.items():
            cases += [(shell, words, offered) for words, offered in shell_cases
                      for shell in shells]
        for subcommand in SUBCOMMANDS:
            if subcommand != "help":
                cases += [(shell, ["tessaly-host", subcommand, "-"],
                           options_of(program, subcommand)) for shell in ALL_SHELLS]
        for shell, words, expected in cases:
            if shell == "bash":
                offered, errors = offered_by_bash(env, folder, words)
            elif shell == "zsh":
                offered, errors = offered_by_zsh(env, folder, words, init)
            else:
                offered, errors = offered_by_fish(env, folder, words)
            got = None if offered is None else normalised(words, offered)
            if got != expected or errors.strip():
                failures.append(f"{shell}: {' '.join(words)!r}: offered {got}, expected "
                                f"{expected}" + (f"; shown besides: {errors.strip()!r}"
                                                 if errors.strip() else ""))
        print(f"{len(cases)} completions checked in bash, zsh and fish")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
