// The command line's words where the parser's own would not help: a
// missing or unknown subcommand, a flag given a value, an empty value
// written `--NAME=`, and the arguments no option took, named with what to
// give instead.
#pragma once
#include <CLI/CLI.hpp>
#include <set>
#include <string>
#include <vector>

namespace driver {

// "a, b and c": `last` joins the last two.
std::string Listed(const std::vector<std::string>& items, const std::string& last);

// Before the parser: no arguments, or a first word that is no subcommand.
std::string SubcommandError(const std::vector<std::string>& args);

// The parser's message on one line, the way to the usage after it.
std::string ParserError(const CLI::ParseError& e);

// The long options of the subcommands that take a value: "--components".
std::set<std::string> ValuedOptions(const std::vector<CLI::App*>& subs);

// "--json= ...": a flag given a value the parser cannot read as true or
// false. Arguments after `--` are no options.
std::string FlagValueError(const std::vector<std::string>& args, const std::vector<CLI::App*>& subs);

// `--NAME=` as `--NAME ''` for an option that takes a value.
std::vector<std::string> EmptyValuesSplit(const std::vector<std::string>& args, const std::set<std::string>& valued);

// Arguments no option took, in the order given: the options of other
// subcommands by what to give instead, the others by name.
std::string ExtrasError(const CLI::App& app, const CLI::App& chosen, const std::vector<CLI::App*>& subs);

}  // namespace driver
