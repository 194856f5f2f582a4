/*
 * Tests the cabinet writer, the project builder, font name reading and file encryption by reading
 * the output back. Extraction goes through libmspack, and the cabextract and gcab command-line
 * tools are run through the shell to check they accept the cabinets. Each test works in TempFolder
 * directories that are deleted afterwards. ProjectTest builds a small project in SetUp, and each
 * test changes options before calling Build.
 */
#include <gtest/gtest.h>
#include <mspack.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "packages/Encryption.h"
#include "packages/PackageLimits.h"
#include "authoring/CabinetWriter.h"
#include "authoring/FontName.h"
#include "authoring/PackageBuilder.h"
#include "authoring/PackageWriter.h"
#include "authoring/ProjectReader.h"
#include "tests/authoring/PackageTestSupport.h"

namespace tessaly::builder {
namespace {

namespace fs = std::filesystem;
using testing::ExtractCabinets;
using testing::FindTrailer;
using testing::ReadFile;
using testing::WriteFile;

class TempFolder {
 public:
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder, so tests running side
  // by side do not share folders.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-pack-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// ASSERT_TRUE inside this void helper returns only from the helper. The calling test carries on,
// with the failure already recorded.
void WriteTree(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(WriteFile(path.string(), bytes));
}

// Bytes that compress somewhat (text) or not at all (noise).
std::string SampleBytes(size_t size, unsigned seed, bool noise) {
  // A fixed seed makes the same size, seed and mode always give the same bytes. Tests rely on this
  // to rebuild the expected contents, for example SampleBytes(300000, 8, true) later on.
  std::mt19937 random(seed);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    if (noise) {
      bytes.push_back(static_cast<char>(random() & 0xFF));
    } else {
      bytes += "line " + std::to_string(random() % 1000) + " of the sample text\n";
    }
  }
  // Text mode appends whole lines and can overshoot the size, so the last line is cut to fit.
  bytes.resize(size);
  return bytes;
}

// Every file of a cabinet set as libmspack extracts it; `status` is the first error.
std::map<std::string, std::string> ExtractWithLibmspack(const std::vector<std::string>& cabinets,
                                                        const fs::path& scratch, int& status) {
  std::map<std::string, std::string> files;
  status = MSPACK_ERR_OK;
  mscab_decompressor* decoder = mspack_create_cab_decompressor(nullptr);
  // Only the first cabinet is opened directly. The others are chained onto it with append, so
  // files whose folder continues into the next cabinet can be extracted.
  mscabd_cabinet* first = decoder->open(decoder, cabinets[0].c_str());
  if (!first) {
    status = decoder->last_error(decoder);
    mspack_destroy_cab_decompressor(decoder);
    return files;
  }
  mscabd_cabinet* last = first;
  for (size_t i = 1; i < cabinets.size(); ++i) {
    mscabd_cabinet* next = decoder->open(decoder, cabinets[i].c_str());
    // A cabinet that fails to open or to join the chain sets DATAFORMAT. With status no longer OK,
    // the extraction loop below extracts nothing.
    if (!next || decoder->append(decoder, last, next) != MSPACK_ERR_OK) {
      status = MSPACK_ERR_DATAFORMAT;
      break;
    }
    last = next;
  }
  const std::string out = (scratch / "extracted").string();
  for (mscabd_file* file = first->files; file && status == MSPACK_ERR_OK; file = file->next) {
    status = decoder->extract(decoder, file, out.c_str());
    // Every file is extracted to the same scratch path and read back at once, so only one file
    // sits on disk at a time. The map key is the name stored in the cabinet, with its backslashes.
    if (status == MSPACK_ERR_OK) files[file->filename] = ReadFile(out).value_or("");
  }
  // Only the first cabinet is closed here; the appended ones hang off its chain.
  decoder->close(decoder, first);
  mspack_destroy_cab_decompressor(decoder);
  return files;
}

bool ToolAccepts(const std::string& command, const std::vector<std::string>& cabinets) {
  // Only the first cabinet's path is passed, in single quotes, and all output is discarded. An
  // exit status of 0 counts as acceptance.
  const std::string line = command + " '" + cabinets[0] + "' >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// Hands out `bytes` in the pieces the writer asks for.
CabinetWriter::Reader StringReader(std::string_view bytes) {
  // The lambda keeps its own read position. It returns fewer bytes than asked for at the end, and
  // 0 once everything has been read. The view does not own the bytes, so they must outlive the
  // reader.
  return [bytes, at = size_t{0}](char* buffer, size_t capacity) mutable {
    const size_t count = std::min(capacity, bytes.size() - at);
    std::copy_n(bytes.data() + at, count, buffer);
    at += count;
    return count;
  };
}

// Writes cabinets into a folder under "test.cab", "test-2.cab", ...
class FolderOutput final : public CabinetOutput {
 public:
  FolderOutput(fs::path folder, uint64_t volume) : folder_(std::move(folder)), volume_(volume) {}
  // Index 0 is "test.cab" and index n is "test-(n+1).cab", so the second cabinet is "test-2.cab".
  std::string CabinetName(unsigned index) const override {
    return index == 0 ? "test.cab" : "test-" + std::to_string(index + 1) + ".cab";
  }
  // Every cabinet gets the same limit. The tests pass 0 when they want no volume size.
  uint64_t CabinetLimit(unsigned) const override { return volume_; }
  // Each new cabinet records its path and starts an empty buffer. The bytes go to disk only in
  // EndCabinet, which writes the buffer to the last recorded path.
  bool BeginCabinet(unsigned index) override {
    paths.push_back((folder_ / CabinetName(index)).string());
    current_.clear();
    return true;
  }
  bool WriteCabinet(std::string_view bytes) override {
    current_.append(bytes);
    return true;
  }
  bool EndCabinet() override { return WriteFile(paths.back(), current_); }
  std::vector<std::string> paths;

 private:
  fs::path folder_;
  uint64_t volume_;
  std::string current_;
};

struct WriterCase {
  const char* label;
  CabinetCompression compression;
  uint64_t volume;
  // This is a lower bound on the number of cabinets the writer must produce, not an exact count.
  size_t minimumCabinets;
};

class CabinetWriterTest : public ::testing::TestWithParam<WriterCase> {};

// Small and large, compressible and random files, an empty one, in two folders: what libmspack
// extracts is what went in, and cabextract and gcab accept the cabinets.
TEST_P(CabinetWriterTest, ReadersGetBackEveryFile) {
  const WriterCase& c = GetParam();
  TempFolder folder;
  std::map<std::string, std::string> input{
      {"presetup.bmp", SampleBytes(1000, 1, false)},
      {"db.pdb", SampleBytes(70000, 2, false)},
      {"data\\c1\\empty.txt", ""},
      {"data\\c1\\noise.bin", SampleBytes(150000, 3, true)},
      {"data\\c1\\text.txt", SampleBytes(200000, 4, false)},
      {"data\\c2\\small.txt", SampleBytes(10, 5, false)},
  };
  FolderOutput output(folder.path(), c.volume);
  CabinetWriterOptions options;
  options.compression = c.compression;
  CabinetWriter writer(options, output);
  bool dataFolder = false;
  // The map iterates in byte order, and "data" sorts before "db.pdb" and "presetup.bmp". So the
  // data names come first, and StartFolder(true) is called once, before the very first file.
  for (const auto& [name, bytes] : input) {
    if (!dataFolder && name.starts_with("data\\")) {
      ASSERT_TRUE(writer.StartFolder(true));
      dataFolder = true;
    }
    CabinetFile file{name, static_cast<uint32_t>(bytes.size())};
    ASSERT_TRUE(writer.AddFile(file, StringReader(bytes))) << writer.Error();
  }
  ASSERT_TRUE(writer.Finish()) << writer.Error();
  ASSERT_GE(output.paths.size(), c.minimumCabinets);
  if (c.volume != 0) {
    // When a volume size is set, every file of the set must fit within it.
    for (const std::string& path : output.paths) EXPECT_LE(fs::file_size(path), c.volume) << path;
  }

  int status = 0;
  const auto extracted = ExtractWithLibmspack(output.paths, folder.path(), status);
  EXPECT_EQ(status, MSPACK_ERR_OK);
  // Map equality compares both names and contents, so the empty file must come back as an empty
  // entry.
  EXPECT_EQ(extracted, input);
  EXPECT_TRUE(ToolAccepts("cabextract -t", output.paths));
  // gcab reads no folder continued from one cabinet to the next ("Invalid folder index").
  if (output.paths.size() == 1) {
    EXPECT_TRUE(ToolAccepts("gcab -l", output.paths));
  }
}

// The input totals 421,010 bytes, about 6.4 times 65536, so both volume cases must split. The
// 150,000 random bytes hardly compress, so even mszip needs at least three cabinets. The lambda
// names each case by its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, CabinetWriterTest,
    ::testing::Values(WriterCase{"stored", CabinetCompression::kNone, 0, 1},
                      WriterCase{"mszip", CabinetCompression::kMszip, 0, 1},
                      WriterCase{"stored_set", CabinetCompression::kNone, 65536, 6},
                      WriterCase{"mszip_set", CabinetCompression::kMszip, 65536, 3}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// A cabinet lists at most 65535 files: more make a set on their own, without a volume size.
TEST(CabinetWriterSetTest, MoreFilesThanACabinetListsMakeASet) {
  TempFolder folder;
  FolderOutput output(folder.path(), 0);
  CabinetWriter writer(CabinetWriterOptions{}, output);
  // 70,000 files is more than the 65535 one cabinet can list. So even with no volume size, the
  // writer must start a second cabinet, and exactly two are expected.
  constexpr size_t kFiles = 70000;
  for (size_t i = 0; i < kFiles; ++i) {
    const std::string name = "data\\c\\f" + std::to_string(i);
    ASSERT_TRUE(writer.AddFile(CabinetFile{name, 3}, StringReader("abc"))) << writer.Error();
  }
  ASSERT_TRUE(writer.Finish()) << writer.Error();
  ASSERT_EQ(output.paths.size(), 2u);
  EXPECT_TRUE(ToolAccepts("cabextract -t", output.paths));

  mscab_decompressor* decoder = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet* first = decoder->open(decoder, output.paths[0].c_str());
  mscabd_cabinet* second = decoder->open(decoder, output.paths[1].c_str());
  ASSERT_TRUE(first && second);
  // The second cabinet is joined to the first so that counting the first's file list covers the
  // whole set.
  ASSERT_EQ(decoder->append(decoder, first, second), MSPACK_ERR_OK);
  size_t count = 0;
  for (mscabd_file* file = first->files; file; file = file->next) ++count;
  EXPECT_EQ(count, kFiles);
  decoder->close(decoder, first);
  mspack_destroy_cab_decompressor(decoder);
}

// The checksum's last bytes are taken in reverse order, unlike the whole words before them.
TEST(CabinetChecksumTest, TakesTheTailBytesMostSignificantFirst) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
  // With seed 0, the first four bytes form the little-endian word 0x04030201. The three leftover
  // bytes 5, 6, 7 are read as 0x00050607, and the two are XORed. The second call shows the seed is
  // XORed in as well, since a seed equal to the word cancels it to 0.
  EXPECT_EQ(CabinetChecksum(bytes, sizeof bytes, 0), 0x04030201u ^ 0x00050607u);
  EXPECT_EQ(CabinetChecksum(bytes, 4, 0x04030201u), 0u);
}

TEST(CabinetDosTimeTest, PacksUtcDateAndTime) {
  uint16_t date = 0, time = 0;
  CabinetDosTime(1700000000, true, date, time);  // 2023-11-14 22:13:20 UTC
  // The year field counts from 1980 (43) in bits 9 and up, the month sits in bits 5-8 and the day
  // in bits 0-4. The time packs hours at bit 11, minutes at bit 5, and seconds halved (20 becomes
  // 10).
  EXPECT_EQ(date, (43 << 9) | (11 << 5) | 14);
  EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10);
  CabinetDosTime(0, true, date, time);
  // Time 0 lies before the first DOS year, and the date packs to year 0, month 1, day 1.
  EXPECT_EQ(date, (1 << 5) | 1);
}

// A stand-in for the engine: an ELF file that carries the engine's usage line.
std::string FakeEngine(size_t size = 4096) {
  // The four-byte ELF header and the usage line are what the builder looks for. Zero padding
  // brings the file to `size`, and the default of 4096 is the prefix compared in the first project
  // test.
  std::string bytes = std::string(
                          "\x7F"
                          "ELF",
                          4) +
                      "..Usage: tessaly-setup [/s]..";
  bytes.resize(size, '\0');
  return bytes;
}

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The project has two components: core in package "setup", whose data lies under data/core,
    // and extra in package "Extra", whose data lies under packages/Extra/data/extra.
    WriteTree(project.path() / "main.xml",
              "<xo2project><components><component id=\"core\" package=\"setup\"/>"
              "<component id=\"extra\" package=\"Extra\"/></components></xo2project>");
    WriteTree(project.path() / "presetup/Resume.exe", "resume");
    WriteTree(project.path() / "presetup/splash.bmp", "splash");
    WriteTree(project.path() / "presetup/lng/english.lng", "lang");
    WriteTree(project.path() / "data/core/app.txt", SampleBytes(100000, 7, false));
    WriteTree(project.path() / "data/core/docs/readme.txt", "read me");
    WriteTree(project.path() / "packages/Extra/data/extra/big.bin", SampleBytes(300000, 8, true));
    WriteTree(stubFolder.path() / "engine", FakeEngine());
    options.projectFolder = project.path().string();
    options.outputFolder = (output.path() / "out").string();
    options.stubPath = stubFolder / "engine";
    // The build gets a fixed epoch. SameInputGivesTheSameBytes then checks that changing a data
    // file's modification time changes no output byte.
    options.sourceDateEpoch = 1700000000;
  }

