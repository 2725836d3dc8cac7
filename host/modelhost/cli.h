// The modelhost command line:
//   modelhost describe TYPE [--components A,B,..] [--set NAME=VALUE]... [--json] [--library PATH] [--rounds N]
//   modelhost check TYPE [same options] [--fix NAME=VALUE]... [--pattern]
//   modelhost solve TYPE [same options] [--fix NAME=VALUE]... [--max-iterations N] [--tolerance T]
//                   [--start split|defaults]
// Exit status: 0 fine; 1 the check found differences, the assignments did
// not settle or the model was not solved; 2 bad input (usage, unknown type, a library that does not
// load, a factory that is missing or returns nothing, a bad --set, an unknown script); 3 out of
// memory, or output that did not reach its file.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace driver {

class ModelLibrary;

constexpr int kExitDifferences = 1;
constexpr int kExitUnsolved = 1;
constexpr int kExitBadInput = 2;
// Memory ran out: the message says what was being built and how large it was.
constexpr int kExitOutOfMemory = 3;
// A write, flush or close of standard output (or error) failed: what the
// run printed did not all reach its file (output.h).
constexpr int kExitOutputLost = 3;

// The model library built with the driver.
std::string DefaultLibrary();

// args without the program name.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with a model library already loaded: a run whose library is that
// one (by the path it was opened with) uses it instead of loading it again;
// it stays loaded. Tests run many cases on one load.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const ModelLibrary* loaded);

}  // namespace driver
