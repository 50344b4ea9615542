"""Whole-program figures of Talvoro Chat beside its baselines, on the e2e harness's peers.

`python3 -m whole_program` (run from bench/) measures; bench/run.sh is the one command that builds
and runs everything and prints the table.
"""
