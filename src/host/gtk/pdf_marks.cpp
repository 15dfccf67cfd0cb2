/*
 * Finds the almost transparent coloured fills in a printed PDF and turns those naming links into
 * link annotations. find_marks runs a MarkFinder over the content stream of each page, and a
 * finder starts another for a form drawn there, all writing into one PrintedMarks. That result
 * then goes to flow_in_order, which checks that the numbered flow marks run on from page to page,
 * and to add_marked_links, which writes the annotations. The result holds page indexes, so the
 * document given to add_marked_links must still have the pages in the order find_marks saw.
 */
#include "host/gtk/pdf_marks.h"

// Only the standard smart pointers in the PDF library's interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zudoze::host {

namespace {

using Matrix = std::array<double, 6>;  // a b c d e f, as the cm operator takes it

// The order matters: a shift by 10 along x and then a doubling gives {2, 0, 0, 2, 20, 0}, while
// the doubling first would leave the shift at 10.
Matrix times(const Matrix& m, const Matrix& n) {  // m applied first, then n
  return {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
          m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

using Box = MarkBox;
using Found = PrintedMarks;

struct Mark {
  int kind = 0;  // its blue
  size_t number = 0;
};

// A channel that holds a whole number of 255ths, as written with the
// precision the engine writes colours in.
std::optional<int> channel(double v) {
  const double scaled = v * 255;
  const double whole = std::round(scaled);
  // The tolerance of a quarter step accepts a rounded decimal: 0.298 gives 75.99 and is read as
  // 76, while 0.3 gives 76.5 and is refused.
  if (whole < 0 || whole > 255 || std::fabs(scaled - whole) > 0.25) return std::nullopt;
  return static_cast<int>(whole);
}

// Both alpha and blue must match, so ordinary drawing is passed over. With alpha 0.0039, red
// 44/255, green 1/255 and blue 76/255 the result is link number 44 + 1 * 256 = 300. Two channels
// carry the number, so it can't exceed 65535.
std::optional<Mark> mark_of(const std::array<double, 3>& rgb, double alpha) {
  if (alpha <= 0.5 / 255 || alpha >= 1.5 / 255) return std::nullopt;
  auto r = channel(rgb[0]), g = channel(rgb[1]), b = channel(rgb[2]);
  if (!r || !g || !b || (*b != kLinkMarkBlue && *b != kPlaceMarkBlue && *b != kFlowMarkBlue)) return std::nullopt;
  return Mark{*b, static_cast<size_t>(*r) + static_cast<size_t>(*g) * 256};
}

// An operand as far as the marks need it: a number, a name, or anything else.
struct Operand {
  enum Kind { kNumber, kName, kOther } kind = kOther;
  double number = 0;
  std::string name;
};

// Follows a page's drawing far enough to see where the marked fills land:
// the transformation and fill colour and alpha through saves and restores,
// rectangles and fills, and forms drawn from the page. It reads the content
// stream's tokens as they come rather than building an object for each:
// a long document's pages hold millions of them.
class MarkFinder {
 public:
  MarkFinder(Found& found, size_t page, QPDFObjectHandle resources, Matrix ctm, int depth)
      : found_(found), page_(page), resources_(std::move(resources)), depth_(depth) {
    state_.ctm = ctm;
  }

  // Operands pile up until an operator word arrives, which uses them and clears them. A bad token
  // ends the reading just as the end of the data does, and marks recorded up to then stay.
  void read(Buffer& content) {
    auto input = std::make_shared<BufferInputSource>("content", &content);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    int nesting = 0;  // inside an array or a dictionary operand
    while (true) {
      const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
      const auto type = token.getType();
      if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad) break;
      if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) {
        // A whole array or dictionary counts as one operand of no use here, so the operand counts
        // checked later still hold. Its contents are skipped, whatever the nesting.
        if (nesting++ == 0) operands_.push_back(Operand{});
        continue;
      }
      if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) {
        // A closing bracket without an opening one must not take the depth below zero, or later
        // operands would be misjudged.
        if (nesting > 0) --nesting;
        continue;
      }
      if (nesting > 0) continue;
      switch (type) {
        case QPDFTokenizer::tt_integer:
        case QPDFTokenizer::tt_real:
          operands_.push_back(Operand{Operand::kNumber, std::strtod(token.getValue().c_str(), nullptr), {}});
          break;
        case QPDFTokenizer::tt_name:
          operands_.push_back(Operand{Operand::kName, 0, token.getValue()});
          break;
        case QPDFTokenizer::tt_word:
          // Longer words can't be operators. The operands are cleared after the call even for a
          // word that run ignores, so they can't leak into the next operator.
          if (token.getValue().size() <= 3) run(token.getValue());
          operands_.clear();
          // An inline image's data follows its ID operator unquoted.
          if (token.getValue() == "ID") tokenizer.expectInlineImage(input);
          break;
        default:
          operands_.push_back(Operand{});
      }
    }
  }

