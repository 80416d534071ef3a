// A program for the process tests. Its arguments are steps done in order:
//   --print TEXT   writes TEXT and a line end to standard output
//   --eprint TEXT  writes TEXT and a line end to standard error
//   --spam BYTES   writes BYTES bytes of lines of x to standard output
//   --sleep MS     stays silent for MS milliseconds
//   --touch NAME   creates the file NAME in the current folder
//   --exit CODE    ends with exit code CODE (0 when the steps run out)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* step = argv[i];
    const char* value = argv[i + 1];
    if (std::strcmp(step, "--print") == 0) {
      std::fputs(value, stdout);
      std::fputs("\n", stdout);
      std::fflush(stdout);
    } else if (std::strcmp(step, "--eprint") == 0) {
      std::fputs(value, stderr);
      std::fputs("\n", stderr);
      std::fflush(stderr);
    } else if (std::strcmp(step, "--spam") == 0) {
      for (long left = std::atol(value); left > 0; left -= 64) {
        std::fwrite("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n", 1,
                    left < 64 ? static_cast<std::size_t>(left) : 64, stdout);
      }
      std::fflush(stdout);
    } else if (std::strcmp(step, "--sleep") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(value)));
    } else if (std::strcmp(step, "--touch") == 0) {
      std::FILE* file = std::fopen(value, "wb");
      if (file == nullptr) return 4;
      std::fclose(file);
    } else if (std::strcmp(step, "--exit") == 0) {
      return std::atoi(value);
    } else {
      std::fprintf(stderr, "unknown step %s\n", step);
      return 2;
    }
  }
  return 0;
}
