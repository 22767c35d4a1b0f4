// The output names of a batch: two inputs never write the same name. The result's extension is
// known only once a file is analysed, so which inputs take a name of their own is decided from
// the list before the run, the same for any number of workers: in list order, an input whose
// stem (the name without its last extension) an earlier input of the list has writes
// "<stem>-<ext>.<result ext>" ("chelsea.jpg" after "chelsea.png": "chelsea-jpg.avif"; a copy
// of it, "chelsea-jpg.jpg"). Stems are compared byte for byte, as Linux file systems compare
// names; on a volume that ignores letter case ("Chelsea.png", "chelsea.jpg") the placement
// refuses to replace a file the run has written (batch_output.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// "chelsea.jpg" -> "chelsea"; a name without a dot is its own stem.
std::string_view BatchStem(std::string_view fileName);

// For each name of the list, the first earlier name with the same stem; empty when none.
std::vector<std::string> EarlierSameStem(const std::vector<std::string>& fileNames);

// The name an input writes with `extension` (with its dot): "<stem><extension>", or renamed
// "<stem>-<ext><extension>" (the input's extension without its dot).
std::string BatchOutputName(std::string_view fileName, std::string_view extension, bool renamed);

}  // namespace pelmora
