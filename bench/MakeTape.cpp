// Writes the benchmarks' random tape for bench/compare, the same for the same size and seed:
//   make_bench_tape <at least this many bytes> <seed> <path>
#include <exception>
#include <iostream>
#include <string>

#include "BenchTapes.h"
#include "TestFiles.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_bench_tape <bytes> <seed> <path>\n";
    return 2;
  }
  try {
    testing_support::WriteFile(argv[3],
                               bench::RandomTape(std::stoul(argv[1]), std::stoul(argv[2])));
  } catch (const std::exception& e) {
    std::cerr << "make_bench_tape: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
