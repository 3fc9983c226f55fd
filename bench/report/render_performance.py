#!/usr/bin/env python3
"""Renders the benchmark results into the performance section of README.md.

Usage: render_performance.py RESULTS_DIR README.md COMMAND ELAPSED_SECONDS

RESULTS_DIR holds one Google Benchmark JSON file per benchmark executable
(<executable>.json, written with --benchmark_out), s51.json from s51_rate.py
and machine.json (compiler, benchmark library version, load before the run).
The text between the performance markers of README.md is replaced; without
markers the section is added at the end of the file.
"""
import datetime
import json
import os
import platform
import sys

BEGIN = "<!-- performance:begin -->"
END = "<!-- performance:end -->"
HEADING = "## Performance"

# What each benchmark measures, as the tables name it. A benchmark missing
# here is listed under its own name.
CORE_LABELS = {
    "BM_RunNoBreakpoints": "core, `Run()` without breakpoints",
    "BM_RunFiveBreakpoints": "core, `Run()` with 5 breakpoints that never hit",
    "BM_SingleStep": "core, one `Step()` call per instruction",
}
COMMAND_LABELS = {
    "kvcomm_bench": ("ICE link", {
        "BM_SendControl": "control command (halt, go, step)",
        "BM_ReadStatus": "status read",
        "BM_ReadTargetByte": "target register byte read",
        "BM_ReadMemory256": "memory read, 256 bytes",
        "BM_WriteMemory256": "memory write, 256 bytes",
        "BM_GetFlashCrc": "flash checksum",
    }),
    "driver_stack_bench": ("whole stack", {
        "BM_ReadStatus": "status read",
        "BM_SetBreakpoint": "breakpoint set",
        "BM_SectorRead256": "sector read, 256 bytes",
    }),
    "kvusb_channel_bench": ("device channel", {
        "BM_ChannelReadFakePort/1": "1-byte read, port answered in memory",
        "BM_ChannelReadFakePort/512": "512-byte read, port answered in memory",
        "BM_ChannelReadSgBackend/1": "1-byte read through the SG_IO backend",
        "BM_ChannelReadSgBackend/512": "512-byte read through the SG_IO backend",
    }),
}
SESSION_LABELS = {
    "BM_ReadCode256": "memory read, 256 bytes of code (code cache off)",
    "BM_ReadXdata256": "memory read, 256 bytes of xdata",
    "BM_ReadSfr128": "memory read, the 128 SFR addresses",
    "BM_RegisterRead": "register read (`AG_RegAcc` 1, the accumulator)",
    "BM_RegisterRefresh": "register refresh (`AG_AllReg` 1)",
    "BM_SingleStep": "single step (`AG_GoStep` 2, count 1)",
    "BM_GoToBreakpoint": "go from a breakpoint back to it",
}
CDEBUG_LABELS = {
    "BM_NextOverLongLoop": "`next` over a call of a 20000-pass loop",
    "BM_NextPlainLine": "`next` over a line without calls",
    "BM_IntoCall": "`into` a called function, to its first line",
    "BM_Finish": "`finish` out of a function three calls deep",
    "BM_StepInstruction": "`step` (one instruction)",
    "BM_StopWithWhere": "a stop three calls deep, then `where` (code not read before)",
}
CDEBUG_USB_LATENCY_US = 2000
DAP_LABELS = {
    "BM_StopWithPanes": "the panes filled at a breakpoint's stop (`threads`, `stackTrace`, `scopes`, the "
                        "locals, the globals, the registers)",
    "BM_NextOverLongLoop": "`next` over a call of a 20000-pass loop",
    "BM_StepIn": "`stepIn` into a called function, to its first line",
    "BM_StepOut": "`stepOut` of a function three calls deep",
    "BM_ContinueToBreakpoint": "`continue` to a breakpoint (one pass of a loop)",
    "BM_ContinueToConditionalBreakpoint": "`continue` to the same breakpoint with a condition that holds",
}
DOWNLOAD_LABELS = {
    "BM_DownloadCounter": "`examples/counter`",
    "BM_Download1K": "1 KB, generated",
    "BM_Download20K": "20 KB, `tests/flash_download/programs/table.ihx`",
    "BM_Download32K": "32 KB, generated (the whole flash below the configuration bytes)",
}
HEX_LABELS = {
    "BM_ConvertHexFile32K": "HEX file to BIN image, 32 KB program (file read and written)",
    "BM_PlaceHexRecords32K": "record placement alone, 32 KB program",
    "BM_Crc16Image32K": "CRC-16 of a 32 KB image",
}

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_results(path):
    """{benchmark name: row}, medians when the run had repetitions, and the context."""
    if not os.path.exists(path):
        return {}, {}
    with open(path) as file:
        data = json.load(file)
    rows, medians = {}, {}
    for row in data.get("benchmarks", []):
        if row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                medians[row["run_name"]] = row
        elif row.get("error_occurred"):
            rows[row.get("run_name", row["name"])] = row
        else:
            rows.setdefault(row.get("run_name", row["name"]), row)
    rows.update(medians)
    return rows, data.get("context", {})


