// A sink for the output channel that keeps each hand-over as one piece, so
// that tests see how the bytes arrived.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

struct RecordingSink {
    std::vector<std::string> calls;
    int attempts = 0;
    int refuse_from = std::numeric_limits<int>::max();

    static bool write(void* context, const char* bytes, std::size_t size) {
        auto& self = *static_cast<RecordingSink*>(context);
        if (self.attempts++ >= self.refuse_from) return false;
        self.calls.emplace_back(bytes, size);
        return true;
    }
    std::string all() const {
        std::string result;
        for (const std::string& call : calls) result += call;
        return result;
    }
};
