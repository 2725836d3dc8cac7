// The small generic code that turns one row of a type table into a class
// KZ_<TYPE>. A row names, one column per getter, what the type answers
// itself; a "_" column leaves the getter to the base, so that the type
// answers with the very same default object as its base.
//
// Getter letters: V value, L lower bound, U upper bound, S valid-value list,
// D description, Q the physical-quantity group (base unit, quantity name,
// column and row).
#pragma once
#include "host/ruvuvu/varparam.h"

namespace types {

// A numeric cell of a table is a real default whether written 0 or 0.5; a
// text cell stays a text.
constexpr double Cell(double x) { return x; }
constexpr double Cell(int x) { return x; }
constexpr const char* Cell(const char* x) { return x; }

}  // namespace types

// Declarations, inside the class.
#define KZ_DECLARE__
#define KZ_DECLARE_V const KZ_Value* KZ_DefaultVALUE() const override;
#define KZ_DECLARE_L const KZ_Value* KZ_DefaultLOWER() const override;
#define KZ_DECLARE_U const KZ_Value* KZ_DefaultUPPER() const override;
#define KZ_DECLARE_S const KZ_Value* KZ_DefaultVALID() const override;
#define KZ_DECLARE_D const char* KZ_DefaultDESCRIPTION() const override;
#define KZ_DECLARE_Q                                            \
    int KZ_PQCol() const override;                              \
    int KZ_PQRow() const override;                              \
    const KZ_Value* KZ_DefaultPHYSICALQUANTITY() const override; \
    const KZ_Value* KZ_DefaultBASEUOMNAME() const override;

// The class: constructor with the init flag, destructor, typed access and
// the getters the row defines.
#define KZ_TYPE_CLASS(TYPE, BASE, ...)              \
    class KZ_##TYPE : public KZ_##BASE {            \
    public:                                         \
        explicit KZ_##TYPE(bool init);              \
        ~KZ_##TYPE() override;                      \
        KZ_##TYPE& operator*() { return *this; }    \
        __VA_ARGS__                                 \
    };

// The base is built with false so that only the most derived constructor,
// with its own getters in place, initialises the attributes, and only once.
#define KZ_TYPE_CONSTRUCTORS(TYPE, BASE)                                     \
    KZ_##TYPE::KZ_##TYPE(bool init) : KZ_##BASE(false) {                     \
        if (init) InitializeSystemAttributes();                              \
    }                                                                        \
    KZ_##TYPE::~KZ_##TYPE() = default;

// Definitions. Every default is a function-local static: built on the first
// call (thread-safely), shared by every object of the type and of the types
// that inherit the getter, destroyed when the library is unloaded.
#define KZ_DEFINE__(...)
#define KZ_DEFAULT_GETTER(TYPE, GETTER, CELL)                 \
    const KZ_Value* KZ_##TYPE::GETTER() const {               \
        static const KZ_Value value(types::Cell(CELL), 0u);   \
        return &value;                                        \
    }
#define KZ_DEFINE_V KZ_DEFAULT_GETTER
#define KZ_DEFINE_L KZ_DEFAULT_GETTER
#define KZ_DEFINE_U KZ_DEFAULT_GETTER
#define KZ_DEFINE_S(TYPE, GETTER, LITERAL)                    \
    const KZ_Value* KZ_##TYPE::GETTER() const {               \
        static const KZ_StrSetValue members(LITERAL);         \
        static const KZ_Value value(members, 0u);             \
        return &value;                                        \
    }
#define KZ_DEFINE_D(TYPE, GETTER, TEXT) \
    const char* KZ_##TYPE::GETTER() const { return TEXT; }
#define KZ_DEFINE_Q(TYPE, UNIT, QUANTITY, COL, ROW)                      \
    int KZ_##TYPE::KZ_PQCol() const { return COL; }                      \
    int KZ_##TYPE::KZ_PQRow() const { return ROW; }                      \
    KZ_DEFAULT_GETTER(TYPE, KZ_DefaultPHYSICALQUANTITY, QUANTITY)        \
    KZ_DEFAULT_GETTER(TYPE, KZ_DefaultBASEUOMNAME, UNIT)
