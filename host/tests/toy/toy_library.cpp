// A model library of toy types for the driver's tests: TOY (consistent
// walks), MISMATCH (non-zeros registered out of order), LEAKY (keeps a host
// block until TOYReturnLeaked), RESTLESS (never settles), NULLTOY (a
// factory that returns nothing) and DATATOY (a data symbol under a
// factory's name, which the driver must not call); ROOTS and PROCTOY (known
// roots for the Newton solver); LINKTOY (an identity through a link, and
// with MODE Twice a system no fixes square); HIDDENTOY and SKEWTOY (PROCTOY with a missing
// non-zero and with a wrong derivative, for the pattern check) and DIFFTOY
// (PROCTOY with a row by forward differences, which the check must take);
// UNEVALTOY (PROCTOY whose routine answers at no point).
#include "host/tests/toy/bad_toy.h"
#include "host/tests/toy/solve_toys.h"
#include "host/tests/toy/toy_models.h"

#define TOY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
template <class T, class... Args>
KZ_ModelType* Make(Args... args) {
    T* object = new T(args...);
    if (!object) return nullptr;
    object->AddRef();
    return object;
}
}  // namespace

TOY_EXPORT KZ_ModelType* TOYFactory() { return Make<toy::KZ_TOY>(true, nullptr); }
TOY_EXPORT KZ_ModelType* TOYSUBFactory() { return Make<toy::KZ_TOYSUB>(true, nullptr); }
TOY_EXPORT KZ_ModelType* MISMATCHFactory() { return Make<toy::KZ_BADTOY>(toy::Fault::NonZeroOrder); }
TOY_EXPORT KZ_ModelType* LEAKYFactory() { return Make<toy::KZ_BADTOY>(toy::Fault::Leak); }
TOY_EXPORT KZ_ModelType* RESTLESSFactory() { return Make<toy::KZ_RESTLESS>(); }
TOY_EXPORT KZ_ModelType* ROOTSFactory() { return Make<toy::KZ_ROOTS>(true, nullptr); }
TOY_EXPORT KZ_ModelType* LINKTOYFactory() { return Make<toy::KZ_LINKTOY>(true, nullptr); }
TOY_EXPORT KZ_ModelType* PROCTOYFactory() { return Make<toy::KZ_PROCTOY>(0, 0); }
TOY_EXPORT KZ_ModelType* HIDDENTOYFactory() { return Make<toy::KZ_PROCTOY>(0, 0, toy::ProcFault::HiddenInput); }
TOY_EXPORT KZ_ModelType* SKEWTOYFactory() { return Make<toy::KZ_PROCTOY>(0, 0, toy::ProcFault::WrongDerivative); }
TOY_EXPORT KZ_ModelType* DIFFTOYFactory() { return Make<toy::KZ_PROCTOY>(0, 0, toy::ProcFault::DifferencedRow); }
TOY_EXPORT KZ_ModelType* UNEVALTOYFactory() { return Make<toy::KZ_PROCTOY>(-1, 0); }
TOY_EXPORT KZ_ModelType* NULLTOYFactory() { return nullptr; }
TOY_EXPORT const unsigned char DATATOYFactory[16] = {0xff, 0xff, 0xff, 0xff};
TOY_EXPORT void TOYReturnLeaked() { toy::KZ_BADTOY::ReturnLeaked(); }
