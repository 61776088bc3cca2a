// libFuzzer target: any bytes at all as the record file. Loading them and
// noting the next play must keep every rule, and never write outside the record.
//   CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DPURUMOKKA_FUZZ=ON
//   cmake --build build/fuzz && build/fuzz/fuzz_load_record -max_total_time=60
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "record/score_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/purumokka-fuzz-" + std::to_string(getpid());
  static auto record = std::make_unique<ScoreRecord>();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  LoadRecord(*record, path);
  const int best = RecordedBest(*record);
  const int playNo = NextPlayNo(*record);
  if (best < 0 || playNo < 1 || playNo > INT_MAX) {
    std::abort();
  }
  RecordPlay(*record, playNo, 12345);
  if (record->ints[kPlayCountIndex] != playNo || RecordedBest(*record) < best) {
    std::abort();
  }
  return 0;
}
