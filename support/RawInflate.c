/*
 * Decodes a raw deflate stream block by block into one growing malloc buffer. tessaly_inflate_raw
 * reads each block header and hands the shared inflater state to stored_block, fixed_block or
 * dynamic_block. The last two build canonical Huffman codes with build_code and pass them to
 * decode_codes, which reads symbols one bit at a time through decode_symbol and read_bits. Output
 * from earlier blocks stays in the buffer, so matches may reach back across block boundaries, and
 * reserve checks maxSize before every write.
 */
#include "support/RawInflate.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define MAX_CODE_BITS 15
#define LITERAL_LENGTH_CODES 288
#define DISTANCE_CODES 30
#define END_OF_BLOCK 256

/* Indexed by a length symbol minus 257: symbol 265 gives index 8, base 11 and one extra bit, so
   the length is 11 or 12; the last entry, 258, takes no extra bits. */
static const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
/* Indexed by the distance symbol: symbol 4 has base 5 and one extra bit, so the distance is 5 or
   6. */
static const uint16_t kDistanceBase[DISTANCE_CODES] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t kDistanceExtraBits[DISTANCE_CODES] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
/* The order in which a dynamic block sends the code lengths of its code-length code. */
static const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/* The decoder state that every step shares: a byte cursor into the input, a bit buffer holding
   bitCount unused bits lowest first, and the output buffer with its used size, its allocated
   capacity and the limit the output may reach. */
struct inflater {
  const unsigned char* input;
  size_t inputSize;
  size_t position;
  uint32_t bits;
  int bitCount;
  unsigned char* output;
  size_t outputSize;
  size_t capacity;
  size_t maxSize;
};

/* The next `count` bits (at most 16), first bit lowest; 0 when the input ends first. */
static int read_bits(struct inflater* s, int count, uint32_t* value) {
  uint32_t bits = s->bits;
  while (s->bitCount < count) {
    if (s->position == s->inputSize) return 0;
    bits |= (uint32_t)s->input[s->position++] << s->bitCount;
    s->bitCount += 8;
  }
  *value = bits & ((1u << count) - 1);
  /* Bytes are loaded only while fewer than `count` bits are buffered, so fewer than 8 bits remain
     after any read, all from the last byte loaded. */
  s->bits = bits >> count;
  s->bitCount -= count;
  return 1;
}

/* Room for `count` more output bytes; 0 past maxSize or without memory. */
static int reserve(struct inflater* s, size_t count) {
  /* outputSize never passes maxSize, so this subtraction cannot wrap; this check is what makes
     over-long output fail. */
  if (count > s->maxSize - s->outputSize) return 0;
  if (s->outputSize + count <= s->capacity) return 1;
  size_t capacity = s->capacity ? s->capacity : 65536;
  while (capacity < s->outputSize + count) capacity = capacity > s->maxSize / 2 ? s->maxSize : capacity * 2;
  unsigned char* grown = realloc(s->output, capacity);
  if (grown == NULL) return 0;
  s->output = grown;
  s->capacity = capacity;
  return 1;
}

/* A canonical Huffman code: how many codes each length has, and the symbols in code order. */
struct huffman_code {
  /* countOfLength[0] counts the symbols of length 0, which have no code; build_code and
     decode_symbol start at length 1 and ignore it. */
  uint16_t countOfLength[MAX_CODE_BITS + 1];
  /* Sized for the largest alphabet; distance and code-length codes use only the front. */
  uint16_t symbols[LITERAL_LENGTH_CODES];
};

/* 0 for lengths that promise more codes than the bits allow. A code with unused room is kept: a
 * stream that reaches the unused room fails in decode_symbol. */
static int build_code(struct huffman_code* code, const uint8_t* lengths, int symbolCount) {
  memset(code->countOfLength, 0, sizeof code->countOfLength);
  for (int symbol = 0; symbol < symbolCount; ++symbol) ++code->countOfLength[lengths[symbol]];
  /* room is the number of free codes of the current length; each longer length doubles it before
     taking its own codes. One symbol of length 1 and two of length 2 use it all up: 2-1=1, then
     2-2=0. */
  int room = 1;
  for (int length = 1; length <= MAX_CODE_BITS; ++length) {
    room = room * 2 - code->countOfLength[length];
    if (room < 0) return 0;
  }
  /* firstIndex[n] is where the symbols of length n start in `symbols`, so they end up ordered by
     length and, within one length, by symbol number, which is the order decode_symbol indexes. */
  uint16_t firstIndex[MAX_CODE_BITS + 2] = {0};
  for (int length = 1; length <= MAX_CODE_BITS; ++length) {
    firstIndex[length + 1] = (uint16_t)(firstIndex[length] + code->countOfLength[length]);
  }
  for (int symbol = 0; symbol < symbolCount; ++symbol) {
    if (lengths[symbol] != 0) code->symbols[firstIndex[lengths[symbol]]++] = (uint16_t)symbol;
  }
  return 1;
}