 private:
  // The part of the drawing state that q saves and Q restores. An empty fill means that the
  // current colour can't be a mark, as at the start or after a grey or CMYK colour. The path isn't
  // part of it.
  struct State {
    Matrix ctm{1, 0, 0, 1, 0, 0};
    std::optional<std::array<double, 3>> fill;
    double alpha = 1;
  };

  // Succeeds only for exactly n operands that are all numbers. On failure out may be partly
  // written, so callers use it only after true.
  bool numbers(size_t n, double* out) {
    if (operands_.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (operands_[i].kind != Operand::kNumber) return false;
      out[i] = operands_[i].number;
    }
    return true;
  }

  // Operators are one to three characters.
  static constexpr uint32_t code(std::string_view op) {
    // Packs the characters into one integer so that a switch can choose by operator: "rg" becomes
    // 0x7267. Up to four characters fit without loss.
    uint32_t c = 0;
    for (char ch : op) c = c << 8 | static_cast<unsigned char>(ch);
    return c;
  }

  void run(std::string_view word) {
    double v[6];
    switch (code(word)) {
      case code("q"):
        saved_.push_back(state_);
        break;
      case code("Q"):
        // A Q without a matching q is ignored and leaves the state as it is.
        if (!saved_.empty()) {
          state_ = saved_.back();
          saved_.pop_back();
        }
        break;
      case code("cm"):
        // The new matrix applies before the one in force, so it goes first in the product.
        if (numbers(6, v)) state_.ctm = times({v[0], v[1], v[2], v[3], v[4], v[5]}, state_.ctm);
        break;
      case code("rg"):
      case code("sc"):
      case code("scn"):
        if (numbers(3, v))
          state_.fill = std::array<double, 3>{v[0], v[1], v[2]};
        else if (word == "rg")
          state_.fill.reset();
        break;
      case code("g"):
      case code("k"):
      case code("cs"):
        state_.fill.reset();
        break;
      case code("gs"):
        set_graphics_state();
        break;
      case code("re"):
        // The rectangle is transformed at once, with the matrix in force when it is added, so a
        // later cm doesn't move it. Negative widths and heights are put in order by area.
        if (numbers(4, v)) rects_.push_back(area({v[0], v[1], v[0] + v[2], v[1] + v[3]}));
        break;
      case code("m"):
      case code("l"):
      case code("c"):
      case code("v"):
      case code("y"):
      case code("h"):
        // One segment of this sort disqualifies the whole current path, since marks are plain
        // rectangles.
        other_path_ = true;
        break;
      case code("f"):
      case code("F"):
      case code("f*"):
        // One fill may paint several rectangles, and each becomes an area of the same mark.
        if (!other_path_ && state_.fill)
          if (auto mark = mark_of(*state_.fill, state_.alpha))
            for (const Box& b : rects_) record(*mark, b);
        end_path();
        break;
      case code("n"):
      case code("S"):
      case code("s"):
      case code("B"):
      case code("B*"):
      case code("b"):
      case code("b*"):
        // These end the path without looking for marks. Without this, a rectangle used for
        // clipping and ended by n would be counted in the next fill.
        end_path();
        break;
      case code("Do"):
        draw_form();
        break;
      default:
        break;
    }
  }

  // Looks up the fill alpha, /ca, under the name in this finder's own resources. A missing entry
  // is remembered too, so a name used often is looked up once.
  void set_graphics_state() {
    if (operands_.size() != 1 || operands_[0].kind != Operand::kName) return;
    auto known = alphas_.find(operands_[0].name);
    if (known == alphas_.end()) {
      std::optional<double> alpha;
      QPDFObjectHandle gs = resources_.isDictionary() ? resources_.getKey("/ExtGState") : QPDFObjectHandle();
      if (gs.isInitialized() && gs.isDictionary()) gs = gs.getKey(operands_[0].name);
      if (gs.isInitialized() && gs.isDictionary() && gs.getKey("/ca").isNumber())
        alpha = gs.getKey("/ca").getNumericValue();
      known = alphas_.emplace(operands_[0].name, alpha).first;
    }
    // A graphics state without /ca leaves the alpha in force unchanged.
    if (known->second) state_.alpha = *known->second;
  }

