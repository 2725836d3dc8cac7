/*
 * Opens a library of models, finds a model type's exported factory by name and tears a session
 * down again. Factory and ProvidedTypes both go through FactorySymbol and Symbol, so they look for
 * the same exported names. The handle belongs to one ModelLibrary from a successful Open until its
 * destructor closes it.
 */
#include "host/drive/library.h"

#include "host/ruvuvu/containers.h"
#include "host/ruvuvu/dynamic_library.h"
#include "host/ruvuvu/model.h"


namespace driver {

const std::vector<std::string>& KnownTypes() {
    static const std::vector<std::string> types = {"ORVALEN",      "STRMSENSOR",    "PROPS_VAPOR",
                                                   "PROPS_LWE",    "PROPS_LIQUID",  "PROPS_FLASH3",
                                                   "PROPS_FLASH2W", "PROPS_FLASH2", "BLEND",
                                                   "ASSAY"};
    return types;
}

std::string FactorySymbol(const std::string& type) { return type == "ORVALEN" ? "Factory" : type + "Factory"; }

std::unique_ptr<ModelLibrary> ModelLibrary::Open(const std::string& path, std::string& error) {
    std::string why;
    void* handle = host::OpenLibrary(path, why);
    if (!handle) {
        error = "cannot load model library " + path + ": " + why;
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it. Since only this line
    // constructs one, m_handle is never null.
    return std::unique_ptr<ModelLibrary>(new ModelLibrary(handle, path));
}

ModelLibrary::~ModelLibrary() { host::CloseLibrary(m_handle); }

void* ModelLibrary::Symbol(const std::string& name) const {
    return host::LibrarySymbol(m_handle, name.c_str());
}

std::vector<std::string> ModelLibrary::ProvidedTypes() const {
    std::vector<std::string> out;
    for (const std::string& t : KnownTypes())
        if (Symbol(FactorySymbol(t))) out.push_back(t);
    return out;
}

FactoryFunction ModelLibrary::Factory(const std::string& type, std::string& error) const {
    const std::string symbol = FactorySymbol(type);
    if (void* f = Symbol(symbol)) {
        // A data symbol can carry the expected name, and calling it would be undefined, so only an
        // address in code becomes a factory.
        if (host::IsCode(f)) return reinterpret_cast<FactoryFunction>(f);
        error = m_path + " exports " + symbol + ", but not as a function: it is no factory of model type '" + type + "'";
        return nullptr;
    }
    std::string provided;
    for (const std::string& t : ProvidedTypes()) provided += (provided.empty() ? "" : ", ") + t;
    error = "unknown model type '" + type + "': " + m_path + " exports no " + symbol +
            (provided.empty() ? " (it provides no known model type)" : " (it provides: " + provided + ")");
    return nullptr;
}

void Session::Close() {
    // Release runs code that lives in the library, so it comes before m_library is reset. Nulling
    // m_model lets the destructor call Close again without a second Release.
    if (m_model) m_model->Release();
    m_model = nullptr;
    host::resetGlobals();
    m_library.reset();
}

}  // namespace driver