  std::vector<std::string> Build() {
    auto built = BuildProject(options);
    // BuildProject returns either a message or a BuildResult. On a message the failure is recorded
    // and an empty list returned, so the callers' size checks stop the test.
    if (auto* problem = std::get_if<std::string>(&built)) {
      ADD_FAILURE() << *problem;
      return {};
    }
    return std::get<BuildResult>(built).files;
  }

  std::map<std::string, std::string> Contents(const std::string& package,
                                              const std::optional<std::string>& password,
                                              int& status) {
    TempFolder scratch;
    // ExtractCabinets takes the cabinets out of the package, using the password when one is given.
    // The status passed in is overwritten by ExtractWithLibmspack.
    const auto cabinets = ExtractCabinets(package, scratch.path().string(), password);
    EXPECT_FALSE(cabinets.empty());
    if (cabinets.empty()) return {};
    EXPECT_TRUE(ToolAccepts("cabextract -t", cabinets) || password || status != 0);
    return ExtractWithLibmspack(cabinets, scratch.path(), status);
  }

  TempFolder project, output, stubFolder;
  BuildOptions options;
};

TEST_F(ProjectTest, SetupProgramIsTheEngineWithItsPackageAndTrailer) {
  const auto files = Build();
  ASSERT_EQ(files.size(), 2u);
  const std::string setup = ReadFile(files[0]).value();
  // files[0] is the setup program, and it must begin with the engine's exact bytes.
  EXPECT_EQ(setup.substr(0, 4096), FakeEngine());
  const auto trailer = FindTrailer(setup);
  ASSERT_TRUE(trailer);
  // The trailer closes the file, so both sizes equal the whole file's length. Flags 1 marks the
  // cabinet as scrambled.
  EXPECT_EQ(trailer->packageSize, setup.size());
  EXPECT_EQ(trailer->markerEnd, setup.size());
  EXPECT_EQ(trailer->flags, 1u);
  // This is the data of component core: app.txt with 100,000 bytes plus readme.txt with 7 ("read
  // me").
  EXPECT_EQ(trailer->dataSize, 100000u + 7u);
  // The cabinet is scrambled: its plain signature is nowhere in the file.
  EXPECT_EQ(setup.find(std::string("MSCF\0\0\0\0", 8)), std::string::npos);

  int status = -1;
  const auto contents = Contents(files[0], std::nullopt, status);
  EXPECT_EQ(status, MSPACK_ERR_OK);
  EXPECT_EQ(contents.at("data\\core\\docs\\readme.txt"), "read me");
  EXPECT_EQ(DecryptProjectDatabase(contents.at("main.pdb")),
            ReadFile(project / "main.xml").value());
  const std::string db = DecryptProjectDatabase(contents.at("db.pdb"));
  EXPECT_NE(db.find("name=\"core\\app.txt\" size=\"100000\""), std::string::npos) << db;
  // The presetup part is Resume.exe (6 bytes), splash.bmp (6), english.lng (4), and the two
  // databases the builder makes.
  EXPECT_EQ(trailer->presetupSize,
            6u + 6u + 4u + contents.at("db.pdb").size() + contents.at("main.pdb").size());
}

