// A cursor move in a view: the keyboard position jumps to a line, the host draws the window
// around it, and the line under it is read, as a plug-in's position handler does on every
// move. A move costs what the window shows, so it takes as long in a view of a million lines
// as in one of a hundred.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "kernwin.hpp"
#include "ui/ui_state.hpp"
#include "ui/viewer_render.hpp"

namespace {

double peak_rss_bytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) * 1024.0;
}

void BM_CursorMove(benchmark::State &state) {
  const uint32 nlines = uint32(state.range(0));
  strvec_t lines;
  lines.reserve(nlines);
  for (uint32 i = 0; i < nlines; ++i)
    lines.push_back(simpleline_t(qformat("  v%u = use(v%u) + a1[%u];", i, i + 1, i)));
  HWND hwnd;
  TForm *form = create_tform("Lines", &hwnd);
  simpleline_place_t first(0), last(nlines - 1);
  TCustomControl *cv = create_custom_viewer("", form, &first, &last, &first, 0, &lines);
  open_tform(form, 0);
  uint32 at = 0;
  size_t read = 0, drawn = 0;
  for (auto _ : state) {
    at = (at + 7919) % nlines;  // a stride that visits the whole view
    simpleline_place_t p(at);
    jumpto(cv, &p, 2, ui::window_rows / 2);
    drawn += ui::render_viewer(cv).lines.size();
    const char *line = get_custom_viewer_curline(cv, false);
    read += line != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(line);
  }
  if (read != size_t(state.iterations())) state.SkipWithError("a move read no line");
  state.counters["lines"] = double(nlines);
  state.counters["drawn_per_move"] = double(drawn) / double(state.iterations());
  state.counters["peak_rss_MiB"] = peak_rss_bytes() / (1024.0 * 1024.0);
  close_tform(form, 0);
  ui::collect_closed_windows();
}

}  // namespace

BENCHMARK(BM_CursorMove)->RangeMultiplier(10)->Range(100, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
