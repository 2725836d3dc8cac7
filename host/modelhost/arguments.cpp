#include "host/modelhost/arguments.h"

#include <algorithm>
#include <iterator>

#include "host/drive/near_name.h"

namespace driver {
namespace {

const char* const kSubcommands[] = {"describe", "check", "solve", "script"};

}  // namespace

// "a, b and c": `last` joins the last two.
std::string Listed(const std::vector<std::string>& items, const std::string& last) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : i + 1 < items.size() ? ", " : last) + items[i];
    return text;
}

// Before the parser: no arguments, or a first word that is no subcommand.
std::string SubcommandError(const std::vector<std::string>& args) {
    const std::string known = "describe, check, solve or script";
    if (args.empty()) return "a subcommand is required: " + known + " (--help for usage)";
    const std::string& first = args.front();
    if (first.empty() || first.front() != '-') {
        for (const char* name : kSubcommands)
            if (first == name) return {};
        return "unknown subcommand '" + first + "': " + known;
    }
    return {};
}

// The parser's message on one line, the way to the usage after it.
std::string ParserError(const CLI::ParseError& e) {
    std::string message = e.what();
    for (char& c : message)
        if (c == '\n') c = ' ';
    return message + " (--help for usage)";
}

// The long options of the subcommands that take a value: "--components".
std::set<std::string> ValuedOptions(const std::vector<CLI::App*>& subs) {
    std::set<std::string> valued;
    for (const CLI::App* sub : subs)
        for (const CLI::Option* option : sub->get_options())
            if (option->get_type_size() != 0)
                for (const std::string& name : option->get_lnames()) valued.insert("--" + name);
    return valued;
}

// "--json= ...": a flag given a value the parser cannot read as true or
// false (it would leave an empty one behind as an argument of its own).
// Arguments after `--` are no options.
std::string FlagValueError(const std::vector<std::string>& args, const std::vector<CLI::App*>& subs) {
    std::set<std::string> flags;
    for (const CLI::App* sub : subs)
        for (const CLI::Option* option : sub->get_options())
            if (option->get_expected_max() == 0)
                for (const std::string& name : option->get_lnames()) flags.insert("--" + name);
    for (const std::string& a : args) {
        if (a == "--") break;
        const std::size_t equals = a.find('=');
        bool read = false;
        if (equals == std::string::npos || !flags.count(a.substr(0, equals)) ||
            CLI::detail::lexical_cast(a.substr(equals + 1), read))
            continue;
        const std::string flag = a.substr(0, equals);
        return flag + " takes no value, and '" + a.substr(equals + 1) + "' is not true or false: give " + flag +
               " alone";
    }
    return {};
}

// `--NAME=` as `--NAME ''` for an option that takes a value: an empty value
// given either way is the same value (the parser would take the next
// argument for it). Arguments after `--` are no options, and stay as they
// are.
std::vector<std::string> EmptyValuesSplit(const std::vector<std::string>& args, const std::set<std::string>& valued) {
    std::vector<std::string> split;
    bool options = true;
    for (const std::string& a : args) {
        options = options && a != "--";
        if (options && !a.empty() && a.back() == '=' && valued.count(a.substr(0, a.size() - 1))) {
            split.push_back(a.substr(0, a.size() - 1));
            split.emplace_back();
        } else {
            split.push_back(a);
        }
    }
    return split;
}