TEST_F(ProjectTest, PresetupFilesComeFirstInTheEnginesOrder) {
  // This adds presetup.bmp, which must come right after splash.bmp in the expected list, ahead of
  // the databases.
  WriteTree(project.path() / "presetup/presetup.bmp", "bitmap");
  const auto files = Build();
  ASSERT_FALSE(files.empty());
  TempFolder scratch;
  const auto cabinets = ExtractCabinets(files[0], scratch.path().string(), std::nullopt);
  ASSERT_FALSE(cabinets.empty());
  std::vector<std::string> names;
  mscab_decompressor* decoder = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet* cabinet = decoder->open(decoder, cabinets[0].c_str());
  ASSERT_NE(cabinet, nullptr);
  for (mscabd_file* file = cabinet->files; file; file = file->next) names.push_back(file->filename);
  decoder->close(decoder, cabinet);
  mspack_destroy_cab_decompressor(decoder);
  // The order is the splash and presetup bitmaps, then the two databases, then the other presetup
  // files, then the data.
  const std::vector<std::string> expected{"splash.bmp",
                                          "presetup.bmp",
                                          "db.pdb",
                                          "main.pdb",
                                          "lng\\english.lng",
                                          "Resume.exe",
                                          "data\\core\\app.txt",
                                          "data\\core\\docs\\readme.txt"};
  EXPECT_EQ(names, expected);
}

