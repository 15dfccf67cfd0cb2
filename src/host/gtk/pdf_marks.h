#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QPDF;

namespace zudoze::host {

// The print document marks what the print engine leaves out of its PDF with
// fills no eye sees (alpha 1/255) whose colour names them: red plus green
// times 256 a number, blue the kind of mark. Links and the places links lead
// to (the engine writes no link annotations), and the end of each text block
// in document order (so the pages of views that printed parts of one
// document can be checked to fit together).
constexpr int kLinkMarkBlue = 0x4c;
constexpr int kPlaceMarkBlue = 0x54;
constexpr int kFlowMarkBlue = 0x5c;

struct MarkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in the page's own units, from its bottom left
};

struct PrintedMarks {
  std::map<size_t, std::vector<std::pair<size_t, MarkBox>>> links;  // by number: page index and area
  std::map<size_t, std::pair<size_t, MarkBox>> places;              // by number: the first page and area
  std::vector<std::vector<size_t>> flow;                            // by page: the text blocks ending on it
};

// Follows the drawing of every page of `pdf` and collects the marks.
PrintedMarks find_marks(QPDF& pdf);

// True when the pages hold the text blocks' ends once each and in order: a
// block's end on a page's edge may show on both pages.
bool flow_in_order(const PrintedMarks& marks);

// Adds a link annotation over each marked link; `links[n]` is where link n
// leads: a web or mail address, or "#" and the number of a place. Answers how
// many were added.
size_t add_marked_links(QPDF& pdf, const PrintedMarks& marks, const std::vector<std::string>& links);

}  // namespace zudoze::host
