#pragma once
// Keeps the engine log's lines while it lives, for tests that check what was logged.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Debug.h"

namespace voltwing::testing {

struct LogCapture {
    LogCapture() { engine::Debug::AddSink(lines); }
    ~LogCapture() { engine::Debug::RemoveSink(lines); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Lines holding `text`.
    std::size_t Count(std::string_view text) const {
        std::size_t n = 0;
        for (const auto& line : lines->Lines()) n += line.text.find(text) != std::string::npos;
        return n;
    }
    std::shared_ptr<engine::MemoryLogSink> lines = std::make_shared<engine::MemoryLogSink>();
};

}  // namespace voltwing::testing
