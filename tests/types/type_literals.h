// Literal defaults of every variable, option and real parameter type, written out by hand from the
// documented tables rather than derived from the rows that generate the classes: a wrong number, unit or
// list in those rows shows up as a disagreement with these literals.
#pragma once

#include <cstddef>

namespace orvalen::type_literals {

// A cell that the type leaves to the host: the host's own answer stands.
inline constexpr const char* kHost = nullptr;
// Minus one, because 0 is a real coordinate here: KZ_MOLWEIGHT has column 0 and row 0. Zero as the
// marker would make that row look like one left to the host.
inline constexpr int kHostCoordinate = -1;

// Defines: what the type defines itself; V value, L lower bound, U upper bound, Q unit, quantity, column and
// row together; "-" defines nothing. Every other answer is the one of the base, the very same object.
struct VariableTypeLiteral {
  // The full class name as text, with its KZ_ prefix.
  const char* type;
  // The direct base, which is either the host's KZ_REALVARIABLE or another type of this table.
  // Inherited answers follow the chain: KZ_MASSFRACTION_WIDE takes its unit from KZ_MASSFRACTION,
  // and its value and lower bound from KZ_FRACTION one step further up.
  const char* base;
  // The value an object ends up with, written out even when it is inherited: KZ_DENS_MASS_LIQ
  // repeats the 1000 of KZ_DENS_MASS although it defines nothing. Changing a base's number
  // therefore means changing the rows that inherit it too. Each value lies within the bounds of
  // its own row.
  double value;
  // May be zero, negative or just above zero. The 1e-30 of KZ_PRESSURE shuts out zero itself, the
  // 0 of KZ_FLOW_MOL admits it, and KZ_FLOW_MOL_REV goes down to -1e10 so that a flow can change
  // direction.
  double lower;
  // Can be redefined without the other bound: KZ_MOLEFRACTION_WIDE raises 1 to 1e30 and keeps the
  // lower bound 0 of its base.
  double upper;
  // kHost is a null pointer, so test for it before comparing as text. Unit, quantity, column and
  // row are left to the host together, never one without the others.
  const char* unit;
  // Needed besides the unit, because one unit can serve two quantities: kg/m3 stands for
  // MassConcentration in KZ_CONC_MASS and for MassDensity in KZ_DENS_MASS, with different rows.
  const char* quantity;
  // Column and row do not identify a quantity by themselves: 7 and 15 serve both MolarHeatCapacity
  // and MolarEntropy, and 1 and 85 serve both MassFraction and MoleFraction.
  int column;
  // Has to be read with the column: KZ_PERCENT and KZ_MOLEFRACTION share row 85 and differ in the
  // column, 2 against 1.
  int row;
  // Letters in the order V L U Q with one space between them. They cannot be worked out by
  // comparing numbers with the base, since a type may define a value again unchanged:
  // KZ_FLOW_MOL_REV lists V although its 10 equals that of KZ_FLOW_MOL. KZ_VAPFRACTION_WIDE lists
  // Q because its base KZ_FRACTION has no unit, while KZ_MOLEFRACTION_WIDE inherits one and lists
  // only U.
  const char* defines;
};

// clang-format off
inline constexpr VariableTypeLiteral kVariableTypes[] = {
  // type                   base                  value   lower    upper  unit         quantity              col row  defines
  {"KZ_CAT_FRACTION",      "KZ_REALVARIABLE",      0,     0,       1,     kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_CONC_MASS",         "KZ_REALVARIABLE",     10,     0,       5e5,   "kg/m3",     "MassConcentration",    1, 58, "V L U Q"},
  {"KZ_CONC_MOLE",         "KZ_REALVARIABLE",      0.5,   0,       5000,  "kmol/m3",   "MolarConcentration",   1, 64, "V L U Q"},
  {"KZ_CONDUCTIVITY",      "KZ_REALVARIABLE",      1,     0.001,   500,   "W/m/K",     "ThermalConductivity",  1, 23, "V L U Q"},
  {"KZ_CP_MOL",            "KZ_REALVARIABLE",    100,     1,       10000, "kJ/kmol/K", "MolarHeatCapacity",    7, 15, "V L U Q"},
  {"KZ_DENS_MASS",         "KZ_REALVARIABLE",   1000,     1e-30,   5e7,   "kg/m3",     "MassDensity",          1,  3, "V L U Q"},
  {"KZ_DENS_MASS_LIQ",     "KZ_DENS_MASS",      1000,     1e-30,   5e7,   "kg/m3",     "MassDensity",          1,  3, "-"},
  {"KZ_DENS_MASS_VAP",     "KZ_DENS_MASS",         1,     1e-30,   1000,  "kg/m3",     "MassDensity",          1,  3, "V U"},
  {"KZ_DENS_MOL",          "KZ_REALVARIABLE",     20,     1e-30,   5000,  "kmol/m3",   "MolarDensity",         1, 37, "V L U Q"},
  {"KZ_DENS_MOL_LIQ",      "KZ_DENS_MOL",         20,     0.001,   5000,  "kmol/m3",   "MolarDensity",         1, 37, "L"},
  {"KZ_DENS_MOL_VAP",      "KZ_DENS_MOL",          0.01,  1e-30,   250,   "kmol/m3",   "MolarDensity",         1, 37, "V U"},
  {"KZ_ENTH_MASS",         "KZ_REALVARIABLE",      0.5,  -1000,    1000,  "MJ/kg",     "MassEnthalpy",        10, 40, "V L U Q"},
  {"KZ_ENTH_MOL",          "KZ_REALVARIABLE",      0.05, -1000,    1000,  "GJ/kmol",   "MolarEnthalpy",       11, 39, "V L U Q"},
  {"KZ_ENTH_MOL_LIQ",      "KZ_ENTH_MOL",          0.025,-1000,    1000,  "GJ/kmol",   "MolarEnthalpy",       11, 39, "V L U"},
  {"KZ_ENTH_MOL_VAP",      "KZ_ENTH_MOL",          0.06, -1000,    1000,  "GJ/kmol",   "MolarEnthalpy",       11, 39, "V L U"},
  {"KZ_ENTR_MOL",          "KZ_REALVARIABLE",      0,    -10000,   10000, "kJ/kmol/K", "MolarEntropy",         7, 15, "V L U Q"},
  {"KZ_FLOW_MASS",         "KZ_REALVARIABLE",   1000,     0,       1e10,  "kg/hr",     "MassFlow",             3, 10, "V L U Q"},
  {"KZ_FLOW_MOL",          "KZ_REALVARIABLE",     10,     0,       1e10,  "kmol/hr",   "MoleFlow",             3, 11, "V L U Q"},
  {"KZ_FLOW_MOL_REV",      "KZ_FLOW_MOL",         10,    -1e10,    1e10,  "kmol/hr",   "MoleFlow",             3, 11, "V L U"},
  {"KZ_FLOW_VOL",          "KZ_REALVARIABLE",      1,     0,       1e12,  "m3/hr",     "VolumetricFlow",       7, 12, "V L U Q"},
  {"KZ_FLOW_VOL_REV",      "KZ_FLOW_VOL",          1,    -1e12,    1e12,  "m3/hr",     "VolumetricFlow",       7, 12, "V L U"},
  {"KZ_FRACTION",          "KZ_REALVARIABLE",      0.5,   0,       1,     kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_HOLDUP_MASS",       "KZ_REALVARIABLE",      2.5,   0,       1e10,  "kg",        "Mass",                 1, 18, "V L U Q"},
  {"KZ_HOLDUP_MOL",        "KZ_REALVARIABLE",      2.5,   0,       1e10,  "kmol",      "Moles",                1, 51, "V L U Q"},
  {"KZ_K_VALUE",           "KZ_REALVARIABLE",      1,     1e-14,   1e30,  kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_LIQFRACTION",       "KZ_FRACTION",          0.5,   0,       1,     "kmol/kmol", "MoleFraction",         1, 85, "Q"},
  {"KZ_MASSFRACTION",      "KZ_FRACTION",          0.5,   0,       1,     "kg/kg",     "MassFraction",         1, 85, "Q"},
  {"KZ_MASSFRACTION_WIDE", "KZ_MASSFRACTION",      0.5,   0,       1e30,  "kg/kg",     "MassFraction",         1, 85, "U"},
  {"KZ_MOLEFRACTION",      "KZ_FRACTION",          0.5,   0,       1,     "kmol/kmol", "MoleFraction",         1, 85, "Q"},
  {"KZ_MOLEFRACTION_WIDE", "KZ_MOLEFRACTION",      0.5,   0,       1e30,  "kmol/kmol", "MoleFraction",         1, 85, "U"},
  {"KZ_MOLWEIGHT",         "KZ_REALVARIABLE",     75,     1e-5,    1e10,  "kg/kmol",   "MolarWeight",          0,  0, "V L U Q"},
  {"KZ_NOTYPE",            "KZ_REALVARIABLE",      1,    -1e30,    1e30,  kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_PERCENT",           "KZ_REALVARIABLE",     50,     0,       100,   "%",         "Percent",              2, 85, "V L U Q"},
  {"KZ_PH",                "KZ_REALVARIABLE",      7,    -5,       20,    kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_PHASEFACTOR",       "KZ_REALVARIABLE",      0,     0,       1,     kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_POLATTRIBUTES",     "KZ_REALVARIABLE",      1,     0,       1e15,  kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_POSITIVE",          "KZ_REALVARIABLE",      1,     1e-9,    1e9,   kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_POS_LARGE",         "KZ_POSITIVE",          1,     0,       1e30,  kHost,       kHost,                kHostCoordinate, kHostCoordinate, "L U"},
  {"KZ_POS_SMALL",         "KZ_POSITIVE",          1,     0,       500,   kHost,       kHost,                kHostCoordinate, kHostCoordinate, "L U"},
  {"KZ_PRESSURE",          "KZ_REALVARIABLE",      1,     1e-30,   5e6,   "bar",       "Pressure",             5, 20, "V L U Q"},
  {"KZ_RATIO_",            "KZ_REALVARIABLE",      1,     0,       1000,  kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_SEG_MASS",          "KZ_REALVARIABLE",     10,     0,       1e8,   kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_SMOM_MASS",         "KZ_REALVARIABLE",     10,     0,       1e8,   kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_SOLFRACTION",       "KZ_FRACTION",          0.5,   0,       1,     "kmol/kmol", "MoleFraction",         1, 85, "Q"},
  {"KZ_TEMPERATURE",       "KZ_REALVARIABLE",     25,    -246,     5000,  "C",         "Temperature",          4, 22, "V L U Q"},
  {"KZ_TMOM_MASS",         "KZ_REALVARIABLE",     10,     0,       1e8,   kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
  {"KZ_VAPFRACTION",       "KZ_FRACTION",          0.5,   0,       1,     "kmol/kmol", "MoleFraction",         1, 85, "Q"},
  {"KZ_VAPFRACTION_WIDE",  "KZ_FRACTION",          0.5,  -1,       1001,  "kmol/kmol", "MoleFraction",         1, 85, "V L U Q"},
  {"KZ_VISCOSITY",         "KZ_REALVARIABLE",      1,     1e-30,   1e5,   "cP",        "Viscosity",            2, 26, "V L U Q"},
  {"KZ_VOLUME",            "KZ_REALVARIABLE",     10,     0,       1e10,  "m3",        "Volume",               1, 27, "V L U Q"},
  {"KZ_VOL_MOL",           "KZ_REALVARIABLE",      0.05,  0.0002,  1e30,  "m3/kmol",   "MolarVolume",          1, 43, "V L U Q"},
  {"KZ_VOL_MOL_LIQ",       "KZ_VOL_MOL",           0.05,  0.0002,  1000,  "m3/kmol",   "MolarVolume",          1, 43, "V L U"},
  {"KZ_ZMOM_MASS",         "KZ_REALVARIABLE",      0.01,  0,       1e5,   kHost,       kHost,                kHostCoordinate, kHostCoordinate, "V L U"},
};
// clang-format on

// Option types: the valid list as stored (each member followed by one double quote, ascending byte order;
// kHost for the empty list built from a null literal) and the default value (kHost: the host's own).
struct OptionTypeLiteral {
  // The rows follow no alphabetical order, so look a type up by this name and not by its position.
  const char* type;
  // Only the quotes separate members, so spaces belong to the text: "Key components" is one
  // member, and the list of KZ_FEEDSPECTYPE_ORVALEN begins with a member that is a single space.
  // The last member needs its closing quote too. A null here means that the type defines an empty
  // list of its own, not that it uses the host's list.
  const char* valid;
  // Where a text is given it is also a member of the list beside it, spelled the same to the
  // letter. A null here does mean the host's answer, unlike a null in the list column;
  // KZ_COMPONENTS and KZ_SOLVENTTYPE_ORVALEN have both.
  const char* value;
};

// clang-format off
inline constexpr OptionTypeLiteral kOptionTypes[] = {
  {"KZ_YESNO",                    "No\"Yes\"",                                          "Yes"},
  {"KZ_ONOFF",                    "Off\"On\"",                                          "Off"},
  {"KZ_FLASHMODE",                "Equation\"Procedure\"ProcedurePH\"ProcedurePV\"ProcedureTV\"SmoothEquation\"", "Equation"},
  {"KZ_PROPERTYMODE",             "Local\"Rigorous\"",                                  "Rigorous"},
  {"KZ_EFFICTYPE",                "Murphree\"Vaporization\"",                           "Vaporization"},
  {"KZ_LIQIDMETHODPARAM",         "Density\"Key components\"",                          "Density"},
  {"KZ_VALIDFWPHASETYPE",         "Liquid-FreeWater\"Liquid-Only\"Solid-Only\"Vapor-Liquid\"Vapor-Liquid-FreeWater\"Vapor-Liquid-Liquid\"Vapor-Only\"", "Vapor-Liquid"},
  {"KZ_PROPPHASETYPE_STRMSENSOR", "1st liquid\"2nd liquid\"Liquid\"Total\"Vapor\"",     "Total"},
  {"KZ_DISTTYPES",                "CLD\"MWD\"",                                         "MWD"},
  {"KZ_POLKINETICSMETHOD",        "Equation\"Procedure\"",                              "Procedure"},
  {"KZ_COMPONENTS",               kHost,                                                kHost},
  {"KZ_COMPBASISVAL_ORVALEN",     "Mass-Conc\"Mass-Flow\"Mass-Frac\"Mole-Conc\"Mole-Flow\"Mole-Frac\"StdVol-Flow\"StdVol-Frac\"", "Mole-Flow"},
  {"KZ_FEEDSPECTYPE_ORVALEN",     " \"PV\"PVm\"TP\"TV\"TVm\"",                          " "},
  {"KZ_FLOWBASISVAL_ORVALEN",     "Mass\"Mole\"StdVol\"Volume\"",                       "Mole"},
  {"KZ_PASSTHROUGHVAL_ORVALEN",   "Cut\"Normal\"Tear_ForwardP\"Tear_ReverseP\"",        "Normal"},
  {"KZ_SOLVENTTYPE_ORVALEN",      kHost,                                                kHost},
};
// clang-format on

// Real parameter types; description kHost: the host's own.
struct RealParameterTypeLiteral {
  // Both types listed have the host's real parameter as their direct base, so unlike the variable
  // rows these need no base column.
  const char* type;
  // Carries no unit, as the parameter types define none. With its description, the 3600 of
  // KZ_TIMESCALERPARAMETER makes one model time unit an hour.
  double value;
  // The scaler's 1e-09 keeps it above zero, whereas the 0.0 of the smoothing tolerance allows
  // zero.
  double lower;
  // Belongs to the range as well: a value equal to it is accepted.
  double upper;
  // Null for KZ_FLASHSMOOTHTOL, so compare pointers with the host's description there and text
  // only where one is given.
  const char* description;
};

// The numbers are doubles meant to be matched exactly, so a new entry needs the same decimal value
// as its type and not a rounded one.
inline constexpr RealParameterTypeLiteral kRealParameterTypes[] = {
    {"KZ_FLASHSMOOTHTOL", 1e-06, 0.0, 0.1, kHost},
    {"KZ_TIMESCALERPARAMETER", 3600, 1e-09, 1e+09, "Seconds per model time unit"},
};

// Stops the build when a row is added or lost without its count being changed, so a new type needs
// both its row and a new number here. Only the number of rows is checked, not their names.
static_assert(std::size(kVariableTypes) == 53);
// Together with the two real parameter types this gives 18, the number of rows the parameter tests
// expect.
static_assert(std::size(kOptionTypes) == 16);
static_assert(std::size(kRealParameterTypes) == 2);

}  // namespace orvalen::type_literals
