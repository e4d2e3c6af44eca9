// File_Conversion: copies a data file from an earlier record layout into a new file of the
// current layout under a small progress window, then puts the new file in the old one's place.
//
// The window ("File Conversion - <label>") shows the records processed as a bar and as
// "Records processed n of total". The copy runs in its own event loop on the window's timer,
// about 50 ms of work per tick, so the window stays responsive; the new file is written in
// transactions of 1000 records. Closing the window cancels the copy: nothing is swapped, the
// old file stays as it was, and "The conversion of X was cancelled; ..." tells the user that the
// program cannot open it until it is converted at the next start (the program does not start).
//
// On success the old file lives on as "<name>$<layout, 3 digits>.isam" (a free name
// "<name>$003-2.isam", ... when an earlier kept file has that one) and the closing message
// "File: X|Records converted: N" (caption "Conversion Completed") also tells the records left
// out for their primary number 0, the texts cut to fit (whole in the kept file) and the kept
// file's name. Every failure shows "Conversion impossible!|Error: ...|Error File: ..." and
// removes the new file; the old file stays as it was.
#pragma once

#include <atomic>
#include <cstdint>

#include "import/convert_files.h"
#include "platform/storage/conversion.h"

namespace tarnuvo::import {

// At most this many records are copied per tick of the window's timer (0: as many as about 50 ms
// allow): tests that watch the copy at a given record set it, so that what the window shows does
// not depend on the machine's speed.
inline std::atomic<int> g_records_per_tick{0};

// `version`: the 1-based position of the old file's layout in file.versions; `old` is that file,
// open and held. Answers 0 when the file was converted and swapped, 1 otherwise; leaves
// Response_Code at completed (1) or cancelled (2).
uint8_t File_Conversion(FileUnderConversion& file, int version, storage::ConversionSource& old);

}  // namespace tarnuvo::import
