#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes weather/ExtendedMathTables.h, the tables and constants of weather/ExtendedMath.cpp,
and tests/weather/ExtendedMathReference.h, correctly rounded extended results for the tests.

Run from the project folder: python3 tools/GenerateExtendedMathTables.py
Needs mpmath. Every value is derived at 400 bits and rounded once; the script also checks the
properties the evaluation relies on (exact products, bounds of the reduced arguments) and the
error of each polynomial, and fails if one does not hold.
"""

import os
import random
import sys

import mpmath
from mpmath import mp, mpf

mp.prec = 400

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def RoundToBits(X, Bits, Grid=None):
    """X rounded to nearest (ties to even) with Bits significant bits, or to a multiple of
    2^Grid when Grid is given."""
    X = mpf(X)
    if X == 0:
        return mpf(0)
    if Grid is None:
        Exponent = int(mpmath.floor(mpmath.log(abs(X), 2)))
        # Guard against log rounding at exact powers of two.
        while abs(X) >= mpf(2) ** (Exponent + 1):
            Exponent += 1
        while abs(X) < mpf(2) ** Exponent:
            Exponent -= 1
        Grid = Exponent - (Bits - 1)
    Scaled = X / mpf(2) ** Grid
    N = int(mpmath.nint(Scaled))  # nint rounds ties to even
    return mpf(N) * mpf(2) ** Grid


def Double(X):
    return RoundToBits(X, 53)


def SignificantBits(X):
    X = mpf(X)
    if X == 0:
        return 0
    Man, Exp = mpmath.frexp(X)
    N = abs(int(Man * mpf(2) ** 80))
    while N % 2 == 0:
        N //= 2
    return N.bit_length()


def OnGrid(X, Grid):
    return mpmath.frac(mpf(X) / mpf(2) ** Grid) == 0


def HexDouble(X):
    X = mpf(X)
    assert SignificantBits(X) <= 53, X
    F = float(X)
    assert mpf(F) == X
    return F.hex()


def HexExtended(X):
    """A C++ long double literal holding X exactly (X must have at most 64 significant bits)."""
    X = mpf(X)
    if X == 0:
        return "0.0L"
    Sign = "-" if X < 0 else ""
    X = abs(X)
    Exponent = int(mpmath.floor(mpmath.log(X, 2)))
    while X >= mpf(2) ** (Exponent + 1):
        Exponent += 1
    while X < mpf(2) ** Exponent:
        Exponent -= 1
    Man = X / mpf(2) ** (Exponent - 63)
    assert mpmath.frac(Man) == 0, "more than 64 bits"
    return "%s0x%xp%dL" % (Sign, int(Man), Exponent - 63)


def Extended(X):
    return RoundToBits(X, 64)


def Check(Condition, What):
    if not Condition:
        sys.exit("check failed: " + What)


def Log2Abs(X):
    return float(mpmath.log(abs(mpf(X)), 2)) if X != 0 else float("-inf")


def FitPolynomial(Function, Degree, Bound):
    """Chebyshev fit of Function on [-Bound, Bound], coefficients rounded to doubles."""
    Coefficients, _ = mpmath.chebyfit(Function, [-Bound, Bound], Degree + 1, error=True)
    # chebyfit lists the highest power first.
    return [Double(C) for C in reversed(Coefficients)]


def Horner(Coefficients, X):
    Result = mpf(0)
    for C in reversed(Coefficients):
        Result = Result * X + C
    return Result


def MaxError(Function, Coefficients, Bound, Points=4001):
    Worst = mpf(0)
    for Index in range(Points):
        X = -Bound + 2 * Bound * Index / (Points - 1)
        if X == 0:
            continue
        Worst = max(Worst, abs(Function(X) - Horner(Coefficients, X)))
    return Worst


Lines = []


def Emit(Line=""):
    Lines.append(Line)


# ---------------------------------------------------------------------------------------------
# Exponential: x = (256 E + j) ln2/256 + r, |r| <= ln2/512, exp(x) = 2^E 2^(j/256) exp(r).

Ln2 = mpmath.log(2)
ExpStep = Ln2 / 256
ExpInverseStep = Double(256 / Ln2)
ExpStep1 = RoundToBits(ExpStep, 38)
ExpStep2 = RoundToBits(ExpStep - ExpStep1, 36)
ExpStep3 = Double(ExpStep - ExpStep1 - ExpStep2)
Check(abs(ExpStep - ExpStep1 - ExpStep2 - ExpStep3) < mpf(2) ** -130, "exp step split")
# |k| < 2^15 on the fast path (|x| < 64): k times ExpStep1 and ExpStep2 is exact.
Check(64 * ExpInverseStep + 1 < 2 ** 15, "exp k range")
# |k ExpStep2| < 2^-32.5; it and a multiple of 2^-62 below 2^-36 differ by at most 53 bits.
ExpKBound = 64 * ExpInverseStep + 1
Check(ExpKBound * abs(ExpStep2) < mpf(2) ** -32.5, "exp second step part %g" % Log2Abs(ExpKBound * ExpStep2))
Check(SignificantBits(ExpStep2) <= 36 and OnGrid(ExpStep2, -84), "exp second step grid")
ExpRBound = ExpStep * (mpf(1) / 2 + mpf(2) ** -30) + mpf(2) ** -32


def ExpTail(R):
    # (exp(r) - 1 - r - r^2/2) / r^3
    if R == 0:
        return mpf(1) / 6
    return (mpmath.expm1(R) - R - R * R / 2) / R ** 3


ExpCoefficients = FitPolynomial(ExpTail, 4, ExpRBound)
ExpPolyError = MaxError(ExpTail, ExpCoefficients, ExpRBound) * ExpRBound ** 3
Check(ExpPolyError < mpf(2) ** -82, "exp polynomial error %g" % Log2Abs(ExpPolyError))

ExpTable = []
for J in range(256):
    T = mpf(2) ** (mpf(J) / 256)
    High = Double(T)
    High1 = RoundToBits(High, 26)
    High2 = High - High1
    Low = Double(T - High)
    Check(SignificantBits(High2) <= 27, "exp table split")
    Check(abs(T - High - Low) < mpf(2) ** -105, "exp table accuracy")
    ExpTable.append((High, High1, High2, Low))

# The reduction of large arguments: x = q ln2 + y, |q| < 2^15, q times Ln2Part1 exact in 64 bits.
Ln2Part1 = RoundToBits(Ln2, 49)
Ln2Part2 = Extended(Ln2 - Ln2Part1)
Check(abs(Ln2 - Ln2Part1 - Ln2Part2) < mpf(2) ** -112, "ln2 split")

# ---------------------------------------------------------------------------------------------
# Logarithm: x = 2^e m, m in [1, 2), c ~ 1/m from the table, r = m c - 1,
# log x = e ln2 - log c + log1p(r).

LogGrid = -38  # -log c and ln2 are held to this grid so that e ln2 - log c is exact
Ln2High = RoundToBits(Ln2, 0, Grid=LogGrid)
Ln2Low = Double(Ln2 - Ln2High)
Check(SignificantBits(Ln2High) <= 38, "ln2 high bits")

LogTable = []
LogRBound = mpf(0)
LogR1Bound = mpf(0)
for I in range(513):
    Lower = max(mpf(1), mpf(1023 + 2 * I) / 1024)
    Upper = min(mpf(2), mpf(1025 + 2 * I) / 1024)
    if I == 0:
        N = 1024
    elif I == 512:
        N = 512
    else:
        Best = None
        Center = 1024 / (1 + mpf(I) / 512)
        for Candidate in range(int(Center) - 3, int(Center) + 4):
            C = mpf(Candidate) / 1024
            Spread = max(abs(Lower * C - 1), abs(Upper * C - 1))
            if Best is None or Spread < Best[0]:
                Best = (Spread, Candidate)
        N = Best[1]
    C = mpf(N) / 1024
    L = -mpmath.log(C)
    if I == 512:
        High, Low = Ln2High, Ln2Low
    else:
        High = RoundToBits(L, 0, Grid=LogGrid)
        Low = Double(L - High)
    Check(abs(L - High - Low) < mpf(2) ** -92, "log table accuracy")
    RMax = max(abs(Lower * C - 1), abs(Upper * C - 1))
    LogRBound = max(LogRBound, RMax)
    # r1 = m1 c - 1 with m1 the significand cut to 26 bits: m1 in [Lower - 2^-25, Upper).
    LogR1Bound = max(LogR1Bound, abs((Lower - mpf(2) ** -25) * C - 1), abs(Upper * C - 1))
    LogTable.append((C, High, Low))
    # log x is far from zero wherever -log c or e ln2 is not zero, so that absolute errors
    # of about 2^-88 stay below 2^-77 of the result: |log x| >= 2^-11 there.
    # Only e = 0 and e = -1 can bring e ln2 - log c near zero; entries 0 (e = 0) and 512
    # (e = -1) take the separate path near 1.
    if I != 0:
        Check(min(abs(mpmath.log(Lower)), abs(mpmath.log(Upper))) > mpf(2) ** -11,
              "log away from 1 above")
    if I != 512:
        Check(min(abs(mpmath.log(Lower / 2)), abs(mpmath.log(Upper / 2))) > mpf(2) ** -11,
              "log away from 1 below")

# r < 2^-9: m c - 1 is a 64-bit number (c has 10 bits), r1 has at most 26 bits on 2^-35.
Check(LogRBound < mpf(3) / 2 * mpf(2) ** -10, "log r bound %g" % Log2Abs(LogRBound))
Check(LogR1Bound < mpf(2) ** -9, "log r1 bound")
LogPolyBound = LogRBound * (1 + mpf(2) ** -20)


def LogTail(R):
    # (log1p(r) - r + r^2/2 - r^3/3) / r^4
    if R == 0:
        return mpf(-1) / 4
    return (mpmath.log1p(R) - R + R * R / 2 - R ** 3 / 3) / R ** 4


LogCoefficients = FitPolynomial(LogTail, 5, LogPolyBound)
LogPolyError = MaxError(LogTail, LogCoefficients, LogPolyBound) * LogPolyBound ** 3
# Relative to r (the result near 1) the error must stay far below 2^-77.
Check(LogPolyError < mpf(2) ** -84, "log polynomial error %g" % Log2Abs(LogPolyError))
Third = Extended(mpf(1) / 3)

# ---------------------------------------------------------------------------------------------

Emit("// SPDX-License-Identifier: GPL-3.0-or-later")
Emit("// Generated by tools/GenerateExtendedMathTables.py: do not edit. The tables and")
Emit("// constants of ExtendedMath.cpp, each the given real rounded once (to nearest).")
Emit("#pragma once")
Emit()
Emit("namespace weather::extended {")
Emit()
Emit("// exp: 256/ln2, and ln2/256 = ExpStep1 + ExpStep2 + ExpStep3 (38, 36 and 53 bits).")
Emit("inline constexpr double ExpInverseStep = %s;" % HexDouble(ExpInverseStep))
Emit("inline constexpr double ExpStep1 = %s;" % HexDouble(ExpStep1))
Emit("inline constexpr double ExpStep2 = %s;" % HexDouble(ExpStep2))
Emit("inline constexpr double ExpStep3 = %s;" % HexDouble(ExpStep3))
Emit("// (exp(r) - 1 - r - r^2/2) / r^3 ~ ExpTail0 + ExpTail1 r + ... + ExpTail4 r^4 for")
Emit("// |r| <= %.6g, an error below 2^%.1f in exp(r)." % (float(ExpRBound), Log2Abs(ExpPolyError)))
for Index, C in enumerate(ExpCoefficients):
    Emit("inline constexpr double ExpTail%d = %s;" % (Index, HexDouble(C)))
Emit("// ln2 = Ln2Part1 + Ln2Part2 (49 and 64 bits), for arguments beyond the table's range.")
Emit("inline constexpr long double Ln2Part1 = %s;" % HexExtended(Ln2Part1))
Emit("inline constexpr long double Ln2Part2 = %s;" % HexExtended(Ln2Part2))
Emit()
Emit("// 2^(j/256) = High + Low; High = High1 + High2 with 26 and at most 27 significant bits.")
Emit("struct TExpEntry {")
Emit("  double High;")
Emit("  double High1;")
Emit("  double High2;")
Emit("  double Low;")
Emit("};")
Emit()
Emit("inline constexpr TExpEntry ExpTable[256] = {")
for High, High1, High2, Low in ExpTable:
    Emit("    {%s, %s, %s, %s}," % (HexDouble(High), HexDouble(High1), HexDouble(High2), HexDouble(Low)))
Emit("};")
Emit()
Emit("// log: ln2 = Ln2High + Ln2Low, Ln2High a multiple of 2^-38 (38 bits).")
Emit("inline constexpr double Ln2High = %s;" % HexDouble(Ln2High))
Emit("inline constexpr double Ln2Low = %s;" % HexDouble(Ln2Low))
Emit("inline constexpr long double Third = %s;" % HexExtended(Third))
Emit("// (log1p(r) - r + r^2/2 - r^3/3) / r^4 ~ LogTail0 + ... + LogTail5 r^5 for |r| <= %.6g," %
     float(LogPolyBound))
Emit("// an error below 2^%.1f relative to r in log1p(r)." % Log2Abs(LogPolyError))
for Index, C in enumerate(LogCoefficients):
    Emit("inline constexpr double LogTail%d = %s;" % (Index, HexDouble(C)))
Emit()
Emit("// Entry i serves significands m in [1 + (2i - 1)/1024, 1 + (2i + 1)/1024): C ~ 1/m, a")
Emit("// multiple of 2^-10, so that |m C - 1| < %.4g * 2^-10; -log C = High + Low, High a" %
     float(LogRBound * 1024))
Emit("// multiple of 2^-38.")
Emit("struct TLogEntry {")
Emit("  double C;")
Emit("  double High;")
Emit("  double Low;")
Emit("};")
Emit()
Emit("inline constexpr TLogEntry LogTable[513] = {")
for C, High, Low in LogTable:
    Emit("    {%s, %s, %s}," % (HexDouble(C), HexDouble(High), HexDouble(Low)))
Emit("};")
Emit()
Emit("}  // namespace weather::extended")

with open(os.path.join(ROOT, "core", "weather", "ExtendedMathTables.h"), "w") as Out:
    Out.write("\n".join(Lines) + "\n")
print("exp polynomial error 2^%.1f, log polynomial error 2^%.1f (relative to r)" %
      (Log2Abs(ExpPolyError), Log2Abs(LogPolyError)))
print("log |r| < %.4f * 2^-10, |r1| < 2^%.2f" % (float(LogRBound * 1024), Log2Abs(LogR1Bound)))

# ---------------------------------------------------------------------------------------------
# Reference values for tests/weather/ExtendedMathTest.cpp: arguments (extended values) and the
# exact exp or log rounded once to the extended format. An entry is marked hard when the exact
# value lies within 2^-11 of a unit in the last place from a midpoint between two extended
# numbers: the evaluation errs by less than 2^-12 units there, so every other entry must come
# out exactly. Besides arguments spread over the ranges, some are chosen for results within
# 2^-7 units of a midpoint, where a small error already shows.

HardDistance = mpf(2) ** -11


def ExponentOf(X):
    X = abs(mpf(X))
    Exponent = int(mpmath.floor(mpmath.log(X, 2)))
    while X >= mpf(2) ** (Exponent + 1):
        Exponent += 1
    while X < mpf(2) ** Exponent:
        Exponent -= 1
    return Exponent


def RoundedWithDistance(Y):
    """Y rounded to 64 significant bits, and the distance of Y from the nearest midpoint in
    units in the last place. Only normal extended results occur here."""
    Exponent = ExponentOf(Y)
    Check(-16382 <= Exponent <= 16383, "reference result out of the normal range")
    Scaled = abs(Y) / mpf(2) ** (Exponent - 63)
    Floor = int(mpmath.floor(Scaled))
    Distance = abs(Scaled - Floor - mpf(1) / 2)
    Rounded = mpf(int(mpmath.nint(Scaled))) * mpf(2) ** (Exponent - 63)
    return (Rounded if Y > 0 else -Rounded), Distance


Random = random.Random(20240601)


def RandomIn(Low, High):
    """An extended value near a uniformly drawn real in [Low, High]."""
    Fraction = mpf(Random.getrandbits(120)) / mpf(2) ** 120
    return Extended(mpf(Low) + (mpf(High) - mpf(Low)) * Fraction)


def RandomSignificand():
    return 1 + mpf(Random.getrandbits(63)) / mpf(2) ** 63


ExpArguments = []
for _ in range(1500):
    ExpArguments.append(RandomIn(-50, 50))
for Exponent in range(1, 69):  # near zero, both signs
    for Sign in (1, -1):
        ExpArguments.append(Sign * RandomSignificand() * mpf(2) ** -Exponent)
        ExpArguments.append(Sign * mpf(2) ** -Exponent)
for _ in range(300):  # next to the table's steps k ln2/256, where r is tiny
    K = Random.randrange(-18000, 18000)
    Offset = (Random.random() - 0.5) * 2.0 ** -Random.randrange(20, 60)
    ExpArguments.append(Extended(K * Ln2 / 256 + Offset))
for _ in range(200):  # the derivations' ranges: a ln10 and 0.16 ln v
    ExpArguments.append(RandomIn(-25, 12))
    ExpArguments.append(RandomIn(0.17, 0.8))
for X in ("63.999999999999999996", 64, -64, 100, -100, 700, -700, 1000.5, -1000.5, 11000, -11000,
          11356.5, 11356.52, -11355, -11354.5, 1, -1, 0.5, -0.5, 10, -10):
    ExpArguments.append(Extended(mpf(X)))
ExpArguments.append(mpf(2) ** -70)
ExpArguments.append(-mpf(2) ** -70)
ExpArguments.append(Extended(mpf(2) ** -70 * (1 - mpf(2) ** -64)))

LogArguments = []
for _ in range(1500):
    LogArguments.append(Extended(mpmath.exp(RandomIn(mpmath.log(mpf("1e-3")), mpmath.log(mpf("1e4"))))))
for Exponent in range(1, 64):  # near 1, both sides
    LogArguments.append(Extended(1 + RandomSignificand() * mpf(2) ** -Exponent))
    LogArguments.append(Extended(1 - RandomSignificand() * mpf(2) ** -(Exponent + 1)))
for Units in range(1, 16):  # a few units in the last place from 1
    LogArguments.append(1 + Units * mpf(2) ** -63)
    LogArguments.append(1 - Units * mpf(2) ** -64)
for Exponent in range(-12, 15):  # powers of two and their neighbours
    Power = mpf(2) ** Exponent
    if Exponent != 0:
        LogArguments.append(Power)
    LogArguments.append(Power * (1 + mpf(2) ** -63))
    LogArguments.append(Power * (1 - mpf(2) ** -64))
    for _ in range(4):
        LogArguments.append(Extended(Power * (1 + (Random.random() - 0.5) * 2.0 ** -Random.randrange(8, 40))))
for I in range(0, 513, 7):  # the edges of the table's intervals
    for Edge in (mpf(1023 + 2 * I) / 1024, mpf(1025 + 2 * I) / 1024):
        if 1 < Edge < 2:
            LogArguments.append(Edge)
            LogArguments.append(Edge * (1 - mpf(2) ** -63))
for _ in range(200):  # the derivations' ranges: ea / 6.11 and v / 1.609
    LogArguments.append(RandomIn(0.002, 1.6))
    LogArguments.append(RandomIn(2.9, 130))
for X in (mpf(2) ** -16382, mpf(2) ** -16400, mpf(2) ** -16445, mpf(2) ** 16383 * (2 - mpf(2) ** -63),
          mpf(10), mpf("0.1"), mpf(3), mpf("1e-300"), mpf("1e300"), mpf("1e4000"), mpf("1e-4000")):
    LogArguments.append(RoundToBits(X, 64) if X >= mpf(2) ** -16382 else X)


def NearMidpoints(Draw, Function, Count):
    """Count arguments from Draw whose exact results lie within 2^-7 units in the last place of
    a midpoint: there an error of a fraction of a unit shows as a wrong rounding."""
    Found = []
    with mpmath.workprec(200):
        while len(Found) < Count:
            X = Draw()
            _, Distance = RoundedWithDistance(Function(X))
            if Distance < mpf(2) ** -7:
                Found.append(X)
    return Found


ExpArguments += NearMidpoints(lambda: RandomIn(-50, 50), mpmath.exp, 300)
ExpArguments += NearMidpoints(lambda: RandomIn(-0.01, 0.01), mpmath.exp, 100)
LogArguments += NearMidpoints(lambda: Extended(mpmath.exp(RandomIn(-7, 9.3))), mpmath.log, 300)
LogArguments += NearMidpoints(lambda: RandomIn(0.998, 1.002), mpmath.log, 100)


def ReferenceLines(Name, Arguments, Function):
    Out = []
    Hard = 0
    Seen = set()
    Out.append("inline constexpr TReferenceCase %s[] = {" % Name)
    for X in Arguments:
        if abs(X) >= mpf(2) ** -16382:
            X = Extended(X)
        if X in Seen:
            continue
        Seen.add(X)
        Y = Function(X)
        Rounded, Distance = RoundedWithDistance(Y)
        IsHard = Distance < HardDistance
        Hard += IsHard
        Out.append("    {%s, %s, %s}," % (HexExtended(X) if abs(X) >= mpf(2) ** -16382
                                          else HexDenormal(X), HexExtended(Rounded),
                                          "true" if IsHard else "false"))
    Out.append("};")
    return Out, len(Seen), Hard


def HexDenormal(X):
    """A long double literal for a positive denormal X = N 2^-16445."""
    N = X / mpf(2) ** -16445
    Check(mpmath.frac(N) == 0, "denormal reference argument")
    return "0x%xp-16445L" % int(N)


mp.prec = 600  # the exact values: far more than any midpoint distance needs
ExpLines, ExpCount, ExpHard = ReferenceLines("ExpReference", ExpArguments, mpmath.exp)
LogLines, LogCount, LogHard = ReferenceLines("LogReference", LogArguments, mpmath.log)

Reference = [
    "// SPDX-License-Identifier: GPL-3.0-or-later",
    "// Generated by tools/GenerateExtendedMathTables.py: do not edit. Extended arguments",
    "// with exp or log computed at 600 bits and rounded once to nearest; Hard marks an exact value",
    "// within 2^-11 units in the last place of a midpoint (%d of the %d exp and %d of the %d log" %
    (ExpHard, ExpCount, LogHard, LogCount),
    "// entries).",
    "#pragma once",
    "",
    "namespace weather::reference {",
    "",
    "struct TReferenceCase {",
    "  long double Argument;",
    "  long double Rounded;",
    "  bool Hard;",
    "};",
    "",
] + ExpLines + [""] + LogLines + ["", "}  // namespace weather::reference"]
with open(os.path.join(ROOT, "tests", "weather", "ExtendedMathReference.h"), "w") as Out:
    Out.write("\n".join(Reference) + "\n")
print("reference: %d exp (%d hard), %d log (%d hard)" % (ExpCount, ExpHard, LogCount, LogHard))
