// Small readers the stream's assignments share: option tests, the integer
// value of a component-list option, and the distribution grid.
#pragma once
#include "host/ruvuvu/varparam.h"
#include "host/basekit/generic.h"
#include "types/containers.h"

namespace stream {

// An option equal to a text, letter case ignored.
inline bool Is(KZ_VarParam& option, const char* text) { return TWValue::CompareCI(text, option.v().String()) == 0; }
// A global option equal to a text; a global that could not be made equals none.
template <class G>
bool Is(KZ_Global<G>& option, const char* text) {
    G* global = option.ptr();
    return global && Is(*global, text);
}
// An option's text among the members of a string-set literal.
inline bool IsIn(KZ_VarParam& option, const char* literal) {
    return SetContains(option.v().String(), KZ_StrSetValue(literal)) != 0;
}

// The whole number a text starts with, after blanks and a sign ("3", " -2",
// "4x" read 4); 0 when it starts with none, or with one beyond the range of
// int: such a text is no number.
int TextToInteger(const char* text);

// A host value as an integer: the first member of a non-empty set (a text
// read by TextToInteger), a text read so, an integer as it is, else 0.
int ValueToInteger(const TWValue& value);

// A parameter's integer value; 0 for a global that could not be made.
inline int IntegerOf(KZ_VarParam* parameter) { return parameter ? parameter->v().Integer() : 0; }

// The distribution grid: `points` points, point i the integer part of
// UPPER raised to i / NPTSMWD, computed in the order the grid always has
// been (log10, product, quotient, power) so that points close to an integer
// fall the same way.
struct Grid {
    int points = 0;
    double upper = 0.0;
    double count = 0.0;  // NPTSMWD
    int At(int i) const;
};

// The grid when DISTRIBUTION is "On" and POLYMER_IN_STREAM "Yes", else
// none. A grid reaches from 1 up to UPPER; UPPER 0 has the logarithm minus
// infinity, so every point is 0. A negative UPPER has no logarithm, and
// turning its NaN into an integer is undefined: no grid.
bool GridCondition(KZ_VarParam* distribution, KZ_VarParam& polymerInStream);
Grid GridOf(KZ_VarParam* distribution, KZ_VarParam& polymerInStream, KZ_VarParam* nptsmwd, KZ_VarParam* upper);

// The distinct values of RARRAY over the grid's points, in ascending point
// order. Built afresh in every call: nothing of another run or stream is kept.
KZ_SetValue BuildDistributionSet(const Grid& grid, const KZ_ARRAY_I<KZ_INTEGERPARAMETER>& rarray);

// A target of statements that run once per member of SEGMENTS, of SITES or of
// both (segments outside, sites inside), or once.
struct Target {
    KZ_VarParam* scalar = nullptr;
    KZ_BASE_S* perSegment = nullptr;
    KZ_BASE_I* perSite = nullptr;
    KZ_BASE_SI* perSegmentSite = nullptr;
};
inline Target One(KZ_VarParam& v) { return {&v, nullptr, nullptr, nullptr}; }
inline Target PerSegment(KZ_BASE_S& a) { return {nullptr, &a, nullptr, nullptr}; }
inline Target PerSite(KZ_BASE_I& a) { return {nullptr, nullptr, &a, nullptr}; }
inline Target PerSegmentSite(KZ_BASE_SI& a) { return {nullptr, nullptr, nullptr, &a}; }

// Calls f with every element the target names, in set order; an element that
// does not exist is passed as null (its assignment is skipped).
template <class F>
void ForEachElement(const Target& t, const TWValue& segments, const TWValue& sites, F&& f) {
    auto var = [](KZ_Type* element) { return dynamic_cast<KZ_VarParam*>(element); };
    if (t.scalar) f(t.scalar);
    if (t.perSegment)
        for (KZ_StringSetIter s(segments); s.Next();) f(var(t.perSegment->Find(s.v())));
    if (t.perSite)
        for (KZ_IntegerSetIter j(sites); j.Next();) f(var(t.perSite->Find(j.v())));
    if (t.perSegmentSite)
        for (KZ_StringSetIter s(segments); s.Next();)
            for (KZ_IntegerSetIter j(sites); j.Next();) f(var(t.perSegmentSite->Find(s.v(), j.v())));
}

// A feed fix: the target's spec made FIXED when `attribute` (and `also`,
// when given) are in `selection`; always, without a selection.
struct FeedFix {
    int statement;
    KZ_STRINGSET* selection;
    const char* attribute;
    const char* also;
    Target target;
};

// x truncated toward zero.
inline int TruncateToInteger(double x) { return static_cast<int>(x); }

}  // namespace stream
