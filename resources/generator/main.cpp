// Writes the library's resources and the resource script that embeds them:
//   orvalen_resgen OUTPUT_DIR
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "resources/generator/model_data.h"
#include "resources/generator/resources.h"

namespace {

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that point is
    // still reported.
    out.close();
    if (!out) std::fprintf(stderr, "orvalen_resgen: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

std::string Text(const resgen::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvalen_resgen OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string name = resgen::ResourceName();
    const resgen::ModelTables& tables = resgen::BuiltTables();
    resgen::Problems problems;
    // All contents are built in memory before the first file is written. The builders given the
    // problems list fill it while this table is initialised, so the list may be read only after
    // it.
    const struct {
        std::string file;
        std::string content;
    } outputs[] = {
        {name + ".qrd", Text(resgen::BlockDefinition(tables, problems))},
        {name + ".stylesheet.xml", resgen::Stylesheets(tables, problems)},
        {"CONTENT.xml", resgen::ContentIndex()},
        {"version.bin", Text(resgen::VersionBlock())},
        {std::string(resgen::kModelName) + ".rc", resgen::ResourceScript(dir)},
    };
    // Resources that name what the model does not have are not written. A
    // path on two sheets is one problem.
    std::set<std::string> told;
    // The set only keeps repeated messages from being printed; the test below looks at the full
    // list.
    for (const std::string& problem : problems)
        if (told.insert(problem).second) std::fprintf(stderr, "orvalen_resgen: %s\n", problem.c_str());
    if (!problems.empty()) return 1;
    for (const auto& output : outputs) {
        // Empty content counts as a failed build. Files written earlier in the loop stay in place,
        // so a failing exit code can leave a partial set in the directory.
        if (output.content.empty()) {
            std::fprintf(stderr, "orvalen_resgen: could not build %s\n", output.file.c_str());
            return 1;
        }
        if (!WriteFile(dir + "/" + output.file, output.content)) return 1;
    }
    return 0;
}
