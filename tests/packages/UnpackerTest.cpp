// The unpacker library through TxoUnpacker, as the engine drives it: packages made by the package
// builder (stored and MSZIP, scrambled or not, behind a program image, with a password, as sets),
// and cabinets made wrong on purpose (names that leave their folder, damaged blocks, cabinets that
// never read).
#include "packages/TxoUnpacker.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authoring/PackageWriter.h"
#include "packages/unpack/UnpackInternal.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "tests/packages/PackageEntries.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using builder::CabinetCompression;
using builder::PackageEntry;

// Fills `size` bytes from `seed`: with `noise`, each byte is the top byte of a multiply-add state
// stepped once per byte; otherwise letters that advance every seven bytes. For seed 3, bytes 0 to
// 6 are 'd' and byte 7 is 'e'.
std::string Bytes(size_t size, unsigned seed, bool noise) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = noise ? static_cast<char>(state >> 24) : static_cast<char>('a' + (i / 7 + seed) % 26);
  }
  return bytes;
}

using test::Entry;

// How Build makes one package; the tests list the fields positionally in this order: compression,
// scramble, image size, password, volume size.
struct PackageSpec {
  CabinetCompression compression = CabinetCompression::kMszip;
  bool scramble = false;
  size_t imageSize = 0;  // bytes of a program image before the cabinet
  std::string password;
  // Zero keeps one cabinet; a nonzero size splits the package into a set. The set tests get three
  // cabinets from 65536 with two 70000-byte noise files.
  uint64_t volumeSize = 0;
};

// One call of a callback, as the tests compare them.
struct Trace {
  // Each callback adds one line: "copy", "last chunk" or "done", in call order, so whole sequences
  // can be compared.
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

class UnpackerTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    // The unpacker takes the library by its Windows path, so the host build path is converted
    // first.
    library_ = host::WindowsPathFromHost(TESSALY_TEST_UNPACK_LIBRARY);
    MakeFolder(OnC("pkg"));
    MakeFolder(OnC("out"));
  }

  // Builds the package "pack" (and the later cabinets of its set) into C:\pkg\.
  std::vector<std::string> Build(const std::vector<PackageEntry>& presetup,
                                 const std::vector<PackageEntry>& data, const PackageSpec& spec = {}) {
    // The package is always named "pack"; Unpacker's default path and the set tests' "pack-2.cab"
    // and "pack-3.cab" rely on that.
    builder::PackageContent content;
    content.fileName = "pack";
    content.presetup = presetup;
    content.data = data;
    builder::PackageOptions options;
    options.outputFolder = OnC("pkg");
    options.scramble = spec.scramble;
    options.compression = spec.compression;
    options.volumeSize = spec.volumeSize;
    // An empty password leaves the data unkeyed, so "" in a spec means no password at all.
    if (!spec.password.empty()) options.dataKey = CipherKey::FromText(spec.password);
    // The program image is imageSize bytes of 'I' written as a stub file; the builder puts the
    // cabinet after it.
    if (spec.imageSize > 0) {
      options.stubPath = OnC("stub");
      MakeFile(options.stubPath, std::string(spec.imageSize, 'I'));
    }
    std::vector<std::unique_ptr<builder::OutputFile>> outputs;
    // WritePackage fills `outputs` even on error; the expectation only records a failure and the
    // paths are still returned.
    const std::string error = builder::WritePackage(content, options, outputs);
    EXPECT_EQ(error, "");
    std::vector<std::string> paths;
    // Each output becomes visible only after Commit, in the order the builder gave them: the
    // package first, then the later cabinets of a set.
    for (auto& output : outputs) {
      EXPECT_TRUE(output->Commit()) << output->Error();
      paths.push_back(output->Path());
    }
    return paths;
  }

  std::unique_ptr<TxoUnpacker> Unpacker(bool scrambled, const std::string& password = "",
                                        const std::string& package = "C:\\pkg\\pack") {
    // Every test builds a fresh unpacker; in the form test, running twice with one instance is
    // avoided, so each enumeration starts from the package's beginning.
    auto unpacker = std::make_unique<TxoUnpacker>(package, scrambled, library_);
    // SetPassword is called even with an empty password, the same way for keyed and unkeyed
    // packages.
    unpacker->SetPassword(password);
    return unpacker;
  }

  // Extracts every file below C:\out\ (with `dataOnly`, only the files below "data\", as the
  // installation does) and traces the callbacks. With `inPlace`, a file for a name where nothing
  // stands is written in place, as the file step has it written.
  bool ExtractAll(TxoUnpacker& unpacker, Trace* trace = nullptr, bool dataOnly = false, bool inPlace = false) {
    // The three lambdas are the copy-file, file-done and progress callbacks; Enumerate's result is
    // the test's result.
    return unpacker.Enumerate(
        [&](std::string_view name, int32_t size, int32_t, host::FileTime, std::string& out) {
          // Skipped files get no trace line, so with `dataOnly` the expected trace lists only the
          // data files.
          if (dataOnly && !name.starts_with("data\\")) return kUnpackSkip;
          if (trace) trace->Add("copy " + std::string(name) + " " + std::to_string(size));
          out = "C:\\out\\" + std::string(name);
          // The library writes to the path it is given and does not make its folders, so nested
          // names like data\app\bin need them made here.
          fs::create_directories(fs::path(Host(out)).parent_path());
          // symlink_status counts a dangling link as taken, so only a truly free name is written
          // in place. WriteInPlace must be called before the callback returns.
          if (inPlace && !fs::exists(fs::symlink_status(Host(out)))) TxoUnpacker::WriteInPlace();
          return kUnpackExtract;
        },
        [&](std::string_view name, int32_t, int32_t, host::FileTime, std::string_view path) {
          if (trace) trace->Add("done " + std::string(name) + " " + std::string(path));
          return kUnpackContinue;
        },
        [&](std::string_view name, std::string_view, int32_t size, int32_t chunk, int32_t written) {
          // Only the call where `written` reaches `size` is traced, so the trace does not depend
          // on how many chunks the decoder uses.
          if (trace && written == size) trace->Add("last chunk " + std::string(name));
          // Progress is checked as it runs: a chunk of zero or fewer bytes, or a total past the
          // file's size, stops the enumeration and fails the test.
          return chunk > 0 && written <= size ? kUnpackContinue : kUnpackStop;
        });
  }

  // The trace ExtractAll gives for these files.
  static std::vector<std::string> ExpectedTrace(const std::vector<PackageEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
      const std::string& name = entry.file.name;
      lines.push_back("copy " + name + " " + std::to_string(entry.file.size));
      // An empty file gets no progress call, so no "last chunk" line; ExtractAll would trace it
      // only if `written` equalled zero on some call.
      if (entry.file.size > 0) lines.push_back("last chunk " + name);
      lines.push_back("done " + name + " C:\\out\\" + name);
    }
    return lines;
  }

  std::map<std::string, std::string> Extracted() const {
    std::map<std::string, std::string> files;
    const fs::path root = OnC("out");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
    }
    return files;
  }

  static std::map<std::string, std::string> Expected(const std::vector<PackageEntry>& entries) {
    std::map<std::string, std::string> files;
    for (const auto& entry : entries) {
      std::string name = entry.file.name;
      // Cabinet names use '\', the host listing uses '/'; without this the maps would never match
      // for nested files.
      for (char& c : name) c = c == '\\' ? '/' : c;
      files[name] = *entry.content;
    }
    return files;
  }

  std::string library_;
};

