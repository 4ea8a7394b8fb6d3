#!/usr/bin/env python3
"""The signed release, with a throwaway code-signing certificate made here:
scripts/pack-release.sh packs the Win32 build once unsigned and once signed
(scripts/sign-dll.sh), and the signed DLL verifies with osslsigncode, passes
release_test under Wine beside the add-on stand-ins, only appends to the
unsigned DLL and without its signature is that DLL. scripts/sign-dll.sh check
accepts it and refuses a changed byte, another certificate, a file with no
signature and another build; scripts/sign-dll.sh sign takes the key's
passphrase from a file or the environment and refuses a key it cannot use.
The key and its passphrase are in no output and not in the zip.

Usage: release_sign_test.py SOURCE_DIR BUILD_DIR OPENSSL OSSLSIGNCODE
"""
import hashlib
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = BUILD = OPENSSL = OSSLSIGNCODE = None
EPOCH = "1797917276"  # 2026-12-22 05:27:56 UTC
PASSPHRASE = "a passphrase only this test knows"
DLL = "tessaly_com.dll"


def run(args, env=None, **options):
    """Runs a program with osslsigncode chosen for the scripts, its output kept."""
    full_env = dict(os.environ, OSSLSIGNCODE=OSSLSIGNCODE, SOURCE_DATE_EPOCH=EPOCH)
    full_env.pop("TESSALY_SIGN_PASSPHRASE", None)
    full_env.update(env or {})
    options.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(
        [str(a) for a in args], env=full_env, capture_output=True, text=True, timeout=600, **options
    )


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def make_certificate(folder, name):
    """A self-signed certificate for code signing, with a plain key and the same
    key under PASSPHRASE."""
    folder = pathlib.Path(folder)
    cert, key, locked = folder / f"{name}.pem", folder / f"{name}.key", folder / f"{name}-locked.key"
    for args in (
        ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
         "-days", "2", "-subj", f"/CN={name}", "-addext", "extendedKeyUsage=codeSigning",
         "-addext", "keyUsage=critical,digitalSignature"],
        ["pkey", "-in", key, "-aes-256-cbc", "-passout", "env:PASSPHRASE", "-out", locked],
    ):
        result = run([OPENSSL, *args], env={"PASSPHRASE": PASSPHRASE})
        if result.returncode != 0:
            raise RuntimeError(result.stderr)
    return cert, key, locked


def key_lines(key):
    """The lines of a PEM key's body, none of which may show anywhere."""
    return [line for line in key.read_text().splitlines() if line and not line.startswith("-----")]


# Where the header's checksum and the certificate table's directory entry lie
# (PE32: the checksum 64 bytes into the optional header, the fifth directory
# 128 bytes into it).
def header_fields(data):
    optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
    return optional + 64, optional + 128


def certificate_table(data):
    return struct.unpack_from("<II", data, header_fields(data)[1])


def pack(out, *sign):
    result = run([SOURCE / "scripts" / "pack-release.sh", BUILD, out, *sign])
    if result.returncode != 0:
        raise RuntimeError(f"pack-release.sh failed:\n{result.stderr}")
    return result


class Release:
    """Both packs, made once for every test."""

    tmp = None


def setUpModule():
    # Outside the source tree: sign-dll.sh takes no key from there.
    Release.tmp = tempfile.TemporaryDirectory()
    tmp = pathlib.Path(Release.tmp.name)
    Release.cert, Release.key, Release.locked_key = make_certificate(tmp, "throwaway")
    Release.other_cert, Release.other_key, _ = make_certificate(tmp, "another")
    Release.passphrase_file = tmp / "passphrase"
    Release.passphrase_file.write_text(PASSPHRASE)
    Release.unsigned = pack(tmp / "unsigned")
    Release.signed = pack(
        tmp / "signed",
        "--sign", Release.cert, Release.locked_key, "--passphrase-file", Release.passphrase_file,
    )
    Release.unsigned_zip = pathlib.Path(Release.unsigned.stdout.splitlines()[0])
    Release.signed_zip = pathlib.Path(Release.signed.stdout.splitlines()[0])
    for zip_path, name in ((Release.unsigned_zip, "unsigned.dll"), (Release.signed_zip, "signed.dll")):
        with zipfile.ZipFile(zip_path) as archive:
            (tmp / name).write_bytes(archive.read(DLL))
    Release.unsigned_dll, Release.signed_dll = tmp / "unsigned.dll", tmp / "signed.dll"


def tearDownModule():
    Release.tmp.cleanup()