/* The next symbol, or -1 when the input ends or reaches a code no symbol has. */
static int decode_symbol(struct inflater* s, const struct huffman_code* code) {
  /* value is the code read so far, most significant bit first; first is the smallest code of the
     current length and index the position of its symbol. With one symbol of length 1 and two of
     length 2, the bits 1 and 1 miss at length 1, then give value 3, first 2 and index 1, hence
     symbols[2]. */
  int value = 0, first = 0, index = 0;
  for (int length = 1; length <= MAX_CODE_BITS; ++length) {
    uint32_t bit;
    if (!read_bits(s, 1, &bit)) return -1;
    value |= (int)bit;
    const int count = code->countOfLength[length];
    if (value - first < count) return code->symbols[index + value - first];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return -1;
}

static int stored_block(struct inflater* s) {
  /* Stored blocks start on a byte boundary: the rest of the current byte is padding. */
  s->bits = 0;
  /* Those fewer than 8 buffered bits all come from the last byte loaded, so dropping them skips to
     the next byte boundary. */
  s->bitCount = 0;
  /* LEN and its ones' complement NLEN, both little-endian, must XOR to 0xFFFF. */
  if (s->inputSize - s->position < 4) return 0;
  const unsigned char* header = s->input + s->position;
  const uint32_t length = header[0] | (uint32_t)header[1] << 8;
  if ((length ^ (header[2] | (uint32_t)header[3] << 8)) != 0xFFFF) return 0;
  s->position += 4;
  /* The copy is checked against both the remaining input and maxSize before any byte is written. */
  if (s->inputSize - s->position < length || !reserve(s, length)) return 0;
  /* An empty stored block may come before any output exists: no copy from or to nothing. */
  if (length != 0) memcpy(s->output + s->outputSize, s->input + s->position, length);
  s->position += length;
  s->outputSize += length;
  return 1;
}

/* Decodes one block's symbols up to its end-of-block symbol. */
static int decode_codes(struct inflater* s, const uint8_t* literalLengths, int literalCount,
                        const uint8_t* distanceLengths, int distanceCount) {
  /* Both codes are built afresh for every block. The fixed block's 30 distance codes of length 5
     leave room for two more, and a stream that uses those fails in decode_symbol. */
  struct huffman_code literals, distances;
  if (!build_code(&literals, literalLengths, literalCount) ||
      !build_code(&distances, distanceLengths, distanceCount)) {
    return 0;
  }
  for (;;) {
    int symbol = decode_symbol(s, &literals);
    if (symbol < 0) return 0;
    if (symbol < END_OF_BLOCK) {
      if (!reserve(s, 1)) return 0;
      s->output[s->outputSize++] = (unsigned char)symbol;
      continue;
    }
    if (symbol == END_OF_BLOCK) return 1;
    /* Symbols 257 to 285 become length indexes 0 to 28; 286 and 287, which the fixed code can
       produce, are rejected. */
    symbol -= END_OF_BLOCK + 1;
    if (symbol >= 29) return 0;
    uint32_t extra;
    if (!read_bits(s, kLengthExtraBits[symbol], &extra)) return 0;
    const size_t length = kLengthBase[symbol] + extra;
    const int distanceSymbol = decode_symbol(s, &distances);
    if (distanceSymbol < 0 || distanceSymbol >= DISTANCE_CODES) return 0;
    if (!read_bits(s, kDistanceExtraBits[distanceSymbol], &extra)) return 0;
    const size_t distance = kDistanceBase[distanceSymbol] + extra;
    /* A match may reach into the output of earlier blocks, but never before the first byte. */
    if (distance > s->outputSize || !reserve(s, length)) return 0;
    /* Byte by byte: a match may overlap the bytes it produces. */
    unsigned char* out = s->output + s->outputSize;
    /* With distance 1 and length 4, each byte copies the one just written, so the last byte
       repeats four times. */
    for (size_t i = 0; i < length; ++i) out[i] = out[(ptrdiff_t)i - (ptrdiff_t)distance];
    s->outputSize += length;
  }
}

static int fixed_block(struct inflater* s) {
  uint8_t literalLengths[LITERAL_LENGTH_CODES];
  for (int symbol = 0; symbol < LITERAL_LENGTH_CODES; ++symbol) {
    /* Literals 0 to 143 take 8 bits, 144 to 255 take 9, 256 to 279 take 7 and 280 to 287 take 8. */
    literalLengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
  }
  uint8_t distanceLengths[DISTANCE_CODES];
  memset(distanceLengths, 5, sizeof distanceLengths);
  return decode_codes(s, literalLengths, LITERAL_LENGTH_CODES, distanceLengths, DISTANCE_CODES);
}

static int dynamic_block(struct inflater* s) {
  uint32_t literalCount, distanceCount, codeLengthCount;
  /* The counts of literal/length codes, distance codes and code-length codes, each stored minus
     its smallest possible value. */
  if (!read_bits(s, 5, &literalCount) || !read_bits(s, 5, &distanceCount) || !read_bits(s, 4, &codeLengthCount)) {
    return 0;
  }
  literalCount += 257;
  distanceCount += 1;
  codeLengthCount += 4;
  /* Five bits can say up to 288 literal codes and 32 distance codes; larger counts than these
     alphabets hold are refused. */
  if (literalCount > 286 || distanceCount > DISTANCE_CODES) return 0;

  /* One array holds the literal lengths followed directly by the distance lengths, so a repeat may
     run from one into the other. It first serves for the 19 code-length lengths, filled in the
     order kCodeLengthOrder gives. */
  uint8_t lengths[LITERAL_LENGTH_CODES + DISTANCE_CODES] = {0};
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    uint32_t length;
    if (!read_bits(s, 3, &length)) return 0;
    lengths[kCodeLengthOrder[i]] = (uint8_t)length;
  }
  struct huffman_code codeLengthCode;
  if (!build_code(&codeLengthCode, lengths, 19)) return 0;

  memset(lengths, 0, sizeof lengths);
  const uint32_t total = literalCount + distanceCount;
  for (uint32_t index = 0; index < total;) {
    const int symbol = decode_symbol(s, &codeLengthCode);
    if (symbol < 0) return 0;
    if (symbol < 16) {
      lengths[index++] = (uint8_t)symbol;
      continue;
    }
    uint8_t repeated = 0;
    uint32_t times;
    /* 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to 138
       zeros; `repeated` stays 0 for the last two. */
    if (symbol == 16) {
      if (index == 0 || !read_bits(s, 2, &times)) return 0;
      repeated = lengths[index - 1];
      times += 3;
    } else if (symbol == 17) {
      if (!read_bits(s, 3, &times)) return 0;
      times += 3;
    } else {
      if (!read_bits(s, 7, &times)) return 0;
      times += 11;
    }
    /* A repeat may not run past the declared total of lengths. */
    if (times > total - index) return 0;
    while (times-- > 0) lengths[index++] = repeated;
  }
  /* Without a code for the end-of-block symbol the block could never end. */
  if (lengths[END_OF_BLOCK] == 0) return 0;
  return decode_codes(s, lengths, (int)literalCount, lengths + literalCount, (int)distanceCount);
}

unsigned char* tessaly_inflate_raw(const unsigned char* input, size_t inputSize, size_t maxSize,
                                   size_t* outputSize) {
  struct inflater s;
  /* Zeroed so that the output starts as NULL with no capacity and the bit buffer empty. */
  memset(&s, 0, sizeof s);
  s.input = input;
  s.inputSize = inputSize;
  s.maxSize = maxSize;
  uint32_t last = 0;
  do {
    uint32_t type;
    /* Each block begins with a last-block bit and a two-bit type; type 3 fails. */
    int ok = read_bits(&s, 1, &last) && read_bits(&s, 2, &type);
    if (ok) ok = type == 0 ? stored_block(&s) : type == 1 ? fixed_block(&s) : type == 2 ? dynamic_block(&s) : 0;
    if (!ok) {
      /* A failure in any block frees all the output so far, and *outputSize is left untouched. */
      free(s.output);
      return NULL;
    }
  } while (last == 0);
  *outputSize = s.outputSize;
  /* An empty result still needs a buffer to tell it from a failure. */
  return s.output != NULL ? s.output : malloc(1);
}
