/*
 * Storage for the data-changed flag, zero when the program starts.
 */
#include "platform/data/data_changed.h"

namespace tarnuvo {

std::atomic<uint8_t> DataChangedFlag{0};

}  // namespace tarnuvo