def ns(row, key):
    return row[key] * UNIT_NS[row.get("time_unit", "ns")]


def fmt_time(value_ns):
    if value_ns < 1e3:
        return f"{value_ns:.0f} ns"
    if value_ns < 1e6:
        return f"{value_ns / 1e3:.2f} µs"
    if value_ns < 1e9:
        return f"{value_ns / 1e6:.2f} ms"
    return f"{value_ns / 1e9:.2f} s"


def fmt_count(value):
    return f"{value:.0f}" if abs(value - round(value)) < 0.005 else f"{value:.2f}"


def failed(row):
    return f"failed: {row.get('error_message', 'error')}" if row.get("error_occurred") else None


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def core_section(results_dir):
    rows, _ = load_results(os.path.join(results_dir, "core8051_bench.json"))
    s51_path = os.path.join(results_dir, "s51.json")
    s51 = json.load(open(s51_path)) if os.path.exists(s51_path) else None
    out = []
    base = s51["instructions_per_second"] if s51 else None
    if s51:
        out.append([f"{s51['version']}, `step {s51['steps']}`", f"{base / 1e6:.2f}", "1.0"])
    for name, row in rows.items():
        label = CORE_LABELS.get(name, name)
        if failed(row):
            out.append([label, failed(row), ""])
            continue
        rate = row.get("instr/s", 0.0)
        out.append([label, f"{rate / 1e6:.2f}", f"{rate / base:.1f}" if base else "n/a"])
    program = s51["program"] if s51 else "busy.ihx"
    text = (f"8051 core against s51 on the same program (`bench/core8051/{program}`, an endless "
            "sdcc-compiled workload); instructions per second of CPU time, s51's start-up and "
            "loading taken off:\n\n")
    return text + table(["simulator", "M instructions/s", "vs s51"], out)


def command_section(results_dir):
    out = []
    for executable, (path_label, labels) in COMMAND_LABELS.items():
        rows, _ = load_results(os.path.join(results_dir, executable + ".json"))
        for name, row in rows.items():
            label = labels.get(name, name)
            out.append([label, path_label, failed(row) or fmt_time(ns(row, "cpu_time"))])
    text = ("Driver CPU time per ICE command, answered at once in memory, so the figure is the driver's "
            "own overhead (a real ICE adds its USB round trip to every command). Paths: *ICE link* is the "
            "command layer over a device manager that answers at once (`bench/kvcomm`); *whole stack* is "
            "the ICE link, the device manager, the device channel and the Linux SG_IO backend with the "
            "ioctl answered in memory (`bench/driver_stack`); *device channel* is the channel alone, over "
            "a port answered in memory or over the SG_IO backend (`bench/kvusb_channel`):\n\n")
    return text + table(["command", "path", "CPU per command"], out)


def session_section(results_dir):
    rows, _ = load_results(os.path.join(results_dir, "debug_session_bench.json"))
    out = []
    stepping = None
    for name, row in rows.items():
        if name == "BM_ConditionalStepping":
            stepping = row
            continue
        if name == "BM_BreakpointSetAndKill":
            if failed(row):
                out.append(["breakpoint set / kill", failed(row), ""])
            else:
                out.append(["breakpoint set (slot granted) / kill",
                            f"{fmt_count(row['set_commands'])} / {fmt_count(row['kill_commands'])}",
                            fmt_time(ns(row, "cpu_time")) + " (set and kill)"])
            continue
        label = SESSION_LABELS.get(name, name)
        if failed(row):
            out.append([label, failed(row), ""])
            continue
        out.append([label, fmt_count(row["ice_commands"]), fmt_time(ns(row, "cpu_time"))])
    text = ("ICE commands per host operation through the exports, counted by the simulated ICE "
            "(`bench/debug_session`, the target halted in a small loop); the time is CPU time of the "
            "driver and the simulator together, which run in one thread:\n\n")
    text += table(["host operation", "ICE commands", "CPU per operation"], out)
    if stepping is not None:
        text += ("\n\nConditional-breakpoint stepping: with a conditional breakpoint enabled a go "
                 "single-steps the target and reads the PC after every instruction; an execution breakpoint "
                 "with a hit count ends each go (ICE without latency; the CPU time is the driver's and the "
                 "simulator's):\n\n")
        if failed(stepping):
            text += failed(stepping)
        else:
            rate = stepping["instr/s"]
            steps = stepping["steps_per_go"]
            wall_rate = steps * 1e9 / ns(stepping, "real_time")
            text += table(["instructions/s (CPU time)", "instructions/s (wall time)", "CPU per instruction",
                           "ICE commands per instruction", "instructions per go"],
                          [[f"{rate:,.0f}", f"{wall_rate:,.0f}", fmt_time(1e9 / rate) if rate else "n/a",
                            f"{stepping['commands_per_step']:.3f}", fmt_count(steps)]])
    return text


