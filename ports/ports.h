// The five port types, one chain in which each type adds members to the one
// before it: MAINPORT (flow, composition, temperature, pressure, enthalpy),
// MOLEFRACTIONPORT (+ molar volume), MATERIALPORT (+ global temperature
// limits and a fraction), MATERIALPORTR (+ one variable without unit),
// MATERIALPORTRP (+ the polymer attribute sets and arrays). Members come
// from ports/port_members.inc; ports have no equations.
#pragma once
#include "frame/skeleton.h"
#include "types/containers.h"
#include "types/types.h"

const char* MAINPORTTypeNameText();
const char* MOLEFRACTIONPORTTypeNameText();
const char* MATERIALPORTTypeNameText();
const char* MATERIALPORTRTypeNameText();
const char* MATERIALPORTRPTypeNameText();

// Selecting the rows of one class: KZ_PORT_ROW_OF(CLASS, ...) expands to its
// arguments only while KZ_PORT_CURRENT_<CLASS> is defined as the probe.
#define KZ_PORT_ROW_PROBE ~, 1
#define KZ_PORT_ROW_SECOND(a, b, ...) b
#define KZ_PORT_ROW_CHECK(...) KZ_PORT_ROW_SECOND(__VA_ARGS__, 0, )
#define KZ_PORT_ROW_CAT(a, b) KZ_PORT_ROW_CAT_I(a, b)
#define KZ_PORT_ROW_CAT_I(a, b) a##b
#define KZ_PORT_ROW_IF_0(...)
#define KZ_PORT_ROW_IF_1(...) __VA_ARGS__
#define KZ_PORT_ROW_OF(CLASS, ...) \
    KZ_PORT_ROW_CAT(KZ_PORT_ROW_IF_, KZ_PORT_ROW_CHECK(KZ_PORT_CURRENT_##CLASS))(__VA_ARGS__)

#define KZ_PORT_CONSTRUCTOR(NAME)                                                 \
    KZ_##NAME(bool construct, KZ_Container* container) : KZ_Generated(construct, container) { \
        Finish(construct, container);                                             \
    }                                                                             \
    static const char* TypeNameText() { return NAME##TypeNameText(); }

#define KZ_PORT_CURRENT_MAINPORT KZ_PORT_ROW_PROBE
class KZ_MAINPORT : public KZ_Generated<KZ_MAINPORT, KZ_GENERICPORT> {
public:
    KZ_PORT_CONSTRUCTOR(MAINPORT)
    void SizeArrays();
    void Assignments(frame::Assign& assign);
#include "ports/port_body.inc"
};
#undef KZ_PORT_CURRENT_MAINPORT

#define KZ_PORT_CURRENT_MOLEFRACTIONPORT KZ_PORT_ROW_PROBE
class KZ_MOLEFRACTIONPORT : public KZ_Generated<KZ_MOLEFRACTIONPORT, KZ_MAINPORT> {
public:
    KZ_PORT_CONSTRUCTOR(MOLEFRACTIONPORT)
#include "ports/port_body.inc"
};
#undef KZ_PORT_CURRENT_MOLEFRACTIONPORT

#define KZ_PORT_CURRENT_MATERIALPORT KZ_PORT_ROW_PROBE
class KZ_MATERIALPORT : public KZ_Generated<KZ_MATERIALPORT, KZ_MOLEFRACTIONPORT> {
public:
    KZ_PORT_CONSTRUCTOR(MATERIALPORT)
    void Assignments(frame::Assign& assign);
#include "ports/port_body.inc"
};
#undef KZ_PORT_CURRENT_MATERIALPORT

#define KZ_PORT_CURRENT_MATERIALPORTR KZ_PORT_ROW_PROBE
class KZ_MATERIALPORTR : public KZ_Generated<KZ_MATERIALPORTR, KZ_MATERIALPORT> {
public:
    KZ_PORT_CONSTRUCTOR(MATERIALPORTR)
    void Assignments(frame::Assign& assign);
#include "ports/port_body.inc"
};
#undef KZ_PORT_CURRENT_MATERIALPORTR

#define KZ_PORT_CURRENT_MATERIALPORTRP KZ_PORT_ROW_PROBE
class KZ_MATERIALPORTRP : public KZ_Generated<KZ_MATERIALPORTRP, KZ_MATERIALPORTR> {
public:
    KZ_PORT_CONSTRUCTOR(MATERIALPORTRP)
    void SizeArrays();
    void Assignments(frame::Assign& assign);
#include "ports/port_body.inc"
};
#undef KZ_PORT_CURRENT_MATERIALPORTRP

#undef KZ_PORT_CONSTRUCTOR
