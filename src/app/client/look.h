// The look the server's program asks of the client's lists and tabs (the kit's default tab style
// and list-header colours), applied to every list header and tab sheet the client shows.
//
// Tab style: 0 the desktop's own tabs; 2 flat tabs over a frameless sheet (Qt's document mode);
// others as 0.
// Header colours, nine values; a colour is the runtime's number 0xBBGGRR, -1 the desktop's own:
//   [0] 1 applies the colours, 0 keeps the desktop's
//   [1] the header's text
//   [2] the header's background          [3] its background while pressed (drawn as [2])
//   [4] the light edge of a header cell  [5] its dark edge
//   [6] the text of the sorted column (0: as [1])
//   [7] the header beyond the last column (drawn as [2])
//   [8] reserved, 0
#pragma once

#include <cstdint>
#include <vector>

namespace tarnuvo::client {

void apply_look(int tab_style, const std::vector<int32_t>& header_colours);

}  // namespace tarnuvo::client