TEST_F(ProjectTest, XopIsPlainUnlessScramblingIsAsked) {
  auto files = Build();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::path(files[1]).filename(), "Extra.xop");
  // files[1] is the Extra package. Without scrambling it starts with the plain cabinet signature
  // and its trailer flags are 0.
  EXPECT_EQ(ReadFile(files[1])->substr(0, 4), "MSCF");
  EXPECT_EQ(FindTrailer(*ReadFile(files[1]))->flags, 0u);
  options.scrambleXop = true;
  files = Build();
  // With scrambleXop set, the flag becomes 1, and Contents must still unscramble and extract the
  // file.
  EXPECT_EQ(FindTrailer(*ReadFile(files[1]))->flags, 1u);
  int status = -1;
  EXPECT_EQ(Contents(files[1], std::nullopt, status).at("data\\extra\\big.bin"),
            SampleBytes(300000, 8, true));
  EXPECT_EQ(status, MSPACK_ERR_OK);
}

TEST_F(ProjectTest, PasswordEnciphersOnlyTheDataAndSetsTheCheck) {
  options.password = "secret";
  const auto files = Build();
  ASSERT_FALSE(files.empty());
  int status = -1;
  const auto contents = Contents(files[0], std::string("secret"), status);
  EXPECT_EQ(status, MSPACK_ERR_OK);
  EXPECT_EQ(contents.at("data\\core\\docs\\readme.txt"), "read me");
  const std::string mainXml = DecryptProjectDatabase(contents.at("main.pdb"));
  // The check hash built from the password is written into main.pdb, and PasswordMatches accepts
  // it.
  EXPECT_NE(mainXml.find(PasswordCheckHash("secret")), std::string::npos) << mainXml;
  EXPECT_TRUE(PasswordMatches("secret", PasswordCheckHash("secret")));

  // Without the key the presetup files still read, the data fail their checksums.
  TempFolder scratch;
  const auto cabinets = ExtractCabinets(files[0], scratch.path().string(), std::nullopt);
  mscab_decompressor* decoder = mspack_create_cab_decompressor(nullptr);
  mscabd_cabinet* cabinet = decoder->open(decoder, cabinets[0].c_str());
  ASSERT_NE(cabinet, nullptr);
  const std::string out = scratch / "out";
  for (mscabd_file* file = cabinet->files; file; file = file->next) {
    const int result = decoder->extract(decoder, file, out.c_str());
    if (std::string(file->filename).starts_with("data\\")) {
      EXPECT_EQ(result, MSPACK_ERR_CHECKSUM) << file->filename;
    } else {
      EXPECT_EQ(result, MSPACK_ERR_OK) << file->filename;
    }
  }
  decoder->close(decoder, cabinet);
  mspack_destroy_cab_decompressor(decoder);
}