std::vector<PackageEntry> SamplePresetup() {
  // One short letter file and one noise file above 64 KiB, so the presetup part spans more than
  // one block.
  return {Entry("db.pdb", Bytes(3000, 1, false)), Entry("plugin.dll", Bytes(70000, 2, true))};
}

// The data part has a nested folder and an empty file, covering create-without-decoder and deep
// folder creation.
std::vector<PackageEntry> SampleData() {
  return {Entry("data\\app\\readme.txt", Bytes(100000, 3, false)),
          Entry("data\\app\\empty.txt", ""),
          Entry("data\\app\\bin\\tool.bin", Bytes(50000, 4, true))};
}

struct FormCase {
  const char* label;
  PackageSpec spec;
};

class UnpackerFormTest : public UnpackerTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(UnpackerFormTest, ExtractsEveryFileAsWritten) {
  const PackageSpec& spec = GetParam().spec;
  Build(SamplePresetup(), SampleData(), spec);
  auto unpacker = Unpacker(spec.scramble, spec.password);
  ASSERT_TRUE(unpacker->Loaded());
  // With a password the whole data stream is one chain: the installation reads the data part
  // alone, as here.
  const bool dataOnly = !spec.password.empty();
  // Each form is extracted twice, beside and in place, because the two ways of writing a file take
  // different paths in the unpacker.
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "beside");
    // Clearing the output makes every name free for the in-place round, and stops the first
    // round's files from passing the second round's check.
    fs::remove_all(OnC("out"));
    // The first unpacker only proves the package loads; each round opens its own, since an
    // enumeration is not restarted on one instance.
    auto again = Unpacker(spec.scramble, spec.password);
    Trace trace;
    ASSERT_TRUE(ExtractAll(*again, &trace, dataOnly, inPlace));
    // The expected files follow the package order: presetup first, then data, matching the copy
    // order the trace records.
    std::vector<PackageEntry> files = dataOnly ? std::vector<PackageEntry>{} : SamplePresetup();
    for (const auto& entry : SampleData()) files.push_back(entry);
    EXPECT_EQ(Extracted(), Expected(files));
    // Each file: announced, written chunk by chunk up to its size, then reported done (an empty
    // file has no chunk).
    EXPECT_EQ(trace.lines, ExpectedTrace(files));
  }
  // Files written in place are noted for a later flush; the flush must succeed once both rounds
  // are done.
  EXPECT_TRUE(host::FlushWrittenFiles().ok());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, UnpackerFormTest,
    ::testing::Values(FormCase{"Mszip", {}}, FormCase{"Stored", {CabinetCompression::kNone}},
                      FormCase{"ScrambledBehindAnImage", {CabinetCompression::kMszip, true, 300000}},
                      FormCase{"Password", {CabinetCompression::kMszip, false, 0, "secret"}},
                      FormCase{"StoredScrambledPassword", {CabinetCompression::kNone, true, 4096, "pw"}},
                      FormCase{"ThreeCabinetSetWithPassword",
                               {CabinetCompression::kMszip, true, 0, "pw", 65536}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_F(UnpackerTest, FindsTheCabinetOnlyWithinTheSearchWindow) {
  // The signature's eight bytes must end within the first 524272 bytes.
  struct Case {
    size_t imageSize;
    bool scrambled;    // as built
    bool openScrambled;  // as opened
    bool found;
  };
  // The cabinet starts right after the image: 524264 + 8 = 524272 ends the signature exactly on
  // the limit, while 524265 ends one byte past it. The last two cases open the package with the
  // wrong scramble setting either way.
  for (const Case& c : {Case{524264, true, true, true}, Case{524265, true, true, false},
                        Case{300000, true, false, false}, Case{300000, false, true, false}}) {
    fs::remove_all(OnC("out"));
    // The output is remade for each case so a file from an earlier found case cannot satisfy a
    // later one.
    MakeFolder(OnC("out"));
    Build({Entry("a.txt", "hello")}, {}, {CabinetCompression::kNone, c.scrambled, c.imageSize});
    auto unpacker = Unpacker(c.openScrambled);
    EXPECT_EQ(ExtractAll(*unpacker), c.found) << c.imageSize << " " << c.scrambled << c.openScrambled;
    EXPECT_EQ(fs::exists(OnC("out/a.txt")), c.found);
  }
}

TEST_F(UnpackerTest, CopyFileAnswersSkipAndStop) {
  Build(SamplePresetup(), SampleData());
  struct Case {
    int32_t answer;
    bool expected;
  };
  // The answer 2 is taken like a skip here: all five files are offered and none is written; only a
  // stop ends the walk after the first.
  for (const Case& c : {Case{kUnpackSkip, true}, Case{kUnpackStop, true}, Case{2, true}}) {
    int calls = 0;
    auto unpacker = Unpacker(false);
    EXPECT_EQ(unpacker->Enumerate([&](std::string_view, int32_t, int32_t, host::FileTime, std::string& out) {
      ++calls;
      out = "C:\\out\\x";
      return c.answer;
    }),
              c.expected);
    // Five is the two presetup files plus the three data files.
    EXPECT_EQ(calls, c.answer == kUnpackStop ? 1 : 5);
    // Even with `out` set, a skip or stop must leave no file behind.
    EXPECT_TRUE(Extracted().empty());
  }
}

// A host path given with the output is where that file goes; the next file's output is resolved
// again.
TEST_F(UnpackerTest, WritesAFileWhereItsGivenHostPathSays) {
  Build(SamplePresetup(), SampleData());
  fs::create_directories(OnC("out"));
  fs::create_directories(OnC("elsewhere"));
  auto unpacker = Unpacker(false);
  std::vector<std::string> done;
  EXPECT_TRUE(unpacker->Enumerate(
      [&](std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) {
        // Only the last name part is kept, so every file lands directly in C:\out\.
        out = "C:\\out\\" + std::string(name.substr(name.rfind('\\') + 1));
        // The host path set during this callback applies to db.pdb alone; the next file goes back
        // to the Windows path in `out`.
        if (name == "db.pdb") TxoUnpacker::UseOutputHostPath(OnC("elsewhere/db.pdb"));
        return kUnpackExtract;
      },
      [&](std::string_view, int32_t, int32_t, host::FileTime, std::string_view path) {
        done.emplace_back(path);
        return kUnpackContinue;
      }));
  // The done callback still reports the Windows path from `out`, not the host path where the bytes
  // went.
  EXPECT_EQ(done.front(), "C:\\out\\db.pdb") << "the callbacks see the Windows path they gave";
  EXPECT_EQ(ReadFile(OnC("elsewhere/db.pdb")), Bytes(3000, 1, false));
  EXPECT_FALSE(fs::exists(OnC("out/db.pdb")));
  EXPECT_TRUE(fs::exists(OnC("out/plugin.dll")));
  EXPECT_TRUE(fs::exists(OnC("out/readme.txt")));
}

TEST_F(UnpackerTest, StopsFromFileDoneAndProgressCountAsSuccess) {
  Build(SamplePresetup(), SampleData());
  std::vector<std::string> done;
  auto unpacker = Unpacker(false);
  EXPECT_TRUE(unpacker->Enumerate(
      [&](std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) {
        out = "C:\\out\\" + std::string(name.substr(name.rfind('\\') + 1));
        return kUnpackExtract;
      },
      [&](std::string_view name, int32_t, int32_t, host::FileTime, std::string_view) {
        done.emplace_back(name);
        return kUnpackContinue;
      },
      [&](std::string_view name, std::string_view, int32_t, int32_t, int32_t) {
        // Stopping during readme.txt's progress ends the walk: no done call comes for it or for
        // any later file, yet Enumerate reports success.
        return name == "data\\app\\readme.txt" ? kUnpackStop : kUnpackContinue;
      }));
  EXPECT_EQ(done, (std::vector<std::string>{"db.pdb", "plugin.dll"}));
}

TEST_F(UnpackerTest, WrongOrMissingPasswordFailsAsADamagedCabinet) {
  Build(SamplePresetup(), SampleData(), {CabinetCompression::kMszip, false, 0, "right"});
  // Without the key and with the wrong one, the data part reads as a damaged cabinet and the
  // enumeration fails.
  for (const std::string password : {"", "wrong"}) {
    auto unpacker = Unpacker(false, password);
    EXPECT_FALSE(ExtractAll(*unpacker)) << password;
  }
  // The presetup part is not enciphered: it reads without the key.
  auto unpacker = Unpacker(false);
  EXPECT_TRUE(unpacker->Enumerate([](std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) {
    // A stop at the first data file ends the walk before any enciphered block is read.
    if (name.starts_with("data\\")) return kUnpackStop;
    out = "C:\\out\\" + std::string(name);
    return kUnpackExtract;
  }));
  EXPECT_EQ(ReadFile(OnC("out/db.pdb")), Bytes(3000, 1, false));
}

TEST_F(UnpackerTest, SetsTimesAndAttributesOnWrittenFiles) {
  // 2024-05-17 13:45:30 local time, and 1980-01-01 00:00:00.
  const uint16_t date = ((2024 - 1980) << 9) | (5 << 5) | 17, time = (13 << 11) | (45 << 5) | 15;
  struct Case {
    const char* name;
    uint16_t attributes;
    uint32_t expected;
  };
  // Expected attributes are what the host reports; an entry with no attribute bits comes back as
  // kNormal.
  const Case cases[] = {{"archive.txt", 0x20, 0x20},
                        {"plain.txt", 0x00, host::FileAttribute::kNormal},
                        {"readonly.txt", 0x21, 0x21},
                        {"hidden-system.txt", 0x26, 0x26},
                        {"all.txt", 0xE7, 0x27},  // executable and UTF-8 name bits are not kept
                        {".dotted", 0x20, 0x20}};
  std::vector<PackageEntry> files;
  for (const Case& c : cases) files.push_back(Entry(c.name, "x", c.attributes, date, time));
  // Date (1 << 5) | 1 is 1 January 1980 with time 0, the lowest valid DOS stamp.
  files.push_back(Entry("epoch.txt", "y", 0x20, (0 << 9) | (1 << 5) | 1, 0));
  Build(files, {});
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "beside");
    fs::remove_all(OnC("out"));
    MakeFolder(OnC("out"));
    auto unpacker = Unpacker(false);
    ASSERT_TRUE(ExtractAll(*unpacker, nullptr, false, inPlace));
    // The combined stamp has the date in its high 16 bits and the time in its low 16 bits, as
    // LocalDosDateTimeToFileTime takes it.
    const uint32_t dos = (uint32_t{date} << 16) | time;
    for (const Case& c : cases) {
      const std::string path = std::string("C:\\out\\") + c.name;
      EXPECT_EQ(host::FileAttributes(path), c.expected) << c.name;
      EXPECT_EQ(host::LastWriteTime(path), host::LocalDosDateTimeToFileTime(dos)) << c.name;
    }
    // The epoch entry is checked with its own stamp, since it is not in `cases`.
    EXPECT_EQ(host::LastWriteTime("C:\\out\\epoch.txt"), host::LocalDosDateTimeToFileTime((((1u << 5) | 1u) << 16)));
  }
  EXPECT_TRUE(host::FlushWrittenFiles().ok());
}

TEST_F(UnpackerTest, CallbacksSeeTheCabinetsFileFields) {
  // The entry's size, attribute bits, date and time are passed on to the callback unchanged.
  Build({Entry("f.txt", "12345", 0x23, 0x5A21, 0x6000)}, {});
  auto unpacker = Unpacker(false);
  int32_t seenSize = 0, seenAttributes = 0;
  host::FileTime seenTime = 0;
  EXPECT_TRUE(unpacker->Enumerate([&](std::string_view, int32_t size, int32_t attributes, host::FileTime time,
                                      std::string&) {
    seenSize = size;
    seenAttributes = attributes;
    seenTime = time;
    // Skipping means nothing is written; the test only reads what the callback saw.
    return kUnpackSkip;
  }));
  EXPECT_EQ(seenSize, 5);
  EXPECT_EQ(seenAttributes, 0x23);
  // The callback's time is the cabinet's date and time joined as one 32-bit stamp, date high,
  // converted as local time.
  EXPECT_EQ(seenTime, host::LocalDosDateTimeToFileTime(0x5A216000));
}

// A set of three cabinets: "pack", "pack-2.cab", "pack-3.cab".
class UnpackerSetTest : public UnpackerTest {
 protected:
  void SetUp() override {
    UnpackerTest::SetUp();
    // Two 70000-byte noise files so the data run past each 65536-byte volume.
    data_ = {Entry("data\\one.bin", Bytes(70000, 5, true)), Entry("data\\two.bin", Bytes(70000, 6, true))};
    const auto cabinets = Build({Entry("db.pdb", "db")}, data_, {CabinetCompression::kMszip, true, 0, "pw", 65536});
    // The set tests assume exactly "pack", "pack-2.cab" and "pack-3.cab"; a different split would
    // make their renames meaningless.
    ASSERT_EQ(cabinets.size(), 3u);
    MakeFolder(OnC("elsewhere"));
  }

  // Each locator call is recorded as "name in folder" with the folder as the unpacker proposed it,
  // before `answer` may change that folder.
  bool Run(std::vector<std::string>& questions, std::function<bool(std::string&)> answer) {
    auto unpacker = Unpacker(true, "pw");
    unpacker->SetCabinetLocator([&](const std::string& name, std::string& folder) {
      questions.push_back(name + " in " + folder);
      return answer(folder);
    });
    // Only data files are extracted, so the enciphered, spanning part decides the result.
    return ExtractAll(*unpacker, nullptr, true);
  }

  std::vector<PackageEntry> data_;
};

TEST_F(UnpackerSetTest, ReadsTheWholeSetFromOneFolderWithoutAQuestion) {
  std::vector<std::string> questions;
  // The locator would fail any question, so success proves none was asked while all cabinets sit
  // beside the package.
  EXPECT_TRUE(Run(questions, [](std::string&) { return false; }));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(Extracted().at("data/two.bin"), *data_[1].content);
}

TEST_F(UnpackerSetTest, AsksOnceForACabinetElsewhere) {
  // pack-2.cab is only elsewhere, but pack-3.cab is in both folders; after one answer the unpacker
  // must look for pack-3.cab in the new folder without asking again.
  fs::rename(OnC("pkg/pack-2.cab"), OnC("elsewhere/pack-2.cab"));
  fs::copy_file(OnC("pkg/pack-3.cab"), OnC("elsewhere/pack-3.cab"));
  std::vector<std::string> questions;
  EXPECT_TRUE(Run(questions, [](std::string& folder) {
    folder = "C:\\elsewhere\\";
    return true;
  }));
  // The unpacker's first guess is the package's own folder, with a trailing backslash.
  EXPECT_EQ(questions, std::vector<std::string>{"pack-2.cab in C:\\pkg\\"});
  EXPECT_EQ(Extracted().at("data/one.bin"), *data_[0].content);
  EXPECT_EQ(Extracted().at("data/two.bin"), *data_[1].content);
}

TEST_F(UnpackerSetTest, FailsWhenNobodyKnowsWhereACabinetIs) {
  fs::rename(OnC("pkg/pack-2.cab"), OnC("elsewhere/pack-2.cab"));
  std::vector<std::string> questions;
  // Refusing the one question ends the enumeration with a failure; it is not asked again.
  EXPECT_FALSE(Run(questions, [](std::string&) { return false; }));
  EXPECT_EQ(questions, std::vector<std::string>{"pack-2.cab in C:\\pkg\\"});
}

TEST_F(UnpackerSetTest, NamesTheCabinetNobodyFound) {
  fs::rename(OnC("pkg/pack-2.cab"), OnC("elsewhere/pack-2.cab"));
  auto unpacker = Unpacker(true, "pw");
  unpacker->SetCabinetLocator([](const std::string&, std::string&) { return false; });
  EXPECT_FALSE(ExtractAll(*unpacker, nullptr, true));
  // A cabinet that could not be located is reported as kMissing, and the full path that was tried
  // is kept.
  EXPECT_EQ(unpacker->LastCabinetFailure(), CabinetFailure::kMissing);
  EXPECT_EQ(unpacker->FailedCabinet(), "C:\\pkg\\pack-2.cab");
}

// A cabinet cut short: its data end early while a file is decoded. The failure names the cabinet,
// nobody is asked for it again (a second walk would meet the files the first one wrote), no file
// is offered twice, and nothing half-written stands where a file belongs, not even over a file
// that was there before.
TEST_F(UnpackerSetTest, ShortCabinetFailsNamedWithoutASecondWalkOrAHalfFile) {
  for (const bool inPlace : {false, true})
  for (const double kept : {0.3, 0.6, 0.95}) {
    SCOPED_TRACE(std::to_string(kept) + (inPlace ? " in place" : " beside"));
    fs::remove_all(OnC("out"));
    MakeFolder(OnC("out/data"));
    // An existing two.bin must survive the failure, whether the new one was being written beside
    // it or not.
    MakeFile(OnC("out/data/two.bin"), "the user's own two.bin");
    // The package is rebuilt for each case, since the previous case cut pack-2.cab.
    Build({Entry("db.pdb", "db")}, data_, {CabinetCompression::kMszip, true, 0, "pw", 65536});
    fs::resize_file(OnC("pkg/pack-2.cab"), static_cast<uintmax_t>(fs::file_size(OnC("pkg/pack-2.cab")) * kept));
    std::vector<std::string> questions;
    std::map<std::string, int> offered;
    auto unpacker = Unpacker(true, "pw");
    unpacker->SetCabinetLocator([&](const std::string& name, std::string& folder) {
      questions.push_back(name + " in " + folder);
      // The locator would always say yes, so an empty `questions` proves the damaged cabinet is
      // not treated as missing.
      return true;
    });
    EXPECT_FALSE(unpacker->Enumerate([&](std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) {
      if (!name.starts_with("data\\")) return kUnpackSkip;
      ++offered[std::string(name)];
      out = "C:\\out\\" + std::string(name);
      // two.bin already stands, so it is always written beside; one.bin is written in place in the
      // in-place rounds.
      if (inPlace && !fs::exists(Host(out))) TxoUnpacker::WriteInPlace();
      return kUnpackExtract;
    }));
    EXPECT_TRUE(questions.empty());
    // A retry that walked the set again would offer the same data file twice, so each count must
    // stay 1.
    for (const auto& [name, times] : offered) EXPECT_EQ(times, 1) << name;
    // A cabinet that opens but ends early is reported as kDamaged, not kMissing.
    EXPECT_EQ(unpacker->LastCabinetFailure(), CabinetFailure::kDamaged);
    EXPECT_EQ(unpacker->FailedCabinet(), "C:\\pkg\\pack-2.cab");
    std::map<std::string, std::string> expected{{"data/two.bin", "the user's own two.bin"}};
    // one.bin may or may not finish before the cut, depending on `kept`; if it is there it must be
    // whole.
    if (Extracted().contains("data/one.bin")) expected["data/one.bin"] = *data_[0].content;
    EXPECT_EQ(Extracted(), expected);
  }
}

