#!/usr/bin/python3
"""Writes the reference tables of the expression-parser tests.

expression_table.txt: well-formed expressions and their values. The structure
of each expression (precedence, associativity, unary signs, calls) is decided
by Python's own parser (ast.parse in "eval" mode, the grammar eval uses); the
tree is then evaluated with Python floats, except that "%" is the C-style
integer remainder of the operands truncated toward zero (sign of the
dividend), names without "(" are variables holding 0, and the functions are
those of the table below. Line format:
    <expected value> <absolute tolerance> <expression up to the end of the line>

function_table.txt: the functions' values from Python's math module with the
parser's domain rules. Line format:
    <name> <argument count> <arguments...> <expected | error> <expression | ->
where the expression spells the same call for the parser ("-" when an
argument has no exact decimal spelling) and "error" means an LwError.

Run from anywhere: /usr/bin/python3 parser_tables.py  (rewrites both files
beside this script; the output is deterministic).
"""

import ast
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from generated_file import written_whole  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class Skip(Exception):
    """The expression has no finite, well-defined value; draw another."""


def c_mod(a, b):
    ia, ib = math.trunc(a), math.trunc(b)
    if ib == 0 or not (-2**31 <= ia < 2**31 and -2**31 <= ib < 2**31):
        raise Skip
    # An operand a hair from an integer truncates differently under a one-ulp
    # difference of libm; such a draw is not a precedence test.
    for v in (a, b):
        if v != round(v) and abs(v - round(v)) < 1e-9:
            raise Skip
    return math.fmod(ia, ib)


def guarded(f):
    """C semantics for Python's math exceptions: domain errors give NaN,
    overflow gives infinity (with the sign C would give)."""
    def g(*args):
        try:
            return f(*args)
        except ValueError:
            return math.nan
        except OverflowError:
            return math.inf
    return g


class DomainError(Exception):
    pass


def ln(x):
    if x <= 0:
        raise DomainError
    return math.log(x)


def log10(x):
    if x <= 0:
        raise DomainError
    return math.log10(x)


def c_pow(x, y):
    # Python raises for 0 to a negative power; C gives the pole, infinity,
    # signed like x for an odd integer power.
    if x == 0 and y < 0:
        odd = y == math.floor(y) and math.fmod(y, 2) != 0
        return math.copysign(math.inf, x) if odd else math.inf
    return guarded(math.pow)(x, y)


def arc(f):
    return lambda x: 0.0 if (x < -1 or x > 1) else f(x)


# name: (argument count, value with the parser's rules)
FUNCTIONS = {
    "pow": (2, c_pow),
    "fabs": (1, math.fabs),
    "sqrt": (1, guarded(math.sqrt)),
    "max": (2, lambda x, y: x if x > y else y),
    "min": (2, lambda x, y: x if x < y else y),
    "sin": (1, math.sin),
    "cos": (1, math.cos),
    "tan": (1, math.tan),
    "pi": (0, lambda: math.pi),
    "exp": (1, guarded(math.exp)),
    "ln": (1, ln),
    "log10": (1, log10),
    "acos": (1, arc(math.acos)),
    "asin": (1, arc(math.asin)),
    "atan": (1, math.atan),
    "atan2": (2, math.atan2),
    "sinh": (1, guarded(math.sinh)),
    "cosh": (1, guarded(math.cosh)),
    "tanh": (1, math.tanh),
    "radian": (1, lambda x: x * 3.141592653589793 / 180.0),
    "degree": (1, lambda x: x * 180.0 / 3.141592653589793),
    "step": (1, lambda x: 0.0 if x < 0 else 1.0),
}


