"""The driver's `solve --json` answer, read strictly: every sweep reads it
here, and an answer that could be read two ways, or that says what its own
verdict denies, is a run that broke, by its class, never a traceback.

  duplicate           a key given twice in one object, or a name given twice
                      among the unknowns and fixed values (a reader keeps
                      one copy, and which is a guess)
  name not a string   an unknown's or fixed value's name
  not finite          a value, the largest residual or the iteration count
  iterations          a converged answer without its count, or a count that
                      is not an integer from 0 to the command's limit
  residual            a converged answer whose largest residual is missing,
                      negative, or above both the tolerance and the
                      rounding of the answer's scale
  record              an answer whose outcome is not its verdict, or that
                      names a run and try of the solver where no Newton run
                      happened (or none where one did)
  converged without values
  not the driver's JSON  anything else that is not the driver's document

parse reads the document; check_verdict judges its count and residual
against the command, after the caller's own checks of the verdict (its
exit status, the values the command fixed); unlisted names an outcome,
run or try of this build's answer that README.md does not list (an
older reference may name its own).
"""
import functools
import json
import math
import os
import re
import sys

# The driver's defaults where a command gives no --max-iterations or --tolerance.
ITERATION_LIMIT = 50
TOLERANCE = 1e-10
# A converged answer's residual may lie above the tolerance only at the
# rounding of its equations' terms: 64 machine epsilons of their size, a
# term no larger than the product of two of the answer's values (its
# largest squared). Measured: residuals above the tolerance lie below 2e-5
# of that (0.5 on an answer whose largest value is 1.3e9 kg/hr).
ROUNDING = 64 * sys.float_info.epsilon


# The outcomes of a solve in which no Newton run happened: refused before
# it, its bounds leaving it no answer, or its assignments never settled.
# Every other outcome names the run of the ladder and its try that answered
# (or stopped last), and its start.
NO_NEWTON = ("refused", "no answer within the bounds", "not settled")
# What an answer names only where a Newton run happened.
OF_A_RUN = ("start", "run", "try")


class Broken(Exception):
    """A run whose answer cannot be taken: its class and what it came to."""

    def __init__(self, cls, detail):
        super().__init__(cls, detail)
        self.cls, self.detail = cls, detail


def limits_of(args):
    """(iteration limit, tolerance) of a command line, the driver's defaults
    where it gives none."""
    limit, tolerance = ITERATION_LIMIT, TOLERANCE
    for option, value in zip(args, args[1:]):
        if option == "--max-iterations":
            limit = int(value)
        elif option == "--tolerance":
            tolerance = float(value)
    return limit, tolerance


def _object(pairs):
    keys = [k for k, _ in pairs]
    twice = sorted({k for k in keys if keys.count(k) > 1})
    if twice:
        raise Broken("duplicate", "the key %r given %d times in one object" % (twice[0], keys.count(twice[0])))
    return dict(pairs)


def _number(v):
    """A JSON number as a float (an integer too large for one is not finite)."""
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        raise Broken("not the driver's JSON", "a value that is not a number: %r" % (v,))
    try:
        return float(v)
    except OverflowError:
        return math.inf


def _named(entries, what):
    """{name: value} of a list of {"name", "value"} objects."""
    if entries is None:
        return {}
    if not isinstance(entries, list) or not all(isinstance(e, dict) for e in entries):
        raise Broken("not the driver's JSON", "%s is not a list of objects" % what)
    named = {}
    for e in entries:
        if "name" not in e or "value" not in e:
            raise Broken("not the driver's JSON", "an entry of %s without a name or value: %r" % (what, e))
        name = e["name"]
        if not isinstance(name, str):
            raise Broken("name not a string", "%s holds the name %r" % (what, name))
        if name in named:
            raise Broken("duplicate", "%s names %s twice" % (what, name))
        named[name] = _number(e["value"])
    return named


def _check_numbers(out, values, fixed):
    for name, v in sorted(list(values.items()) + list(fixed.items())):
        if not math.isfinite(v):
            raise Broken("not finite", "%s = %r" % (name, v))
    for field in ("largestResidual", "iterations"):
        v = out.get(field)
        if isinstance(v, (int, float)) and not isinstance(v, bool) and not math.isfinite(_number(v)):
            raise Broken("not finite", "%s = %r" % (field, v))


def _check_iterations(out, limit):
    count = out.get("iterations")
    if count is None:
        if out["converged"]:
            raise Broken("iterations", "converged without an iteration count")
        return
    if isinstance(count, bool) or not isinstance(count, int) or not 0 <= count <= limit:
        raise Broken("iterations", "%r iteration(s) at a limit of %d" % (count, limit))