def cdebug_section(results_dir):
    rows, _ = load_results(os.path.join(results_dir, "cdebug_bench.json"))
    if not rows:
        return ""
    out = []
    for name, label in CDEBUG_LABELS.items():
        quick, usb = rows.get(f"{name}/0"), rows.get(f"{name}/{CDEBUG_USB_LATENCY_US}")
        if quick is None or usb is None:
            continue
        problem = failed(quick) or failed(usb)
        if problem:
            out.append([label, problem, "", "", "", ""])
            continue
        out.append([label, fmt_count(quick["ice_commands"]), fmt_count(quick["single_steps"]),
                    fmt_count(quick["runs_to"]), fmt_time(ns(quick, "cpu_time")), fmt_time(ns(usb, "real_time"))])
    text = ("C-level debugging through the exports (`bench/cdebug`, `tests/cli/programs/nested.c` built with its "
            "debug file): ICE commands counted by the simulated ICE, the single steps and runs to a run-to address "
            "the operation used, CPU time of the driver, the simulator and the stepping together (no latency), "
            f"and wall time with {CDEBUG_USB_LATENCY_US / 1000:g} ms per ICE command (full-speed USB):\n\n")
    return text + table(["operation", "ICE commands", "single steps", "runs to", "CPU per operation",
                         f"wall at {CDEBUG_USB_LATENCY_US / 1000:g} ms per command"], out)


def dap_section(results_dir):
    rows, _ = load_results(os.path.join(results_dir, "dap_bench.json"))
    if not rows:
        return ""
    out = []
    for name, label in DAP_LABELS.items():
        quick, usb = rows.get(f"{name}/0"), rows.get(f"{name}/{CDEBUG_USB_LATENCY_US}")
        if quick is None or usb is None:
            continue
        problem = failed(quick) or failed(usb)
        if problem:
            out.append([label, problem, "", ""])
            continue
        out.append([label, fmt_count(quick["ice_commands"]), fmt_time(ns(quick, "cpu_time")),
                    fmt_time(ns(usb, "real_time"))])
    text = ("Debug adapter requests (`bench/dap`: `morvid dap`'s request handling with the driver linked in, on "
            "`tests/cli/programs/nested.c` built with its debug file): ICE commands counted by the simulated ICE, "
            "CPU time of the adapter, the driver and the simulator together (no latency), and wall time with "
            f"{CDEBUG_USB_LATENCY_US / 1000:g} ms per ICE command. The difference of the last two rows is the "
            "condition evaluated at the stop:\n\n")
    return text + table(["request", "ICE commands", "CPU per request",
                         f"wall at {CDEBUG_USB_LATENCY_US / 1000:g} ms per command"], out)


def download_section(results_dir):
    rows, _ = load_results(os.path.join(results_dir, "flash_download_bench.json"))
    out = []
    for name, row in rows.items():
        label = DOWNLOAD_LABELS.get(name, name)
        if failed(row):
            out.append([label, failed(row)] + [""] * 7)
            continue
        out.append([label, fmt_count(row["program_bytes"]), fmt_count(row["ice_commands"]),
                    fmt_count(row["flash_writes"]), fmt_count(row["byte_writes"]),
                    fmt_count(row["other_commands"]), fmt_time(ns(row, "real_time")), fmt_time(ns(row, "cpu_time")),
                    fmt_time(row["cpu_per_KB"] * 1e9)])
    text = ("Flash download through the exports (project preparation, then the download) into a "
            "simulated TK7325 without latency; wall time beyond the CPU time is time the process did not "
            "run (its waits, other processes):\n\n")
    return text + table(["program", "bytes", "ICE commands", "flash writes", "byte writes", "other commands",
                         "wall per download", "CPU per download", "CPU per KB"], out)


VERIFY_LABELS = {
    "BM_ProgramStep32K": "program step (`AG_Init` 0x0314, program bit alone), for scale",
    "BM_ChecksumVerify32K": "driver's checksum verify (`AG_Init` 0x0314, verify bit alone)",
    "BM_ReadBackVerify32K": "read-back verify (own debugging connection, 128 code reads of 256 bytes, code cache on)",
}


