/* A program for the scheduler's tests: writes the arguments after the first
   into the file the first names, one a line, and its own path first. */
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  fprintf(out, "%s\n", argv[0]);
  for (int i = 2; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
  fclose(out);
  return 0;
}