def evaluate(node, scale):
    """Value of an ast node; scale[0] collects the largest magnitude met."""
    if isinstance(node, ast.Expression):
        return evaluate(node.body, scale)
    if isinstance(node, ast.Constant):
        v = float(node.value)
    elif isinstance(node, ast.Name):
        v = 0.0
    elif isinstance(node, ast.UnaryOp):
        v = evaluate(node.operand, scale)
        if isinstance(node.op, ast.USub):
            v = -v
        else:
            assert isinstance(node.op, ast.UAdd)
    elif isinstance(node, ast.BinOp):
        a = evaluate(node.left, scale)
        b = evaluate(node.right, scale)
        op = type(node.op)
        if op is ast.Add:
            v = a + b
        elif op is ast.Sub:
            v = a - b
        elif op is ast.Mult:
            v = a * b
        elif op is ast.Div:
            if b == 0:
                raise Skip
            v = a / b
        elif op is ast.Mod:
            v = c_mod(a, b)
        else:
            raise AssertionError(ast.dump(node))
    elif isinstance(node, ast.Call):
        count, f = FUNCTIONS[node.func.id]
        args = [evaluate(a, scale) for a in node.args]
        assert len(args) == count
        try:
            v = f(*args)
        except DomainError:
            raise Skip
    else:
        raise AssertionError(ast.dump(node))
    if not math.isfinite(v) or abs(v) > 1e12:
        raise Skip
    scale[0] = max(scale[0], abs(v))
    return v


def scan_number(text):
    """The parser's reading of a decimal constant, step by step in doubles."""
    i, v = 0, 0.0
    while i < len(text) and text[i].isdigit():
        v = v * 10.0 + int(text[i])
        i += 1
    if i < len(text) and text[i] == ".":
        i += 1
        f = 0.1
        while i < len(text) and text[i].isdigit():
            v = v + int(text[i]) * f
            f /= 10.0
            i += 1
    if i < len(text) and text[i] in "eE":
        i += 1
        negative = False
        if text[i:i + 1] == "+":
            i += 1
        if text[i:i + 1] == "-":
            i += 1
            negative = True
        e = 0
        while i < len(text) and text[i].isdigit():
            e = e * 10 + int(text[i])
            i += 1
        if v != 0.0:
            v = v * math.pow(10.0, -e if negative else e)
    assert i == len(text), text
    return v


# Constants whose parser reading is the double Python reads, so that the
# expressions compare arithmetic and structure, not decimal conversion.
CANDIDATES = ([str(i) for i in range(0, 21)]
              + ["%d.%s" % (i, f) for i in range(0, 10) for f in ("5", "25", "75", "125")]
              + [".5", ".25", "3.", "1e2", "4E1", "2.5e-1", "7e+0", "12.5e-1", "1e0"])
LITERALS = [t for t in CANDIDATES if scan_number(t) == float(t)]

# Hand-picked rows: the examples the parser's documentation gives, and
# doubled signs, which an operator-precedence table easily gets wrong.
FIXED = [
    "1/2", "2*3+4", "2+3*4", "8/2/2", "2*-3", "-2*3", "7%3", "-7%3", "7.9%3.2",
    "7%-3", "-7%-3", "7.5%2", "10-4-3", "2*(3+4)", "((2))", "100/10/5*2",
    "--3", "1+--3", "1 - -3", "2--3", "---3", "+-+-3", "-+3", "2*--3",
    "8/-2/-2", "-2%3*4", "-(-(-2))", "--(1+2)*2", "- - 4 / - 2", "3 - --2",
    "1.", ".5", "2.5e-3", "1e2", "4E+1", "1.5e+2", "0.1", "0.3", "1.23",
    "pow(2,pow(3,1))", "atan2(1,atan2(1,1))", "max(1,max(5,2))",
    "min(max(1,2),min(3,4))", "-sqrt(4)", "--sqrt(4)*-2", "pi()*2",
    "radian(180)", "degree(pi())", "step(-1)+step(0)", "x+y*2", "abc", "y2",
]


def blank():
    return random_source.choice(["", "", "", " ", "  "])


def gen_operand(depth):
    signs = random_source.choice(["", "", "", "", "-", "+", "--", "-+", "+-", "---", "- -"])
    r = random_source.random()
    if depth > 0 and r < 0.25:
        core = "(" + blank() + gen_expr(depth - 1) + blank() + ")"
    elif depth > 0 and r < 0.4:
        name = random_source.choice(sorted(FUNCTIONS))
        count = FUNCTIONS[name][0]
        args = [gen_expr(depth - 1) for _ in range(count)]
        core = name + "(" + ("," + blank()).join(args) + ")"
    elif r < 0.45:
        core = random_source.choice(["x", "z", "ab", "q7"])
    else:
        core = random_source.choice(LITERALS)
    return signs + core