TEST_F(UnpackerSetTest, GivesUpOnACabinetThatExistsButNeverReads) {
  // A folder where the cabinet should be: found at once every time, never readable.
  fs::rename(OnC("pkg/pack-2.cab"), OnC("elsewhere/pack-2.cab"));
  // A folder under the cabinet's name exists at every attempt but never opens as a file.
  MakeFolder(OnC("pkg/pack-2.cab"));
  std::vector<std::string> questions;
  EXPECT_FALSE(Run(questions, [](std::string&) { return true; }));
  // Each failed open leads to one more question, up to the retry limit and no further.
  EXPECT_EQ(questions.size(), size_t{UNPACK_MAX_CABINET_RETRIES});
}

// The first presetup file ends in the first cabinet's last whole block, the second one goes on
// through several cabinets: reading ahead past the first file reaches the block split at the first
// cabinet's end.
TEST_F(UnpackerTest, FileBeforeOneThatSpansSeveralCabinetsExtractsFromTheSameFolder) {
  const std::vector<PackageEntry> presetup = {Entry("first.bin", Bytes(40000, 7, true)),
                                              Entry("spanning.bin", Bytes(300000, 8, true))};
  const std::vector<PackageEntry> data = {Entry("data\\after.txt", Bytes(5000, 9, false))};
  // Scrambled behind a 30000-byte image, no password, 100000-byte volumes; the 300000-byte noise
  // file alone needs several cabinets.
  const auto cabinets = Build(presetup, data, {CabinetCompression::kMszip, true, 30000, "", 100000});
  // At least four cabinets are needed for the spanning case the test is named for.
  ASSERT_GE(cabinets.size(), 4u);
  auto unpacker = Unpacker(true);
  Trace trace;
  ASSERT_TRUE(ExtractAll(*unpacker, &trace));
  std::vector<PackageEntry> files = presetup;
  files.push_back(data[0]);
  EXPECT_EQ(Extracted(), Expected(files));
  // The trace also proves each file is offered once and in package order across the cabinet
  // changes.
  EXPECT_EQ(trace.lines, ExpectedTrace(files));
}

TEST_F(UnpackerTest, AsksForThePackageItselfWhenItCannotBeOpened) {
  Build({Entry("a.txt", "moved")}, {});
  MakeFolder(OnC("disk2"));
  // The package itself is gone from C:\pkg\, so opening it must go through the locator.
  fs::rename(OnC("pkg/pack"), OnC("disk2/pack"));
  std::vector<std::string> questions;
  auto unpacker = Unpacker(false);
  unpacker->SetCabinetLocator([&](const std::string& name, std::string& folder) {
    questions.push_back(name + " in " + folder);
    // The answer has no trailing backslash; the unpacker must join it with the name anyway.
    folder = "C:\\disk2";
    return true;
  });
  EXPECT_TRUE(ExtractAll(*unpacker));
  // The question names the package file "pack" in its original folder.
  EXPECT_EQ(questions, std::vector<std::string>{"pack in C:\\pkg\\"});
  EXPECT_EQ(ReadFile(OnC("out/a.txt")), "moved");
}

