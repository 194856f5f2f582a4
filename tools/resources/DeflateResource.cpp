// tessaly-deflate-resource IN OUT: compresses a file the engine carries as a resource into a raw
// deflate stream (what support/Inflate decodes), at the strongest level, when the build embeds it.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool Deflate(const std::string& input, std::string& output) {
  z_stream stream{};
  // Negative window bits: a raw stream, without zlib's header and checksum.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  output.resize(deflateBound(&stream, static_cast<uLong>(input.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(output.data());
  stream.avail_out = static_cast<uInt>(output.size());
  const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  output.resize(stream.total_out);
  deflateEnd(&stream);
  return finished;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessaly-deflate-resource IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "tessaly-deflate-resource: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string output;
  if (!Deflate(input, output)) {
    std::fprintf(stderr, "tessaly-deflate-resource: cannot compress %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(output.data(), static_cast<std::streamsize>(output.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "tessaly-deflate-resource: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
