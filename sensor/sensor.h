// The stream sensor: computes the physical properties a user lists in
// PROPERTYLIST for the stream that contains it, which it reads through
// external links (F, FV, H, MWC, P, TSTREAM, Z). It picks at most one
// phase-property sub-model (by VALIDPHASES, when DOFLASH holds), ties it to
// the stream and to its own phase results, and integrates cumulative flows.
//
// Equation blocks, in the order both walks take them (group = base + offset):
//   27       temperature: T from TFLASH or from the stream
//   28       property composition ZPROPS, from the phase PROPPHASE names
//   29-106   links to the element of the chosen phase sub-model
//   107      mixture molar weight and densities (CALCPHASEPROPS "Yes")
//   108      true composition and true flows
//   109-120  single-value properties, one procedure each
//   121-124  viscosity, heat capacity, thermal conductivity, entropy
//   125      cumulative flows: the one conditional block
//   126      polymer attributes handed to the phase sub-model
#pragma once
#include "frame/skeleton.h"
#include "props/arrays.h"
#include "types/containers.h"
#include "types/types.h"

class KZ_STRMSENSOR : public KZ_Generated<KZ_STRMSENSOR, KZ_GENERICMODEL> {
public:
    KZ_STRMSENSOR(bool construct, KZ_Container* container) : KZ_Generated(construct, container) {
        Finish(construct, container);
    }
    static const char* TypeNameText() { return "Model STRMSENSOR\tV12"; }
    static const char* TypeSignature() { return TypeNameText(); }

    template <class V>
    void VisitMembers(V&& declare) {
#define SENSOR_MEMBER(NAME, TYPE, DESCRIPTION) declare(NAME, #NAME, DESCRIPTION);
#define SENSOR_SUBMODELS(ARRAY, ELEMENT)                   \
    declare(KZ_##ARRAY##_SET1, "KZ_" #ARRAY "_SET1", nullptr); \
    declare(ARRAY, #ARRAY, nullptr);
#include "sensor/members.inc"
    }
    void SizeArrays();
    void Assignments(frame::Assign& assign);
    void Equations(frame::EquationWalk& walk);

#define SENSOR_MEMBER(NAME, TYPE, DESCRIPTION) TYPE NAME = types::Built<TYPE>();
#define SENSOR_SUBMODELS(ARRAY, ELEMENT) \
    KZ_ARRAY_I<ELEMENT> ARRAY;           \
    KZ_INTEGERSET KZ_##ARRAY##_SET1;
#include "sensor/members.inc"

    // A member of the sensor by name: its own variable, the stream variable a
    // link resolves to, or (with a component) an element of either kind of
    // array. Null when there is none.
    KZ_VarParam* Operand(const char* name, const char* component = nullptr);

private:
    void IndexSets(frame::Assign& assign, int pass);
    void HandOver(frame::Assign& assign);

    void Temperature(frame::EquationWalk& walk);
    void PropertyComposition(frame::EquationWalk& walk, const TWValue& components);
    void SubModelLinks(frame::EquationWalk& walk, const TWValue& components);
    void MixtureProperties(frame::EquationWalk& walk, const TWValue& components);
    void TrueComposition(frame::EquationWalk& walk, const TWValue& components);
    void SingleValueProperties(frame::EquationWalk& walk, const TWValue& components);
    void TransportProperties(frame::EquationWalk& walk, const TWValue& components);
    void CumulativeFlows(frame::EquationWalk& walk, const TWValue& components);
    void PolymerAttributes(frame::EquationWalk& walk);

    bool DoFlash(frame::EquationWalk& walk) { return walk.value(DOFLASH).Logical(); }
    bool Listed(frame::EquationWalk& walk, const char* property) {
        return SetContains(property, walk.value(PROPERTYLIST)) != 0;
    }
};
