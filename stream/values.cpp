#include "stream/values.h"

#include <cmath>
#include <cstdlib>

namespace stream {

int ValueToInteger(const TWValue& value) {
    const int type = value.ValueType();
    // The host keeps every set member as its text; an integer member reads
    // back the same through atoi.
    if ((type & TWValue::kTypeSet) && value.SetSize() > 0) return std::atoi(value.Members().front().c_str());
    if (type == TWValue::kTypeString) return std::atoi(value.String());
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
    for (int i = 1; i <= grid.points; ++i) {
        const KZ_INTEGERPARAMETER* point = rarray(i);
        if (!point) continue;
        KZ_IntSetValue one;
        one.Add(point->fv().Integer());
        values += one;
    }
    return values;
}

}  // namespace stream
