#include "support/Inflate.h"

#include <array>
#include <cstdint>

namespace tessaly {

namespace {

constexpr int kMaxCodeBits = 15;
constexpr int kLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                  15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                      1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                      4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, kDistanceCodes> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, kDistanceCodes> kDistanceExtraBits = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the code lengths of its code-length code.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

class BitReader {
 public:
  explicit BitReader(std::string_view input) : input_(input) {}

  // The next `count` bits (at most 16), first bit lowest; false when the input ends first.
  bool Read(int count, uint32_t& value) {
    uint32_t buffer = buffer_;
    while (bufferedBits_ < count) {
      if (position_ == input_.size()) return false;
      buffer |= uint32_t{static_cast<uint8_t>(input_[position_++])} << bufferedBits_;
      bufferedBits_ += 8;
    }
    value = buffer & ((uint32_t{1} << count) - 1);
    buffer_ = buffer >> count;
    bufferedBits_ -= count;
    return true;
  }

  // Stored blocks start on a byte boundary: the rest of the current byte is padding.
  void SkipToByte() {
    buffer_ = 0;
    bufferedBits_ = 0;
  }

  bool ReadBytes(size_t count, std::string_view& bytes) {
    if (input_.size() - position_ < count) return false;
    bytes = input_.substr(position_, count);
    position_ += count;
    return true;
  }

 private:
  std::string_view input_;
  size_t position_ = 0;
  uint32_t buffer_ = 0;
  int bufferedBits_ = 0;
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct HuffmanCode {
  std::array<uint16_t, kMaxCodeBits + 1> countOfLength{};
  std::array<uint16_t, kLiteralLengthCodes> symbols{};

  // False for lengths that promise more codes than the bits allow. A code with unused room is
  // kept: a stream that reaches the unused room fails in Decode.
  bool Build(const uint8_t* lengths, int symbolCount) {
    countOfLength.fill(0);
    for (int symbol = 0; symbol < symbolCount; ++symbol) ++countOfLength[lengths[symbol]];
    int room = 1;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      room = room * 2 - countOfLength[length];
      if (room < 0) return false;
    }
    std::array<uint16_t, kMaxCodeBits + 2> firstIndex{};
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      firstIndex[length + 1] = static_cast<uint16_t>(firstIndex[length] + countOfLength[length]);
    }
    for (int symbol = 0; symbol < symbolCount; ++symbol) {
      if (lengths[symbol] != 0) symbols[firstIndex[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
    }
    return true;
  }

  // The next symbol, or -1 when the input ends or reaches a code no symbol has.
  int Decode(BitReader& reader) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      uint32_t bit;
      if (!reader.Read(1, bit)) return -1;
      code |= static_cast<int>(bit);
      const int count = countOfLength[length];
      if (code - first < count) return symbols[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }
};

class Inflater {
 public:
  Inflater(std::string_view input, size_t maxSize) : reader_(input), maxSize_(maxSize) {}

  std::optional<std::string> Run() {
    uint32_t last = 0;
    do {
      uint32_t type;
      if (!reader_.Read(1, last) || !reader_.Read(2, type)) return std::nullopt;
      const bool ok = type == 0   ? StoredBlock()
                      : type == 1 ? FixedBlock()
                      : type == 2 ? DynamicBlock()
                                  : false;
      if (!ok) return std::nullopt;
    } while (last == 0);
    return std::move(output_);
  }

 private:
  bool StoredBlock() {
    reader_.SkipToByte();
    std::string_view header;
    if (!reader_.ReadBytes(4, header)) return false;
    const auto byte = [&](size_t i) { return uint32_t{static_cast<uint8_t>(header[i])}; };
    const uint32_t length = byte(0) | byte(1) << 8;
    if ((length ^ (byte(2) | byte(3) << 8)) != 0xFFFF) return false;
    std::string_view bytes;
    if (!reader_.ReadBytes(length, bytes) || bytes.size() > maxSize_ - output_.size()) return false;
    output_.append(bytes);
    return true;
  }

