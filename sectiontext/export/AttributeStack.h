// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The attribute states that exporters save when a group opens and take back
// when it closes: at most twelve are kept. Groups nested deeper are counted
// but not stored, so they close without a state (255) and every close still
// matches its open.

#include <array>
#include <cstddef>

namespace orvalin::text {

class AttributeStack {
public:
    static constexpr std::size_t maxDepth = 12;
    static constexpr int noState = 255;

    void push(int state) {
        if (depth_ < maxDepth)
            states_[depth_] = static_cast<unsigned char>(state & 0xFF);
        ++depth_;
    }
    // The state saved by the matching push; noState when none was kept.
    int pop() {
        if (depth_ == 0)
            return noState;
        --depth_;
        return depth_ < maxDepth ? states_[depth_] : noState;
    }
    std::size_t depth() const { return depth_; }

private:
    std::array<unsigned char, maxDepth> states_{};
    std::size_t depth_ = 0;
};

}  // namespace orvalin::text