TEST_F(ProjectTest, VolumesSplitEachPackageIntoASet) {
  // Stored data in 64 KB volumes, with a password: each package becomes its own set, and every
  // file must stay within 65536 bytes.
  options.volumeSize = 65536;
  options.password = "pw";
  options.compression = CabinetCompression::kNone;
  const auto files = Build();
  ASSERT_GE(files.size(), 5u);
  for (const std::string& file : files) EXPECT_LE(fs::file_size(file), 65536u) << file;
  // Extra's 300,000 random bytes need several volumes. Its continuation is named after the
  // package, as Extra-2.cab.
  EXPECT_TRUE(fs::exists(output / "out/Extra-2.cab"));
  int status = -1;
  const auto contents = Contents(files[0], std::string("pw"), status);
  EXPECT_EQ(status, MSPACK_ERR_OK);
  EXPECT_EQ(contents.at("data\\core\\app.txt"), SampleBytes(100000, 7, false));
  const auto extra =
      Contents((output.path() / "out/Extra.xop").string(), std::string("pw"), status);
  EXPECT_EQ(status, MSPACK_ERR_OK);
  EXPECT_EQ(extra.at("data\\extra\\big.bin"), SampleBytes(300000, 8, true));
}

TEST_F(ProjectTest, SameInputGivesTheSameBytes) {
  auto first = Build();
  ASSERT_FALSE(first.empty());
  const std::string setup = *ReadFile(first[0]), xop = *ReadFile(first[1]);
  // Only the modification time of app.txt changes. The rebuild must give the same bytes for both
  // outputs.
  fs::last_write_time(project.path() / "data/core/app.txt", fs::file_time_type::clock::now());
  auto second = Build();
  EXPECT_EQ(*ReadFile(second[0]), setup);
  EXPECT_EQ(*ReadFile(second[1]), xop);
}

