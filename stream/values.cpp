#include "stream/values.h"

#include <cctype>
#include <climits>
#include <cmath>

namespace stream {

int TextToInteger(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Gathered as a negative number: INT_MIN has no positive twin.
    long long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 - (*p - '0');
        if (value < static_cast<long long>(INT_MIN)) return 0;
    }
    if (!negative && value == static_cast<long long>(INT_MIN)) return 0;
    return static_cast<int>(negative ? value : -value);
}

int ValueToInteger(const TWValue& value) {
    const int type = value.ValueType();
    // The host keeps every set member as its text; an integer member reads
    // back the same.
    if ((type & TWValue::kTypeSet) && value.SetSize() > 0) return TextToInteger(value.Members().front().c_str());
    if (type == TWValue::kTypeString) return TextToInteger(value.String());
    if (type == TWValue::kTypeInteger) return value.Integer();
    return 0;
}

int Grid::At(int i) const {
    const double x = static_cast<double>(i);
    const double l = std::log10(upper);
    const double y = x * l;
    const double z = y / count;
    return TruncateToInteger(std::pow(10.0, z));
}

bool GridCondition(KZ_VarParam* distribution, KZ_VarParam& polymerInStream) {
    return distribution && Is(*distribution, "On") && Is(polymerInStream, "Yes");
}

Grid GridOf(KZ_VarParam* distribution, KZ_VarParam& polymerInStream, KZ_VarParam* nptsmwd, KZ_VarParam* upper) {
    Grid grid;
    grid.upper = upper ? static_cast<double>(upper->v().Integer()) : 0.0;
    grid.count = static_cast<double>(IntegerOf(nptsmwd));
    if (GridCondition(distribution, polymerInStream) && grid.upper >= 0.0) grid.points = IntegerOf(nptsmwd);
    return grid;
}

KZ_SetValue BuildDistributionSet(const Grid& grid, const KZ_ARRAY_I<KZ_INTEGERPARAMETER>& rarray) {
    KZ_SetValue values(TWValue::kTypeSet);
    // The array's keys run 1..n without a gap (sized from that range), so
    // the first missing element ends the walk: a count the host refused to
    // build leaves none, and walking to it would take billions of lookups
    // (and overflow at the integer maximum).
    for (int i = 1; i <= grid.points; ++i) {
        const KZ_INTEGERPARAMETER* point = rarray(i);
        if (!point) break;
        KZ_IntSetValue one;
        one.Add(point->fv().Integer());
        values += one;
    }
    return values;
}

}  // namespace stream
