// The functions .eh_frame describes: the address range of every frame description entry,
// read with elfutils' libdw.
#pragma once
#include <string>
#include <vector>

#include "loader/elf32_image.hpp"

namespace elf32 {

// The ranges of the entries covering the executable sections of `img`, in address order,
// none overlapping. False with *warning set when the file's frame information cannot be read
// (the ranges found until then are kept); a file without it gives no ranges and true.
bool read_frames(const image &img, std::vector<frame_range> *out, std::string *warning);

}  // namespace elf32
