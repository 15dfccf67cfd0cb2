#pragma once

#include <string>
#include <vector>

class QPDF;

namespace zudoze::host {

// The print engine writes no link annotations. The document marks each link
// and each place a link leads to with a fill no eye sees (alpha 1/255) whose
// colour names it: red plus green times 256 its number, blue its kind. The
// printed pages are searched for those fills and each link's become a link
// annotation over the same area. `links[n]` is what link n leads to: a web or
// mail address, or "#" and the number of a place in the document.
constexpr int kLinkMarkBlue = 0x4c;
constexpr int kPlaceMarkBlue = 0x54;

// Adds the links found on the pages of `pdf`; returns how many were added.
size_t add_marked_links(QPDF& pdf, const std::vector<std::string>& links);

}  // namespace zudoze::host
