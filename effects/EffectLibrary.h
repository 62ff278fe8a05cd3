#pragma once
// Effect templates by name, authored in the scene.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "effects/Effect.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace EffectControl {

// A map from text to value that keeps its authoring order, as the scene stores it.
template <typename V>
class SerializableDictionary {
public:
    using Entry = std::pair<std::string, V>;

    // Adds or replaces; a replaced entry keeps its place in the order.
    void Set(const std::string& key, V value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            entries_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
    }
    bool ContainsKey(const std::string& key) const { return index_.count(key) != 0; }
    // The value under `key`, or null when there is no entry.
    const V* Find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out.push_back(e.first);
        return out;
    }
    std::vector<V> Values() const {
        std::vector<V> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out.push_back(e.second);
        return out;
    }
    size_t size() const noexcept { return entries_.size(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

class StringEffectDictionary : public SerializableDictionary<engine::Ref<Effect>> {
public:
    StringEffectDictionary() = default;
};

class EffectLibrary : public engine::Behaviour {
public:
    // The template stored under `name`, or null with a log line (unknown name, or an entry
    // without a live template).
    Effect* GetEffectGameObject(const std::string& name) const;

    StringEffectDictionary library;
};

}  // namespace EffectControl
