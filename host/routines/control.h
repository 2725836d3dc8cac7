/* Test controls of a stand-in routine library. Every routine library exports
 * these functions; each library keeps its own state and answers only for its
 * own entry points, named exactly as exported ("TW55IF_gpidlkx").
 *
 * Results: 0 done, -1 the entry point is not one of this library's, -2 a bad
 * argument. Faults stay set until TW55CTL_Reset, which also zeroes the counts.
 * A fault applies to every call of its routine once the delay set by
 * TW55CTL_DelayFaults has run out. Not thread-safe: one test drives a library
 * at a time. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* What a routine saw at its last call. */
typedef struct TW55CTL_CallRecord {
    long long callType;      /* argument 14 */
    long long ifailOnEntry;  /* argument 7 on entry */
    long long ifail;         /* argument 7 as the routine left it */
    long long hostState;     /* argument 8 on entry */
    long long hostInteger;   /* argument 10 on entry */
    long long outputValues;  /* argument 12 */
    long long inputValues;   /* argument 13 */
    int sameCells;           /* arguments 1 and 3 are one address */
    int sameDims;            /* arguments 2 and 4 are one address */
    int sameOffsets;         /* arguments 5 and 6 are one address */
    int hasDerivativeStore;  /* argument 11 is not null */
} TW55CTL_CallRecord;

/* Clears every fault and count of this library, and the kept answers. */
int TW55CTL_Reset(void);
/* The routine leaves ifail in IFAIL and writes no output; 0 switches it off. */
int TW55CTL_FailWith(const char* entry, long long ifail);
/* After computing, the routine writes value (NaN, a huge number, ...) into
 * every output cell; enable 0 switches it off. */
int TW55CTL_ForceOutputs(const char* entry, int enable, double value);
/* After computing, the routine writes value into element `element` of input
 * `input` (both counted from 0; an integer input gets the value truncated);
 * input -1 switches it off. */
int TW55CTL_OverwriteInput(const char* entry, int input, long long element, double value);
/* The same for a string input: text, blank-padded to the 40-byte field. */
int TW55CTL_OverwriteInputText(const char* entry, int input, long long element, const char* text);
/* After the call the routine writes value into arguments 8, 10 and 14;
 * enable 0 switches it off. */
int TW55CTL_WriteHostCells(const char* entry, int enable, long long value);
/* The faults of the routine apply only from the call after the next `calls`. */
int TW55CTL_DelayFaults(const char* entry, long long calls);
/* Calls of the routine since the last reset with call type callType
 * (0, 1, 2, 4, or any other value as received); -1 counts every call.
 * Negative for an entry point that is not this library's. */
long long TW55CTL_CallCount(const char* entry, int callType);
/* Copies the record of the routine's last call: 1 done, 0 no call since the
 * last reset, -1 not this library's entry point. */
int TW55CTL_LastCall(const char* entry, TW55CTL_CallRecord* record);

/* Whether the flashes keep their answers and give them again for bit-equal
 * arguments (answers.h): 1 keeps them (as after a reset), 0 evaluates every
 * call and drops those kept. Answers 0. */
int TW55CTL_KeepAnswers(int keep);
/* Calls of this library answered with a kept answer since the last reset. */
long long TW55CTL_AnswersGivenAgain(void);

/* The host's, not a test's: the components that the component arrays of
 * the calls from now on run over, `count` names in list order (letter case
 * ignored). `id` is the host's number for this list of names: the same names
 * always come with the same id, and a call with the current id changes
 * nothing. Answers 0, or -2 for a negative count or missing names. */
int TW55CTL_UseComponents(long long id, const char* const* names, long long count);

/* The host's, not a test's: a pass over the model's calls begins. Kind 0, a
 * residual pass: once its calls make a fit of a local model, the fits made
 * before it no longer answer; kind 1, a derivative pass: its
 * calls read the residual pass's fits and keep none of theirs; kind -1, the
 * pass ended: calls keep their fits again, beside the ones held. A residual
 * pass whose calls make no fit (each skipped, its inputs unmoved) reads the
 * latest residual pass's. Answers 1 for a residual pass while the library
 * holds such fits (every call of the pass must then be made: one skipped for
 * unmoved inputs would read the fit of another point), else 0; -2 for
 * another kind. TW55CTL_Reset goes back to no pass. */
int TW55CTL_BeginPass(int kind);

#ifdef __cplusplus
}
#endif