struct BadInput {
  const char* label;
  // "stub" and "large stub" replace the engine file instead of writing into the project. A
  // trailing "/" puts a folder in the file's place.
  const char* path;  // relative to the project; written with `content`
  const char* content;
  const char* expected;  // part of the message
};

class BadProjectTest : public ProjectTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadProjectTest, IsRefusedWithItsMessageAndWritesNothing) {
  const BadInput& c = GetParam();
  const std::string path = c.path;
  if (path == "stub") {
    WriteTree(stubFolder.path() / "engine", c.content);
  } else if (path == "large stub") {
    WriteTree(stubFolder.path() / "engine", FakeEngine(kSetupProgramSizeLimit + 1));
  } else if (path.ends_with('/')) {  // a folder in the file's place
    // The file is removed before the folder of the same name is created, because both cannot exist
    // at once.
    fs::remove(project.path() / path.substr(0, path.size() - 1));
    fs::create_directories(project.path() / path);
  } else {
    WriteTree(project.path() / path, c.content);
  }
  auto built = BuildProject(options);
  ASSERT_TRUE(std::holds_alternative<std::string>(built));
  EXPECT_NE(std::get<std::string>(built).find(c.expected), std::string::npos)
      << std::get<std::string>(built);
  // A refused build may leave the output folder missing or empty, but it must not contain any
  // file.
  EXPECT_TRUE(!fs::exists(options.outputFolder) || fs::is_empty(options.outputFolder));
}

