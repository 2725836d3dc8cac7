#include "ports/ports.h"

#define KZ_PORT_SIGNATURE(NAME) \
    const char* NAME##TypeNameText() { return "Port " #NAME "\tV12"; }
KZ_PORT_SIGNATURE(MAINPORT)
KZ_PORT_SIGNATURE(MOLEFRACTIONPORT)
KZ_PORT_SIGNATURE(MATERIALPORT)
KZ_PORT_SIGNATURE(MATERIALPORTR)
KZ_PORT_SIGNATURE(MATERIALPORTRP)
#undef KZ_PORT_SIGNATURE

void KZ_MAINPORT::SizeArrays() { Z.SetDim(ComponentList()); }

// An even split over the components; the count is asked for each component.
void KZ_MAINPORT::Assignments(frame::Assign& assign) {
    const TWValue& components = ComponentList().v();
    for (KZ_StringSetIter i(components); i.Next();)
        assign.Value(1, Z(i.v()), 1.0 / SetCardinality(components));
}

// 10000 K and 20 K in degrees C. T's bounds copy the globals as they stand
// now, so a value set on a global by the user wins over these defaults.
void KZ_MATERIALPORT::Assignments(frame::Assign& assign) {
    assign.Value(1, T_MAX.ptr(), 9726.85);
    assign.Value(2, T_MIN.ptr(), -253.15);
    assign.Value(3, &AV, 1.0);
    if (KZ_REALPARAMETER* upper = T_MAX.ptr()) assign.Upper(4, &T, upper->Real());
    if (KZ_REALPARAMETER* lower = T_MIN.ptr()) assign.Lower(5, &T, lower->Real());
}

void KZ_MATERIALPORTR::Assignments(frame::Assign& assign) { assign.Value(1, &SLIP, 1.0); }

void KZ_MATERIALPORTRP::SizeArrays() {
    POLSCALAR.SetDim(ATTS);
    POLSEG.SetDim(SEGMENTS, SEGATTS);
    POLSITE.SetDim(SITES, SITEATTS);
    POLSITESEG.SetDim(SEGMENTS, SITES, SITESEGATTS);
    CATSCALAR.SetDim(CATATTS);
    CATSITE.SetDim(SITES, CATSITEATTS);
    W.SetDim(RSET);
}

void KZ_MATERIALPORTRP::Assignments(frame::Assign& assign) {
    for (KZ_IntegerSetIter i(RSET.v()); i.Next();) assign.Lower(1, W(i.v()), -1);
}