  void end_path() {
    rects_.clear();
    other_path_ = false;
  }

  // Transforms all four corners and takes the upright box around them, because a turn can swap the
  // extremes. Under {0, 1, -1, 0, 0, 0} the box 0, 0, 10, 5 becomes -5, 0, 0, 10.
  Box area(const Box& b) const {
    const Matrix& m = state_.ctm;
    double xs[4], ys[4];
    const double px[4] = {b.x0, b.x1, b.x0, b.x1}, py[4] = {b.y0, b.y0, b.y1, b.y1};
    for (int i = 0; i < 4; ++i) {
      xs[i] = m[0] * px[i] + m[2] * py[i] + m[4];
      ys[i] = m[1] * px[i] + m[3] * py[i] + m[5];
    }
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4)};
  }

  // The first area found for a place wins, as emplace keeps an existing entry. A link gathers all
  // its areas, so one broken over lines or pages stays clickable in each piece.
  void record(const Mark& mark, const Box& b) {
    if (mark.kind == kPlaceMarkBlue)
      found_.places.emplace(mark.number, std::make_pair(page_, b));
    else if (mark.kind == kLinkMarkBlue)
      found_.links[mark.number].emplace_back(page_, b);
    else
      found_.flow[page_].push_back(mark.number);
  }

  void draw_form() {
    // The depth limit ends the descent when a form draws itself, directly or through others.
    if (depth_ >= 8 || operands_.size() != 1 || operands_[0].kind != Operand::kName || !resources_.isDictionary())
      return;
    QPDFObjectHandle xobjects = resources_.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    QPDFObjectHandle form = xobjects.getKey(operands_[0].name);
    if (!form.isStream() || !form.getDict().getKey("/Subtype").isNameAndEquals("/Form")) return;
    // A form without a usable /Matrix gets the identity, and an entry that isn't a number keeps
    // its identity value.
    Matrix m{1, 0, 0, 1, 0, 0};
    QPDFObjectHandle given = form.getDict().getKey("/Matrix");
    if (given.isArray() && given.getArrayNItems() == 6)
      for (int i = 0; i < 6; ++i)
        if (given.getArrayItem(i).isNumber()) m[static_cast<size_t>(i)] = given.getArrayItem(i).getNumericValue();
    QPDFObjectHandle own = form.getDict().getKey("/Resources");
    // Names in a form refer to its own resources, or to the enclosing ones if it has none. The
    // form's matrix applies first, then the current one, so its marks land in page coordinates
    // too.
    MarkFinder inner(found_, page_, own.isDictionary() ? own : resources_, times(m, state_.ctm), depth_ + 1);
    inner.read(*form.getStreamData());
  }

  Found& found_;
  size_t page_;
  QPDFObjectHandle resources_;
  int depth_;
  State state_;
  std::vector<State> saved_;
  std::vector<Operand> operands_;
  // Rectangles of the current path, already in page coordinates.
  std::vector<Box> rects_;
  std::map<std::string, std::optional<double>> alphas_;  // each graphics state's fill alpha, once looked up
  bool other_path_ = false;
};

QPDFObjectHandle rect_of(const Box& b) {
  return QPDFObjectHandle::newArray({QPDFObjectHandle::newReal(b.x0, 2), QPDFObjectHandle::newReal(b.y0, 2),
                                     QPDFObjectHandle::newReal(b.x1, 2), QPDFObjectHandle::newReal(b.y1, 2)});
}

