// Reading a large project database: the engine's XML reader and object binding against pugixml on
// the same document. Sizes grow tenfold so that a cost that is not linear shows in the rates.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "database/XMLTag.h"
#include "database/XOClasses.h"

namespace tessaly {
namespace {

// 10000 files give 100 components of 100 file items each.
constexpr int kFilesPerComponent = 100;

// A project database with `files` file items, about 200 bytes each, in the engine's own layout.
std::string MakeProject(int files) {
  std::string text = "<xo2project version=\"2.1\">\r\n\t<components>\r\n";
  char line[512];
  for (int i = 0; i < files; ++i) {
    // At every 100th file the previous component's files and component elements are closed before
    // the next opens, except at the first.
    if (i % kFilesPerComponent == 0) {
      if (i > 0) text += "\t\t\t</files>\r\n\t\t</component>\r\n";
      std::snprintf(line, sizeof line,
                    "\t\t<component id=\"c%05d\" name=\"Component %d\" package=\"data%d.xop\">\r\n"
                    "\t\t\t<files>\r\n",
                    i / kFilesPerComponent, i / kFilesPerComponent, i % 7);
      text += line;
    }
    // "%%" writes a literal percent sign, and i % 997 spreads the files over 997 sub-folders; the
    // single-quoted condition holds double quotes without escaping.
    std::snprintf(line, sizeof line,
                  "\t\t\t\t<file condition='OSPlatform = \"NT\"' dst=\"%%ProgramFiles%%\\Vendor Name\\"
                  "Application Suite\\bin\\sub%03d\\file%06d.dll\" flags=\"dont_overwrite,shared\" "
                  "src=\"data\\app\\bin\\sub%03d\\file%06d.dll\"/>\r\n",
                  i % 997, i, i % 997, i);
    text += line;
  }
  // Closes the last component; with 0 files none was opened, leaving an empty components element.
  if (files > 0) text += "\t\t\t</files>\r\n\t\t</component>\r\n";
  text += "\t</components>\r\n</xo2project>\r\n";
  return text;
}

// Google Benchmark calls a benchmark function several times per argument while it settles the
// iteration count, so the text is kept and rebuilt only when the argument changes. One text is
// held at a time.
const std::string& Project(int files) {
  static std::string cached;
  static int cachedFiles = -1;
  if (cachedFiles != files) {
    cached = MakeProject(files);
    cachedFiles = files;
  }
  return cached;
}

void Report(benchmark::State& state, const std::string& text) {
  // Bytes are counted as document size times iterations, so the rates of both readers compare as
  // throughput; the MB counter shows the size of one document.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_TessalyParse(benchmark::State& state) {
  // KeepValueSpaces is a global, so each Tessaly benchmark sets it itself instead of relying on
  // the order in which they run.
  KeepValueSpaces = true;
  const std::string& text = Project(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TXMLTag document;
    document.Parse(text);
    // DoNotOptimize keeps the parse from being dropped as unused work.
    benchmark::DoNotOptimize(document.Children().Count());
  }
  Report(state, text);
}

void BM_TessalyParseAndBind(benchmark::State& state) {
  KeepValueSpaces = true;
  const std::string& text = Project(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TXMLTag document;
    document.Parse(text);
    TxoMainDatabase database;
    database.Merge(document);
    benchmark::DoNotOptimize(database.Components.Count());
  }
  Report(state, text);
}

// The binding alone: the document is parsed once.
void BM_TessalyBind(benchmark::State& state) {
  KeepValueSpaces = true;
  const std::string& text = Project(static_cast<int>(state.range(0)));
  TXMLTag document;
  // Parsed once, outside the timed loop; each iteration binds a fresh database from the same tree.
  document.Parse(text);
  for (auto _ : state) {
    TxoMainDatabase database;
    database.Merge(document);
    benchmark::DoNotOptimize(database.Components.Count());
  }
  Report(state, text);
}

void BM_TessalyWrite(benchmark::State& state) {
  KeepValueSpaces = true;
  const std::string& text = Project(static_cast<int>(state.range(0)));
  TXMLTag document;
  document.Parse(text);
  // Parse and bind happen once; only writing the bound database back to text is timed.
  TxoMainDatabase database;
  database.Merge(document);
  for (auto _ : state) {
    const std::string written = database.AsXML(kProjectRootName);
    benchmark::DoNotOptimize(written.size());
  }
  Report(state, text);
}

void BM_PugixmlParse(benchmark::State& state) {
  const std::string& text = Project(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(document.first_child());
  }
  Report(state, text);
}

// pugixml with a binding of the same work: every file's attributes copied into a record.
struct FileRecord {
  std::string src, dst, flags, condition;
};

void BM_PugixmlParseAndBind(benchmark::State& state) {
  const std::string& text = Project(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    // A fresh vector each iteration, so its growth and the string copies are timed along with the
    // parse.
    std::vector<FileRecord> records;
    for (pugi::xml_node component : document.child("xo2project").child("components")) {
      for (pugi::xml_node file : component.child("files")) {
        FileRecord& record = records.emplace_back();
        for (pugi::xml_attribute attribute : file.attributes()) {
          // Only the four attributes that the generated file items carry are copied; names compare
          // exactly, with case.
          const std::string_view name = attribute.name();
          if (name == "src") record.src = attribute.value();
          else if (name == "dst") record.dst = attribute.value();
          else if (name == "flags") record.flags = attribute.value();
          else if (name == "condition") record.condition = attribute.value();
        }
      }
    }
    benchmark::DoNotOptimize(records.size());
  }
  Report(state, text);
}

BENCHMARK(BM_TessalyParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessalyParseAndBind)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessalyBind)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessalyWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParseAndBind)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaly
