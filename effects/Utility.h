#pragma once
// Map helpers for the manager's target sheet: a map of maps keyed by target, then by name.

// Works with any map type that has find/emplace/end (std::map, std::unordered_map).
class Utility {
public:
    Utility() = delete;

    // Adds the pair when `key` is absent; an existing value is kept.
    template <typename Map, typename K, typename V>
    static Map& TryAdd(Map& map, const K& key, const V& value) {
        if (map.find(key) == map.end()) map.emplace(key, value);
        return map;
    }

    // The inner map of `key` is made on first use and stays, even when it becomes empty.
    template <typename Map, typename K, typename K1, typename V>
    static bool NestedTryAdd(Map& map, const K& key, const K1& key1, const V& value) {
        auto outer = map.find(key);
        if (outer == map.end()) outer = map.emplace(key, typename Map::mapped_type{}).first;
        auto& inner = outer->second;
        if (inner.find(key1) != inner.end()) return false;
        inner.emplace(key1, value);
        return true;
    }

    template <typename Map, typename K, typename K1>
    static bool NestedContainsKey(const Map& map, const K& key, const K1& key1) {
        auto outer = map.find(key);
        if (outer == map.end()) return false;
        return outer->second.find(key1) != outer->second.end();
    }

    // `value1` becomes the value under key then key1, or the empty value when either is missing.
    template <typename Map, typename K, typename K1, typename V>
    static bool NestedTryGetValue(const Map& map, const K& key, const K1& key1, V& value1) {
        value1 = V{};
        auto outer = map.find(key);
        if (outer == map.end()) return false;
        auto inner = outer->second.find(key1);
        if (inner == outer->second.end()) return false;
        value1 = inner->second;
        return true;
    }
};
