"""Running a command in a mount namespace where the hub's names point at the test hub.

GnuTLS (through glib-networking) trusts exactly the file
/etc/ssl/certs/ca-certificates.crt and no environment variable redirects it,
and the resolver reads /etc/hosts; so both are bind-mounted over, privately,
for the program alone. Needs root (CI runs as root).
"""

import os
from dataclasses import dataclass
from pathlib import Path

from .certs import SYSTEM_CA_BUNDLE

HOSTS_FILE = Path("/etc/hosts")

# Mount, then become the program: the PID that unshare's child gets is the program's.
_ENTER = ('mount --bind "$1" /etc/hosts && mount --bind "$2" "$3" && shift 3 && exec "$@"')


@dataclass(frozen=True)
class HubNamespace:
    hosts_file: Path
    ca_bundle: Path

    def wrap(self, command):
        """`command` as run inside a fresh mount namespace with our hosts file and CA bundle."""
        return ["unshare", "--mount", "--propagation", "private", "--kill-child=SIGKILL", "--",
                "sh", "-c", _ENTER, "talvoro-e2e-ns", str(self.hosts_file), str(self.ca_bundle),
                str(SYSTEM_CA_BUNDLE), *map(str, command)]


def make_namespace(directory, address, hosts, ca_bundle):
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    hosts_file = directory / "hosts"
    hosts_file.write_text("127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n"
                          f"{address}\t{' '.join(hosts)}\n")
    os.chmod(hosts_file, 0o644)
    return HubNamespace(hosts_file=hosts_file, ca_bundle=Path(ca_bundle))


def check_privileges():
    """None when namespaces can be used here, else the reason they cannot."""
    if os.geteuid() != 0:
        return "the e2e tests run the program in a mount namespace and bind ports 443/80: run as root"
    return None