class SignedReleaseTest(unittest.TestCase):
    def test_the_zip_holds_the_signed_dll_and_else_the_same_files(self):
        with zipfile.ZipFile(Release.unsigned_zip) as unsigned, zipfile.ZipFile(
            Release.signed_zip
        ) as signed:
            self.assertEqual(signed.namelist(), unsigned.namelist())
            for name in unsigned.namelist():
                if name != DLL:
                    self.assertEqual(signed.read(name), unsigned.read(name), name)
        self.assertNotEqual(sha256(Release.signed_dll), sha256(Release.unsigned_dll))
        # The checksum file covers the signed zip, and the last line is the DLL's.
        checksum = (Release.signed_zip.parent / (Release.signed_zip.name + ".sha256")).read_text()
        self.assertEqual(checksum.split()[0], sha256(Release.signed_zip))
        self.assertEqual(Release.signed.stdout.splitlines()[2].split()[0], sha256(Release.signed_dll))
        # Nothing else is left beside them.
        self.assertEqual(
            sorted(p.name for p in Release.signed_zip.parent.iterdir()),
            sorted([Release.signed_zip.name, Release.signed_zip.name + ".sha256"]),
        )

    def test_osslsigncode_verifies_it_against_the_certificate(self):
        result = run([OSSLSIGNCODE, "verify", "-CAfile", Release.cert, "-in", Release.signed_dll])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_signing_only_appends(self):
        unsigned = Release.unsigned_dll.read_bytes()
        signed = Release.signed_dll.read_bytes()
        self.assertEqual(len(unsigned) % 8, 0, "a signature must start at a multiple of 8")
        self.assertEqual(certificate_table(unsigned), (0, 0))
        self.assertEqual(certificate_table(signed), (len(unsigned), len(signed) - len(unsigned)))
        # Apart from the header's checksum and its pointer to the signature,
        # the signed file begins with the unsigned one.
        checksum, directory = header_fields(unsigned)
        blank = bytearray(signed[: len(unsigned)])
        blank[checksum : checksum + 4] = unsigned[checksum : checksum + 4]
        blank[directory : directory + 8] = unsigned[directory : directory + 8]
        self.assertTrue(bytes(blank) == unsigned, "signing changed more than the header's fields")

        removed = pathlib.Path(Release.tmp.name) / "removed.dll"
        result = run([OSSLSIGNCODE, "remove-signature", "-in", Release.signed_dll, "-out", removed])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(removed.read_bytes() == unsigned, "without its signature it is another file")

    def test_release_test_passes_on_the_signed_dll_under_wine(self):
        # The file's checks, the stack at every crossing and a hundred loads,
        # from a folder where the signed DLL sits beside the add-on stand-ins.
        folder = pathlib.Path(Release.tmp.name) / "wine-run"
        folder.mkdir()
        bin_dir = BUILD / "bin"
        for name in ("release_test.exe", "orveladdon.dll", "tarnwell.dll"):
            shutil.copy(bin_dir / name, folder)
        shutil.copytree(bin_dir / "variants", folder / "variants")
        shutil.copy(Release.signed_dll, folder / DLL)
        script = 'source "$0/scripts/wine-env.sh" && cd "$1" && wine release_test.exe "$2"'
        filter_ = "--gtest_filter=ReleaseFileTest.*:ReleaseStackTest.*:ReleaseLoadTest.*"
        result = run(["bash", "-c", script, SOURCE, folder, filter_])
        output = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, output)
        for suite in ("ReleaseFileTest", "ReleaseStackTest", "ReleaseLoadTest"):
            self.assertIn(f"[       OK ] {suite}.", output)
        self.assertNotIn("FAILED", output)

    def test_neither_key_nor_passphrase_shows(self):
        secrets = key_lines(Release.key) + key_lines(Release.locked_key) + [PASSPHRASE]
        outputs = {
            "unsigned pack's output": Release.unsigned.stdout + Release.unsigned.stderr,
            "signed pack's output": Release.signed.stdout + Release.signed.stderr,
        }
        with zipfile.ZipFile(Release.signed_zip) as archive:
            for name in archive.namelist():
                outputs[name] = archive.read(name).decode("latin-1")
        for where, text in outputs.items():
            for secret in secrets:
                self.assertNotIn(secret, text, where)


