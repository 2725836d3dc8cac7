// The form sheets and the index of the model's resources, both XML text with
// CR LF line ends.
#include <string>

#include "resources/generator/model_data.h"
#include "resources/generator/resources.h"

namespace resgen {
namespace {
constexpr const char* kCrLf = "\r\n";

// The paths T and P give "( NAME = T  OR NAME = P)": the opening text already names the first
// path, so the joining text starts with the second.
std::string Query(const std::vector<std::string>& paths) {
    std::string q = "( NAME = ";
    for (std::size_t i = 0; i < paths.size(); ++i) q += (i ? "  OR NAME = " : "") + paths[i];
    return q + ")";
}

std::string Bool(bool b) { return b ? "true" : "false"; }
}  // namespace

std::string Stylesheets(const ModelTables& tables, Problems& problems) {
    const std::vector<Sheet> sheets = Sheets(tables, problems);
    // Tests the whole list, so a problem noted by an earlier call with the same list also yields
    // an empty text here.
    if (!problems.empty()) return {};
    std::string xml;
    auto line = [&xml](const std::string& text) { xml += text + kCrLf; };
    line("<?xml version=\"1.0\" ?>");
    line("<Stylesheets xmlns=\"urn:vrnsheets\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    line("             xsi:schemaLocation=\"urn:vrnsheets ssheet.xsd\">");
    int id = 0;
    for (const Sheet& sheet : sheets) {
        // One number ties a sheet's entries together: it is the DefaultMode value and part of each
        // key, as in "Mode-8\ColCount" for a variable sheet.
        const std::string mode = sheet.variables ? "8" : "10";
        // Names and paths are written unescaped, here and in the entries below, so they must hold
        // no quotes, "<" or "&".
        line("  <Stylesheet Id=\"SHEET_" + std::to_string(++id) + "\" Mode=\"" +
             (sheet.variables ? "EOG_VARIABLE_VRN" : "EOG_PARAM_VRN") + "\" Type=\"" +
             (sheet.variables ? "VARIABLE" : "PARAMETER") + "\" Default=\"" + Bool(sheet.isDefault) + "\" View=\"" +
             sheet.view + "\"");
        line(std::string("    Name=\"") + sheet.name + "\" Crc32=\"0\" Autosave=\"true\">");
        const std::pair<const char*, std::string> entries[] = {
            {"ColCount", sheet.variables ? "27" : "7"},
            {"DefaultMode", mode},
            {"QueryString", Query(sheet.paths)},
        };
        for (const auto& [key, value] : entries) {
            line("    <Entry>");
            line("     <Key>Mode-" + mode + "\\" + key + "</Key>");
            line("     <Value>" + value + "</Value>");
            line("    </Entry>");
        }
        line("  </Stylesheet>");
    }
    line("</Stylesheets>");
    return xml;
}

std::string ContentIndex() {
    const std::string id = ResourceName();
    std::string xml;
    auto line = [&xml](const std::string& text) { xml += text + kCrLf; };
    line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line("<RUVUvuDLLRscContent>");
    line(std::string("  <Model Name=\"") + kModelName + "\">");
    // Each kind serves as both entry name and resource section, and the two entries share one id,
    // the upper-case resource name, while the Model element keeps the mixed-case name.
    for (const char* kind : {"QRD", "STYLESHEET"})
        line(std::string("    <Entry Name=\"") + kind + "\" ResSection=\"" + kind + "\" ResID=\"" + id + "\"/>");
    line("  </Model>");
    line("</RUVUvuDLLRscContent>");
    return xml;
}

}  // namespace resgen
