#pragma once
// Benchmark documents: the shared bench files and a generated document of records.

#include "qn_json/heap.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace qn_bench {

// Benchmarks run with the heap settings of the program itself (see qn_json/heap.hpp).
inline const bool heap_tuned = [] {
  qn_json::keep_freed_heap_for_reuse();
  return true;
}();

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string bench_file(const std::string& name) {
  (void)heap_tuned;
  return read_file(std::string(QN_TESTDATA_DIR) + "/bench/" + name);
}

// `bytes` of "a" and "b" in random order, the same for a given seed: a text that keeps the most
// states of a regular expression's matcher alive.
inline std::string random_ab(std::size_t bytes, unsigned seed = 7) {
  std::string text(bytes, 'a');
  std::mt19937 random(seed);
  for (char& c : text) {
    c = (random() & 1) != 0 ? 'a' : 'b';
  }
  return text;
}

// A compact JSON array of records, about `target_bytes` long, the same for a given seed:
// ASCII and CJK strings, escapes, integers, decimals with trailing zeros, exponents, nested
// arrays and objects.
inline std::string generated_document(std::size_t target_bytes = 60u << 20,
                                      std::uint64_t seed = 42) {
  (void)heap_tuned;
  std::mt19937_64 rng(seed);
  auto pick = [&rng](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const words[] = {"alpha", "bravo", "charlie", "delta",  "echo", "foxtrot",
                                      "golf",  "hotel", "india",   "juliet", "kilo", "lima"};
  static const char* const cjk[] = {"数据", "格式化", "校验",   "轉換", "历史记录",
                                    "工具", "文件",   "編輯器", "测试", "配置"};
  static const char* const escapes[] = {"\\n", "\\t", "\\\"", "\\\\", "\\u00e9", "\\ud83d\\ude00",
                                        "\\/"};
  std::string out;
  out.reserve(target_bytes + 4096);
  out += '[';
  std::uint64_t id = 0;
  while (out.size() < target_bytes) {
    if (id > 0) {
      out += ',';
    }
    out += "{\"id\":" + std::to_string(id++);
    out += ",\"name\":\"";
    for (int w = 0, n = 1 + static_cast<int>(pick(4)); w < n; ++w) {
      out += words[pick(12)];
      out += ' ';
    }
    out += "\",\"title\":\"";
    for (int w = 0, n = 1 + static_cast<int>(pick(3)); w < n; ++w) {
      out += cjk[pick(10)];
    }
    out += "\",\"note\":\"line";
    out += escapes[pick(7)];
    out += "end\",\"price\":" + std::to_string(pick(100000)) + "." + std::to_string(pick(90) + 10) +
           "00";
    out += ",\"ratio\":" + std::to_string(pick(9) + 1) + "." + std::to_string(pick(1000)) + "e-" +
           std::to_string(pick(20));
    out += ",\"count\":-" + std::to_string(rng() % 1000000000000ULL);
    out += ",\"active\":";
    out += pick(2) ? "true" : "false";
    out += ",\"parent\":null,\"tags\":[";
    for (int t = 0, n = static_cast<int>(pick(5)); t < n; ++t) {
      if (t) {
        out += ',';
      }
      out += '"';
      out += words[pick(12)];
      out += '"';
    }
    out += "],\"geo\":{\"lat\":" + std::to_string(pick(180)) + "." + std::to_string(pick(1000000)) +
           ",\"lng\":-" + std::to_string(pick(90)) + "." + std::to_string(pick(1000000)) +
           ",\"path\":[[1,2],[3,[4,{\"z\":[]}]]]}}";
  }
  out += ']';
  return out;
}

// About 2 MiB in 50,000 lines of pretty-printed JSON.
inline std::string pretty_lines_2mib() {
  std::string out = "{\n";
  char line[128];
  for (int i = 0; out.size() < (2u << 20) - 64; ++i) {
    std::snprintf(line, sizeof(line), "  \"field_%05d\": [%d, \"text %05d\", true],\n", i, i * 7,
                  i);
    out += line;
  }
  out += "  \"end\": null\n}";
  return out;
}

// About 60 MiB in 1,000,000 lines.
inline std::string pretty_lines_60mib() {
  std::string out = "[\n";
  out.reserve(61u << 20);
  char line[160];
  for (int i = 0; i < 999'998; ++i) {
    std::snprintf(line, sizeof(line),
                  "  {\"id\": %07d, \"name\": \"rec %07d\", \"ok\": true, \"n\": 1.5},\n", i, i);
    out += line;
  }
  out += "]";
  // 1,000,000 lines of about 60 MiB (the virtualised range ends at 64 MiB).
  if (out.size() < (58u << 20) || out.size() > (64u << 20)) {
    std::fprintf(stderr, "60 MiB text is %zu bytes\n", out.size());
  }
  return out;
}

} // namespace qn_bench
