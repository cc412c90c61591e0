#pragma once

#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

/** Thrown when a model name is not registered in the store. */
class DataModelNotFound : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Thrown when a registered model is asked for as a type it is not. */
class DataModelTypeMismatch : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Finds the application's data models by name.

    Holds non-owning pointers only: the application object owns every model and registers it here
    during start-up, before any model looks another one up. After start-up the map is only read, so
    lookups from other threads need no lock.

    Each model type names itself with a static `storeName` (for example "Bars" for the beats model),
    so callers write `store.get<BeatsDataModel>()` and never spell the name themselves.
*/
class DataModelStore
{
public:
    DataModelStore() = default;

    /** Registers a model under a name; a name that is already present is replaced. */
    template <typename T>
    void RegisterDataModel (const std::string& name, T* model)
    {
        entries[name] = Entry { static_cast<void*> (model), std::type_index (typeid (T)) };
    }

    /** Removes a name; throws DataModelNotFound when it is not registered. */
    void UnregisterDataModel (const std::string& name);

    /** The model registered under the name. Throws DataModelNotFound for a missing name and
        DataModelTypeMismatch when the model registered there is not a T.
    */
    template <typename T>
    T* Get (const std::string& name) const
    {
        const auto& entry = find (name);
        if (entry.type != std::type_index (typeid (T)))
            throw DataModelTypeMismatch ("DataModelStore::Get: data model \"" + name + "\" is not a " + typeid (T).name());
        return static_cast<T*> (entry.model);
    }

    /** The model of a type that names itself with a static `storeName`. */
    template <typename T>
    T& get() const
    {
        return *Get<T> (T::storeName);
    }

    /** The model of a type that names itself with a static `storeName`, or nullptr when nothing is
        registered under that name (a model of another type there still throws DataModelTypeMismatch).
    */
    template <typename T>
    T* tryGet() const
    {
        return contains (T::storeName) ? Get<T> (T::storeName) : nullptr;
    }

    /** Registers a model of a type that names itself with a static `storeName`. */
    template <typename T>
    void add (T& model)
    {
        RegisterDataModel<T> (T::storeName, &model);
    }

    bool contains (const std::string& name) const { return entries.find (name) != entries.end(); }
    size_t size() const noexcept { return entries.size(); }

    static constexpr const char* notFoundMessage = "DataModelStore::Get: data model name was not found.";
    static constexpr const char* notFoundOnRemoveMessage = "DataModelStore::UnregisterDataModel model not found";

private:
    struct Entry
    {
        void* model = nullptr;
        std::type_index type = std::type_index (typeid (void));
    };

    const Entry& find (const std::string& name) const;

    std::unordered_map<std::string, Entry> entries;
};
