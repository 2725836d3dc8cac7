#!/usr/bin/env python3
"""Prints the performance tables from the benchmarks' JSON results.

scripts/bench runs the benchmarks with repetitions and aggregates only and
calls this with the directory of their results; every figure is the median
CPU time of the repetitions, and every ratio a ratio of medians.
"""
import argparse
import json
import os
import platform
import subprocess
import sys


def load(directory, name):
    with open(os.path.join(directory, name + ".json")) as f:
        data = json.load(f)
    medians = {}
    for run in data["benchmarks"]:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = run
    return data["context"], medians


def seconds(run):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["cpu_time"] * scale


def duration(s):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= scale:
            return f"{s / scale:.3g} {unit}"
    return f"{s / 1e-9:.3g} ns"


def first_line(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, check=False).stdout
    except OSError:
        return "unknown"
    return out.splitlines()[0].strip() if out else "unknown"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def machine_line(args, context):
    commit = first_line(["git", "describe", "--always", "--dirty"])
    pinned = f", every run pinned to CPU {args.pinned} (taskset)" if args.pinned else ", not pinned"
    return (f"Printed by `scripts/bench` at commit `{commit}` on {cpu_model()}, {context['num_cpus']} CPUs "
            f"({platform.system()} {platform.release()}, {first_line(['c++', '--version'])}){pinned}; "
            f"load average {args.load_before} when it began. CPU time, median of {args.repetitions} runs, "
            f"Release build.")


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def requests_table(medians):
    values = seconds(medians["RoutineFloor/values"])
    derivatives = seconds(medians["RoutineFloor/derivatives"])
    rows = [
        ("routine alone, values (`PCOND_LIQP`, the floor)", "RoutineFloor/values", values),
        ("residuals, inputs unchanged (skipped)", "ResidualSkipped", values),
        ("residuals, an input changed (the routine runs)", "ResidualCalled", values),
        ("the component-list bracket alone (both halves)", "ComponentListBracket", values),
        ("Jacobian by forward differences (16 active inputs: 17 routine calls)", "JacobianDifferenced", values),
        ("routine alone, values and derivatives (`PCOND_LIQ`, its floor)", "RoutineFloor/derivatives", derivatives),
        ("Jacobian from the routine's derivatives (one routine call)", "JacobianAnalytic", derivatives),
    ]
    body = [(what, duration(seconds(medians[name])), f"{seconds(medians[name]) / floor:.2f}")
            for what, name, floor in rows if name in medians]
    called = seconds(medians["ResidualCalled"]) / values
    analytic = seconds(medians["JacobianAnalytic"]) / derivatives
    verdict = (f"A request that runs its routine costs {called:.2f}x its floor, an analytic Jacobian "
               f"{analytic:.2f}x (limit 1.3x, goal 1.10x): "
               f"{'within' if max(called, analytic) <= 1.3 else 'BEYOND'} the limit.")
    return table(("request", "time", "to the floor"), body) + "\n\n" + verdict


def growth_table(medians):
    rows = []
    for family, label in (("Describe/PROPS_VAPOR", "describe `PROPS_VAPOR`"),
                          ("Describe/PROPS_LWE", "describe `PROPS_LWE`"),
                          ("NewtonIteration/PROPS_VAPOR", "Newton iteration `PROPS_VAPOR`"),
                          ("NewtonIteration/PROPS_LWE", "Newton iteration `PROPS_LWE`")):
        times = [seconds(medians[f"{family}/{n}"]) for n in (100, 1000, 10000)]
        unknowns = "/".join(f"{medians[f'{family}/{n}'].get('unknowns', 0):.0f}" for n in (100, 1000, 10000))
        what = f"{label} ({unknowns} unknowns)" if family.startswith("Newton") else label
        rows.append((what, *(duration(t) for t in times), f"{times[1] / times[0]:.1f}x", f"{times[2] / times[1]:.1f}x"))
    return table(("benchmark", "100", "1000", "10000", "growth 100→1000", "growth 1000→10000"), rows)


def solve_table(medians):
    run = medians["SolveLiquidWater/10000"]
    row = (f"{run['components']:.0f}", f"{run['unknowns']:.0f}", f"{run['iterations']:.0f}",
           duration(seconds(run)), f"{run['peak_MB']:.0f} MB")
    return table(("components (`WATER` and others)", "unknowns", "iterations", "solve", "peak memory of the process"),
                 [row])


def structure_table(medians):
    rows = []
    for family, label in (("Structure/Stream", "default"), ("Structure/PolymerOfThreeSites", "polymer, 3 sites")):
        for n in (3, 30, 300):
            run = medians[f"{family}/{n}"]
            total = seconds(run)
            shares = "/".join(f"{100 * run[k]:.0f}" for k in ("assign_share", "structure_share", "pattern_share"))
            rows.append((label, n, f"{run['equations']:.0f}", f"{run['nonzeros']:,.0f}".replace(",", " "),
                         duration(total), duration(total / run["nonzeros"]), shares))
    return table(("road", "components", "equations", "non-zeros", "drive", "per non-zero",
                  "rounds / SetUpEquations / JacPattern, % of the drive"), rows)


def newton_table(medians):
    step = medians["NewtonIteration/30"]
    floor = medians["RoutineCallsAlone/30"]
    ratio = seconds(step) / seconds(floor)
    shares = ", ".join(f"{name} {100 * step[key]:.0f}%" for name, key in
                       (("residuals", "residuals_share"), ("Jacobian", "jacobian_share"), ("LU", "lu_share")))
    rows = [
        (f"Newton iteration ({step['unknowns']:.0f} unknowns, {step['nonzeros']:.0f} Jacobian entries; {shares})",
         duration(seconds(step))),
        (f"its routine calls alone, the floor ({floor['calls']:.0f} calls of {floor['procedures']:.0f} procedures, "
         f"{floor['derivative_calls']:.0f} with derivatives)", duration(seconds(floor))),
        ("iteration to floor", f"{ratio:.1f}"),
    ]
    return table(("benchmark, default road, 30 components", "time"), rows)


def road_table(medians):
    rows = []
    for n in (3, 50):
        for family, label in (("SolveRoad/TwoPhase", "`Vapor-Liquid`"), ("SolveRoad/ThreePhase", "`Vapor-Liquid-Liquid`")):
            run = medians[f"{family}/{n}"]
            verdict = "converged" if run["converged"] else "did not converge"
            rows.append((n, label, f"{run['unknowns']:.0f}", verdict, f"{run['iterations']:.0f}",
                         f"{run['steps']:.0f}", duration(seconds(run))))
    return table(("components", "road", "unknowns", "verdict", "iterations", "steps on every path", "solve"), rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("results")
    parser.add_argument("--load-before", default="unknown")
    parser.add_argument("--pinned", default="")
    parser.add_argument("--repetitions", default="?")
    args = parser.parse_args()

    context, requests = load(args.results, "requests")
    _, stream = load(args.results, "stream")
    _, growth = load(args.results, "growth")
    _, solve = load(args.results, "solve")

    print(machine_line(args, context))
    source = (f"Printed by `scripts/bench` on {cpu_model()}, {context['num_cpus']} CPUs"
              f"{', pinned to CPU ' + args.pinned if args.pinned else ''}, load {args.load_before.split()[0]}; "
              f"median CPU time of {args.repetitions} runs.")
    sections = [
        ("Procedure requests against their routine (`bench/orvalen_bench`)", requests_table(requests)),
        ("Describe and one Newton iteration as the components grow (`bench/solver_bench`)", growth_table(growth)),
        ("A whole solve of `PROPS_LWE`, the largest (`bench/solver_bench`, `SolveLiquidWater/10000`)",
         solve_table(solve)),
        ("The stream driven to its structure (`bench/stream_bench`, `Structure`)", structure_table(stream)),
        ("The stream's Newton iteration against its routine calls (`bench/stream_bench`)", newton_table(stream)),
        ("A whole solve of the stream's default feed on the two- and the three-phase road (`bench/stream_bench`, "
         "`SolveRoad`)", road_table(stream)),
    ]
    for title, text in sections:
        print(f"\n### {title}\n\n{source}\n\n{text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
