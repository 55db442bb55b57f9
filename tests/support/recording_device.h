// An OutDevice that records every drawing call with its arguments, for
// checking what the rendering code draws without a window or a file.  In
// counting mode it only counts, so that benchmarks measure the drawing code
// and not the log.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/device.h"

namespace vt {

// Geometry of a recorded device; the defaults are those of a screen device
// with a small fixed font.
struct DeviceGeometry {
  int flags = DEVICE_COLOR;
  int area_width = 600;
  int area_height = 600;
  int border_pad = 2;
  int axis_pad = 10;
  int tick_length = 5;
  int legend_pad = 0;
  int axis_char_width = 6;
  int axis_char_height = 13;
  int title_char_width = 10;
  int title_char_height = 20;
  int max_segments = 1000;
};

enum class CallKind { Text, Segments, Mark };

struct DrawCall {
  CallKind kind;
  int x = 0, y = 0;             // text and mark position
  std::string text;             // text
  int just = 0;                 // text
  int style = 0;                // text style, line style or mark style
  std::vector<Segment> segs;    // segments
  int width = 0;                // segments
  int appearance = 0;           // segments
  int color = 0;                // segments and marks
  int type = 0;                 // marks
};

class RecordingDevice {
 public:
  explicit RecordingDevice(const DeviceGeometry& g = {}, bool count_only = false)
      : geometry(g), counting_only(count_only) {}
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  // Fills an OutDevice record (for example a PlotWin's) so that it draws
  // into this recorder.
  void attach(OutDevice* dev) {
    dev->flags = geometry.flags;
    dev->area_width = geometry.area_width;
    dev->area_height = geometry.area_height;
    dev->border_pad = geometry.border_pad;
    dev->axis_pad = geometry.axis_pad;
    dev->tick_length = geometry.tick_length;
    dev->legend_pad = geometry.legend_pad;
    dev->axis_char_width = geometry.axis_char_width;
    dev->axis_char_height = geometry.axis_char_height;
    dev->title_char_width = geometry.title_char_width;
    dev->title_char_height = geometry.title_char_height;
    dev->max_segments = geometry.max_segments;
    dev->draw_text = &RecordingDevice::on_text;
    dev->draw_segments = &RecordingDevice::on_segments;
    dev->draw_lines = lines_in_batches<&RecordingDevice::on_segments>;
    dev->draw_mark = &RecordingDevice::on_mark;
    dev->draw_marks = marks_one_by_one<&RecordingDevice::on_mark>;
    dev->finish = &RecordingDevice::on_finish;
    dev->thin_segments = keep_segments;
    dev->thin_marks = keep_marks;
    dev->merges_runs = merges_no_runs;
    dev->text_width = cell_text_width;
    dev->state = this;
  }

  void clear() {
    calls.clear();
    text_calls = segment_calls = segments = mark_calls = finishes = 0;
  }

  // Filters over the log.
  std::vector<const DrawCall*> of(CallKind kind) const {
    std::vector<const DrawCall*> out;
    for (const DrawCall& c : calls)
      if (c.kind == kind) out.push_back(&c);
    return out;
  }
  std::vector<const DrawCall*> texts() const { return of(CallKind::Text); }
  std::vector<const DrawCall*> marks() const { return of(CallKind::Mark); }
  std::vector<const DrawCall*> segment_calls_of_style(int style) const {
    std::vector<const DrawCall*> out;
    for (const DrawCall& c : calls)
      if (c.kind == CallKind::Segments && c.style == style) out.push_back(&c);
    return out;
  }
  // The first text call with exactly this string, or null.
  const DrawCall* find_text(const std::string& s) const {
    for (const DrawCall& c : calls)
      if (c.kind == CallKind::Text && c.text == s) return &c;
    return nullptr;
  }

  DeviceGeometry geometry;
  bool counting_only;
  std::vector<DrawCall> calls;
  std::size_t text_calls = 0;
  std::size_t segment_calls = 0;
  std::size_t segments = 0;     // total over all segment calls
  std::size_t mark_calls = 0;
  std::size_t finishes = 0;
  // Calls made on another thread than the one that made the recorder: the
  // drawing code must send everything from the thread that draws.
  std::atomic<int> off_thread_calls{0};
  const std::thread::id owner = std::this_thread::get_id();

 private:
  void note_thread() {
    if (std::this_thread::get_id() != owner) off_thread_calls++;
  }
  static void on_text(void* state, int x, int y, const char* text, int just, int style) {
    auto* self = static_cast<RecordingDevice*>(state);
    self->note_thread();
    self->text_calls++;
    if (self->counting_only) return;
    DrawCall c{CallKind::Text};
    c.x = x;
    c.y = y;
    c.text = text;
    c.just = just;
    c.style = style;
    self->calls.push_back(std::move(c));
  }
  static void on_segments(void* state, int count, Segment* segs, int width, int style,
                          int appearance, int color) {
    auto* self = static_cast<RecordingDevice*>(state);
    self->note_thread();
    self->segment_calls++;
    self->segments += static_cast<std::size_t>(count);
    if (self->counting_only) return;
    DrawCall c{CallKind::Segments};
    c.segs.assign(segs, segs + count);
    c.width = width;
    c.style = style;
    c.appearance = appearance;
    c.color = color;
    self->calls.push_back(std::move(c));
  }
  static void on_mark(void* state, int x, int y, int style, int type, int color) {
    auto* self = static_cast<RecordingDevice*>(state);
    self->note_thread();
    self->mark_calls++;
    if (self->counting_only) return;
    DrawCall c{CallKind::Mark};
    c.x = x;
    c.y = y;
    c.style = style;
    c.type = type;
    c.color = color;
    self->calls.push_back(std::move(c));
  }
  // The recorder belongs to the test: finish counts and frees nothing.
  static bool on_finish(void* state, std::string*) {
    static_cast<RecordingDevice*>(state)->finishes++;
    return true;
  }
};

}  // namespace vt