class CheckTest(unittest.TestCase):
    """scripts/sign-dll.sh check SIGNED UNSIGNED CERT: one line for the
    signature, one for the comparison with the sources' DLL."""

    def check(self, signed, unsigned=None, cert=None):
        result = run([
            SOURCE / "scripts" / "sign-dll.sh", "check", signed, unsigned or Release.unsigned_dll,
            cert or Release.cert,
        ])
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result.stdout + result.stderr)
        return result.returncode, lines

    def changed_copy(self, name, offset_of):
        data = bytearray(Release.signed_dll.read_bytes())
        offset = offset_of(data)
        data[offset] ^= 0x01
        path = pathlib.Path(Release.tmp.name) / name
        path.write_bytes(data)
        return path

    def test_accepts_the_signed_release(self):
        status, (signature, sources) = self.check(Release.signed_dll)
        self.assertEqual(status, 0)
        self.assertTrue(signature.startswith("signature: "), signature)
        self.assertIn(sha256(Release.signed_dll), signature)
        self.assertIn("verifies against", signature)
        self.assertTrue(sources.startswith("sources: "), sources)
        self.assertEqual(sources.count(sha256(Release.unsigned_dll)), 2, sources)
        self.assertIn("is the DLL the sources build", sources)

    def test_refuses(self):
        code_byte = self.changed_copy("code-byte.dll", lambda data: 0x2000)
        signature_byte = self.changed_copy(
            "signature-byte.dll", lambda data: sum(certificate_table(data)) - 300
        )
        other_build = pathlib.Path(Release.tmp.name) / "other-build.dll"
        data = bytearray(Release.unsigned_dll.read_bytes())
        data[0x2000] ^= 0x01
        other_build.write_bytes(data)
        # (what, signed, unsigned, certificate, signature holds, sources hold)
        cases = [
            ("a changed byte in the code", code_byte, None, None, False, False),
            ("a changed byte in the signature", signature_byte, None, None, False, True),
            ("another certificate", Release.signed_dll, None, Release.other_cert, False, True),
            ("a file with no signature", Release.unsigned_dll, None, None, False, False),
            ("another build of the sources", Release.signed_dll, other_build, None, True, False),
        ]
        for what, signed, unsigned, cert, signature_holds, sources_hold in cases:
            with self.subTest(what):
                status, (signature, sources) = self.check(signed, unsigned, cert)
                self.assertNotEqual(status, 0)
                self.assertEqual("verifies against" in signature, signature_holds, signature)
                self.assertEqual("is the DLL the sources build" in sources, sources_hold, sources)
                if what == "a changed byte in the code":
                    result = run([OSSLSIGNCODE, "verify", "-CAfile", Release.cert, "-in", signed])
                    self.assertNotEqual(result.returncode, 0)


class SignTest(unittest.TestCase):
    """scripts/sign-dll.sh sign CERT KEY IN OUT on the unsigned release's DLL."""

    def sign(self, key, *options, env=None):
        out = pathlib.Path(Release.tmp.name) / "sign-out.dll"
        out.unlink(missing_ok=True)
        result = run(
            [SOURCE / "scripts" / "sign-dll.sh", "sign", Release.cert, key,
             Release.unsigned_dll, out, *options],
            env=env,
            # A session of its own, with no terminal to ask for a passphrase on.
            start_new_session=True,
        )
        return result, out

    def test_signs_with_the_key_however_it_is_unlocked(self):
        cases = [
            ("a key with no passphrase", Release.key, [], None),
            ("its passphrase from a file", Release.locked_key,
             ["--passphrase-file", Release.passphrase_file], None),
            ("its passphrase from the environment", Release.locked_key, [],
             {"TESSALY_SIGN_PASSPHRASE": PASSPHRASE}),
        ]
        for what, key, options, env in cases:
            with self.subTest(what):
                result, out = self.sign(key, *options, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "")
                verified = run([OSSLSIGNCODE, "verify", "-CAfile", Release.cert, "-in", out])
                self.assertEqual(verified.returncode, 0, verified.stdout)
                self.assertNotIn(PASSPHRASE, result.stderr)

    def test_refuses_what_it_cannot_sign_with(self):
        wrong_passphrase = pathlib.Path(Release.tmp.name) / "wrong-passphrase"
        wrong_passphrase.write_text("not the passphrase")
        # A port that is bound but does not listen: the connection is refused.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        no_service = f"http://127.0.0.1:{closed.getsockname()[1]}/"
        cases = [
            ("a locked key with no passphrase", Release.locked_key, [], None),
            ("a wrong passphrase", Release.locked_key, ["--passphrase-file", wrong_passphrase], None),
            ("the key of another certificate", Release.other_key, [], None),
            ("a time-stamp service that does not answer", Release.key, ["--timestamp", no_service],
             None),
        ]
        in_tree = None
        if BUILD.resolve().is_relative_to(SOURCE.resolve()):
            in_tree = BUILD / "sign-test-key.pem"
            shutil.copy(Release.key, in_tree)
            cases.append(("a key in the source tree", in_tree, [], None))
        try:
            for what, key, options, env in cases:
                with self.subTest(what):
                    result, out = self.sign(key, *options, env=env)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertFalse(out.exists(), "a signed file is left behind")
        finally:
            closed.close()
            if in_tree is not None:
                in_tree.unlink()


if __name__ == "__main__":
    SOURCE, BUILD = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    OPENSSL, OSSLSIGNCODE = sys.argv[3], sys.argv[4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
