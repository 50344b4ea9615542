"""The program's own memory and thread figures, from /proc/<pid>/status."""

from dataclasses import dataclass


@dataclass(frozen=True)
class ProcessStatus:
    rss_kib: int
    threads: int


def process_status(pid):
    fields = {}
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.split()
    return ProcessStatus(rss_kib=int(fields["VmRSS"][0]), threads=int(fields["Threads"][0]))
