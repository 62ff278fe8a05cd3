#pragma once
// List and colour helpers of the effect library.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Gradient.h"

class Extention {
public:
    Extention() = delete;

    // Removes the first entry equal to `element` by moving the last entry into its place, so
    // nothing behind it shifts. Answers the index it had, or -1 (list unchanged).
    template <typename T>
    static int32_t ToBackRemove(std::vector<T>& list, const T& element) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == element) {
                if (i + 1 != list.size()) list[i] = std::move(list.back());
                list.pop_back();
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }

    // Same by index; an index outside the list raises std::out_of_range.
    template <typename T>
    static T ToBackRemoveAt(std::vector<T>& list, int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= list.size()) {
            throw std::out_of_range(
                "Index was out of range. Must be non-negative and less than the size of the "
                "collection. (index " +
                std::to_string(index) + ", count " + std::to_string(list.size()) + ")");
        }
        T kept = std::move(list[static_cast<size_t>(index)]);
        if (static_cast<size_t>(index) + 1 != list.size()) {
            list[static_cast<size_t>(index)] = std::move(list.back());
        }
        list.pop_back();
        return kept;
    }

    // Rescales all four channels so that the colour's luma (BT.601 weights) equals
    // `brightness`. Black has no luma to rescale and stays black.
    static engine::Color NormalizeTo(const engine::Color& color, float brightness);

    // Replaces the colour of colour key `index` (its time stays) with the global effect colour
    // of the registered GlobalEffectConfig; `color` is written only when none is registered.
    // A bad index raises std::out_of_range.
    static engine::Gradient& ModifyColorKey(engine::Gradient& gradient, int32_t index,
                                            const engine::Color& color);
};