def _check_residual(out, values, fixed, tolerance):
    residual = out.get("largestResidual")
    if residual is not None and _number(residual) < 0:
        raise Broken("residual", "largestResidual %r is negative" % residual)
    if not out["converged"]:
        return
    if residual is None:
        raise Broken("residual", "converged without a largest residual")
    size = max([1.0] + [abs(v) for v in list(values.values()) + list(fixed.values())])
    allowed = max(tolerance, ROUNDING * size * size)
    if residual > allowed:
        raise Broken("residual", "converged with largestResidual %r, above %.3g" % (residual, allowed))


def _check_record(out):
    """The outcome agrees with the verdict, and the run, try and start are
    null exactly where no Newton run happened; an answer of a driver older
    than the outcome names none of them."""
    outcome = out.get("outcome")
    if outcome is None:
        return
    if not isinstance(outcome, str) or (outcome == "converged") != out["converged"]:
        raise Broken("record", "outcome %r with converged %s" % (outcome, str(out["converged"]).lower()))
    ran = outcome not in NO_NEWTON
    for field in OF_A_RUN:
        if field in out and (out[field] is not None) != ran:
            raise Broken("record", "%s %r where the outcome is %r" % (field, out[field], outcome))


def parse(text):
    """The answer printed as `text`: the document with its values by name
    ("values", the unknowns) and "fixed" (the fixed values), or Broken."""
    try:
        out = json.loads(text, object_pairs_hook=_object)
    except ValueError:
        raise Broken("not the driver's JSON", "output %r" % text.strip()[:80]) from None
    except RecursionError:
        raise Broken("not the driver's JSON", "output nested beyond reading") from None
    if not isinstance(out, dict) or not isinstance(out.get("converged"), bool):
        raise Broken("not the driver's JSON", "no verdict: output %r" % text.strip()[:80])
    values = _named(out.get("unknowns"), "unknowns")
    fixed = _named(out.get("fixedValues"), "fixedValues")
    both = sorted(set(values) & set(fixed))
    if both:
        raise Broken("duplicate", "%s both an unknown and a fixed value" % both[0])
    _check_numbers(out, values, fixed)
    _check_record(out)
    if out["converged"] and not values:
        raise Broken("converged without values", "output %r" % text.strip()[:80])
    out["values"], out["fixed"] = values, fixed
    return out


def check_verdict(out, args):
    """Broken where the parsed answer of `args` reports a count or largest
    residual its verdict denies."""
    limit, tolerance = limits_of(args)
    _check_iterations(out, limit)
    _check_residual(out, out["values"], out["fixed"], tolerance)


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "README.md")


@functools.lru_cache(maxsize=None)
def readme_words(path=README):
    """(the outcomes, the names in backquotes) of the README's section
    "JSON to a script": an outcome is a row of its table headed
    `outcome`; a run or try is a name in backquotes, the section's lines
    joined by single spaces so that a name wrapped across lines reads
    whole, a fallback one that begins with a comma."""
    with open(path, encoding="utf-8") as f:
        section, inside = [], False
        for line in f:
            if line.startswith("#"):
                inside = line.rstrip("\n") == "### JSON to a script"
            if inside:
                section.append(line.strip())
    tables = re.findall(r"(?m)(?:^\|.*\n)+", "\n".join(section) + "\n")
    outcomes = re.findall(r"(?m)^\| `([^`|]+)` \|", next((t for t in tables if t.startswith("| `outcome` |")), ""))
    return frozenset(outcomes) - {"outcome"}, frozenset(re.findall(r"`([^`]+)`", " ".join(section)))


def unlisted(out):
    """What the answer `out` names that the README does not list, as a
    sentence, or None: its outcome, its try, or its run (a run of the
    ladder and the fallbacks it was made in, in turn)."""
    outcomes, named = readme_words()
    outcome = out.get("outcome")
    if outcome is not None and outcome not in outcomes:
        return "the outcome %r is none the README lists" % (outcome,)
    attempt = out.get("try")
    if attempt is not None and attempt not in named:
        return "the try %r is none the README lists" % (attempt,)
    run = out.get("run")
    if run is not None and not a_listed_run(run, named):
        return "the run %r is none the README lists" % (run,)
    return None


def a_listed_run(run, named):
    """Whether `run` is a run the README names, then fallbacks it names
    (each beginning ", ") one after another."""
    if run in named:
        return True
    return any(run.endswith(f) and a_listed_run(run[:-len(f)], named) for f in named if f.startswith(", "))