def verify_section(results_dir):
    loaded, _ = load_results(os.path.join(results_dir, "flash_verify_bench.json"))
    # Benchmarks timed by hand carry "/manual_time" in their names.
    rows = {name.replace("/manual_time", ""): row for name, row in loaded.items()}
    program = rows.get("BM_ProgramStep32K")
    out = []
    for name, row in rows.items():
        label = VERIFY_LABELS.get(name, name)
        if failed(row):
            out.append([label, failed(row), "", ""])
            continue
        scale = ""
        if program and not failed(program) and program["real_time"]:
            scale = f"{ns(row, 'real_time') / ns(program, 'real_time'):.2f}"
        out.append([label, fmt_count(row["ice_commands"]), fmt_time(ns(row, "real_time")), scale])
    text = ("Verifying a 32 KB image (`bench/flash_verify`) in a simulated TK7325 that answers each ICE command "
            "after 2 ms; wall time of the step alone, the driver's own waits skipped. The checksum covers only "
            "part of the flash on several chips; the read-back compares every byte:\n\n")
    return text + table(["verify", "ICE commands", "wall time", "vs program step"], out)


def hex_section(results_dir):
    rows, _ = load_results(os.path.join(results_dir, "hexloader_bench.json"))
    out = []
    for name, row in rows.items():
        label = HEX_LABELS.get(name, name)
        if failed(row):
            out.append([label, failed(row), ""])
            continue
        rate = row.get("bytes_per_second")
        out.append([label, fmt_time(ns(row, "cpu_time")), f"{rate / 1e6:.0f} MB/s" if rate else ""])
    return "HEX loading:\n\n" + table(["task", "CPU time", "throughput"], out)


def first_line(path):
    try:
        with open(path) as file:
            return file.readline().strip()
    except OSError:
        return ""


def machine_text(results_dir, command, elapsed):
    machine = json.load(open(os.path.join(results_dir, "machine.json")))
    cpu_model, physical = "unknown CPU", set()
    with open("/proc/cpuinfo") as file:
        current = {}
        for line in file:
            key, _, value = line.partition(":")
            key, value = key.strip(), value.strip()
            if key == "model name":
                cpu_model = value
            current[key] = value
            if not line.strip():
                physical.add((current.get("physical id"), current.get("core id")))
                current = {}
    os_name = "Linux"
    for line in open("/etc/os-release"):
        if line.startswith("PRETTY_NAME="):
            os_name = line.split("=", 1)[1].strip().strip('"')
    loads, dates = [], []
    for name in sorted(os.listdir(results_dir)):
        if name.endswith("_bench.json"):
            context = load_results(os.path.join(results_dir, name))[1]
            loads += context.get("load_avg", [])[:1]
            if "date" in context:
                dates.append(datetime.datetime.fromisoformat(context["date"]))
    # When the first benchmark started.
    measured = min(dates) if dates else datetime.datetime.now(datetime.timezone.utc)
    now = measured.astimezone(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load_text = f"1-minute load average {machine['load_before']} before the run"
    if loads:
        load_text += f", {min(loads):.1f} to {max(loads):.1f} while the benchmarks ran"
    s51_path = os.path.join(results_dir, "s51.json")
    s51_runs = json.load(open(s51_path))["runs"] if os.path.exists(s51_path) else 0
    minutes, seconds = divmod(int(elapsed), 60)
    return (f"Measured {now} on {cpu_model}, {os.cpu_count()} logical CPUs "
            f"({len(physical)} cores), {os_name} (kernel {platform.release()}), "
            f"{machine['compiler']}, Google Benchmark {machine['benchmark_version']}, "
            f"`bench` preset (Release); {load_text}. Every benchmark figure is the median of "
            f"{machine['repetitions']} repetitions of at least {machine['min_time']} s each; s51's is "
            f"the median of {s51_runs} runs.\n\n"
            f"The tables are written by `{command}`, run by hand (it is not part of CI): it builds the "
            f"`bench` preset (build directory `--build-dir DIR` or `MORVID_BENCH_BUILD_DIR`, default "
            f"`build/bench`), runs the Google Benchmark executables under `bench/` with JSON output and s51 on "
            f"the core's program, and rewrites this section. This run took {minutes} min {seconds} s.")


def render(results_dir, command, elapsed):
    parts = [machine_text(results_dir, command, elapsed), core_section(results_dir), command_section(results_dir),
             session_section(results_dir), cdebug_section(results_dir), dap_section(results_dir),
             download_section(results_dir),
             verify_section(results_dir), hex_section(results_dir)]
    return "\n\n".join(part for part in parts if part)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    results_dir, readme, command, elapsed = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    body = render(results_dir, command, elapsed)
    with open(readme) as file:
        text = file.read()
    block = f"{BEGIN}\n{body}\n{END}"
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        text = head + block + rest.split(END, 1)[1]
    else:
        text = text.rstrip("\n") + f"\n\n{HEADING}\n\n{block}\n"
    with open(readme, "w") as file:
        file.write(text)


if __name__ == "__main__":
    main()
