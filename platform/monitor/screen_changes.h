#pragma once

#include <string>
#include <string_view>

#include "platform/console/screen_renderer.h"

namespace platform {

// A kScreen payload: the cursor (row, column, shown) and the runs of cells that differ from
// `before` (all of them when there is no `before`), each run as its first cell's index, its
// length and the cells' character and attribute bytes.
std::string EncodeScreenChanges(const ScreenFrame* before, const ScreenFrame& after);

// Applies a kScreen payload to `frame`; false (and `frame` as it may have become) when the
// payload is malformed: short, a run past the screen's end, a cursor off the screen.
bool ApplyScreenChanges(std::string_view payload, ScreenFrame& frame);

}  // namespace platform
