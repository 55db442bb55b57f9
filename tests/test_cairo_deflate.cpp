// The level of cairo's deflated streams: cairo's PDF follows it, and every
// other user of zlib in the process keeps its own.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "devices/cairo_deflate.h"

namespace {

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A page of many short lines, whose content stream cairo deflates.
std::string pdf_of_lines() {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out, 500, 500);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2000-01-01T00:00:00Z");
  cairo_t* cr = cairo_create(surface);
  unsigned seed = 1;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 1103515245u + 12345u;
    cairo_line_to(cr, i % 500, (seed >> 16) % 500);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

std::string deflated(const std::string& text, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, level), Z_OK);
  std::vector<unsigned char> out(deflateBound(&z, text.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const std::string result(reinterpret_cast<char*>(out.data()), z.total_out);
  deflateEnd(&z);
  return result;
}

TEST(CairoDeflate, OnlyCairosStreamsFollowTheLevel) {
  ASSERT_TRUE(set_cairo_deflate_level(-1));
  const std::string own = pdf_of_lines();
  std::string text;
  for (int i = 0; i < 20000; i++) text += std::to_string(i * 7919 % 10007) + " ";
  const std::string zlib_default = deflated(text, Z_DEFAULT_COMPRESSION);

  ASSERT_TRUE(set_cairo_deflate_level(6));
  EXPECT_EQ(pdf_of_lines(), own) << "cairo's own level is zlib's default, 6";
  ASSERT_TRUE(set_cairo_deflate_level(1));
  const std::string fast = pdf_of_lines();
  EXPECT_GT(fast.size(), own.size() * 21 / 20) << "level 1 packs less than 6";
  // zlib called by anyone else keeps the level it is asked for.
  EXPECT_EQ(deflated(text, Z_DEFAULT_COMPRESSION), zlib_default);
  EXPECT_NE(deflated(text, 1), zlib_default);

  ASSERT_TRUE(set_cairo_deflate_level(-1));
  EXPECT_EQ(pdf_of_lines(), own);
}

}  // namespace
