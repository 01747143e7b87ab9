#pragma once
// The creation parameters of a window: what PreCreateWindow of a frame or a view may change
// before its window is made.

#include <cstdint>
#include <string>

namespace kestrin {

struct CCreateParams {
    std::uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // 0: the framework's choice
    std::string title;
};

} // namespace kestrin