def gen_expr(depth):
    parts = [gen_operand(depth)]
    for _ in range(random_source.randint(0, 4)):
        parts.append(random_source.choice("+-*/%" + "+-*"))
        parts.append(gen_operand(depth))
    return "".join(p + blank() for p in parts).rstrip()


def expected(expression):
    scale = [1.0]
    value = evaluate(ast.parse(expression, mode="eval"), scale)
    # Every operation rounds relative to its own magnitude; 1e-12 of the
    # largest magnitude met covers a few hundred roundings and a different
    # libm's last bit.
    return value, 1e-12 * scale[0]


def write_expressions(path, count):
    rows = []
    for e in FIXED:
        v, tol = expected(e)
        rows.append((v, tol, e))
    while len(rows) < len(FIXED) + count:
        e = gen_expr(random_source.randint(0, 3))
        try:
            v, tol = expected(e)
        except Skip:
            continue
        rows.append((v, tol, e))
    with written_whole(path) as out:
        out.write("# generated by parser_tables.py: expected tolerance expression\n")
        for v, tol, e in rows:
            out.write("%r %.3g %s\n" % (v, tol, e))


def spell(x):
    """A parser spelling of x whose reading is exactly x, or None."""
    text = repr(abs(x))
    if "e" in text or "n" in text or "i" in text:
        return None
    if scan_number(text) != abs(x):
        return None
    return ("-" if math.copysign(1.0, x) < 0 else "") + text


FUNCTION_ARGS = {
    "pow": [(2, 10), (2, 0.5), (-8, 3), (-8, 1 / 3), (0, 0), (0, -1), (10, 400), (2.5, -2)],
    "fabs": [(-3.5,), (0,), (2,)],
    "sqrt": [(2,), (0.25,), (-1,), (1e10,)],
    "max": [(1, 2), (2, 1), (-1, -1), (math.nan, 1), (1, math.nan)],
    "min": [(1, 2), (2, 1), (math.nan, 1), (1, math.nan)],
    "sin": [(0.5,), (-2,), (3.141592653589793,), (100,)],
    "cos": [(0.5,), (-2,), (3.141592653589793,), (0,)],
    "tan": [(0.5,), (-1.25,), (1.5,)],
    "pi": [()],
    "exp": [(1,), (-2.5,), (0,), (1000,), (-1000,)],
    "ln": [(2.718281828459045,), (0.5,), (10,), (0,), (-1,), (math.nan,)],
    "log10": [(1000,), (0.5,), (2,), (0,), (-1,)],
    "acos": [(0.5,), (-1,), (1,), (1.5,), (-1.5,), (math.nan,)],
    "asin": [(0.5,), (-1,), (1,), (2,), (-2,)],
    "atan": [(1,), (-0.5,), (1e10,)],
    "atan2": [(1, 0), (0, -1), (-1, -1), (1, 2), (0, 0)],
    "sinh": [(1,), (-0.5,), (20,)],
    "cosh": [(1,), (-0.5,), (0,)],
    "tanh": [(1,), (-0.5,), (30,)],
    "radian": [(180,), (90,), (-45,), (1,)],
    "degree": [(3.141592653589793,), (1,), (-0.5,)],
    "step": [(0,), (-5e-324,), (-1,), (2,), (math.nan,), (-0.0,)],
}


def write_functions(path):
    with written_whole(path) as out:
        out.write("# generated by parser_tables.py: name count args expected expression\n")
        for name, cases in FUNCTION_ARGS.items():
            count, f = FUNCTIONS[name]
            for args in cases:
                args = tuple(float(a) for a in args)
                assert len(args) == count
                try:
                    value = repr(f(*args))
                except DomainError:
                    value = "error"
                spellings = [spell(a) for a in args]
                expr = "-" if None in spellings else name + "(" + ",".join(spellings) + ")"
                out.write("%s %d %s %s %s\n" % (name, count, " ".join(repr(a) for a in args),
                                               value, expr))


if __name__ == "__main__":
    random_source = random.Random(20261210)
    write_expressions(os.path.join(HERE, "expression_table.txt"), 400)
    write_functions(os.path.join(HERE, "function_table.txt"))
