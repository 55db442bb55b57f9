// The PostScript device, byte for byte: the prologue in both modes, fonts,
// line state, paths, marks and strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "devices/ps_internal.h"
#include "devices/textout.h"
#include "tests/support/capture.h"
#include "tests/support/golden.h"
#include "tests/support/render.h"

namespace {

// A plot of maximum dimension d cm on a window wider than high (3:2).
std::string run_ps(double d, int document, const std::function<void(OutDevice&)>& body,
                   OutDevice* filled = nullptr) {
  const int width = static_cast<int>(d * 10000 + 0.5);
  const int height = static_cast<int>(d / 1.5 * 10000 + 0.5);
  return vt::capture_device(
      [&](FILE* f, OutDevice* dev) {
        std::string error;
        const bool ok = psInit(f, vt::font_job("Times-Bold", 18, "Times-Roman", 12, document),
                               width, height, dev, &error);
        if (filled) *filled = *dev;
        return ok;
      },
      body);
}

void text(OutDevice& d, int x, int y, const char* s, int just, int style) {
  d.draw_text(d.state, x, y, s, just, style);
}
void segs(OutDevice& d, std::vector<Segment> v, int width, int style, int appearance) {
  d.draw_segments(d.state, static_cast<int>(v.size()), v.data(), width, style, appearance, 0);
}
void mark(OutDevice& d, int x, int y, int style, int type) {
  d.draw_mark(d.state, x, y, style, type, 0);
}

// Every branch of the body once: a title, the same font again, a switch to
// the axis font, escaped strings, a grid batch with a gap, a dashed data
// run that joins, the grid again and the same dash written anew, the marks
// after a dashed line, every mark type.
void every_branch(OutDevice& d) {
  text(d, 4500, 120, "Title (a) \\ b)", JUST_CENTER_UPPER, TEXT_TITLE);
  text(d, 4500, 400, "Again", JUST_CENTER_UPPER, TEXT_TITLE);
  text(d, 100, 200, "axis", JUST_LEFT_LOWER, TEXT_AXIS);
  text(d, 100, 300, "x", JUST_RIGHT_CENTER, TEXT_AXIS);
  text(d, 100, 300, "T", JUST_CENTER, TEXT_TITLE);
  // Latin-1 and Windows-1252 in the re-encoded font, a power of ten raised,
  // Greek and a sign in the Symbol font.
  text(d, 100, 400, "Gr\u00F6\u00DFe \u00D710\u207B\u2077 \u201C\u20AC\u201D \u2026", JUST_LEFT_UPPER, TEXT_AXIS);
  text(d, 100, 500, "\u03B1\u03A9 \u2264 1", JUST_CENTER, TEXT_AXIS);
  segs(d, {{10, 20, 10, 500}, {30, 20, 30, 500}}, 0, LINE_GRID, 0);
  segs(d, {{10, 20, 10, 500}}, 0, LINE_ZERO, 0);
  segs(d, {{0, 0, 100, 100}, {100, 100, 200, 50}, {300, 50, 400, 0}}, 0, LINE_DATA, 3);
  segs(d, {{0, 0, 100, 100}}, 40, LINE_DATA, 3);
  segs(d, {{10, 20, 10, 500}}, 0, LINE_GRID, 0);
  segs(d, {{0, 0, 100, 100}}, 0, LINE_DATA, 3);
  mark(d, 50, 60, MARK_PIXEL, 0);
  segs(d, {{0, 0, 5, 5}}, 0, LINE_DATA, 0);
  mark(d, 50, 60, MARK_DOT, 0);
  for (int t = 0; t < 8; t++) mark(d, 100 * t, 70, MARK_SYMBOL, t);
}

TEST(PsDevice, PrinterModeWholeOutput) {
  vt::expect_golden("printer.ps", run_ps(19, 0, every_branch));
}

TEST(PsDevice, DocumentModeWholeOutput) {
  vt::expect_golden("document.eps", run_ps(10, 1, every_branch));
}

TEST(PsDevice, RecordAndKeyLines) {
  OutDevice dev{};
  const std::string out = run_ps(19, 0, [](OutDevice&) {}, &dev);
  EXPECT_EQ(dev.flags, 0);
  EXPECT_EQ(dev.area_width, nearest_int(190000 * PS_SCALE));
  EXPECT_EQ(dev.area_width, 8976);
  EXPECT_EQ(dev.area_height, nearest_int(126667 * PS_SCALE));
  EXPECT_EQ(dev.axis_char_height, 200);
  EXPECT_EQ(dev.axis_char_width, 110);
  EXPECT_EQ(dev.title_char_height, 300);
  EXPECT_EQ(dev.title_char_width, 165);
  EXPECT_EQ(dev.border_pad, 90);
  EXPECT_EQ(dev.axis_pad, 120);
  EXPECT_EQ(dev.tick_length, 150);
  EXPECT_EQ(dev.legend_pad, 30);
  EXPECT_EQ(dev.max_segments, 1000);
  EXPECT_NE(dev.finish, finish_nothing);
  EXPECT_EQ(out.rfind("%!\n%%EndComments\n", 0), 0u);
  EXPECT_NE(out.find("\n538.583 page-width gt\n"), std::string::npos);
  EXPECT_NE(out.find("\n0.06 0.06 scale\n"), std::string::npos);
  EXPECT_EQ(out.find("BoundingBox"), std::string::npos);
  const std::string tail = "showpage\n% End of vorlin output\n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);

  const std::string doc = run_ps(10, 1, [](OutDevice&) {});
  // 10 cm by 6.667 cm is 283.46 by 188.98 points.
  EXPECT_EQ(doc.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 283 189\n%%EndComments\n", 0), 0u);
  EXPECT_EQ(doc.find("showpage"), std::string::npos);
  EXPECT_NE(doc.find("% Rotation and centering are turned off"), std::string::npos);
}

// A long data run: joined segments broken every so often, as a drawing of a
// long set sends them.
std::vector<Segment> long_run(std::size_t n, unsigned seed) {
  std::vector<Segment> v;
  std::int16_t x = 0, y = 0;
  for (std::size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    const auto step = [&](int range) { return static_cast<std::int16_t>((seed >> 16) % range); };
    if (i % 97 == 0) x = step(9000);
    const std::int16_t x2 = static_cast<std::int16_t>((x + step(7)) % 9000);
    const std::int16_t y2 = step(6000);
    v.push_back({x, y, x2, y2});
    x = x2;
    y = y2;
  }
  return v;
}

// The fast writing of data lines with the short names M and L, read back:
// their definition left out and every point line written as moveto and
// lineto write it.
std::string with_long_names(const std::string& ps) {
  const std::string names = "/M /moveto load def /L /lineto load def\n";
  std::string out;
  std::size_t at = 0;
  while (at < ps.size()) {
    std::size_t end = ps.find('\n', at);
    end = end == std::string::npos ? ps.size() : end + 1;
    const std::string line = ps.substr(at, end - at);
    at = end;
    if (line == names) continue;
    const bool point = line.size() > 3 && line[line.size() - 3] == ' ' &&
                       (line[line.size() - 2] == 'M' || line[line.size() - 2] == 'L');
    if (!point) {
      out += line;
      continue;
    }
    out += "  " + line.substr(0, line.size() - 2) +
           (line[line.size() - 2] == 'M' ? "moveto\n" : "lineto\n");
  }
  return out;
}

// A long run goes out through draw_lines in pieces formatted on helper
// threads: the same paths as batch after batch of draw_segments (with the
// operators' short names), with the line state before and after it (a
// mark, another run) as they leave it; the plain twin writes the same bytes.
TEST(PsDevice, LongRunsWriteWhatBatchAfterBatchWrites) {
  const struct {
    std::size_t count;
    int width, appearance;
  } cases[] = {{31000, 0, 0}, {31001, 0, 3}, {100007, 40, 0}, {250000, 0, 5}, {64000, 14, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " segments, width " << c.width
                                    << ", appearance " << c.appearance);
    std::vector<Segment> first = long_run(c.count, 7), second = long_run(c.count / 3, 11);
    auto body = [&](bool whole) {
      return [&, whole](OutDevice& d) {
        segs(d, {{10, 20, 10, 500}}, 0, LINE_GRID, 0);
        auto run = [&](std::vector<Segment>& v, int appearance) {
          if (whole) {
            d.draw_lines(d.state, v.size(), v.data(), d.max_segments, c.width, LINE_DATA,
                         appearance, 0);
            return;
          }
          for (std::size_t i = 0; i < v.size(); i += 1000)
            d.draw_segments(d.state, static_cast<int>(std::min<std::size_t>(1000, v.size() - i)),
                            v.data() + i, c.width, LINE_DATA, appearance, 0);
        };
        run(first, c.appearance);
        mark(d, 50, 60, MARK_DOT, 0);
        run(second, c.appearance + 1);
        text(d, 100, 200, "axis", JUST_LEFT_LOWER, TEXT_AXIS);
      };
    };
    const std::string expected = run_ps(19, 0, body(false));
    const std::string fast = run_ps(19, 0, body(true));
    EXPECT_LT(fast.size(), expected.size() * 7 / 10);
    EXPECT_EQ(with_long_names(fast), expected);
    fast_paths = false;
    EXPECT_EQ(run_ps(19, 0, body(true)), expected);
    fast_paths = true;
  }
}

// Ghostscript draws the short-named paths pixel for pixel as the plain
// ones, at 600 dpi: solid and dashed runs of many batches and of few,
// joined and broken, thick and thin, with markers between.
TEST(PsDevice, ShortNamesDrawTheSamePage) {
  vt::TempDir dir;
  std::vector<Segment> many = long_run(40000, 3), few = long_run(2500, 5);
  auto body = [&](OutDevice& d) {
    d.draw_lines(d.state, many.size(), many.data(), d.max_segments, 0, LINE_DATA, 0, 0);
    for (int t = 0; t < 8; t++) mark(d, 400 * t + 200, 900, MARK_SYMBOL, t);
    d.draw_lines(d.state, few.size(), few.data(), d.max_segments, 0, LINE_DATA, 3, 0);
    d.draw_lines(d.state, few.size() / 2, few.data(), d.max_segments, 40, LINE_DATA, 0, 0);
    d.draw_lines(d.state, many.size(), many.data(), d.max_segments, 0, LINE_DATA, 6, 0);
  };
  std::string pages[2];
  for (int fast = 0; fast < 2; fast++) {
    fast_paths = fast == 1;
    const std::string ps = dir.write(fast ? "fast.eps" : "plain.eps", run_ps(10, 1, body));
    const std::string pgm = dir.path() + (fast ? "/fast.pgm" : "/plain.pgm");
    const vt::ShellResult r =
        vt::run_shell("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pgmraw -r600 "
                      "-sOutputFile=" + vt::sh_quote(pgm) + " " + vt::sh_quote(ps) + " </dev/null");
    ASSERT_EQ(r.status, 0) << r.output;
    pages[fast] = vt::read_file(pgm);
  }
  fast_paths = true;
  ASSERT_GT(pages[0].size(), 1000000u);
  EXPECT_TRUE(pages[0] == pages[1]) << "the pages differ";
}

TEST(PsDevice, Rounding) {
  EXPECT_EQ(nearest_int(2.5), 3);
  EXPECT_EQ(nearest_int(-2.5), -3);
  EXPECT_EQ(nearest_int(2.4999), 2);
  EXPECT_EQ(nearest_int(-0.4), 0);
  EXPECT_EQ(nearest_int(25.0 / 12.0), 2);
  EXPECT_EQ(nearest_int(1e300), 2147483647);
}

}  // namespace

namespace {

// The fast integer path writes exactly what printf's "%d" writes.
TEST(TextOut, IntegersAsPrintfWritesThem) {
  char* data = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  auto* out = new TextOut{f, 0, {}};
  std::string expected;
  char buf[32];
  // Every length of the short path and the ones on either side of it.
  std::vector<long> values = {32767L, -32768L, 2147483647L, -2147483648L, 999999L, 1000000L};
  for (long v = -1000; v <= 120000; v++) values.push_back(v);
  for (long v : values) {
    text_int(out, v);
    text_char(out, ' ');
    std::snprintf(buf, sizeof buf, "%ld ", v);
    expected += buf;
  }
  text_g(out, 538.58267716535);
  text_f(out, 0.14097);
  expected += "538.5830.140970";
  text_flush(out);
  std::fclose(f);
  EXPECT_EQ(std::string(data, size), expected);
  std::free(data);
  delete out;
}

// Pieces formatted on several threads come out whole and in order, empty
// ones and ones that fill their bound included, after what the output
// already held; the slots serve a second, longer job as well.
TEST(TextOut, PiecesComeOutInOrder) {
  char* data = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  auto* out = new TextOut{f, 0, {}};
  TextPieces pieces;
  auto piece = [](std::size_t k, std::size_t bound) {
    const std::size_t n = k % 7 == 0 ? 0 : k % 11 == 0 ? bound : k * 37 % bound;
    return std::string(n, static_cast<char>('a' + k % 26));
  };
  std::string expected = "head ";
  text_lit(out, "head ");
  bool used = true;
  for (const auto& [count, bound] : {std::pair<std::size_t, std::size_t>{1000, 5000}, {3000, 9000}}) {
    used = used && text_in_pieces(out, &pieces, count, bound, [&, b = bound](std::size_t k, char* p) {
      const std::string text = piece(k, b);
      std::memcpy(p, text.data(), text.size());
      return p + text.size();
    });
    for (std::size_t k = 0; k < count; k++) expected += piece(k, bound);
  }
  text_lit(out, " tail");
  expected += " tail";
  text_flush(out);
  std::fclose(f);
  const std::string written(data, size);
  std::free(data);
  delete out;
  if (!used) GTEST_SKIP() << "one usable core: no helpers to test";
  EXPECT_EQ(written, expected);
}

}  // namespace