// Names joined to the output folder must stay inside it.
class HostileNameTest : public UnpackerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileNameTest, RefusesTheCabinetAndWritesNothing) {
  MakeFolder(OnC("out/inner"));
  // The hostile entry comes second, so success here depends on the whole cabinet being refused
  // before the first file is written.
  Build({Entry("first.txt", "harmless"), Entry(GetParam(), "evil")}, {});
  auto unpacker = Unpacker(false);
  const bool result = unpacker->Enumerate([&](std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) {
    out = "C:\\out\\inner\\" + std::string(name);
    return kUnpackExtract;
  });
  EXPECT_FALSE(result);
  // OnC("") walks the whole C: drive, so "evil" is caught wherever a name might have led.
  for (const auto& entry : fs::recursive_directory_iterator(OnC(""))) {
    if (entry.is_regular_file()) {
      EXPECT_NE(ReadFile(entry.path()), "evil") << entry.path();
    }
  }
  // The harmless first file is not written either: a cabinet holding any unsafe name is refused
  // before extraction starts.
  EXPECT_FALSE(fs::exists(OnC("out/inner/first.txt")));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Values("..\\evil.txt", "data\\..\\..\\evil.txt", "\\evil.txt", "/evil.txt",
                                           "C:\\evil.txt", "c:evil.txt", "data/../../evil.txt", ".. \\evil.txt",
                                           "...\\evil.txt", "a\\..", ".."));

TEST(EntryNameTest, AcceptsNamesThatStayInside) {
  // Dots inside or before other characters, and a "." step, stay inside the folder and are
  // accepted.
  for (const char* name : {"a.txt", "data\\bin\\app.exe", "data/x", ".hidden", "a..b", "..a", "data\\.\\x", "a. b"}) {
    EXPECT_TRUE(unpack_entry_name_is_safe(name)) << name;
  }
  // An empty name, a ".." step, absolute and drive names, any colon, and ". ." are refused.
  for (const char* name : {"", "..", "x\\..\\..\\y", "/abs", "\\abs", "D:x", "a:b", ". .\\x"}) {
    EXPECT_FALSE(unpack_entry_name_is_safe(name)) << name;
  }
  // Cabinet names must be bare file names: any folder part or parent step is refused.
  EXPECT_TRUE(unpack_cabinet_name_is_safe("pack-2.cab"));
  EXPECT_FALSE(unpack_cabinet_name_is_safe("sub\\pack-2.cab"));
  EXPECT_FALSE(unpack_cabinet_name_is_safe("../pack-2.cab"));
}

TEST_F(UnpackerTest, DamagedBlockFailsAndWritesNothingOutsideItsFolder) {
  // Stored data: the last bytes of the package before its trailer are the payload of the last
  // block; one changed byte breaks that block's checksum.
  Build({Entry("first.txt", Bytes(1000, 9, false)), Entry("second.txt", Bytes(40000, 10, false))}, {},
        {CabinetCompression::kNone});
  // The package is read whole, changed and written back; the changed byte sits 10 bytes before the
  // trailer.
  std::string package = ReadFile(OnC("pkg/pack"));
  package[package.size() - builder::kPackageTrailerSize - 10] ^= 0x55;
  // Truncating in place and writing the changed bytes keeps the package's length.
  std::ofstream(OnC("pkg/pack"), std::ios::binary) << package;
  Trace trace;
  auto unpacker = Unpacker(false);
  EXPECT_FALSE(ExtractAll(*unpacker, &trace));
  // second.txt was announced but got no chunk and no done call: the damage is found before any of
  // its bytes are handed out.
  EXPECT_EQ(trace.lines.back(), "copy second.txt 40000");
  // first.txt lies in earlier, intact blocks and is written complete.
  EXPECT_EQ(ReadFile(OnC("out/first.txt")), Bytes(1000, 9, false));
  for (const auto& entry : fs::directory_iterator(OnC(""))) {
    EXPECT_TRUE(entry.path().filename() == "pkg" || entry.path().filename() == "out" ||
                entry.path().filename() == "windows" || entry.is_directory())
        << entry.path();
  }
}

TEST_F(UnpackerTest, TruncatedCabinetFails) {
  Build({Entry("first.txt", Bytes(40000, 9, true))}, {});
  // Cutting to 20000 bytes leaves far less than the 40000-byte noise file needs.
  fs::resize_file(OnC("pkg/pack"), 20000);
  auto unpacker = Unpacker(false);
  EXPECT_FALSE(ExtractAll(*unpacker));
}

// The callback's exception stops the library and comes out of Enumerate as it was raised, once the
// library has returned; the next enumeration starts afresh.
TEST_F(UnpackerTest, AnExceptionInACallbackIsRaisedAfterTheLibraryStopped) {
  Build(SamplePresetup(), {});
  {
    auto unpacker = Unpacker(false);
    int calls = 0;
    try {
      // The first call throws, so only one call is made; Enumerate must pass on the same exception
      // object's type and message.
      unpacker->Enumerate([&](std::string_view, int32_t, int32_t, host::FileTime, std::string&) -> int32_t {
        ++calls;
        throw std::runtime_error("callback");
      });
      ADD_FAILURE() << "nothing raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "callback");
    }
    EXPECT_EQ(calls, 1);
  }
  {
    auto unpacker = Unpacker(false);
    EXPECT_THROW(unpacker->Enumerate([](std::string_view, int32_t, int32_t, host::FileTime, std::string&) -> int32_t {
      // A standard exception other than runtime_error must also come out unchanged.
      throw std::bad_alloc();
    }), std::bad_alloc);
  }
  // A new unpacker after two thrown enumerations still extracts normally, so no state is left over
  // from the aborted runs.
  auto unpacker = Unpacker(false);
  EXPECT_TRUE(ExtractAll(*unpacker));
}

