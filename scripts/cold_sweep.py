#!/usr/bin/env python3
"""The physics sweep over cold and trace states: the roads with a free water
or a second liquid (the stream's `Vapor-Liquid-FreeWater`,
`Vapor-Liquid-Liquid` and `Liquid-FreeWater`, and their flash sub-models
`PROPS_FLASH2W`, `PROPS_FLASH3` and `PROPS_LWE`) at -250 to -140 C and 1e-5
to 300 bar, with water in most feeds and traces down to 1e-300.

There a K-value lies far below its floor of 1e-14 (water's to the free
water is 1.2e-15 at -170 C and 1 bar, 1e-40 at -250 C), an absent phase
holds its components at fractions of 1e-100 and less, and the liquid with
free water distributes water by ratios of 1e20: the states where a value
held at its bound, a trace met at its own scale or a run stopped short
decides whether an answer stands.

Each state is drawn and judged as physics_sweep.py draws and judges its own
(the same checks against physics_reference.py, the twin, the other mode,
the start from the defaults, `--reference` and its cost); only what is drawn
differs. The options are physics_sweep.py's, and `--case SEED` replays a
state of this sweep.

`--roads` draws the stream on the roads named alone.

Usage: cold_sweep.py --modelhost PATH [--count N] [--seed S] [--jobs J] [--roads ROAD,...]
                     [--reference PATH] [--reference-share F] [--tolerate PREFIX]...
"""
import math
import random
import sys

import physics_sweep as sweep
import sweep_states as states

MODELS = ["ORVALEN:Vapor-Liquid-FreeWater", "ORVALEN:Vapor-Liquid-Liquid", "ORVALEN:Liquid-FreeWater",
          "PROPS_FLASH2W", "PROPS_FLASH3", "PROPS_LWE"]
T_RANGE = (-250.0, -140.0)      # C
P_RANGE = (1e-5, 300.0)         # bar, drawn log-uniform
# Of the feeds, those given water (a free water needs it; without it the
# free water is empty and its factor lies beyond its bound).
WATER_SHARE = 0.8
# Of the feeds with water, those holding it as a trace only: an absent free
# water, all but empty.
WATER_TRACE_SHARE = 0.25
# Each trace log-uniform from 1e-300 to 1e-6.
TRACES = (-300.0, -6.0)

drawn_before = states.draw_state
focus_before = sweep.focus


def focus(args):
    """The physics sweep's focus, and with `--roads` the stream on those
    roads alone: drawn from this sweep's models, the option was passed over
    and every model drawn."""
    focus_before(args)
    if args.roads:
        MODELS[:] = ["ORVALEN:" + road for road in args.roads.split(",")]


def draw_cold_feed(rng):
    """Names and mole fractions: the physics sweep's feed, water added in
    WATER_SHARE of them, its traces drawn again down to 1e-300."""
    names, z = states.draw_feed(rng)
    if "WATER" not in names and rng.random() < WATER_SHARE:
        names.insert(rng.randint(0, len(names)), "WATER")
        z.insert(names.index("WATER"), rng.uniform(0.05, 1.0))
    water_trace = "WATER" in names and len(names) > 1 and rng.random() < WATER_TRACE_SHARE
    z = [10 ** rng.uniform(*TRACES) if 0 < zi < 1e-6 or (n == "WATER" and water_trace) else zi
         for n, zi in zip(names, z)]
    if not any(zi > 1e-6 for zi in z):
        z[0] = 1.0
    total = sum(z)
    return names, [zi / total for zi in z]


def draw_cold_state(seed):
    """A state of the physics sweep's seed, drawn again where this sweep
    differs: its model, feed, T and P. Its shares (the start from the
    defaults, the reference) stay the physics sweep's draws of the seed."""
    state = drawn_before(seed)
    rng = random.Random("cold %d" % seed)
    model = rng.choice(MODELS)
    names, z = draw_cold_feed(rng)
    state.update(model=model, names=names, z=z, large=False,
                 T=round(rng.uniform(*T_RANGE), 4),
                 P=float("%.6g" % 10 ** rng.uniform(math.log10(P_RANGE[0]), math.log10(P_RANGE[1]))),
                 basis=rng.choice(states.TP_BASES), mode=rng.choice(states.MODES))
    state["twin"] = rng.choice(states.twins_of(rng, model, state["basis"]))
    if state["twin"] == "inverse:ProcedurePH" and rng.random() < 0.5:
        state["twin"] = "inverse:H"
    state["twin_order"] = rng.sample(range(len(names)), len(names))
    stream = model.startswith("ORVALEN:")
    state["sensor"] = states.draw_sensor(seed) if stream else None
    state["comp_basis"] = states.MOLE_FLOW if stream else None
    state["volumes"] = {n: round(rng.uniform(states.VOLUME_LOW, states.VOLUME_HIGH), 6) for n in names}
    return state


if __name__ == "__main__":
    sweep.draw_state = states.draw_state = draw_cold_state
    sweep.focus = focus
    sweep.__doc__ = __doc__
    sys.exit(sweep.main())
