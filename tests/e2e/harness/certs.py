"""A throwaway certificate authority and one server certificate for the hub's names."""

import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .names import UNTRUSTED_HOST

SYSTEM_CA_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")


@dataclass(frozen=True)
class TestCertificates:
    ca_cert: Path
    server_cert: Path
    server_key: Path
    bundle: Path  # the system bundle plus our CA, to be seen at SYSTEM_CA_BUNDLE
    # A self-signed certificate (no CA the program trusts signed it) for the certificate-error cases.
    untrusted_cert: Path | None = None
    untrusted_key: Path | None = None


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(directory, hosts):
    """Create (or reuse, when already made in `directory`) the CA and a certificate for `hosts`.

    P-256 keys keep generation fast; GnuTLS and Python's ssl both take them.
    """
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    certs = TestCertificates(ca_cert=directory / "ca.pem", server_cert=directory / "server.pem",
                             server_key=directory / "server.key", bundle=directory / "ca-bundle.crt",
                             untrusted_cert=directory / "untrusted.pem",
                             untrusted_key=directory / "untrusted.key")
    names_file = directory / "names.txt"
    wanted = "\n".join(hosts)
    if (certs.bundle.exists() and certs.untrusted_cert.exists() and names_file.exists()
            and names_file.read_text() == wanted):
        return certs

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    (directory / "ca.cnf").write_text(
        "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=Talvoro e2e throwaway CA\n"
        "[ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
        "subjectKeyIdentifier=hash\n")
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-config", "ca.cnf", "-extensions", "ext", cwd=directory)

    alt_names = ",".join(f"DNS:{host}" for host in hosts)
    (directory / "server.cnf").write_text(
        f"[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN={hosts[0]}\n"
        f"[ext]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        f"extendedKeyUsage=serverAuth\nsubjectAltName={alt_names}\n"
        "authorityKeyIdentifier=keyid\n")
    _openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-config", "server.cnf",
             cwd=directory)
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2",
             "-extfile", "server.cnf", "-extensions", "ext", cwd=directory)

    _make_untrusted(directory, [UNTRUSTED_HOST, *hosts], ec)

    system = SYSTEM_CA_BUNDLE.read_bytes() if SYSTEM_CA_BUNDLE.exists() else b""
    if system and not system.endswith(b"\n"):
        system += b"\n"
    certs.bundle.write_bytes(system + certs.ca_cert.read_bytes())
    os.chmod(certs.bundle, 0o644)
    names_file.write_text(wanted)
    return certs


def _make_untrusted(directory, hosts, ec):
    """A self-signed server certificate for `hosts`: right names, unknown issuer."""
    alt_names = ",".join(f"DNS:{host}" for host in hosts)
    (directory / "untrusted.cnf").write_text(
        f"[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN={hosts[0]}\n"
        f"[ext]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        f"extendedKeyUsage=serverAuth\nsubjectAltName={alt_names}\n")
    _openssl("req", "-x509", *ec, "-keyout", "untrusted.key", "-out", "untrusted.pem", "-days", "2",
             "-config", "untrusted.cnf", "-extensions", "ext", cwd=directory)
