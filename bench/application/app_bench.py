#!/usr/bin/python3
"""The whole desktop program on the window tests' stand-ins (their harness, under Xvfb and a private
session bus; bench/application/app_bench.sh sets that up and builds the program):

- start-up: the program started plainly (as a person starts it, no WebDriver), RUNS times; the figure is
  the program's own internal-log line "web view host: page loaded" of the system page, which carries the
  milliseconds from the kernel's start of the process (libraries loaded, engine and core made, the page
  loaded with what it loads). Each run has a fresh home: a first start of its settings.
- memory: the program driven by WebKitWebDriver (--automation), RUNS times: the resident (RSS) and
  proportional (PSS, shared pages split between their users) memory of the program's process tree, from
  /proc/<pid>/smaps_rollup, once the system page is loaded and painted and then again with the metronome,
  the audio player and the chat open as windows of their own (each page in its own web process).
- shown: the driven run also reads the system page's own paint timing (its first contentful paint and
  its load event's end after its navigation start). The paint comes about when the load ends, so the
  plain start's figure moved by that gap is the start to the page shown. The driven run's own start to
  the first paint is printed too, but it holds WebDriver's connection to the program, which comes before
  the program makes its view.

Usage: app_bench.py PROGRAM [RUNS]   (PROGRAM built with VELTRANO_SHELL_AUTOMATION)
"""

import glob
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "gui"))
import harness  # noqa: E402
import test_login_window  # noqa: E402
import test_main_window  # noqa: E402

SYSTEM = "93166F10-210C-4F72-B409-BBD33A9E24AA"
AUDIO_PLAYER = "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6"
TOOLS = [test_main_window.METRONOME, AUDIO_PLAYER, test_main_window.CHAT]
# /proc/<pid>/comm holds at most 15 characters.
KINDS = {"veltrano": "program", "WebKitWebProces": "web", "WebKitNetworkPr": "network"}


def page_loads(run):
    """{tool id: milliseconds after the start (None when the program could not tell)} of the first
    "page loaded" line of each tool in the run's internal log."""
    loads = {}
    for path in sorted(glob.glob(os.path.join(run.settings, "_log", "VTInternalLog*"))):
        with open(path, errors="replace") as f:
            for line in f:
                if " web view host: page loaded " not in line:
                    continue
                fields = dict(word.split(":", 1) for word in line.split()
                              if word.startswith(("tool:", "msAfterStart:")))
                age = fields.get("msAfterStart", "")
                loads.setdefault(fields.get("tool"), int(age) if age.isdigit() else None)
    return loads


def bench_run(name):
    """A harness run whose deployment names the local web services as the window tests' does."""
    run = harness.Run(name, deployment_extra=test_login_window.CLIENT)
    prepare = run.prepare

    def prepared():
        environment = prepare()
        with open(run.deployment) as f:
            deployment = harness.json.load(f)
        deployment["web_api_default_base_uri"] = run.api
        with open(run.deployment, "w") as f:
            harness.json.dump(deployment, f)
        return environment

    run.prepare = prepared
    return run


def start_up_once(program, index):
    run = bench_run("bench-start-%d" % index)
    environment = run.prepare()
    log = open(os.path.join(run.artifacts, "bench-start-%d.log" % index), "wb")
    program_process = None
    try:
        program_process = subprocess.Popen([program, "--standin-audio"], env=environment, stdout=log,
                                           stderr=subprocess.STDOUT)
        harness.wait_until(lambda: SYSTEM in page_loads(run), what="the system page loaded")
        ms = page_loads(run)[SYSTEM]
        if ms is None:
            raise AssertionError("the program could not read its own start")
        return ms
    finally:
        if program_process is not None:
            program_process.send_signal(signal.SIGTERM)
            program_process.wait(timeout=90)
        log.close()
        run.stop()


def descendants(pid):
    found = [pid]
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                for child in f.read().split():
                    found += descendants(int(child))
        except OSError:
            pass  # the task or the child ended meanwhile
    return found


def memory_of(pid):
    """{kind: [count, rss kB, pss kB]} over the process tree of `pid`."""
    kinds = {}
    for member in descendants(pid):
        try:
            with open("/proc/%d/comm" % member) as f:
                name = f.read().strip()
            values = {}
            with open("/proc/%d/smaps_rollup" % member) as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("Rss", "Pss"):
                        values[key] = int(rest.split()[0])
        except OSError:
            continue  # ended meanwhile
        entry = kinds.setdefault(KINDS.get(name, name), [0, 0, 0])
        entry[0] += 1
        entry[1] += values.get("Rss", 0)
        entry[2] += values.get("Pss", 0)
    return kinds


def settled_memory(pid):
    """The tree's memory once its total RSS moves less than 1 % over half a second (at most 20 s)."""
    before = memory_of(pid)
    deadline = time.monotonic() + 20
    while True:
        time.sleep(0.5)
        now = memory_of(pid)
        total_before = sum(v[1] for v in before.values())
        total_now = sum(v[1] for v in now.values())
        if abs(total_now - total_before) <= total_before / 100 or time.monotonic() > deadline:
            return now
        before = now


