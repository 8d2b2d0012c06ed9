// Writes the benchmarks' random tape for bench/compare, the same for the same size and seed:
//   make_bench_tape <at least this many bytes> <seed> <path>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "BenchTapes.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_bench_tape <bytes> <seed> <path>\n";
    return 2;
  }
  const bench::Bytes tape = bench::RandomTape(std::stoul(argv[1]), std::stoul(argv[2]));
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(tape.data()), static_cast<std::streamsize>(tape.size()));
  out.close();
  if (!out) {
    std::cerr << "make_bench_tape: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
