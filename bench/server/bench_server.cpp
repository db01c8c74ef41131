// The lookup server's costs, each with a baseline in the same run:
//  - loading the character data vs. only reading the file's bytes;
//  - loading a full-size Rime table (the Wubi 86 table standing in for a
//    Wubi 98 one of the same format) vs. only reading its bytes;
//  - building a character's page vs. taking it from the cache;
//  - drawing a picture vs. taking it from the cache;
//  - indexing the stroke outline data, and starting the whole server;
//  - drawing the coloured picture of every GB2312 character, beside the
//    plain glyph picture of the same characters (p50 / p99 per picture).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include <QGuiApplication>

#include "platform/gbk.h"
#include "pictures/glyph_picture.h"
#include "content/lookup_content.h"
#include "server/lookup_server.h"
#include "pictures/outline_data.h"
#include "content/pages.h"
#include "content/wubi_data.h"
#include "wubi/code_table.h"

// The benchmarks measure every layer of the server: one name for all of them.
namespace zivorna::server_layers {
using namespace zivorna::server;    // NOLINT
using namespace zivorna::content;   // NOLINT
using namespace zivorna::pictures;  // NOLINT
using namespace zivorna::wubi;      // NOLINT
using zivorna::SingleCodePoint;
}  // namespace zivorna::server_layers
namespace zs = zivorna::server_layers;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return std::move(buffer).str();
}

void BM_ReadDataFileBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(zs::DefaultDataPath()));
}
BENCHMARK(BM_ReadDataFileBytes)->Unit(benchmark::kMillisecond);

void BM_LoadWubiData(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    auto data = zs::WubiData::Load(zs::DefaultDataPath(), &error);
    if (!data) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_LoadWubiData)->Unit(benchmark::kMillisecond);

void BM_ReadRimeTableBytes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(ZV_RIME_WUBI86));
}
BENCHMARK(BM_ReadRimeTableBytes)->Unit(benchmark::kMillisecond);

