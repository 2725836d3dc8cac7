// Loading a model library and finding a model type's exported factory.
#pragma once
#include <memory>
#include <string>
#include <vector>

class KZ_ModelType;

namespace driver {

using FactoryFunction = KZ_ModelType* (*)();

// The model types a library may export, by their export prefix.
const std::vector<std::string>& KnownTypes();
// The factory's exported name: "Factory" for ORVALEN, "<TYPE>Factory" otherwise.
std::string FactorySymbol(const std::string& type);

class ModelLibrary {
public:
    // Null with `error` set when the library does not load.
    static std::unique_ptr<ModelLibrary> Open(const std::string& path, std::string& error);
    ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    // Null with `error` set when the library has no factory for the type.
    FactoryFunction Factory(const std::string& type, std::string& error) const;
    // The known types whose factories this library exports.
    std::vector<std::string> ProvidedTypes() const;
    const std::string& Path() const { return m_path; }

private:
    ModelLibrary(void* handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    void* Symbol(const std::string& name) const;
    void* m_handle;
    std::string m_path;
};

// The object a factory made, released before its library is unloaded.
class Session {
public:
    Session(std::unique_ptr<ModelLibrary> library, KZ_ModelType* model)
        : m_library(std::move(library)), m_model(model) {}
    ~Session() { Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    KZ_ModelType& Model() { return *m_model; }
    // Releases the model and the flowsheet's globals, whose code lives in
    // the library, then unloads the library.
    void Close();

private:
    std::unique_ptr<ModelLibrary> m_library;
    KZ_ModelType* m_model;
};

}  // namespace driver