// Only addresses a reader may open: web and mail, in printable ASCII.
bool openable(const std::string& address) {
  auto starts = [&](const char* scheme) {
    const std::string s(scheme);
    if (address.size() <= s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != s[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://") && !starts("mailto:")) return false;
  return std::all_of(address.begin(), address.end(), [](char ch) { return ch > 0x20 && ch < 0x7f; });
}

}  // namespace

PrintedMarks find_marks(QPDF& pdf) {
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  PrintedMarks found;
  // Sized before any reading because record indexes it by page. A page without flow marks keeps an
  // empty list.
  found.flow.resize(pages.size());
  std::string contents;
  for (size_t i = 0; i < pages.size(); ++i) {
    MarkFinder finder(found, i, pages[i].getAttribute("/Resources", false), {1, 0, 0, 1, 0, 0}, 0);
    // One buffer for every page's contents: a fresh one each time costs more
    // in the allocator than the reading does.
    contents.clear();
    Pl_String pipe("page contents", nullptr, contents);
    pages[i].pipeContents(&pipe);
    // The view borrows the string's memory, so it is made after the pipe has filled the string,
    // which may move as it grows.
    Buffer view(reinterpret_cast<unsigned char*>(contents.data()), contents.size());
    finder.read(view);
  }
  return found;
}

// True when the numbers run 0, 1, 2 and so on through the pages without a gap. Pages {0, 1, 2} and
// {2, 3} pass, since 2 may show on both sides of the break; {0, 1} and {3} fail. No flow marks at
// all also passes.
bool flow_in_order(const PrintedMarks& marks) {
  // Within a page the drawing order may differ from the document's (floats,
  // layers); between pages it may not.
  size_t next = 0;
  bool any = false;
  for (std::vector<size_t> page : marks.flow) {
    std::sort(page.begin(), page.end());
    page.erase(std::unique(page.begin(), page.end()), page.end());
    for (size_t n : page) {
      // Before the first number is accepted next is 0 and next - 1 would wrap around, hence the
      // test of any.
      if (any && n == next - 1) continue;  // the end shown on the previous page's edge too
      if (n != next) return false;
      any = true;
      ++next;
    }
  }
  return true;
}

// Returns the number of annotations, one for each area, so a link printed in two pieces counts
// twice. Links whose target can't be used are left out.
size_t add_marked_links(QPDF& pdf, const PrintedMarks& found, const std::vector<std::string>& links) {
  if (links.empty()) return 0;
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  size_t added = 0;
  for (auto& [number, areas] : found.links) {
    // A number read from the page may have no entry in the list, so it is checked before it is
    // used as an index.
    if (number >= links.size()) continue;
    const std::string& to = links[number];
    QPDFObjectHandle target;
    if (!to.empty() && to[0] == '#') {
      size_t place = 0;
      // One to six digits may follow the '#', so the sum can't overflow: "#12" gives place 12,
      // while "#" alone or "#1a" gives no link.
      bool digits = to.size() > 1 && to.size() < 8;
      for (size_t i = 1; digits && i < to.size(); ++i) {
        digits = to[i] >= '0' && to[i] <= '9';
        place = place * 10 + static_cast<size_t>(to[i] - '0');
      }
      auto it = digits ? found.places.find(place) : found.places.end();
      if (it == found.places.end()) continue;  // a place on no page: no link rather than a wrong one
      const auto& [page, box] = it->second;
      // The destination puts the top left corner of the place at the window's corner; the null
      // leaves the reader's zoom as it is.
      target = QPDFObjectHandle::newArray({pages[page].getObjectHandle(), QPDFObjectHandle::newName("/XYZ"),
                                           QPDFObjectHandle::newReal(box.x0, 2), QPDFObjectHandle::newReal(box.y1, 2),
                                           QPDFObjectHandle::newNull()});
    } else if (!openable(to)) {
      continue;
    }
    for (const auto& [page, box] : areas) {
      QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
      annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
      annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
      annot.replaceKey("/Rect", rect_of(box));
      // Without a zero width, readers would draw the default border around the link.
      annot.replaceKey("/Border",
                       QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                                   QPDFObjectHandle::newInteger(0)}));
      // The target is set only for a place in the document; otherwise the address has passed
      // openable and becomes a URI action.
      if (target.isInitialized()) {
        annot.replaceKey("/Dest", target);
      } else {
        QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
        action.replaceKey("/URI", QPDFObjectHandle::newString(to));
        annot.replaceKey("/A", action);
      }
      QPDFObjectHandle page_object = pages[page].getObjectHandle();
      QPDFObjectHandle annots = page_object.getKey("/Annots");
      // An existing array is extended, so annotations already on the page, including those added
      // by earlier turns of this loop, are kept.
      if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        page_object.replaceKey("/Annots", annots);
      }
      annots.appendItem(pdf.makeIndirectObject(annot));
      ++added;
    }
  }
  return added;
}

}  // namespace zudoze::host