def process_start_epoch_ms(pid):
    """The kernel's start of `pid` (clock ticks after boot, so to 10 ms) on the wall clock, in ms."""
    with open("/proc/%d/stat" % pid) as f:
        ticks = int(f.read().rpartition(")")[2].split()[19])
    boot_to_wall = time.clock_gettime(time.CLOCK_REALTIME) - time.clock_gettime(time.CLOCK_BOOTTIME)
    return 1000 * (ticks / os.sysconf("SC_CLK_TCK") + boot_to_wall)


def paint_timing(driver):
    """Waits for two frames painted after the load; then the page's own timing, in ms after its
    navigation start: [first contentful paint, load event end], and the navigation start on the wall
    clock."""
    driver.execute("window.benchPainted = false; requestAnimationFrame(() => "
                   "requestAnimationFrame(() => { window.benchPainted = true; }));")
    harness.wait_until(lambda: driver.execute("return window.benchPainted") is True, what="a paint")
    return driver.execute(
        "const n = performance.getEntriesByType('navigation')[0];"
        " const p = performance.getEntriesByName('first-contentful-paint')[0];"
        " return [p ? p.startTime : null, n ? n.loadEventEnd : null, performance.timeOrigin];")


def memory_once(program, index):
    run = bench_run("bench-memory-%d" % index)
    try:
        driver = run.start(program, ["--standin-audio"])
        pid = harness.wait_until(lambda: run._driver_children(), what="the program's process")[0]
        harness.wait_until(lambda: SYSTEM in page_loads(run), what="the system page loaded")

        def flags(tool):
            return driver.execute("var e = document.querySelector(arguments[0]);"
                                  " return e ? [e.dataset.presented || '', e.dataset.pinned || ''] : null;",
                                  ["#tool-" + tool])

        for tool in TOOLS:
            harness.wait_until(lambda: flags(tool) == ["0", "0"], what="%s in the toolbox section" % tool)
        first_paint, load_end, origin = paint_timing(driver)
        timing = {"load": load_end, "paint": first_paint,
                  "driven": None if first_paint is None else origin + first_paint - process_start_epoch_ms(pid)}
        alone = settled_memory(pid)
        for tool in TOOLS:
            driver.click(driver.find("#tool-%s .toolOpen" % tool))
            harness.wait_until(lambda: flags(tool) == ["1", "0"], what="%s presented" % tool)
            harness.wait_until(lambda: tool in page_loads(run), what="the page of %s loaded" % tool)
        harness.wait_until(lambda: test_main_window.visible_windows("Metronome")
                           and test_main_window.visible_windows("Chat"), what="the tool windows")
        with_tools = settled_memory(pid)
        return alone, with_tools, timing
    finally:
        run.stop()


def spread(values, unit="", scale=1.0):
    scaled = [v * scale for v in values]
    return "%8.0f%s  (%.0f .. %.0f)" % (statistics.median(scaled), unit, min(scaled), max(scaled))


def memory_table(title, samples):
    print("\n%s: MiB, median (min .. max) of %d runs" % (title, len(samples)))
    print("  %-16s %5s  %-26s %-26s" % ("processes", "count", "RSS", "PSS"))
    kinds = sorted({kind for sample in samples for kind in sample}, key=lambda k: (k != "program", k))
    for kind in kinds + ["total"]:
        rows = [sample.get(kind, [0, 0, 0]) if kind != "total" else
                [sum(v[i] for v in sample.values()) for i in range(3)] for sample in samples]
        print("  %-16s %5s  %-26s %-26s" % (kind, "%g" % statistics.median(r[0] for r in rows),
                                            spread([r[1] for r in rows], scale=1 / 1024),
                                            spread([r[2] for r in rows], scale=1 / 1024)))


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 64
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print("load at the start: %s" % subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    starts = [start_up_once(program, i) for i in range(runs)]
    memories = [memory_once(program, i) for i in range(runs)]
    timings = [m[2] for m in memories]
    rows = [("plain start: process start to the system page loaded", starts)]
    for key, what in (("paint", "first contentful paint"), ("load", "load event's end")):
        rows.append(("driven: the page's navigation start to its %s" % what,
                     [t[key] for t in timings if t[key] is not None]))
    rows.append(("driven: process start to the first contentful paint (*)",
                 [t["driven"] for t in timings if t["driven"] is not None]))
    print("\nStart-up (ms, median (min .. max) of %d runs)" % runs)
    for what, values in rows:
        print("  %-62s %s" % (what, spread(values) if values else "not reported"))
    gaps = [t["paint"] - t["load"] for t in timings if t["paint"] is not None and t["load"] is not None]
    if gaps:
        print("  %-62s %8.0f" % ("shown: the plain start moved by the median paint-to-load gap",
                                  statistics.median(starts) + statistics.median(gaps)))
    print("  (*) holds WebDriver's connection, made before the program is asked for its view")
    memory_table("Main window alone", [m[0] for m in memories])
    memory_table("Main window and three tool windows, the metronome, audio player and chat", [m[1] for m in memories])
    print("\nload at the end: %s" % subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