// Each case breaks one thing in an otherwise valid project. The lambda names the case by its
// label.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadProjectTest,
    ::testing::Values(
        BadInput{"main_xml", "main.xml", "<xo2project>\n<components></xo2project>", "Line 2"},
        BadInput{"db_xml", "packages/Extra/db.xml", "<a><b></a>", "db.xml does not parse"},
        BadInput{"db_xml_folder", "packages/Extra/db.xml/", "", "cannot read"},
        BadInput{"unknown_component", "data/nobody/file.txt", "x",
                 "no component of the project has the id 'nobody'"},
        BadInput{"loose_data_file", "data/file.txt", "x", "directly in data/"},
        BadInput{"name_outside_1252", "data/core/\xE6\x97\xA5.txt", "x", "code page 1252"},
        BadInput{
            "long_name",
            "data/core/"
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
            "aaaaaaaaaaaa/"
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
            "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt",
            "x", "255 bytes"},
        BadInput{"built_database", "presetup/main.pdb", "x", "the builder makes main.pdb"},
        BadInput{"stub_not_engine", "stub", "#!/bin/sh\necho hello\n",
                 "is not the tessaly-setup engine"},
        BadInput{"stub_too_large", "large stub", "", "more than the 460800"},
        BadInput{
            "password_in_xml", "main.xml",
            "<xo2project><components><component id=\"core\"/><component id=\"extra\"/></components>"
            "<variables><var name=\"PswCheckHash\" value=\"AB\"/></variables></xo2project>",
            "give the password with --password"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// A font with one name table holding the Windows full name.
std::string MinimalFont(uint32_t outline, const std::u16string& fullName) {
  // The helpers write 16- and 32-bit values in big-endian byte order, as the font format stores
  // them.
  auto be16 = [](std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v & 0xFF));
  };
  auto be32 = [&](std::string& s, uint32_t v) {
    be16(s, static_cast<uint16_t>(v >> 16));
    be16(s, static_cast<uint16_t>(v));
  };
  std::string name;
  be16(name, 0);  // format
  be16(name, 2);  // count
  // The string storage starts after the 6-byte table header and the two 12-byte name records, at
  // 30.
  be16(name, 6 + 2 * 12);
  // A Mac family name first, then the Windows full name.
  be16(name, 1);
  be16(name, 0);
  be16(name, 0);
  be16(name, 1);
  be16(name, 3);
  be16(name, 0);
  be16(name, 3);
  be16(name, 1);
  be16(name, 0x409);
  be16(name, 4);
  be16(name, static_cast<uint16_t>(fullName.size() * 2));
  be16(name, 3);
  name += "Mac";
  for (char16_t c : fullName) be16(name, c);
  std::string font;
  // The font header has the outline tag and one table, with search fields 16, 0 and 0. Its single
  // "name" record points 28 bytes in: 12 bytes of header plus 16 bytes of record.
  be32(font, outline);
  be16(font, 1);
  be16(font, 16);
  be16(font, 0);
  be16(font, 0);
  font += "name";
  be32(font, 0);
  be32(font, 28);
  be32(font, static_cast<uint32_t>(name.size()));
  return font + name;
}

