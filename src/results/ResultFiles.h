#pragma once
// The output sheet and the front-tracking sheet.

#include <string>

#include "core/ModelState.h"
#include "core/RunSources.h"

namespace dorv {

// Forms both paths, creates both files and writes both headers. Returns an empty string on success.
// On failure it returns the message, leaves no file open and has changed no existing sheet.
std::string OpenResultFiles(ModelState& ms, const RunSources& src);

// One front record / one profile block at the current TotalTime; false when the write failed.
bool WriteFrontRow(ModelState& ms);
bool WriteProfile(ModelState& ms);

// One text record at the end of both sheets (the note of a run stopped as unsound).
bool WriteClosingNote(ModelState& ms, const std::string& text);

// Closes the output sheet, then the front-tracking sheet; false when either could not be completed.
bool CloseResultFiles(ModelState& ms);

}  // namespace dorv