  bool FixedBlock() {
    std::array<uint8_t, kLiteralLengthCodes> literalLengths{};
    for (int symbol = 0; symbol < kLiteralLengthCodes; ++symbol) {
      literalLengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    std::array<uint8_t, kDistanceCodes> distanceLengths;
    distanceLengths.fill(5);
    return Codes(literalLengths.data(), kLiteralLengthCodes, distanceLengths.data(), kDistanceCodes);
  }

  bool DynamicBlock() {
    uint32_t literalCount, distanceCount, codeLengthCount;
    if (!reader_.Read(5, literalCount) || !reader_.Read(5, distanceCount) ||
        !reader_.Read(4, codeLengthCount)) {
      return false;
    }
    literalCount += 257;
    distanceCount += 1;
    codeLengthCount += 4;
    if (literalCount > 286 || distanceCount > kDistanceCodes) return false;

    std::array<uint8_t, kLiteralLengthCodes + kDistanceCodes> lengths{};
    for (uint32_t i = 0; i < codeLengthCount; ++i) {
      uint32_t length;
      if (!reader_.Read(3, length)) return false;
      lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    HuffmanCode codeLengthCode;
    if (!codeLengthCode.Build(lengths.data(), 19)) return false;

    lengths.fill(0);
    const uint32_t total = literalCount + distanceCount;
    for (uint32_t index = 0; index < total;) {
      const int symbol = codeLengthCode.Decode(reader_);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[index++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t repeated = 0;
      uint32_t times;
      if (symbol == 16) {
        if (index == 0 || !reader_.Read(2, times)) return false;
        repeated = lengths[index - 1];
        times += 3;
      } else if (symbol == 17) {
        if (!reader_.Read(3, times)) return false;
        times += 3;
      } else {
        if (!reader_.Read(7, times)) return false;
        times += 11;
      }
      if (times > total - index) return false;
      while (times-- > 0) lengths[index++] = repeated;
    }
    if (lengths[kEndOfBlock] == 0) return false;
    return Codes(lengths.data(), static_cast<int>(literalCount), lengths.data() + literalCount,
                 static_cast<int>(distanceCount));
  }

  // Decodes one block's symbols up to its end-of-block symbol.
  bool Codes(const uint8_t* literalLengths, int literalCount, const uint8_t* distanceLengths,
             int distanceCount) {
    HuffmanCode literals;
    HuffmanCode distances;
    if (!literals.Build(literalLengths, literalCount) ||
        !distances.Build(distanceLengths, distanceCount)) {
      return false;
    }
    for (;;) {
      int symbol = literals.Decode(reader_);
      if (symbol < 0) return false;
      if (symbol < kEndOfBlock) {
        if (output_.size() == maxSize_) return false;
        output_.push_back(static_cast<char>(symbol));
        continue;
      }
      if (symbol == kEndOfBlock) return true;
      symbol -= kEndOfBlock + 1;
      if (symbol >= static_cast<int>(kLengthBase.size())) return false;
      uint32_t extra;
      if (!reader_.Read(kLengthExtraBits[symbol], extra)) return false;
      const size_t length = kLengthBase[symbol] + extra;
      const int distanceSymbol = distances.Decode(reader_);
      if (distanceSymbol < 0 || distanceSymbol >= kDistanceCodes) return false;
      if (!reader_.Read(kDistanceExtraBits[distanceSymbol], extra)) return false;
      const size_t distance = kDistanceBase[distanceSymbol] + extra;
      if (distance > output_.size() || length > maxSize_ - output_.size()) return false;
      // Byte by byte: a match may overlap the bytes it produces.
      for (size_t from = output_.size() - distance, end = from + length; from < end; ++from) {
        output_.push_back(output_[from]);
      }
    }
  }

  BitReader reader_;
  size_t maxSize_;
  std::string output_;
};

}  // namespace

std::optional<std::string> InflateRaw(std::string_view deflated, size_t maxSize) {
  return Inflater(deflated, maxSize).Run();
}

}  // namespace tessaly
