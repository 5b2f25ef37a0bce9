/* Writes the receiver's FPGA configuration image, the library's resource 201,
   in the card's format: the sync word B5 2C 91 6E, the image length as u32,
   the design, and the CRC-32 (reflected, polynomial 0xEDB88320) of all that
   as the last four bytes. Run on the build machine:
     makefpgaimage <output file>
   The design bytes are a fixed pseudo-random sequence, so every build writes
   the same 718569 bytes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#define IMAGE_BYTES 718569u

static uint32_t crc32_of(const uint8_t* data, size_t bytes) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < bytes; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: makefpgaimage <output file>\n");
    return 2;
  }
  uint8_t* image = malloc(IMAGE_BYTES);
  if (!image) return 1;
  const uint8_t sync[4] = {0xB5, 0x2C, 0x91, 0x6E};
  for (int i = 0; i < 4; ++i) {
    image[i] = sync[i];
    image[4 + i] = (uint8_t)(IMAGE_BYTES >> (8 * i));
  }
  uint32_t x = 0x48414C56u; /* fixed seed */
  for (size_t i = 8; i + 4 < IMAGE_BYTES; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    image[i] = (uint8_t)x;
  }
  const uint32_t crc = crc32_of(image, IMAGE_BYTES - 4);
  for (int i = 0; i < 4; ++i) image[IMAGE_BYTES - 4 + i] = (uint8_t)(crc >> (8 * i));
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(image, 1, IMAGE_BYTES, out) != IMAGE_BYTES || fclose(out) != 0) {
    fprintf(stderr, "makefpgaimage: cannot write %s\n", argv[1]);
    return 1;
  }
  free(image);
  return 0;
}
