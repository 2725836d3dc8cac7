// The exported entry points of one routine library. Built once per library
// file with ROUTINE_FILE_<stem> defined; only the routines of that file are
// exported.
#include "host/routines/call.h"
#include "host/routines/evaluators.h"

// The derivatives column becomes a compile-time bool here, so an evaluator whose Run takes only
// double must be listed with 0.
#define ROUTINE_ENTRY(routine, derivatives, evaluator)                                                     \
    ROUTINE_EXPORT void TW55IF_##routine(double* a1, Int* a2, double* a3, Int* a4, Int* a5, Int* a6, Int* a7, \
                                         Int* a8, double* a9, Int* a10, double* a11, Int* a12, Int* a13,      \
                                         Int* a14) {                                                          \
        Dispatch<evaluator, derivatives != 0>(kRoutine_##routine,                                             \
                                              {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14}); \
    }
// Takes the same arguments as ROUTINE_ENTRY, so that either can stand behind a ROUTINE_IN_ name.
#define ROUTINE_SKIP(routine, derivatives, evaluator)

#if defined(ROUTINE_FILE_hqx)
#define ROUTINE_FILE_STEM "hqx"
#define ROUTINE_IN_hqx ROUTINE_ENTRY
#else
#define ROUTINE_IN_hqx ROUTINE_SKIP
#endif
#if defined(ROUTINE_FILE_DUVuviRev)
#define ROUTINE_FILE_STEM "DUVuviRev"
#define ROUTINE_IN_DUVuviRev ROUTINE_ENTRY
#else
#define ROUTINE_IN_DUVuviRev ROUTINE_SKIP
#endif
#if defined(ROUTINE_FILE_tessary)  // the file of both "tessary" and "Tessary"
#define ROUTINE_FILE_STEM "tessary"
#define ROUTINE_IN_tessary ROUTINE_ENTRY
// Token pasting is case-sensitive, so each spelling needs its own macro.
#define ROUTINE_IN_Tessary ROUTINE_ENTRY
#else
#define ROUTINE_IN_tessary ROUTINE_SKIP
#define ROUTINE_IN_Tessary ROUTINE_SKIP
#endif

namespace routines {

// The stem is defined only in the branches above, so a build that selects no library stops here
// with a compile error.
std::string_view ThisLibraryStem() { return ROUTINE_FILE_STEM; }

// A row whose library is hqx becomes ROUTINE_IN_hqx(...), an exported function in the hqx build
// and nothing in the others. A new library name needs both of its definitions above, or the pasted
// name is no macro.
#define ROUTINE(library, routine, inputs, outputs, derivatives, evaluator) \
    ROUTINE_IN_##library(routine, derivatives, evaluator)
#include "host/routines/routine_list.h"
#undef ROUTINE

}  // namespace routines
