// PDF, SVG and PNG hardcopies through cairo, read back by real readers:
// poppler (pdfinfo, pdftoppm, pdftotext), librsvg (rsvg-convert), libxml2
// (xmllint), and cairo's own PNG reader compared with the screen.
#include <gtest/gtest.h>

#include "tests/support/capture.h"
#include "tests/support/plot_fixture.h"
#include "tests/support/render.h"

#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "devices/cairodev.h"
#include "devices/vorlinX.h"
#include "dialogs/hardcopy.h"
#include "params/rgbdb.h"

namespace {

// A PNG read back into 0xRRGGBB pixels.
struct Png {
  int width = 0, height = 0;
  std::vector<unsigned> px;
  explicit Png(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      width = cairo_image_surface_get_width(s);
      height = cairo_image_surface_get_height(s);
      const int stride = cairo_image_surface_get_stride(s);
      const unsigned char* data = cairo_image_surface_get_data(s);
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
          px.push_back(reinterpret_cast<const unsigned*>(data + y * stride)[x] & 0xffffff);
    }
    cairo_surface_destroy(s);
  }
  unsigned at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

constexpr unsigned kRed = 0xff0000, kWhite = 0xffffff, kGrey = 0xc0c0c0;

const HardcopyDevice& row(const char* name) {
  for (int i = 0; i < hard_count; i++)
    if (std::string(hard_devices[i].name) == name) return hard_devices[i];
  ADD_FAILURE() << "no row " << name;
  return hard_devices[0];
}

class CairoDevice : public vt::PlotFixture {
 protected:
  // Limits as a window would show the data: its box with 5 percent margins.
  void fit() {
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
    for (const PlotSet& s : PlotData)
      for (PointRun* r = s.runs; r; r = r->next)
        for (size_t i = 0; i < r->count; i++) {
          lx = std::min(lx, r->x[i]);
          hx = std::max(hx, r->x[i]);
          ly = std::min(ly, r->y[i]);
          hy = std::max(hy, r->y[i]);
        }
    limits(lx - (hx - lx) / 20, ly - (hy - ly) / 20, hx + (hx - lx) / 20, hy + (hy - ly) / 20);
  }

  // One hardcopy of the window through a row, by the hardcopy code itself.
  // Returns its result; *msg gets its error text.
  int render(const char* device, const std::string& path, std::string* msg = nullptr,
             double dimension = 0) {
    const HardcopyDevice& d = row(device);
    HardcopyJob job = hard_job(d, path.c_str(), 0);
    if (dimension > 0) job.max_dimension = dimension;
    std::string error;
    const int ok = hardcopy_write(&wi, job, &error);
    if (msg) *msg = error;
    return ok;
  }

  // A finished file accepted by the format's real readers.
  void expect_readable(const char* device, const std::string& path) {
    SCOPED_TRACE(path);
    const std::string dev = device;
    if (dev == "PDF") {
      vt::ShellResult info = vt::run_shell("pdfinfo '" + path + "'");
      ASSERT_EQ(info.status, 0) << info.output;
      EXPECT_NE(info.output.find("538.583 x 538.583 pts"), std::string::npos)
          << info.output;
      vt::ShellResult ppm = vt::run_shell("pdftoppm -r 30 -png '" + path + "' '" + path + "-r'");
      EXPECT_EQ(ppm.status, 0);
      EXPECT_EQ(ppm.output, "");
    } else if (dev == "SVG") {
      vt::ShellResult lint = vt::run_shell("xmllint --noout '" + path + "'");
      EXPECT_EQ(lint.status, 0);
      EXPECT_EQ(lint.output, "");
      vt::ShellResult rsvg = vt::run_shell("rsvg-convert -o '" + path + ".png' '" + path + "'");
      EXPECT_EQ(rsvg.status, 0);
      EXPECT_EQ(rsvg.output, "");
      Png p(path + ".png");
      // 19 cm at 96 pixels per inch, rounded up.
      EXPECT_EQ(p.width, 719);
      EXPECT_EQ(p.height, 719);
    } else {
      Png p(path);
      ASSERT_EQ(p.width, 1200);   // a 600-pixel window at the default scale 2
      ASSERT_EQ(p.height, 1200);
      EXPECT_EQ(p.at(0, 0), kGrey);
      EXPECT_EQ(p.at(1199, 1199), kGrey);
    }
  }

