// The text notation of emitted equations, as row files pin them and
// `describe --json` shows them: one text per token in prefix order and, for
// a procedure call, its class, mode, call site, flag and bound arguments.
//
//   [n]        an operator by its code ([20] minus, [44] sigma, [0] end of list)
//   VF X(A)    a variable by its name as seen from the model that emitted it
//              (PVAP(1).T for a sub-model's member, IN_F.Z(A) for a port's)
//   1.0 1e-05  a real constant, always with a point or an exponent
//   1          an integer constant
//   #2         a loop index at its current value
//   str:TEXT   a text operand or constant (str:"A B" when it holds blanks);
//              procedure constants also as int:1 and real:0.5
#pragma once
#include <string>
#include <typeinfo>
#include <vector>

#include "host/drive/walks.h"
#include "host/ruvuvu/model.h"
#include "host/ruvuvu/procedure.h"

namespace driver {

// A variable's name as seen from `at`: its full name without at's own path.
std::string MemberText(const KZ_VarParam& var, const KZ_ModelType& at);
std::vector<std::string> TokenTexts(const std::vector<KZ_Token>& tokens, const KZ_ModelType& at);
std::string ConstantText(const ConstProcValue& value);

// A class's name as its source writes it, e.g. "KZ_Global<KZ_PROPERTYMODE>".
std::string DemangledName(const std::type_info& type);

// The procedure class of an object, e.g. "KZProc_PMOLWEIGHT".
std::string ProcedureClassName(const KZ_ProcedureType& proc);

// One procedure call as registered: the name (without its "[n]"), the group
// offset from the model's group base, what the wrapper was made with and
// everything it bound, in binding order.
struct CallText {
    std::string name;
    int group = 0;
    std::string className;
    int mode = 0;
    int callSite = 0;
    int flag = 0;
    std::vector<std::string> operands;
};
CallText DescribeCall(const PatternItem& call, const KZ_ModelType& at, int groupBase);

// "proc NAME GROUP CLASS MODE SITE FLAG : OPERANDS" and "eq NAME GROUP : TOKENS".
std::string CallLine(const CallText& call);
std::string EquationLine(const KZ_EquationType& eq, const KZ_ModelType& at, int groupBase);

// The comparable form of one token text: operators and loop indices as
// written, names in upper case, numbers by kind and value (a real as the
// shortest text of its double), texts as given without their quotes. Two
// texts name the same token when their forms are equal.
std::string NormalToken(const std::string& text);

}  // namespace driver
