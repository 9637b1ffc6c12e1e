// Replacing the contents of a user's file at once: the new contents go to a temporary file
// beside it, which is made durable and renamed over the file, so that a crash at any point
// leaves either the old contents or the new ones.
//
// The file stays the user's as they have it: its mode, owner and group carry over, a symbolic
// link is followed and the file it leads to is written (the link stays a link), and anything
// that is not a regular file (a directory, a FIFO, a device) is refused rather than replaced.
// A temporary file left behind by a save that was killed is removed by the next save.
#pragma once
#include <functional>
#include <string>

#include "pro.hpp"

// Writes the contents piece by piece through the sink it is given; false when the sink
// failed or the contents could not be made.
using contents_writer = std::function<bool(const std::function<bool(const std::string &)> &)>;

// false with a message naming `path` and the reason when nothing was replaced.
bool replace_file(const std::string &path, const contents_writer &write, qstring *error);