  std::string file(const std::string& name) const { return tmp.path() + "/" + name; }
  vt::TempDir tmp;
};

const char* const kDevices[] = {"PDF", "SVG", "PNG"};

TEST_F(CairoDevice, RowsFollowTheTwoPrinterRowsInTheTable) {
  ASSERT_EQ(hard_count, 5);
  EXPECT_STREQ(hard_devices[0].name, "HPGL");
  EXPECT_STREQ(hard_devices[1].name, "Postscript");
  const char* files[] = {"vorlin.pdf", "vorlin.svg", "vorlin.png"};
  for (int i = 0; i < 3; i++) {
    const HardcopyDevice& d = hard_devices[2 + i];
    SCOPED_TRACE(d.name);
    EXPECT_STREQ(d.name, kDevices[i]);
    EXPECT_EQ(d.default_file, files[i]);
    EXPECT_EQ(d.doc_option, 0);
    EXPECT_NE(d.init, nullptr);
    EXPECT_EQ(d.max_dimension, 19.0);
  }
}

// A table of plots, each written in the three formats and read back.
TEST_F(CairoDevice, EveryKindOfPlotIsAcceptedByTheReaders) {
  struct Case {
    const char* name;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {"markers of every type",
       [this] {
         set("Markers", "on");
         for (int s = 0; s < 8; s++) add_run(s, {{0, double(s)}, {5, s + 0.5}, {10, double(s)}});
       }},
      {"style markers, pixels and dots",
       [this] {
         set("StyleMarkers", "on");
         for (int s = 0; s < 16; s += 3) add_run(s, {{0, double(s)}, {10, s + 1.0}});
       }},
      {"large dots", [this] {
         set("LargePixels", "on");
         add_run(0, {{0, 0}, {1, 1}, {2, 0}});
       }},
      {"bars",
       [this] {
         set("BarGraph", "on");
         set("BarWidth", "0.4");
         set("NoLines", "on");
         add_run(0, {{1, 3}, {2, -1}, {3, 4}});
       }},
      {"log axes",
       [this] {
         set("LogX", "on");
         set("LogY", "on");
         add_run(0, {{0, 0}, {1, 2}, {2, 3}, {3, 5}});   // already log10
       }},
      {"64 sets",
       [this] {
         set("Ticks", "on");
         set("BoundBox", "on");
         for (int s = 0; s < 64; s++) add_run(s, {{0, double(s)}, {10, 64.0 - s}});
       }},
      {"escaped and non-Latin-1 text",
       [this] {
         set("TitleText", "Ωμέγα (1) \\ <b> & \"Привет\" caf\xe9");
         set("XUnitText", "x < 1 & y > 2");
         name_set(0, "温度 ünïcödé");
         name_set(1, "broken \xff\xfe bytes");
         add_run(0, {{0, 0}, {1, 1}});
         add_run(1, {{0, 1}, {1, 0}});
       }},
      {"empty plot area",
       [this] {
         add_run(0, {{0, 0}, {1, 1}});
       }},
      {"one colour for every set",
       [this] {
         for (int n = 0; n < 8; n++) set((std::to_string(n) + ".Color").c_str(), "black");
         for (int s = 0; s < 9; s++) add_run(s, {{0, double(s)}, {10, s + 1.0}});
       }},
      {"1,000,000 points",
       [this] {
         for (int s = 0; s < 4; s++) {
           std::vector<vt::Pt> pts(250000);
           for (int i = 0; i < 250000; i++) {
             const double x = i * 100.0 / 250000;
             pts[i] = {x, std::sin(x * (s + 1)) * std::exp(-x / 50) + s};
           }
           add_run(s, pts);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (PlotSet& s : PlotData) s.runs = nullptr;
    InitSets();
    c.setup();
    fit();
    // Nothing of the data in view.
    if (std::string(c.name) == "empty plot area") limits(50, 50, 60, 60);
    for (const char* dev : kDevices) {
      SCOPED_TRACE(dev);
      const std::string path = file(std::string(c.name).substr(0, 8) + "." + dev);
      std::string msg;
      ASSERT_EQ(render(dev, path, &msg), 1) << msg;
      EXPECT_EQ(msg, "");
      expect_readable(dev, path);
    }
  }
}

// Whether two pictures differ by anti-aliasing noise at most: no channel of
// any pixel by more than 8 of 255, and by more than 2 in at most one pixel
// in 10,000.
testing::AssertionResult within_noise(const Png& a, const Png& b) {
  if (a.width == 0 || a.width != b.width || a.height != b.height)
    return testing::AssertionFailure() << "sizes " << a.width << "x" << a.height << " and "
                                       << b.width << "x" << b.height;
  int most = 0;
  size_t above2 = 0;
  for (size_t i = 0; i < a.px.size(); i++) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d = std::max(d, std::abs(int(a.px[i] >> shift & 255) - int(b.px[i] >> shift & 255)));
    most = std::max(most, d);
    above2 += d > 2;
  }
  if (most <= 8 && above2 * 10000 <= a.px.size()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "largest difference " << most << ", " << above2
                                     << " pixels differ by more than 2";
}

// Solid lines of noisy data go to cairo with each polyline's vertical runs
// shortened; the ink is the same.  Rasterisers may split the anti-aliased
// edge coverage of a shorter path differently: the pictures may differ by
// that noise only (within_noise), in the PNG and in the PDF and SVG read at
// 1, 4 and 16 times 96 dpi.
TEST_F(CairoDevice, MergedVerticalRunsDrawTheSamePicture) {
  std::uint64_t seed = 5;
  auto noise = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(seed >> 11) / 9007199254740992.0 - 0.5;
  };
  // Noisy damped sines in sets 0, 1 and 8 (dashed, so not merged), a run
  // that climbs a column and turns back at both ends, and a run of one point.
  for (int s : {0, 1, 8}) {
    std::vector<vt::Pt> pts(20000);
    for (int i = 0; i < 20000; i++) {
      const double t = i * 100.0 / 20000;
      pts[i] = {t, std::sin(t * (s + 1)) * std::exp(-t / 50) + s + 0.1 * noise()};
    }
    add_run(s, pts);
  }
  add_run(2, {{20, 0}, {50, 3}, {50, 6}, {50, 1}, {50, 8}, {50, 2}, {80, 7}});
  add_run(2, {{60, 4}});
  fit();
  // Thin lines, and lines 40 device units wide, whose mitred joins show.
  for (const char* width : {"0", "40"}) {
    set("LineWidth", width);
    for (const char* dev : kDevices) {
      SCOPED_TRACE(std::string(dev) + ", line width " + width);
      std::string base = file(std::string("merge-") + width + "-");
      std::string msg;
      for (int fast = 0; fast < 2; fast++) {
        fast_paths = fast;
        // Small pages, so that 16 times is a picture of a few megapixels.
        ASSERT_EQ(render(dev, base + (fast ? "fast." : "plain.") + dev, &msg, 4), 1) << msg;
      }
      fast_paths = true;
      if (std::string(dev) == "PNG") {
        EXPECT_TRUE(within_noise(Png(base + "fast.PNG"), Png(base + "plain.PNG")));
        continue;
      }
      // Whole pages at 1 and 4 times; at 16 times two squares of 500 pixels
      // inside the plot area, where the data lie.
      struct View {
        int zoom, left, top;
      };
      for (const View& view : {View{1, -1, 0}, View{4, -1, 0}, View{16, 700, 700},
                               View{16, 1300, 1100}}) {
        const std::string at = std::to_string(view.zoom) + "-" + std::to_string(view.left);
        SCOPED_TRACE("zoom " + std::to_string(view.zoom) + " from " + std::to_string(view.left));
        const bool crop = view.left >= 0;
        for (const char* v : {"fast", "plain"}) {
          const std::string in = base + v + "." + dev, out = base + v + "-" + at;
          std::string cmd;
          if (std::string(dev) == "PDF") {
            cmd = "pdftoppm -singlefile -png -r " + std::to_string(96 * view.zoom);
            if (crop)
              cmd += " -x " + std::to_string(view.left) + " -y " + std::to_string(view.top) +
                     " -W 500 -H 500";
            cmd += " '" + in + "' '" + out + "'";
          } else {
            cmd = "rsvg-convert -z " + std::to_string(view.zoom);
            if (crop)
              cmd += " --page-width=500px --page-height=500px --left=-" +
                     std::to_string(view.left) + "px --top=-" + std::to_string(view.top) + "px";
            cmd += " -o '" + out + ".png' '" + in + "'";
          }
          ASSERT_EQ(vt::run_shell(cmd).status, 0) << cmd;
        }
        const Png fast(base + "fast-" + at + ".png");
        const Png plain(base + "plain-" + at + ".png");
        EXPECT_EQ(fast.width, crop ? 500 : std::lround(4 / 2.54 * 96 * view.zoom + 0.5));
        // Data in view, not only the background.
        EXPECT_GT(std::count_if(fast.px.begin(), fast.px.end(),
                                [](unsigned p) { return p == 0xff0000 || p == 0x00ff7f; }),
                  100);
        EXPECT_TRUE(within_noise(fast, plain));
      }
    }
  }
}

TEST_F(CairoDevice, TextComesOutAsUtf8WithLatin1BytesReadAsLatin1) {
  set("TitleText", "Ωμέγα (1) \\ <b> & caf\xe9");
  name_set(0, "温度 Привет");
  add_run(0, {{0, 0}, {1, 1}});
  fit();
  const std::string path = file("text.pdf");
  ASSERT_EQ(render("PDF", path), 1);
  vt::ShellResult text = vt::run_shell("pdftotext '" + path + "' -");
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_NE(text.output.find("Ωμέγα (1) \\ <b> & café"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Привет"), std::string::npos) << text.output;
  vt::ShellResult info = vt::run_shell("pdfinfo '" + path + "'");
  EXPECT_NE(info.output.find("Ωμέγα (1) \\ <b> & café"), std::string::npos) << info.output;
}

TEST_F(CairoDevice, SizesFollowTheWindow) {
  add_run(0, {{0, 0}, {1, 1}});
  fit();
  // A wide window: the PDF page is 19 cm by two thirds of it; the PNG is the
  // window times the scale.
  wi.device.area_width = 600;
  wi.device.area_height = 400;
  ASSERT_EQ(render("PDF", file("wide.pdf")), 1);
  vt::ShellResult info = vt::run_shell("pdfinfo '" + file("wide.pdf") + "'");
  EXPECT_NE(info.output.find("538.583 x 359.056 pts"), std::string::npos)
      << info.output;
  param_set("PNG.Scale", PARAM_DBL, "1.5");
  ASSERT_EQ(render("PNG", file("wide.png")), 1);
  Png p(file("wide.png"));
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 600);
  // A nonsensical scale is not used.
  param_set("PNG.Scale", PARAM_DBL, "-3");
  ASSERT_EQ(render("PNG", file("neg.png")), 1);
  EXPECT_EQ(Png(file("neg.png")).width, 1200);
}

// Colour tells sets apart, unless the slots all have one colour (the
// monochrome defaults): then dash patterns do, as on a monochrome screen.
TEST_F(CairoDevice, SetsDifferByDashWhenEverySlotHasOneColour) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono);
    if (mono)
      for (int n = 0; n < 8; n++) set((std::to_string(n) + ".Color").c_str(), "black");
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    OutDevice dev = wi.device;
    std::string error;
    ASSERT_TRUE(pdfInit(f, vt::font_job("Helvetica", 18, "Helvetica", 12), 190000, 190000, &dev,
                        &error));
    EXPECT_EQ(dev.flags, mono ? 0 : DEVICE_COLOR);
    const vt::Finished said = vt::finish_device(dev);
    EXPECT_TRUE(said.ok);
    EXPECT_EQ(said.error, "");
    std::fclose(f);
  }
}

TEST_F(CairoDevice, FailuresAreReportedAndLeaveNoFile) {
  add_run(0, {{0, 0}, {1, 1}});
  fit();
  // Too large for an image: refused at the start with a message.
  param_set("PNG.Scale", PARAM_DBL, "40");
  std::string msg;
  EXPECT_EQ(render("PNG", file("huge.png"), &msg), 0);
  EXPECT_EQ(msg, "A PNG of 24000 by 24000 pixels is not possible\n(at most 16384 on a side).\n");
  EXPECT_FALSE(std::filesystem::exists(file("huge.png")));
  param_set("PNG.Scale", PARAM_DBL, "2");
  hard_devices[hard_device_index("PDF")].max_dimension = 80;
  EXPECT_EQ(render("PDF", file("huge.pdf"), &msg), 0);
  EXPECT_EQ(msg, "A PDF page of 80.0 by 80.0 cm is not possible\n(at most 69.4 cm on a side).\n");
  EXPECT_FALSE(std::filesystem::exists(file("huge.pdf")));
  hard_devices[hard_device_index("PDF")].max_dimension = 19;
  // A font size from a resource that no font can have.
  hard_devices[hard_device_index("SVG")].title_size = -4;
  EXPECT_EQ(render("SVG", file("bad.svg"), &msg), 0);
  EXPECT_EQ(msg, "A font size of -4 points is not possible for SVG output.\n");
  hard_devices[hard_device_index("SVG")].title_size = 18;
  // A full disk: the stream's own error, as for every device.
  for (const char* dev : kDevices) {
    SCOPED_TRACE(dev);
    EXPECT_EQ(render(dev, "/dev/full", &msg), 0);
    EXPECT_EQ(msg, "Unable to write `/dev/full': No space left on device\n");
  }
}

// The window record from, drawn by the screen device on a w by h pixmap and read
// back; its record, with the character cells the screen gave it, is
// screen.  Everything it made is freed however the test ends.
struct ScreenPicture {
  ScreenPicture(const PlotWin& from, int w, int h) : screen(from) {
    pm = XCreatePixmap(disp, DefaultRootWindow(disp), unsigned(w), unsigned(h),
                       unsigned(DefaultDepth(disp, 0)));
    gc = XCreateGC(disp, pm, 0, nullptr);
    XSetForeground(disp, gc, param_pixel("Background"));
    XFillRectangle(disp, pm, gc, 0, 0, unsigned(w), unsigned(h));
    set_X(pm, 0, &screen.device);
    screen.device.area_width = w;
    screen.device.area_height = h;
    screen.device.start_picture(screen.device.state, 0);
    DrawWindow(&screen);
    XSync(disp, False);
    img = XGetImage(disp, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  }
  ~ScreenPicture() {
    if (img) XDestroyImage(img);
    vt::finish_device(screen.device);
    XFreeGC(disp, gc);
    XFreePixmap(disp, pm);
  }
  ScreenPicture(const ScreenPicture&) = delete;
  ScreenPicture& operator=(const ScreenPicture&) = delete;

  PlotWin screen;
  Pixmap pm;
  GC gc;
  XImage* img = nullptr;
};

// The same plot on the screen and in a PNG at scale 1: the set colours, the
// zero lines and the markers in the same places, on the same background.
TEST_F(CairoDevice, PngAtScaleOneMatchesTheScreen) {
  set("Markers", "on");
  add_run(0, {{0, 2}, {5, 2}, {10, 2}});     // flat red line with markers
  add_run(1, {{0, -4}, {5, 0}, {10, 4}});    // crosses zero
  fit();
  const int W = 600, H = 600;
  const ScreenPicture shot(wi, W, H);
  ASSERT_NE(shot.img, nullptr);
  XImage* const img = shot.img;
  const PlotWin& screen = shot.screen;
  wi = screen;   // the window's record, with its character cells
  param_set("PNG.Scale", PARAM_DBL, "1");
  ASSERT_EQ(render("PNG", file("screen.png")), 1);
  Png png(file("screen.png"));
  ASSERT_EQ(png.width, W);
  ASSERT_EQ(png.height, H);
  EXPECT_EQ(png.at(W - 5, H / 2), kGrey);
  EXPECT_EQ(XGetPixel(img, W - 5, H / 2) & 0xffffff, kGrey);

  // Rows of a column in which a colour dominates (anti-aliasing blurs the
  // edges of a PNG line, so the nearest colour is taken).
  auto near = [](unsigned a, unsigned b) {
    int d = 0;
    for (int k = 0; k < 24; k += 8)
      d = std::max(d, std::abs(int((a >> k) & 255) - int((b >> k) & 255)));
    return d < 48;
  };
  auto rows = [&](auto pixel, int x, unsigned colour) {
    std::vector<int> out;
    for (int y = 0; y < H; y++)
      if (near(pixel(x, y), colour)) out.push_back(y);
    return out;
  };
  auto screen_px = [&](int x, int y) { return unsigned(XGetPixel(img, x, y) & 0xffffff); };
  auto png_px = [&](int x, int y) { return png.at(x, y); };
  auto close_to = [](const std::vector<int>& a, const std::vector<int>& b) {
    if (a.empty() || b.empty()) return false;
    return std::abs(a.front() - b.front()) <= 1 && std::abs(a.back() - b.back()) <= 1;
  };
  // Away from the grid and from where the two sets cross.
  const int xs[] = {to_device_x(&screen, 1.5), to_device_x(&screen, 9)};
  for (int x : xs) {
    SCOPED_TRACE(x);
    std::vector<int> sr = rows(screen_px, x, kRed), pr = rows(png_px, x, kRed);
    EXPECT_TRUE(close_to(sr, pr)) << sr.size() << " " << pr.size();
    std::vector<int> sw = rows(screen_px, x, kWhite), pw = rows(png_px, x, kWhite);
    EXPECT_TRUE(close_to(sw, pw));
  }
  // The markers: the red symbol at the middle point has the same box.
  const int mx = to_device_x(&screen, 5), my = to_device_y(&screen, 2);
  auto box = [&](auto pixel) {
    int l = 1 << 20, r = -1, t = 1 << 20, b = -1;
    for (int y = my - 6; y <= my + 6; y++)
      for (int x = mx - 6; x <= mx + 6; x++)
        if (near(pixel(x, y), kRed) && y != my) {
          l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
    return std::vector<int>{l, t, r, b};
  };
  std::vector<int> sb = box(screen_px), pb = box(png_px);
  for (int k = 0; k < 4; k++) EXPECT_LE(std::abs(sb[k] - pb[k]), 1) << k;
}

// Titles, unit texts and set names in three scripts, on the screen through
// Xft and in the PNG at scale 1 through cairo: each text's ink lies in the
// same box, and has about as many dark pixels.  The two rasterisers
// anti-alias and hint the same outlines differently, so a box edge may move
// by 2 pixels and the dark pixels differ by up to a third; text read as
// Latin-1 bytes (two glyphs for each Greek or Cyrillic letter) or missing
// glyphs change the boxes far more.
TEST_F(CairoDevice, TextInThreeScriptsOnTheScreenIsThePngsText) {
  param_reset("CoreFonts", "off");
  set("TitleText", "Temp\u00e9rature \u03a9\u03bc\u03ad\u03b3\u03b1 \u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430");
  set("YUnitText", "\u00b0C \u00b5s \u00c5");
  name_set(0, "\u03b1\u03b2\u03b3 \u03b4\u03b5\u03b6");
  name_set(1, "\u041f\u0440\u0438\u0432\u0435\u0442");
  add_run(0, {{0, 2}, {10, 2}});
  add_run(1, {{0, -4}, {10, 4}});
  fit();
  const int W = 600, H = 600;
  const ScreenPicture shot(wi, W, H);
  ASSERT_NE(shot.img, nullptr);
  XImage* const img = shot.img;
  const PlotWin& screen = shot.screen;
  wi = screen;   // the window's record, with its character cells
  param_set("PNG.Scale", PARAM_DBL, "1");
  ASSERT_EQ(render("PNG", file("scripts.png")), 1);
  Png png(file("scripts.png"));
  ASSERT_EQ(png.width, W);

  auto dark = [](unsigned v) {
    return ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255) < 3 * 100;
  };
  struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
  };
  auto ink = [&](auto pixel, int x0, int y0, int x1, int y1) {
    Ink k;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        if (dark(pixel(x, y))) {
          k.left = std::min(k.left, x), k.right = std::max(k.right, x);
          k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
          k.count++;
        }
    return k;
  };
  auto screen_px = [&](int x, int y) { return unsigned(XGetPixel(img, x, y) & 0xffffff); };
  auto png_px = [&](int x, int y) { return png.at(x, y); };
  const int ah = screen.device.axis_char_height;
  const struct Region {
    const char* what;
    int x0, y0, x1, y1;
  } regions[] = {
      {"title", 0, 0, W, screen.device.axis_pad + screen.device.title_char_height},
      {"y unit", 0, screen.plot_top - ah - ah / 2 - 4, screen.plot_left, screen.plot_top - ah / 2},
      {"Greek name", screen.plot_right + 2, screen.plot_top + 1, W, screen.plot_top + ah + 3},
      {"Cyrillic name", screen.plot_right + 2, screen.plot_top + ah + 5, W,
       screen.plot_top + 2 * ah + 7},
  };
  for (const Region& r : regions) {
    SCOPED_TRACE(r.what);
    const Ink a = ink(screen_px, r.x0, r.y0, r.x1, r.y1), b = ink(png_px, r.x0, r.y0, r.x1, r.y1);
    ASSERT_GT(a.count, 20);
    EXPECT_NEAR(a.left, b.left, 2);
    EXPECT_NEAR(a.right, b.right, 2);
    EXPECT_NEAR(a.top, b.top, 2);
    EXPECT_NEAR(a.bottom, b.bottom, 2);
    EXPECT_NEAR(a.count, b.count, b.count / 3);
  }
}

// Without a display the colour names come from the colour database file.
TEST_F(CairoDevice, ColoursWithoutADisplayAreTheScreensColours) {
  struct Entry {
    std::string name, text;
    int type;
  };
  std::vector<Entry> entries;
  st_foreach(
      param_entries(),
      [](st_word key, st_word value, st_word arg) {
        auto* e = reinterpret_cast<ParamEntry*>(value);
        reinterpret_cast<std::vector<Entry>*>(arg)->push_back(
            {reinterpret_cast<const char*>(key), e->text, e->type});
        return 0;
      },
      reinterpret_cast<st_word>(&entries));
  param_init(nullptr, 0);
  for (const Entry& e : entries) param_set(e.name.c_str(), e.type, e.text.c_str());
  set("Markers", "on");
  add_run(0, {{0, 2}, {10, 2}});
  add_run(1, {{0, -4}, {10, -4}});
  fit();
  wi.device.axis_char_width = 0;   // no screen cells either: cairo measures
  ASSERT_EQ(render("PNG", file("nodisplay.png")), 1);
  Png p(file("nodisplay.png"));
  ASSERT_EQ(p.width, 1200);
  EXPECT_EQ(p.at(2, 2), kGrey);
  int red = 0, green = 0;
  for (unsigned v : p.px) red += v == kRed, green += v == 0x00ff7f;   // SpringGreen
  EXPECT_GT(red, 100);
  EXPECT_GT(green, 100);
}

// The colour database agrees with the X server and Xlib on every name of the
// file and on the numeric forms.
TEST(ColourDatabase, AgreesWithXParseColor) {
  vt::XServer srv;
  Display* d = srv.open();
  ASSERT_NE(d, nullptr);
  Colormap cm = DefaultColormap(d, DefaultScreen(d));
  std::vector<std::string> specs = {
      "#ccc", "#CCC", "#123456", "#abcDEF012", "#0123456789ab", "#12", "#12345", "#ggg", "#",
      "rgb:c/c/c", "rgb:ff/80/0", "RGB:1/22/333", "rgb:ffff/0/abcd", "rgb:12345/0/0",
      "rgb:1/2", "rgb:/1/2", "rgb:1/2/3/", "rgb:1/2/3/junk", "rgb:1/2/3x", "SpringGreen",
      "springgreen", "spring green",
      "Spring Green", "red", "RED", "nosuchcolour", "", "#ccc ", " red"};
  FILE* f = std::fopen(RGB_DATABASE, "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    int r, g, b, n = 0;
    if (line[0] == '!' || std::sscanf(line, "%d %d %d %n", &r, &g, &b, &n) != 3) continue;
    std::string name(line + n);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ' || name.back() == '\t'))
      name.pop_back();
    specs.push_back(name);
  }
  std::fclose(f);
  for (const std::string& s : specs) {
    SCOPED_TRACE("`" + s + "'");
    XColor x{}, mine{};
    const bool xs = XParseColor(d, cm, s.c_str(), &x) != 0;
    const bool ms = rgb_parse(s.c_str(), &mine);
    // Debian adds a colour to the file that the server's own table lacks.
    if (!xs && ms && s.rfind("DebianRed", 0) == 0) continue;
    EXPECT_EQ(ms, xs);
    if (!xs || !ms) continue;
    EXPECT_EQ(mine.red, x.red);
    EXPECT_EQ(mine.green, x.green);
    EXPECT_EQ(mine.blue, x.blue);
  }
  XColor c{};
  ASSERT_TRUE(rgb_parse("#ccc", &c));
  EXPECT_EQ(c.pixel, 0xc0c0c0u);
  XCloseDisplay(d);
}

TEST(ColourDatabase, WithoutTheFileOnlyNumbersBlackAndWhiteAreKnown) {
  rgb_use_database("/nonexistent/rgb.txt");
  XColor c{};
  EXPECT_FALSE(rgb_parse("SpringGreen", &c));
  EXPECT_TRUE(rgb_parse("Black", &c));
  EXPECT_EQ(c.pixel, 0u);
  EXPECT_TRUE(rgb_parse("white", &c));
  EXPECT_EQ(c.pixel, 0xffffffu);
  EXPECT_TRUE(rgb_parse("#f00", &c));
  EXPECT_EQ(c.pixel, 0xf00000u);
  rgb_use_database(RGB_DATABASE);
  EXPECT_TRUE(rgb_parse("SpringGreen", &c));
  EXPECT_EQ(c.pixel, 0x00ff7fu);
}

// From the command line: the suffix or "Device" chooses the row, and a plot
// made without any X server has the very bytes of one made with a display.
TEST(CairoBatch, SuffixOrDeviceChoosesTheRowWithOrWithoutADisplay) {
  vt::TempDir tmp;
  const std::string data = tmp.write("plot.dat", "\"rise\"\n0 0\n1 1\n2 4\n\n\"fall\"\n0 4\n2 0\n");
  const std::string pdf_device = tmp.write("pdf.dat", "Device: PDF\n0 0\n1 1\n");
  const std::string png_device = tmp.write("png.dat", "Device: PNG\n0 0\n1 1\n");
  struct Case {
    std::string file, input, start;
  } cases[] = {
      {"a.pdf", data, "%PDF-"},         {"a.SVG", data, "<?xml"},
      {"a.png", data, "\x89PNG\r\n"},   {"b.ps", pdf_device, "%PDF-"},
      {"b.svg", png_device, "\x89PNG\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string with = tmp.path() + "/x" + c.file, without = tmp.path() + "/" + c.file;
    // A PDF carries its date: fixed here as reproducible builds fix it.
    vt::RunResult r =
        vt::run_vorlin({"-m", "-o", with, c.input}, {.env = {"SOURCE_DATE_EPOCH=1700000000"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = vt::run_vorlin({"-m", "-o", without, c.input},
                       {.env = {"DISPLAY=", "SOURCE_DATE_EPOCH=1700000000"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string a = vt::read_file(with), b = vt::read_file(without);
    EXPECT_EQ(a.rfind(c.start, 0), 0u);
    EXPECT_TRUE(a == b) << c.file;
  }
  // Standard output gets the same PNG.
  vt::RunResult out = vt::run_vorlin({"-m", "-o", "-", png_device}, {.env = {"DISPLAY="}});
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(out.out == vt::read_file(tmp.path() + "/b.svg"));
  // A full disk, as for every device.
  vt::RunResult full = vt::run_vorlin({"-o", "/dev/full", png_device}, {.env = {"DISPLAY="}});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Unable to write `/dev/full': No space left on device\n");
}

// The PNG's scale and the rows' other settings come from X resources.
TEST(CairoBatch, ResourcesSetTheScaleAndTheDimension) {
  vt::XServer srv;
  ASSERT_TRUE(vt::merge_resources(srv, "*PNG.Scale: 1.5\n*PDF.Dimension: 10\n"));
  vt::TempDir tmp;
  const std::string data = tmp.write("plot.dat", "0 0\n1 1\n");
  const vt::RunOptions on_server{.display = srv.name()};
  ASSERT_EQ(vt::run_vorlin({"=600x400", "-o", tmp.path() + "/a.png", data}, on_server).status, 0);
  int w = 0, h = 0;
  ASSERT_TRUE(vt::png_size(tmp.path() + "/a.png", &w, &h));
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 600);
  ASSERT_EQ(vt::run_vorlin({"-o", tmp.path() + "/a.pdf", data}, on_server).status, 0);
  vt::ShellResult info = vt::run_shell("pdfinfo '" + tmp.path() + "/a.pdf'");
  EXPECT_NE(info.output.find("283.465 x 283.465 pts"), std::string::npos) << info.output;
}

}  // namespace