TEST_F(UnpackerTest, WithoutTheLibraryNothingIsEnumerated) {
  Build(SamplePresetup(), {});
  // The library path does not exist, so loading fails at construction.
  TxoUnpacker unpacker("C:\\pkg\\pack", false, "C:\\missing\\unpack.dll");
  EXPECT_FALSE(unpacker.Loaded());
  // Enumerate on an unloaded unpacker fails without calling any callback.
  EXPECT_FALSE(ExtractAll(unpacker));
}

TEST_F(UnpackerTest, OutputThatCannotBeWrittenFailsWithoutAQuestion) {
  Build(SamplePresetup(), {});
  int questions = 0;
  auto unpacker = Unpacker(false);
  // Counts any question and would answer yes; the comma keeps both in one return.
  unpacker->SetCabinetLocator([&](const std::string&, std::string&) { return ++questions, true; });
  EXPECT_FALSE(unpacker->Enumerate([](std::string_view, int32_t, int32_t, host::FileTime, std::string& out) {
    // Enumerate is called directly, so this folder is never made; the write fails at once.
    out = "C:\\no such folder\\file";
    return kUnpackExtract;
  }));
  // A write failure is not a missing cabinet, so the locator is never consulted.
  EXPECT_EQ(questions, 0);
}

TEST_F(UnpackerTest, LinkInAnOutputsPlaceIsRefusedAndItsTargetUntouched) {
  // An empty file is created by the library itself, a full one through the decoder: both refuse.
  for (const std::string& content : {std::string("hello"), std::string()}) {
    fs::remove_all(OnC("out"));
    MakeFolder(OnC("out"));
    Build({Entry("a.txt", content)}, {}, {CabinetCompression::kNone});
    MakeFile(OnC("pkg/outside.txt"), "keep");
    // The output name is a link to a file outside C:\out\; following it would overwrite "keep".
    fs::create_symlink(OnC("pkg/outside.txt"), OnC("out/a.txt"));
    auto unpacker = Unpacker(false);
    EXPECT_FALSE(ExtractAll(*unpacker)) << content.size();
    EXPECT_EQ(ReadFile(OnC("pkg/outside.txt")), "keep") << content.size();
    // The link itself stays in place, neither removed nor replaced.
    EXPECT_TRUE(fs::is_symlink(OnC("out/a.txt"))) << content.size();
  }
}

// A name taken after it was found free (by another program, or a link planted there) is not
// written through or over when the file goes in place: the enumeration fails, and what stands there
// stays as it was.
TEST_F(UnpackerTest, InPlaceOutputWhoseNameWasTakenMeanwhileIsLeftAlone) {
  for (const std::string& content : {std::string("hello"), std::string()}) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE(std::to_string(content.size()) + (link ? " link" : " file"));
      fs::remove_all(OnC("out"));
      MakeFolder(OnC("out"));
      Build({Entry("a.txt", content)}, {}, {CabinetCompression::kNone});
      MakeFile(OnC("pkg/outside.txt"), "keep");
      auto unpacker = Unpacker(false);
      EXPECT_FALSE(unpacker->Enumerate([&](std::string_view, int32_t, int32_t, host::FileTime, std::string& out) {
        out = "C:\\out\\a.txt";
        // The name is free when WriteInPlace is chosen and taken right after, before the library
        // creates the file.
        TxoUnpacker::WriteInPlace();
        if (link) {
          fs::create_symlink(OnC("pkg/outside.txt"), OnC("out/a.txt"));
        } else {
          MakeFile(OnC("out/a.txt"), "another's");
        }
        return kUnpackExtract;
      }));
      // Writing through the planted link would change the file outside the output folder.
      EXPECT_EQ(ReadFile(OnC("pkg/outside.txt")), "keep");
      if (link) {
        EXPECT_TRUE(fs::is_symlink(OnC("out/a.txt")));
      } else {
        // The other writer's file keeps its content; the unpacker does not overwrite a name it did
        // not create.
        EXPECT_EQ(ReadFile(OnC("out/a.txt")), "another's");
      }
    }
  }
}

TEST(UnpackerPasswordTest, HashTextIsTheUpperCaseHavalDigest) {
  const std::string hash = TxoUnpacker::PasswordHashText("secret");
  // The text is 64 characters of upper-case hex, and must match HavalHashHex for the same
  // password.
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(hash, HavalHashHex("secret"));
}

}  // namespace
}  // namespace tessaly