void BM_LoadRimeTable(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(ZV_RIME_WUBI86);
    zs::CharCodeTable table;
    std::string error;
    if (!zs::LoadCharCodes(in, &table, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_LoadRimeTable)->Unit(benchmark::kMillisecond);

zs::LookupContent& Content() {
  static zs::LookupContent* content = [] {
    std::string error;
    auto painter = zs::GlyphPainter::Create(zs::DefaultFontPath(), &error);
    return new zs::LookupContent(zs::WubiData::Load(zs::DefaultDataPath(), &error), nullptr,
                                 std::move(painter));
  }();
  return *content;
}

// Pages of successive GB2312 characters, none cached before.
void BM_BuildPage(benchmark::State& state) {
  const auto& chars = Content().data().Characters();
  size_t i = 0;
  for (auto _ : state) {
    const char32_t cp = chars[i++ % chars.size()];
    const auto info = Content().data().Find(cp);
    benchmark::DoNotOptimize(zs::BuildCharacterPage(cp, zs::BuildFields(*info, nullptr)));
  }
}
BENCHMARK(BM_BuildPage);

void BM_CachedPage(benchmark::State& state) {
  (void)Content().Page(U'五');
  for (auto _ : state) benchmark::DoNotOptimize(Content().Page(U'五'));
}
BENCHMARK(BM_CachedPage);

void BM_DrawPicture(benchmark::State& state) {
  std::string error;
  static auto painter = zs::GlyphPainter::Create(zs::DefaultFontPath(), &error);
  for (auto _ : state) benchmark::DoNotOptimize(painter->DrawJpeg(U'五', "86: GGHG"));
}
BENCHMARK(BM_DrawPicture)->Unit(benchmark::kMicrosecond);

void BM_CachedPicture(benchmark::State& state) {
  (void)Content().Picture(U'五');
  for (auto _ : state) benchmark::DoNotOptimize(Content().Picture(U'五'));
}
BENCHMARK(BM_CachedPicture);

void BM_LoadOutlineData(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    auto data = zs::OutlineData::Load(zs::DefaultOutlineDataPath(), &error);
    if (!data) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_LoadOutlineData)->Unit(benchmark::kMillisecond);

// Loading everything, registering the font and binding a loopback port.
void BM_StartServer(benchmark::State& state) {
  for (auto _ : state) {
    zs::ServerOptions options;
    options.findWubi98 = false;
    std::string error;
    auto server = zs::LookupServer::Start(options, &error);
    if (!server) state.SkipWithError(error.c_str());
    state.PauseTiming();
    server.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartServer)->Unit(benchmark::kMillisecond);

// The 6,763 characters of GB2312 (GBK rows B0 to F7).
const std::vector<char32_t>& Gb2312() {
  static const std::vector<char32_t> chars = [] {
    std::vector<char32_t> out;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
        const char32_t cp = zs::SingleCodePoint(zivorna::platform::GbkToUtf8(gbk));
        if (cp >= 0x4E00 && Content().data().Contains(cp)) out.push_back(cp);
      }
    }
    return out;
  }();
  return chars;
}

// A verified split standing in for the real one: the strokes in up to four
// consecutive groups. Drawing costs the same whatever the grouping.
zs::PictureRequest ColouredRequest(char32_t cp, const zs::OutlineData& outlines) {
  zs::PictureRequest request;
  request.cp = cp;
  const auto info = Content().data().Find(cp);
  for (const auto& c : info->codes86) {
    if (c.level == 4) request.fullCode = c.code;
  }
  request.outline = outlines.Find(cp);
  if (!request.outline) return request;
  const size_t strokes = request.outline->strokeCount();
  const size_t roots = std::min<size_t>(4, strokes);
  request.split.status = zivorna::wubi::SplitStatus::kVerified;
  request.split.rule = roots < 4 ? zivorna::wubi::Rule::kWithId : zivorna::wubi::Rule::kFourPlus;
  request.split.idKey = roots < 4 ? 'y' : 0;
  for (size_t r = 0; r < roots; ++r) {
    zivorna::wubi::SplitRoot root{"口", static_cast<char>('a' + r), "", {}, ""};
    for (size_t s = r * strokes / roots; s < (r + 1) * strokes / roots; ++s) {
      root.strokeGroup.push_back(static_cast<int>(s));
      root.strokes += 'h';
    }
    request.split.roots.push_back(std::move(root));
  }
  return request;
}

// Times each picture of the GB2312 characters, in turn, and reports the
// median and the 99th percentile in milliseconds.
template <class Draw>
void TimeEachPicture(benchmark::State& state, Draw&& draw) {
  const auto& chars = Gb2312();
  std::vector<double> ms;
  ms.reserve(chars.size());
  size_t i = 0;
  for (auto _ : state) {
    const char32_t cp = chars[i++ % chars.size()];
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(draw(cp));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

zs::GlyphPainter& Painter() {
  static std::unique_ptr<zs::GlyphPainter> painter = [] {
    std::string error;
    return zs::GlyphPainter::Create(zs::DefaultFontPath(), &error);
  }();
  return *painter;
}

void BM_PlainPictureEachGb2312(benchmark::State& state) {
  TimeEachPicture(state, [](char32_t cp) {
    const auto info = Content().data().Find(cp);
    std::string code;
    for (const auto& c : info->codes86) {
      if (c.level == 4) code = c.code;
    }
    return Painter().DrawJpeg(cp, zs::CodeCaption(code));
  });
}
BENCHMARK(BM_PlainPictureEachGb2312)->Iterations(6763)->Unit(benchmark::kMillisecond);

void BM_ColouredPictureEachGb2312(benchmark::State& state) {
  std::string error;
  static const auto outlines = zs::OutlineData::Load(zs::DefaultOutlineDataPath(), &error);
  if (!outlines) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Outline reading and parsing is part of each picture's cost.
  TimeEachPicture(state, [](char32_t cp) {
    return Painter().DrawJpeg(ColouredRequest(cp, *outlines));
  });
}
BENCHMARK(BM_ColouredPictureEachGb2312)->Iterations(6763)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