TEST(FontNameTest, ReadsTheBareWindowsFullNameOfEitherOutlineKind) {
  // 0x00010000 is the TrueType outline tag. 0x4F54544F, used below, is the other outline kind the
  // test name refers to. Both must give the Windows full name as single-byte text, with the "Mac"
  // record skipped.
  const std::string trueType = MinimalFont(0x00010000, u"Caf\u00E9 Sans Bold");
  MemoryByteSource source(trueType);
  EXPECT_EQ(ReadFontFullName(source), "Caf\xE9 Sans Bold");
  const std::string cff = MinimalFont(0x4F54544F, u"Serif");
  MemoryByteSource cffSource(cff);
  EXPECT_EQ(ReadFontFullName(cffSource), "Serif");
}

// The engine adds " (TrueType)" itself when it registers a ".ttf" target, so the file
// information carries the bare name (else it is registered as "... (TrueType) (TrueType)").
TEST_F(ProjectTest, FileInfoOfAFontCarriesTheBareFontName) {
  // A ".ttf" file in core's data must be recorded in db.pdb with a fontname attribute holding the
  // name without " (TrueType)".
  WriteTree(project.path() / "data/core/bars.ttf", MinimalFont(0x00010000, u"Bars Test Font"));
  const auto files = Build();
  ASSERT_FALSE(files.empty());
  int status = -1;
  const auto contents = Contents(files[0], std::nullopt, status);
  const std::string db = DecryptProjectDatabase(contents.at("db.pdb"));
  EXPECT_NE(db.find("fontname=\"Bars Test Font\" name=\"core\\bars.ttf\""), std::string::npos) << db;
  EXPECT_EQ(db.find("(TrueType)"), std::string::npos) << db;
}

TEST(FontNameTest, DamagedFontsHaveNoName) {
  const std::string font = MinimalFont(0x00010000, u"Name");
  // Cuts at 0, 3, 20 and 40 bytes, and one byte short of the end, fall in the header, the table
  // record, the name records and the name string. Each must give no name.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, size_t{40}, font.size() - 1}) {
    MemoryByteSource source(std::string_view(font).substr(0, cut));
    EXPECT_EQ(ReadFontFullName(source), std::nullopt) << cut;
  }
  MemoryByteSource text("not a font at all");
  EXPECT_EQ(ReadFontFullName(text), std::nullopt);
}

TEST(EncryptFileTest, DecipheringWithThePasswordKeyGivesTheFileBack) {
  TempFolder folder;
  const std::string plain = SampleBytes(70001, 9, true);
  ASSERT_TRUE(WriteFile(folder / "in", plain));
  // An empty message means success. The output has the input's size, and it must differ from the
  // input.
  ASSERT_EQ(EncryptFile(folder / "in", folder / "out", "pw"), "");
  std::string data = ReadFile(folder / "out").value();
  ASSERT_EQ(data.size(), plain.size());
  EXPECT_NE(data, plain);
  CipherContext context;
  CipherInit(context, CipherKey::FromText("pw"));
  auto* bytes = reinterpret_cast<uint8_t*>(data.data());
  // Deciphering in a 4096-byte piece and then the rest must still restore the file. So the context
  // carries its state from one call to the next, and the piece sizes need not match the ones used
  // when enciphering.
  CipherDecrypt(context, bytes, bytes, 4096);  // the reader's pieces need not match the writer's
  CipherDecrypt(context, bytes + 4096, bytes + 4096, data.size() - 4096);
  EXPECT_EQ(data, plain);
}

}  // namespace
}  // namespace tessaly::builder
