// The data-changed flag: set by the file and relation managers after every successful write to a
// data file, cleared only by the backup kit, which skips its end-of-program backup while it is 0.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnuvo {

// 0 at start; the managers only ever store 1 into it.
extern std::atomic<uint8_t> DataChangedFlag;

}  // namespace tarnuvo
