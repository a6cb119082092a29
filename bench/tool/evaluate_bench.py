#!/usr/bin/env python3
"""Benchmark of kalvuna-tool evaluate: 500 lab files of 200 records each.

Usage: evaluate_bench.py KALVUNA_TOOL [FILES] [RECORDS]

Writes one finalized pair per laboratory, its results drawn from a seeded
normal scatter around each record's true value, then evaluates the folder to
a PDF report with a CSV scores file and prints the wall and CPU time, the
pages and the peak memory of the tool.
"""
import os
import random
import subprocess
import sys
import tempfile
import time


def write_pair(folder, code, records, rng):
    samples = max(1, records // 20)
    lines = ["PName;PCode;MName;Maßeinheit;GH;measurement_uncertainty;recovery_rate;Analysendatum;AM;PV;"
             "Bestimmungsgrenze;Bemerkung;"]
    for r in range(records):
        s = r % samples
        true = 5.0 + r
        value = f"{rng.gauss(true, 0.05 * true):.3f}".replace(".", ",")
        lines.append(f"Probe {s};P-{s:03d};Messgröße {r};mg/l;{value};12,5;98;05.03.2026;"
                     f"ICP-MS (DIN EN ISO 17294-2);OHNE;0,5;;")
    with open(os.path.join(folder, f"{code}.LAB"), "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252"))
    settings = (f"[Versionen]\r\nMinVersionKalvuna=1.0\r\n[Namen]\r\nLCode={code}\r\nLName=Labor {code}\r\n"
                "RBezeichnung=Benchmark\r\n[Datum]\r\nShortDateFormat=dd.MM.yyyy\r\n"
                "[Analysemethoden]\r\nICPMS=ICP-MS (DIN EN ISO 17294-2)\r\n"
                "[Probenvorbereitung2]\r\nohne=OHNE\r\n[Abschluss]\r\nAbschluss=1\r\nDatum=2026-03-20\r\n")
    with open(os.path.join(folder, f"{code}.LA2"), "wb") as f:
        f.write(settings.encode("cp1252"))


def main():
    tool = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rng = random.Random(2026)
    with tempfile.TemporaryDirectory() as folder:
        round_folder = os.path.join(folder, "round")
        os.mkdir(round_folder)
        for i in range(files):
            write_pair(round_folder, f"B-{i:04d}", records, rng)
        print(f"{files} lab files x {records} records")
        report = os.path.join(folder, "report.pdf")
        command = [tool, "evaluate", round_folder, "-o", report, "--scores", os.path.join(folder, "scores.csv")]
        with tempfile.TemporaryFile() as err:
            start = time.perf_counter()
            process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err)
            _, status, usage = os.wait4(process.pid, 0)
            seconds = time.perf_counter() - start
            if os.waitstatus_to_exitcode(status) != 0:
                err.seek(0)
                sys.exit(f"evaluate failed: {err.read().decode(errors='replace')}")
        cpu = usage.ru_utime + usage.ru_stime
        pages = subprocess.run(["pdfinfo", report], capture_output=True, text=True).stdout
        pages = next((line.split()[-1] for line in pages.splitlines() if line.startswith("Pages:")), "?")
        # On a shared machine the wall time waits for the processor; the CPU
        # time is what the tool itself needs.
        print(f"evaluate {seconds:7.2f} s wall, {cpu:6.2f} s CPU, {pages} pages, "
              f"report {os.path.getsize(report) / 2**20:.1f} MiB, peak memory {usage.ru_maxrss / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
