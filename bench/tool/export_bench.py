#!/usr/bin/env python3
"""Benchmark of kalvuna-tool export: 500 lab files of 200 records each.

Usage: export_bench.py KALVUNA_TOOL [FILES] [RECORDS]

Writes a filled template pair, makes one container per laboratory from it
with `kalvuna-tool make`, then exports the folder to CSV and to .xlsx and
prints, for each step, the wall and CPU time, the files per second and the
peak memory (maximum resident set size) of the tool.
"""
import os
import subprocess
import sys
import tempfile
import time


def template(folder, records):
    samples = max(1, records // 20)
    lines = ["PName;PCode;MName;Maßeinheit;GH;measurement_uncertainty;recovery_rate;Analysendatum;AM;PV;"
             "Bestimmungsgrenze;Bemerkung;"]
    for r in range(records):
        s = r % samples
        lines.append(f"Probe {s};P-{s:03d};Messgröße {r};mg/l;< {r % 7},{r % 10};12,5;98;05.03.2026;"
                     f"ICP-MS (DIN EN ISO 17294-2);OHNE;0,5;Bemerkung {r};")
    with open(os.path.join(folder, "Vorlage.LAB"), "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252"))
    settings = ("[Versionen]\r\nMinVersionKalvuna=1.0\r\n[Namen]\r\nLCode=\r\nLName=\r\n"
                "RBezeichnung=Benchmark\r\n[Datum]\r\nShortDateFormat=dd.MM.yyyy\r\n"
                "[Analysemethoden]\r\nICPMS=ICP-MS (DIN EN ISO 17294-2)\r\n"
                "[Probenvorbereitung2]\r\nohne=OHNE\r\n[Abschluss]\r\nAbschluss=1\r\nDatum=2026-03-20\r\n")
    with open(os.path.join(folder, "Vorlage.LA2"), "wb") as f:
        f.write(settings.encode("cp1252"))


def run(label, command, files):
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            err.seek(0)
            sys.exit(f"{label} failed ({process.returncode}): {err.read().decode(errors='replace')}")
    cpu = usage.ru_utime + usage.ru_stime
    # On a shared machine the wall time waits for the processor; the CPU time
    # is what the tool itself needs.
    print(f"{label:<14} {seconds:7.2f} s wall ({files / seconds:7.1f} files/s)  {cpu:6.2f} s CPU "
          f"({files / cpu:7.1f} files/s)  peak memory {usage.ru_maxrss / 1024:.1f} MiB")


def main():
    tool = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    records = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    with tempfile.TemporaryDirectory() as folder:
        template(folder, records)
        with open(os.path.join(folder, "participants.csv"), "w", encoding="utf-8") as f:
            f.write("LCode;LName\n")
            for i in range(files):
                f.write(f"B-{i:04d};Labor {i}\n")
        round_folder = os.path.join(folder, "round")
        print(f"{files} lab files x {records} records")
        run("make", [tool, "make", os.path.join(folder, "Vorlage.LAB"), os.path.join(folder, "participants.csv"),
                     round_folder], files)
        run("export csv", [tool, "export", round_folder, "-o", os.path.join(folder, "out.csv")], files)
        run("export xlsx", [tool, "export", round_folder, "-o", os.path.join(folder, "out.xlsx")], files)
        print(f"csv {os.path.getsize(os.path.join(folder, 'out.csv')) / 2**20:.1f} MiB, "
              f"xlsx {os.path.getsize(os.path.join(folder, 'out.xlsx')) / 2**20:.1f} MiB")


if __name__ == "__main__":
    main()