namespace {

// "; did you mean --components?" for each argument that looks like an
// option of the subcommand misspelled.
std::string NearOptions(const CLI::App& chosen, const std::vector<std::string>& extras) {
    std::vector<std::string> options;
    for (const CLI::Option* o : chosen.get_options())
        for (const std::string& name : o->get_lnames()) options.push_back("--" + name);
    std::vector<std::string> near;
    for (const std::string& e : extras)
        if (e.rfind("--", 0) == 0)
            if (std::string n = NearName(e.substr(0, e.find('=')), options); !n.empty()) near.push_back(n);
    std::string said;
    for (const std::string& n : near) said += (said.empty() ? "; did you mean " : " or ") + n;
    return said.empty() ? said : said + "?";
}

// The option of `sub` of that long name ("--fix"), or null.
const CLI::Option* LongOption(const CLI::App& sub, const std::string& name) {
    for (const CLI::Option* option : sub.get_options())
        for (const std::string& n : option->get_lnames())
            if ("--" + n == name) return option;
    return nullptr;
}

// An option of other subcommands given to this one, as often as it is
// given, and the value it was first given.
struct ForeignOption {
    std::string name;
    std::string value;
    bool valued = false;
    int count = 0;
};

// What to give this subcommand instead of another's option: describe fixes
// a member by two values of --set; what only solve takes has no use where
// nothing is solved.
std::string Instead(const ForeignOption& f, const std::string& chosen, const std::string& owners) {
    if (f.name == "--fix" && chosen == "describe") {
        const std::size_t eq = f.value.find('=');
        if (eq == std::string::npos || eq == 0) return "; describe takes --set NAME=VALUE --set NAME.SPEC=FIXED";
        return "; describe takes --set " + f.value + " --set " + f.value.substr(0, eq) + ".SPEC=FIXED";
    }
    if (owners == "solve") return "; " + chosen + " does not solve";
    return {};
}

// "--fix is an option of check and solve only, not of describe (given 3
// times); describe takes --set T=3 --set T.SPEC=FIXED"
std::string ForeignText(const ForeignOption& f, const CLI::App& chosen, const std::vector<CLI::App*>& subs) {
    std::vector<std::string> names;
    for (const CLI::App* sub : subs)
        if (LongOption(*sub, f.name)) names.push_back(sub->get_name());
    const std::string owners = Listed(names, " and ");
    return f.name + " is an option of " + owners + " only, not of " + chosen.get_name() +
           (f.count > 1 ? " (given " + std::to_string(f.count) + " times)" : "") + Instead(f, chosen.get_name(), owners);
}

// Takes out of `extras` every option another subcommand has (with the
// value after it, where it takes one) and says of each, once, what to give
// instead.
std::string ForeignOptions(std::vector<std::string>& extras, const CLI::App& chosen, const std::vector<CLI::App*>& subs) {
    std::vector<ForeignOption> found;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        const std::string& e = extras[i];
        const std::string name = e.substr(0, e.find('='));
        const CLI::Option* option = nullptr;
        if (e.rfind("--", 0) == 0 && !LongOption(chosen, name))
            for (const CLI::App* sub : subs)
                if (!option) option = LongOption(*sub, name);
        if (!option) {
            rest.push_back(e);
            continue;
        }
        auto at = std::find_if(found.begin(), found.end(), [&](const ForeignOption& f) { return f.name == name; });
        if (at == found.end()) {
            found.push_back(ForeignOption{name, {}, option->get_type_size() != 0, 0});
            at = std::prev(found.end());
        }
        std::string value = name.size() < e.size() ? e.substr(name.size() + 1) : std::string();
        if (at->valued && value.empty() && i + 1 < extras.size() && extras[i + 1].rfind("--", 0) != 0)
            value = extras[++i];
        if (at->count++ == 0) at->value = value;
    }
    extras = rest;
    std::string text;
    for (const ForeignOption& f : found) text += (text.empty() ? "" : "; ") + ForeignText(f, chosen, subs);
    return text;
}

// The arguments as given, the first few of a long list.
std::string ArgumentList(const std::vector<std::string>& args) {
    constexpr std::size_t kMostEchoed = 8;
    std::string list;
    for (std::size_t i = 0; i < args.size() && i < kMostEchoed; ++i) list += (i == 0 ? "" : " ") + args[i];
    if (args.size() > kMostEchoed) list += " and " + std::to_string(args.size() - kMostEchoed) + " more";
    return list;
}

}  // namespace

// Arguments no option took, in the order given: the options of other
// subcommands by what to give instead, the others by name. The parser keeps
// a `--` that ended the options among them: it is no argument.
std::string ExtrasError(const CLI::App& app, const CLI::App& chosen, const std::vector<CLI::App*>& subs) {
    std::vector<std::string> extras = app.remaining();
    const std::vector<std::string> more = chosen.remaining();
    extras.insert(extras.end(), more.begin(), more.end());
    if (const auto end = std::find(extras.begin(), extras.end(), "--"); end != extras.end()) extras.erase(end);
    if (extras.empty()) return {};
    std::string message = ForeignOptions(extras, chosen, subs);
    if (!extras.empty())
        message += (message.empty() ? "" : "; ") + std::string(extras.size() == 1 ? "an argument" : "arguments") +
                   " not expected: " + ArgumentList(extras) + NearOptions(chosen, extras);
    return message + " (--help for usage)";
}

}  // namespace driver
